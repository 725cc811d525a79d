/*
 * Builds a triangle fan around the local origin and can draw its rim as a highlight. buildPieMesh
 * must succeed first, as it supplies the arrays; drawOutline then borrows the vertex colour array
 * for its yellow and writes a colour back afterwards.
 */
#include "kyGlPie.h"

#include "common/kyMatrixTransforms.h"

#include "kyGlFunctions.h"

#include <QOpenGLFunctions_1_1>

#include <cmath>

kyGlPie::kyGlPie()
    : kyGlGeoM(TRIANGLES | LINES)
{
    setObjectName("kyGlPie");
}

bool buildPieMesh(kyGlPie& pie, const kyV3d& centre, const kyV3d& u, const kyV3d& v)
{
    constexpr int s = 12;
    kyGlGeoCounts counts;
    counts.vertices = s + 2;
    counts.triangles = s;
    counts.lines = s;
    if (!pie.allocate(counts))
        return false;
    pie.centre = centre;
    pie.firstAxis = u;
    pie.secondAxis = v;
    pie.segments = s;
    kyV3d n = u.cross(v);
    n.normalize();
    pie.normal = n;
    // The angle runs over a half turn, and the clamping folds its second half. With u = x and v =
    // y, i = 6 gives (0, 1, 0), while i = 9 gives (-0.71, 0.71, 0), clamped to (0, 0.71, 0). The
    // rim thus follows the quarter arc and returns to the origin along v.
    for (int i = 0; i <= s; ++i) {
        const double t = i * M_PI / s;
        kyV3d p = u * float(std::cos(t)) + v * float(std::sin(t));
        if (p.x < 0.0f) p.x = 0.0f;
        if (p.y < 0.0f) p.y = 0.0f;
        if (p.z < 0.0f) p.z = 0.0f;
        pie.positions[i] = p;
        pie.normals[i] = n;
    }
    // Vertex 13 is the apex that all the fan triangles share.
    pie.positions[s + 1] = kyV3d();
    pie.normals[s + 1] = n;
    for (int j = 0; j < s; ++j) {
        pie.triangleIndices[3 * j] = s + 1;
        pie.triangleIndices[3 * j + 1] = j;
        pie.triangleIndices[3 * j + 2] = j + 1;
        pie.lineIndices[2 * j] = j;
        pie.lineIndices[2 * j + 1] = j + 1;
    }
    return true;
}

void kyGlPie::drawOutline()
{
    // Testing positions covers vertexColors as well, because allocate creates both or neither.
    QOpenGLFunctions_1_1* f = positions && lineIndices ? kyGlFunctions() : nullptr;
    if (!f)
        return;
    f->glDisable(GL_LIGHTING);
    f->glEnableClientState(GL_VERTEX_ARRAY);
    f->glEnableClientState(GL_COLOR_ARRAY);
    f->glDisableClientState(GL_NORMAL_ARRAY);
    GLfloat mv[16];
    f->glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    kyV3d towardsEye(-(mv[12] + modelMatrix.m[12]), -(mv[13] + modelMatrix.m[13]),
                     -(mv[14] + modelMatrix.m[14]));
    towardsEye.normalize();
    // A copy is shifted so the model matrix itself does not drift from frame to frame. The small
    // step lifts the rim off the coplanar sector, which could otherwise hide it in the depth test.
    kyMatrix4x4 moved = modelMatrix;
    moved.m[12] += towardsEye.x * 1.0000001e-2f;
    moved.m[13] += towardsEye.y * 1.0000001e-2f;
    moved.m[14] += towardsEye.z * 1.0000001e-2f;
    const float restore[3] = {float(int(vertexColors[0] * 255.0f)), float(int(vertexColors[1] * 255.0f)),
                              float(int(vertexColors[2] * 255.0f))};
    for (int i = 0; i < vertexCount; ++i) {
        vertexColors[3 * i] = 1.0f;
        vertexColors[3 * i + 1] = 1.0f;
        vertexColors[3 * i + 2] = 0.0f;
    }
    f->glPushMatrix();
    f->glMultMatrixf(moved.m);
    f->glVertexPointer(3, GL_FLOAT, 0, positions);
    f->glColorPointer(3, GL_FLOAT, 0, vertexColors);
    f->glDrawElements(GL_LINES, 2 * lineCount, GL_UNSIGNED_INT, lineIndices);
    // The colours can be rewritten at once, since glDrawElements has finished reading client
    // arrays when it returns.
    for (int i = 0; i < vertexCount; ++i) {
        vertexColors[3 * i] = restore[0] / 255.0f;
        vertexColors[3 * i + 1] = restore[1] / 255.0f;
        vertexColors[3 * i + 2] = restore[2] / 255.0f;
    }
    f->glPopMatrix();
}
