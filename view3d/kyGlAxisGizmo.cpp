/*
 * Draws a small gizmo with its own camera, which copies the direction of the view's camera, and
 * turns mouse input on it into moves of that view camera. Each mouse event places the gizmo camera
 * and casts a ray through the pointer; outside a drag the ray updates the hovered part, and a
 * press then starts the drag or fit for that part. During a drag the view camera is rebuilt from
 * m_snapshot, taken at the press, so earlier moves do not add up. setSize has to run before the
 * first useful draw, as it builds the meshes.
 */
#include "kyGlAxisGizmo.h"

#include "common/kyMatrix4x4Double.h"
#include "common/kyMatrixTransforms.h"

#include "kyGlCone.h"
#include "kyGlFunctions.h"
#include "kyGlLine.h"
#include "kyGlPie.h"
#include "kyGlQuad2d.h"
#include "kyGlSphere.h"
#include "kyGlWidget.h"

#include <QColor>
#include <QMouseEvent>
#include <QOpenGLFunctions_1_1>

#include <cmath>

namespace {

using V = kyV3dDouble;

const QColor axisColours[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
const QColor magenta(255, 0, 255);
const QColor yellow(255, 255, 0);
// Arrow i runs along view x, z and y.
const kyV3d axisDirections[3] = {kyV3d(1, 0, 0), kyV3d(0, 0, 1), kyV3d(0, 1, 0)};
// ringOrder, startRingDrag and the rotation axes in mouseEvent must agree on these: ring 0 turns
// about y, ring 1 about x, ring 2 about z.
const kyV3d ringNormals[3] = {kyV3d(0, 1, 0), kyV3d(1, 0, 0), kyV3d(0, 0, 1)};

void paint(kyGlGeo* g, const QColor& c)
{
    g->setVertexColors(c);
    g->setColor(c);
}

kyV3d toFloat(const V& v)
{
    return kyV3d(float(v.x), float(v.y), float(v.z));
}

// Applies only the upper 3 x 3 of the column-major matrix; the translation in m[12] to m[14] is
// left out, as directions and offsets must not be shifted.
V rotatePart(const kyMatrix4x4Double& M, const V& v)
{
    const double* m = M.m;
    return V(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
             m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

} // namespace

kyGlAxisGizmo::kyGlAxisGizmo(kyGlWidget* view)
    : m_view(view)
{
    m_sphere = new kyGlSphere;
    m_sphere->lighting = false;
    for (int i = 0; i < 3; ++i) {
        m_tubes[i] = new kyGlLine;
        m_tubes[i]->lighting = false;
        m_cones[i] = new kyGlCone;
        m_cones[i]->lighting = false;
        m_rings[i] = new kyGlPie;
        m_rings[i]->lighting = false;
    }
    m_camera.perspective = true;
    m_camera.sceneBox = kyBox3dDouble(V(-0.2, -0.2, -0.2), V(0.2, 0.2, 0.2));
    m_camera.viewportWidth = cornerSize;
    m_camera.viewportHeight = cornerSize;
    m_camera.windowHeight = cornerSize;
    m_camera.setActiveViewport(0, 0, cornerSize, cornerSize);
    m_camera.fitToBox(V(-0.3, -0.3, -0.3), V(0.3, 0.3, 0.3));
}

kyGlAxisGizmo::~kyGlAxisGizmo()
{
    delete m_sphere;
    for (int i = 0; i < 3; ++i) {
        delete m_tubes[i];
        delete m_cones[i];
        delete m_rings[i];
        delete m_letters[i];
    }
}

void kyGlAxisGizmo::setSize(float s)
{
    if (s != m_size) {
        const float L = 0.4f * s;
        for (int i = 0; i < 3; ++i) {
            const kyV3d P = axisDirections[i] * L;
            kyGlLine* t = m_tubes[i];
            t->segments = 12;
            kyGlGeoCounts counts;
            counts.vertices = 24;
            counts.triangles = 24;
            t->allocate(counts);
            t->buildTube(kyV3d(), P, 0.025f * s, 0.025f * s);
            buildConeMesh(*m_cones[i], P, P + axisDirections[i] * (0.15f * s), 0.04f * s);
        }
        m_sphere->build(0.025f * s * 2.5f, 16);
        const float a = 0.125f * s, b = 0.375f * s;
        const kyV3d us[3] = {kyV3d(a, 0, -a), kyV3d(0, -a, a), kyV3d(a, -a, 0)};
        const kyV3d vs[3] = {kyV3d(b, 0, b), kyV3d(0, b, b), kyV3d(b, b, 0)};
        for (int i = 0; i < 3; ++i) {
            buildPieMesh(*m_rings[i], kyV3d(), us[i], vs[i]);
            // A ring takes the colour of the arrow along its normal: ring 0 turns about y and gets
            // blue, like arrow 2. resetColours leaves the rings alone, so they are painted here.
            paint(m_rings[i], axisColours[(i + 2) % 3]);
            m_rings[i]->buildPickTriangles();
        }
        m_size = s;
        resetColours();
    }
    loadLetterTextures();
}

void kyGlAxisGizmo::loadLetterTextures()
{
    // The letters name model axes while the arrows follow view axes: view x is model y, view z is
    // model x and view y is model z.
    static const char* const files[3] = {":/let_y.png", ":/let_x.png", ":/let_z.png"};
    for (int i = 0; i < 3; ++i) {
        delete m_letters[i];
        m_letters[i] = new kyGlQuad2d;
        m_letters[i]->setColor(QColor(255, 0, 0));
        buildImageQuad(*m_letters[i], m_view, QString::fromLatin1(files[i]));
    }
}

void kyGlAxisGizmo::resetColours()
{
    paint(m_sphere, magenta);
    for (int i = 0; i < 3; ++i) {
        paint(m_tubes[i], axisColours[i]);
        paint(m_cones[i], axisColours[i]);
    }
}

// Looks at the origin from the offset the view's eye has to its centre, so the gizmo turns with
// the scene. The square's corner is counted from the bottom left, as OpenGL does: an 800 x 600
// view gives (650, 450).
void kyGlAxisGizmo::placeGizmoCamera()
{
    kyCamera& vc = m_view->camera();
    const int w = m_view->width(), h = m_view->height();
    m_camera.windowHeight = h;
    m_camera.setActiveViewport(w - cornerSize, h - cornerSize, cornerSize, cornerSize);
    m_camera.lookAt(V(vc.eye.x - vc.centre.x, vc.eye.y - vc.centre.y, vc.eye.z - vc.centre.z),
                    V(0, 0, 0), vc.up);
}

// An eye offset square to a normal counts as facing. With the offset (1, 1, -1), ring 0 goes in
// first, ring 1 moves before it and ring 2 is appended: 1, 0, 2.
void kyGlAxisGizmo::ringOrder(int order[3]) const
{
    const V d(m_camera.eye.x - m_camera.centre.x, m_camera.eye.y - m_camera.centre.y,
              m_camera.eye.z - m_camera.centre.z);
    int list[3];
    int count = 0;
    // Facing rings go to the front (each new one before the earlier ones),
    // rings facing away are appended.
    for (int i = 0; i < 3; ++i) {
        const kyV3d& n = ringNormals[i];
        if (d.x * n.x + d.y * n.y + d.z * n.z >= 0.0) {
            for (int k = count; k > 0; --k)
                list[k] = list[k - 1];
            list[0] = i;
        } else {
            list[count] = i;
        }
        ++count;
    }
    for (int i = 0; i < 3; ++i)
        order[i] = list[i];
}

void kyGlAxisGizmo::draw(bool shown)
{
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f)
        return;
    const int w = m_view->width(), h = m_view->height();
    f->glDisable(GL_LIGHTING);
    // Without the depth test, whatever is drawn later covers what came before, which is why the
    // ring order matters and the sphere follows the rings.
    f->glDisable(GL_DEPTH_TEST);
    m_view->setGlViewport(w - cornerSize, h - cornerSize, cornerSize, cornerSize);
    f->glMatrixMode(GL_MODELVIEW);
    f->glPushMatrix();
    f->glLoadIdentity();
    placeGizmoCamera();
    kyMatrix4x4Double view, proj;
    m_camera.viewMatrix(view);
    m_camera.projectionMatrix(proj);
    f->glLoadMatrixd(view.m);
    f->glMatrixMode(GL_PROJECTION);
    f->glPushMatrix();
    f->glLoadMatrixd(proj.m);
    f->glMatrixMode(GL_MODELVIEW);
    if (shown) {
        for (int i = 0; i < 3; ++i) {
            m_tubes[i]->draw();
            m_cones[i]->draw();
        }
        int order[3];
        ringOrder(order);
        for (int i : order)
            m_rings[i]->draw();
        m_sphere->draw();
        if (m_hoveredRing >= 0)
            m_rings[m_hoveredRing]->drawOutline();
    }
    // The letters are placed in window pixels, so the gizmo's matrices have to be popped first.
    f->glMatrixMode(GL_PROJECTION);
    f->glPopMatrix();
    f->glMatrixMode(GL_MODELVIEW);
    f->glPopMatrix();
    if (shown) {
        for (int i = 0; i < 3; ++i) {
            if (!m_letters[i])
                continue;
            kyV3d start, end;
            m_tubes[i]->axisEnds(start, end);
            // Half a tube length past the tube's end, just beyond the cone: at size 1 the cone's
            // tip is at 0.55 and the letter at 0.6.
            const kyV3d p = end + (end - start) * 0.5f;
            double x, y;
            if (!m_camera.projectPoint(V(p.x, p.y, p.z), x, y))
                continue;
            m_letters[i]->x = float(x);
            m_letters[i]->y = float(y);
            f->glEnable(GL_BLEND);
            // With these factors black texels leave the background unchanged; the usual alpha
            // factors are put back after each letter.
            f->glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
            m_letters[i]->draw();
            f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
    }
    m_view->setGlViewport(0, 0, w, h);
    f->glEnable(GL_DEPTH_TEST);
    f->glEnable(GL_LIGHTING);
}

// The sphere beats the arrows and the arrows beat the rings; within a group the lowest index hit
// wins. At most one of the three hover fields is set, so a press has a single target.
void kyGlAxisGizmo::hoverTest(const V& origin, const V& direction)
{
    resetColours();
    m_hoveredArrow = m_hoveredRing = m_sphereHovered = -1;
    const kyV3d o = toFloat(origin), d = toFloat(direction);
    const kyV3d c(m_sphere->modelMatrix.m[12], m_sphere->modelMatrix.m[13], m_sphere->modelMatrix.m[14]);
    const float dl = d.length();
    // Distance from the sphere's centre to the ray's line, |(c - o) x d| / |d|; the check on dl
    // prevents a division by zero.
    if (dl > 0.0f && (c - o).cross(d).length() / dl <= m_sphere->radius) {
        paint(m_sphere, yellow);
        m_sphereHovered = 1;
    } else {
        for (int i = 0; i < 3; ++i) {
            if (m_tubes[i]->hitByRay(o, d)) {
                m_hoveredArrow = i;
                paint(m_tubes[i], yellow);
                paint(m_cones[i], yellow);
                break;
            }
        }
        if (m_hoveredArrow < 0) {
            for (int i = 0; i < 3; ++i) {
                kyV3d hit;
                if (m_rings[i]->pick(o, d, hit)) {
                    m_hoveredRing = i;
                    m_ringHit[0] = hit.x;
                    m_ringHit[1] = hit.y;
                    m_ringHit[2] = hit.z;
                    break;
                }
            }
        }
    }
    m_view->repaintNow();
}

// Turns the grabbed ring point into a screen axis: k is tangent to the ring there, and the
// projections of hit - k and hit + k become m_ringA and m_ringB. For ring 0 grabbed at (1, 0, 0)
// about the origin, k is (0, 0, -1). Needs a hovered ring, its m_ringHit and a fresh m_snapshot.
void kyGlAxisGizmo::startRingDrag(int px, int py)
{
    kyGlPie* ring = m_rings[m_hoveredRing];
    const kyV3d hit(m_ringHit[0], m_ringHit[1], m_ringHit[2]);
    const kyV3d origin(ring->modelMatrix.m[12], ring->modelMatrix.m[13], ring->modelMatrix.m[14]);
    const kyV3d r = origin - hit;
    const kyV3d k = r.cross(ringNormals[m_hoveredRing]);
    const kyV3d P1 = hit - k, P2 = hit + k;
    double x, y;
    if (m_camera.projectPoint(V(P1.x, P1.y, P1.z), x, y)) {
        const float win[2] = {float(x), float(y)};
        m_snapshot.screenToNdc(win, m_ringA);
    }
    if (m_camera.projectPoint(V(P2.x, P2.y, P2.z), x, y)) {
        const float win[2] = {float(x), float(y)};
        m_snapshot.screenToNdc(win, m_ringB);
    }
    const float pointer[2] = {float(px), float(py)};
    float q[2];
    m_snapshot.screenToNdc(pointer, q);
    m_ringStart = double(q[0] - m_ringA[0]) * (m_ringB[0] - m_ringA[0])
                  + double(q[1] - m_ringA[1]) * (m_ringB[1] - m_ringA[1]);
}

// m_drag is 0 for no drag, 1 for an arrow and 2 for a ring. The first event only records the
// button state, so it can neither start nor end a drag.
void kyGlAxisGizmo::mouseEvent(QMouseEvent* event)
{
    const int left = (event->buttons() & Qt::LeftButton) ? 1 : 0;
    bool edge = false;
    if (m_leftWasDown < 0)
        m_leftWasDown = left;
    else
        edge = left != m_leftWasDown;
    const int px = event->pos().x(), py = event->pos().y();
    placeGizmoCamera();
    V origin, direction;
    m_camera.unprojectRay(px, py, origin, direction);
    kyCamera& vc = m_view->camera();

    if (m_drag == 1) {
        const V p = m_snapshot.screenToWorld(px, py);
        // The eye terms cancel, leaving the grabbed point minus the current one. Grabbed at x = 5
        // and now at 8 gives t = -3 for arrow 0: eye and centre both move by -3 along x, so the
        // scene follows the pointer.
        const V rel(m_grabOffset.x - (p.x - m_grabEye.x), m_grabOffset.y - (p.y - m_grabEye.y),
                    m_grabOffset.z - (p.z - m_grabEye.z));
        const double t = m_hoveredArrow == 0 ? rel.x : (m_hoveredArrow == 1 ? rel.z : rel.y);
        vc.lookAt(m_snapshot.eye, m_snapshot.centre, m_snapshot.up);
        const kyV3d a = axisDirections[m_hoveredArrow] * float(1.0);
        const V move(a.x * t, a.y * t, a.z * t);
        vc.lookAt(V(vc.eye.x + move.x, vc.eye.y + move.y, vc.eye.z + move.z),
                  V(vc.centre.x + move.x, vc.centre.y + move.y, vc.centre.z + move.z), vc.up);
        m_view->repaintNow();
    } else if (m_drag == 2) {
        const float pointer[2] = {float(px), float(py)};
        float q[2];
        m_snapshot.screenToNdc(pointer, q);
        const double s = double(q[0] - m_ringA[0]) * (m_ringB[0] - m_ringA[0])
                         + double(q[1] - m_ringA[1]) * (m_ringB[1] - m_ringA[1]);
        // The turn grows with the distance along the screen axis since the press: m_ringStart 0.30
        // and s 0.25 give 1.0.
        const double angle = (m_ringStart - s) * 20.0;
        kyMatrix4x4Double R;
        if (m_hoveredRing == 0)
            rotationMatrix4x4Double(R, -angle, 0, 1, 0);
        else if (m_hoveredRing == 1)
            rotationMatrix4x4Double(R, -angle, 1, 0, 0);
        else
            rotationMatrix4x4Double(R, angle, 0, 0, 1);
        vc.lookAt(m_snapshot.eye, m_snapshot.centre, m_snapshot.up);
        kyMatrix4x4Double sv;
        m_snapshot.viewMatrix(sv);
        // The offset from the view centre to the box middle is first rotated into camera axes for
        // pan. Panning by d, turning eye and up about the centre and panning back makes the box
        // middle the pivot, so these steps must keep their order.
        const kyBox3dDouble& b = m_snapshot.sceneBox;
        const V bc((b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2);
        const V d = rotatePart(sv, V(bc.x - m_snapshot.centre.x, bc.y - m_snapshot.centre.y,
                                     bc.z - m_snapshot.centre.z));
        vc.pan(d);
        const V up = rotatePart(R, vc.up);
        const V e = rotatePart(R, V(vc.eye.x - vc.centre.x, vc.eye.y - vc.centre.y, vc.eye.z - vc.centre.z));
        vc.lookAt(V(vc.centre.x + e.x, vc.centre.y + e.y, vc.centre.z + e.z), vc.centre, up);
        vc.pan(V(-d.x, -d.y, -d.z));
        m_view->repaintNow();
    } else {
        // Skipped during a drag, so the grabbed arrow or ring stays selected even when the pointer
        // leaves it.
        hoverTest(origin, direction);
    }

    // Handled last: a press acts on what this same event's hover test found, and a release still
    // applies its final move.
    if (edge) {
        if (!left) {
            m_drag = 0;
        } else {
            m_snapshot = vc;
            if (m_sphereHovered == 1) {
                m_view->zoomFit();
                m_drag = 0;
            } else if (m_hoveredArrow >= 0) {
                m_drag = 1;
                m_grabEye = m_snapshot.eye;
                const V p = m_snapshot.screenToWorld(px, py);
                m_grabOffset = V(p.x - m_grabEye.x, p.y - m_grabEye.y, p.z - m_grabEye.z);
            } else if (m_hoveredRing >= 0) {
                m_drag = 2;
                startRingDrag(px, py);
            }
        }
    }
    m_leftWasDown = left;
}
