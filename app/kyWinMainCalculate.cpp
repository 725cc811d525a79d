// The Calculate action and the actions that choose how the results are shown
// (texture, balls, scale, result field, range editors).

#include "kyWinMain.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyNumberText.h"
#include "common/kyPromptFailures.h"
#include "common/kyPromptService.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyNumberFieldEntry.h"
#include "workspace/kyToolBar.h"
#include "workspace/kyWinWork.h"

#include <QAction>
#include <QLineEdit>
#include <QStatusBar>

#include <cmath>

namespace {

// The range editors show a value in the user's locale's form, as the spin
// boxes do ("0,146" under German), without group separators, so that the
// text reads back as the same number.
QString rangeText(float value)
{
    return kyShownNumber(double(value), 'f', 3);
}

} // namespace

bool kyWinMain::calculate(QString* why)
{
    kyNetScene* scene = currentScene();
    if (!scene || scene->resultsCurrent())
        return true;
    kyCalcNetSet* nets = scene->getCalcNetSet();
    QString message;
    const int solves = nets ? nets->solveCounter : 0;
    if (!nets)
        message = tr("Calculation failed: the project has no calculation nets");
    else if (!nets->computeNets())
        message = (nets->lastStatus == kyCalcNetSet::Stopped ? tr("Calculation stopped: ") : tr("Calculation failed: "))
                  + (nets->lastMessage.isEmpty() ? tr("a net could not be solved") : nets->lastMessage);
    // The results shown are others after a run that solved, or none after
    // a failure.
    if (nets)
        sayFrictionCap(*nets, !message.isEmpty() || nets->solveCounter != solves);
    if (message.isEmpty())
        return true;
    // The calculation logged its own message when it failed (and a failure
    // given again with nothing changed was logged when it came): the
    // command that met it still counts it, and the log says it once.
    if (nets && !nets->lastMessage.isEmpty())
        m_failures.append(message);
    else
        noteFailure(message);
    if (why)
        *why = message;
    return false;
}

void kyWinMain::sayFrictionCap(const kyCalcNetSet& nets, bool replaced)
{
    // Said once, when the calculation that met the cap ran (the session log
    // and, in a batch run, standard error have it from the run); it stays
    // while the results shown are those of that calculation, and goes with
    // the next one that solves without it.
    if (!nets.frictionCapMessage.isEmpty()) {
        m_capShown = nets.frictionCapMessage;
        sayInStatusBar(m_capShown, StatusTie::Project);
    } else if (replaced && !m_capShown.isEmpty()) {
        if (statusBar()->currentMessage() == m_capShown)
            withdrawStatus(StatusTie::Project);
        m_capShown.clear();
    }
}

void kyWinMain::onActionCalculate()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    setCalcState(2);
    if (toolBar)
        toolBar->repaint();
    const int boxesBefore = promptFailureCount();
    QString why;
    if (!calculate(&why)) {
        showFailedCalculation(why, boxesBefore);
        return;
    }
    m_failureShown.clear();

    // A field shown in the user scale before any range was set for it takes
    // the range of its results, so that the colours spread over the result
    // instead of the placeholder range.
    const int f = scene->displayedField;
    // The results are those of the inputs unless a net was left unsolved.
    const bool current = scene->resultsCurrent();
    if (current && scene->scaleMode == kySCALE_USER && scene->adoptUserRange(f)) {
        const bool updating = updatingRangeEditors;
        updatingRangeEditors = true;
        setUserRangeEditors(f);
        updatingRangeEditors = updating;
    }

    showResultDisplay();

    setCalcState(current ? 0 : 1);
    const bool holeBalls = glWidget->ballsFlag && scene->visualizationMode != 0;
    if (f < kyFIELD_MEAN_FORCE && scene->scaleMode == kySCALE_GLOBAL)
        setRangeEditorsFromGlobalScale();
    else if (f < kyFIELD_MEAN_FORCE && scene->scaleMode == kySCALE_LOCAL && !holeBalls)
        setRangeEditorsFromLocalScale();
    onGapScaleVis(scene->legendShown);
    if (workPanel)
        workPanel->updateMonitorValues();
    glWidget->update();
}

void kyWinMain::showFailedCalculation(const QString& why, int boxesBefore)
{
    kyNetScene* scene = currentScene();
    // The picture of the last results no longer stands: the parts go back to
    // their plain colours and the balls go.
    scene->clearTestView();
    scene->paintPartsPlainColour();
    m_shownRangeValid = false;
    setCalcState(1);
    glWidget->update();
    // The reason in a box over the window, unless the calculation said it
    // itself, or a display refresh ran into the failure the last box showed
    // with nothing changed since (an explicit Calculate always answers).
    bool said = false;
    for (const QString& text : promptFailureTextsSince(boxesBefore))
        said = said || (!text.trimmed().isEmpty() && why.contains(text.trimmed()));
    const bool pressed = toolBar && sender() == toolBar->calculateAction();
    const bool repeated = !pressed && why == m_failureShown && scene == m_failureScene;
    m_failureShown = why;
    m_failureScene = scene;
    if (!said && !repeated)
        prompts().warning(this, tr("Calculate"), why);
}

void kyWinMain::showResultDisplay()
{
    kyNetScene* scene = currentScene();
    const int f = scene->displayedField;
    float lo = 0.0f, hi = 0.0f;
    bool drawn = false;
    if (f >= kyFIELD_MEAN_FORCE) {
        // These fields exist only as balls: whatever the parts showed before
        // goes, and the field draws its own values or nothing.
        scene->paintPartsPlainColour();
        if (f == kyFIELD_MEAN_FORCE || f == kyFIELD_MAX_FORCE) {
            drawn = scene->showHoleForceBalls(scene->holeForceList(f), &lo, &hi);
        } else if (f == kyFIELD_GEODESIC_DISTANCE && !glWidget->ballsFlag) {
            // The distances exist only as balls, like the forces in nodes.
            prompts().information(this, QStringLiteral("Note"), QStringLiteral("Turn the rainbow balls mode on"));
        } else {
            // In the user scale before a range was set for the field, the
            // field is drawn over its own range, which becomes its user range.
            const bool adopt = scene->scaleMode == kySCALE_USER && !scene->userRangeSet[f];
            const kyScaleMode mode = scene->scaleMode;
            if (adopt)
                scene->scaleMode = kySCALE_LOCAL;
            drawn = f == kyFIELD_FORCE_IN_NODES ? scene->showNodeForceBalls(lo, hi)
                                                : scene->showGeodesicDistance(lo, hi);
            scene->scaleMode = mode;
            if (drawn && adopt) {
                scene->userMinimum[f] = lo;
                scene->userMaximum[f] = hi;
                scene->userRangeSet[f] = true;
            }
        }
        if (!drawn) {
            scene->clearTestView();
            lo = hi = 0.0f;
        }
        m_shownMinimum = lo;
        m_shownMaximum = hi;
        m_shownRangeValid = drawn;
        setRangeEditors(lo, hi);
        return;
    }
    m_shownRangeValid = false;
    if (!glWidget->ballsFlag) {
        scene->updateNodeBalls(false);
        scene->recolourParts();
    } else if (scene->visualizationMode == 0) {
        scene->updateNodeBalls(true);
    } else {
        scene->updateHoleBalls(lo, hi, scene->visualizationMode == 1);
        setRangeEditors(lo, hi);
    }
}

// The fields 14 and 15 shown again after a change of the scale or the field:
// their display and the range it gives, without a calculation.
void kyWinMain::reshowNodeField()
{
    kyNetScene* scene = currentScene();
    const bool updating = updatingRangeEditors;
    updatingRangeEditors = true;
    showResultDisplay();
    onGapScaleVis(scene->legendShown);
    updatingRangeEditors = updating;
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
    // The force and distance fields show the range they were drawn with (the
    // user range where their display takes it).
    if (field >= kyFIELD_MEAN_FORCE && field == scene->displayedField) {
        setShownRange();
        return;
    }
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
        reshowNodeField();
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
        reshowNodeField();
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
        reshowNodeField();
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
        reshowNodeField();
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

void kyWinMain::setShownRange()
{
    const float minimum = m_shownRangeValid ? m_shownMinimum : 0.0f;
    const float maximum = m_shownRangeValid ? m_shownMaximum : 0.0f;
    setRangeEditors(minimum, maximum);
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
        // The force and distance fields: the range their display drew.
        setShownRange();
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
        setShownRange();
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
    kyNetScene* scene = window->currentScene();
    if (!scene)
        return;
    const int f = scene->displayedField;
    float* stored = which == MinimumEditor ? &scene->userMinimum[f]
                    : which == MaximumEditor ? &scene->userMaximum[f]
                                             : &scene->binaryThreshold[f];
    const float old = *stored;
    const bool takes = which == BoundEditor || scene->scaleMode == kySCALE_USER;
    const QString name = which == MinimumEditor   ? kyWinMain::tr("Legend minimum")
                         : which == MaximumEditor ? kyWinMain::tr("Legend maximum")
                                                  : kyWinMain::tr("Bound");
    // The number as the user's locale writes it or in the C form; any other
    // text, an ambiguous one, and a minimum above the maximum (or a maximum
    // below the minimum) are refused: the editor shows again what it showed
    // before and a box, which holds the reason whole, says why.
    float value = 0.0f;
    QString why;
    const bool reads = kyReadTypedNumber(edit->text(), &value, &why);
    // A text the user did not change is the one the program showed, maybe
    // under another locale, which this one may read otherwise: nothing to
    // take, nothing to refuse.
    if (!reads && !edit->isModified())
        return;
    if (reads && takes && which != BoundEditor) {
        const float minimum = which == MinimumEditor ? value : scene->userMinimum[f];
        const float maximum = which == MaximumEditor ? value : scene->userMaximum[f];
        if (minimum > maximum) {
            const QString other = (which == MinimumEditor ? window->maxEdit : window->minEdit)->text();
            why = which == MinimumEditor
                      ? kyWinMain::tr("the minimum %1 would lie above the maximum %2").arg(edit->text().trimmed(), other)
                      : kyWinMain::tr("the maximum %1 would lie below the minimum %2").arg(edit->text().trimmed(), other);
        }
    }
    if (!reads || !why.isEmpty()) {
        window->updatingRangeEditors = true;
        // The program's texts, and every text taken, are set with setText,
        // which clears the editor's undo history: undoing all leaves the
        // text shown before the refused typing.
        while (edit->isUndoAvailable())
            edit->undo();
        edit->setModified(false);
        kyNumberFields::sayRefusal(edit, kyWinMain::tr("Legend range"), name, why, edit->text());
        window->updatingRangeEditors = false;
        return;
    }
    window->updatingRangeEditors = true;
    edit->setText(edit->text().trimmed());
    window->updatingRangeEditors = false;
    if (takes)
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
