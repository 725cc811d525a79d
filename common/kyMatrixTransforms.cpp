#include "common/kyMatrixTransforms.h"

#include "common/kyMatrix4x4.h"
#include "common/kyMatrix4x4Double.h"
#include "common/kyMatrix4x4Kernels.h"
#include "common/kyV3d.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cmath>

namespace {

template <typename T>
void rotationArray(T* out, T angle, T x, T y, T z, T len)
{
    x /= len;
    y /= len;
    z /= len;
    const T s = std::sin(angle);
    const T c = std::cos(angle);
    const T t = T(1) - c;
    const T cols[16] = {
        t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0,
        t * x * y - s * z, t * y * y + c,     t * y * z + s * x, 0,
        t * x * z + s * y, t * y * z - s * x, t * z * z + c,     0,
        0,                 0,                 0,                 1,
    };
    for (int i = 0; i < 16; ++i)
        out[i] = cols[i];
}

void currentViewport(int viewport[4])
{
    viewport[0] = viewport[1] = viewport[2] = viewport[3] = 0;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context)
        context->functions()->glGetIntegerv(GL_VIEWPORT, viewport);
}

} // namespace

void copyMatrix4x4(kyMatrix4x4& out, const kyMatrix4x4& a)
{
    out = a;
}

void multiplyMatrix4x4(kyMatrix4x4& out, const kyMatrix4x4& a, const kyMatrix4x4& b)
{
    kymatrix::multiplyArrays(out.m, a.m, b.m);
}

bool invertMatrix4x4(kyMatrix4x4& out, const kyMatrix4x4& a)
{
    float adj[16];
    const float det = kymatrix::determinantAndAdjugate(a.m, adj);
    if (det == 0.0f)
        return false;
    for (int i = 0; i < 16; ++i)
        out.m[i] = adj[i] / det;
    return true;
}

bool rotationMatrix4x4(kyMatrix4x4& out, float angle, float x, float y, float z)
{
    const float len = std::sqrt(x * x + y * y + z * z);
    if (!(len >= 1e-4f))
        return false;
    rotationArray(out.m, angle, x, y, z, len);
    return true;
}

void lookAtMatrix4x4(kyMatrix4x4& out, const kyV3d& eye, const kyV3d& target, const kyV3d& up)
{
    kyV3d f = eye - target;
    f.normalize();
    kyV3d s = up.cross(f);
    s.normalize();
    kyV3d v = f.cross(s);
    v.normalize();
    kyMatrix4x4 R;
    R.at(0, 0) = s.x; R.at(0, 1) = s.y; R.at(0, 2) = s.z;
    R.at(1, 0) = v.x; R.at(1, 1) = v.y; R.at(1, 2) = v.z;
    R.at(2, 0) = f.x; R.at(2, 1) = f.y; R.at(2, 2) = f.z;
    kyMatrix4x4 T;
    T.m[12] = -eye.x;
    T.m[13] = -eye.y;
    T.m[14] = -eye.z;
    multiplyMatrix4x4(out, R, T);
}

bool frameMatrixFromDirection(kyMatrix4x4& out, const kyV3d& p, const kyV3d& d)
{
    kyV3d up(0.0f, 1.0f, 0.0f);
    if (d.x * d.x + d.z * d.z < 1e-6f)
        up = kyV3d(1.0f, 0.0f, 0.0f);
    kyMatrix4x4 view;
    lookAtMatrix4x4(view, p, p + d, up);
    return invertMatrix4x4(out, view);
}

void multiplyMatrix4x4Double(kyMatrix4x4Double& out, const kyMatrix4x4Double& a,
                             const kyMatrix4x4Double& b)
{
    kymatrix::multiplyArrays(out.m, a.m, b.m);
}

bool invertMatrix4x4Double(kyMatrix4x4Double& out, const kyMatrix4x4Double& a)
{
    double adj[16];
    const double det = kymatrix::determinantAndAdjugate(a.m, adj);
    if (!(std::fabs(det) >= 1e-40))
        return false;
    for (int i = 0; i < 16; ++i)
        out.m[i] = adj[i] / det;
    return true;
}

bool rotationMatrix4x4Double(kyMatrix4x4Double& out, double angle, double x, double y, double z)
{
    const double len = std::sqrt(x * x + y * y + z * z);
    if (!(len >= 1e-10))
        return false;
    rotationArray(out.m, angle, x, y, z, len);
    return true;
}

void viewportMatrix(kyMatrix4x4Double& out, const int viewport[4], int h)
{
    const double vx = viewport[0], vy = viewport[1], vw = viewport[2], vh = viewport[3];
    out.setIdentity();
    out.m[0] = vw / 2;
    out.m[12] = vx + vw / 2;
    out.m[5] = -vh / 2;
    out.m[13] = h - (vh / 2 + vy);
}

void viewportMatrix(kyMatrix4x4Double& out, int h)
{
    int viewport[4];
    currentViewport(viewport);
    viewportMatrix(out, viewport, h);
}

void inverseViewportMatrix(kyMatrix4x4Double& out, const int viewport[4], int h)
{
    const double vx = viewport[0], vy = viewport[1], vw = viewport[2], vh = viewport[3];
    out.setIdentity();
    out.m[0] = 2 / vw;
    out.m[12] = -1 - vx * (2 / vw);
    out.m[5] = -(2 / vh);
    out.m[13] = -1 - (vy - h) * (2 / vh);
}

void inverseViewportMatrix(kyMatrix4x4Double& out, int h)
{
    int viewport[4];
    currentViewport(viewport);
    inverseViewportMatrix(out, viewport, h);
}

void ndcToWindow(double x, double y, double& X, double& Y, const int viewport[4], int h)
{
    const double vx = viewport[0], vy = viewport[1], vw = viewport[2], vh = viewport[3];
    X = vw * 0.5 * (x + 1) + vx;
    Y = h - vy - vh * 0.5 * (y + 1);
}

void ndcToWindow(double x, double y, double& X, double& Y, int h)
{
    int viewport[4];
    currentViewport(viewport);
    ndcToWindow(x, y, X, Y, viewport, h);
}
