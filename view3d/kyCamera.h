#pragma once
// The viewing model of the 3-D view: a plain record held by value (by the view
// widget and twice by the axis gizmo). The camera frame is centred on the
// look-at point; the view extents describe what is visible in the plane through
// the centre, in the orthographic and in the perspective projection alike.
//
// The operations that work in window pixels use the camera's active viewport
// (x, y, width, height in window pixels, y up from the bottom as in OpenGL)
// instead of reading the OpenGL state: the view widget sets it with every
// resize and the gizmo sets its corner square on its own camera. So the camera
// needs no OpenGL context at all. Window coordinates have their origin at the
// top-left corner, y downwards; the window height makes the flip.

#include "common/kyBox3dDouble.h"
#include "common/kyMatrix4x4Double.h"
#include "common/kyV3dDouble.h"

class QIODevice;
class kyMatrix4x4;
class kyV3d;

class kyCamera
{
public:
    static constexpr int fileSize = 97;

    kyCamera();

    void lookAt(const kyV3dDouble& eye, const kyV3dDouble& centre, const kyV3dDouble& up);
    // The extents widened to the viewport's aspect ratio (W' and H').
    double viewWidth() const;
    double viewHeight() const;
    // Distance of the eye from the centre plane in the perspective projection.
    double perspectiveDistance() const;

    void cameraMatrix(kyMatrix4x4Double& out);
    void viewMatrix(kyMatrix4x4Double& out);
    void projectionMatrix(kyMatrix4x4Double& out) const;

    void unprojectRay(double x, double y, kyV3dDouble& origin, kyV3dDouble& direction);
    void screenToNdc(const float in[2], float out[2]) const;
    void ndcToScreen(const float in[2], float out[2]) const;
    // True (and the window position) when the point falls strictly inside the view.
    bool projectPoint(const kyV3dDouble& p, double& x, double& y);
    // NDC x and y of each point, without clipping.
    void projectPoints(const kyV3d* points, int count, float* out);
    void projectModelPoints(const kyMatrix4x4& model, const kyV3d* points, int count, float* out);
    // World point under the pixel in the plane through the centre.
    kyV3dDouble screenToWorld(int x, int y);

    void pan(const kyV3dDouble& offset);
    void rotate(double aboutSide, double aboutUp);
    void zoom(double factor);
    void fitToBox(const kyV3dDouble& minimum, const kyV3dDouble& maximum);

    // The 97-byte camera file. save: false when the device does not take all
    // bytes. load: false, with the camera unchanged, when fewer than 97 bytes
    // can be read.
    bool save(QIODevice& device) const;
    bool load(QIODevice& device);

    // Viewport used by the pixel operations (see above).
    void setActiveViewport(int x, int y, int width, int height);
    const int* activeViewport() const { return m_viewport; }

    kyV3dDouble eye{0.0, 0.0, -1.0};
    kyV3dDouble centre{0.0, 0.0, 0.0};
    kyV3dDouble up{0.0, 1.0, 0.0};
    kyV3dDouble side{1.0, 0.0, 0.0};
    kyV3dDouble back{0.0, 0.0, 1.0};
    double extentWidth = 1.0;  // minimum visible width in the centre plane
    double extentHeight = 1.0; // minimum visible height
    double eyeDistance = 1.0;
    kyBox3dDouble sceneBox{kyV3dDouble(1e20, 1e20, 1e20), kyV3dDouble(-1e20, -1e20, -1e20)};
    int viewportWidth = 800;
    int viewportHeight = 600;
    int windowHeight = 600;
    double focalLength = 50.0;
    bool perspective = false;

    bool matricesDirty() const { return m_dirty; }

private:
    void updateMatrices();
    void projectionTimesView(kyMatrix4x4Double& out);

    kyMatrix4x4Double m_camera;
    kyMatrix4x4Double m_view;
    bool m_dirty = false;
    int m_viewport[4] = {0, 0, 800, 600};
};
