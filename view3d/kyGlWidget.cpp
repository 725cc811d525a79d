/*
 * Shows one scene through a camera with fixed-function OpenGL and turns mouse and wheel input into
 * camera moves and selection signals. Settings are kept in members first and sent to OpenGL
 * through withContext when a context exists; initializeGL sends the background and light members
 * again when the context is set up. paintGL loads the camera's matrices, draws the scene, then the
 * rubber band or lasso in pixel coordinates, and the gizmo last. The mouse handlers offer each
 * event to an active gizmo first and stop while it is dragging; otherwise the click mode decides
 * what a left press means and the right button moves the camera. A second path watches child
 * widgets laid over the view and repaints the areas they uncover.
 */
#include "kyGlWidget.h"

#include "common/kyBox3d.h"
#include "common/kyMatrix4x4Double.h"
#include "common/kyMatrixTransforms.h"
#include "common/kyPolygonLocator.h"
#include "common/kySafeFileWriter.h"

#include "kyGlAxisGizmo.h"
#include "kyGlFunctions.h"
#include "kyGlLine2d.h"
#include "kyGlScene.h"

#include <QApplication>
#include <QChildEvent>
#include <QDir>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_1_1>
#include <QRegion>
#include <QWheelEvent>

#include <cmath>
#include <vector>

kyGlWidget::kyGlWidget(QWidget* parent)
    : QOpenGLWidget(parent)
{
    // Fixed-function drawing: a compatibility context, with multisampling
    // asked for (used when the platform offers it).
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSamples(4);
    setFormat(format);
    // Without tracking, move events come only while a button is held, and hover picking and the
    // lasso's open end need them with no button down.
    setMouseTracking(true);
    updateCameraFromAngles();
    m_camera.setActiveViewport(0, 0, m_camera.viewportWidth, m_camera.viewportHeight);
    m_gizmo = new kyGlAxisGizmo(this);
    m_overlayLine = new kyGlLine2d;
    kyGlGeoCounts counts;
    counts.vertices = 2;
    counts.lines = 2;
    m_overlayLine->allocate(counts);
    m_overlayLine->endX = 50.0f;
    m_overlayLine->endY = 50.0f;
    m_overlayLine->colour = QColor(255, 0, 0);
    m_overlayLine->build();
}

kyGlWidget::~kyGlWidget()
{
    setMouseTracking(false);
    // Textures and names of the meshes belong to this widget's context.
    if (context())
        makeCurrent();
    delete m_scene;
    delete m_gizmo;
    delete m_overlayLine;
    if (context())
        doneCurrent();
}

// Does nothing before the widget has a context, so callers store their value in a member first.
// The context is released at the end, so this must not be used from inside paintGL, where it has
// to stay current.
template <typename Fn>
void kyGlWidget::withContext(Fn fn)
{
    if (!context() || !context()->isValid())
        return;
    makeCurrent();
    fn();
    doneCurrent();
}

// Takes ownership: the former scene is deleted here and the last one in the destructor. The check
// for the same pointer keeps a scene that is set twice from being deleted and then used. Null is
// allowed and leaves the view empty.
void kyGlWidget::setScene(kyGlScene* scene)
{
    if (scene == m_scene)
        return;
    // kyGlTexture can free its OpenGL name only while the name's context, or one sharing with it,
    // is current, so the context is taken before the delete.
    if (context())
        makeCurrent();
    delete m_scene;
    if (context())
        doneCurrent();
    m_scene = scene;
    if (m_scene)
        m_scene->prepareDrawing();
}

// Maps a wheel setting to a zoom factor that falls as v grows from 3 to 100. The quadratic meets
// the fixed values at both ends, 0.97 and 0.5, and gives about 0.674 for v = 50. The value 12 gets
// exactly 0.9, where the curve would give about 0.903; values outside 3 to 100 get 0.9 too.
double kyGlWidget::wheelZoomCoefficient(int v)
{
    if (v == 3)
        return 0.97;
    if (v == 100)
        return 0.5;
    if (v == 12 || v < 3 || v > 100)
        return 0.9;
    return 2.90852776270574e-5 * v * v - 0.00784114442032918 * v + 0.993261665762344;
}

// A child can be half constructed when it is added and half destroyed when it is removed, so it is
// treated as a plain QObject here, and on removal its address serves only as the key of the stored
// area.
void kyGlWidget::childEvent(QChildEvent* event)
{
    QOpenGLWidget::childEvent(event);
    QObject* child = event->child();
    if (!child)
        return;
    if (event->added()) {
        child->installEventFilter(this);
    } else if (event->removed()) {
        // Deleted (or given to another parent): the area it showed in.
        repaintBehindOverlay(m_overlayAreas.take(child));
    }
}

bool kyGlWidget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // The filter stays installed on a child that was given another parent, so the parent is
        // checked each time. The event is only observed and still reaches the child.
        if (watched->parent() == this && watched->isWidgetType())
            overlayChanged(static_cast<QWidget*>(watched));
        break;
    default:
        break;
    }
    return QOpenGLWidget::eventFilter(watched, event);
}

// Compares the child's area with the one stored at its last change and repaints only what it no
// longer covers. A 40 x 20 label moved from x = 10 to x = 30 leaves a strip 20 pixels wide from x
// = 10. isVisibleTo ignores whether the view itself is shown, so hiding the view does not drop the
// stored areas.
void kyGlWidget::overlayChanged(QWidget* child)
{
    const QRect now = child->isVisibleTo(this) ? child->geometry() : QRect();
    const QRect was = m_overlayAreas.value(child);
    if (now.isEmpty())
        m_overlayAreas.remove(child);
    else
        m_overlayAreas.insert(child, now);
    repaintBehindOverlay(QRegion(was).subtracted(QRegion(now)));
}

// The area comes in the view's coordinates; adding pos() turns it into the parent's.
void kyGlWidget::repaintBehindOverlay(const QRegion& area)
{
    if (area.isEmpty())
        return;
    // The view renders into a texture the window lays under its other
    // widgets: an update of the view renews that texture, not what the
    // window holds of the view's children. An update of the area through
    // the view's parent (or the view itself when it is a window) repaints
    // it whole.
    if (QWidget* parent = parentWidget())
        parent->update(area.translated(pos()));
    else
        update(area);
}

// repaint() paints before it returns, unlike update(), so whatever the new frame must show has to
// be set before this call.
void kyGlWidget::repaintNow()
{
    if (isVisible())
        repaint();
}

void kyGlWidget::setGlViewport(int x, int y, int w, int h)
{
    m_activeViewport[0] = x;
    m_activeViewport[1] = y;
    m_activeViewport[2] = w;
    m_activeViewport[3] = h;
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f)
        return;
    // Callers pass logical pixels, as widget sizes and mouse positions are, while OpenGL counts
    // device pixels. With a ratio of 1.5 a width of 801 becomes 1201.5 and is rounded to 1202.
    const qreal r = devicePixelRatioF();
    f->glViewport(int(std::lround(x * r)), int(std::lround(y * r)), int(std::lround(w * r)),
                  int(std::lround(h * r)));
}

void kyGlWidget::applyLight()
{
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f)
        return;
    const GLfloat diffuse[4] = {lightIntensity, lightIntensity, lightIntensity, 1.0f};
    f->glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    f->glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, spotDirection);
}

// OpenGL multiplies a light position by the modelview matrix of the moment. With the identity
// loaded the position counts in eye coordinates, so the light stays with the viewer while the
// camera turns.
void kyGlWidget::applyLightPosition()
{
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f)
        return;
    f->glMatrixMode(GL_MODELVIEW);
    f->glPushMatrix();
    f->glLoadIdentity();
    f->glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    f->glPopMatrix();
}

void kyGlWidget::setLightPosition(float x, float y, float z, float w)
{
    lightPosition[0] = x;
    lightPosition[1] = y;
    lightPosition[2] = z;
    lightPosition[3] = w;
    withContext([this] { applyLightPosition(); });
}

void kyGlWidget::setLightIntensity(float x)
{
    // Clamped to 0..1, so 1.4 is stored as 1.
    lightIntensity = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    withContext([this] { applyLight(); });
    repaintNow();
}

void kyGlWidget::setBackgroundColor(const QColor& c)
{
    backgroundColor = c;
    withContext([this] {
        if (QOpenGLFunctions_1_1* f = kyGlFunctions())
            f->glClearColor(backgroundColor.red() / 255.0f, backgroundColor.green() / 255.0f,
                            backgroundColor.blue() / 255.0f, backgroundColor.alpha() / 255.0f);
    });
    repaintNow();
}

void kyGlWidget::updateCameraFromAngles()
{
    // The polar angle is measured from the y axis and the azimuth from z towards x: polar pi/2 and
    // azimuth 0 put the eye at the orbit centre plus (0, 0, radius).
    const float a = orbitPolar, b = orbitAzimuth, r = orbitRadius;
    const kyV3dDouble eye(std::sin(b) * std::sin(a) * r + orbitCentre[0], std::cos(a) * r + orbitCentre[1],
                          std::cos(b) * std::sin(a) * r + orbitCentre[2]);
    m_camera.lookAt(eye, m_camera.centre, m_camera.up);
    m_camera.lookAt(eye, m_camera.centre, kyV3dDouble(0, 1, 0));
}

// Looks at the origin from one of seven directions, then lets fitToBox frame the scene box. An
// index outside 0 to 6 keeps the direction and only fits again.
void kyGlWidget::setCameraOrientation(int i)
{
    const double s3 = std::sin(0.3 * M_PI), c3 = std::cos(0.3 * M_PI);
    const double s4 = std::sin(0.4 * M_PI), c4 = std::cos(0.4 * M_PI);
    struct Preset { kyV3dDouble eye, up; };
    // The eyes are unit vectors, the first about (0.769, 0.309, 0.559). An up vector must not lie
    // along its line of sight, so the two views along y use x as up. Model points are stored as
    // (y, z, x), which makes the view's y the model's z.
    const Preset presets[7] = {
        {{s3 * s4, c4, c3 * s4}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}},
        {{0, 0, -1}, {1, 0, 0}},             {{0, 0, 1}, {1, 0, 0}},  {{1, 0, 0}, {0, -1, 0}},
        {{-1, 0, 0}, {0, 1, 0}}};
    if (i >= 0 && i < 7)
        m_camera.lookAt(presets[i].eye, kyV3dDouble(0, 0, 0), presets[i].up);
    m_camera.fitToBox(m_camera.sceneBox.min, m_camera.sceneBox.max);
    repaintNow();
}

void kyGlWidget::zoomFit()
{
    if (!m_scene)
        return;
    kyBox3d box;
    box.makeEmpty();
    m_scene->updateBoundingBox(box);
    m_camera.sceneBox = kyBox3dDouble(kyV3dDouble(box.min.x, box.min.y, box.min.z),
                                      kyV3dDouble(box.max.x, box.max.y, box.max.z));
    m_camera.fitToBox(m_camera.sceneBox.min, m_camera.sceneBox.max);
    repaintNow();
}

// Renews only the scene box and leaves the camera alone, so hiding a part does not make the view
// jump. The next fit and the centre of a right-button rotation use the new box.
void kyGlWidget::onPartVisibilityChanged()
{
    if (!m_scene)
        return;
    kyBox3d box;
    box.makeEmpty();
    m_scene->updateBoundingBox(box);
    m_camera.sceneBox = kyBox3dDouble(kyV3dDouble(box.min.x, box.min.y, box.min.z),
                                      kyV3dDouble(box.max.x, box.max.y, box.max.z));
}

QImage kyGlWidget::grabImage()
{
    QImage image = grabFramebuffer();
    if (image.isNull())
        return image;
    // RGB32 has no alpha, so the picture is opaque whatever the frame buffer holds.
    return image.convertToFormat(QImage::Format_RGB32);
}

// The file name is fixed, so pictures for the same folder share one path. The path is handed out
// before the grab and is therefore set even when the grab or the writing then fails; it is cleared
// only when no folder was given. Both pointers may be null.
bool kyGlWidget::saveScreenshot(const QString& folder, QString* path, QString* error)
{
    if (folder.isEmpty()) {
        if (path)
            path->clear();
        if (error)
            *error = QStringLiteral("no folder was given for the picture");
        return false;
    }
    const QString file = QDir(folder).absoluteFilePath(QStringLiteral("shot.png"));
    if (path)
        *path = file;
    const QImage image = grabImage();
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("the view gave no picture");
        return false;
    }
    return kySafeFileWriter::writeImage(file, image, "PNG", -1, error);
}

void kyGlWidget::pixelToRay(float x, float y, kyV3d& origin, kyV3d& direction)
{
    // The camera learns the window height in resizeGL, which may not have run since the last size
    // change. A copy with the present height is used, so the member stays as it is.
    kyCamera c = m_camera;
    c.windowHeight = height();
    kyV3dDouble o, d;
    c.unprojectRay(x, y, o, d);
    origin = kyV3d(float(o.x), float(o.y), float(o.z));
    direction = kyV3d(float(d.x), float(d.y), float(d.z));
    direction.normalize();
}

// Turns a pixel offset into a camera pan by inverting viewport times projection. Only the first
// two columns are used, since an offset has no translation and no depth. If 800 pixels span 200
// units without perspective, m[0] is 0.25 and 40 pixels pan by 10 units. A matrix that cannot be
// inverted leaves the camera where it is.
void kyGlWidget::panByPixels(int dx, int dy)
{
    kyMatrix4x4Double vp, P, M, inv;
    viewportMatrix(vp, m_camera.activeViewport(), m_camera.windowHeight);
    m_camera.projectionMatrix(P);
    multiplyMatrix4x4Double(M, vp, P);
    if (!invertMatrix4x4Double(inv, M))
        return;
    const double* m = inv.m;
    m_camera.pan(kyV3dDouble(m[0] * dx + m[4] * dy, m[1] * dx + m[5] * dy, m[2] * dx + m[6] * dy));
}

// Lists, in ascending order, the scene vertices whose projections lie inside the lasso. The list
// is cleared first, so it is empty on each early return. The loop tests no depth, so vertices
// behind a surface are taken as well.
bool kyGlWidget::selectLassoNodes(int count, const float* points, QVector<int>& out)
{
    out.clear();
    if (!m_scene || count < 3 || !points)
        return false;
    const int n = m_scene->vertexCount;
    if (n <= 0 || !m_scene->positions)
        return false;
    const bool wait = n > 10000;
    if (wait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    // The lasso comes in window pixels and the vertices in view coordinates; both are brought to
    // normalized device coordinates so that they can be compared.
    std::vector<float> polygon(size_t(2) * count);
    for (int i = 0; i < count; ++i)
        m_camera.screenToNdc(points + 2 * i, &polygon[size_t(2) * i]);
    std::vector<float> ndc(size_t(2) * n);
    m_camera.projectPoints(m_scene->positions, n, ndc.data());
    kyPolygonLocator locator(count, polygon.data());
    for (int i = 0; i < n; ++i)
        if (locator.contains(ndc[size_t(2) * i], ndc[size_t(2) * i + 1]))
            out.append(i);
    if (wait)
        QApplication::restoreOverrideCursor();
    return !out.isEmpty();
}

// Sets up drawing in logical pixels with the origin at the top left. In a view of 800 x 600, pixel
// (400, 150) lands at x = 400 * 2 / 800 - 1 = 0 and y = 1 - 150 * 2 / 600 = 0.5. The projection is
// the identity, so the modelview matrix does the whole mapping. Each call needs its endOverlay2d,
// or the matrix and attribute stacks keep growing.
void kyGlWidget::beginOverlay2d()
{
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f)
        return;
    const double W = m_camera.viewportWidth, H = m_camera.viewportHeight;
    f->glMatrixMode(GL_PROJECTION);
    f->glPushMatrix();
    f->glLoadIdentity();
    f->glMatrixMode(GL_MODELVIEW);
    f->glPushMatrix();
    kyMatrix4x4Double m;
    m.m[0] = W > 0 ? 2.0 / W : 0.0;
    m.m[12] = -1.0;
    m.m[5] = H > 0 ? -2.0 / H : 0.0;
    m.m[13] = 1.0;
    f->glLoadMatrixd(m.m);
    f->glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT);
    f->glDisable(GL_DEPTH_TEST);
    f->glDisable(GL_LIGHTING);
}

void kyGlWidget::endOverlay2d()
{
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f)
        return;
    f->glPopAttrib();
    f->glMatrixMode(GL_PROJECTION);
    f->glPopMatrix();
    // The modelview stack is popped last so that the matrix mode is left on it, as the drawing
    // that follows in paintGL had it before the overlay.
    f->glMatrixMode(GL_MODELVIEW);
    f->glPopMatrix();
    f->glEnable(GL_DEPTH_TEST);
}

void kyGlWidget::initializeGL()
{
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f)
        return;
    f->glClearColor(backgroundColor.red() / 255.0f, backgroundColor.green() / 255.0f,
                    backgroundColor.blue() / 255.0f, backgroundColor.alpha() / 255.0f);
    f->glEnable(GL_DEPTH_TEST);
    // Faces turned away from the viewer are not drawn, so meshes must list their triangles
    // counter-clockwise as seen from outside.
    f->glEnable(GL_CULL_FACE);
    f->glCullFace(GL_BACK);
    f->glShadeModel(GL_SMOOTH);
    f->glEnable(GL_LIGHTING);
    f->glEnable(GL_LIGHT0);
    f->glEnable(GL_MULTISAMPLE);
    // Glyph ends are scaled unevenly by their frame; their normals are made
    // unit again so that they are lit like everything else.
    f->glEnable(GL_NORMALIZE);
    applyLightPosition();
    const GLfloat ambient[4] = {0, 0, 0, 1}, diffuse[4] = {1, 1, 1, 1}, specular[4] = {0, 0, 0, 1};
    f->glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    f->glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    f->glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    f->glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 48.0f);
    f->glEnable(GL_POINT_SMOOTH);
    f->glPointSize(6.0f);
    // Has to follow the white diffuse colour set above, which it replaces with the stored
    // intensity.
    applyLight();
    m_gizmo->setSize(0.5f);
}

// Sizes are logical pixels, the same units as the mouse positions; only setGlViewport scales them
// to device pixels.
void kyGlWidget::resizeGL(int w, int h)
{
    m_camera.viewportWidth = w;
    m_camera.viewportHeight = h;
    m_camera.windowHeight = h;
    m_camera.setActiveViewport(0, 0, w, h);
    setGlViewport(0, 0, w, h);
}

// One line object serves all overlay segments and is rebuilt for each. The coordinates are pixels,
// so calls belong between beginOverlay2d and endOverlay2d.
void kyGlWidget::drawOverlayLine(float x0, float y0, float x1, float y1)
{
    m_overlayLine->startX = x0;
    m_overlayLine->startY = y0;
    m_overlayLine->endX = x1;
    m_overlayLine->endY = y1;
    m_overlayLine->build();
    m_overlayLine->draw();
}

void kyGlWidget::paintGL()
{
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f)
        return;
    // The size may have changed without a resize call (a grab of a hidden
    // widget); the viewport always follows the widget.
    if (m_camera.viewportWidth != width() || m_camera.viewportHeight != height())
        resizeGL(width(), height());
    else
        setGlViewport(0, 0, width(), height());
    ++m_frames;
    // glClear obeys the colour mask, so writing alpha must be on again here or the clear would
    // leave the old alpha in the frame.
    f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The frame keeps the alpha it was cleared to: the see-through parts
    // blend, and the hole-colouring cones and stencil points carry an alpha
    // of their own. An alpha below opaque left in the frame makes its grab
    // (window pictures, screenshots) show other colours than the screen,
    // magenta over the plates.
    f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    kyMatrix4x4Double P, V;
    m_camera.projectionMatrix(P);
    m_camera.viewMatrix(V);
    f->glMatrixMode(GL_PROJECTION);
    f->glLoadMatrixd(P.m);
    f->glMatrixMode(GL_MODELVIEW);
    f->glLoadMatrixd(V.m);
    if (m_scene)
        m_scene->draw();
    if (m_rubberActive) {
        beginOverlay2d();
        const float x0 = m_rubberStart[0], y0 = m_rubberStart[1];
        const float x1 = m_rubberEnd[0], y1 = m_rubberEnd[1];
        drawOverlayLine(x0, y0, x1, y0);
        drawOverlayLine(x1, y0, x1, y1);
        drawOverlayLine(x1, y1, x0, y1);
        drawOverlayLine(x0, y1, x0, y0);
        endOverlay2d();
    }
    if (m_lassoActive && m_lassoCount > 0) {
        beginOverlay2d();
        for (int i = 0; i + 1 < m_lassoCount; ++i)
            drawOverlayLine(m_lasso[2 * i], m_lasso[2 * i + 1], m_lasso[2 * i + 2], m_lasso[2 * i + 3]);
        // The open end of the lasso runs from the last placed point to the pointer. With a single
        // point the loop above draws nothing and this is the only line.
        const int last = m_lassoCount - 1;
        drawOverlayLine(m_lasso[2 * last], m_lasso[2 * last + 1], float(m_lastMouse[0]),
                        float(m_lastMouse[1]));
        endOverlay2d();
    }
    m_gizmo->draw(gizmoShown);
    f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void kyGlWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    m_lastMouse[0] = pos.x();
    m_lastMouse[1] = pos.y();
    // The last mouse position is stored before the gizmo is asked, so it is up to date even when
    // the gizmo takes the press.
    if (m_gizmo && gizmoActive) {
        m_gizmo->mouseEvent(event);
        if (m_gizmo->dragState() != 0)
            return;
    }
    const Qt::MouseButtons held = event->buttons();
    // This does not end the handling: the same right press also stores the grab point for a camera
    // drag further down.
    if ((held & Qt::RightButton) && m_clickMode == kyCLICK_NODE_HOVER && m_hovered != -1)
        emit selectFast(m_hovered);
    if (held & Qt::LeftButton) {
        if (!m_scene)
            return;
        if (m_scene->editMode == 5) {
            kyV3d o, d;
            pixelToRay(pos.x(), pos.y(), o, d);
            emit clickGeo(o, d);
            m_scene->infoTextPosition[0] = float(pos.x());
            m_scene->infoTextPosition[1] = float(pos.y());
        }
        switch (m_clickMode) {
        case kyCLICK_NODE:
        case kyCLICK_NODE_HOVER:
            if (m_hovered != -1)
                emit selectNode(m_hovered);
            else
                emit selectedNothing();
            break;
        case kyCLICK_RECT:
            m_rubberEnd[0] = pos.x();
            m_rubberEnd[1] = pos.y();
            // The start corner is set only when no band is active; the end corner starts on the
            // pressed point, so a click without a drag gives a band of zero size.
            if (!m_rubberActive) {
                m_rubberActive = true;
                m_rubberStart[0] = pos.x();
                m_rubberStart[1] = pos.y();
            }
            break;
        case kyCLICK_LASSO: {
            m_lassoActive = true;
            // The first three presses always add a point, since fewer cannot enclose an area. From
            // then on a press near the first point closes the lasso: with the first at (100, 100),
            // a press at (102, 101) is 3 away and closes it, one at (103, 101) is 4 away and adds
            // a point. When the array is full, further points are dropped and the lasso stays open
            // until it is closed.
            if (m_lassoCount < 3) {
                m_lasso[2 * m_lassoCount] = pos.x();
                m_lasso[2 * m_lassoCount + 1] = pos.y();
                ++m_lassoCount;
            } else {
                const float manhattan =
                    std::fabs(pos.x() - m_lasso[0]) + std::fabs(pos.y() - m_lasso[1]);
                if (manhattan > 3.0f) {
                    if (m_lassoCount < maxLassoPoints) {
                        m_lasso[2 * m_lassoCount] = pos.x();
                        m_lasso[2 * m_lassoCount + 1] = pos.y();
                        ++m_lassoCount;
                    }
                } else {
                    QVector<int> inside;
                    selectLassoNodes(m_lassoCount, m_lasso, inside);
                    emit selectNodes(inside);
                    m_lassoActive = false;
                    m_lassoCount = 0;
                }
            }
            break;
        }
        case kyCLICK_RAY: {
            kyV3d o, d;
            pixelToRay(pos.x(), pos.y(), o, d);
            emit clickGeo(o, d);
            break;
        }
        case kyCLICK_NET_NODE:
            if (m_netIndex != -1 && m_netNode != -1)
                emit selectCalcNetNode(m_netIndex, m_netNode);
            break;
        case kyCLICK_NODE_OR_NET_NODE:
            // A net node wins over a hovered node. The one reported is reset to -1, so a second
            // press without a move between does not report it again.
            if (m_netIndex != -1 && m_netNode != -1) {
                emit selectCalcNetNode(m_netIndex, m_netNode);
                m_netIndex = m_netNode = -1;
            } else if (m_hovered != -1) {
                emit selectNode(m_hovered);
                m_hovered = -1;
            } else {
                emit selectedNothing();
            }
            break;
        default:
            break;
        }
    } else if (held & Qt::RightButton) {
        // Mode 0 rotates and keeps the grabbed point in eye coordinates; the other modes pan and
        // keep it relative to the eye. mouseMoveEvent relies on the same choice.
        if (rightDragMode == 0) {
            const kyV3dDouble w = m_camera.screenToWorld(pos.x(), pos.y());
            kyMatrix4x4Double V;
            m_camera.viewMatrix(V);
            m_grabPoint = w;
            V.transformPoint(m_grabPoint);
        } else {
            m_grabEye = m_camera.eye;
            const kyV3dDouble w = m_camera.screenToWorld(pos.x(), pos.y());
            m_grabPoint = kyV3dDouble(w.x - m_grabEye.x, w.y - m_grabEye.y, w.z - m_grabEye.z);
        }
    }
    repaintNow();
}

void kyGlWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_gizmo && gizmoActive) {
        m_gizmo->mouseEvent(event);
        if (m_gizmo->dragState() != 0)
            return;
    }
    if (m_clickMode == kyCLICK_RECT && m_rubberActive) {
        m_rubberActive = false;
        // The corners go out in drag order, not sorted: a drag up and to the left gives an end
        // smaller than the start.
        emit selectRect(m_rubberStart[0], m_rubberStart[1], m_rubberEnd[0], m_rubberEnd[1]);
    }
    m_lastMouse[0] = event->pos().x();
    m_lastMouse[1] = event->pos().y();
}

void kyGlWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_gizmo && gizmoActive) {
        m_gizmo->mouseEvent(event);
        if (m_gizmo->dragState() != 0)
            return;
    }
    const QPoint pos = event->pos();
    const Qt::MouseButtons held = event->buttons();
    if (held & Qt::LeftButton) {
        if (m_clickMode == kyCLICK_RECT) {
            m_rubberEnd[0] = pos.x();
            m_rubberEnd[1] = pos.y();
        }
    } else if (held & Qt::RightButton) {
        kyMatrix4x4Double V;
        m_camera.viewMatrix(V);
        const double* m = V.m;
        // Applies only the rotation of the view matrix, because these are differences between
        // points and must not pick up the translation.
        auto rotatePart = [m](const kyV3dDouble& v) {
            return kyV3dDouble(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                               m[2] * v.x + m[6] * v.y + m[10] * v.z);
        };
        if (rightDragMode == 0) {
            // A drag across the smaller side of the view turns the scene by pi. With a view of 200
            // x 100 units, moving 25 units turns it by 25 * pi / 100, or 45 degrees.
            const double s = std::min(m_camera.viewWidth(), m_camera.viewHeight());
            kyV3dDouble p = m_camera.screenToWorld(pos.x(), pos.y());
            V.transformPoint(p);
            const kyBox3dDouble& b = m_camera.sceneBox;
            const kyV3dDouble c((b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2);
            const kyV3dDouble d = rotatePart(kyV3dDouble(c.x - m_camera.centre.x, c.y - m_camera.centre.y,
                                                         c.z - m_camera.centre.z));
            // The rotation is enclosed by a pan to the middle of the scene box and the opposite
            // pan, so that the scene turns about its own middle rather than about the camera's
            // centre. The three calls must stay in this order.
            m_camera.pan(d);
            m_camera.rotate((p.y - m_grabPoint.y) * M_PI / s, -(p.x - m_grabPoint.x) * M_PI / s);
            m_camera.pan(kyV3dDouble(-d.x, -d.y, -d.z));
            // The grab point moves on with the pointer, so each move event applies only the step
            // since the last one.
            m_grabPoint = p;
        } else {
            const kyV3dDouble p = m_camera.screenToWorld(pos.x(), pos.y());
            // A pan shifts the eye and with it the world point under a resting pointer. Measuring
            // from the eye leaves only the pointer's own movement; the eye is therefore stored
            // again after the pan.
            const kyV3dDouble rel(p.x - m_grabEye.x, p.y - m_grabEye.y, p.z - m_grabEye.z);
            const kyV3dDouble delta = rotatePart(
                kyV3dDouble(m_grabPoint.x - rel.x, m_grabPoint.y - rel.y, m_grabPoint.z - rel.z));
            m_camera.pan(delta);
            m_grabPoint = rel;
            m_grabEye = m_camera.eye;
        }
        repaintNow();
    } else {
        if (!m_scene)
            return;
        if (m_clickMode == kyCLICK_LASSO) {
            const float manhattan = std::fabs(pos.x() - m_lasso[0]) + std::fabs(pos.y() - m_lasso[1]);
            setCursor(m_lassoActive && m_lassoCount >= 4 && manhattan < 3.0f ? Qt::CrossCursor
                                                                             : Qt::ArrowCursor);
        }
        const int old = m_hovered;
        m_hovered = -1;
        m_netIndex = m_netNode = -1;
        kyV3d o, d;
        pixelToRay(pos.x(), pos.y(), o, d);
        if (m_clickMode == kyCLICK_NODE_HOVER) {
            if (m_scene->fixtureModelsLoaded) {
                const int hit = m_scene->pickTermAtRay(o, d);
                if (hit >= 0)
                    m_hovered = hit;
                emit highlightNode(m_hovered);
                // The old node counts too: when the pointer leaves a node, one more frame is
                // needed to take its highlight away.
                if (m_hovered != -1 || old != -1)
                    repaintNow();
            }
        } else if (m_clickMode == kyCLICK_RAY) {
            const int hit = m_scene->pickTermAtRay(o, d);
            m_hovered = hit >= 0 ? hit : -1;
            emit highlightNode(m_hovered);
        }
    }
    m_lastMouse[0] = pos.x();
    m_lastMouse[1] = pos.y();
}

void kyGlWidget::wheelEvent(QWheelEvent* event)
{
    double f = reverseWheel ? wheelZoomFactor : 1.0 / wheelZoomFactor;
    const QPoint delta = event->angleDelta();
    // Without a scene, or when the wheel moves mainly sideways, the event is ignored so that Qt
    // offers it to the parent widget.
    if (!m_scene || delta.y() == 0 || std::abs(delta.x()) > std::abs(delta.y())) {
        event->ignore();
        return;
    }
    const QPoint pointer = mapFromGlobal(event->globalPosition().toPoint());
    double cx = 0, cy = 0;
    m_camera.projectPoint(m_camera.centre, cx, cy);
    // The pointer's offset from the pixel of the camera's centre. The zoom is enclosed by a pan
    // over this offset and the pan back, so that it works about the pointer. panByPixels rebuilds
    // its matrices at each call, so the way back is converted with the camera as it is after the
    // zoom.
    const int dx = pointer.x() - int(std::floor(cx + 0.5));
    const int dy = pointer.y() - int(std::floor(cy + 0.5));
    if (delta.y() < 0)
        f = 1.0 / f;
    panByPixels(dx, dy);
    m_camera.zoom(f);
    panByPixels(-dx, -dy);
    repaintNow();
    event->accept();
}

// With wire set, triangles and lines are exchanged, so either the solid or the wire frame is
// drawn; without it only the triangles are switched and the lines keep their state. The flag flips
// even without a scene.
void kyGlWidget::onActionSolidWire(bool wire)
{
    const bool was = solidFlag;
    solidFlag = !solidFlag;
    if (!m_scene)
        return;
    int flags = m_scene->drawFlags();
    if (was) {
        flags &= ~kyGlGeo::TRIANGLES;
        if (wire)
            flags |= kyGlGeo::LINES;
    } else {
        flags |= kyGlGeo::TRIANGLES;
        if (wire)
            flags &= ~kyGlGeo::LINES;
    }
    m_scene->setDrawFlags(flags);
    repaintNow();
}

// Has the same effect as the other overload with wire false.
void kyGlWidget::onActionSolidWire()
{
    const bool was = solidFlag;
    solidFlag = !solidFlag;
    if (!m_scene)
        return;
    int flags = m_scene->drawFlags();
    flags = was ? (flags & ~kyGlGeo::TRIANGLES) : (flags | kyGlGeo::TRIANGLES);
    m_scene->setDrawFlags(flags);
    repaintNow();
}

void kyGlWidget::onActionVectorVis()
{
    vectorFlag = !vectorFlag;
    repaintNow();
}

void kyGlWidget::onActionLighting()
{
    lightingFlag = !lightingFlag;
    withContext([this] {
        QOpenGLFunctions_1_1* f = kyGlFunctions();
        if (!f)
            return;
        // With lighting off the light gives full ambient and no diffuse, so surfaces show an even
        // colour without shading; GL_LIGHTING itself stays enabled.
        const GLfloat on[4] = {1, 1, 1, 1}, off[4] = {0, 0, 0, 1};
        f->glLightfv(GL_LIGHT0, GL_AMBIENT, lightingFlag ? off : on);
        f->glLightfv(GL_LIGHT0, GL_DIFFUSE, lightingFlag ? on : off);
        f->glLightfv(GL_LIGHT0, GL_SPECULAR, off);
    });
    repaintNow();
}
