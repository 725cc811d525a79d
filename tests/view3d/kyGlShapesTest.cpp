// The shapes and mesh builders: counts, vertex placement, frames and the ray
// tests. None of them needs an OpenGL context; textures made without one wait
// for it.

#include "view3d/kyGlArrow.h"
#include "view3d/kyGlCone.h"
#include "view3d/kyGlGeoLine.h"
#include "view3d/kyGlLine.h"
#include "view3d/kyGlLineBox.h"
#include "view3d/kyGlPie.h"
#include "view3d/kyGlQuad2d.h"
#include "view3d/kyGlSphere.h"
#include "view3d/kyGlStl.h"

#include "kyTestEnv.h"

#include <QColor>
#include <QDataStream>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Facet { kyV3d v[3]; quint16 attribute; };

// A binary STL with the given facets (normal (0, 0, 1) each).
QString writeStl(const QString& name, const std::vector<Facet>& facets)
{
    const QString path = kytest::freshDir(name) + "/" + name + ".stl";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray header(80, ' ');
    header.replace(0, 4, "STL ");
    f.write(header);
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out << quint32(facets.size());
    for (const Facet& k : facets) {
        out << 0.0f << 0.0f << 1.0f;
        for (const kyV3d& p : k.v)
            out << p.x << p.y << p.z;
        out << k.attribute;
    }
    return path;
}

void expectNear(const kyV3d& a, const kyV3d& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace

TEST(GlShapes, TubeRunsFromStartToEnd)
{
    kyGlLine t;
    t.segments = 8;
    kyGlGeoCounts counts;
    counts.vertices = 16;
    counts.triangles = 16;
    ASSERT_TRUE(t.allocate(counts));
    const kyV3d a(1, 2, 3), b(1, 2, 7);
    ASSERT_TRUE(t.buildTube(a, b, 0.5f, 0.25f));
    EXPECT_FLOAT_EQ(t.length, 4.0f);
    kyV3d base, tip;
    t.axisEnds(base, tip);
    expectNear(base, a);
    expectNear(tip, b);
    // Every start-ring vertex lies 0.5 from the axis at a, every end one 0.25 at b.
    for (int i = 0; i < 8; ++i) {
        expectNear(kyV3d(t.transformPoint(t.positions[i]).z, 0, 0), kyV3d(3, 0, 0));
        EXPECT_NEAR((t.transformPoint(t.positions[i]) - a).length(), 0.5f, 1e-5f);
        EXPECT_NEAR((t.transformPoint(t.positions[8 + i]) - b).length(), 0.25f, 1e-5f);
    }
    // The last segment closes back to vertex 0.
    EXPECT_EQ(t.triangleIndices[6 * 7 + 1], 0);
    EXPECT_EQ(t.triangleIndices[6 * 7 + 2], 8);

    // Rays across the axis: within the radius, beyond it, past the tip.
    EXPECT_TRUE(t.hitByRay(kyV3d(1.3f, -5, 5), kyV3d(0, 1, 0)));
    EXPECT_FALSE(t.hitByRay(kyV3d(1.6f, -5, 5), kyV3d(0, 1, 0)));
    EXPECT_FALSE(t.hitByRay(kyV3d(1.0f, -5, 8), kyV3d(0, 1, 0)));
    EXPECT_FALSE(t.hitByRay(kyV3d(1.0f, -5, 2.5f), kyV3d(0, 1, 0)));

    // Arrays smaller than the segment count asks for are refused.
    t.segments = 12;
    EXPECT_FALSE(t.buildTube(a, b, 1, 1));
}

TEST(GlShapes, ConeAndFrames)
{
    kyGlCone c;
    ASSERT_TRUE(buildConeMesh(c, kyV3d(0, 0, 0), kyV3d(0, 3, 0), 0.5f));
    EXPECT_EQ(c.vertexCount, 17);
    EXPECT_EQ(c.triangleCount, 30);
    EXPECT_EQ(c.segments, 16);
    // A vertical axis takes the other up vector; the apex lands on the apex.
    expectNear(c.transformPoint(c.positions[16]), kyV3d(0, 3, 0));
    EXPECT_NEAR(c.transformPoint(c.positions[4]).length(), 0.5f, 1e-5f);
    // A zero direction gives a plain translation.
    kyMatrix4x4 m;
    frameMatrixAlong(kyV3d(1, 2, 3), kyV3d(), m);
    EXPECT_EQ(m.m[0], 1.0f);
    EXPECT_EQ(m.m[12], 1.0f);
    EXPECT_EQ(m.m[14], 3.0f);
}

TEST(GlShapes, LineBoxPieAndSphere)
{
    kyGlLineBox box;
    ASSERT_TRUE(box.buildBox(kyV3d(0, 2, 0), kyV3d(0, 0, 0), 0.5f));
    EXPECT_EQ(box.vertexCount, 8);
    EXPECT_EQ(box.lineCount, 12);
    // Vertical axis: p = (0, 0, 1) x (0, 1, 0) = (-1, 0, 0), q = a x p = (0, 0, 1).
    expectNear(box.transformPoint(box.positions[0]), kyV3d(0.5f, 2, -0.5f));
    expectNear(box.transformPoint(box.positions[6]), kyV3d(-0.5f, 0, 0.5f));
    EXPECT_FLOAT_EQ(box.centre[1], 1.0f);

    kyGlPie pie;
    ASSERT_TRUE(buildPieMesh(pie, kyV3d(), kyV3d(1, 0, 0), kyV3d(0, 1, 0)));
    EXPECT_EQ(pie.vertexCount, 14);
    EXPECT_EQ(pie.triangleCount, 12);
    EXPECT_EQ(pie.lineCount, 12);
    expectNear(pie.normal, kyV3d(0, 0, 1));
    for (int i = 6; i <= 12; ++i)
        EXPECT_NEAR(pie.positions[i].x, 0.0f, 1e-7f) << "vertex " << i << " clamped onto the y axis";
    EXPECT_NEAR(pie.positions[3].x, std::cos(M_PI / 4), 1e-6);

    kyGlSphere s;
    for (int slices : {2, 3}) {
        ASSERT_TRUE(s.build(2.0f, slices));
        EXPECT_EQ(s.slices, 4);
        EXPECT_EQ(s.stacks, 2);
        EXPECT_EQ(s.vertexCount, 12);
        EXPECT_EQ(s.triangleCount, 16);
    }
    ASSERT_TRUE(s.build(2.0f, 16));
    EXPECT_EQ(s.vertexCount, 16 * 9);
    expectNear(s.positions[0], kyV3d(0, -2, 0)); // ring 0 at the bottom pole
    ASSERT_TRUE(s.setRadius(3.0f));
    for (int i = 0; i < s.vertexCount; ++i)
        EXPECT_NEAR(s.positions[i].length(), 3.0f, 1e-5f);
    EXPECT_NEAR(s.normals[20].length(), 1.0f, 1e-6f);
    kyGlSphere unbuilt;
    EXPECT_FALSE(unbuilt.setRadius(1.0f));
}

TEST(GlShapes, StlLoadsIntoTheViewFrameWithContactFacetsApart)
{
    const QString mixed = writeStl("mixed", {{{kyV3d(1, 2, 3), kyV3d(4, 5, 6), kyV3d(7, 8, 9)}, 0},
                                             {{kyV3d(0, 0, 0), kyV3d(1, 0, 0), kyV3d(0, 1, 0)}, 1},
                                             {{kyV3d(-1, 0, 0), kyV3d(0, -1, 0), kyV3d(0, 0, -1)}, 7}});
    kyGlStl m;
    ASSERT_TRUE(m.load(mixed));
    EXPECT_EQ(m.vertexCount, 9);
    EXPECT_EQ(m.lineCount, 9);
    EXPECT_EQ(m.triangleCount, 2);
    EXPECT_EQ(m.secondaryTriangleCount, 1);
    EXPECT_EQ(m.secondaryVertexCount, 3);
    expectNear(m.positions[0], kyV3d(2, 3, 1));
    expectNear(m.normals[0], kyV3d(0, 1, 0));           // model normal (0, 0, 1)
    expectNear(m.positions[3], kyV3d(0, 0, -1));        // third facet in the primary set
    expectNear(m.secondaryPositions[1], kyV3d(0, 0, 1)); // (1, 0, 0) in view order
    EXPECT_EQ(m.triangleIndices[3], 3);
    EXPECT_EQ(m.lineIndices[6 + 5], 3);
    expectNear(m.box.min, kyV3d(-1, -1, -1));
    expectNear(m.box.max, kyV3d(8, 9, 7));
    EXPECT_TRUE(m.buildPickTriangles());
    EXPECT_EQ(m.pickTriangleCount(), 3);
    // The wire frame has the three edges of every facet, the contact
    // facet's too, and no line of zero length.
    auto hasLine = [&m](const kyV3d& a, const kyV3d& b) {
        for (int l = 0; l < m.lineCount; ++l) {
            const kyV3d& p = m.positions[m.lineIndices[2 * l]];
            const kyV3d& q = m.positions[m.lineIndices[2 * l + 1]];
            if (((p - a).length() < 1e-6f && (q - b).length() < 1e-6f)
                || ((p - b).length() < 1e-6f && (q - a).length() < 1e-6f))
                return true;
        }
        return false;
    };
    for (int l = 0; l < m.lineCount; ++l)
        EXPECT_GT((m.positions[m.lineIndices[2 * l]] - m.positions[m.lineIndices[2 * l + 1]]).length(), 0.0f) << l;
    for (int t = 0; t < m.triangleCount; ++t)
        for (int e = 0; e < 3; ++e)
            EXPECT_TRUE(hasLine(m.positions[m.triangleIndices[3 * t + e]],
                                m.positions[m.triangleIndices[3 * t + (e + 1) % 3]]))
                << "body facet " << t << " edge " << e;
    for (int e = 0; e < 3; ++e)
        EXPECT_TRUE(hasLine(m.secondaryPositions[e], m.secondaryPositions[(e + 1) % 3])) << "contact edge " << e;

    const QString contact = writeStl("contact", {{{kyV3d(0, 0, 0), kyV3d(1, 0, 0), kyV3d(0, 1, 0)}, 1},
                                                 {{kyV3d(0, 0, 1), kyV3d(1, 0, 1), kyV3d(0, 1, 1)}, 1}});
    kyGlStl c;
    ASSERT_TRUE(c.load(contact));
    EXPECT_EQ(c.triangleCount, 0);
    EXPECT_EQ(c.secondaryTriangleCount, 2);
    EXPECT_EQ(c.secondaryTriangleIndices[5], 5);
    ASSERT_EQ(c.lineCount, 6);
    expectNear(c.positions[c.lineIndices[11]], c.secondaryPositions[3]); // the second facet's third edge ends at its first vertex

    kyGlStl missing;
    EXPECT_FALSE(missing.load(kytest::freshDir("none") + "/no.stl"));
    EXPECT_FALSE(missing.box.isValid());
}

TEST(GlShapes, TwoDimensionalLinesAndArrows)
{
    kyGlArrow arrow;
    kyGlGeoCounts counts;
    counts.vertices = 4;
    counts.lines = 3;
    ASSERT_TRUE(arrow.allocate(counts));
    arrow.width = 2;
    arrow.colour = QColor(0, 255, 0);
    // Horizontal: the |Dx| branch; head 20 pixels long for length 100, width 2.
    arrow.startX = 0; arrow.startY = 50; arrow.endX = 100; arrow.endY = 50;
    ASSERT_TRUE(arrow.build());
    EXPECT_NEAR(arrow.positions[2].x, 80.0f, 1e-4f);
    EXPECT_NEAR(arrow.positions[3].x, 80.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(arrow.positions[2].y - 50.0f), 100.0f / std::sqrt(3.0f) * 0.2f, 1e-3f);
    EXPECT_EQ(arrow.positions[0].z, 1.0f);
    EXPECT_EQ(arrow.vertexColors[3 * 3 + 1], 1.0f);
    // Vertical: the |Dy| branch, head perpendicular (along x).
    arrow.startX = 10; arrow.startY = 0; arrow.endX = 10; arrow.endY = 100;
    ASSERT_TRUE(arrow.build());
    EXPECT_NEAR(arrow.positions[2].y, 80.0f, 1e-4f);
    EXPECT_NEAR(arrow.positions[2].x + arrow.positions[3].x, 20.0f, 1e-4f);
    EXPECT_GT(std::fabs(arrow.positions[2].x - 10.0f), 10.0f);

    kyGlLine2d line;
    EXPECT_FALSE(line.build()) << "nothing allocated";
    counts.vertices = 2;
    counts.lines = 2;
    line.allocate(counts);
    line.endX = 5;
    ASSERT_TRUE(line.build());
    EXPECT_EQ(line.positions[1].x, 5.0f);
    EXPECT_EQ(line.lineIndices[3], 0) << "the second line stays (0, 0)";

    kyGlGeoLine g;
    g.setLineColor(nullptr);
    EXPECT_EQ(g.colour, QColor(255, 0, 0));
    g.colourFlag = 1;
    g.setLineColor(nullptr);
    EXPECT_EQ(g.colour, QColor(0, 0, 255));
    const QColor grey(10, 20, 30);
    g.setLineColor(&grey);
    EXPECT_FLOAT_EQ(g.line().materialColor[2], 30 / 255.0f);
}

TEST(GlShapes, TexturesWaitForAContext)
{
    // An image of a format the upload does not take directly (8-bit indexed
    // here) ends up as the same pixels in RGBA.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30, 40));
    image.setPixel(2, 1, qRgba(200, 100, 50, 255));
    const QImage premultiplied = image.convertToFormat(QImage::Format_RGB888);
    kyGlTexture t;
    ASSERT_TRUE(makeTextureFromImage(t, image));
    EXPECT_EQ(t.format, 0x1908);
    EXPECT_EQ(t.pixels[0], 10);
    EXPECT_EQ(t.pixels[3], 40);
    EXPECT_EQ(t.pixels[4 * 5], 200);
    EXPECT_EQ(t.pixels[4 * 5 + 2], 50);
    EXPECT_TRUE(t.uploadPending()) << "no context: the upload waits";
    EXPECT_EQ(t.glName, 0xffffffffu);
    EXPECT_FALSE(t.bind());

    kyGlTexture rgb;
    ASSERT_TRUE(makeTextureFromImage(rgb, premultiplied));
    EXPECT_EQ(rgb.format, 0x1907);
    EXPECT_EQ(rgb.pixels[3 * 5 + 1], 100);

    std::vector<uint32_t> table(512 * 512, 0x04030201u);
    ASSERT_TRUE(makeColorTableTexture(t, table.data()));
    EXPECT_EQ(t.width, 512);
    EXPECT_EQ(t.pixels[0], 1);
    EXPECT_EQ(t.pixels[3], 4);
    t.updateImage();
    EXPECT_TRUE(t.uploadPending());
    t.release();
    EXPECT_EQ(t.width, 0);
    EXPECT_EQ(t.format, 0);
    EXPECT_FALSE(t.hasPixels());

    // The letter quad: opaque black made transparent, texture coordinates set.
    kyGlQuad2d quad;
    ASSERT_TRUE(buildImageQuad(quad, nullptr, ":/let_x.png"));
    ASSERT_TRUE(quad.texture.hasPixels());
    EXPECT_EQ(quad.texture.width, 64);
    EXPECT_EQ(quad.texture.pixels[3], 0) << "the black corner is transparent";
    EXPECT_EQ(quad.textureCoords[3], 1.0f);
    EXPECT_EQ(quad.positions[2].x, 10.0f);
    quad.draw(); // no view, no context: nothing happens
}
