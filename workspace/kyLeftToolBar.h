#pragma once
// The view toolbar at the left edge of the main window: the mouse drag mode,
// the camera presets and camera files, the projection, zoom to fit, the result
// texture and scale modes, the display switches, and the tools that work on
// the project as a whole (initial gap from the stencil points, verification
// of an arrangement over a gap folder, fastener forces over a gap folder).
// Until the first project is opened every action is off. Once a project is
// closed (or a failed open closed it) the tools that work on a project go
// off again; the camera tools and camera files stay on.

#include <QToolBar>

class QAction;
class QActionGroup;
class QContextMenuEvent;
class kyGlWidget;

class kyLeftToolBar : public QToolBar
{
    Q_OBJECT
public:
    // The actions in toolbar order.
    enum ActionId {
        CameraRotate, CameraPan, CameraSave, CameraLoad, CameraIsometric, CameraFront, CameraBack, CameraTop,
        CameraBottom, CameraLeft, CameraRight, Projection, ZoomFit, NoTexture, TextureRainbow, TextureBinary,
        RainbowBalls, Vectors, GlobalScale, LocalScale, UserScale, DisplayInfo, MonitorPoints, InterpInitGap,
        VerifyGapArrange, CalcForces,
        ActionCount
    };

    explicit kyLeftToolBar(QWidget* parent = nullptr);
    ~kyLeftToolBar() override;

    QAction* action(ActionId id) const { return m_actions[id]; }
    QActionGroup* mouseDragGroup() const { return m_dragGroup; }
    QActionGroup* orientationGroup() const { return m_orientationGroup; }
    // The toolbar of the display and gap-cloud tools ("No texture" on).
    QToolBar* displayBar() const { return m_displayBar; }

public slots:
    void onActionFasteningInfo();
    void onActionMonitorPoints();
    void onActionInterpInitGap();
    void onActionRunCFEM();
    void onActionVerifyGapArrange();
    void onActionCalcForces();
    void onActionCalc3DForces();
    void onNewScene();
    // No project open any more: the tools that need one go off.
    void onNoProject();

protected:
    // Right clicks open no menu over the toolbar.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void createAction(ActionId id);
    kyGlWidget* view() const;

    QAction* m_actions[ActionCount] = {};
    QActionGroup* m_dragGroup = nullptr;
    QActionGroup* m_orientationGroup = nullptr;
    QToolBar* m_displayBar = nullptr;
    QWidget* m_mainWindow = nullptr;
};
