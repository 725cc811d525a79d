// The stencil text file: every rule of the reader with the line it fails at,
// hostile files, the writer byte for byte, and the names of written files.

#include "gaps/kyStencil.h"
#include "gaps/kyStgFile.h"

#include <gtest/gtest.h>

namespace {

// A valid file of one slot block; parts 0 and 1 of three.
QByteArray validFile()
{
    return "method = 1\r\n"
           "numSlots = 1\r\n"
           "numPoints = 0 : pivotPart slotPart x y z Nx Ny Nz\r\n"
           "slotParts1 = 0 1\r\n"
           "numStencilNodes = 4 : n nodeID x y z GAP point_name\r\n"
           " 1  17  0.000000e+00 0.000000e+00 0.000000e+00  0.25  \t A1\r\n"
           " 2  -18  1.000000e+01 0.000000e+00 0.000000e+00  -100  \t A2\r\n"
           " 3  19  1.000000e+01 1.000000e+01 0.000000e+00  0.3  \t B 1\r\n"
           " 4  20  0.000000e+00 1.000000e+01 0.000000e+00  0.35  \t B2\r\n"
           "\r\n"
           "NumQuadrangles = 1\r\n"
           "1  2  3  4  \r\n";
}

// One row of the rules table: a text to parse and the outcome it must give.
struct Case {
    const char* what;
    QByteArray text;
    kyStgFile::Result result;
    // Rows that expect Ok carry 0 here, which is not compared.
    int line; // failing line for a refusal
};

// Takes the text by value, so one base text can serve many rows, and calls can be nested to change
// several places.
QByteArray replaced(QByteArray text, const QByteArray& from, const QByteArray& to)
{
    // Without this check a changed template would turn the replacement into a no-op, and the row
    // would test the unmodified file. It is an EXPECT because a fatal ASSERT needs a function
    // returning void.
    EXPECT_TRUE(text.contains(from)) << from.constData();
    // Replaces every occurrence, so the searched text must be long enough to hit only the intended
    // place, as " 2  -18" does for the second node line.
    return text.replace(from, to);
}

} // namespace

// Checks what the parser stores from the valid text. The second argument of parse is the number of
// parts, so with 3 the part numbers 0 to 2 are accepted.
TEST(StgFile, ReadsAValidFile)
{
    kyStgFile f;
    ASSERT_EQ(f.parse(validFile(), 3), kyStgFile::Ok);
    EXPECT_EQ(f.method, 1);
    EXPECT_EQ(f.slotCount, 1);
    // This counts the reset points announced by numPoints, not the stencil's nodes, whose count of
    // 4 is kept in the block.
    EXPECT_EQ(f.pointCount, 0);
    // The size checks are fatal because the at() calls after them need the element to exist.
    ASSERT_EQ(f.blocks.size(), 1);
    const kyStgFile::SlotBlock& b = f.blocks.at(0);
    EXPECT_EQ(b.partA, 0);
    EXPECT_EQ(b.partB, 1);
    EXPECT_EQ(b.pointCount, 4);
    ASSERT_EQ(b.nodes.size(), 4);
    EXPECT_TRUE(b.nodes.at(0).master);
    // The node with id -18 is a slave: the sign of the id decides, and the other three ids are
    // positive.
    EXPECT_FALSE(b.nodes.at(1).master);
    // The blank inside the name must survive, so the name cannot be cut at the first blank like
    // the numbers before it.
    EXPECT_EQ(b.nodes.at(2).name, QStringLiteral("B 1"));
    EXPECT_FLOAT_EQ(b.nodes.at(2).gap, 0.3f);
    EXPECT_EQ(b.nodes.at(2).position, kyV3d(10, 10, 0));
    ASSERT_EQ(b.quadrangles.size(), 1);
    // Corners keep the 1-based numbers of the file: the fourth corner is node 4, not index 3.
    EXPECT_EQ(b.quadrangles.at(0)[3], 4);
}

// Every rule of the format in one table: the edge cases of the format, the
// keys in any case and position, the optional blank lines, and hostile
// files (cut short, counts far beyond the file, missing keys, numbers that
// name nothing). A refused file reports the file line (counting empty lines)
// and leaves the content empty.
TEST(StgFile, RulesAndTheLinesTheyFailAt)
{
    const QByteArray v = validFile();
    const QByteArray withPoints =
        replaced(v, "numPoints = 0 : pivotPart slotPart x y z Nx Ny Nz\r\n",
                 "numPoints = 1 : pivotPart slotPart x y z Nx Ny Nz\r\nPOINT = 1 0 1 2 3\r\n");
    const Case cases[] = {
        {"valid", v, kyStgFile::Ok, 0},
        {"keys in capitals", replaced(replaced(v, "numSlots", "NUMSLOTS"), "NumQuadrangles", "NUMQUADRANGLES"),
         kyStgFile::Ok, 0},
        {"numSlots without blanks around its equals sign", replaced(v, "numSlots = 1", "numSlots=1"),
         kyStgFile::FormatError, 2},
        {"method at the first line without a value", replaced(v, "method = 1", "method ="), kyStgFile::FormatError, 1},
        {"no method line key: passed over", replaced(v, "method = 1", "whatever"), kyStgFile::Ok, 0},
        {"a first line of blanks shifts every line", "  \t \r\n" + v, kyStgFile::Ok, 0},
        {"numStencilNodes without the legend",
         replaced(v, "numStencilNodes = 4 : n nodeID x y z GAP point_name", "numStencilNodes = 4"),
         kyStgFile::FormatError, 5},
        {"numStencilNodes without nodeID: no master point",
         replaced(v, "numStencilNodes = 4 : n nodeID", "numStencilNodes = 4 : n id"), kyStgFile::NoMasterPoint, 5},
        {"numStencilNodes of 0", replaced(v, "numStencilNodes = 4", "numStencilNodes = 0"), kyStgFile::FormatError, 5},
        {"a blank line after slotParts", replaced(v, "slotParts1 = 0 1\r\n", "slotParts1 = 0 1\r\n \t\r\n"),
         kyStgFile::Ok, 0},
        {"slotParts with one part", replaced(v, "slotParts1 = 0 1", "slotParts1 = 0"), kyStgFile::FormatError, 4},
        {"slotParts naming a part that does not exist", replaced(v, "slotParts1 = 0 1", "slotParts1 = 0 3"),
         kyStgFile::FormatError, 4},
        {"slotParts missing", replaced(v, "slotParts1", "slotPortions1"), kyStgFile::FormatError, 4},
        {"node number 0", replaced(v, " 2  -18", " 0  -18"), kyStgFile::FormatError, 7},
        {"node number beyond n", replaced(v, " 2  -18", " 5  -18"), kyStgFile::FormatError, 7},
        {"node number twice", replaced(v, " 2  -18", " 1  -18"), kyStgFile::FormatError, 7},
        {"node line of five values", replaced(v, " 2  -18  1.000000e+01 0.000000e+00 0.000000e+00  -100  \t A2",
                                              " 2  -18  1 0 0"),
         kyStgFile::FormatError, 7},
        {"node line with a word for a coordinate", replaced(v, "1.000000e+01 1.000000e+01", "1.000000e+01 ten"),
         kyStgFile::FormatError, 8},
        {"node line with a nan gap", replaced(v, "0.3  \t B 1", "nan  \t B 1"), kyStgFile::FormatError, 8},
        {"node id that is no integer: a master", replaced(v, " 2  -18", " 2  x18"), kyStgFile::Ok, 0},
        {"every node a slave", replaced(replaced(replaced(v, "  17  ", "  -17  "), "  19  ", "  -19  "), "  20  ",
                                        "  -20  "),
         kyStgFile::NoMasterPoint, 5},
        {"NumQuadrangles of 0", replaced(v, "NumQuadrangles = 1", "NumQuadrangles = 0"), kyStgFile::FormatError, 11},
        {"NumQuadrangles with a comment", replaced(v, "NumQuadrangles = 1", "NumQuadrangles = 1 quads"),
         kyStgFile::FormatError, 11},
        {"a quadrangle of three corners", replaced(v, "1  2  3  4  ", "1  2  3"), kyStgFile::FormatError, 12},
        {"a quadrangle corner beyond the points", replaced(v, "1  2  3  4  ", "1  2  3  9"), kyStgFile::FormatError,
         12},
        {"cut after the node lines", v.left(v.indexOf("\r\n\r\nNumQuadrangles") + 2), kyStgFile::FormatError, 10},
        {"a node count far beyond the file", replaced(v, "numStencilNodes = 4", "numStencilNodes = 2000000000"),
         kyStgFile::FormatError, 13},
        {"a quadrangle count far beyond the file", replaced(v, "NumQuadrangles = 1", "NumQuadrangles = 99999999"),
         kyStgFile::FormatError, 13},
        {"a slot count beyond the file", replaced(v, "numSlots = 1", "numSlots = 5"), kyStgFile::FormatError, 13},
        {"empty file", QByteArray(), kyStgFile::FormatError, 1},
        {"numSlots 0: only the reset points", replaced(withPoints, "numSlots = 1", "numSlots = 0"), kyStgFile::Ok, 0},
        {"point line of six values", replaced(withPoints, "POINT = 1 0 1 2 3", "POINT = 1 0 1 2"),
         kyStgFile::FormatError, 4},
        {"point line with slot equal to pivot", replaced(withPoints, "POINT = 1 0 1 2 3", "POINT = 1 1 1 2 3"),
         kyStgFile::FormatError, 4},
        {"point line naming part 3 of three", replaced(withPoints, "POINT = 1 0 1 2 3", "POINT = 3 0 1 2 3"),
         kyStgFile::FormatError, 4},
        {"point line without the word", replaced(withPoints, "POINT = 1 0 1 2 3", "P = 1 0 1 2 3"),
         kyStgFile::FormatError, 4},
        {"point count beyond the file", replaced(withPoints, "numPoints = 1", "numPoints = 900"),
         kyStgFile::FormatError, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kyStgFile f;
        // Starts at a value no row expects, so a refusal that leaves the line unset fails the
        // comparison.
        int line = -1;
        EXPECT_EQ(f.parse(c.text, 3, &line), c.result);
        if (c.result != kyStgFile::Ok) {
            EXPECT_EQ(line, c.line);
            EXPECT_TRUE(f.blocks.isEmpty() && f.resetLines.isEmpty());
        }
    }
}

// Normals of the reset-point lines: seven or nine values take the node's
// normal, ten values with three reals the line's own.
TEST(StgFile, ResetPointNormals)
{
    struct Normal {
        QByteArray line;
        bool own;
    };
    // The counts of values include the word and the equals sign: the first line has seven, the
    // second nine, the last two ten. In the last one x is no real number, so the line still parses
    // but has no normal of its own.
    const Normal lines[] = {{"point = 1 0 1 2 3", false},
                            {"point = 1 0 1 2 3 0 0", false},
                            {"point = 1 0 1 2 3 0 0 -1", true},
                            {"point = 1 0 1 2 3 0 x -1", false}};
    for (const Normal& n : lines) {
        SCOPED_TRACE(n.line.constData());
        kyStgFile f;
        // Three header lines precede the point line, hence the line number 4 expected below. With
        // no slots, the text can end right after it.
        ASSERT_EQ(f.parse("method = 0\r\nnumSlots = 0\r\nnumPoints = 1\r\n" + n.line + "\r\n", 3), kyStgFile::Ok);
        ASSERT_EQ(f.resetLines.size(), 1);
        EXPECT_EQ(f.resetLines.at(0).hasNormal, n.own);
        EXPECT_EQ(f.resetLines.at(0).pivotPart, 1);
        EXPECT_EQ(f.resetLines.at(0).slotPart, 0);
        EXPECT_EQ(f.resetLines.at(0).position, kyV3d(1, 2, 3));
        EXPECT_EQ(f.resetLines.at(0).line, 4);
        if (n.own) {
            EXPECT_EQ(f.resetLines.at(0).normal, kyV3d(0, 0, -1));
        }
    }
}

// The writer's bytes for a stencil: node ids of masters positive, of slaves
// negative, 1 for a point without node, coordinates in exponent form.
TEST(StgFile, WritesTheTemplate)
{
    kyStencil s(2, 5);
    s.allocatePoints(3);
    const float xs[3] = {0.0f, 12.5f, -3.25f};
    // The byte e9 is one Latin-1 character. It must come out as the same single byte, where UTF-8
    // would write two.
    const char* names[3] = {"A1", "", "B \xe9"};
    // The second value has seven decimals to show the rounding to six significant digits,
    // 0.123457.
    const float values[3] = {0.25f, 0.1234567f, -100.0f};
    for (int i = 0; i < 3; ++i) {
        kyStgPoint p;
        p.x = xs[i];
        p.y = 100.0f;
        p.z = 1e-3f;
        p.name = QString::fromLatin1(names[i]);
        p.value = values[i];
        s.setPoint(i, p);
    }
    // Master and slave numbers are 1-based while setPoint counts from 0, so number 1 is the point
    // stored at index 0.
    s.addMasterIndex(1);
    s.addSlaveIndex(2);
    s.addSlaveIndex(3);
    kyStgQuadrangle q;
    // Point 1 is used for two corners, and the writer puts out the repeated number as it is.
    q.corners[0] = 1;
    q.corners[1] = 2;
    q.corners[2] = 3;
    q.corners[3] = 1;
    s.addQuadrangle(q);
    const QByteArray expected = "method = 1\r\n"
                                "numSlots = 1\r\n"
                                "numPoints = 0 : pivotPart slotPart x y z Nx Ny Nz\r\n"
                                "slotParts1 = 2 5\r\n"
                                "numStencilNodes = 3 : n nodeID x y z GAP point_name\r\n"
                                " 1  17  0.000000e+00 1.000000e+02 1.000000e-03  0.25  \t A1\r\n"
                                " 2  -1  1.250000e+01 1.000000e+02 1.000000e-03  0.123457  \t \r\n"
                                " 3  -40  -3.250000e+00 1.000000e+02 1.000000e-03  -100  \t B \xe9\r\n"
                                "\r\n"
                                "NumQuadrangles = 1\r\n"
                                "1  2  3  1  \r\n";
    // The ids are given per point, in point order. Point 2 has no node (0), so it gets 1, and
    // being a slave it is written as -1; point 3 turns 40 into -40.
    EXPECT_EQ(kyStgFile::write(s, {17, 0, 40}), expected);

    kyStencil empty(0, 1);
    // Without points or quadrangles both counts are 0, and the blank line between the two sections
    // remains.
    EXPECT_TRUE(kyStgFile::write(empty, {}).endsWith("numStencilNodes = 0 : n nodeID x y z GAP point_name\r\n\r\n"
                                                     "NumQuadrangles = 0\r\n"));
}

// Names of the written templates: the stencil's parts replace a final
// ".stg"; a name without it gets them appended, and a repeated part pair a
// number, so no two files and no chosen name coincide.
TEST(StgFile, DerivedNames)
{
    EXPECT_EQ(kyStgFile::derivedName("/w/tmpl.stg", 1, 2, {}), QStringLiteral("/w/tmpl_1_2.stg"));
    // The extension is recognised in any case but written in lower case.
    EXPECT_EQ(kyStgFile::derivedName("/w/tmpl.STG", 1, 3, {}), QStringLiteral("/w/tmpl_1_3.stg"));
    EXPECT_EQ(kyStgFile::derivedName("/w/tmpl", 1, 2, {}), QStringLiteral("/w/tmpl_1_2.stg"));
    // Only the ending of the file name counts; the ".stg" in the directory stays untouched.
    EXPECT_EQ(kyStgFile::derivedName("/w.stg/t.stg", 0, 1, {}), QStringLiteral("/w.stg/t_0_1.stg"));
    const QStringList taken = {"/w/t_1_2.stg"};
    // The number for a repeated name starts at 2, and with that name taken as well the next call
    // gets 3.
    EXPECT_EQ(kyStgFile::derivedName("/w/t.stg", 1, 2, taken), QStringLiteral("/w/t_1_2_2.stg"));
    EXPECT_EQ(kyStgFile::derivedName("/w/t", 1, 2, taken + QStringList{"/w/t_1_2_2.stg"}),
              QStringLiteral("/w/t_1_2_3.stg"));
    // A chosen name that already ends in the part pair still gets it appended, so it cannot
    // coincide with the "/w/t_1_2.stg" derived from "/w/t".
    EXPECT_EQ(kyStgFile::derivedName("/w/t_1_2", 1, 2, {}), QStringLiteral("/w/t_1_2_1_2.stg"));
}
