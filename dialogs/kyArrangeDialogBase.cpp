/*
 * Builds the widgets two arrange dialogs share and carries a run from the Arrange press to the
 * closing of the dialog. The constructor only creates widgets; the derived constructor then calls
 * finishConstruction, which connects them, sets the radius limits and turns on m_ready, without
 * which the radius, Arrange and Stop slots do nothing. onPressedArrange calls the derived
 * runEngine directly, so the whole run happens inside that slot. Stop and reject() only raise
 * arrangeStopRequested meanwhile, and m_running keeps a second run from starting.
 */
#include "kyArrangeDialogBase.h"

#include "arrangement/kyArrangeProgress.h"
#include "assembly/kyNetScene.h"
#include "common/kyBox3d.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "common/kyPromptService.h"
#include "workspace/kyIntegerSpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

kyArrangeDialogBase::kyArrangeDialogBase(QWidget* parent, const QString& objectName, const QString& title,
                                         const QStringList& algorithms, int maxIterations)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(title);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* top = new QVBoxLayout(this);
    auto* head = new QGridLayout;
    // Gets no text here, and neither does m_chkUseOldFasteners below; both stay empty until a
    // derived class fills them.
    m_labelHoleSize = new QLabel(this);
    m_labelHoleSize->setObjectName(QStringLiteral("m_labelHoleSize"));
    head->addWidget(m_labelHoleSize, 0, 0);
    top->addLayout(head);

    auto* group = new QGroupBox(QStringLiteral("Arrange options"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    // Kept as a member so that a derived dialog can add its own options; rows 0 to 2 are taken
    // below, so row 3 is the first free one.
    m_options = new QGridLayout(group);
    m_locRadius = new QSlider(Qt::Horizontal, group);
    m_locRadius->setObjectName(QStringLiteral("m_locRadius"));
    m_locRadius->setRange(0, 99);
    m_radiusValue = new QLineEdit(group);
    m_radiusValue->setObjectName(QStringLiteral("m_radiusValue"));
    // Shows the result only: the radius of a run is computed from the slider, never read from this
    // field.
    m_radiusValue->setEnabled(false);
    m_optimizationLevel = new QComboBox(group);
    m_optimizationLevel->setObjectName(QStringLiteral("m_optimizationLevel"));
    m_numIterations = new kyIntegerSpinBox(group);
    m_numIterations->setObjectName(QStringLiteral("m_numIterations"));
    m_numIterations->setRange(0, maxIterations);
    int row = 0;
    m_options->addWidget(new QLabel(QStringLiteral("Optimization algorithm"), group), row, 0);
    m_options->addWidget(m_optimizationLevel, row++, 1, 1, 2);
    m_options->addWidget(new QLabel(QStringLiteral("Localization radius"), group), row, 0);
    m_options->addWidget(m_locRadius, row, 1);
    auto* radius = new QHBoxLayout;
    radius->addWidget(m_radiusValue);
    radius->addWidget(new QLabel(QStringLiteral("mm"), group));
    m_options->addLayout(radius, row++, 2);
    m_options->addWidget(new QLabel(QStringLiteral("Number of iterations"), group), row, 0);
    m_options->addWidget(m_numIterations, row++, 1);
    top->addWidget(group);

    m_chkSelected = new QCheckBox(QStringLiteral("Work with selected holes only"), this);
    m_chkSelected->setObjectName(QStringLiteral("m_chkSelected"));
    m_chkUseGapCloud = new QCheckBox(QStringLiteral("Optimize over a cloud of initial gaps"), this);
    m_chkUseGapCloud->setObjectName(QStringLiteral("m_chkUseGapCloud"));
    m_chkUseOldFasteners = new QCheckBox(this);
    m_chkUseOldFasteners->setObjectName(QStringLiteral("m_chkUseOldFasteners"));
    for (QCheckBox* box : {m_chkSelected, m_chkUseOldFasteners, m_chkUseGapCloud})
        top->addWidget(box);

    auto* status = new QGridLayout;
    status->addWidget(new QLabel(QStringLiteral("Iteration number"), this), 0, 0);
    status->addWidget(new QLabel(QStringLiteral("Gap, mm"), this), 0, 1);
    m_iterNumber = new QLabel(QStringLiteral("0"), this);
    m_iterNumber->setObjectName(QStringLiteral("m_iterNumber"));
    m_iterNumber->setEnabled(false);
    m_gap = new QLabel(this);
    m_gap->setObjectName(QStringLiteral("m_gap"));
    m_gap->setEnabled(false);
    status->addWidget(m_iterNumber, 1, 0);
    status->addWidget(m_gap, 1, 1);
    top->addLayout(status);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("m_progressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setEnabled(false);
    top->addWidget(m_progressBar);

    auto* buttons = new QHBoxLayout;
    m_buttonArrange = new QPushButton(QStringLiteral("Arrange"), this);
    m_buttonArrange->setObjectName(QStringLiteral("m_buttonArrange"));
    m_buttonArrange->setDefault(true);
    m_buttonStop = new QPushButton(QStringLiteral("Stop"), this);
    m_buttonStop->setObjectName(QStringLiteral("m_buttonStop"));
    m_buttonStop->setEnabled(false);
    m_buttonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_buttonCancel->setObjectName(QStringLiteral("m_buttonCancel"));
    buttons->addWidget(m_buttonArrange);
    buttons->addWidget(m_buttonStop);
    buttons->addStretch();
    buttons->addWidget(m_buttonCancel);
    top->addLayout(buttons);

    m_optimizationLevel->addItems(algorithms);
    arrangeStopRequested = false;
}

// Connects first and sets the start values afterwards, so the slider's signal already reaches its
// slot; m_ready is still false then and the slot writes nothing.
void kyArrangeDialogBase::finishConstruction()
{
    kyNetScene* scene = mainServices().currentScene();
    // m_ready stays false and no signal is connected, but Escape still closes the dialog through
    // reject().
    if (!scene)
        return; // the buttons do nothing without a project
    kyBox3d box;
    scene->boundingBox(box);
    m_maxRadius = (box.max - box.min).length();
    m_minRadius = scene->minHoleDistance() * 1.1f;
    // Taken from the boxes because stateChanged reports only later changes; a box checked by the
    // derived constructor before this call would otherwise be missed.
    m_selectedOnly = m_chkSelected->isChecked();
    m_useGapCloud = m_chkUseGapCloud->isChecked();
    m_useOldFasteners = m_chkUseOldFasteners->isChecked();
    connect(m_buttonCancel, &QPushButton::pressed, this, &QDialog::reject);
    connect(m_buttonArrange, &QPushButton::pressed, this, &kyArrangeDialogBase::onPressedArrange);
    connect(m_buttonStop, &QPushButton::pressed, this, &kyArrangeDialogBase::onPressedStop);
    connect(m_locRadius, &QSlider::valueChanged, this, &kyArrangeDialogBase::onRadiusSliderChanged);
    connect(m_chkSelected, &QCheckBox::stateChanged, this, &kyArrangeDialogBase::onChangeSelected);
    connect(m_chkUseGapCloud, &QCheckBox::stateChanged, this, &kyArrangeDialogBase::onChangeGapCloud);
    connect(m_chkUseOldFasteners, &QCheckBox::stateChanged, this, &kyArrangeDialogBase::onChangeUseOldFasteners);
    m_optimizationLevel->setCurrentIndex(0);
    m_numIterations->setValue(0);
    m_numIterations->setEnabled(false);
    m_locRadius->setValue(50);
    m_locRadius->setEnabled(false);
    m_buttonStop->setEnabled(false);
    m_buttonCancel->setEnabled(true);
    m_iterNumber->setText(QStringLiteral("0"));
    m_gap->clear();
    arrangeStopRequested = false;
    // Set once the limits and the slider have their values, so that showRadius() below writes the
    // first text from them.
    m_ready = true;
    showRadius();
}

// Linear between the two limits, rounded down to a whole number. With limits 11 and 111, position
// 50 gives 61. The slider ends at 99, which gives 110, so the upper limit itself is not reached.
float kyArrangeDialogBase::radiusAt(int position) const
{
    return std::floor(m_minRadius + (m_maxRadius - m_minRadius) * float(position) / 100.0f);
}

// QSlider signals only a changed value, so the text is written explicitly for a call that leaves
// the position as it was. Before finishConstruction has set m_ready the field is not written.
void kyArrangeDialogBase::setSlider(bool enabled, int value)
{
    m_locRadius->setValue(value);
    m_locRadius->setEnabled(enabled);
    // The field shows the radius the run is given also where the algorithm
    // leaves the slider alone: disabled with it, never empty.
    showRadius();
}

void kyArrangeDialogBase::showRadius()
{
    onRadiusSliderChanged(m_locRadius->value());
}

void kyArrangeDialogBase::setIterationText(const QString& text)
{
    m_iterNumber->setText(text);
}

void kyArrangeDialogBase::setGapText(const QString& text)
{
    m_gap->setText(text);
}

void kyArrangeDialogBase::setProgressValue(int value)
{
    m_progressBar->setValue(value);
}

// Until finishConstruction both limits are 0 and a text made from them would be meaningless, hence
// the guard.
void kyArrangeDialogBase::onRadiusSliderChanged(int position)
{
    if (!m_ready)
        return;
    m_radiusValue->setText(kyShownNumber(double(radiusAt(position))));
}

// Only raises the flag and returns; the run goes on until the code inside it looks at the flag.
// Stop stays disabled until the next setRunning(true), as one request is enough.
void kyArrangeDialogBase::onPressedStop()
{
    if (!m_ready)
        return;
    arrangeStopRequested = true;
    m_buttonStop->setEnabled(false);
}

// Cancel arrives here too, since the connection to QDialog::reject calls the virtual method.
// During a run the dialog must not close, because onPressedArrange is still executing and uses its
// members afterwards.
void kyArrangeDialogBase::reject()
{
    if (m_running) {
        onPressedStop();
        return;
    }
    QDialog::reject();
}

// Like the two slots below, keeps the box's state in a member for the run; a partially checked
// state counts as off.
void kyArrangeDialogBase::onChangeSelected(int state)
{
    m_selectedOnly = state == Qt::Checked;
}

void kyArrangeDialogBase::onChangeGapCloud(int state)
{
    m_useGapCloud = state == Qt::Checked;
}

void kyArrangeDialogBase::onChangeUseOldFasteners(int state)
{
    m_useOldFasteners = state == Qt::Checked;
}

// An override has to call this one as well: it sets m_running, on which the refusal of a second
// run and the behaviour of reject() depend.
void kyArrangeDialogBase::setRunning(bool running)
{
    m_running = running;
    m_buttonArrange->setEnabled(!running);
    m_buttonStop->setEnabled(running);
    m_buttonCancel->setEnabled(!running);
    m_progressBar->setEnabled(running);
    // Cleared at the start only, so the bar keeps its last value when the run ends.
    if (running)
        m_progressBar->setValue(0);
}

// Every return after setRunning(true) has to call setRunning(false) first, or Arrange and Cancel
// stay disabled and reject() keeps refusing to close.
void kyArrangeDialogBase::onPressedArrange()
{
    // A press delivered while a run processes events starts nothing.
    if (!m_ready || m_running)
        return;
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return;
    // Comes before the chooser and the event processing below, so that a press delivered by either
    // finds m_running set.
    setRunning(true);
    // Drops a request left from before, so that only a Stop pressed from here on counts.
    arrangeStopRequested = false;
    // Paints the changed buttons at once, as this slot does not return to the event loop before
    // the run is over.
    repaint();
    const float radius = radiusAt(m_locRadius->value());
    QVector<QVector<float>> saved;
    // Saved before the engine is called and set back after it. The early returns below need no
    // restoring, since the engine has not run by then.
    scene->getSubAreaGaps(saved);
    QString folder;
    if (m_useGapCloud) {
        // The clouds are under the project's data folder: the chooser starts there.
        folder = prompts().existingDirectory(mainServices().dialogParent(), QStringLiteral("Choose folder with gaps"),
                                             mainServices().dataPath());
        // An empty path means the chooser was cancelled: the dialog returns to its idle state and
        // stays open, with no completion box.
        if (folder.isEmpty()) {
            setRunning(false);
            return;
        }
    }
    // The chooser's area is painted over before the run's first solve. A
    // Stop that arrives meanwhile ends the run before it begins (the engine
    // clears the flag when it starts).
    mainServices().processPendingEvents(false, 50);
    // The flag is taken back as well, so that the request does not outlive the run it was meant
    // for.
    if (arrangeStopRequested) {
        arrangeStopRequested = false;
        setRunning(false);
        return;
    }
    // The engine leaves the results as they are: outdated when the run
    // installed fasteners, as they were before it (the indicator too) when
    // it installed nothing.
    const int code = runEngine(*scene, radius, folder);
    // Reported while m_running is still set, so a press on Arrange or Escape that reaches the
    // dialog during the message neither starts a run nor closes it.
    reportCompletion(code);
    setRunning(false);
    // The gaps go back before the trees and the view are refreshed, so that these are rebuilt from
    // the restored values.
    scene->setSubAreaGaps(saved);
    mainServices().rebuildStageTree();
    mainServices().rebuildFastenerTree();
    mainServices().updateView();
    // The base class answers false for every code, so the dialog closes after any run unless a
    // derived class decides otherwise.
    if (!keepOpenAfter(code))
        accept();
}
