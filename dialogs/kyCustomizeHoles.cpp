#include "kyCustomizeHoles.h"

#include "kyDialogSupport.h"

#include "assembly/kyNetScene.h"

kyCustomizeHoles::kyCustomizeHoles()
{
    setupUi(this);
    const kyNetScene* scene = dialogScene();
    m_spinScale->setValue(scene ? scene->holeScale : 0.6);
    m_fastScale->setValue(scene ? scene->fixtureShapes.drawScale : 0.6);
    using Real = QOverload<double>;
    connect(m_spinScale, Real::of(&QDoubleSpinBox::valueChanged), this, &kyCustomizeHoles::onChangedScale);
    connect(m_fastScale, Real::of(&QDoubleSpinBox::valueChanged), this, &kyCustomizeHoles::onChangedFastScale);
    connect(m_moveHoles, Real::of(&QDoubleSpinBox::valueChanged), this, &kyCustomizeHoles::onChangedMovement);
    connect(m_comboPart, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &kyCustomizeHoles::onChangedPartId);
    connect(m_moveButton, &QPushButton::pressed, this, &kyCustomizeHoles::onMoveHoles);
    shift = 0.0f;
    m_moveHoles->setValue(0.0);
    if (scene) {
        m_comboPart->clear();
        for (int i = 0; i < scene->project.partCount; ++i)
            m_comboPart->addItem(scene->getPartName(i));
    }
    m_comboPart->setCurrentIndex(-1);
}

void kyCustomizeHoles::onChangedScale(double value)
{
    if (kyNetScene* scene = dialogScene()) {
        scene->createHoleMarkers(float(value));
        repaintDialogView();
    }
}

void kyCustomizeHoles::onChangedFastScale(double value)
{
    if (kyNetScene* scene = dialogScene()) {
        scene->fixtureShapes.drawScale = float(value);
        repaintDialogView();
    }
}

void kyCustomizeHoles::onChangedMovement(double value)
{
    m_moveHoles->setValue(value);
}

void kyCustomizeHoles::onChangedPartId()
{
    shift = 0.0f;
    m_moveHoles->setValue(0.0);
}

void kyCustomizeHoles::onMoveHoles()
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return;
    shift = float(m_moveHoles->value());
    const int part = m_comboPart->currentIndex();
    if (part >= 0 && part < scene->project.partCount)
        scene->moveSelectedHoles(part, shift);
    repaintDialogView();
}
