/*
 * Generates random gaps between an upper and a lower part, modulates folders of gap files, edits
 * the pair's initial gap, and runs lists of (G, alpha) pairs to generate or verify gap clouds.
 * Slots copy the form's values into members, and settings() joins these with the widgets it reads
 * directly. Apart from verification, which has its own progress window, runs are framed by
 * beginRun and endRun and call progress(), which lets events in so that Stop can be pressed.
 * Meanwhile m_running keeps a second run from starting.
 */
#include "kyWinDialogGenerateGap.h"

#include "kyDialogSupport.h"

#include "arrangement/kyGapBatchRun.h"
#include "arrangement/kyGapCloudModulation.h"
#include "arrangement/kyGapCloudVerifier.h"
#include "arrangement/kyGapParamList.h"
#include "arrangement/kySpliceGapRun.h"
#include "arrangement/kyTestGapStats.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyCounted.h"
#include "common/kyInputFile.h"
#include "common/kyLongRun.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kyPromptService.h"
#include "common/kyRandom.h"
#include "common/kySessionLog.h"
#include "gaps/kyGapCloudNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <limits>

kyWinDialogGenerateGap::kyWinDialogGenerateGap(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_upPart->clear();
    m_lowPart->clear();

    // Progress of a run and its Stop button, below the form; shown while a
    // run goes on.
    auto* row = new QHBoxLayout;
    m_progress = new QProgressBar(this);
    // The range matches progress(), which scales its share to 256.
    m_progress->setRange(0, 256);
    m_stop = new QPushButton(tr("Stop"), this);
    // Push buttons of a dialog are auto-default, so without this Enter could press Stop.
    m_stop->setAutoDefault(false);
    row->addWidget(m_progress);
    row->addWidget(m_stop);
    // count() - 1 puts the row ahead of the last item of the form's layout instead of after it.
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->insertLayout(box->count() - 1, row);
    m_progress->hide();
    m_stop->hide();
    // The click just raises a flag; the run learns of it from the result of progress().
    connect(m_stop, &QPushButton::clicked, this, [this] { m_stopRequested = true; });

    connect(m_buttonBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &kyWinDialogGenerateGap::onButtonAccepted);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &kyWinDialogGenerateGap::onButtonRejected);
    // activated comes from a choice by the user and not from setCurrentIndex, so filling the lists
    // runs no slot, and the code below has to call onUpPartSelect(0) itself.
    connect(m_upPart, QOverload<int>::of(&QComboBox::activated), this, &kyWinDialogGenerateGap::onUpPartSelect);
    connect(m_lowPart, QOverload<int>::of(&QComboBox::activated), this, &kyWinDialogGenerateGap::onLowPartSelect);
    connect(m_spinNumTestsGap, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &kyWinDialogGenerateGap::onChangedNumTestGaps);
    connect(m_spinMaxGap, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &kyWinDialogGenerateGap::onChangedMaxGap);
    connect(m_chkAddToInit, &QCheckBox::stateChanged, this, &kyWinDialogGenerateGap::onCheckAddToInitial);
    connect(m_chkCloudGaps, &QCheckBox::stateChanged, this, &kyWinDialogGenerateGap::onCheckCloudGaps);
    connect(m_chkIsotropic, &QCheckBox::stateChanged, this, &kyWinDialogGenerateGap::onCheckIsotopic);
    connect(m_spinAlpha, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &kyWinDialogGenerateGap::onChangedAlphaValue);
    connect(m_spinBetta, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &kyWinDialogGenerateGap::onChangedBettaValue);
    connect(m_setOfParams, &QPushButton::clicked, this, &kyWinDialogGenerateGap::onSetOfParams);
    connect(m_modExistGap, &QPushButton::clicked, this, &kyWinDialogGenerateGap::onModulateExistingGaps);
    connect(m_addInitVal, &QPushButton::clicked, this, &kyWinDialogGenerateGap::onAddValue);
    connect(m_setInitVal, &QPushButton::clicked, this, &kyWinDialogGenerateGap::onSetValue);
    connect(m_setNumTerms, &QPushButton::clicked, this, &kyWinDialogGenerateGap::onSetTermsNumber);
    connect(m_modAlphaList, &QPushButton::clicked, this, &kyWinDialogGenerateGap::onModulateWithDiffAlpha);
    connect(m_verifySetOfParams, &QPushButton::clicked, this, &kyWinDialogGenerateGap::onVerifyWithDiffParameters);
    connect(m_spliceGap, &QPushButton::clicked, this, &kyWinDialogGenerateGap::onGenerateComplexGap);

    // The members are read from the form here, since a slot runs only when a value changes. The
    // same holds for the box checked below: if the form already has it checked, setChecked sends
    // nothing, and beta and its spin box depend on being settled here.
    m_numTests = m_spinNumTestsGap->value();
    m_addToInitial = false;
    m_alpha = m_beta = float(m_spinAlpha->value());
    m_maxGap = float(m_spinMaxGap->value());
    m_chkIsotropic->setChecked(true);
    m_spinBetta->setEnabled(false);

    if (const kyNetScene* scene = dialogScene()) {
        m_upPartIndex = 0;
        // Parts are added in index order, so a row of m_upPart is the part index; onUpPartSelect
        // relies on it.
        for (int i = 0; i < scene->project.partCount; ++i)
            m_upPart->addItem(scene->getPartName(i));
        m_upPart->setCurrentIndex(0);
        onUpPartSelect(0);
        m_buttonBox->setFocus();
        m_setOfParams->setEnabled(true);
    }
    // The batch buttons need a project; the splice variant a model of the
    // four splice parts.
    const kyNetScene* scene = dialogScene();
    m_modAlphaList->setEnabled(scene != nullptr);
    m_verifySetOfParams->setEnabled(scene != nullptr);
    kySpliceGapRun::Roles roles;
    QString why;
    // The roles are looked up just to learn whether the splice parts are there; the later run gets
    // the scene and not these roles. On failure the reason is added to the tool tip of the
    // disabled button.
    const bool splice = scene && kySpliceGapRun::findRoles(*scene, roles, &why);
    m_spliceGap->setEnabled(splice);
    if (scene && !splice)
        m_spliceGap->setToolTip(m_spliceGap->toolTip() + QStringLiteral("\n") + why);
}

kyWinDialogGenerateGap::~kyWinDialogGenerateGap() = default;

// Alpha, beta and amplitude come from members and not from the spin boxes, because after a run
// over a list they hold its last pair. Without the cloud box the number of tests is 1, whatever
// the spin box says. With no scene open, termCount keeps the default of Settings.
kyRandomGapRun::Settings kyWinDialogGenerateGap::settings() const
{
    kyRandomGapRun::Settings st;
    st.upperPart = m_upPartIndex;
    st.lowerPart = m_lowPartIndex;
    st.field.alpha = m_alpha;
    st.field.beta = m_beta;
    st.field.amplitude = m_maxGap;
    if (const kyNetScene* scene = dialogScene())
        st.field.termCount = int(scene->randomGapTermCount);
    st.isotropic = m_chkIsotropic->isChecked();
    st.cloud = m_chkCloudGaps->isChecked();
    st.tests = st.cloud ? m_spinNumTestsGap->value() : 1;
    st.modulate = m_addToInitial;
    st.plane = m_radioXZ->isChecked() ? kyRandomGapRun::PlaneXZ
               : m_radioYZ->isChecked() ? kyRandomGapRun::PlaneYZ
                                        : kyRandomGapRun::PlaneXY;
    st.shear1 = float(m_spinAngel1->value());
    st.shear2 = float(m_spinAngel2->value());
    return st;
}

// Appends to both vectors without clearing them, and leaves them untouched when it returns false.
bool kyWinDialogGenerateGap::collectSlotNodes(QVector<kyV3d>& positions, QVector<float>& initialGaps) const
{
    const kyNetScene* scene = dialogScene();
    kyRandomGapRun::Slot slot;
    if (!scene || !kyRandomGapRun::collectSlotNodes(*scene, settings(), slot))
        return false;
    positions += slot.positions;
    initialGaps += slot.initialGaps;
    return true;
}

// Escape, the window's close button and the form's reject button all end up here. During a run the
// dialog has to live on, as the run's callbacks use its members and widgets; the call then asks
// the run to stop, and the user closes the dialog afterwards.
void kyWinDialogGenerateGap::reject()
{
    if (m_running) {
        m_stopRequested = true;
        return;
    }
    QDialog::reject();
}

// Disables the form's boxes one by one instead of the dialog, since Stop is a child of the dialog
// and would be disabled with it. A group box added to the form has to be named here, or it stays
// usable during a run.
void kyWinDialogGenerateGap::setControlsEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(groupBox), static_cast<QWidget*>(groupBox_2),
                       static_cast<QWidget*>(groupBox_3), static_cast<QWidget*>(groupBox_4),
                       static_cast<QWidget*>(groupBox_5), static_cast<QWidget*>(groupBox_7),
                       static_cast<QWidget*>(groupBox_8), static_cast<QWidget*>(m_buttonBox)})
        w->setEnabled(enabled);
}

// Has to be matched by endRun, which unlocks the form. The stop flag is cleared here, so a Stop
// left over from an earlier run cannot end this one at its first step. loadingProgress gets 0
// here, 2 with a value from progress() and 1 from endRun.
void kyWinDialogGenerateGap::beginRun()
{
    m_running = true;
    m_stopRequested = false;
    setControlsEnabled(false);
    m_progress->setValue(0);
    m_progress->show();
    m_stop->show();
    m_stop->setEnabled(true);
    mainServices().loadingProgress(0, 0);
}

void kyWinDialogGenerateGap::endRun()
{
    mainServices().loadingProgress(1, 0);
    m_progress->hide();
    m_stop->hide();
    setControlsEnabled(true);
    m_running = false;
}

// The result says whether the run may go on. With 3 of 8 done the bar gets 256 * 3 / 8 = 96; a
// total of 0 gives 0 without a division. The arithmetic is unsigned, so done has to stay below
// 16777216 or the product wraps.
bool kyWinDialogGenerateGap::progress(int done, int total)
{
    const int value = total > 0 ? int(256u * unsigned(done) / unsigned(total)) : 0;
    m_progress->setValue(value);
    mainServices().loadingProgress(2, value);
    // Everything else of the dialog is disabled, so only Stop (and closing,
    // which asks to stop) reaches it.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !m_stopRequested;
}

void kyWinDialogGenerateGap::calculate()
{
    mainServices().setCalcState(1);
    // The slot is named in a string, so the compiler does not notice if the main window's slot is
    // renamed; the calculation would then just not start. The state is set first, because the slot
    // may run at once within this call.
    if (QWidget* window = mainServices().dialogParent())
        QMetaObject::invokeMethod(window, "onActionCalculate");
}

QString kyWinDialogGenerateGap::chooseGapFolder() const
{
    return prompts().existingDirectory(mainServices().dialogParent(), tr("Choose the folder of gaps"),
                                       mainServices().dataPath());
}

void kyWinDialogGenerateGap::reportUnreadable(const QString& fileName) const
{
    prompts().critical(mainServices().dialogParent(), QStringLiteral("Error"),
                       QStringLiteral("Cannot read gap from file:") + QStringLiteral("\r\n") + shownPath(fileName));
}

// One box for the whole run: the first path is named and the count tells of the rest. Nothing is
// shown if no write failed, so callers need no test of their own.
void kyWinDialogGenerateGap::reportFailures(const QStringList& failed, int written, int total)
{
    if (failed.isEmpty())
        return;
    prompts().warning(this, tr("Generate"),
                      tr("%1 of %2 written; %3 could not be written, the first:")
                              .arg(QString::number(written), counted(total, QStringLiteral("gap file")),
                                   QString::number(failed.size()))
                          + QStringLiteral("\r\n") + shownPath(failed.first()));
}

// tests is the number asked for and outcome.members the number reached: a Stop after 12 in a run
// of 50 reads as 12 of 50.
void kyWinDialogGenerateGap::reportCloudFolder(const kyRandomGapRun::Outcome& outcome, int tests)
{
    const QString folder = shownPath(outcome.folder + QLatin1Char('/'));
    QString text = outcome.stopped ? tr("Stopped after %1 of %2.").arg(QString::number(outcome.members),
                                                                         counted(tests, QStringLiteral("test")))
                                         + QStringLiteral("\n")
                                   : QString();
    text += tr("%1 written to the folder\n%2").arg(counted(outcome.written, QStringLiteral("gap file")), folder);
    // Why the pair's own name was passed over (the generator logged it).
    if (!outcome.notUsed.isEmpty())
        text += QStringLiteral("\n") + tr("The folder of the pair's name was not used: %1").arg(outcome.notUsed);
    sessionLog.writeLine(QStringLiteral("Random gap generation: %1 written to %2")
                             .arg(counted(outcome.written, QStringLiteral("gap file")), folder));
    prompts().information(this, tr("Generate"), text);
}

// Collects the slot nodes before beginRun, so if that fails the form is not locked and the user
// gets the message of onButtonAccepted. A cloud run ends in reports and starts no calculation, a
// single gap goes on to calculate(). The outcome stays in m_lastOutcome, and its started flag is
// the result.
bool kyWinDialogGenerateGap::generateGapCloud()
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return false;
    const unsigned seed = unsigned(seedRandomFromTime());
    const kyRandomGapRun::Settings st = settings();
    kyRandomGapRun::Slot slot;
    if (!kyRandomGapRun::collectSlotNodes(*scene, st, slot)) {
        // The cloud folder is made all the same, as a run would.
        if (st.cloud)
            kyOwnFile::makeFolder(kyRandomGapRun::cloudFolder(*scene, st, mainServices().dataPath()));
        return false;
    }
    beginRun();
    m_lastOutcome = kyRandomGapRun::generateGapCloud(*scene, st, mainServices().dataPath(), seed,
                                                     [this](int done, int total) { return progress(done, total); });
    endRun();
    if (st.cloud) {
        reportFailures(m_lastOutcome.failed, m_lastOutcome.written, m_lastOutcome.members);
        if (m_lastOutcome.stopped)
            sessionLog.writeLine(QStringLiteral("Random gap generation stopped after %1 of %2")
                                     .arg(QString::number(m_lastOutcome.members),
                                          counted(st.tests, QStringLiteral("test"))));
        reportCloudFolder(m_lastOutcome, st.tests);
    } else {
        calculate();
    }
    return m_lastOutcome.started;
}

void kyWinDialogGenerateGap::onButtonAccepted()
{
    if (!dialogScene() || m_running)
        return;
    if (!generateGapCloud())
        prompts().critical(this, QStringLiteral("Generate"), QStringLiteral("Cannot  start Generation"));
}

void kyWinDialogGenerateGap::onButtonRejected()
{
    reject();
}

// Rows of m_lowPart are places in adjacentParts(index), not part indices, so the first neighbour
// is stored by its part index. clear() and setCurrentIndex send no activated signal;
// onLowPartSelect therefore does not run, and m_lowPartIndex has to be set here.
void kyWinDialogGenerateGap::onUpPartSelect(int index)
{
    const kyNetScene* scene = dialogScene();
    if (index == -1 || !scene)
        return;
    m_upPartIndex = index;
    m_lowPart->clear();
    const QVector<int> adjacent = scene->adjacentParts(index);
    for (int part : adjacent)
        m_lowPart->addItem(scene->getPartName(part));
    if (!adjacent.isEmpty()) {
        m_lowPartIndex = adjacent.first();
        m_lowPart->setCurrentIndex(0);
    }
}

// Turns the row back into a part index through the neighbours of the upper part, in the order the
// list was filled: with neighbours 2 and 5, row 1 means part 5. A row past the neighbours leaves
// the part as it was.
void kyWinDialogGenerateGap::onLowPartSelect(int index)
{
    const kyNetScene* scene = dialogScene();
    if (index == -1 || !scene)
        return;
    const QVector<int> adjacent = scene->adjacentParts(m_upPartIndex);
    if (index < adjacent.size())
        m_lowPartIndex = adjacent.at(index);
}

void kyWinDialogGenerateGap::onChangedNumTestGaps(int value)
{
    m_numTests = value;
}

void kyWinDialogGenerateGap::onChangedMaxGap(double value)
{
    m_maxGap = float(value);
}

void kyWinDialogGenerateGap::onCheckAddToInitial(int state)
{
    m_addToInitial = state == Qt::Checked;
}

// m_numTests has to survive the switching. A setValue that changes the box runs
// onChangedNumTestGaps, which overwrites the member, so it is put aside first. With 20 tests,
// unchecking shows 1, the slot stores 1 and the last line brings back 20; checking again then
// shows 20.
void kyWinDialogGenerateGap::onCheckCloudGaps(int state)
{
    if (state == Qt::Checked) {
        const int remembered = m_numTests;
        m_spinNumTestsGap->setValue(1);
        m_spinNumTestsGap->setEnabled(true);
        m_spinNumTestsGap->setValue(remembered);
    } else {
        const int remembered = m_numTests;
        m_spinNumTestsGap->setValue(1);
        m_spinNumTestsGap->setEnabled(false);
        m_numTests = remembered;
    }
}

// While the box is checked beta follows alpha and both angles are 0. Unchecking just frees the
// spin boxes, which keep these values as a start for the user's own.
void kyWinDialogGenerateGap::onCheckIsotopic(int state)
{
    if (state == Qt::Checked) {
        m_beta = float(m_spinAlpha->value());
        m_spinBetta->setValue(m_spinAlpha->value());
        m_spinBetta->setEnabled(false);
        m_spinAngel1->setValue(0);
        m_spinAngel2->setValue(0);
        m_spinAngel1->setEnabled(false);
        m_spinAngel2->setEnabled(false);
    } else {
        m_spinBetta->setEnabled(true);
        m_spinAngel1->setEnabled(true);
        m_spinAngel2->setEnabled(true);
    }
}

void kyWinDialogGenerateGap::onChangedAlphaValue(double value)
{
    m_alpha = float(value);
    if (m_chkIsotropic->isChecked()) {
        // Set directly as well, because setValue sends no signal when the box already shows this
        // value, and after a run over a list m_beta may differ from the box.
        m_beta = float(value);
        m_spinBetta->setValue(value);
    }
}

void kyWinDialogGenerateGap::onChangedBettaValue(double value)
{
    m_beta = float(value);
}

// True means that a project is open and not that the list ran: the batch's own result is dropped
// here.
bool kyWinDialogGenerateGap::onSetOfParams()
{
    if (!dialogScene())
        return false;
    onGenerateWithDiffParameters();
    return true;
}

// Common start of both list runs. False covers a missing scene, a run going on, a cancelled file
// choice and a refused list; a refusal has been shown by then, so the callers just return. After
// true a scene is open, which the callers count on when they use dialogScene() untested. The
// random numbers are seeded even if the user then cancels.
bool kyWinDialogGenerateGap::readParamList(const QString& title, bool verification, kyGapParamList& list,
                                           QString& fileName)
{
    seedRandomFromTime();
    if (!dialogScene() || m_running)
        return false;
    const QString name = prompts().openFileName(this, title, mainServices().dataPath() + QStringLiteral("/gaps_TEST/"),
                                                QStringLiteral("Txt files ( *.txt);;All Files (*)"));
    if (name.isEmpty())
        return false;
    fileName = name;
    QFile file;
    QString why;
    if (kyInputFile::open(file, name, std::numeric_limits<qint64>::max(), &why) != kyInputFile::Ok) {
        prompts().critical(this, title, tr("Cannot open the file:") + QStringLiteral("\r\n") + shownPath(name) + QStringLiteral("\r\n") + why);
        return false;
    }
    // A list of (G, alpha) pairs is a few lines; more than a megabyte is not one.
    const qint64 limit = qint64(1) << 20;
    // The limit is 1048576 bytes, and a file of just that size is still read whole. The size is
    // tested first because read(limit) would cut a longer list off without a word.
    if (file.size() > limit) {
        prompts().critical(this, title, tr("The file is too large for a list of (G, Alpha) values:")
                                            + QStringLiteral("\r\n") + shownPath(name));
        return false;
    }
    list = kyGapParamList::parse(file.read(limit), verification);
    if (!list.problems.isEmpty()) {
        // A list that cannot be read as written is refused whole.
        prompts().critical(this, title, tr("The list of (G, Alpha) values cannot be used:") + QStringLiteral("\r\n")
                                            + list.problems.join(QStringLiteral("\r\n")));
        return false;
    }
    return true;
}

bool kyWinDialogGenerateGap::onGenerateWithDiffParameters()
{
    kyGapParamList list;
    QString listFile;
    if (!readParamList(QStringLiteral("Open file with list of (G, Alpha) values"), false, list, listFile))
        return false;
    kyNetScene* scene = dialogScene();
    beginRun();
    // The seed comes through a callback, so m_seedSource, where one is set, takes the place of the
    // clock. settings() is evaluated once, before the run, and the pairs of the list are passed
    // beside it.
    const kyGapBatchRun::Outcome out = kyGapBatchRun::generate(
        *scene, settings(), list.pairs, mainServices().dataPath(),
        [this] { return m_seedSource ? m_seedSource() : unsigned(seedRandomFromTime()); },
        [this](int done, int total) { return progress(done, total); });
    endRun();
    m_lastBatch = out;
    // The fields hold the last pair run (the spin boxes keep their values).
    if (out.done > 0) {
        // out.done counts the completed pairs, so the last one is at done - 1: after 3 pairs,
        // entry 2. In a pair G comes first and goes into the amplitude, alpha second. settings()
        // reads these members, so they also serve the next run until the user changes the matching
        // spin box.
        const auto& last = list.pairs.at(out.done - 1);
        m_maxGap = last.first;
        m_alpha = last.second;
        if (m_chkIsotropic->isChecked())
            m_beta = last.second;
    }
    reportBatchGeneration(out, list.pairs.size(), std::max(1, settings().tests), listFile);
    return out.ok;
}

// An error is reported ahead of a stop, and a stop ahead of the normal ending. The error gets a
// box, the other two go to reportDone. The folder in which a Stop fell is listed last, which the
// text about its partial content relies on.
void kyWinDialogGenerateGap::reportBatchGeneration(const kyGapBatchRun::Outcome& out, int pairs, int tests,
                                                   const QString& listFile)
{
    // What was written first (the status bar shows the start of a long
    // line), then the clouds' folders, then the list read.
    QStringList folders = out.folders;
    if (!out.stoppedIn.isEmpty())
        folders << out.stoppedIn;
    QString written;
    if (!folders.isEmpty()) {
        // Folders beside the first are given by name, since the text already states their common
        // parent; one that lies elsewhere keeps its full path. For /d/a and /d/b this reads as /d/
        // followed by a/, b/. From five folders on, just their number and the first are given.
        const QString base = QFileInfo(folders.first()).absolutePath();
        QStringList names;
        for (const QString& f : folders)
            names << (QFileInfo(f).absolutePath() == base ? QFileInfo(f).fileName() : shownPath(f))
                         + QLatin1Char('/');
        const QString where = names.size() <= 4 ? names.join(QStringLiteral(", "))
                                                : tr("%1 folders, the first %2").arg(QString::number(names.size()),
                                                                                      names.first());
        written = tr("%1 (%2, each with its text gap file) written to %3: %4")
                      .arg(counted(folders.size(), QStringLiteral("random gap cloud")),
                           counted(out.files, QStringLiteral("gap file")), shownPath(base + QLatin1Char('/')), where);
    }
    const QString list = tr("list %1").arg(shownPath(listFile));
    if (!out.error.isEmpty()) {
        // The reason, and what the pairs before it wrote.
        prompts().critical(this, tr("Set of params"),
                           out.error + QStringLiteral("\r\n")
                               + (written.isEmpty() ? tr("Nothing was written")
                                                    : tr("Before it: ") + written)
                               + QStringLiteral("; ") + list + QLatin1Char('.'));
        return;
    }
    if (out.stopped) {
        // The pairs counted by done are complete, so the Stop fell into the next one: with 2 done
        // it is pair 3.
        QString text = tr("Set of params stopped at (G, Alpha) pair %1 of %2: ").arg(out.done + 1).arg(pairs);
        if (written.isEmpty()) {
            text += tr("nothing was written");
        } else {
            text += written;
            if (!out.stoppedIn.isEmpty())
                text += tr("; the last holds the %1 of %2 made before the Stop")
                            .arg(QString::number(out.partial), counted(tests, QStringLiteral("gap file")));
        }
        mainServices().reportDone(text + QStringLiteral("; ") + list + QLatin1Char('.'));
        return;
    }
    mainServices().reportDone(tr("Set of params: ")
                              + (written.isEmpty() ? tr("the list holds no (G, Alpha) pair, nothing was written")
                                                   : written)
                              + QStringLiteral("; ") + list + QLatin1Char('.'));
}

bool kyWinDialogGenerateGap::onVerifyWithDiffParameters()
{
    kyGapParamList list;
    QString listFile;
    if (!readParamList(QStringLiteral("Open file with list of (G, Alpha) values to verify"), true, list, listFile))
        return false;
    kyNetScene* scene = dialogScene();
    scene->verifyGapAtTrialPoints();
    const QString dataPath = mainServices().dataPath();
    kyGapCloudVerifier verifier(*scene, dataPath);
    // Called by the verifier when fasteners change, so the tree and the view can follow during the
    // run and not just at its end, where both are brought up to date once more.
    verifier.fastenersChanged = [] {
        mainServices().rebuildFastenerTree();
        mainServices().updateView();
    };
    // Clouds written by "Set of params" with the dialog's settings are found
    // under their own names too.
    const kyRandomGapRun::Settings base = settings();
    kyGapBatchRun::Outcome out;
    // The run's progress window, as the other long runs show it: one figure
    // over the pairs of the list, each pair's folder its share; Stop ends
    // the run after the gap file in hand.
    m_running = true;
    m_stopRequested = false;
    setControlsEnabled(false);
    {
        // run and inHand end with this block, while verifier lives on with a callback that refers
        // to both. No progress may be asked of the verifier after the block; the report below just
        // reads from it.
        kyLongRun run(tr("Verify set of params"));
        int inHand = 0;
        // A pair is worth 256 steps. With 4 pairs the total is 1024, and value 128 in pair 2,
        // counted from 0, gives 2 * 256 + 128 = 640. An empty list counts as one pair, so the
        // total is not 0.
        const qint64 total = qint64(std::max(1, int(list.pairs.size()))) * 256;
        verifier.progress = [&run, &inHand, total](int value) { return run.step(qint64(inHand) * 256 + value, total); };
        out = kyGapBatchRun::verify(
            verifier, dataPath, list.pairs, list.numTests,
            [&](const QPair<float, float>& pair) {
                return kyGapBatchRun::findPairCloud(*scene, base, pair, dataPath, list.numTests);
            },
            [&run, &inHand, total](int pair) {
                // inHand has to move before the verifier reports progress for this pair, or its
                // steps would be added to the share of the pair before.
                inHand = pair;
                run.step(qint64(pair) * 256, total);
            });
    }
    setControlsEnabled(true);
    m_running = false;
    m_lastBatch = out;
    mainServices().rebuildStageTree();
    mainServices().rebuildFastenerTree();
    mainServices().updateView();
    reportBatchVerification(out, verifier, list.pairs.size(), listFile);
    return out.ok;
}

// Two early exits come before the full text: one for a run with nothing to verify, one for a run
// that ended before its first calculation. A run that the user stopped that early still gets the
// full text, which says where it stopped.
void kyWinDialogGenerateGap::reportBatchVerification(const kyGapBatchRun::Outcome& out,
                                                     const kyGapCloudVerifier& verifier, int pairs,
                                                     const QString& listFile)
{
    const QString title = tr("Verify set of params");
    if (verifier.nothingToVerify) {
        prompts().warning(this, title, verifier.lastError);
        return;
    }
    // Nothing verified and nothing begun: the reason alone.
    if (out.done == 0 && verifier.testsDone == 0 && !out.stopped) {
        if (!out.error.isEmpty())
            prompts().critical(this, title, out.error + QStringLiteral("\r\nList: ") + shownPath(listFile));
        return;
    }
    QString text = tr("%1 of the %2 of %3 verified")
                       .arg(QString::number(out.done), counted(pairs, QStringLiteral("gap folder")),
                            shownPath(listFile));
    // skipped includes the refused pairs, which are listed with their reasons further down. With 3
    // skipped and 1 refused, 2 were not found.
    if (out.skipped > out.refusedPairs)
        text += tr(" (%1 not found)").arg(out.skipped - out.refusedPairs);
    // The whole is fastener sets times gap files: 2 sets and 50 files make 100 calculations, of
    // which testsDone were made in the folder where the Stop fell.
    if (out.stopped)
        text += tr("; stopped in %1 after %2 of %3")
                    .arg(shownPath(out.stoppedIn + QLatin1Char('/')), QString::number(verifier.testsDone),
                         counted(verifier.setCount * verifier.gapFileCount, QStringLiteral("calculation")));
    else if (!out.error.isEmpty())
        text += tr("; %1 failed: %2").arg(shownPath(out.stoppedIn + QLatin1Char('/')), out.error);
    // Only what was written: the node statistics of a folder and the
    // results once a fastener set was complete and their write succeeded.
    const QStringList nodes = out.nodeStatistics;
    QStringList reports{verifier.infoFile(), verifier.tableFile()};
    if (out.resultsWritten)
        reports << verifier.resultsFile();
    text += QStringLiteral(".\n") + tr("Reports written:") + QStringLiteral("\n")
            + shownFiles(reports, QStringLiteral("\n"));
    if (!nodes.isEmpty())
        text += QStringLiteral("\n") + tr("Node statistics written:") + QStringLiteral("\n")
                + shownFiles(nodes, QStringLiteral("\n"));
    // The folders passed over, each with its reason.
    if (!out.refused.isEmpty())
        text += QStringLiteral("\n") + tr("Not verified:") + QStringLiteral("\n")
                + out.refused.join(QLatin1Char('\n'));
    sessionLog.writeLine(QStringLiteral("Verify set of params: ") + text);
    // A Stop is the user's own choice and is told as information although the run is incomplete. A
    // refused folder makes the box a warning even when out.ok holds.
    if ((out.ok && out.refused.isEmpty()) || out.stopped)
        prompts().information(this, title, text);
    else
        prompts().warning(this, title, text);
}

bool kyWinDialogGenerateGap::onModulateExistingGaps()
{
    kyNetScene* scene = dialogScene();
    if (!scene || m_running)
        return false;
    QWidget* parent = mainServices().dialogParent();
    const QString input = chooseGapFolder();
    if (input.isEmpty())
        return false;
    // Yes takes the dialog's values, No asks for a tolerance instead, and another answer ends the
    // call before anything is made.
    const int answer = prompts().question(parent, QStringLiteral("Modulate existing gaps"),
                                          QStringLiteral("Do you want to modulate gaps with current parameters?"),
                                          kyPromptService::Yes | kyPromptService::No);
    kyRandomGapRun::Settings st = settings();
    const QString upper = scene->getPartName(m_upPartIndex);
    const QString lower = scene->getPartName(m_lowPartIndex);
    QString name;
    if (answer == kyPromptService::Yes) {
        name = kyGapCloudNames::modulationFolder(upper, lower, m_maxGap, m_alpha, m_beta);
    } else if (answer == kyPromptService::No) {
        bool ok = false;
        const double tolerance = prompts().real(
            parent, QStringLiteral("Tolerance data"),
            QStringLiteral("The alpha value is 0.02 means approximately two pick for 100 mm.") + QStringLiteral("\r\n")
                + QStringLiteral("Enter full tolerance value for profile of a line:"),
            0.25, 0, 10, 4, &ok);
        if (!ok)
            return false;
        // The tolerance is the full width and the amplitude half of it: 0.25 becomes 0.125, while
        // the folder name carries the 0.25. Alpha and beta take the 0.02 that the prompt speaks
        // of. st is a local copy, so the dialog's own values stay as they are.
        st.field.amplitude = float(tolerance) * 0.5f;
        st.field.alpha = st.field.beta = 0.02f;
        name = kyGapCloudNames::toleranceModulationFolder(upper, lower, float(tolerance));
    } else {
        return false;
    }
    const unsigned seed = unsigned(seedRandomFromTime());
    beginRun();
    const kyGapCloudModulation::Outcome out = kyGapCloudModulation::modulateFolder(
        *scene, st, input, input + QLatin1Char('/') + name, seed,
        [this](int done, int total) { return progress(done, total); });
    endRun();
    if (!out.unreadable.isEmpty())
        reportUnreadable(out.unreadable);
    reportFailures(out.failed, out.written, out.written + out.failed.size());
    // Files that could not be written have been reported and do not make the result false; an
    // unreadable input does.
    return out.started && out.unreadable.isEmpty();
}

bool kyWinDialogGenerateGap::onModulateWithDiffAlpha()
{
    kyNetScene* scene = dialogScene();
    if (!scene || m_running)
        return false;
    QWidget* parent = mainServices().dialogParent();
    const QString input = chooseGapFolder();
    if (input.isEmpty())
        return false;
    const QString title = QStringLiteral("Modulation parameters");
    // The answers are used by position below: 0 is G, 1 the smallest alpha, 2 the largest, 3 the
    // step. All are asked before anything is made, so a cancel at any prompt leaves nothing
    // behind.
    struct Ask {
        const char* label;
        double start;
        double value;
    } asks[] = {{"G:", 0.15, 0}, {"Min alpha:", 0.01, 0}, {"Max alpha:", 0.05, 0},
                {"Step between min and max alpha:", 0.01, 0}};
    for (Ask& a : asks) {
        bool ok = false;
        a.value = prompts().real(parent, title, QLatin1String(a.label), a.start, 0, 10, 4, &ok);
        if (!ok)
            return false;
    }
    QVector<float> alphas;
    QString error;
    if (!kyGapCloudModulation::alphaList(float(asks[1].value), float(asks[2].value), float(asks[3].value), alphas,
                                         &error)) {
        prompts().critical(parent, title, error);
        return false;
    }
    // No alpha to run is a success with nothing to do, unlike a false from alphaList, which comes
    // with a reason to show.
    if (alphas.isEmpty())
        return true;
    const unsigned seed = unsigned(seedRandomFromTime());
    beginRun();
    // Of the dialog's own choices just the upper part goes in; the other figures are those asked
    // for above and the scene's term count.
    const kyGapCloudModulation::Outcome out = kyGapCloudModulation::modulateWithAlphaList(
        *scene, m_upPartIndex, float(asks[0].value), int(scene->randomGapTermCount), alphas, input, seed,
        [this](int done, int total) { return progress(done, total); });
    endRun();
    if (!out.started) {
        prompts().critical(parent, title, out.error);
        return false;
    }
    if (!out.unreadable.isEmpty()) {
        reportUnreadable(out.unreadable);
        return false;
    }
    reportFailures(out.failed, out.written, out.written + out.failed.size());
    // Stricter than onModulateExistingGaps: a failed write or a Stop makes the result false as
    // well.
    return out.failed.isEmpty() && !out.stopped;
}

// Changes the initial gap between the chosen parts in the sub-areas of the current net. For a gap
// of 0.3 and x of 0.2, adding gives 0.5 and setting gives 0.2. With no net the loop is skipped,
// but the calculation is still marked outdated and started, and the result is true.
bool kyWinDialogGenerateGap::editSlot(float x, bool add)
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return false;
    const kyCalcNet* net = scene->getCalcNetSet() ? scene->getCalcNetSet()->currentNet() : nullptr;
    for (int k = 0; net && k < net->subAreaCount(); ++k) {
        const int index = net->subAreaIndex(k);
        if (index < 0 || index >= scene->subAreas.size())
            continue;
        // s is a local object, so the change counts once setSubArea has taken it back. A sub-area
        // without a layer between the two parts is passed over, since a negative r must not index
        // gaps.
        kySubArea s = scene->getSubArea(index);
        const int r = s.layerIndexBetween(m_upPartIndex, m_lowPartIndex);
        if (r < 0)
            continue;
        s.gaps[r].initialGap = add ? s.gaps[r].initialGap + x : x;
        scene->setSubArea(index, s);
    }
    // Has to come before calculate(), which may run the main window's slot at once.
    scene->setCalcOutdated(true);
    calculate();
    return true;
}

bool kyWinDialogGenerateGap::onAddValue()
{
    return editSlot(float(m_addValSpin->value()), true);
}

bool kyWinDialogGenerateGap::onSetValue()
{
    return editSlot(float(m_setValSpin->value()), false);
}

bool kyWinDialogGenerateGap::onSetTermsNumber()
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return false;
    bool ok = false;
    const int n = prompts().integer(mainServices().dialogParent(),
                                    QStringLiteral("Change number of terms in random gap generation"),
                                    QStringLiteral("Enter new value:"), 200, 1, 1000, 1, &ok);
    if (!ok)
        return false;
    // The count is stored as a float and cast back to int where a run reads it. The clamp repeats
    // the bounds given to the prompt, so whatever the service answers, the stored count lies
    // between 1 and 1000.
    scene->randomGapTermCount = float(std::max(1, std::min(1000, n)));
    return true;
}

// A run that could not start leaves its reason in the session log and shows no box, so the caller
// has just the false to go by. After a start the result is true even if the run was stopped or
// some files failed. A cloud then reports its failed files, while a single gap goes straight on to
// calculate().
bool kyWinDialogGenerateGap::onGenerateComplexGap()
{
    kyNetScene* scene = dialogScene();
    if (!scene || m_running)
        return false;
    const kyRandomGapRun::Settings st = settings();
    const unsigned seed = unsigned(seedRandomFromTime());
    QString error;
    beginRun();
    m_lastOutcome = kySpliceGapRun::generate(*scene, st, mainServices().dataPath(), seed,
                                             [this](int done, int total) { return progress(done, total); }, &error);
    endRun();
    if (!m_lastOutcome.started) {
        sessionLog.writeLine(QStringLiteral("Splice gap generation: ") + error);
        return false;
    }
    if (st.cloud)
        reportFailures(m_lastOutcome.failed, m_lastOutcome.written, m_lastOutcome.members);
    else
        calculate();
    return true;
}
