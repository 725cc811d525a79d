#pragma once
// The 3-D view widget. It owns the current scene; its camera, mouse modes,
// picking and signals come with the view widget's own code.

#include <QOpenGLWidget>

class kyNetScene;

class kyGlWidget : public QOpenGLWidget
{
    Q_OBJECT
public:
    explicit kyGlWidget(QWidget* parent = nullptr);
    ~kyGlWidget() override;

    kyNetScene* scene() const { return m_scene; }
    // Deletes the previous scene and takes ownership of the new one (may be null).
    void setScene(kyNetScene* scene);

private:
    kyNetScene* m_scene = nullptr;
};
