// The best-fit files: every count and row rule of the pattern, measurement
// and gap readers with the line they stop at, hostile files, the gap file
// written, read and written again byte for byte, and the measurement import
// from CSV exports.

#include "gaps/kyBestFitFile.h"
#include "gaps/kyBestFitImport.h"

#include <gtest/gtest.h>

namespace {

// Four best-fit points on a 10 x 10 square, one additional point.
QByteArray validPattern()
{
    // The line numbers expected by the pattern tests come from this layout: 1 part, 2 count, 3
    // header, 4 to 7 rows, 8 additional count, 9 header, 10 its row, 11 and 12 the best-fit
    // quadrangle, 13 and 14 the additional one. Adding or removing a line here shifts them.
    return "part_ID = 2\r\n"
           "numBestFitNodes = 4\r\n"
           " n x y z name\r\n"
           "1 0 0 0 P1\r\n"
           "2 10 0 0 P2\r\n"
           "3 10 10 0 P3 top\r\n"
           "4 0 10 0 P4\r\n"
           "numAddNodes = 1\r\n"
           " n x y z name\r\n"
           "5 5 5 0.5 A1\r\n"
           "QuadranglesBF = 1\r\n"
           "1 2 3 4\r\n"
           "QuadranglesAdd = 1\r\n"
           "1 2 3 4\r\n";
}

QByteArray validMeasurements()
{
    // Pivot rows carry a normal before the name and joined rows do not. Layout: 1 part, 2 pivot
    // count, 3 header, 4 to 7 rows, 8 part, 9 joined count, 10 header, 11 to 14 rows. The first
    // normal has length 2 on purpose, to show that the reader keeps it as written.
    return "part_ID = 2\r\n"
           "pivotPartNodes = 4\r\n"
           " n x y z nx ny nz name\r\n"
           "1 0 0 1 0 0 2 P1\r\n"
           "2 10 0 1 0 0 1 P2\r\n"
           "3 10 10 1 0 0 1 P3\r\n"
           "4 0 10 1 0 0 1 P4\r\n"
           "part_ID = 3\r\n"
           "joinedPartNodes = 4\r\n"
           " n x y z name\r\n"
           "5 0 0 0.5 P1\r\n"
           "6 10 0 0.5 P2\r\n"
           "7 10 10 0.5 P3\r\n"
           "8 0 10 0.5 P4 left side\r\n";
}

// Fails the test when the text to replace is not found; otherwise a mistyped case would quietly
// test the valid file. The replacement hits each occurrence, so a pattern that appears twice must
// be made longer to pick out one.
QByteArray replaced(QByteArray text, const QByteArray& from, const QByteArray& to)
{
    EXPECT_TRUE(text.contains(from)) << from.constData();
    return text.replace(from, to);
}

struct Case {
    const char* what;
    QByteArray text;
    kyBestFitFile::Result result;
    int line; // the line a refused file stops at
};

// Shared check of one table entry. The line is compared only for refused texts, and a refusal must
// also leave the tables empty, so that a caller cannot go on with half a file.
void expectCase(const Case& c, kyBestFitFile::Result r, int line, const kyBestFitFile& file)
{
    SCOPED_TRACE(c.what);
    EXPECT_EQ(r, c.result);
    if (c.result != kyBestFitFile::Ok) {
        EXPECT_EQ(line, c.line);
        EXPECT_TRUE(file.points.isEmpty() && file.quadrangles.isEmpty() && file.measurements.isEmpty()
                    && file.partsIndex.isEmpty());
    }
}

} // namespace

TEST(BestFitPattern, ReadsTheTablesOfAValidFile)
{
    kyBestFitFile f;
    ASSERT_EQ(f.parsePattern(validPattern()), kyBestFitFile::Ok);
    EXPECT_EQ(f.numBestFitNodes, 4);
    EXPECT_EQ(f.numAddNodes, 1);
    EXPECT_EQ(f.numQuadranglesBF, 1);
    EXPECT_EQ(f.numQuadranglesAdd, 1);
    EXPECT_EQ(f.partsIndex, QVector<int>{2});
    ASSERT_EQ(f.points.size(), 5);
    // The name keeps the blank before its first word, and further words are joined to it: P3 and
    // top give one name with a leading blank.
    EXPECT_EQ(f.points.at(2).name, QStringLiteral(" P3 top"));
    // A pattern has no node ids, so each point gets its zero-based position: row 5 gets 4. The gap
    // starts at -100 until one is set.
    EXPECT_EQ(f.points.at(4).nodeID, 4);
    EXPECT_EQ(f.points.at(4).gap, -100.0f);
    EXPECT_EQ(f.points.at(4).position, kyV3d(5, 5, 0.5f));
    ASSERT_EQ(f.quadrangles.size(), 2);
}

TEST(BestFitPattern, EveryRuleStopsAtItsLine)
{
    const QByteArray v = validPattern();
    const QVector<Case> cases = {
        {"blank first line and LF ends", " \t\n" + QByteArray(v).replace("\r\n", "\n"), kyBestFitFile::Ok, 0},
        {"part line is optional", replaced(v, "part_ID = 2\r\n", ""), kyBestFitFile::Ok, 0},
        {"blank lines before key lines", replaced(replaced(v, "numAddNodes", " \r\nnumAddNodes"), "QuadranglesAdd",
                                                   "\t\r\nQuadranglesAdd"),
         kyBestFitFile::Ok, 0},
        {"empty lines count in the line numbers", replaced(v, "2 10 0 0 P2\r\n", "2 10 0 0 P2\r\n\r\n\r\n3 oops"),
         kyBestFitFile::FormatError, 8},
        {"a first line that breaks a rule is not success", "numBestFitNodes = x\r\n" + v.mid(v.indexOf("\r\n") + 2),
         kyBestFitFile::FormatError, 1},
        {"part line of four values", replaced(v, "part_ID = 2", "part_ID = 2 3"), kyBestFitFile::FormatError, 1},
        {"best-fit count missing", replaced(v, "numBestFitNodes", "numNodes"), kyBestFitFile::FormatError, 2},
        {"best-fit count of 0", replaced(v, "numBestFitNodes = 4", "numBestFitNodes = 0"), kyBestFitFile::FormatError,
         2},
        {"row numbered 3 where 2 is expected", replaced(v, "2 10 0 0 P2", "3 10 0 0 P2"), kyBestFitFile::FormatError,
         5},
        {"row of three values", replaced(v, "4 0 10 0 P4", "4 0 10"), kyBestFitFile::FormatError, 7},
        {"coordinate that is no number", replaced(v, "10 10 0 P3", "10 1O 0 P3"), kyBestFitFile::FormatError, 6},
        {"additional count of 0", replaced(v, "numAddNodes = 1", "numAddNodes = 0"), kyBestFitFile::FormatError, 8},
        {"additional rows continue the numbers", replaced(v, "5 5 5 0.5", "1 5 5 0.5"), kyBestFitFile::FormatError,
         10},
        {"quadrangle of three corners", replaced(v, "QuadranglesBF = 1\r\n1 2 3 4", "QuadranglesBF = 1\r\n1 2 3"),
         kyBestFitFile::FormatError, 12},
        {"corner beyond the points", replaced(v, "QuadranglesBF = 1\r\n1 2 3 4", "QuadranglesBF = 1\r\n1 2 3 6"),
         kyBestFitFile::FormatError, 12},
        {"corner 0", replaced(v, "QuadranglesBF = 1\r\n1 2 3 4", "QuadranglesBF = 1\r\n0 2 3 4"),
         kyBestFitFile::FormatError, 12},
        {"additional quadrangle count of 0", replaced(v, "QuadranglesAdd = 1", "QuadranglesAdd = 0"),
         kyBestFitFile::FormatError, 13},
        {"a count larger than the file stops at the first line that is no row",
         replaced(v, "numBestFitNodes = 4", "numBestFitNodes = 2000000000"), kyBestFitFile::FormatError, 8},
        {"rows cut short by the end of the file", v.left(v.indexOf("3 10 10")), kyBestFitFile::FormatError, 6},
        {"file ends before the additional quadrangles", v.left(v.indexOf("QuadranglesAdd")),
         kyBestFitFile::FormatError, 13},
    };
    for (const Case& c : cases) {
        kyBestFitFile f;
        int line = 0;
        const kyBestFitFile::Result r = f.parsePattern(c.text, &line);
        expectCase(c, r, line, f);
    }
    // A real additional-quadrangle count is truncated: 2.9 gives two.
    kyBestFitFile f;
    // The last row names point 5, the additional point, which is in range because corners may name
    // any of the five points.
    ASSERT_EQ(f.parsePattern(replaced(v, "QuadranglesAdd = 1\r\n1 2 3 4\r\n", "QuadranglesAdd = 2.9\r\n1 2 3 4\r\n2 3 4 5\r\n")),
              kyBestFitFile::Ok);
    EXPECT_EQ(f.numQuadranglesAdd, 2);
    EXPECT_EQ(f.quadrangles.size(), 3);
}

TEST(BestFitMeasurements, BlocksPartsAndTheirRules)
{
    const QByteArray v = validMeasurements();
    kyBestFitFile f;
    // The second argument is the best-fit count of the pattern, which both blocks must match.
    ASSERT_EQ(f.parseMeasurements(v, 4), kyBestFitFile::Ok);
    EXPECT_EQ(f.partsIndex, (QVector<int>{2, 3}));
    ASSERT_EQ(f.measurements.size(), 8);
    EXPECT_EQ(f.measurements.at(0).normal, kyV3d(0, 0, 2));
    // Unlike pattern and gap names, a measurement name has no leading blank.
    EXPECT_EQ(f.measurements.at(0).name, QStringLiteral("P1"));
    // The first joined point: its rows give no normal, so it keeps a default vector.
    EXPECT_EQ(f.measurements.at(4).normal, kyV3d());
    EXPECT_EQ(f.measurements.at(7).name, QStringLiteral("P4 left side"));

    ASSERT_EQ(f.parseMeasurements(replaced(replaced(v, "part_ID = 2\r\n", ""), "part_ID = 3\r\n", ""), 4),
              kyBestFitFile::Ok);
    EXPECT_EQ(f.partsIndex, (QVector<int>{0, 1})) << "parts default to 0 and 1";

    // Without the joined key after the second part line the file ends there.
    ASSERT_EQ(f.parseMeasurements(replaced(v, "joinedPartNodes = 4", "joined = 4"), 4), kyBestFitFile::Ok);
    // The same object held eight measurements before, so four shows that a new read replaces the
    // old tables.
    EXPECT_EQ(f.measurements.size(), 4);

    // In the last case the key, the sign and the number are written together, which leaves only
    // two values on the part line.
    const QVector<Case> cases = {
        {"pivot count differs from the pattern", replaced(v, "pivotPartNodes = 4", "pivotPartNodes = 3"),
         kyBestFitFile::FormatError, 2},
        {"joined count differs from the pattern", replaced(v, "joinedPartNodes = 4", "joinedPartNodes = 5"),
         kyBestFitFile::FormatError, 9},
        {"pivot row without its normal", replaced(v, "2 10 0 1 0 0 1 P2", "2 10 0 1 0 0"), kyBestFitFile::FormatError,
         5},
        {"normal that is no number", replaced(v, "3 10 10 1 0 0 1 P3", "3 10 10 1 0 - 1 P3"),
         kyBestFitFile::FormatError, 6},
        {"joined rows cut short", v.left(v.indexOf("7 10 10")), kyBestFitFile::FormatError, 13},
        {"part line of two values", replaced(v, "part_ID = 3", "part_ID=3 x"), kyBestFitFile::FormatError, 8},
    };
    for (const Case& c : cases) {
        int line = 0;
        // The object still holds the tables of the successful read when the first case runs, so
        // expectCase also proves that a refusal clears older results.
        const kyBestFitFile::Result r = f.parseMeasurements(c.text, 4, &line);
        expectCase(c, r, line, f);
    }
    // Without a pattern there is no count a block may have.
    EXPECT_EQ(f.parseMeasurements(v, 0), kyBestFitFile::FormatError);
}

TEST(BestFitGapFile, WrittenReadAndWrittenAgainByteForByte)
{
    kyBestFitFile pattern;
    ASSERT_EQ(pattern.parsePattern(validPattern()), kyBestFitFile::Ok);
    QVector<kyBestFitPoint> points = pattern.points;
    for (int j = 0; j < points.size(); ++j) {
        // The gaps run from -0.2 in steps of 0.125, so the second point has -0.075, as the
        // expected row shows.
        points[j].gap = 0.125f * float(j) - 0.2f;
        points[j].nodeID = 1000 + j;
    }
    // A very small, a large and a negative coordinate: they are written with six significant
    // digits as 1e-07, 123457 and -0.1.
    points[1].position = kyV3d(1.0e-7f, 123456.7f, -0.1f);
    const QByteArray first = kyBestFitFile::gapText(points, {2, 3}, pattern.quadrangles, 4, 1, 1, 1);
    // Values are set apart by two blanks, and the name brings its own leading blank, which makes
    // three before P1.
    EXPECT_TRUE(first.startsWith(" numBestFitNodes = 4\r\n partsIndex = 2  3\r\n n \tnodeID \tx \ty \tz \tGAP "
                                 "\tpoint_name\r\n  1  1000  0  0  0  -0.2   P1\r\n"))
        << first.constData();
    EXPECT_TRUE(first.contains("  2  1001  1e-07  123457  -0.1  -0.075   P2\r\n")) << first.constData();
    EXPECT_TRUE(first.endsWith(" QuadranglesAdd = 1\r\n  1  2  3  4\r\n"));

    kyBestFitFile read;
    ASSERT_EQ(read.parseGap(first), kyBestFitFile::Ok);
    EXPECT_EQ(read.partsIndex, (QVector<int>{2, 3}));
    ASSERT_EQ(read.points.size(), 5);
    EXPECT_EQ(read.points.at(2).name, QStringLiteral(" P3 top"));
    EXPECT_EQ(read.points.at(4).nodeID, 1004);
    const QByteArray second = kyBestFitFile::gapText(read.points, read.partsIndex, read.quadrangles,
                                                     read.numBestFitNodes, read.numAddNodes, read.numQuadranglesBF,
                                                     read.numQuadranglesAdd);
    // The texts are compared rather than the floats: 123456.7 was rounded to 123457 on the first
    // write, and writing 123457 again gives the same characters.
    EXPECT_EQ(second, first);
    // A best-fit count of 0 is refused, and a refusal shows as an empty text.
    EXPECT_TRUE(kyBestFitFile::gapText(points, {2, 3}, pattern.quadrangles, 0, 1, 1, 1).isEmpty());

    // A table without additional points (as a gap file may give) reads back.
    const QByteArray none = kyBestFitFile::gapText(points.mid(0, 4), {2, 3}, pattern.quadrangles, 4, 0, 1, 0);
    ASSERT_EQ(read.parseGap(none), kyBestFitFile::Ok);
    EXPECT_EQ(read.points.size(), 4);
    EXPECT_EQ(kyBestFitFile::gapText(read.points, read.partsIndex, read.quadrangles, read.numBestFitNodes,
                                     read.numAddNodes, read.numQuadranglesBF, read.numQuadranglesAdd),
              none);
}

// A write of the gap tables reads back as the same tables or is refused
// with the reason: a name read with a NUL keeps it and is written back; a
// name that would read back as another (a tab, a line break, blanks that are
// not one before each word, a character beyond Latin-1), too few points or
// quadrangles for the counts, a corner naming no point and a negative part
// are refused, naming the point or the quadrangle.
TEST(BestFitGapFile, AWriteReadsBackAsTheSameTablesOrIsRefused)
{
    kyBestFitFile pattern;
    ASSERT_EQ(pattern.parsePattern(validPattern()), kyBestFitFile::Ok);
    const QByteArray v = kyBestFitFile::gapText(pattern.points, {2, 3}, pattern.quadrangles, 4, 1, 1, 1);
    ASSERT_FALSE(v.isEmpty());
    QByteArray withNul = v;
    // The length is given because a constructor from a plain string would stop at the NUL: three
    // blanks, the NUL, CR and LF make 6.
    withNul.replace(QByteArray("   P1\r\n"), QByteArray("   \0\r\n", 6));
    // The literal is split after the NUL because the digit 2 right behind it would be read as part
    // of the octal escape. The length is 3 + 1 + 1 + 3 + 2 = 10.
    withNul.replace(QByteArray("   P2\r\n"), QByteArray("   P\0" "2 x\r\n", 10));
    // Makes sure that the replacements found their names before anything is concluded from the
    // read.
    ASSERT_NE(withNul, v);
    kyBestFitFile read;
    ASSERT_EQ(read.parseGap(withNul), kyBestFitFile::Ok);
    EXPECT_EQ(read.points.at(0).name, QString(QLatin1Char(' ')) + QChar(0));
    EXPECT_EQ(read.points.at(1).name, QStringLiteral(" P") + QChar(0) + QStringLiteral("2 x"));
    QString error;
    const QByteArray written = kyBestFitFile::gapText(read.points, read.partsIndex, read.quadrangles,
                                                      read.numBestFitNodes, read.numAddNodes, read.numQuadranglesBF,
                                                      read.numQuadranglesAdd, &error);
    EXPECT_EQ(written, withNul) << error.toStdString();
    kyBestFitFile back;
    ASSERT_EQ(back.parseGap(written), kyBestFitFile::Ok);
    ASSERT_EQ(back.points.size(), read.points.size());
    for (int j = 0; j < back.points.size(); ++j)
        EXPECT_EQ(back.points.at(j).name, read.points.at(j).name) << j;

    // Names that read back as themselves, and names that would not.
    for (const QString& name : {QString(), QStringLiteral(" P3"), QStringLiteral(" two words"),
                                QString::fromLatin1(" caf\xe9")}) {
        // Starts from the unchanged points each time, so only the third name differs. An empty
        // name is allowed, and the accented letter still lies within Latin-1.
        QVector<kyBestFitPoint> points = pattern.points;
        points[2].name = name;
        error.clear();
        const QByteArray text = kyBestFitFile::gapText(points, {2, 3}, pattern.quadrangles, 4, 1, 1, 1, &error);
        // A refused write would give an empty text that cannot be parsed, so this line fails in
        // that case too and prints the writer's reason.
        ASSERT_EQ(back.parseGap(text), kyBestFitFile::Ok) << name.toStdString() << error.toStdString();
        EXPECT_EQ(back.points.at(2).name, name);
    }
    struct Refused {
        const char* what;
        QString name;
        const char* said;
    };
    // The reader puts one blank before each word, so two blanks would come back as one and a
    // missing leading blank would be added. A line break would start a new row in the middle of
    // the name.
    const Refused names[] = {{"tab", QStringLiteral(" P3\tx"), "holds a tab"},
                             {"line break", QStringLiteral(" P3\r\n  9  9"), "line break"},
                             {"line feed", QStringLiteral(" P3\n"), "line break"},
                             {"two blanks", QStringLiteral(" P3  x"), "one blank"},
                             {"no leading blank", QStringLiteral("P3"), "one blank"},
                             {"trailing blank", QStringLiteral(" P3 "), "one blank"},
                             {"a blank alone", QStringLiteral(" "), "one blank"},
                             {"beyond Latin-1", QStringLiteral(" P") + QChar(0x4e2d), "U+4e2d"}};
    for (const Refused& c : names) {
        SCOPED_TRACE(c.what);
        QVector<kyBestFitPoint> points = pattern.points;
        // Index 4 is reported as point 5, since messages count from one as the file's rows do.
        points[4].name = c.name; // an additional point
        error.clear();
        EXPECT_TRUE(kyBestFitFile::gapText(points, {2, 3}, pattern.quadrangles, 4, 1, 1, 1, &error).isEmpty());
        EXPECT_TRUE(error.contains(QLatin1String("point 5"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.said))) << error.toStdString();
    }
    QVector<kyBestFitFile::Quadrangle> farCorner = pattern.quadrangles;
    // Third corner of the second quadrangle: with five points, 6 is the first number that names
    // none.
    farCorner[1][2] = 6;
    struct Table {
        const char* what;
        QVector<kyBestFitPoint> points;
        QVector<int> parts;
        QVector<kyBestFitFile::Quadrangle> quadrangles;
        int bf, add, quadBF, quadAdd;
        const char* said;
    };
    // Each entry breaks one rule while the other arguments stay valid, so the message has to come
    // from that rule. In the first, four points are passed but the counts ask for 4 + 1 = 5.
    const Table tables[] = {
        {"fewer points than counted", pattern.points.mid(0, 4), {2, 3}, pattern.quadrangles, 4, 1, 1, 1, "5"},
        {"no best-fit quadrangle", pattern.points, {2, 3}, pattern.quadrangles, 4, 1, 0, 1, "quadrangles"},
        {"fewer quadrangles than counted", pattern.points, {2, 3}, pattern.quadrangles, 4, 1, 1, 2, "quadrangles"},
        {"a corner beyond the points", pattern.points, {2, 3}, farCorner, 4, 1, 1, 1, "quadrangle 2 names point 6"},
        {"a negative part", pattern.points, {-1, 3}, pattern.quadrangles, 4, 1, 1, 1, "negative"}};
    for (const Table& t : tables) {
        SCOPED_TRACE(t.what);
        error.clear();
        EXPECT_TRUE(
            kyBestFitFile::gapText(t.points, t.parts, t.quadrangles, t.bf, t.add, t.quadBF, t.quadAdd, &error).isEmpty());
        EXPECT_TRUE(error.contains(QLatin1String(t.said))) << error.toStdString();
    }
}

TEST(BestFitGapFile, EveryRuleStopsAtItsLine)
{
    kyBestFitFile pattern;
    ASSERT_EQ(pattern.parsePattern(validPattern()), kyBestFitFile::Ok);
    const QByteArray v = kyBestFitFile::gapText(pattern.points, {2, 3}, pattern.quadrangles, 4, 1, 1, 1);
    // Line numbers: 1 count, 2 parts, 3 header, 4-7 rows, 8 additional count,
    // 9 header, 10 row, 11 quadrangle count, 12 quadrangle, 13 count, 14 row.
    const QVector<Case> cases = {
        {"no additional quadrangles", replaced(v, " QuadranglesAdd = 1\r\n  1  2  3  4\r\n", " QuadranglesAdd = 0\r\n"),
         kyBestFitFile::Ok, 0},
        {"no additional rows", replaced(v, " numAddNodes = 1\r\n n \tnodeID \tx \ty \tz \tGAP \tpoint_name\r\n  5  4  5  5  0.5  -100   A1\r\n",
                                        ""),
         kyBestFitFile::Ok, 0},
        {"nodeID that is no integer reads as 0", replaced(v, "  1  0  ", "  1  x  "), kyBestFitFile::Ok, 0},
        {"no header and the largest count", replaced(replaced(v, "numBestFitNodes = 4", "numBestFitNodes = 2147483647"),
                                                     " n \tnodeID", " n \tnode"),
         kyBestFitFile::FormatError, 15},
        {"no header and a negative count passes over the header line only",
         replaced(replaced(v, "numBestFitNodes = 4", "numBestFitNodes = -4"), " n \tnodeID", " n \tnode"),
         kyBestFitFile::FormatError, 4},
        {"header with a best-fit count of 0", replaced(v, "numBestFitNodes = 4", "numBestFitNodes = 0"),
         kyBestFitFile::FormatError, 3},
        {"parts line of three values", replaced(v, "partsIndex = 2  3", "partsIndex = 2"), kyBestFitFile::FormatError,
         2},
        {"row of five values", replaced(v, "  3  2  10  10  0  -100   P3 top", "  3  2  10  10  0"),
         kyBestFitFile::FormatError, 6},
        {"gap that is no number", replaced(v, "  4  3  0  10  0  -100", "  4  3  0  10  0  nan"),
         kyBestFitFile::FormatError, 7},
        {"best-fit quadrangles missing", replaced(v, " QuadranglesBF = 1\r\n  1  2  3  4\r\n", ""),
         kyBestFitFile::FormatError, 11},
        {"additional quadrangle line of two values", replaced(v, "QuadranglesAdd = 1", "QuadranglesAdd=1 x"),
         kyBestFitFile::FormatError, 13},
    };
    for (const Case& c : cases) {
        kyBestFitFile f;
        int line = 0;
        const kyBestFitFile::Result r = f.parseGap(c.text, &line);
        expectCase(c, r, line, f);
    }
    kyBestFitFile f;
    // The count 2.9 is cut to 2 as in a pattern file, and the second row may name the additional
    // point 5.
    ASSERT_EQ(f.parseGap(replaced(v, "QuadranglesAdd = 1\r\n  1  2  3  4\r\n",
                                  "QuadranglesAdd = 2.9\r\n  1  2  3  4\r\n  2  3  4  5\r\n")),
              kyBestFitFile::Ok);
    EXPECT_EQ(f.numQuadranglesAdd, 2);

    // Gap values only: every row's sixth value in order, never more rows
    // than the table holds.
    ASSERT_EQ(f.parseGapValues(v, 5), kyBestFitFile::Ok);
    EXPECT_EQ(f.gapValues.size(), 5);
    EXPECT_EQ(f.partsIndex, (QVector<int>{2, 3}));
    int line = 0;
    EXPECT_EQ(f.parseGapValues(v, 4, &line), kyBestFitFile::FormatError);
    EXPECT_EQ(line, 10);
    EXPECT_TRUE(f.gapValues.isEmpty());
}

TEST(BestFitGapFile, NeverTheMeasurementFileItself)
{
    // Only a .bfm ending is exchanged; other names get .bfg added, so the result differs from the
    // input even for x.bfg. A dot in a folder name is no ending, and a name that is only .bfm has
    // no base to keep, so it is extended too.
    const QVector<QPair<QString, QString>> names = {
        {"/p/BestFit/m1_left.bfm", "/p/BestFit/m1_left.bfg"},
        {"/p/data.m/meas", "/p/data.m/meas.bfg"},
        {"/p/a.b.bfm", "/p/a.b.bfg"},
        {"/p/x.bfg", "/p/x.bfg.bfg"},
        {"/p/.bfm", "/p/.bfm.bfg"},
    };
    for (const auto& n : names)
        EXPECT_EQ(kyBestFitFile::gapFileName(n.first), n.second) << n.first.toStdString();
}

TEST(BestFitImport, CsvFieldsOfRealLookingExports)
{
    // Empty fields are dropped rather than kept as blanks, so positions count the filled fields
    // only: the 2 in the second row is field 3, not 4. Blanks around a field are trimmed, a comma
    // inside quotes belongs to the field, and a doubled quote stands for one.
    const QVector<QPair<QByteArray, QList<QByteArray>>> rows = {
        {"P1,1,2", {"P1", "1", "2"}},
        {"\"P1\", 1 ,,2", {"P1", "1", "2"}},
        {"\"Point, A\",\"say \"\"hi\"\"\",3", {"Point, A", "say \"hi\"", "3"}},
        {" , ,\"\",x", {"x"}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(kyBestFitImport::csvFields(r.first), r.second) << r.first.constData();
}

TEST(BestFitImport, TemplateRowsFilledFromTheExports)
{
    // Pivot export: 17 fields and more, position 7-9, normal 13-15; the
    // line of P12 comes first and must not answer for P1.
    const QByteArray pivot = "\"Name\",\"Part\",a,b,c,d,X,Y,Z,e,f,g,NX,NY,NZ,h,i,extra\r\n"
                             "\"P12\",w,1,1,1,1,9,9,9,1,1,1,0,0,1,1,1,x\r\n"
                             "\"P1\",w,1,1,1,1,1.5,2.5,3.5,1,1,1,0,3,4,1,1,x\r\n"
                             "P2,w,1,1,1,1,4,5,6,1,1,1,0,0,0,1,1\r\n";
    const QByteArray joined = "P12,7,7,7\nP1,1.25,2.25,3.25,more\nP2,4,5,6.5\n";
    const QByteArray templ = "part_ID = 0\r\n"
                             "pivotPartNodes = 2\r\n"
                             " n x y z nx ny nz name\r\n"
                             "1 0 0 0 0 0 1 P1\r\n"
                             "2 0 0 0 0 0 1 P2\r\n"
                             "part_ID = 1\r\n"
                             "joinedPartNodes = 2\r\n"
                             " n x y z name\r\n"
                             "3 0 0 0 P1\r\n"
                             "\r\n"
                             "4 0 0 0 P2\r\n";
    QByteArray out;
    // The arguments are the template, the best-fit count, the mirror flag, the pivot and joined
    // exports and the output. Names in the template select the export lines, and the template's
    // own coordinates are replaced.
    ASSERT_TRUE(kyBestFitImport::fill(templ, 2, false, pivot, joined, out));
    // The pivot normal is scaled to length 1: 0, 3, 4 has length 5 and gives 0, 0.6, 0.8. The zero
    // normal of P2 cannot be scaled and stays zero. The blank template line is left out and the
    // header loses its leading blank.
    EXPECT_EQ(out, QByteArray("part_ID = 0\r\n"
                              "pivotPartNodes = 2\r\n"
                              "n x y z nx ny nz name\r\n"
                              "1   1.5  2.5  3.5   0  0.6  0.8  P1\r\n"
                              "2   4  5  6   0  0  0  P2\r\n"
                              "part_ID = 1\r\n"
                              "joinedPartNodes = 2\r\n"
                              "n x y z name\r\n"
                              "3   1.25  2.25  3.25  P1\r\n"
                              "4   4  5  6.5  P2\r\n"));
    // The output reads back as a measurement file.
    kyBestFitFile f;
    ASSERT_EQ(f.parseMeasurements(out, 2), kyBestFitFile::Ok);
    EXPECT_EQ(f.measurements.at(0).position, kyV3d(1.5f, 2.5f, 3.5f));

    // Mirrored: the pivot's second coordinate negated, normal fields 15, 14, 13.
    ASSERT_TRUE(kyBestFitImport::fill(templ, 2, true, pivot, joined, out));
    // The normal fields read backwards are 4, 3, 0, which scale to 0.8, 0.6, 0. The next check
    // shows that the joined part is not mirrored.
    EXPECT_TRUE(out.contains("1   1.5  -2.5  3.5   0.8  0.6  0  P1\r\n")) << out.constData();
    EXPECT_TRUE(out.contains("3   1.25  2.25  3.25  P1\r\n"));

    const QVector<QPair<QByteArray, int>> failing = {
        {QByteArray(templ).replace("2 0 0 0 0 0 1 P2", "2 0 0 0 0 0 1 P3"), 5},    // no export line
        {QByteArray(templ).replace("4 0 0 0 P2", "4 0 0 0 P9"), 11},                // no joined line
        {QByteArray(templ).replace("1 0 0 0 0 0 1 P1", "1 0 0 0 0 0 1"), 4},        // no key value
        {QByteArray(templ).replace("2 0 0 0 0 0 1 P2", "2 0 0 0 0 0 1 Q"), 5},      // line of too few fields
    };
    for (const auto& c : failing) {
        int line = 0;
        // A failed fill must leave the caller's output as it was, which this marker text shows.
        QByteArray unchanged = "kept";
        EXPECT_FALSE(kyBestFitImport::fill(c.first, 2, false, pivot + "Q,1,2\r\n", joined, unchanged, &line));
        EXPECT_EQ(line, c.second);
        EXPECT_EQ(unchanged, QByteArray("kept"));
    }
    int line = 0;
    // The bad number is on the third line of the export, but the line reported is 4, the template
    // row that asked for P1.
    EXPECT_FALSE(kyBestFitImport::fill(templ, 2, false, QByteArray(pivot).replace("1.5,2.5", "1.5,x"), joined, out,
                                       &line));
    EXPECT_EQ(line, 4);
}

// A refused text says what the line where it stopped should hold, for the
// user's box; a read that succeeds says nothing.
TEST(BestFitFiles, ARefusalSaysWhatItsLineShouldHold)
{
    kyBestFitFile pattern;
    ASSERT_EQ(pattern.parsePattern(validPattern()), kyBestFitFile::Ok);
    // Stays empty after a successful read, so a caller can tell from it that there is nothing to
    // report.
    EXPECT_TRUE(pattern.expected.isEmpty());
    const QByteArray gap = kyBestFitFile::gapText(pattern.points, {2, 3}, pattern.quadrangles, 4, 1, 1, 1);
    const QByteArray m = validMeasurements();
    enum Kind { Pattern, Measurements, Gap, GapValues };
    const struct {
        Kind kind;
        QByteArray text;
        int line;
        const char* expected;
    } cases[] = {
        {Pattern, "a stencil file\r\n1 2 3\r\n", 1,
         "the line \"numBestFitNodes = N\", N the number of best-fit points, at least 1"},
        {Pattern, replaced(validPattern(), "part_ID = 2", "part_ID = -2"), 1,
         "the line \"part_ID = P\", P a part index of 0 or more"},
        {Pattern, replaced(validPattern(), "QuadranglesAdd = 1", "QuadranglesAdd = 0"), 13,
         "the line \"QuadranglesAdd = N\", N the number of additional quadrangles, at least 1"},
        {Measurements, replaced(m, "pivotPartNodes = 4", "pivotPartNodes = 3"), 2,
         "the line \"pivotPartNodes = 4\": the pattern has 4 best-fit points"},
        {Measurements, replaced(m, "2 10 0 1 0 0 1 P2", "2 10 0 1 0 0"), 5,
         "measurement row 2 of 4: the point's number, x, y and z, then the normal's x, y and z, then its name"},
        {Gap, replaced(gap, "  2  1  10  0  0", "  2  1  10  x  0"), 5,
         "point row 2 of 4: the row number, the node ID, x, y, z and the gap, then the name"},
        {GapValues, replaced(gap, "partsIndex = 2  3", "partsIndex = 2"), 2,
         "the line \"partsIndex = P1 P2\", part indices of 0 or more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        kyBestFitFile f;
        int line = 0;
        // Only the parser that fits the case runs. The measurement reader is given the pattern's 4
        // best-fit points, the gap value reader the 5 points in total.
        const kyBestFitFile::Result r = c.kind == Pattern        ? f.parsePattern(c.text, &line)
                                        : c.kind == Measurements ? f.parseMeasurements(c.text, 4, &line)
                                        : c.kind == Gap          ? f.parseGap(c.text, &line)
                                                                 : f.parseGapValues(c.text, 5, &line);
        EXPECT_EQ(r, kyBestFitFile::FormatError);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(f.expected.toStdString(), c.expected);
    }
}
