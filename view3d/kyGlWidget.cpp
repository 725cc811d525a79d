#include "kyGlWidget.h"

#include "assembly/kyNetScene.h"

kyGlWidget::kyGlWidget(QWidget* parent)
    : QOpenGLWidget(parent)
{
}

kyGlWidget::~kyGlWidget()
{
    delete m_scene;
}

void kyGlWidget::setScene(kyNetScene* scene)
{
    if (scene == m_scene)
        return;
    delete m_scene;
    m_scene = scene;
}
