// Drawing of kyGlGeo in a real OpenGL context (run under a display server;
// skipped when no context can be made).

#include "view3d/kyGlGeo.h"

#include <QColor>
#include <QImage>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_1_1>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Draws small triangle meshes in a real OpenGL context and reads the GL state back, to check what
// a draw leaves enabled and when a texture is uploaded. GlContext bundles an offscreen surface, a
// context and a table of GL 1.1 functions; make() has to succeed before f is used. draw() is not
// told which context to use, it works on the current one, so the lifetime of a GlContext decides
// where a draw ends up.
struct GlContext {
    QOffscreenSurface surface;
    QOpenGLContext context;
    QOpenGLFunctions_1_1* f = nullptr;

    bool make()
    {
        QSurfaceFormat format;
        format.setVersion(2, 1);
        // Lighting and the colour and normal arrays queried below belong to the fixed-function
        // pipeline, which a core profile does not have.
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        surface.setFormat(format);
        surface.create();
        context.setFormat(format);
        if (!context.create() || !context.makeCurrent(&surface))
            return false;
        // The table belongs to the context and must not be used after it; initialising it needs
        // the context current, hence the order.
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
        // The modulo closes the outline: the pairs are 0-1, 1-2 and 2-0.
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
    // GL starts with lighting off, so it is switched on first; otherwise the check after the draw
    // would prove nothing.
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
    // Mode 1 leaves face culling off, where mode 0 above left it on.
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

TEST(GlGeoDrawGl, TextureMadeWithoutAContextIsUploadedByTheFirstDraw)
{
    kyGlGeo g(kyGlGeo::TRIANGLES);
    kyGlGeoCounts counts;
    counts.vertices = 3;
    counts.triangles = 1;
    counts.textureCoords = true;
    ASSERT_TRUE(g.allocate(counts));
    for (int i = 0; i < 3; ++i)
        g.triangleIndices[i] = i;
    g.positions[1] = kyV3d(1, 0, 0);
    g.positions[2] = kyV3d(0, 1, 0);
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    // With a context current the upload need not wait, and the pending state would go untested.
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
    ASSERT_TRUE(makeTextureFromImage(g.texture, image));
    EXPECT_TRUE(g.texture.uploadPending());
    g.draw(); // no context: nothing, no crash

    {
        // The inner scope ends this context while g and its pixels live on for the second one.
        GlContext gl;
        if (!gl.make())
            GTEST_SKIP() << "no OpenGL context on this platform";
        g.draw();
        EXPECT_FALSE(g.texture.uploadPending());
        ASSERT_NE(g.texture.glName, 0xffffffffu);
        EXPECT_TRUE(gl.f->glIsTexture(g.texture.glName));
        GLint width = 0;
        gl.f->glBindTexture(GL_TEXTURE_2D, g.texture.glName);
        gl.f->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 4);
        // New pixels are sent again in place.
        g.texture.updateImage();
        EXPECT_FALSE(g.texture.uploadPending());
        EXPECT_EQ(gl.f->glGetError(), GLenum(GL_NO_ERROR));
    }
    // A second, unrelated context gets its own upload at its first draw.
    GlContext other;
    ASSERT_TRUE(other.make());
    g.draw();
    // Texture names count per context, and these two share nothing, so a name left over from the
    // first would not be known here.
    EXPECT_TRUE(other.f->glIsTexture(g.texture.glName));
}
