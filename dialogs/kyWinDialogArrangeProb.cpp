/*
 * Adds fasteners until the gap stays below a limit with a required probability, estimated over a
 * folder of initial gaps. Pressing Arrange collects the main part and the folder, then arrange
 * runs the engine in the same thread. The engine reports through one callback and polls another,
 * which also processes events so that the windows respond during the run. The result code then
 * selects the message, and the trees are rebuilt afterwards. The flag arrangeStopRequested is
 * shared by the stop slot and the polling callback, while m_running blocks a second start.
 */
#include "kyWinDialogArrangeProb.h"

#include "arrangement/kyArrangeByProbability.h"
#include "arrangement/kyArrangeCode.h"
#include "arrangement/kyArrangeProbWorker.h"
#include "arrangement/kyArrangeProgress.h"
#include "assembly/kyNetScene.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "common/kyOwnFile.h"
#include "common/kyPromptService.h"
#include "workspace/kyNumberSpinBox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A figure as the dialog says it: in the user's locale's form.
QString num(double v)
{
    return kyShownNumber(v);
}

// Members of a cloud below which the estimate is only rough.
constexpr int kMinimumMembers = 100;

QDoubleSpinBox* spin(QWidget* parent, const char* name, double lo, double hi, double value)
{
    auto* s = new kyNumberSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setDecimals(4);
    s->setRange(lo, hi);
    s->setSingleStep(0.05);
    s->setValue(value);
    return s;
}

// Builds an output field: the run writes to it through setText, and the user can neither edit nor
// focus it.
QLineEdit* readOnly(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setEnabled(false);
    return e;
}

} // namespace

kyWinDialogArrangeProb::kyWinDialogArrangeProb(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Dialog_Arrange_Prob"));
    setWindowTitle(QStringLiteral("Arrange fasteners by probability"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(429, 268);
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_gapLimit = spin(this, "m_gapLimit", 0.001, 100.0, 0.2);
    m_probLimit = spin(this, "m_probLimit", 0.0, 1.0, 0.95);
    grid->addWidget(new QLabel(QStringLiteral("Required gap, mm"), this), 0, 0);
    grid->addWidget(m_gapLimit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Required probability"), this), 1, 0);
    grid->addWidget(m_probLimit, 1, 1);
    m_chkTwoGroups = new QCheckBox(QStringLiteral("Two groups of fasteners"), this);
    m_chkTwoGroups->setObjectName(QStringLiteral("m_chkTwoGroups"));
    grid->addWidget(m_chkTwoGroups, 2, 0, 1, 2);
    m_iterNumber = readOnly(this, "m_iterNumber");
    m_prob = readOnly(this, "m_prob");
    m_prob->setText(kyShownNumber(0.0, 'f', 1) + QStringLiteral("%"));
    grid->addWidget(new QLabel(QStringLiteral("Fastener number"), this), 3, 0);
    grid->addWidget(m_iterNumber, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Probability"), this), 4, 0);
    grid->addWidget(m_prob, 4, 1);
    top->addLayout(grid);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("m_progressBar"));
    m_progressBar->setValue(0);
    m_progressBar->setEnabled(false);
    top->addWidget(m_progressBar);
    top->addWidget(new QLabel(QStringLiteral("Note: a reliable estimate needs a cloud of at least %1 initial gaps")
                                  .arg(kMinimumMembers),
                              this));
    auto* buttons = new QHBoxLayout;
    m_buttonArrange = new QPushButton(QStringLiteral("Arrange"), this);
    m_buttonArrange->setObjectName(QStringLiteral("m_buttonArrange"));
    m_buttonStop = new QPushButton(QStringLiteral("Stop"), this);
    m_buttonStop->setObjectName(QStringLiteral("m_buttonStop"));
    m_buttonStop->setEnabled(false);
    m_buttonClose = new QPushButton(QStringLiteral("Close"), this);
    m_buttonClose->setObjectName(QStringLiteral("m_buttonClose"));
    buttons->addWidget(m_buttonArrange);
    buttons->addWidget(m_buttonStop);
    buttons->addStretch();
    buttons->addWidget(m_buttonClose);
    top->addLayout(buttons);
    // The buttons act on pressed, so a slot runs as the mouse button goes down, without waiting
    // for its release.
    connect(m_buttonClose, &QPushButton::pressed, this, &QDialog::reject);
    connect(m_buttonArrange, &QPushButton::pressed, this, &kyWinDialogArrangeProb::onPressedArrange);
    connect(m_buttonStop, &QPushButton::pressed, this, &kyWinDialogArrangeProb::onPressedStop);
    connect(m_chkTwoGroups, &QCheckBox::stateChanged, this, &kyWinDialogArrangeProb::onChangeTwoGroups);
    m_chkTwoGroups->setChecked(false);
    arrangeStopRequested = false;
    // Set last, because the start and stop slots return at once while it is false.
    m_ready = true;
}

void kyWinDialogArrangeProb::onPressedStop()
{
    if (!m_ready)
        return;
    // This only raises the flag. The run ends when the engine next calls the aborted callback in
    // arrange and acts on its answer.
    arrangeStopRequested = true;
    m_progressBar->setEnabled(false);
    m_buttonStop->setEnabled(false);
}

void kyWinDialogArrangeProb::onChangeTwoGroups(int state)
{
    m_twoGroups = state == Qt::Checked;
}

void kyWinDialogArrangeProb::onPressedArrange()
{
    // The aborted callback processes events in the middle of a run, so a press can arrive here
    // while arrange is still on the stack; m_running turns it away.
    if (!m_ready || m_running)
        return;
    m_progressBar->setValue(0);
    m_progressBar->setEnabled(true);
    m_buttonStop->setEnabled(false);
    // A flag left over from an earlier stop would make the first abort check end the new run.
    arrangeStopRequested = false;
    repaint();
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return;
    // The engine is given this folder for its reports. It is made here and not in arrange, so a
    // caller that goes straight to arrange does not get it from this dialog.
    kyOwnFile::makeFolder(mainServices().dataPath() + QStringLiteral("/gaps_TEST/"));
    int mainPart = 0;
    // With one or two parts there is no question and part 0 is the main part; from three parts on
    // the user chooses.
    if (scene->project.partCount >= 3) {
        QStringList names;
        for (int p = 0; p < scene->project.partCount; ++p)
            names << scene->getPartName(p);
        bool ok = false;
        const QString choice = prompts().item(this, QStringLiteral("Choose the main part"), QStringLiteral("Main part:"),
                                              names, 0, &ok);
        if (!ok || choice.isEmpty())
            return;
        // The prompt returns a name, which has to be turned back into a part index. Where parts
        // share a name the last of them is taken: for A, B, A the choice A gives 2.
        mainPart = names.lastIndexOf(choice);
    }
    const QString folder = prompts().existingDirectory(mainServices().dialogParent(),
                                                       QStringLiteral("Choose folder with gaps"),
                                                       mainServices().dataPath());
    if (folder.isEmpty())
        return;
    // The run leaves the indicator as the results are: outdated after an
    // arrangement, as before the run when nothing was installed.
    arrange(folder, mainPart, m_twoGroups);
    // The trees are rebuilt whatever arrange returned, since a failed or stopped run may have
    // changed the project while it worked.
    mainServices().rebuildStageTree();
    mainServices().rebuildFastenerTree();
    m_progressBar->setEnabled(false);
    m_buttonStop->setEnabled(false);
    m_buttonClose->setFocus();
}

// Returns false only when no scene is open. True means that the outcome was shown to the user, not
// that fasteners were installed: an empty folder, an engine error and a stopped run return true as
// well.
bool kyWinDialogArrangeProb::arrange(const QString& cloudFolder, int mainPart, bool twoGroups)
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return false;
    const QString error = QStringLiteral("Cannot  read gaps from this folder");
    // Checked before the run state is set, so this early return has neither m_running nor the
    // Arrange button to restore.
    if (kyArrangeByProbability::countGapFiles(cloudFolder) == 0) {
        prompts().critical(this, QStringLiteral("Error"), error);
        return true;
    }
    m_running = true;
    m_buttonArrange->setEnabled(false);
    QProgressDialog progress(QStringLiteral("Arrange fasteners..."), QStringLiteral("Abort"), 0, 100,
                             mainServices().dialogParent());
    progress.setWindowTitle(QStringLiteral("Arrange fasteners..."));
    progress.setWindowModality(Qt::WindowModal);
    // By default QProgressDialog waits a few seconds before it appears; zero removes that delay.
    progress.setMinimumDuration(0);
    progress.setValue(0);
    m_progressBar->setValue(0);
    m_prob->setText(QStringLiteral("0%"));
    const float required = float(m_probLimit->value());
    const float gap = float(m_gapLimit->value());
    // Abort can only register if events are delivered, and the engine keeps this thread busy. Each
    // poll therefore handles pending events for about 20 ms at most before it looks at both ways
    // of stopping, the Abort button and the shared flag.
    auto aborted = [&progress]() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return progress.wasCanceled() || arrangeStopRequested;
    };
    // The step count may pass the end of the bars, so it is capped: 130 steps show as 100. The
    // probability arrives as a fraction, and 0.95 is shown as 95 percent.
    auto step = [&](int steps, float probability, int fasteners) {
        progress.setValue(std::min(steps, 100));
        m_progressBar->setValue(std::min(steps, 100));
        m_iterNumber->setText(QString::number(fasteners));
        m_prob->setText(num(100.0 * double(probability)) + QStringLiteral("%"));
        mainServices().updateView();
    };
    const auto r = kyArrangeByProbability::arrange(*scene, cloudFolder, mainPart, gap, required,
                                                   mainServices().dataPath() + QStringLiteral("/gaps_TEST"), step,
                                                   aborted, twoGroups);
    // Closes the progress window, but also leaves wasCanceled true, so from here on only r.code
    // tells whether the user stopped the run.
    progress.cancel();
    m_running = false;
    m_buttonArrange->setEnabled(true);
    // The reports, named with their folder.
    const QString reports = mainServices().dataPath() + QStringLiteral("/gaps_TEST/");
    const QString outFile = shownPath(reports + kyArrangeProbWorker::outputFileName());
    const QString fullResults = QStringLiteral("Full results are in \"") + outFile + QStringLiteral("\" and \"")
                                + shownPath(reports + kyArrangeProbWorker::verificationFileName())
                                + QStringLiteral("\"");
    // What a small cloud's estimate is worth, said whatever the outcome.
    QString cloudNote;
    // A cloud of 40 gaps gets the note, one of 100 does not. Zero members gets none either, as
    // there is no estimate to qualify.
    if (r.members > 0 && r.members < kMinimumMembers) {
        cloudNote = QStringLiteral("\r\nThe cloud holds only ") + QString::number(r.members)
                    + QStringLiteral(" initial gaps (at least ") + QString::number(kMinimumMembers)
                    + QStringLiteral(" are required for a reliable estimate)");
        // With two groups there are two estimates, and the larger error is quoted so that the note
        // covers both. A negative value means that no error could be computed; 0.02 is shown as 2
        // percent.
        const double se = twoGroups ? std::max(r.firstStandardError, r.standardError) : r.standardError;
        cloudNote += se >= 0.0 ? QStringLiteral(": the standard error of the estimate over the cloud is ")
                                     + num(100.0 * se) + QStringLiteral("%")
                               : QStringLiteral(": the error of the estimate cannot be told from one gap");
    }
    // Has to come before the general error test below, which would otherwise catch this code and
    // report it as an unspecified failure.
    if (r.code == kyArrangeCode::Unreachable) {
        // Every hole through the main part holds a fixture below the level.
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("The required probability of ") + num(100.0 * double(required))
                               + QStringLiteral("% cannot be reached: with every hole through the main part fastened "
                                                "the estimated probability is ")
                               + num(100.0 * double(r.probability))
                               + QStringLiteral("% (\"No empty holes\"); no fastener is installed.\r\n")
                               + fullResults + cloudNote);
        return true;
    }
    // Only a complete run, a stopped one and one without an open hole go on to the result message.
    // Any other code ends here, an unreadable cloud with the same text as a folder without gap
    // files.
    if (r.code != kyArrangeCode::Complete && r.code != kyArrangeCode::Stopped && r.code != kyArrangeCode::NoOpenHole) {
        prompts().critical(this, QStringLiteral("Error"),
                           r.code == kyArrangeCode::CloudUnreadable
                               ? error
                               : QStringLiteral("Some error occurs during arrangement. See details in \"") + shownPath(outFile)
                                     + QStringLiteral("\"") + cloudNote);
        return true;
    }
    // A stopped run gives the project back as it was; so does one that
    // stays below the level with no open hole to guide it.
    QString notes;
    // Both cases still show the result box with the estimate reached; the note makes clear that
    // nothing was installed.
    if (r.code == kyArrangeCode::Stopped)
        notes = QStringLiteral("\r\nThe arrangement was stopped: no fastener is installed");
    else if (r.code == kyArrangeCode::NoOpenHole)
        notes = QStringLiteral("\r\nThe required probability of ") + num(100.0 * double(required))
                  + QStringLiteral("% is not reached, and no hole has a gap above ") + num(double(gap))
                  + QStringLiteral(" mm for any gap of the cloud to show where a further fastener should go: no "
                                   "fastener is installed");
    notes += cloudNote;
    // Counts the fasteners that were there before as well: 5 new holes and 3 preinstalled ones
    // show 8.
    m_iterNumber->setText(QString::number(r.holes.size() + r.preinstalled));
    m_prob->setText(num(100.0 * double(r.probability)) + QStringLiteral("%"));
    // With two groups the bar is filled whatever the probabilities are, and both estimates are
    // given for the user to judge.
    if (twoGroups) {
        m_progressBar->setValue(100);
        prompts().information(this, QStringLiteral("Result"),
                              QStringLiteral("The gap is less than ") + num(double(gap))
                                  + QStringLiteral(" mm with estimated probabilities ")
                                  + num(100.0 * double(r.firstProbability)) + QStringLiteral("% and ")
                                  + num(100.0 * double(r.probability)) + QStringLiteral("%.") + QStringLiteral("\r\n")
                                  + fullResults + notes);
        return true;
    }
    // For a single group a full bar means that the required probability was reached; otherwise it
    // stays where the last step left it.
    if (r.probability >= required)
        m_progressBar->setValue(100);
    prompts().information(this, QStringLiteral("Result"),
                          QStringLiteral("The gap is less than ") + num(double(gap))
                              + QStringLiteral(" mm with estimated probability ")
                              + num(100.0 * double(r.probability)) + QStringLiteral("%") + QStringLiteral("\r\n")
                              + fullResults + notes);
    return true;
}
