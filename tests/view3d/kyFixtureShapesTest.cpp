// The fixture glyph shapes: loading the compiled-in models, the placement of a
// glyph's ends and its ray test. No OpenGL context is needed.

#include "view3d/kyFixtureShapes.h"
#include "view3d/kyGlLine.h"
#include "view3d/kyGlStl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

kyV3d toView(const kyV3d& p)
{
    return kyV3d(p.y, p.z, p.x);
}

} // namespace

TEST(FixtureShapes, LoadsEveryModelAndTheStem)
{
    kyFixtureShapes set;
    ASSERT_TRUE(buildFixtureShapes(set, 1.0f));
    for (int slot = 0; slot < kyFixtureShapes::shapeCount; ++slot) {
        if (slot == 10 || slot == 11) {
            EXPECT_EQ(set.shapes[slot], nullptr) << "holes have no end shapes";
            continue;
        }
        ASSERT_NE(set.shapes[slot], nullptr) << slot;
        auto* shape = static_cast<kyGlStl*>(set.shapes[slot]);
        EXPECT_GT(shape->triangleCount, 0) << slot;
        EXPECT_GT(shape->pickTriangleCount(), 0) << slot;
        EXPECT_EQ(shape->cullMode, 1);
        EXPECT_EQ(shape->drawFlags(), 1);
    }
    ASSERT_NE(set.stem, nullptr);
    EXPECT_EQ(set.stem->segments, 8);
    EXPECT_FLOAT_EQ(set.stem->startRadius, 0.6f);
    // Scaled by 37 x size: the models are a few hundredths across.
    kyBox3d box;
    set.shapes[2]->boundingBox(box);
    EXPECT_GT(box.max.x - box.min.x, 0.5f);
    EXPECT_LT(box.max.x - box.min.x, 10.0f);
    set.clear();
    EXPECT_EQ(set.shapes[0], nullptr);
    EXPECT_EQ(set.stem, nullptr);
}

// Loaded in the view frame, every shape stands along its local y axis, the
// axis of the glyph: a start shape (and the start highlight) on the outer
// side y >= 0, an end shape on y <= 0, both reaching out along y and centred
// on it in x and z.
TEST(FixtureShapes, ShapesStandAlongTheirLocalYAxis)
{
    kyFixtureShapes set;
    ASSERT_TRUE(buildFixtureShapes(set, 1.0f));
    for (int slot = 0; slot < kyFixtureShapes::shapeCount; ++slot) {
        if (!set.shapes[slot])
            continue;
        SCOPED_TRACE(kyFixtureShapes::resourceName(slot));
        kyBox3d box;
        set.shapes[slot]->boundingBox(box);
        const bool start = slot % 2 == 0;
        const float eps = 1e-3f;
        if (start) {
            EXPECT_GE(box.min.y, -eps);
            EXPECT_GT(box.max.y, 0.2f);
        } else {
            EXPECT_LE(box.max.y, eps);
            EXPECT_LT(box.min.y, -0.2f);
        }
        EXPECT_NEAR(box.min.x + box.max.x, 0.0f, 0.1f * (box.max.x - box.min.x));
        EXPECT_NEAR(box.min.z + box.max.z, 0.0f, 0.1f * (box.max.z - box.min.z));
    }
}

TEST(FixtureShapes, EndFramesPointBackAlongTheGlyph)
{
    kyFixtureShapes set;
    set.drawScale = 1.8f; // glyph scale 3
    const kyV3d start(10, 20, 5), end(10, 20, -5);
    for (int i = 0; i < 2; ++i) {
        kyMatrix4x4 m;
        fixtureGlyphFrame(set, start, end, i, false, m);
        const kyV3d origin(m.m[12], m.m[13], m.m[14]);
        const kyV3d want = toView(i == 0 ? start : end);
        EXPECT_NEAR((origin - want).length(), 0.0f, 1e-4f);
        // The local y axis points from the end towards the start, unscaled
        // in the draw (min(F, 1) = 1) ...
        const kyV3d y(m.m[4], m.m[5], m.m[6]);
        const kyV3d back = (toView(start) - toView(end)).unit();
        EXPECT_NEAR(y.dot(back), 1.0f, 1e-5f);
        // ... and the other axes are scaled by F.
        EXPECT_NEAR(kyV3d(m.m[0], m.m[1], m.m[2]).length(), 3.0f, 1e-5f);
    }
    set.drawScale = 0.3f; // glyph scale 0.5: the y axis takes it too
    kyMatrix4x4 m;
    fixtureGlyphFrame(set, start, end, 0, false, m);
    EXPECT_NEAR(kyV3d(m.m[4], m.m[5], m.m[6]).length(), 0.5f, 1e-5f);
    fixtureGlyphFrame(set, start, end, 0, true, m);
    EXPECT_NEAR(kyV3d(m.m[4], m.m[5], m.m[6]).length(), 1.0f, 1e-5f) << "the pick keeps y at 1";
}

TEST(FixtureShapes, PickHitsTheEndsAndTheStem)
{
    kyFixtureShapes set;
    ASSERT_TRUE(buildFixtureShapes(set, 1.0f));
    const kyV3d start(0, 0, 10), end(0, 0, -10); // model; view axis along x
    kyBox3d scene(kyV3d(-100, -100, -100), kyV3d(100, 100, 100));
    // A ray across the middle of the stem (view x = 0), from above (view +y).
    EXPECT_TRUE(pickFixtureGlyph(set, kyV3d(0, 50, 0), kyV3d(0, -1, 0), 1, start, end, scene));
    // A ray beside the glyph misses.
    EXPECT_FALSE(pickFixtureGlyph(set, kyV3d(0, 50, 30), kyV3d(0, -1, 0), 1, start, end, scene));
    // Along the axis into the start end: the end shape is hit.
    EXPECT_TRUE(pickFixtureGlyph(set, kyV3d(40, 0, 0), kyV3d(-1, 0, 0), 1, start, end, kyBox3d()));
    // Holes (kind 5) and unknown kinds have nothing to pick.
    EXPECT_FALSE(pickFixtureGlyph(set, kyV3d(0, 50, 0), kyV3d(0, -1, 0), 5, start, end, scene));
    EXPECT_FALSE(pickFixtureGlyph(set, kyV3d(0, 50, 0), kyV3d(0, -1, 0), 9, start, end, scene));
}
