/*
 * Computes products, inverses, rotations, view matrices and viewport mappings of the float and
 * double 4 x 4 matrices. Most matrix functions are thin shells over templates in the anonymous
 * namespace, so both precisions share one arithmetic. A frame matrix is a look-at matrix put
 * through the inversion. The viewport functions without an explicit viewport read it from the
 * current OpenGL context and pass it to their explicit forms.
 */
#include "common/kyMatrixTransforms.h"

#include "common/kyMatrix4x4.h"
#include "common/kyMatrix4x4Double.h"
#include "common/kyV3d.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cmath>

namespace {

// Element (r, c) of a column-major 4 x 4 array.
template <typename T>
inline T el(const T* m, int r, int c)
{
    return m[4 * c + r];
}

template <typename T>
void multiplyArrays(T* out, const T* a, const T* b)
{
    // The product is gathered here first because out may be a or b; writing to out directly would
    // change factors still to be read.
    T tmp[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            T sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += el(a, r, k) * el(b, k, c);
            tmp[4 * c + r] = sum;
        }
    for (int i = 0; i < 16; ++i)
        out[i] = tmp[i];
}

// Determinant and adjugate through the 2 x 2 minors of the upper and lower
// row pairs (Laplace expansion along the first two rows).
template <typename T>
T determinantAndAdjugate(const T* m, T* adj)
{
    const T a00 = el(m, 0, 0), a01 = el(m, 0, 1), a02 = el(m, 0, 2), a03 = el(m, 0, 3);
    const T a10 = el(m, 1, 0), a11 = el(m, 1, 1), a12 = el(m, 1, 2), a13 = el(m, 1, 3);
    const T a20 = el(m, 2, 0), a21 = el(m, 2, 1), a22 = el(m, 2, 2), a23 = el(m, 2, 3);
    const T a30 = el(m, 3, 0), a31 = el(m, 3, 1), a32 = el(m, 3, 2), a33 = el(m, 3, 3);

    // The s minors come from rows 0 and 1, the c minors from rows 2 and 3. Each s pairs with the c
    // of the two other columns, so their indices add up to 5. For the diagonal 1, 2, 3, 1 only s0
    // = 2 and c5 = 3 remain, giving 6.
    const T s0 = a00 * a11 - a10 * a01;
    const T s1 = a00 * a12 - a10 * a02;
    const T s2 = a00 * a13 - a10 * a03;
    const T s3 = a01 * a12 - a11 * a02;
    const T s4 = a01 * a13 - a11 * a03;
    const T s5 = a02 * a13 - a12 * a03;

    const T c5 = a22 * a33 - a32 * a23;
    const T c4 = a21 * a33 - a31 * a23;
    const T c3 = a21 * a32 - a31 * a22;
    const T c2 = a20 * a33 - a30 * a23;
    const T c1 = a20 * a32 - a30 * a22;
    const T c0 = a20 * a31 - a30 * a21;

    const T det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (!adj)
        return det;

    T inv[4][4];
    inv[0][0] = a11 * c5 - a12 * c4 + a13 * c3;
    inv[0][1] = -a01 * c5 + a02 * c4 - a03 * c3;
    inv[0][2] = a31 * s5 - a32 * s4 + a33 * s3;
    inv[0][3] = -a21 * s5 + a22 * s4 - a23 * s3;
    inv[1][0] = -a10 * c5 + a12 * c2 - a13 * c1;
    inv[1][1] = a00 * c5 - a02 * c2 + a03 * c1;
    inv[1][2] = -a30 * s5 + a32 * s2 - a33 * s1;
    inv[1][3] = a20 * s5 - a22 * s2 + a23 * s1;
    inv[2][0] = a10 * c4 - a11 * c2 + a13 * c0;
    inv[2][1] = -a00 * c4 + a01 * c2 - a03 * c0;
    inv[2][2] = a30 * s4 - a31 * s2 + a33 * s0;
    inv[2][3] = -a20 * s4 + a21 * s2 - a23 * s0;
    inv[3][0] = -a10 * c3 + a11 * c1 - a12 * c0;
    inv[3][1] = a00 * c3 - a01 * c1 + a02 * c0;
    inv[3][2] = -a30 * s3 + a31 * s1 - a32 * s0;
    inv[3][3] = a20 * s3 - a21 * s1 + a22 * s0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            adj[4 * c + r] = inv[r][c];
    return det;
}

// len must be the non-zero length of (x, y, z). Each source line of cols is one matrix column: a
// quarter turn about z has c = 0, s = 1, t = 1 and the first column (0, 1, 0, 0), so x turns to y.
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
    // Zeros stand when no context is current, so callers do not compute with unset values.
    viewport[0] = viewport[1] = viewport[2] = viewport[3] = 0;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context)
        context->functions()->glGetIntegerv(GL_VIEWPORT, viewport);
}

} // namespace

float kyMatrix4x4::determinant() const
{
    return determinantAndAdjugate<float>(m, nullptr);
}

double kyMatrix4x4Double::determinant() const
{
    return determinantAndAdjugate<double>(m, nullptr);
}

void copyMatrix4x4(kyMatrix4x4& out, const kyMatrix4x4& a)
{
    out = a;
}

void multiplyMatrix4x4(kyMatrix4x4& out, const kyMatrix4x4& a, const kyMatrix4x4& b)
{
    multiplyArrays(out.m, a.m, b.m);
}

bool invertMatrix4x4(kyMatrix4x4& out, const kyMatrix4x4& a)
{
    // The adjugate goes to a local array, so out stays untouched on failure and may be a itself.
    float adj[16];
    const float det = determinantAndAdjugate(a.m, adj);
    if (det == 0.0f)
        return false;
    for (int i = 0; i < 16; ++i)
        out.m[i] = adj[i] / det;
    return true;
}

bool rotationMatrix4x4(kyMatrix4x4& out, float angle, float x, float y, float z)
{
    const float len = std::sqrt(x * x + y * y + z * z);
    // The negated comparison also refuses a NaN length, which len < 1e-4f would let through.
    if (!(len >= 1e-4f))
        return false;
    rotationArray(out.m, angle, x, y, z, len);
    return true;
}

void lookAtMatrix4x4(kyMatrix4x4& out, const kyV3d& eye, const kyV3d& target, const kyV3d& up)
{
    // f points from the target back to the eye, so the eye looks along its local -z. up must not
    // be parallel to f, or the cross product s vanishes.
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
    // T stands on the right: a point is first moved by -eye, then turned, so the eye lands on the
    // origin.
    multiplyMatrix4x4(out, R, T);
}

bool frameMatrixFromDirection(kyMatrix4x4& out, const kyV3d& p, const kyV3d& d)
{
    kyV3d up(0.0f, 1.0f, 0.0f);
    // When the x and z part of d is shorter than 1e-3, y as up would be almost parallel to d and
    // the look-at's cross product would degenerate.
    if (d.x * d.x + d.z * d.z < 1e-6f)
        up = kyV3d(1.0f, 0.0f, 0.0f);
    kyMatrix4x4 view;
    lookAtMatrix4x4(view, p, p + d, up);
    return invertMatrix4x4(out, view);
}

void multiplyMatrix4x4Double(kyMatrix4x4Double& out, const kyMatrix4x4Double& a,
                             const kyMatrix4x4Double& b)
{
    multiplyArrays(out.m, a.m, b.m);
}

bool invertMatrix4x4Double(kyMatrix4x4Double& out, const kyMatrix4x4Double& a)
{
    double adj[16];
    const double det = determinantAndAdjugate(a.m, adj);
    // A NaN determinant fails this comparison too and is refused.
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

// For viewport 0, 0, 800, 600 and h = 600, x and y scale by 400 and -300 and shift by 400 and 300,
// so the corner (-1, 1) lands on pixel (0, 0).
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

// Width and height must not be 0, as both are divisors. With the numbers above, pixel y = 0 gives
// 1 and y = 600 gives -1.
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

// Same mapping as viewportMatrix, without building a matrix.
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
