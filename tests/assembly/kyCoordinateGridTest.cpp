// The coordinate-grid file: polylines, the declared count and invalid lines.

#include "kyTestEnv.h"

#include "assembly/kyNetScene.h"
#include "view3d/kyGlGeoLine.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QString writeGrid(const QString& name, const QByteArray& text)
{
    const QString path = kytest::freshDir("grid") + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

} // namespace

TEST(CoordinateGrid, PolylinesInterleavedAndShapesPerSegment)
{
    kyNetScene scene(nullptr);
    const QString path = writeGrid("g.dat", "NumLines = 2\r\n"
                                            "GX 0 0 0\n"
                                            "GY 1 2 3 extra\n"
                                            "GX 10\t0 0\r\n"
                                            "lonely\n"
                                            "\n"
                                            "GX 20 5 1\n");
    ASSERT_EQ(scene.readCoordinateGrid(path), 0);
    ASSERT_EQ(scene.gridNames, QStringList({"GX", "GY"}));
    ASSERT_EQ(scene.gridLines.size(), 2);
    EXPECT_EQ(scene.gridLines.at(0).points.size(), 3);
    EXPECT_EQ(scene.gridLines.at(0).shapes.size(), 2);
    // One point: no shape.
    EXPECT_EQ(scene.gridLines.at(1).shapes.size(), 0);
    // Shapes are in the view's axis order: (x, y, z) at (y, z, x).
    const kyGlGeoLine* last = scene.gridLines.at(0).shapes.at(1);
    EXPECT_EQ(last->start.x, 0.0f);
    EXPECT_EQ(last->start.z, 10.0f);
    EXPECT_EQ(last->end.x, 5.0f);
    EXPECT_EQ(last->end.y, 1.0f);
    EXPECT_EQ(last->end.z, 20.0f);

    // A second file replaces the first; a file that cannot be opened leaves
    // no grid.
    ASSERT_EQ(scene.readCoordinateGrid(writeGrid("h.dat", "NumLines 1\nA 0 0 0\nA 1 1 1\n")), 0);
    EXPECT_EQ(scene.gridNames, QStringList({"A"}));
    EXPECT_EQ(scene.readCoordinateGrid(kytest::freshDir("grid-none") + "/missing.dat"), 1);
    EXPECT_TRUE(scene.gridNames.isEmpty());
    EXPECT_TRUE(scene.gridLines.isEmpty());
}

TEST(CoordinateGrid, ResultCodes)
{
    struct Case
    {
        const char* text;
        int code;
        int lines;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"NumLines=2\nA 0 0 0\nB 0 0 0\n", 3, 2},     // one token: not a declaration
        {"NumLines = 2\nA 0 0 0\nB 0 0 0\n", 0, 2},
        {"NumLines = 1\nA 0 0 0\nB 0 0 0\n", 3, 2},   // declared count differs
        {"NumLines = 1\nA 0 0\n", 3, 0},              // a point line of three tokens
        {"NumLines = 1\nA 0 inf 0\n", 3, 0},         // a coordinate that is no finite number
        {"NumLines = 1\nA 0 0 0\nA b\n", 3, 1},       // the polylines read so far stay
        {"NumLines = 5\nNumLines = 1\nA 0 0 0\n", 0, 1}, // the later declaration counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        kyNetScene scene(nullptr);
        EXPECT_EQ(scene.readCoordinateGrid(writeGrid("c.dat", c.text)), c.code);
        EXPECT_EQ(scene.gridLines.size(), c.lines);
        EXPECT_EQ(scene.gridNames.size(), c.lines);
        if (c.code != 0) {
            for (const kyGridLine& l : scene.gridLines)
                EXPECT_TRUE(l.shapes.isEmpty());
        }
    }
}
