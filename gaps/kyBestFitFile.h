#pragma once
// The best-fit text files: the pattern ".bfp", the measurements ".bfm" and the
// gap file ".bfg" (8-bit text, CR LF line ends when written).
//
// Lines are split at CR and LF and empty lines dropped; a line is split into
// values at blanks and tabs. A key is found anywhere in its line (letters
// compared exactly); a key line holds the key, one more value (conventionally
// "=") and the value. One line of blanks is passed over at the start of a file
// and in front of the key lines and column headers that allow it.
//
// Pattern:      [part_ID = P]  numBestFitNodes = N  header  N rows
//               numAddNodes = M  header  M rows  QuadranglesBF = K  K rows
//               QuadranglesAdd = L  L rows
//   point row:  number x y z name words (numbers 1 ... N + M in order)
//   quadrangle: four corner numbers, 1-based positions in the point table
// Measurements: [part_ID = P1]  [pivotPartNodes = N  header  N rows]
//               [part_ID = P2]  [joinedPartNodes = N  header  N rows]
//   pivot row:  number x y z nx ny nz name words; joined row: number x y z name
// Gap file:     [numBestFitNodes = N]  [partsIndex = P1 P2]  [header  N rows]
//               [numAddNodes = M]  [header  M rows]  QuadranglesBF = K  K rows
//               QuadranglesAdd = L  L rows (L <= 0 ends the file)
//   point row:  n nodeID x y z gap name words
//
// A point name from a pattern or gap file is kept as " " + each name word
// (byte for byte, a NUL too), so it begins with a blank and is written back
// as it was read.
//
// Every parse takes the whole text before anything is kept: a text that
// breaks a rule or ends early is refused as a whole (the object is left
// empty) with the 1-based line of the file where it stopped. Counts are
// bounded by the lines the text still holds, and corner numbers by the
// points the file gives.

#include "gaps/kyBestFit.h"
#include "gaps/kyBestFitPoint.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>

class kyBestFitFile
{
public:
    enum Result {
        Ok = 0,
        CannotOpen = -1,   // the file cannot be read (or written)
        NoTable = -2,      // gap values without a point table to take them
        FormatError = -3   // a line breaks its rule (the line is reported)
    };
    using Quadrangle = std::array<int, 4>;

    QVector<kyBestFitPoint> points;       // best-fit points, then additional points
    QVector<kyBestFit> measurements;      // pivot records, then joined records
    QVector<Quadrangle> quadrangles;      // best-fit quadrangles, then additional ones
    QVector<int> partsIndex;
    QVector<float> gapValues;             // of parseGapValues, in row order
    int numBestFitNodes = 0;
    int numAddNodes = 0;
    int numQuadranglesBF = 0;
    int numQuadranglesAdd = 0;
    // Of a refused text: what the line where it stopped should hold, said to
    // the user ("the line \"numBestFitNodes = N\", N the number of
    // best-fit points, at least 1"); empty otherwise.
    QString expected;

    // Each fills the object from a whole text; *failedLine gets the 1-based
    // line of the file at which a refused text stopped (one past the last
    // line when the text ends early).
    Result parsePattern(const QByteArray& text, int* failedLine = nullptr);
    // The pivot and joined blocks must hold bestFitNodes rows each; a text
    // that ends before a block, or whose line after the second part line is
    // no "joinedPartNodes" line, is complete without that block. partsIndex
    // gets P1 and P2 (0 and 1 when absent).
    Result parseMeasurements(const QByteArray& text, int bestFitNodes, int* failedLine = nullptr);
    Result parseGap(const QByteArray& text, int* failedLine = nullptr);
    // Only the gap values of the point rows (every line without "nodeID" of
    // six or more values) and the parts of a "partsIndex" line (exactly four
    // values) into gapValues and partsIndex; refused when the text has more
    // point rows than pointCount.
    Result parseGapValues(const QByteArray& text, int pointCount, int* failedLine = nullptr);

    // The gap file of the tables; empty when numBestFitNodes <= 0. Points,
    // parts and quadrangles beyond the counts are left out. Empty too, with
    // error saying which and why, when the text would not read back as the
    // same tables: fewer points or quadrangles than the counts give, no
    // best-fit quadrangle, a corner naming no point written, a negative part
    // index, or a point name that would read back as another (a name is
    // " " + each of its words, Latin-1 without tabs and line breaks, as a
    // read gives it; a NUL is kept).
    static QByteArray gapText(const QVector<kyBestFitPoint>& points, const QVector<int>& partsIndex,
                              const QVector<Quadrangle>& quadrangles, int numBestFitNodes, int numAddNodes,
                              int numQuadranglesBF, int numQuadranglesAdd, QString* error = nullptr);

    // The gap file the fit writes for a measurement file: its folder, its
    // complete base name and ".bfg"; never the measurement file itself.
    static QString gapFileName(const QString& measurementFile);

    // The largest best-fit file read: a line per point and quadrangle.
    static constexpr qint64 maxFileBytes = qint64(64) << 20;

    // Reads a whole regular file of at most maxBytes bytes; false when it
    // cannot be opened or read, is no regular file or is larger, and then
    // error (when given) says why, naming the file.
    static bool readWhole(const QString& path, QByteArray& text, QString* error = nullptr,
                          qint64 maxBytes = maxFileBytes);
};
