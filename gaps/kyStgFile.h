#pragma once
// The stencil text file (".stg"), 8-bit text with CR LF line ends:
//
//   method = m
//   numSlots = s
//   numPoints = p : pivotPart slotPart x y z Nx Ny Nz
//   p reset-point lines: a word with "point", "=", pivot part, slot part,
//     x, y, z and optionally the normal Nx, Ny, Nz
//   s slot blocks:
//     slotParts1 = A B
//     numStencilNodes = n : n nodeID x y z GAP point_name
//     n node lines: number k, node id (its sign: master >= 0, slave < 0),
//       x, y, z, gap, name words
//     NumQuadrangles = q
//     q lines of four corner numbers
//
// Keys are found anywhere in their line, in any case; the value is the third
// token, so key, "=" and value are separated by blanks. Empty lines do not
// count; one line of blanks after a slotParts line and one before a
// NumQuadrangles line are skipped.
//
// The reader takes the whole file before anything is applied: a file that
// breaks a rule, ends early or names a part, point or corner that does not
// exist is refused as a whole, with the number of the offending line.

#include "common/kyV3d.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>

class kyStencil;

class kyStgFile
{
public:
    // Results of parse (and of the scene's reset by stencil).
    enum Result {
        Ok = 0,
        CannotOpen = -1,   // the file cannot be read
        NoMasterPoint = -2, // a slot block gives its stencil no master point
        FormatError = -3   // a line breaks its rule (the line is reported)
    };

    struct ResetLine {
        int pivotPart = -1;
        int slotPart = -1;
        kyV3d position;
        bool hasNormal = false; // else the normal of the reset point's node
        kyV3d normal;
        int line = 0; // file line
    };
    struct NodeLine {
        int number = 0; // 1-based point number
        bool master = false;
        kyV3d position;
        float gap = 0.0f;
        QString name;
    };
    struct SlotBlock {
        int partA = -1;
        int partB = -1;
        QVector<int> partIndices; // every integer of the slotParts line from its third token
        int pointCount = 0;
        QVector<NodeLine> nodes;
        QVector<std::array<int, 4>> quadrangles;
        int line = 0; // file line of the block's slotParts line
    };

    int method = -1;    // -1 without a method line
    int slotCount = -1; // -1 without a numSlots line
    int pointCount = -1; // -1 without a numPoints line
    QVector<ResetLine> resetLines;
    QVector<SlotBlock> blocks;

    // Parses the text for a scene of partCount parts. Ok, NoMasterPoint or
    // FormatError; *failedLine (1-based line of the file, counting empty
    // lines; one past the last line when the file ends early) on failure.
    // On failure the content is left empty.
    Result parse(const QByteArray& text, int partCount, int* failedLine = nullptr);

    // Fills a cleared stencil from a block: its points (ids from nodeOf of
    // each position), master and slave numbers in line order, and the
    // quadrangles with their master corners as known corners. progress gets
    // the count of points done after each one.
    static void fillStencil(const SlotBlock& block, kyStencil& stencil,
                            const std::function<int(const kyV3d&)>& nodeOf,
                            const std::function<void(int)>& progress = {});

    // The file the save action writes for one stencil: one slot block, no
    // reset points, method 1. nodeIds gives each point's node id (a bulk-data
    // id, made positive; 1 where the point has none); it is written positive
    // for master points and negative for the others.
    static QByteArray write(const kyStencil& stencil, const QVector<int>& nodeIds);

    // The file name for the stencil of parts a and b when the user chose
    // `chosen`: the chosen name without a final ".stg" (any case), then "_",
    // a, "_", b and ".stg". taken lists the names given out already in this
    // save; a repeated part pair gets "_2", "_3", ... before ".stg". The
    // result never equals the chosen name or a taken one.
    static QString derivedName(const QString& chosen, int a, int b, const QStringList& taken);
};
