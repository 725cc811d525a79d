// The layouts of the force files: force results, forces per hole and per
// diameter, each as a table of texts and what they give; refused files give
// nothing; forces rounded halves away from zero.

#include "kyTestEnv.h"

#include "assembly/kyForceFileReader.h"
#include "common/kyPassedOver.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

kyForceFileReader reader(const char* text)
{
    kyForceFileReader r;
    r.setText(QByteArray(text));
    return r;
}

} // namespace

TEST(ForceFileReader, ForceResultsLayouts)
{
    struct Case {
        const char* text;
        int holes;
        bool ok;
        std::vector<float> mean, max;
        int badLine;
    };
    const Case cases[] = {
        {"", 3, false, {}, {}, -1},
        {"1 2 3\r\n", 3, false, {}, {}, -1},
        // Two lines: the shorter sets the count; line 1 of one field per hole.
        {"1 2 3\n4 5 6\n", 3, true, {1, 2, 3}, {4, 5, 6}, -1},
        {"1 2\n4 5 6\n", 3, true, {1, 2}, {4, 5}, -1},
        {"1 2\n4 5 6 7\n", 3, false, {}, {}, -1},
        // A field that is not a number refuses the file.
        {"1 x\n4 5\n", 3, false, {}, {}, 0},
        // Table: header skipped, CR LF and blank lines, tabs, out-of-range hole.
        {"HoleId MeanForce MaxForce\r\n\r\n0 a 10 20\r\n2\t30\t40\r\n7 1 1\r\n", 3, true, {10, 0, 30},
         {20, 0, 40}, -1},
        // A later line of words: refused, nothing given.
        {"0 10 20\n1 11 21\nthree word line\n", 3, false, {}, {}, 2},
        // Index a number but a value not, or too few fields: refused.
        {"0 10 20\n1 x y\n2 12 22\n", 3, false, {}, {}, 1},
        {"0 10 20\n1 11\n2 12 22\n", 3, false, {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        kyForceFileReader r;
        r.setText(QByteArray(c.text));
        QVector<float> mean{-1}, max{-1};
        EXPECT_EQ(r.forceResults(c.holes, mean, max), c.ok);
        EXPECT_EQ(r.badLine, c.badLine);
        if (c.ok) {
            EXPECT_EQ(mean, QVector<float>(c.mean.begin(), c.mean.end()));
            EXPECT_EQ(max, QVector<float>(c.max.begin(), c.max.end()));
        } else {
            EXPECT_EQ(mean, QVector<float>{-1});
            EXPECT_EQ(max, QVector<float>{-1});
        }
    }
    // Text after a NUL byte is not read: the bad line behind it is not seen.
    kyForceFileReader r;
    r.setText(QByteArray("0 1 2\n1 3 4\n2 5 6\0\nthree word line", 34));
    QVector<float> mean, max;
    EXPECT_TRUE(r.forceResults(3, mean, max));
    EXPECT_EQ(max, (QVector<float>{2, 4, 6}));
}

// A file of another kind is refused at its first line that is no line of
// the format, and a table of no hole of the project is refused; errors
// name the line as the file counts it (empty lines too); holes outside the
// project are passed over.
TEST(ForceFileReader, OtherFilesRefusedAndLinesNamed)
{
    const QString dir = kytest::freshDir(QStringLiteral("forcefiles-named"));
    struct Case {
        const char* text;
        bool ok;
        const char* error; // after the file name
        int skipped;
    };
    const Case cases[] = {
        // The system's gap text file: headers and rows of node ids.
        {"SubAreaId = 3\r\nPartId1 = 0\r\nPartId2 = 1\r\n1001  2001 0 0 0  0 0 1  0.25\r\n", false,
         ", line 2: wrong format: a line holds the hole index, then the mean and the maximum force", 0},
        {"5 1 1\n7 1 1\n9 1 1\n", false, ": no line gives a hole of the project (0 to 2) its mean and maximum force", 3},
        {"0 10 20\n\n1 11 21\r\nthree word line\n", false,
         ", line 4: wrong format: a line holds the hole index, then the mean and the maximum force", 0},
        {"HoleId Mean Max\n0 10 20\n9 1 1\n", true, "", 1},
        {"1 x\n4 5\n", false, ", line 1: field 2 is not a number: x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QFile file(dir + "/f.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        kyForceFileReader r;
        ASSERT_TRUE(r.read(file.fileName()));
        kyPassedOver skipped(file.fileName(), QStringLiteral("line"), QStringLiteral("lines"));
        QVector<float> mean, max;
        EXPECT_EQ(r.forceResults(3, mean, max, &skipped), c.ok);
        if (!c.ok) {
            EXPECT_EQ(r.error, file.fileName() + QLatin1String(c.error));
        }
        EXPECT_EQ(skipped.count(), c.skipped);
    }
    // Diameters: the line and field that are not numbers.
    kyForceFileReader r = reader("4.8 3.2\r\n\r\n250 x\n");
    QVector<float> d, f;
    EXPECT_EQ(r.diameterForces(d, f), 3);
    EXPECT_EQ(r.error, QStringLiteral("line 3: field 2 is not a number: x"));
    r = reader("4.8 3.2\n250\n");
    EXPECT_EQ(r.diameterForces(d, f), 2);
    EXPECT_EQ(r.error, QStringLiteral("line 2: 1 forces for the 2 diameters of line 1"));
}

// The layout of force results follows from the lines: two lines are the
// means and the maxima unless the first is a header (then a table of one
// hole); two lines that read as a table of two holes of the project too are
// taken as two lines, and twoReadings says so; two lines that fit neither
// are refused with the two layouts in words.
TEST(ForceFileReader, ForceResultsLayoutTakenAndSaid)
{
    struct Case {
        const char* what;
        const char* text;
        kyForceFileReader::Layout layout;
        bool ok;
        std::vector<float> mean, max;
        const char* said; // part of twoReadings, or of the error when refused; "" none
    };
    const Case cases[] = {
        {"two lines of a hand-written table", "0 100 150\n3 200 250\n", kyForceFileReader::TwoLines, true,
         {0, 100, 150}, {3, 200, 250},
         "f.txt reads as two lines, the mean and then the maximum force of 3 holes, and as a table of two holes, 0 "
         "and 3 (a line per hole: its index, its mean and its maximum force). It was read as two lines. To have it "
         "read as a table, put a header line such as \"Hole Mean Max\" above its rows."},
        {"the same rows under a header", "Hole Mean Max\n0 100 150\n3 200 250\n", kyForceFileReader::Table, true,
         {100, 0, 0, 200, 0}, {150, 0, 0, 250, 0}, ""},
        {"a header and one hole", "Hole Mean Max\n3 200 250\n", kyForceFileReader::Table, true, {0, 0, 0, 200, 0},
         {0, 0, 0, 250, 0}, ""},
        {"a header and a line of no hole", "Hole Mean Max\n3 200\n", kyForceFileReader::Table, false, {}, {},
         "f.txt, line 2: wrong format"},
        {"table rows of holes the project lacks", "7 100 150\n9 200 250\n", kyForceFileReader::TwoLines, true,
         {7, 100, 150}, {9, 200, 250}, ""},
        {"one of them a hole of the project", "7 100 150\n4 200 250\n", kyForceFileReader::TwoLines, true,
         {7, 100, 150}, {4, 200, 250}, "as a table of two holes, 7 and 4"},
        {"first values no whole numbers", "0.5 100 150\n3 200 250\n", kyForceFileReader::TwoLines, true,
         {0.5f, 100, 150}, {3, 200, 250}, ""},
        {"two values a line", "0 100\n3 200\n", kyForceFileReader::TwoLines, true, {0, 100}, {3, 200}, ""},
        {"neither layout", "1 2 3\n4 5\n", kyForceFileReader::TwoLines, false, {}, {},
         "f.txt: the two lines hold 3 and 2 values, for 5 holes. A force results file is either two lines, the mean "
         "and then the maximum force of each hole in hole order, or a table of a line per hole"},
        {"one line", "0 100 150\n", kyForceFileReader::OneLine, false, {}, {}, "f.txt: a force results file has two lines"},
    };
    const QString dir = kytest::freshDir(QStringLiteral("forcefiles-layouts"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(dir + "/f.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        kyForceFileReader r;
        ASSERT_TRUE(r.read(file.fileName()));
        EXPECT_EQ(r.layout(), c.layout);
        QVector<float> mean, max;
        ASSERT_EQ(r.forceResults(5, mean, max), c.ok) << r.error.toStdString();
        const QString said = c.ok ? r.twoReadings(5) : r.error;
        if (*c.said) {
            EXPECT_TRUE(said.contains(QLatin1String(c.said))) << said.toStdString();
        } else {
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        }
        if (c.ok) {
            EXPECT_EQ(mean, QVector<float>(c.mean.begin(), c.mean.end()));
            EXPECT_EQ(max, QVector<float>(c.max.begin(), c.max.end()));
        }
    }
    // Forces per hole take the same layouts: a header and one hole is a
    // table, whose columns are the mean and the maximum.
    kyForceFileReader r = reader("Hole Mean Max\n3 200 250\n");
    QVector<int> holes;
    QVector<float> values;
    ASSERT_TRUE(r.holeValues(1, holes, values));
    EXPECT_EQ(holes, QVector<int>{3});
    EXPECT_EQ(values, QVector<float>{250});
}

TEST(ForceFileReader, HoleValuesLayouts)
{
    struct Case {
        const char* text;
        int column;
        bool ok;
        std::vector<int> holes;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"100 200 300", 0, true, {0, 1, 2}, {100, 200, 300}},
        {"100 200 abc", 0, false, {}, {}},
        {"1 2\n3 4\n", 0, true, {0, 1}, {1, 2}},
        {"1 2\n3 4\n", 1, true, {0, 1}, {3, 4}},
        {"h mean max\n4 149.5 160\n2 -12.5 1\n", 0, true, {4, 2}, {149.5f, -12.5f}},
        {"h mean max\n4 149.5 160\n2 -12.5 1\n", 1, true, {4, 2}, {160, 1}},
        {"4 1 2\n5 3 4\nbad line here\n", 0, false, {}, {}},
        {"", 0, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        kyForceFileReader r = reader(c.text);
        QVector<int> holes{-7};
        QVector<float> values{-7};
        EXPECT_EQ(r.holeValues(c.column, holes, values), c.ok);
        if (c.ok) {
            EXPECT_EQ(holes, QVector<int>(c.holes.begin(), c.holes.end()));
            EXPECT_EQ(values, QVector<float>(c.values.begin(), c.values.end()));
        } else {
            EXPECT_EQ(holes, QVector<int>{-7});
        }
    }
}

TEST(ForceFileReader, DiameterForcesAndRounding)
{
    struct Case {
        const char* text;
        int code;
    };
    const Case cases[] = {
        {"4.8 3.2\n250 150\n", 0}, {"4.8\n", 1}, {"4.8 3.2\n250\n", 2},
        {"4.8 x\n250 150\n", 3},   {"4.8 3.2\n250 1e40\n", 3}, {"\n\n", 1},
    };
    for (const Case& c : cases) {
        kyForceFileReader r = reader(c.text);
        QVector<float> d, f;
        EXPECT_EQ(r.diameterForces(d, f), c.code) << c.text;
        EXPECT_EQ(d.size(), c.code == 0 ? 2 : 0) << c.text;
    }
    EXPECT_EQ(kyForceFileReader::roundedForce(149.5f), 150);
    EXPECT_EQ(kyForceFileReader::roundedForce(-12.5f), -13);
    EXPECT_EQ(kyForceFileReader::roundedForce(0.5f), 1);
    EXPECT_EQ(kyForceFileReader::roundedForce(-0.49f), 0);
    EXPECT_EQ(kyForceFileReader::roundedForce(2.5f), 3);
}

TEST(ForceFileReader, OversizedAndMissingFilesRefused)
{
    const QString dir = kytest::freshDir(QStringLiteral("forcefiles"));
    kyForceFileReader r;
    EXPECT_FALSE(r.read(dir + "/missing.txt"));
    EXPECT_FALSE(r.error.isEmpty());
    QFile big(dir + "/big.txt");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(kyForceFileReader::maxBytes + 1));
    big.close();
    EXPECT_FALSE(r.read(big.fileName()));
    EXPECT_EQ(r.lineCount(), 0);
    EXPECT_FALSE(r.read(dir)); // a folder
}
