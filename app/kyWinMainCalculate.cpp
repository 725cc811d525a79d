// The Calculate action and the actions that choose how the results are shown
// (texture, balls, scale, result field, range editors).

#include "kyWinMain.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNetSet.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"
#include "workspace/kyWinWork.h"

#include <QAction>
#include <QLineEdit>

#include <cmath>

namespace {

QString rangeText(float value)
{
    return QString::number(double(value), 'f', 3);
}

} // namespace

bool kyWinMain::calculate()
{
    kyNetScene* scene = currentScene();
    if (!scene || !scene->calcOutdated)
        return true;
    kyCalcNetSet* nets = scene->getCalcNetSet();
    if (!nets) {
        noteFailure(tr("Calculation failed: the project has no calculation nets"));
        return false;
    }
    if (!nets->computeNets()) {
        noteFailure(tr("Calculation failed: ")
                    + (nets->lastMessage.isEmpty() ? tr("a net could not be solved") : nets->lastMessage));
        return false;
    }
    return true;
}

void kyWinMain::onActionCalculate()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    setCalcState(2);
    if (toolBar)
        toolBar->repaint();
    const bool solved = calculate();

    // A field shown in the user scale before any range was set for it takes
    // the range of its results, so that the colours spread over the result
    // instead of the placeholder range.
    const int f = scene->displayedField;
    if (solved && !scene->calcOutdated && scene->scaleMode == kySCALE_USER && scene->adoptUserRange(f)) {
        const bool updating = updatingRangeEditors;
        updatingRangeEditors = true;
        setUserRangeEditors(f);
        updatingRangeEditors = updating;
    }

    // The result display. The ball displays need the view's drawing
    // context and come with it; the parts are recoloured here.
    if (f < kyFIELD_MEAN_FORCE && !glWidget->ballsFlag)
        scene->recolourParts();

    // A failed calculation leaves the inputs changed since the last good
    // one: the indicator says so instead of claiming the results are current.
    setCalcState(solved && !scene->calcOutdated ? 0 : 1);
    if (scene->scaleMode == kySCALE_GLOBAL && f < kyFIELD_FORCE_IN_NODES)
        setRangeEditorsFromGlobalScale();
    else if (scene->scaleMode == kySCALE_LOCAL && f < kyFIELD_FORCE_IN_NODES && scene->visualizationMode == 0)
        setRangeEditorsFromLocalScale();
    onGapScaleVis(scene->legendShown);
    if (workPanel)
        workPanel->updateMonitorValues();
    glWidget->update();
}

void kyWinMain::onActionNoTexture()
{
    setTextureActions(kyTEXTURE_NONE);
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    scene->textureMode = kyTEXTURE_NONE;
    scene->recolourParts();
    glWidget->update();
}

void kyWinMain::onActionTextureRainbow()
{
    setTextureActions(kyTEXTURE_RAINBOW);
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    scene->textureMode = kyTEXTURE_RAINBOW;
    onActionCalculate();
}

void kyWinMain::onActionTextureBinary()
{
    setTextureActions(kyTEXTURE_BINARY);
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    scene->textureMode = kyTEXTURE_BINARY;
    onActionCalculate();
}

void kyWinMain::onActionBallsRainbow()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    glWidget->ballsFlag = !glWidget->ballsFlag;
    scene->paintPartsPlainColour();
    onActionCalculate();
}

void kyWinMain::setTextureActions(int mode)
{
    leftToolBar->action(kyLeftToolBar::NoTexture)->setChecked(mode == kyTEXTURE_NONE);
    leftToolBar->action(kyLeftToolBar::TextureRainbow)->setChecked(mode == kyTEXTURE_RAINBOW);
    leftToolBar->action(kyLeftToolBar::TextureBinary)->setChecked(mode == kyTEXTURE_BINARY);
}

void kyWinMain::setScaleActions(int mode)
{
    leftToolBar->action(kyLeftToolBar::GlobalScale)->setChecked(mode == kySCALE_GLOBAL);
    leftToolBar->action(kyLeftToolBar::LocalScale)->setChecked(mode == kySCALE_LOCAL);
    leftToolBar->action(kyLeftToolBar::UserScale)->setChecked(mode == kySCALE_USER);
    boundEdit->setEnabled(true);
    minEdit->setEnabled(mode == kySCALE_USER);
    maxEdit->setEnabled(mode == kySCALE_USER);
}

void kyWinMain::setUserRangeEditors(int field)
{
    kyNetScene* scene = currentScene();
    if (!scene || field < 0 || field >= kyFIELD_COUNT)
        return;
    maxEdit->setText(rangeText(scene->userMaximum[field]));
    minEdit->setText(rangeText(scene->userMinimum[field]));
}

void kyWinMain::onActionGlobalScale()
{
    setScaleActions(kySCALE_GLOBAL);
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    scene->scaleMode = kySCALE_GLOBAL;
    if (scene->displayedField >= kyFIELD_FORCE_IN_NODES) {
        setRangeEditors(m_shownMinimum, m_shownMaximum);
        return;
    }
    onActionCalculate();
    setRangeEditorsFromGlobalScale();
}

void kyWinMain::onActionLocalScale()
{
    setScaleActions(kySCALE_LOCAL);
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    scene->scaleMode = kySCALE_LOCAL;
    if (scene->displayedField >= kyFIELD_FORCE_IN_NODES) {
        setRangeEditors(m_shownMinimum, m_shownMaximum);
        return;
    }
    onActionCalculate();
    setRangeEditorsFromLocalScale();
}

void kyWinMain::onActionUserScale()
{
    setScaleActions(kySCALE_USER);
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    scene->scaleMode = kySCALE_USER;
    if (scene->displayedField >= kyFIELD_FORCE_IN_NODES) {
        setRangeEditors(m_shownMinimum, m_shownMaximum);
        return;
    }
    onActionCalculate();
    setUserRangeEditors(scene->displayedField);
    onGapScaleVis(scene->legendShown);
}

void kyWinMain::onActionVisualizeDisplacementIndex(int field)
{
    kyNetScene* scene = currentScene();
    if (!scene || field < 0 || field >= kyFIELD_COUNT)
        return;
    scene->displayedField = kyResultField(field);
    if (field >= kyFIELD_FORCE_IN_NODES) {
        setRangeEditors(m_shownMinimum, m_shownMaximum);
        return;
    }
    onActionCalculate();
    updatingRangeEditors = true;
    if (scene->scaleMode == kySCALE_USER) {
        setUserRangeEditors(field);
        boundEdit->setText(rangeText(scene->binaryThreshold[field]));
    } else if (scene->scaleMode == kySCALE_GLOBAL) {
        setRangeEditorsFromGlobalScale();
    } else {
        setRangeEditorsFromLocalScale();
    }
    onGapScaleVis(scene->legendShown);
    updatingRangeEditors = false;
}

void kyWinMain::setRangeEditors(float minimum, float maximum)
{
    maxEdit->setText(rangeText(maximum));
    minEdit->setText(rangeText(minimum));
}

void kyWinMain::setRangeEditorsFromGlobalScale()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const int f = scene->displayedField;
    if (f < kyFIELD_MEAN_FORCE) {
        maxEdit->setText(rangeText(scene->maxGapInNets(f)));
        minEdit->setText(rangeText(scene->minGapInNets(f)));
    } else {
        // The per-hole force lists and the node-force and distance displays
        // fill these fields when they are shown.
        maxEdit->setText(rangeText(0.0f));
        minEdit->setText(rangeText(0.0f));
    }
}

void kyWinMain::setRangeEditorsFromLocalScale()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const int f = scene->displayedField;
    if (f < kyFIELD_MEAN_FORCE) {
        float minimum = 0.0f, maximum = 0.0f;
        scene->localFieldRange(f, minimum, maximum);
        maxEdit->setText(rangeText(maximum));
        minEdit->setText(rangeText(minimum));
    } else {
        maxEdit->setText(rangeText(0.0f));
        minEdit->setText(rangeText(0.0f));
    }
}

namespace {

enum RangeEditor { MinimumEditor, MaximumEditor, BoundEditor };

} // namespace

static void finishRangeEdit(kyWinMain* window, RangeEditor which)
{
    if (window->updatingRangeEditors)
        return;
    QLineEdit* edit = which == MinimumEditor ? window->minEdit
                      : which == MaximumEditor ? window->maxEdit
                                               : window->boundEdit;
    const float value = edit->text().toFloat();
    kyNetScene* scene = window->currentScene();
    if (!scene)
        return;
    const int f = scene->displayedField;
    float* stored = which == MinimumEditor ? &scene->userMinimum[f]
                    : which == MaximumEditor ? &scene->userMaximum[f]
                                             : &scene->binaryThreshold[f];
    const float old = *stored;
    if (which == BoundEditor || scene->scaleMode == kySCALE_USER)
        *stored = value;
    if (which != BoundEditor && scene->scaleMode == kySCALE_USER)
        scene->userRangeSet[f] = true;
    if (std::fabs(value - old) > 1e-5f)
        window->onActionCalculate();
    window->onGapScaleVis(scene->legendShown);
}

void kyWinMain::onFinishEditMin()
{
    finishRangeEdit(this, MinimumEditor);
}

void kyWinMain::onFinishEditMax()
{
    finishRangeEdit(this, MaximumEditor);
}

void kyWinMain::onFinishEditBound()
{
    finishRangeEdit(this, BoundEditor);
}
