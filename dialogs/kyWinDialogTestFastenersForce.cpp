/*
 * Collects the settings of a random force test, runs it on the current scene and reports the
 * outcome. Slots copy each changed number and distribution into members, which Apply and the
 * accessors read. Apply first asks for the folder and results file if a verification is wanted,
 * then runs the test under a progress window, and last shows one of three outcomes: stopped,
 * failed or done. It leaves the dialog open, so a test can be repeated with other values.
 */
#include "kyWinDialogTestFastenersForce.h"

#include "arrangement/kyRandomForceTest.h"

#include "assembly/kyNetScene.h"
#include "common/kyCounted.h"
#include "common/kyLongRun.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kyPromptService.h"
#include "workspace/kyNumberSpinBox.h"
#include "workspace/kyIntegerSpinBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

kyWinDialogTestFastenersForce::kyWinDialogTestFastenersForce(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_TestFasteners_Force"));
    setWindowTitle(tr("Random force generator"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(329, 273);

    auto* group = new QGroupBox(tr("Random force generator"), this);
    group->setObjectName(QStringLiteral("groupBox_7"));
    auto* grid = new QGridLayout(group);
    auto* label8 = new QLabel(tr("Number of tests"), group);
    label8->setObjectName(QStringLiteral("label_8"));
    m_spinNumTestsForces = new kyIntegerSpinBox(group);
    m_spinNumTestsForces->setObjectName(QStringLiteral("m_spinNumTestsForces"));
    m_spinNumTestsForces->setRange(1, 999);
    m_spinNumTestsForces->setValue(1);
    auto* label6 = new QLabel(tr("Critical gap value"), group);
    label6->setObjectName(QStringLiteral("label_6"));
    m_spinResultGapMax = new kyNumberSpinBox(group);
    m_spinResultGapMax->setObjectName(QStringLiteral("m_spinResultGapMax"));
    // Qt's default of two decimals would round a typed gap of 0.004 to 0.00.
    m_spinResultGapMax->setDecimals(6);
    m_spinResultGapMax->setSingleStep(0.1);
    m_spinResultGapMax->setValue(0.2);
    m_radioRandom = new QRadioButton(tr("Uniform distribution"), group);
    m_radioRandom->setObjectName(QStringLiteral("m_radioRandom"));
    m_radioNormal = new QRadioButton(tr("Normal distribution"), group);
    m_radioNormal->setObjectName(QStringLiteral("m_radioNormal"));
    // Radio buttons with the same parent exclude each other, so checking this one is enough to
    // clear the uniform choice.
    m_radioNormal->setChecked(true);
    auto* label13 = new QLabel(tr("Deviation, %"), group);
    label13->setObjectName(QStringLiteral("label_13"));
    m_spinDeviation = new kyNumberSpinBox(group);
    m_spinDeviation->setObjectName(QStringLiteral("m_spinDeviation"));
    m_spinDeviation->setDecimals(2);
    m_spinDeviation->setRange(0.0, 100.0);
    m_spinDeviation->setSingleStep(10.0);
    m_spinDeviation->setValue(25.0);
    m_chkUseGapCloud = new QCheckBox(tr("Verify for a cloud of initial gaps"), group);
    m_chkUseGapCloud->setObjectName(QStringLiteral("m_chkUseGapCloud"));
    grid->addWidget(label8, 0, 0);
    grid->addWidget(m_spinNumTestsForces, 0, 1);
    grid->addWidget(label6, 1, 0);
    grid->addWidget(m_spinResultGapMax, 1, 1);
    grid->addWidget(m_radioRandom, 2, 0, 1, 2);
    grid->addWidget(m_radioNormal, 3, 0, 1, 2);
    grid->addWidget(label13, 4, 0);
    grid->addWidget(m_spinDeviation, 4, 1);
    grid->addWidget(m_chkUseGapCloud, 5, 0, 1, 2);

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("m_buttonBox"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(m_buttonBox);

    connect(m_radioRandom, &QRadioButton::toggled, this, &kyWinDialogTestFastenersForce::onToggledRandom);
    connect(m_radioNormal, &QRadioButton::toggled, this, &kyWinDialogTestFastenersForce::onToggledNormal);
    connect(m_spinNumTestsForces, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &kyWinDialogTestFastenersForce::onChangedNumTestForces);
    connect(m_spinDeviation, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &kyWinDialogTestFastenersForce::onChangeForceDeviation);
    connect(m_spinResultGapMax, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &kyWinDialogTestFastenersForce::onChangedCriticalGap);
    // An Apply button does not make the box emit accepted(), so its click is connected directly.
    // Close has the reject role and arrives through rejected().
    connect(m_buttonBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &kyWinDialogTestFastenersForce::onButtonAccepted);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &kyWinDialogTestFastenersForce::onButtonRejected);

    // The start values were set before the slots were connected, so they are copied here once.
    // From now on the slots keep the members in step with the widgets.
    m_numTests = m_spinNumTestsForces->value();
    m_deviation = float(m_spinDeviation->value());
    m_criticalGap = float(m_spinResultGapMax->value());
    m_uniform = m_radioRandom->isChecked();
}

void kyWinDialogTestFastenersForce::onButtonAccepted()
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return;
    // The test works in the folder that holds the project: /data/wing/wing.prj gives /data/wing/,
    // and a verification then proposes /data/wing/gaps_TEST/random_forces_tests/ for its results.
    const QString folder = QFileInfo(scene->projectPath()).absolutePath() + QLatin1Char('/');
    const QString testFolder = folder + QStringLiteral("gaps_TEST/random_forces_tests/");
    const bool verify = m_chkUseGapCloud->isChecked();
    // With an empty reason the box shows its first sentence alone, as after a cancelled folder or
    // file choice.
    auto cannotRun = [this](const QString& why) {
        prompts().critical(this, tr("Generator results"),
                           tr("Cannot run test fastener configuration for FORCES")
                               + (why.isEmpty() ? QString() : QStringLiteral("\n\n") + why));
    };
    kyRandomForceTest::Verification verification;
    if (verify) {
        // Made before the file question, which opens in this folder.
        kyOwnFile::makeFolder(testFolder);
        verification.gapFolder =
            chooseGapFolder ? chooseGapFolder()
                            : prompts().existingDirectory(this, tr("Choose Directory with initial gaps"),
                                                          mainServices().dataPath());
        // The results file is asked for only once a gap folder is chosen. Leaving either one empty
        // ends the attempt before any run starts.
        if (!verification.gapFolder.isEmpty())
            verification.resultsFile =
                prompts().saveFileName(this, tr("Save results of verification in ..."), testFolder,
                                       tr("Txt Files (*.txt);;All Files (*)"));
        if (verification.gapFolder.isEmpty() || verification.resultsFile.isEmpty()) {
            cannotRun(QString());
            return;
        }
        verification.excludedPart = chooseExcludedPart ? chooseExcludedPart() : -1;
    }
    // One figure for the whole test (a verification's members move it within
    // its run); Stop ends the test after the run in hand.
    const int runs = m_numTests;
    int asked = 0;
    kyRandomForceTest::Result result;
    {
        // The enclosing braces end the progress object before the repaint and the message boxes
        // below. The result is declared outside them because it is still needed there.
        kyLongRun longRun(tr("Random force test"));
        result = kyRandomForceTest::run(
            *scene, folder, m_criticalGap, runs, m_deviation, m_uniform, -1,
            [&](int kind, int) {
                // Calls of other kinds are let through uncounted; kind 2 moves the progress on by
                // one run.
                if (kind != 2)
                    return true;
                // The index counts from zero while the text counts from one: with 5 runs the first
                // call passes 0 and says "Run 1 of 5", the last passes 4 and says "Run 5 of 5".
                // The answer of step() goes back to the test and decides whether it goes on.
                const int i = asked++;
                return longRun.step(i, runs, tr("Run %1 of %2").arg(i + 1).arg(runs));
            },
            verify ? &verification : nullptr);
        // The calls above reach at most runs - 1, so a finished test needs this step to fill the
        // progress, for example 5 of 5. A stopped or failed test skips it.
        if (result.done)
            longRun.step(runs, runs, tr("%1 done").arg(counted(runs, QStringLiteral("run"))));
    }
    mainServices().forceRepaint();
    // Stored for every outcome, so after a stopped test numFailed() gives the count from that
    // result and not from an earlier one.
    m_numFailed = result.failed;
    // Asked before the done flag, so that a stop by the user is reported with its partial results
    // and not as a test that could not run.
    if (result.stopped) {
        // Both texts go into a single arg() call, which replaces the places in one pass; a percent
        // sign inside one text cannot be taken for a place of the other.
        QString text =
            tr("Stopped after %1 of %2.").arg(QString::number(result.runs), counted(runs, QStringLiteral("run")));
        // A plain test has its figures in the box itself, whereas a verification has written rows
        // to its file and the box points there.
        if (!verify)
            text += QStringLiteral("\n\n") + kyRandomForceTest::resultText(result, m_criticalGap);
        else
            text += QStringLiteral("\n\n")
                    + tr("The rows of the runs done are in %1.").arg(shownPath(verification.resultsFile))
                    + QStringLiteral("\n\n") + kyRandomForceTest::filesText(result);
        prompts().information(this, tr("Results"), text);
        return;
    }
    if (!result.done) {
        cannotRun(result.error);
        return;
    }
    // A verification reports its rows into its results file: the box says
    // where they are.
    if (!verify)
        prompts().information(this, tr("Results"), kyRandomForceTest::resultText(result, m_criticalGap));
    else
        prompts().information(this, tr("Results"),
                              tr("The verification of %1 over %2 is done: its rows are in %3.")
                                      .arg(counted(result.runs, QStringLiteral("run")),
                                           shownPath(verification.gapFolder), shownPath(verification.resultsFile))
                                  + QStringLiteral("\n\n") + kyRandomForceTest::filesText(result));
}

// Apply does not accept the dialog, so closing it ends in Rejected even after successful tests.
// The settings and the failure count stay readable through the accessors.
void kyWinDialogTestFastenersForce::onButtonRejected()
{
    reject();
}

void kyWinDialogTestFastenersForce::onChangedNumTestForces(int value)
{
    m_numTests = value;
}

// The value stays a percentage: 25 is kept as 25.0, not as 0.25.
void kyWinDialogTestFastenersForce::onChangeForceDeviation(double value)
{
    m_deviation = float(value);
}

// One click on a radio button toggles both, so this slot and onToggledNormal both run. They agree
// in either order: choosing uniform calls this one with true and the other with false, which it
// inverts to true.
void kyWinDialogTestFastenersForce::onToggledRandom(bool on)
{
    m_uniform = on;
}

void kyWinDialogTestFastenersForce::onToggledNormal(bool on)
{
    m_uniform = !on;
}

void kyWinDialogTestFastenersForce::onChangedCriticalGap(double value)
{
    m_criticalGap = float(value);
}
