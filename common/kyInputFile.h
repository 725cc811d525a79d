#pragma once
// Opening a user's file for reading. Only a regular file is read: a named
// pipe in its place would block the open until some writer comes, and a
// device (/dev/zero, a terminal) may never end. The file is opened without
// waiting, checked, and refused when it is no regular file or larger than its
// kind of file can be. Every message names the file.
//
// The size bounds below are those of the formats: each is far above the
// file of the largest model the program is meant for, and low enough that
// reading a file of that size takes seconds, not hours. What a file within
// its bound asks of the memory beyond that (a hole map of a million holes
// builds a million hole markers) can still exceed what is left: the open or
// install then fails with "No memory".

#include <QIODevice>
#include <QString>

class QByteArray;
class QFile;

class kyInputFile
{
public:
    enum Result { Ok, Missing, CannotOpen, NotRegular, TooLarge, ReadError, NoMemory };

    static constexpr qint64 MiB = qint64(1) << 20;

    // Text files of key and value tokens and short tables.
    static constexpr qint64 projectFileBytes = 256 * MiB;
    static constexpr qint64 linksFileBytes = 16 * MiB;          // one line per diameter group
    static constexpr qint64 fixtureLibraryBytes = 16 * MiB;     // one text block per prototype
    static constexpr qint64 holeMapBytes = 4 * MiB;             // a line per hole and part: 100,000 holes
    static constexpr qint64 coordinateGridBytes = 4 * MiB;      // one line per grid point
    static constexpr qint64 holeListBytes = 4 * MiB;            // ".slv": one number per hole
    static constexpr qint64 commandFileBytes = 4 * MiB;         // fastener command files
    static constexpr qint64 batchJobBytes = 4 * MiB;            // a batch job: one command per line
    static constexpr qint64 scriptFileBytes = 16 * MiB;         // a script: one statement per line
    static constexpr qint64 installedFixturesBytes = 64 * MiB;  // one text block per fixture
    static constexpr qint64 stgFileBytes = 16 * MiB;            // stencil text and stg gap data: a line per point
    static constexpr qint64 gravityListBytes = 1 * MiB;         // a line per net and stage
    static constexpr qint64 reportFileBytes = 16 * MiB;         // the tables the tools write and read back
    // Binary records and per-node tables.
    static constexpr qint64 stagesFileBytes = 64 * MiB;
    static constexpr qint64 stencilFileBytes = 64 * MiB;
    static constexpr qint64 lineGeometryBytes = 4 * MiB;        // 24 bytes per segment
    static constexpr qint64 netFileBytes = 64 * MiB;            // structure and gap files of a net
    static constexpr qint64 gravityFileBytes = 256 * MiB;       // 8 bytes and the values per node
    static constexpr qint64 monitorFileBytes = 256 * MiB;       // coefficient tables per point
    static constexpr qint64 meshFileBytes = 512 * MiB;          // STL: 50 bytes per facet
    // A matrix file of n x n doubles: its own header bounds it (n is checked
    // against the file's length); this only keeps the length itself sane.
    static constexpr qint64 matrixFileBytes = qint64(1) << 40;
    // The text form of a matrix, one value per line: as much as one buffer
    // holds (an order of about 10,000).
    static constexpr qint64 matrixTextBytes = 2047 * MiB;

    // Opens the file for reading when it is a regular file of at most
    // maxBytes. On failure the file stays closed and error (when given) says
    // why, naming the file.
    // The mode may add QIODevice::Unbuffered to the read-only open.
    static Result open(QFile& file, const QString& path, qint64 maxBytes, QString* error = nullptr,
                       QIODevice::OpenMode mode = QIODevice::ReadOnly);

    // Reads the whole file: a read that ends before the file's length, or a
    // file whose bytes no buffer can hold, fails.
    static Result readAll(const QString& path, qint64 maxBytes, QByteArray& bytes, QString* error = nullptr);
};
