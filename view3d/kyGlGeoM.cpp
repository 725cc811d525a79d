/*
 * Places a mesh by its model matrix, both on the OpenGL stack for drawing and on the CPU for
 * picking. Vertices and pick records stay in the local frame, so moving the object needs no
 * rebuild.
 */
#include "kyGlGeoM.h"

#include "kyPickTriangle.h"


#include "kyGlFunctions.h"

#include <QOpenGLFunctions_1_1>

kyGlGeoM::kyGlGeoM(int kind)
    : kyGlGeo(kind)
{
    setObjectName("kyGlGeoM");
}

kyV3d kyGlGeoM::transformPoint(const kyV3d& p) const
{
    const float* m = modelMatrix.m;
    return kyV3d(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                 m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                 m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

// Replaces the translation and keeps the rotation and scale elements.
void kyGlGeoM::setTranslation(const kyV3d& t)
{
    modelMatrix.m[12] = t.x;
    modelMatrix.m[13] = t.y;
    modelMatrix.m[14] = t.z;
}

void kyGlGeoM::draw()
{
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f)
        return;
    // The push and pop keep the model matrix from leaking into the next drawable, even when the
    // base draw returns early.
    f->glPushMatrix();
    f->glMultMatrixf(modelMatrix.m);
    kyGlGeo::draw();
    f->glPopMatrix();
}

bool kyGlGeoM::pick(const kyV3d& origin, const kyV3d& direction, kyV3d& hit,
                    kyPickTriangle** hitRecord)
{
    if (!pickTriangles)
        return false;
    constexpr int maxHits = 8;
    int hits = 0;
    float bestT = 0.0f;
    kyV3d bestPoint;
    kyPickTriangle* best = nullptr;
    // Runs to m_pickCount, so secondary records are included, unlike in the base class.
    for (int i = 0; i < m_pickCount && hits < maxHits; ++i) {
        kyPickTriangle& r = pickTriangles[i];
        kyV3d point;
        float t = 0.0f;
        if (!origin.intersectRayTriangle(direction, transformPoint(r.a), transformPoint(r.b),
                                         transformPoint(r.c), point, t, false))
            continue;
        ++hits;
        if (!best || t < bestT) {
            best = &r;
            bestT = t;
            bestPoint = point;
        }
    }
    if (!best)
        return false;
    // The hit point is in world coordinates, while the returned record still holds local corners.
    hit = bestPoint;
    if (hitRecord)
        *hitRecord = best;
    return true;
}
