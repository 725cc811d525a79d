// Drawing of kyGlGeo in a real OpenGL context (run under a display server;
// skipped when no context can be made).

#include "view3d/kyGlGeo.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_1_1>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct GlContext {
    QOffscreenSurface surface;
    QOpenGLContext context;
    QOpenGLFunctions_1_1* f = nullptr;

    bool make()
    {
        QSurfaceFormat format;
        format.setVersion(2, 1);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        surface.setFormat(format);
        surface.create();
        context.setFormat(format);
        if (!context.create() || !context.makeCurrent(&surface))
            return false;
        f = context.versionFunctions<QOpenGLFunctions_1_1>();
        return f && f->initializeOpenGLFunctions();
    }
    ~GlContext() { context.doneCurrent(); }
};

void buildTriangle(kyGlGeo& g)
{
    kyGlGeoCounts counts;
    counts.vertices = 3;
    counts.triangles = 1;
    counts.lines = 3;
    g.allocate(counts);
    g.positions[1] = kyV3d(1, 0, 0);
    g.positions[2] = kyV3d(0, 1, 0);
    for (int i = 0; i < 3; ++i) {
        g.normals[i] = kyV3d(0, 0, 1);
        g.triangleIndices[i] = i;
        g.lineIndices[2 * i] = i;
        g.lineIndices[2 * i + 1] = (i + 1) % 3;
    }
}

} // namespace

TEST(GlGeoDrawGl, TrianglesThenLinesLeaveLightingOff)
{
    GlContext gl;
    if (!gl.make())
        GTEST_SKIP() << "no OpenGL context on this platform";
    QOpenGLFunctions_1_1* f = gl.f;
    kyGlGeo g(kyGlGeo::TRIANGLES | kyGlGeo::LINES);
    buildTriangle(g);
    g.lighting = true;
    g.cullMode = 0;
    f->glEnable(GL_LIGHTING);
    f->glEnable(GL_DEPTH_TEST);
    g.draw();
    EXPECT_EQ(f->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_FALSE(f->glIsEnabled(GL_LIGHTING)) << "the lines are drawn unlit";
    EXPECT_TRUE(f->glIsEnabled(GL_COLOR_ARRAY)) << "bit 2 enables the colour array";
    EXPECT_TRUE(f->glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_TRUE(f->glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(f->glIsEnabled(GL_DEPTH_TEST));

    // Triangles only, lit: no colour array; without depth test the test is
    // switched on again afterwards.
    g.setDrawFlags(kyGlGeo::TRIANGLES);
    g.cullMode = 1;
    g.depthTest = false;
    g.draw();
    EXPECT_TRUE(f->glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(f->glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(f->glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(f->glIsEnabled(GL_DEPTH_TEST));
    GLfloat specular[4];
    f->glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    EXPECT_FLOAT_EQ(specular[0], 0.0f);
}
