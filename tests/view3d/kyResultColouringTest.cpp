// The colour rules of the result colouring and the painting of contact-area
// facets, on meshes built by hand.

#include "view3d/kyGlGeo.h"
#include "view3d/kyGlScene.h"
#include "view3d/kyResultColouring.h"
#include "view3d/kyGlStl.h"

#include "assembly/kyNetScene.h"

#include "common/kyColorScale.h"

#include "kyTestEnv.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A mesh whose secondary set holds n triangles of 3 own vertices each; vertex
// 3t + k sits at view x = t (model y = t).
void buildContact(kyGlGeo& g, int n)
{
    ASSERT_TRUE(g.allocateSecondary(3 * n, n));
    for (int t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k) {
            g.secondaryPositions[3 * t + k] = kyV3d(float(t), float(k), 0.0f);
            g.secondaryTriangleIndices[3 * t + k] = 3 * t + k;
        }
}

uint32_t colourAt(const kyGlGeo& g, int vertex)
{
    const float* c = g.secondaryColors + 3 * vertex;
    return 0xff000000u | (uint32_t(std::lround(c[0] * 255)) << 16)
           | (uint32_t(std::lround(c[1] * 255)) << 8) | uint32_t(std::lround(c[2] * 255));
}

} // namespace

TEST(ResultColouring, ColourTables)
{
    kyResultColouring c;
    c.textureMode = 2;
    c.setRange(0.0f, 6.0f);
    c.threshold = 0.04f;
    EXPECT_EQ(c.colourOf(0.04f), 0xffffb54au) << "equal to the threshold";
    EXPECT_EQ(c.colourOf(0.0399f), 0xffff00ffu);
    c.textureMode = 1;
    EXPECT_EQ(c.colourOf(3.0f), colorScaleArgb(0.5f));
    EXPECT_EQ(c.colourOf(-2.0f), colorScaleArgb(0.0f)) << "below the user range: the end colour";
    EXPECT_EQ(c.colourOf(60.0f), colorScaleArgb(1.0f));
    c.textureMode = 7;
    EXPECT_EQ(c.colourOf(1.0f), 0xffff0000u);
    c.textureMode = 0;
    c.partColour = 0xff5dc14bu;
    EXPECT_EQ(c.colourOf(1.0f), 0xff5dc14bu);

    // All values equal: the range widens to [v, v + 1e-4] and shows blue.
    c.textureMode = 1;
    c.setRange(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(c.maximum, 0.25f + 1e-4f);
    EXPECT_EQ(c.colourOf(0.25f), colorScaleArgb(0.0f));
    EXPECT_EQ(colorScaleArgb(0.0f), 0xff0000ffu);
}

TEST(ResultColouring, UniformGapPaintsExactColours)
{
    kyGlGeo g(kyGlGeo::TRIANGLES);
    buildContact(g, 4);
    kyResultColouring c;
    c.textureMode = 1;
    c.setRange(0.0f, 6.0f); // the user range of a new scene
    int asked = 0;
    const int painted = c.paintSecondary(g, [&asked](int vertex, const kyV3d& model, float& v) {
        EXPECT_EQ(vertex / 3, int(model.y)) << "model point of vertex " << vertex;
        ++asked;
        v = 1.5f;
        return true;
    });
    EXPECT_EQ(painted, 4);
    EXPECT_EQ(asked, 12);
    for (int v = 0; v < 12; ++v)
        EXPECT_EQ(colourAt(g, v), colorScaleArgb(0.25f)) << v;
    EXPECT_EQ(colorScaleArgb(0.25f), 0xff00ffffu) << "a quarter of the scale is cyan";
}

TEST(ResultColouring, TrianglesAreAllOrNothingAndStayInTheirArrays)
{
    kyGlGeo g(kyGlGeo::TRIANGLES);
    buildContact(g, 3);
    kyResultColouring c;
    c.textureMode = 2;
    c.setRange(0, 1);
    c.threshold = 0.5f;
    // Triangle 1 has a corner off every net: it keeps its previous colours.
    g.setSecondaryColors(QColor(1, 2, 3));
    const int painted = c.paintSecondary(g, [](int vertex, const kyV3d&, float& v) {
        v = 0.9f;
        return vertex != 4;
    });
    EXPECT_EQ(painted, 2);
    EXPECT_EQ(colourAt(g, 0), 0xffffb54au);
    for (int v = 3; v < 6; ++v)
        EXPECT_EQ(colourAt(g, v), 0xff010203u);
    EXPECT_EQ(colourAt(g, 8), 0xffffb54au);

    // A triangle count larger than the vertices hold is not followed out of
    // the arrays (and every index handed out is a valid secondary vertex).
    g.secondaryTriangleCount = 10;
    int maxVertex = -1;
    c.paintSecondary(g, [&maxVertex](int vertex, const kyV3d&, float& v) {
        maxVertex = std::max(maxVertex, vertex);
        v = 0;
        return true;
    });
    EXPECT_EQ(maxVertex, 8);
    g.secondaryTriangleCount = 3;

    // Texture mode none: the whole set in the part colour, no values asked.
    c.textureMode = 0;
    c.partColour = 0xff9a9a9au;
    EXPECT_EQ(c.paintSecondary(g, [](int, const kyV3d&, float&) {
                  ADD_FAILURE() << "no values in mode none";
                  return false;
              }),
              3);
    EXPECT_EQ(colourAt(g, 4), 0xff9a9a9au);
}

TEST(ResultColouring, FieldNamesFollowTheFields)
{
    EXPECT_EQ(kyGlScene::fieldName(kyFIELD_GAP), QStringLiteral("Gap"));
    EXPECT_EQ(kyGlScene::fieldName(kyFIELD_DISPL_ABS), QStringLiteral("DisplAbs"));
    EXPECT_EQ(kyGlScene::fieldName(kyFIELD_DISPL_TANG), QStringLiteral("DisplT"));
    EXPECT_EQ(kyGlScene::fieldName(kyFIELD_NORMAL_FORCE), QStringLiteral("Force N"));
    EXPECT_TRUE(kyGlScene::fieldName(kyFIELD_MEAN_FORCE).isEmpty());
    EXPECT_TRUE(kyGlScene::fieldName(-1).isEmpty());
}

namespace {

// A scene whose field has one value everywhere except at chosen vertices.
struct ValueScene : kyNetScene {
    ValueScene() : kyNetScene(nullptr) {}
    float value = 1.5f;
    int offVertex = -1;
    int maxVertex = -1;
    int termCalls = 0;
    bool resultValueAt(int, const QVector<int>&, const kyV3d&, int, int vertex, float& v) override
    {
        maxVertex = std::max(maxVertex, vertex);
        if (vertex == offVertex)
            return false;
        v = value;
        return true;
    }
    void globalFieldRange(int, float& lo, float& hi) override
    {
        lo = 1.0f;
        hi = 2.0f;
    }
    void updateTermFieldValues(int, const QVector<int>&) override { ++termCalls; }
};

} // namespace

TEST(ResultColouring, PartsColouredThroughTheScene)
{
    ValueScene s;
    s.project.partCount = 2;
    for (int p = 0; p < 2; ++p) {
        s.partMeshes[p] = new kyGlStl;
        // An all-contact mesh: no primary triangles, 4 contact triangles.
        buildContact(*s.partMeshes[p], 4);
        s.partMeshes[p]->setSecondaryColors(QColor::fromRgba(s.partColours[p]));
    }
    // The list: no repeats; removing what is not there changes nothing.
    s.addPartDisplayItem(0, 1);
    s.addPartDisplayItem(0, 1);
    EXPECT_EQ(s.partDisplayLists[0].items, QVector<int>({1}));
    EXPECT_FALSE(s.removePartDisplayItem(0, 5));

    s.textureMode = kyTEXTURE_RAINBOW;
    s.recolourParts();
    EXPECT_EQ(colourAt(*s.partMeshes[0], 11), colorScaleArgb(0.25f)) << "1.5 in the user range 0..6";
    EXPECT_EQ(colourAt(*s.partMeshes[1], 0), s.partColours[1]) << "part 1 has no list";
    EXPECT_EQ(s.termCalls, 1);
    EXPECT_EQ(s.maxVertex, 11) << "vertex indices stay inside the contact set";

    // Binary at the threshold; a triangle with a corner off the nets keeps its colours.
    s.textureMode = kyTEXTURE_BINARY;
    s.value = 0.04f;
    s.offVertex = 4;
    EXPECT_TRUE(s.colourPartByResult(0, {1}));
    EXPECT_EQ(colourAt(*s.partMeshes[0], 0), 0xffffb54au);
    EXPECT_EQ(colourAt(*s.partMeshes[0], 3), colorScaleArgb(0.25f));
    s.offVertex = -1;

    // Global scale: the range of the nets.
    s.textureMode = kyTEXTURE_RAINBOW;
    s.scaleMode = kySCALE_GLOBAL;
    s.value = 2.0f;
    s.colourPartByResult(0, {1});
    EXPECT_EQ(colourAt(*s.partMeshes[0], 5), colorScaleArgb(1.0f));

    // Outside the part table: false, nothing refreshed.
    const int calls = s.termCalls;
    EXPECT_FALSE(s.colourPartByResult(2, {0}));
    EXPECT_FALSE(s.colourPartByResult(-1, {0}));
    EXPECT_EQ(s.termCalls, calls);

    // Removing the last entry paints the plain colour; the part is then skipped.
    EXPECT_TRUE(s.removePartDisplayItem(0, 1));
    EXPECT_EQ(colourAt(*s.partMeshes[0], 5), s.partColours[0]);
    s.recolourParts();
    EXPECT_EQ(s.termCalls, calls);
    EXPECT_EQ(colourAt(*s.partMeshes[0], 5), s.partColours[0]);

    // Texture mode none still refreshes the term values.
    s.textureMode = kyTEXTURE_NONE;
    EXPECT_TRUE(s.colourPartByResult(1, {0}));
    EXPECT_EQ(s.termCalls, calls + 1);
    s.paintPartsPlainColour();
    EXPECT_EQ(colourAt(*s.partMeshes[1], 2), s.partColours[1]);
}

TEST(ResultColouring, LegendImageCarriesTheNumbers)
{
    kyNetScene s(nullptr);
    const QImage bar(QStringLiteral(":/gapcolor_vert.png"));
    ASSERT_FALSE(bar.isNull());
    EXPECT_EQ(bar.size(), QSize(194, 336));
    const QImage zero = s.legendImage(0.0f, 0.0f, 0);
    const QImage range = s.legendImage(-1.25f, 3.5f, 3);
    ASSERT_EQ(zero.size(), bar.size());
    // Text was painted on the bar, and different numbers paint differently.
    EXPECT_NE(zero, bar.convertToFormat(zero.format()));
    EXPECT_NE(zero, range);
}

// The legend's numbers, top first, in the form of the user's locale.
TEST(ResultColouring, LegendNumbersInTheLocalesForm)
{
    struct Case {
        const char* locale;
        float minimum, maximum;
        int precision;
        QStringList texts;
    };
    const Case cases[] = {
        {"C", -1.25f, 3.5f, 3, {"3.500", "2.550", "1.600", "0.650", "-0.300", "-1.250"}},
        {"de_DE", -1.25f, 3.5f, 3, {"3,500", "2,550", "1,600", "0,650", "-0,300", "-1,250"}},
        {"de_DE", 0.0f, 0.0f, 3, {"0,000", "0,000", "0,000", "0,000", "0,000", "0,000"}},
        // Forces in whole newtons: no decimal mark, no group separator.
        {"de_DE", 0.0f, 12500.0f, 0, {"12500", "10000", "7500", "5000", "2500", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        kytest::LocaleScope locale(c.locale);
        EXPECT_EQ(kyGlScene::legendTexts(c.minimum, c.maximum, c.precision), c.texts);
    }
}
