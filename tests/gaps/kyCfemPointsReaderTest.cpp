// The measurement points file: which records are points, which end the
// points, and that a file with a bad coordinate is refused whole.

#include "gaps/kyCfemPointsReader.h"
#include "kyTestEnv.h"

#include <gtest/gtest.h>

namespace {

struct PointsCase {
    const char* text;
    QVector<kyV3d> points;
    QVector<QString> names;
};

} // namespace

TEST(CfemPointsReader, RecordLayouts)
{
    const PointsCase cases[] = {
        // Named (four fields), unnamed (three), five fields take the first three.
        {"P7 1.5 2 3\n1.5 2 3 4 5\n", {kyV3d(1.5f, 2, 3), kyV3d(1.5f, 2, 3)}, {"P7", ""}},
        // A record of two fields ends the points; later lines are not read.
        {"P7 1.5 2 3\n1 2\nP8 9 9 9\n", {kyV3d(1.5f, 2, 3)}, {"P7"}},
        // "=", "," CR and LF separate records; blanks and tabs separate fields.
        {"A\t1 2 3=B 4 5 6,\r\n\r\n C 7\t8 9 ", {kyV3d(1, 2, 3), kyV3d(4, 5, 6), kyV3d(7, 8, 9)}, {"A", "B", "C"}},
        {"1 2 3\n", {kyV3d(1, 2, 3)}, {""}},
    };
    for (const PointsCase& c : cases) {
        QVector<kyV3d> points;
        QVector<QString> names;
        QString error;
        ASSERT_TRUE(kyCfemPointsReader::parse(c.text, &points, &names, &error)) << c.text << error.toStdString();
        EXPECT_EQ(points, c.points) << c.text;
        EXPECT_EQ(names, c.names) << c.text;
    }
    // A zero byte ends the text.
    QVector<kyV3d> points;
    QVector<QString> names;
    ASSERT_TRUE(kyCfemPointsReader::parse(QByteArray("1 2 3\n\0 4 5 6\n", 14), &points, &names, nullptr));
    EXPECT_EQ(points.size(), 1);
}

// A coordinate that is no finite number, or a file without a point, is
// refused and the lists keep what they held.
TEST(CfemPointsReader, RefusedFilesChangeNothing)
{
    const char* bad[] = {"P1 1 2 3\nP2 1 x 3\n", "P1 1 2\n", "", "1 nan 3\n", "1 2 inf 4 5\n", "P7 1 2\n9 9 9\n"};
    for (const char* text : bad) {
        QVector<kyV3d> points{kyV3d(7, 7, 7)};
        QVector<QString> names{"kept"};
        QString error;
        EXPECT_FALSE(kyCfemPointsReader::parse(text, &points, &names, &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
        EXPECT_EQ(points, QVector<kyV3d>{kyV3d(7, 7, 7)}) << text;
        EXPECT_EQ(names, QVector<QString>{"kept"}) << text;
    }
    QVector<kyV3d> points;
    QVector<QString> names;
    QString error;
    const QString missing = kytest::freshDir("points-missing") + "/none.xyz";
    EXPECT_FALSE(kyCfemPointsReader::read(missing, &points, &names, &error));
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
}
