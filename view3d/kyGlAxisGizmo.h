#pragma once
// The orientation gizmo in a 150 x 150 pixel square at the top-right corner of
// the view: a sphere, three arrows along the view frame's axes with the letters
// of the model axes, and three quarter-ring handles. Dragging an arrow moves
// the view along its axis, dragging a ring turns the view about an axis through
// the middle of the scene box, a click on the sphere fits the scene.

#include "view3d/kyCamera.h"

class QMouseEvent;
class kyGlCone;
class kyGlLine;
class kyGlPie;
class kyGlQuad2d;
class kyGlSphere;
class kyGlWidget;

class kyGlAxisGizmo
{
public:
    static constexpr int cornerSize = 150;

    explicit kyGlAxisGizmo(kyGlWidget* view);
    ~kyGlAxisGizmo();
    kyGlAxisGizmo(const kyGlAxisGizmo&) = delete;
    kyGlAxisGizmo& operator=(const kyGlAxisGizmo&) = delete;

    // Builds the meshes for size s (nothing when s is the current size) and
    // loads the letters in any case.
    void setSize(float s);
    void loadLetterTextures();
    // Draws into the corner viewport; with shown false only the viewport set-up
    // and restore happen. Needs the view's context current.
    void draw(bool shown);
    // Press, move and release alike; the view reads dragState() afterwards.
    void mouseEvent(QMouseEvent* event);

    int dragState() const { return m_drag; }
    int hoveredArrow() const { return m_hoveredArrow; }
    int hoveredRing() const { return m_hoveredRing; }
    bool sphereHovered() const { return m_sphereHovered == 1; }
    float size() const { return m_size; }
    kyGlLine* tube(int i) const { return m_tubes[i]; }
    kyGlCone* cone(int i) const { return m_cones[i]; }
    kyGlPie* ring(int i) const { return m_rings[i]; }
    kyGlSphere* sphere() const { return m_sphere; }
    kyGlQuad2d* letter(int i) const { return m_letters[i]; }
    kyCamera& gizmoCamera() { return m_camera; }
    // The ring draw order for the current gizmo camera (rings facing away last).
    void ringOrder(int order[3]) const;

private:
    void resetColours();
    void placeGizmoCamera();
    void hoverTest(const kyV3dDouble& origin, const kyV3dDouble& direction);
    void startRingDrag(int x, int y);

    kyGlWidget* m_view;
    kyGlLine* m_tubes[3] = {};
    kyGlCone* m_cones[3] = {};
    kyGlSphere* m_sphere = nullptr;
    kyGlPie* m_rings[3] = {};
    kyGlQuad2d* m_letters[3] = {};
    int m_drag = 0;
    int m_hoveredArrow = -1;
    int m_hoveredRing = -1;
    int m_sphereHovered = -1;
    float m_ringHit[3] = {0, 0, 0};
    kyCamera m_snapshot;
    double m_ringStart = 0.0;
    float m_ringA[2] = {0, 0};
    float m_ringB[2] = {0, 0};
    float m_size = 0.0f;
    kyCamera m_camera;
    kyV3dDouble m_grabEye;
    kyV3dDouble m_grabOffset;
    // Left-button state of the previous event; unset before the first event.
    int m_leftWasDown = -1;
};
