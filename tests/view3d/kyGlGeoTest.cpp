// The geometry toolkit base: arrays, bounding boxes, normal lines and the
// software picking of kyGlGeo and kyGlGeoM. None of it needs an OpenGL context.

#include "view3d/kyGlGeo.h"
#include "view3d/kyGlGeoM.h"
#include "view3d/kyPickTriangle.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {

// A square in the plane z = h facing +z (counter-clockwise seen from above).
void addSquare(kyGlGeo& g, int first, float h, float size = 1.0f)
{
    const int v = 4 * first;
    g.positions[v] = kyV3d(-size, -size, h);
    g.positions[v + 1] = kyV3d(size, -size, h);
    g.positions[v + 2] = kyV3d(size, size, h);
    g.positions[v + 3] = kyV3d(-size, size, h);
    int* t = g.triangleIndices + 6 * first;
    t[0] = v; t[1] = v + 1; t[2] = v + 2;
    t[3] = v; t[4] = v + 2; t[5] = v + 3;
}

// n stacked squares at heights 0, 1, 2, ... (two triangles each).
void buildStack(kyGlGeo& g, int n)
{
    kyGlGeoCounts counts;
    counts.vertices = 4 * n;
    counts.triangles = 2 * n;
    ASSERT_TRUE(g.allocate(counts));
    for (int i = 0; i < n; ++i)
        addSquare(g, i, float(i));
    ASSERT_TRUE(g.buildPickTriangles());
}

const kyV3d down(0.0f, 0.0f, -1.0f);

} // namespace

TEST(GlGeo, AllocationFollowsTheKind)
{
    kyGlGeo lines(kyGlGeo::LINES);
    EXPECT_EQ(lines.objectName(), QStringLiteral("kyGlGeo"));
    EXPECT_EQ(lines.drawFlags(), 2);
    kyGlGeoCounts counts;
    counts.vertices = 4;
    counts.triangles = 2;
    counts.lines = 3;
    ASSERT_TRUE(lines.allocate(counts));
    EXPECT_EQ(lines.triangleCount, 0);
    EXPECT_EQ(lines.lineCount, 3);
    EXPECT_EQ(lines.normals, nullptr);
    EXPECT_EQ(lines.triangleIndices, nullptr);
    EXPECT_EQ(lines.textureCoords, nullptr);
    EXPECT_NE(lines.lineIndices, nullptr);
    EXPECT_FALSE(lines.buildPickTriangles());
    kyV3d hit;
    EXPECT_FALSE(lines.pick(kyV3d(0, 0, 5), down, hit));

    kyGlGeo both(kyGlGeo::TRIANGLES | kyGlGeo::LINES);
    counts.textureCoords = true;
    ASSERT_TRUE(both.allocate(counts));
    EXPECT_EQ(both.triangleCount, 2);
    EXPECT_NE(both.normals, nullptr);
    EXPECT_NE(both.textureCoords, nullptr);
    for (int i = 0; i < 3 * 4; ++i)
        EXPECT_EQ(both.vertexColors[i], 0.0f) << "zero-filled";

    EXPECT_TRUE(both.allocateSecondary(0, 5));
    EXPECT_EQ(both.secondaryPositions, nullptr);
    ASSERT_TRUE(both.allocateSecondary(6, 2));
    EXPECT_EQ(both.secondaryVertexCount, 6);
    EXPECT_NE(both.secondaryNormals, nullptr);
    EXPECT_NE(both.secondaryTriangleIndices, nullptr);

    counts.vertices = -1;
    EXPECT_FALSE(both.allocate(counts));
    EXPECT_EQ(both.positions, nullptr);
}

TEST(GlGeo, ColoursAndBoundingBox)
{
    kyGlGeo g(kyGlGeo::TRIANGLES);
    kyBox3d box;
    g.boundingBox(box);
    EXPECT_EQ(box.min, kyV3d(3.4e38f, 3.4e38f, 3.4e38f));
    EXPECT_EQ(box.max, kyV3d(-3.4e38f, -3.4e38f, -3.4e38f));
    g.setVertexColors(Qt::red); // no colour array yet: nothing happens

    buildStack(g, 2);
    g.boundingBox(box);
    EXPECT_EQ(box.min, kyV3d(-1, -1, 0));
    EXPECT_EQ(box.max, kyV3d(1, 1, 1));
    kyBox3d untouched(kyV3d(1, 2, 3), kyV3d(4, 5, 6));
    g.updateBoundingBox(untouched);
    EXPECT_EQ(untouched.min, kyV3d(1, 2, 3));

    g.setColor(QColor(255, 0, 51, 102));
    EXPECT_FLOAT_EQ(g.materialColor[0], 1.0f);
    EXPECT_FLOAT_EQ(g.materialColor[2], 0.2f);
    EXPECT_FLOAT_EQ(g.materialColor[3], 0.4f);
    g.setVertexColors(QColor(0, 255, 0));
    for (int i = 0; i < g.vertexCount; ++i) {
        EXPECT_FLOAT_EQ(g.vertexColors[3 * i], 0.0f);
        EXPECT_FLOAT_EQ(g.vertexColors[3 * i + 1], 1.0f);
    }
}

TEST(GlGeo, NormalLinesFollowDrawFlagBitEight)
{
    kyGlGeo empty(kyGlGeo::TRIANGLES);
    empty.setDrawFlags(1 | 8);
    EXPECT_FALSE(empty.hasNormalLines());
    empty.draw(); // no context, no vertices: nothing happens

    kyGlGeo g(kyGlGeo::TRIANGLES);
    buildStack(g, 1);
    for (int i = 0; i < 4; ++i)
        g.normals[i] = kyV3d(0, 0, 1);
    g.setDrawFlags(1 | 8);
    ASSERT_TRUE(g.hasNormalLines());
    // A quarter of the box diagonal (2, 2, 0).
    const float length = 0.25f * std::sqrt(8.0f);
    EXPECT_EQ(g.normalLineVertices[0], g.positions[0]);
    EXPECT_FLOAT_EQ(g.normalLineVertices[1].z, length);
    EXPECT_EQ(g.normalLineIndices[7], 7);
    g.setDrawFlags(1);
    EXPECT_FALSE(g.hasNormalLines());
    g.setDrawFlags(9);
    kyGlGeoCounts counts;
    counts.vertices = 3;
    counts.triangles = 1;
    ASSERT_TRUE(g.allocate(counts));
    EXPECT_FALSE(g.hasNormalLines()) << "a new allocation drops the lines";
}

TEST(GlGeo, PickTrianglesHoldTheirGeometry)
{
    kyGlGeo g(kyGlGeo::TRIANGLES);
    kyGlGeoCounts counts;
    counts.vertices = 3;
    counts.triangles = 1;
    counts.textureCoords = true;
    ASSERT_TRUE(g.allocate(counts));
    g.positions[0] = kyV3d(0, 0, 0);
    g.positions[1] = kyV3d(3, 0, 0);
    g.positions[2] = kyV3d(0, 3, 0);
    g.triangleIndices[0] = 0;
    g.triangleIndices[1] = 1;
    g.triangleIndices[2] = 2;
    g.normals[1] = kyV3d(0, 0, 1);
    g.textureCoords[2] = 0.5f;
    ASSERT_TRUE(g.allocateSecondary(3, 1));
    g.secondaryPositions[1] = kyV3d(1, 0, 0);
    g.secondaryPositions[2] = kyV3d(0, 1, 0);
    g.secondaryTriangleIndices[1] = 1;
    g.secondaryTriangleIndices[2] = 2;
    ASSERT_TRUE(g.buildPickTriangles());
    ASSERT_EQ(g.pickTriangleCount(), 2);
    const kyPickTriangle& r = g.pickTriangles[0];
    EXPECT_EQ(r.centroid, (kyV3d(3, 0, 0) + kyV3d(0, 3, 0)) * 0.3333333f);
    EXPECT_EQ(r.faceNormal, kyV3d(0, 0, 1));
    EXPECT_FLOAT_EQ(r.squaredRadius, (kyV3d(0, 0, 0) - r.centroid).squaredLength() > (kyV3d(3, 0, 0) - r.centroid).squaredLength()
                                         ? (kyV3d(0, 0, 0) - r.centroid).squaredLength()
                                         : (kyV3d(3, 0, 0) - r.centroid).squaredLength());
    EXPECT_FLOAT_EQ(r.radius * r.radius, r.squaredRadius);
    EXPECT_EQ(r.normalB, kyV3d(0, 0, 1));
    EXPECT_FLOAT_EQ(r.texB[0], 0.5f);
    // Edge normals point out of the triangle.
    EXPECT_GT((kyV3d(1.5f, -1, 0) - r.a).dot(r.edgeNormalAB), 0.0f);
    EXPECT_EQ(g.pickTriangles[1].b, kyV3d(1, 0, 0));
}

TEST(GlGeo, PickReportsNearestOfTheFirstEightHits)
{
    // Ten squares, the lowest first: a ray from above crosses all twenty
    // triangles' planes; only the first eight hits in triangle order count.
    kyGlGeo g(kyGlGeo::TRIANGLES);
    buildStack(g, 10);
    kyV3d hit;
    kyPickTriangle* record = nullptr;
    ASSERT_TRUE(g.pick(kyV3d(0.2f, 0.3f, 20.0f), down, hit, &record));
    // One triangle per square is hit: squares 0..7, the nearest is square 7.
    EXPECT_FLOAT_EQ(hit.z, 7.0f);
    ASSERT_NE(record, nullptr);
    EXPECT_FLOAT_EQ(record->a.z, 7.0f);

    // Seen from below every triangle faces away and is culled.
    EXPECT_FALSE(g.pick(kyV3d(0.2f, 0.3f, -5.0f), kyV3d(0, 0, 1), hit));
    // A ray pointing away from the mesh: t <= 0.
    EXPECT_FALSE(g.pick(kyV3d(0.2f, 0.3f, 20.0f), kyV3d(0, 0, 1), hit));
}

TEST(GlGeo, EqualDistanceHitGoesToTheEarlierTriangle)
{
    // Two squares in the same plane: the ray through their shared diagonal
    // corner hits triangles of both at the same t.
    kyGlGeo g(kyGlGeo::TRIANGLES);
    kyGlGeoCounts counts;
    counts.vertices = 8;
    counts.triangles = 4;
    ASSERT_TRUE(g.allocate(counts));
    addSquare(g, 0, 1.0f);
    addSquare(g, 1, 1.0f);
    ASSERT_TRUE(g.buildPickTriangles());
    kyV3d hit;
    kyPickTriangle* record = nullptr;
    ASSERT_TRUE(g.pick(kyV3d(0.5f, 0.2f, 3.0f), kyV3d(0, 0, -1), hit, &record));
    EXPECT_EQ(record, &g.pickTriangles[0]);
}

TEST(GlGeo, ModelMatrixPickingTransformsAndDoesNotCull)
{
    kyGlGeoM m(kyGlGeo::TRIANGLES);
    EXPECT_EQ(m.objectName(), QStringLiteral("kyGlGeoM"));
    EXPECT_TRUE(m.inherits("kyGlGeo"));
    buildStack(m, 1);
    kyV3d hit;
    // Seen from behind: kyGlGeo culls, kyGlGeoM does not.
    EXPECT_FALSE(m.kyGlGeo::pick(kyV3d(0.2f, 0.3f, -5.0f), kyV3d(0, 0, 1), hit));
    ASSERT_TRUE(m.pick(kyV3d(0.2f, 0.3f, -5.0f), kyV3d(0, 0, 1), hit));
    EXPECT_FLOAT_EQ(hit.z, 0.0f);

    // Translated by (10, 0, 4): hit where it is drawn, not at its local place.
    m.setTranslation(kyV3d(10, 0, 4));
    EXPECT_FALSE(m.pick(kyV3d(0.2f, 0.3f, 10.0f), kyV3d(0, 0, -1), hit));
    ASSERT_TRUE(m.pick(kyV3d(10.2f, 0.3f, 10.0f), kyV3d(0, 0, -1), hit));
    EXPECT_FLOAT_EQ(hit.x, 10.2f);
    EXPECT_FLOAT_EQ(hit.z, 4.0f);
}

TEST(GlGeo, ModelMatrixPickingIncludesSecondaryTriangles)
{
    kyGlGeoM m(kyGlGeo::TRIANGLES);
    kyGlGeoCounts counts;
    counts.vertices = 3;
    counts.triangles = 1;
    ASSERT_TRUE(m.allocate(counts));
    m.positions[1] = kyV3d(1, 0, 0);
    m.positions[2] = kyV3d(0, 1, 0);
    m.triangleIndices[1] = 1;
    m.triangleIndices[2] = 2;
    ASSERT_TRUE(m.allocateSecondary(3, 1));
    m.secondaryPositions[0] = kyV3d(5, 5, 0);
    m.secondaryPositions[1] = kyV3d(6, 5, 0);
    m.secondaryPositions[2] = kyV3d(5, 6, 0);
    m.secondaryTriangleIndices[1] = 1;
    m.secondaryTriangleIndices[2] = 2;
    ASSERT_TRUE(m.buildPickTriangles());
    kyV3d hit;
    EXPECT_FALSE(m.kyGlGeo::pick(kyV3d(5.2f, 5.2f, 1), kyV3d(0, 0, -1), hit));
    EXPECT_TRUE(m.pick(kyV3d(5.2f, 5.2f, 1), kyV3d(0, 0, -1), hit));
}
