/*
 * Builds a circle about the local origin and shifts it to its centre while drawing. A new centre
 * therefore shows at the next draw, while a new radius or colour needs another buildCircle().
 */
#include "kyGlCircle2d.h"

#include "kyGlFunctions.h"
#include "kyGlWidget.h"

#include <QOpenGLFunctions_1_1>

#include <cmath>

kyGlCircle2d::kyGlCircle2d(kyGlWidget* v)
    : kyGlGeo(LINES), view(v)
{
}

bool kyGlCircle2d::buildCircle()
{
    constexpr int n = 32;
    kyGlGeoCounts counts;
    counts.vertices = n;
    counts.lines = n;
    if (!allocate(counts))
        return false;
    for (int i = 0; i < n; ++i) {
        // One step is 2 pi / 32; the last line joins vertex 31 to vertex 0 and closes the circle.
        const float a = i * 0.19634955f;
        positions[i] = kyV3d(radius * std::cos(a), radius * std::sin(a), 1.0f);
        vertexColors[3 * i] = float(colour.redF());
        vertexColors[3 * i + 1] = float(colour.greenF());
        vertexColors[3 * i + 2] = float(colour.blueF());
        lineIndices[2 * i] = i;
        lineIndices[2 * i + 1] = (i + 1) % n;
    }
    return true;
}

void kyGlCircle2d::draw()
{
    QOpenGLFunctions_1_1* f = view ? kyGlFunctions() : nullptr;
    if (!f)
        return;
    view->beginOverlay2d();
    f->glLineWidth(5.0f);
    f->glPushMatrix();
    f->glTranslatef(centreX, centreY, 0.0f);
    kyGlGeo::draw();
    f->glPopMatrix();
    view->endOverlay2d();
}
