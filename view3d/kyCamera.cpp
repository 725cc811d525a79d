/*
 * Turns a look-at frame and two visible extents into view and projection matrices, and maps points
 * between window pixels, NDC and world. Camera space has its origin at centre with z growing
 * towards the viewer, so the matrices never read eye; in perspective the viewer's distance follows
 * from the extents and focalLength. Moves that change the frame set m_dirty, and updateMatrices
 * rebuilds the cached camera and view matrices on the next request. The projection is computed
 * afresh on each call. The pixel conversions also need m_viewport and windowHeight to match the
 * window.
 */
#include "kyCamera.h"

#include "common/kyMatrix4x4.h"
#include "common/kyMatrixTransforms.h"
#include "common/kyV3d.h"

#include <QIODevice>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

using V = kyV3dDouble;

inline V add(const V& a, const V& b) { return V(a.x + b.x, a.y + b.y, a.z + b.z); }
inline V sub(const V& a, const V& b) { return V(a.x - b.x, a.y - b.y, a.z - b.z); }
inline V mul(const V& a, double s) { return V(a.x * s, a.y * s, a.z * s); }
inline double dot(const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V cross(const V& a, const V& b)
{
    return V(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline double len(const V& a) { return std::sqrt(dot(a, a)); }

// Linear part of M applied to v.
inline V rotatePart(const kyMatrix4x4Double& M, const V& v)
{
    // Storage is column-major, so m[0] to m[2] hold the first column. The translation in m[12] to
    // m[14] is left out because v is a direction.
    const double* m = M.m;
    return V(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
             m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

// A value in [0, 1e-15) becomes 1e-15, one in (-1e-15, 0) becomes -1e-15.
inline double awayFromZero(double v)
{
    if (v >= 0.0 && v < 1e-15)
        return 1e-15;
    if (v < 0.0 && v > -1e-15)
        return -1e-15;
    return v;
}

// As v is an integer, only 0 falls in the range and becomes 0.5. This keeps the aspect ratio
// finite for a collapsed window: 800 by 0 gives 800 / 0.5 = 1600.
inline double aspectSide(int v)
{
    return (v > -0.5 && v < 0.5) ? 0.5 : double(v);
}

// M applied to (x, y, z, 1), divided by w.
inline V transformDivide(const kyMatrix4x4Double& M, double x, double y, double z)
{
    V p(x, y, z);
    M.transformPoint(p);
    return p;
}

// Copies the bit pattern, so a value survives a save and load exactly. The target may be
// unaligned: the fields after the flag byte start at offset 73.
void putDouble(char* out, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    qToLittleEndian(bits, out);
}

double getDouble(const char* in)
{
    const quint64 bits = qFromLittleEndian<quint64>(in);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

} // namespace

kyCamera::kyCamera() = default;

// Affects the pixel conversions only. The projection takes its aspect ratio from viewportWidth and
// viewportHeight, which the caller has to set separately.
void kyCamera::setActiveViewport(int x, int y, int width, int height)
{
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
}

// Builds a right-handed frame: back points from centre to eye, side is up x back, and up is then
// rebuilt as back x side so that it is perpendicular to both. Eye (0, 0, 10), centre 0 and up (0,
// 1, 0) give back (0, 0, 1) and side (1, 0, 0). The given up must not be parallel to the viewing
// direction, or the cross product vanishes.
void kyCamera::lookAt(const V& e, const V& c, const V& u)
{
    eye = e;
    centre = c;
    up = u;
    up.normalize();
    back = sub(eye, centre);
    // Has to be taken before back is normalized, as the length is lost afterwards.
    eyeDistance = len(back);
    back.normalize();
    side = cross(up, back);
    side.normalize();
    up = cross(back, side);
    up.normalize();
    m_dirty = true;
}

// At most one of the two extents grows, so the requested area stays visible and the result has the
// viewport's ratio. Extents 1 by 1 in an 800 by 600 viewport give a width of 1.333 here and a
// height of 1 in viewHeight.
double kyCamera::viewWidth() const
{
    const double a = std::fabs(aspectSide(viewportWidth) / aspectSide(viewportHeight));
    return extentWidth < a * extentHeight ? a * extentHeight : extentWidth;
}

double kyCamera::viewHeight() const
{
    const double a = std::fabs(aspectSide(viewportWidth) / aspectSide(viewportHeight));
    return extentWidth > a * extentHeight ? extentWidth / a : extentHeight;
}

// Proportional to the diagonal of the visible area, so scaling both extents by a factor scales
// this distance equally; fitToBox relies on that. A view of 4 by 3 with focalLength 42 gives 5.
double kyCamera::perspectiveDistance() const
{
    const double w = awayFromZero(viewWidth());
    const double h = awayFromZero(viewHeight());
    return std::sqrt(w * w + h * h) * (focalLength / 42.0);
}

// Writing centre, side, up or back directly does not set m_dirty, so the cached matrices would
// stay as they were. Extents and projection settings are not cached and need no flag.
void kyCamera::updateMatrices()
{
    if (!m_dirty)
        return;
    double* m = m_camera.m;
    m_camera.setIdentity();
    m[0] = side.x; m[1] = side.y; m[2] = side.z;
    m[4] = up.x; m[5] = up.y; m[6] = up.z;
    m[8] = back.x; m[9] = back.y; m[10] = back.z;
    m[12] = centre.x; m[13] = centre.y; m[14] = centre.z;
    // A degenerate basis keeps the previous view matrix.
    invertMatrix4x4Double(m_view, m_camera);
    m_dirty = false;
}

void kyCamera::cameraMatrix(kyMatrix4x4Double& out)
{
    updateMatrices();
    out = m_camera;
}

void kyCamera::viewMatrix(kyMatrix4x4Double& out)
{
    updateMatrices();
    out = m_view;
}

void kyCamera::projectionMatrix(kyMatrix4x4Double& out) const
{
    out.setIdentity();
    const double W = awayFromZero(viewWidth());
    const double H = awayFromZero(viewHeight());
    double f, g;
    if (sceneBox.isValid()) {
        // The view matrix as it would be rebuilt now (the projection is a
        // const operation and must not depend on a stale cache).
        kyMatrix4x4Double view = m_view;
        if (m_dirty) {
            kyCamera copy = *this;
            copy.viewMatrix(view);
        }
        kyBox3dDouble box = sceneBox;
        box.transform(view);
        // f is the depth limit nearest the viewer and g the farthest, each with a margin of 1 so
        // that geometry on the box faces is not clipped.
        f = box.max.z + 1.0;
        g = box.min.z - 1.0;
    } else {
        f = 1e20 + 1.0;
        g = -1e20 - 1.0;
    }
    double h = 0.0;
    if (perspective) {
        h = perspectiveDistance();
        // Keeps the near limit just in front of the viewer; at f = h the divisor below would be
        // zero.
        if (h < f)
            f = h * 0.9999999999;
        const double m = std::fabs(h) > 1e-10 ? -1.0 / h : -1.0;
        // Converts both limits to depth after the perspective divide, z / (1 - z / h). With h =
        // 10, a depth of 5 becomes 10 and -10 becomes -5. The matrix below then maps f to -1 and g
        // to +1.
        if (g < h)
            g = g / (m * g + 1.0);
        f = f / (m * f + 1.0);
        // A range wider than about 8.39 million is cut to 838860.8, measured from the far limit g.
        if (std::fabs(1.0 / (f - g)) < 1.1920928955078125e-7)
            f = g + 838860.8;
    }
    if (f > 1e20) f = 1e20;
    if (g < -1e20) g = -1e20;
    if (f < -1e20) f = -1e20;
    if (g > 1e20) g = 1e20;
    out.m[0] = 2.0 / W;
    out.m[5] = 2.0 / H;
    out.m[14] = -(f + g) / (g - f);
    out.m[10] = 2.0 / (g - f);
    out.m[15] = 1.0;
    if (perspective) {
        out.m[11] = -1.0 / h;
        // The second term cancels the effect of w = 1 - z / h on the constant in m[14], which
        // leaves NDC depth linear in the converted depth.
        out.m[10] = 2.0 / (g - f) + ((f + g) / (g - f)) / h;
    }
}

void kyCamera::projectionTimesView(kyMatrix4x4Double& out)
{
    kyMatrix4x4Double P, Vm;
    projectionMatrix(P);
    viewMatrix(Vm);
    multiplyMatrix4x4Double(out, P, Vm);
}

// The y term flips the axis: with viewport (0, 0, 800, 600) and windowHeight 600, pixel (400, 0)
// gives NDC (0, 1) and y = 600 gives -1.
void kyCamera::screenToNdc(const float in[2], float out[2]) const
{
    const double vx = m_viewport[0], vy = m_viewport[1], vw = m_viewport[2], vh = m_viewport[3];
    const double x = in[0], y = in[1];
    out[0] = float((x - vx) * 2.0 / vw - 1.0);
    out[1] = float((vy + y - windowHeight) * (-2.0) / vh - 1.0);
}

void kyCamera::ndcToScreen(const float in[2], float out[2]) const
{
    double X, Y;
    ndcToWindow(in[0], in[1], X, Y, m_viewport, windowHeight);
    out[0] = float(X);
    out[1] = float(Y);
}

// Takes the pixel's points on the near plane (NDC z = -1) and the far plane (+1). The origin is
// thus on the near plane, not at eye, and the direction leads away from the viewer.
void kyCamera::unprojectRay(double x, double y, V& origin, V& direction)
{
    // The window-to-NDC conversion of screenToNdc, in double precision.
    const double vx = m_viewport[0], vy = m_viewport[1], vw = m_viewport[2], vh = m_viewport[3];
    const double nx = (x - vx) * 2.0 / vw - 1.0;
    const double ny = (vy + y - windowHeight) * (-2.0) / vh - 1.0;
    kyMatrix4x4Double M, inv;
    projectionTimesView(M);
    if (!invertMatrix4x4Double(inv, M))
        inv.setIdentity();
    origin = transformDivide(inv, nx, ny, -1.0);
    const V far = transformDivide(inv, nx, ny, 1.0);
    direction = sub(far, origin);
    direction.normalize();
}

bool kyCamera::projectPoint(const V& p, double& x, double& y)
{
    kyMatrix4x4Double M;
    projectionTimesView(M);
    V q = p;
    M.transformPoint(q);
    // Only x and y are tested. The negated form also rejects NaN, and x and y keep their old
    // values on false.
    if (!(q.x > -1.0 && q.x < 1.0 && q.y > -1.0 && q.y < 1.0))
        return false;
    ndcToWindow(q.x, q.y, x, y, m_viewport, windowHeight);
    return true;
}

// Writes 2 * count floats to out, which the caller must provide. The matrix product is formed once
// for the whole batch.
void kyCamera::projectPoints(const kyV3d* points, int count, float* out)
{
    kyMatrix4x4Double M;
    projectionTimesView(M);
    const double* m = M.m;
    for (int i = 0; i < count; ++i) {
        const double x = points[i].x, y = points[i].y, z = points[i].z;
        const double w = m[3] * x + m[7] * y + m[11] * z + m[15];
        out[2 * i] = float((m[0] * x + m[4] * y + m[8] * z + m[12]) / w);
        out[2 * i + 1] = float((m[1] * x + m[5] * y + m[9] * z + m[13]) / w);
    }
}

void kyCamera::projectModelPoints(const kyMatrix4x4& model, const kyV3d* points, int count,
                                  float* out)
{
    kyMatrix4x4Double M;
    projectionTimesView(M);
    const double* m = M.m;
    const float* a = model.m;
    for (int i = 0; i < count; ++i) {
        const kyV3d& p = points[i];
        // The model's bottom row is not read, so model must be affine. This step runs in float,
        // and the products with M run in double.
        const float px = a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12];
        const float py = a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13];
        const float pz = a[2] * p.x + a[6] * p.y + a[10] * p.z + a[14];
        const double x = px, y = py, z = pz;
        const double w = m[3] * x + m[7] * y + m[11] * z + m[15];
        out[2 * i] = float((m[0] * x + m[4] * y + m[8] * z + m[12]) / w);
        out[2 * i + 1] = float((m[1] * x + m[5] * y + m[9] * z + m[13]) / w);
    }
}

V kyCamera::screenToWorld(int x, int y)
{
    kyMatrix4x4Double vp, P, M, inv;
    viewportMatrix(vp, m_viewport, windowHeight);
    projectionMatrix(P);
    multiplyMatrix4x4Double(M, vp, P);
    if (!invertMatrix4x4Double(inv, M))
        inv.setIdentity();
    // In perspective, P.m[14] is the NDC depth of the centre plane, because w is 1 at z = 0. In
    // the orthographic case x and y do not depend on depth, so 0 serves.
    const double z = perspective ? P.m[14] : 0.0;
    const V c = transformDivide(inv, x, y, z);
    kyMatrix4x4Double C;
    cameraMatrix(C);
    // Setting z to 0 puts the result exactly in the centre plane, whatever rounding the inverse
    // left.
    return transformDivide(C, c.x, c.y, 0.0);
}

// The offset is given along side, up and back. Eye and centre move together, so the frame and
// eyeDistance stay valid.
void kyCamera::pan(const V& d)
{
    const V world = add(add(mul(side, d.x), mul(up, d.y)), mul(back, d.z));
    eye = add(eye, world);
    centre = add(centre, world);
    m_dirty = true;
}

// Turns the eye about centre, first about side and then about the up vector that the first turn
// produced; swapping the two gives another view.
void kyCamera::rotate(double a1, double a2)
{
    V d = sub(eye, centre);
    // With eye on centre there is no arm to turn, so one is rebuilt from back and the last
    // eyeDistance.
    if (len(d) < 1e-10)
        d = mul(back, eyeDistance);
    if (a1 != 0.0) {
        kyMatrix4x4Double R;
        if (rotationMatrix4x4Double(R, a1, side.x, side.y, side.z)) {
            d = rotatePart(R, d);
            eyeDistance = len(d);
            back = d;
            back.normalize();
            up = rotatePart(R, up);
            up.normalize();
            eye = add(centre, d);
        }
    }
    if (a2 != 0.0) {
        kyMatrix4x4Double R;
        if (rotationMatrix4x4Double(R, a2, up.x, up.y, up.z)) {
            d = rotatePart(R, d);
            eyeDistance = len(d);
            back = d;
            back.normalize();
            // up is the axis and stays fixed, so side alone is left to follow the new back.
            side = cross(up, back);
            side.normalize();
            eye = add(centre, d);
        }
    }
    if (a1 != 0.0 || a2 != 0.0)
        m_dirty = true;
}

// A factor above 1 magnifies. Zero, negative and NaN factors are ignored.
void kyCamera::zoom(double q)
{
    if (!(q > 0.0))
        return;
    if (!perspective) {
        extentWidth /= q;
        extentHeight /= q;
    } else {
        V dir = sub(centre, eye);
        double dist = dir.normalize();
        const double h = perspectiveDistance();
        const double L = focalLength + h;
        // First moves the eye back to at least L from centre, so dist is nonzero below.
        if (dist < L) {
            eye = sub(centre, mul(dir, L));
            dir = sub(centre, eye);
            dir.normalize();
            dist = L;
        }
        // With focalLength 50, h = 10 and dist 100, a factor of 2 halves the extents and puts the
        // eye at 60 / 2 = 30. A factor of 3 exceeds the limit (150 > 100), so eye and centre both
        // travel 200 forward and the extents stay.
        if (focalLength * q <= dist) {
            extentWidth /= q;
            extentHeight /= q;
            eye = sub(centre, mul(dir, L / q));
        } else {
            const V move = mul(dir, dist * (q - 1.0));
            eye = add(eye, move);
            centre = add(centre, move);
        }
    }
    m_dirty = true;
}

// Keeps the viewing direction and changes only position and extents.
void kyCamera::fitToBox(const V& lo, const V& hi)
{
    const V corners[8] = {V(lo.x, lo.y, lo.z), V(hi.x, lo.y, lo.z), V(lo.x, hi.y, lo.z),
                          V(lo.x, lo.y, hi.z), V(hi.x, hi.y, hi.z), V(lo.x, hi.y, hi.z),
                          V(hi.x, lo.y, hi.z), V(hi.x, hi.y, lo.z)};
    V s = side, u = up;
    s.normalize();
    u.normalize();
    const V C = centre;
    double newW, newH;
    V offset;
    if (!perspective) {
        double minX = 1e308, maxX = -1e308, minY = 1e308, maxY = -1e308;
        for (const V& p : corners) {
            const V r = sub(p, C);
            const double x = dot(r, s), y = dot(r, u);
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        // A single point gives 0 for both extents; projectionMatrix copes through awayFromZero.
        newW = maxX - minX;
        newH = maxY - minY;
        offset = add(mul(s, minX + newW / 2), mul(u, minY + newH / 2));
    } else {
        const double W = awayFromZero(viewWidth());
        const double H = awayFromZero(viewHeight());
        const double h = perspectiveDistance();
        // Half the visible width and height per unit of distance from the viewer, that is, the
        // slopes of the four side planes.
        const double kx = W / h * 0.5;
        const double ky = H / h * 0.5;
        double px[8], py[8], pz[8];
        for (int i = 0; i < 8; ++i) {
            const V r = sub(corners[i], C);
            px[i] = dot(r, s);
            py[i] = dot(r, u);
            pz[i] = dot(r, back);
        }
        int iL = 0, iR = 0, iB = 0, iT = 0;
        for (int i = 1; i < 8; ++i) {
            // Finds the corner that limits each side plane. Nearer corners count for more, since
            // the view is narrower there.
            if (px[i] - kx * pz[i] < px[iL] - kx * pz[iL]) iL = i;
            if (-px[i] - kx * pz[i] < -px[iR] - kx * pz[iR]) iR = i;
            if (py[i] - ky * pz[i] < py[iB] - ky * pz[iB]) iB = i;
            if (-py[i] - ky * pz[i] < -py[iT] - ky * pz[iT]) iT = i;
        }
        // Intersects the left and right planes through their corners to get the viewer's position
        // X and depth Zx. For a cube from -1 to 1 and kx = 0.5, lx is 2, so X = 0 and Zx = 3: the
        // front face at depth 1 just fills the width.
        const double lx = ((pz[iR] - pz[iL]) * kx + (px[iR] - px[iL])) / (2 * kx);
        const double X = px[iL] + kx * lx;
        const double Zx = pz[iL] + lx;
        const double ly = ((pz[iT] - pz[iB]) * ky + (py[iT] - py[iB])) / (2 * ky);
        const double Y = py[iB] + ky * ly;
        const double Zy = pz[iB] + ly;
        // The larger depth satisfies both directions; the other one gets spare room.
        const double Z = std::max(Zx, Zy);
        const V A = add(add(add(C, mul(s, X)), mul(u, Y)), mul(back, Z));
        const V Q = sub(A, mul(back, dot(sub(A, C), back)));
        const double d = len(sub(A, Q));
        // Scaling both extents by d / h makes perspectiveDistance return d, which puts the viewer
        // at A once centre has moved to Q.
        newW = extentWidth * d / h;
        newH = extentHeight * d / h;
        offset = sub(Q, C);
    }
    // An unchanged fit leaves the cached matrices valid.
    if (len(offset) <= 1e-10 && std::fabs(newW - extentWidth) <= 1e-10
        && std::fabs(newH - extentHeight) <= 1e-10)
        return;
    eye = add(eye, offset);
    centre = add(centre, offset);
    extentWidth = newW;
    extentHeight = newH;
    m_dirty = true;
}

// Nine doubles (72 bytes), one flag byte and three doubles make 97 bytes, little-endian on any
// platform. side, back and eyeDistance are not stored, as load derives them through lookAt.
bool kyCamera::save(QIODevice& device) const
{
    char buf[fileSize];
    const double head[9] = {eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, up.x, up.y, up.z};
    for (int i = 0; i < 9; ++i)
        putDouble(buf + 8 * i, head[i]);
    buf[72] = perspective ? 1 : 0;
    putDouble(buf + 73, focalLength);
    putDouble(buf + 81, extentWidth);
    putDouble(buf + 89, extentHeight);
    return device.write(buf, fileSize) == fileSize;
}

bool kyCamera::load(QIODevice& device)
{
    char buf[fileSize];
    qint64 got = 0;
    // A device may deliver fewer bytes than asked for, so reading goes on until the record is full
    // or nothing more comes. No member is changed before the length check.
    while (got < fileSize) {
        const qint64 n = device.read(buf + got, fileSize - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got != fileSize)
        return false;
    double v[9];
    for (int i = 0; i < 9; ++i)
        v[i] = getDouble(buf + 8 * i);
    perspective = buf[72] != 0;
    focalLength = getDouble(buf + 73);
    extentWidth = getDouble(buf + 81);
    extentHeight = getDouble(buf + 89);
    const V readUp(v[6], v[7], v[8]);
    lookAt(V(v[0], v[1], v[2]), V(v[3], v[4], v[5]), readUp);
    // A file written by save holds an up vector that is already orthonormal
    // to the view direction: keep its bits, so that the camera writes the
    // same bytes again (making it orthonormal anew can move the last bit).
    if (std::fabs(up.x - readUp.x) <= 1e-12 && std::fabs(up.y - readUp.y) <= 1e-12
        && std::fabs(up.z - readUp.z) <= 1e-12)
        up = readUp;
    return true;
}
