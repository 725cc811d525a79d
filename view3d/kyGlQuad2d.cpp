/*
 * Draws a textured square at a pixel position in the view, regardless of the scene's camera.
 * buildImageQuad prepares texture and mesh once; each draw then swaps in its own matrices, runs
 * the base draw and restores the old ones.
 */
#include "kyGlQuad2d.h"

#include "common/kyMatrix4x4Double.h"
#include "common/kyMatrixTransforms.h"

#include "kyGlFunctions.h"
#include "kyGlWidget.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QOpenGLFunctions_1_1>

kyGlQuad2d::kyGlQuad2d()
    : kyGlGeo(TRIANGLES)
{
}

bool buildImageQuad(kyGlQuad2d& quad, kyGlWidget* view, const QString& file)
{
    quad.view = view;
    QPixmap pixmap(64, 64);
    pixmap.load(file);
    // A failed load leaves the pixmap null, and the quad is then built without a new texture.
    if (!pixmap.isNull()) {
        QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[x] == 0xff000000u)
                    line[x] = 0;
        }
        makeTextureFromImage(quad.texture, image);
    }
    quad.size = 10.0f;
    kyGlGeoCounts counts;
    counts.vertices = 4;
    counts.triangles = 2;
    counts.textureCoords = true;
    if (!quad.allocate(counts))
        return false;
    const kyV3d pos[4] = {kyV3d(0, 0, 1), kyV3d(0, 10, 1), kyV3d(10, 10, 1), kyV3d(10, 0, 1)};
    const float tex[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    const int tri[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 4; ++i) {
        quad.positions[i] = pos[i];
        quad.normals[i] = kyV3d(0, 0, 1);
    }
    for (int i = 0; i < 8; ++i)
        quad.textureCoords[i] = tex[i];
    for (int i = 0; i < 6; ++i)
        quad.triangleIndices[i] = tri[i];
    quad.setColor(QColor(250, 250, 250));
    return true;
}

void kyGlQuad2d::draw()
{
    if (!view)
        return;
    const int* vp = view->activeViewport();
    // A viewport without area has no usable inverse mapping.
    if (vp[2] == 0 || vp[3] == 0)
        return;
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f)
        return;
    kyMatrix4x4Double inv;
    inverseViewportMatrix(inv, vp, view->height());
    kyMatrix4x4Double t;
    t.m[12] = x;
    t.m[13] = y;
    inv.multiply(t);
    // With an identity projection, the modelview matrix alone takes pixels to clip space. The
    // early returns all come before the first push, so both stacks stay balanced.
    f->glMatrixMode(GL_PROJECTION);
    f->glPushMatrix();
    f->glLoadIdentity();
    f->glMatrixMode(GL_MODELVIEW);
    f->glPushMatrix();
    f->glLoadMatrixd(inv.m);
    kyGlGeo::draw();
    f->glMatrixMode(GL_PROJECTION);
    f->glPopMatrix();
    // Leaves modelview as the current matrix mode, which the glPushMatrix calls of other drawables
    // rely on.
    f->glMatrixMode(GL_MODELVIEW);
    f->glPopMatrix();
}
