/*
 * Sets the drawing scales of holes and fixtures and shifts the selected holes on a chosen part.
 * The scales take effect as they are edited, but a move happens only when its button is pressed.
 * Until then the shift stays in its spin box, and choosing another part resets it to 0.
 * onMoveHoles() checks part and shift first, then lets the scene move the holes and reports the
 * outcome.
 */
#include "kyCustomizeHoles.h"

#include "kyDialogSupport.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "common/kyCounted.h"
#include "common/kyMainServices.h"
#include "common/kyMessageText.h"
#include "common/kyPromptService.h"

#include <cmath>

kyCustomizeHoles::kyCustomizeHoles()
{
    setupUi(this);
    const kyNetScene* scene = dialogScene();
    // Both scales show 0.6 when there is no scene.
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
    // The first addItem() on an empty combo box selects entry 0 by itself. Going back to -1 leaves
    // no part chosen, so the user has to pick one before a move. The signals are already connected
    // here, but onChangedPartId() only sets the shift to 0, which it is already.
    m_comboPart->setCurrentIndex(-1);
}

void kyCustomizeHoles::onChangedScale(double value)
{
    if (kyNetScene* scene = dialogScene()) {
        // Hole markers are created anew for the new scale, while onChangedFastScale() only stores
        // its value and repaints.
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
    // Writes back the value the box already holds. An unchanged value emits no signal, so this
    // does not recurse; the member shift is not touched until the button is pressed.
    m_moveHoles->setValue(value);
}

void kyCustomizeHoles::onChangedPartId()
{
    // A shift entered for one part must not carry over to the next.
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
    const QString title = tr("Move holes");
    // Each outcome is said: no part, no shift, no selected hole of the part,
    // or how many holes moved.
    if (part < 0 || part >= scene->project.partCount) {
        prompts().information(this, title, tr("Choose the part whose holes move: no hole was moved."));
        return;
    }
    // The absolute value is tested, so negative shifts are allowed: -0.5 moves the holes, 0 does
    // not.
    if (std::fabs(shift) < 1e-5f) {
        prompts().information(this, title, tr("The shift is 0: no hole was moved."));
        return;
    }
    const QVector<kyHoleTerm*> selected = scene->selectedHoles();
    // Counts the selected holes that go through the part, for the message below. With 5 selected
    // and 3 of them through the part, the report says 3.
    int moving = 0;
    for (const kyHoleTerm* h : selected)
        moving += h->partIndices.contains(part) ? 1 : 0;
    // No selected hole at all is said by the move itself.
    scene->moveSelectedHoles(part, shift);
    // With an empty selection neither branch runs, so the user does not get a second message.
    if (!selected.isEmpty() && moving == 0)
        prompts().information(this, title,
                              tr("None of the selected holes goes through %1: no hole was moved.")
                                  .arg(scene->getPartName(part)));
    else if (moving > 0)
        mainServices().reportDone(kyMessageText(tr("Moved %1 of %2 by %3 along the hole's normal"))
                                      .arg(counted(moving, QStringLiteral("hole")), scene->getPartName(part),
                                           kyMessageText::number(double(shift))));
    repaintDialogView();
}
