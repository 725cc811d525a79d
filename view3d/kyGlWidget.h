#pragma once
// The 3-D view: owns the scene of the open project, a camera and the axis
// gizmo; sets up OpenGL, draws the scene and its 2-D overlays on every repaint
// and turns mouse input into camera motion and selection signals.
//
// Pixel sizes: the camera, the mouse and the overlays work in the widget's
// logical pixels; the OpenGL viewport is set in device pixels (logical x the
// device-pixel ratio) by setGlViewport, the one place that converts.

#include "common/kyLogType.h"
#include "common/kyV3d.h"
#include "view3d/kyCamera.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QOpenGLWidget>
#include <QVector>

class kyGlAxisGizmo;
class kyGlLine2d;
class kyGlScene;

// What a left click does.
enum kyGlMouseClickMode {
    kyCLICK_NODE = 0,
    kyCLICK_RECT = 1,
    kyCLICK_LASSO = 2,
    kyCLICK_NODE_HOVER = 12,
    kyCLICK_RAY = 13,
    kyCLICK_NET_NODE = 14,
    kyCLICK_NODE_OR_NET_NODE = 15
};

class kyGlWidget : public QOpenGLWidget
{
    Q_OBJECT
public:
    static constexpr int maxLassoPoints = 31;

    explicit kyGlWidget(QWidget* parent = nullptr);
    ~kyGlWidget() override;

    QSize sizeHint() const override { return QSize(400, 400); }
    QSize minimumSizeHint() const override { return QSize(50, 50); }

    kyGlScene* scene() const { return m_scene; }
    // Deletes the previous scene and takes ownership of the new one (may be null).
    void setScene(kyGlScene* scene);

    // Per-notch wheel factor of a settings value 3..100 (0.9 outside).
    static double wheelZoomCoefficient(int value);
    void setWheelZoomCoefficient(int value) { wheelZoomFactor = wheelZoomCoefficient(value); }
    void setLightIntensity(float intensity);
    // Position of light 0 in eye coordinates (w 0: a directional light from
    // that direction); applied now when there is a context, else at set-up.
    void setLightPosition(float x, float y, float z, float w);
    void setBackgroundColor(const QColor& colour);
    void setCameraOrientation(int preset);
    void zoomFit();
    // Writes the frame as "shot.png" into the folder given (never the
    // current folder: an empty folder is refused); path (when given)
    // receives the file's whole path, error why it could not be written.
    bool saveScreenshot(const QString& folder, QString* path = nullptr, QString* error = nullptr);
    // The frame without alpha; a null image without an OpenGL context.
    QImage grabImage();
    void pixelToRay(float x, float y, kyV3d& origin, kyV3d& direction);
    void panByPixels(int dx, int dy);
    bool selectLassoNodes(int count, const float* points, QVector<int>& out);
    // 2-D drawing in window pixels; every begin needs its end.
    void beginOverlay2d();
    void endOverlay2d();
    void updateCameraFromAngles();
    // The immediate repaint: paints now when the widget is on screen; otherwise
    // the next grab draws the current state anyway.
    void repaintNow();

    // Sets the OpenGL viewport from logical pixels (y up from the bottom) and
    // records it as the active viewport. Needs the context current.
    void setGlViewport(int x, int y, int w, int h);
    const int* activeViewport() const { return m_activeViewport; }

    kyCamera& camera() { return m_camera; }
    kyGlAxisGizmo* gizmo() const { return m_gizmo; }
    int clickMode() const { return m_clickMode; }
    void setClickMode(int mode) { m_clickMode = mode; }
    int hoveredIndex() const { return m_hovered; }
    int lassoCount() const { return m_lassoCount; }
    bool lassoActive() const { return m_lassoActive; }
    bool rubberBandActive() const { return m_rubberActive; }
    void setNetNode(int net, int node) { m_netIndex = net; m_netNode = node; }
    // Number of frames drawn so far.
    int framesDrawn() const { return m_frames; }

    bool gizmoShown = false;
    bool gizmoActive = false;
    int rightDragMode = 0; // 0 orbit, 1 pan
    float orbitCentre[3] = {0.0f, 0.0f, 0.0f};
    float orbitRadius = 1.0f;
    float orbitPolar = 1.5707964f;
    float orbitAzimuth = 0.0f;
    bool reverseWheel = false;
    double wheelZoomFactor = 0.9;
    float lightIntensity = 1.0f;
    float spotDirection[4] = {0.0f, 0.0f, -1.0f, 0.0f};
    float lightPosition[4] = {0.5f, 5.0f, 7.0f, 0.0f};
    QColor backgroundColor = QColor(0, 0, 255, 255);
    bool solidFlag = true;
    bool lightingFlag = true;
    bool ballsFlag = false;
    bool vectorFlag = false;
    bool initialSolidWireCheck = true;
    bool initialLightingCheck = true;
    bool separateJunction = false;

signals:
    void clickGeo(kyV3d& origin, kyV3d& direction);
    void selectNode(int index);
    // A left click in a mode that picks holes and terms found none under
    // the cursor.
    void selectedNothing();
    void selectFast(int index);
    void selectCalcNetNode(int net, int node);
    void selectNodes(QVector<int> indices);
    void highlightNode(int index);
    void highlightNetNode(int net, int node);
    void selectElement(int index);
    void selectGroup(int index);
    void selectPart(int index);
    void selectRect(float x0, float y0, float x1, float y1);
    void sigLoadingStart();
    void sigLoadingStop();
    void sigLoadingSet(int value);
    void sigAddLogString(QString text, kyLogType kind);
    void mouseClickModeChanged(int mode);
    void lookAtModelNode(int node);
    void lookAtNetNode(int net, int node);

public slots:
    void onActionSolidWire(bool wire);
    void onActionSolidWire();
    void onActionVectorVis();
    void onActionLighting();
    void onPartVisibilityChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    // The widgets laid over the picture (the labels at fixtures, monitor
    // points and the explored point): the area one leaves (moved, shrunk,
    // hidden, emptied or deleted) is painted again from the window. The
    // view's own update renders its picture only: the window keeps what it
    // last showed of a child of the view where no child stands any more, so
    // a label switched off stayed drawn until something else repainted the
    // window there.
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Notes where the child now stands and has the area it left painted
    // again.
    void overlayChanged(QWidget* child);
    void repaintBehindOverlay(const QRegion& area);
    void applyLight();
    void applyLightPosition();
    void drawOverlayLine(float x0, float y0, float x1, float y1);
    // Runs fn with the widget's context current, when there is one.
    template <typename Fn> void withContext(Fn fn);

    kyGlScene* m_scene = nullptr;
    kyCamera m_camera;
    kyGlAxisGizmo* m_gizmo = nullptr;
    kyGlLine2d* m_overlayLine = nullptr;
    int m_lastMouse[2] = {0, 0};
    int m_clickMode = 5;
    bool m_rubberActive = false;
    float m_rubberStart[2] = {0, 0};
    float m_rubberEnd[2] = {0, 0};
    kyV3dDouble m_grabEye;
    kyV3dDouble m_grabPoint;
    bool m_lassoActive = false;
    int m_lassoCount = 0;
    float m_lasso[2 * (maxLassoPoints + 1)] = {};
    int m_hovered = -1;
    int m_netIndex = -1;
    int m_netNode = -1;
    int m_activeViewport[4] = {0, 0, 0, 0};
    int m_frames = 0;
    // Where each overlay child stands while it shows.
    QHash<QObject*, QRect> m_overlayAreas;
};
