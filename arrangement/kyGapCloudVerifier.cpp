/*
 * Takes a cloud of gap files through the calculation and reports on the resulting gaps, either for
 * the installed fixtures plus listed fastener sets or for one arrangement of holes read from a
 * file. Each run first resets its state and checks the members. It then opens the reports, and for
 * each file loads the gaps, calculates, gathers statistics and reports progress. Files are loaded
 * into the scene itself, under a snapshot that puts the initial gaps back. Counters, flags and
 * lastError stay in the object after the run, and the summary text is built from them.
 */
#include "kyGapCloudVerifier.h"

#include "arrangement/kySlotGapStats.h"
#include "arrangement/kyTestGapStats.h"
#include "arrangement/kyVerifyResults.h"
#include "assembly/kyGapSnapshot.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcSolveRun.h"
#include "calculation/kyTermKind.h"
#include "common/kyInputFile.h"
#include "common/kyCounted.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "common/kyTextFiles.h"
#include "gaps/kyCloudPairRecord.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

namespace {

const QString lineEnd = QStringLiteral("\r\n");

// Ends the progress display however the run ends.
struct ProgressDisplay {
    ProgressDisplay() { loadingProgressWithRepaint(0, 0); }
    ~ProgressDisplay() { end(); }
    // The flag lets a run end the display before it writes its reports, without the destructor
    // sending the end a second time.
    void end()
    {
        if (shown)
            loadingProgressWithRepaint(1, 0);
        shown = false;
    }
    bool shown = true;
};

} // namespace

// An empty folder falls back to the application's data path. If that is empty as well,
// startReports refuses the run.
kyGapCloudVerifier::kyGapCloudVerifier(kyNetScene& scene, const QString& dataFolder)
    : m_scene(scene), m_dataFolder(dataFolder.isEmpty() ? mainServices().dataPath() : dataFolder)
{
}

void kyGapCloudVerifier::readSlavesList(const QString& folder, QStringList& lines, int& count,
                                        const std::function<void()>& removeFixtures)
{
    // The first set is what is already installed, so the count is 1 even without a list. Each line
    // adds one: a marker line and two hole lines give 3.
    count = 1;
    // A missing list is no list; one that cannot be read (no regular file,
    // too large) is said in the log and read as none.
    QByteArray bytes;
    QString why;
    const kyInputFile::Result read =
        kyInputFile::readAll(folder + QStringLiteral("/__slavesList.txt"), kyInputFile::reportFileBytes, bytes, &why);
    if (read != kyInputFile::Ok) {
        if (read != kyInputFile::Missing)
            sessionLog.writeWarning(why);
        return;
    }
    // The text ends at the first zero byte; whatever follows it is ignored.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    // Splitting at either character and skipping empty parts handles both kinds of line end, and
    // blank lines do not count as sets.
    lines = QString::fromLocal8Bit(bytes).split(lineBreak, Qt::SkipEmptyParts);
    if (!lines.isEmpty() && (lines.first().contains(QLatin1String("no")) || lines.first().contains(QLatin1String("No")))) {
        if (removeFixtures)
            removeFixtures();
        lines.removeFirst();
    }
    count += lines.size();
}

bool kyGapCloudVerifier::installFastenersFromLine(const QStringList& lines, int i, kyNetScene& scene)
{
    static const QRegularExpression separators(QStringLiteral("[, ;\t]"));
    QVector<int> holes;
    // value() gives an empty text for a line that does not exist, which installs nothing and
    // returns true. From "3, 5;3 x" the holes are 3 and 5: the repeat and the text that is no
    // number are dropped.
    for (const QString& field : lines.value(i).split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const int h = field.toInt(&ok, 10);
        if (ok && !holes.contains(h))
            holes.append(h);
    }
    for (int h : holes) {
        // A number outside the scene's holes is passed over, not treated as a failure. Only a
        // failed installation returns false, and the fasteners installed before it stay.
        if (h < 0 || h >= scene.holes.size())
            continue;
        if (!scene.installDefaultFastener(scene.stageTermCount(), h))
            return false;
    }
    return true;
}

// Sends the value to the display and to the progress callback. A stop request sticks until
// startRun, and callers must return as soon as this gives false.
bool kyGapCloudVerifier::report(int value)
{
    loadingProgressWithRepaint(2, value);
    if (progress && !progress(value))
        stopped = true;
    return !stopped;
}

bool kyGapCloudVerifier::calculate()
{
    kyCalcNetSet* set = m_scene.getCalcNetSet();
    // Counts attempts, so a failed calculation is included.
    ++solveCount;
    if (!set || !set->computeNets()) {
        // Callers return without a text of their own, so the reason must be in lastError by now.
        lastError = set ? set->lastMessage : QStringLiteral("No calculation nets.");
        return false;
    }
    if (calculated)
        calculated();
    return true;
}

QString kyGapCloudVerifier::header(const QString& folder, int sets) const
{
    QString text = lineEnd + folder + lineEnd;
    // The first set is already installed and is not announced: with 3 sets the text says 2.
    if (sets > 1)
        text += QStringLiteral("Number of fasteners sets to install is ") + QString::number(sets - 1) + lineEnd;
    text += QStringLiteral("BoundGaps:  ");
    for (float b : m_scene.gapScale)
        text += QString::number(double(b), 'g', 6) + QStringLiteral("      ");
    return text + lineEnd;
}

void kyGapCloudVerifier::removeAllFixtures()
{
    // A callback, when set, replaces the whole removal below, including the relinking and the
    // outdated mark.
    if (removeFixtures) {
        removeFixtures();
        return;
    }
    // Runs from the end, so a removal does not shift the terms still to be visited. Hole terms
    // stay.
    for (int i = m_scene.stageTermCount() - 1; i >= 0; --i)
        if (m_scene.stageTermAt(i)->type != kyTERM_HOLE)
            m_scene.removeStageTermAt(i);
    // The removals change the positions of the remaining terms, so the holes must be linked again
    // before they are used.
    m_scene.relinkHolesToStage();
    m_scene.setCalcOutdated(true);
}

QString kyGapCloudVerifier::resultsFile() const
{
    // The name is asked of kyVerifyResults, which also writes the file, so that the two cannot
    // differ.
    return kyVerifyResults(m_dataFolder).fileName();
}

// Names the files a run may write, whether or not they exist; writtenFiles below goes by what the
// run did.
QStringList kyGapCloudVerifier::reportFiles(const QString& folder, bool arrangement) const
{
    QStringList files{infoFile(), tableFile(), resultsFile()};
    if (!arrangement)
        files << kyTestGapStats::folderOf(folder);
    return files;
}

QStringList kyGapCloudVerifier::writtenFiles(const QString& folder, bool arrangement) const
{
    QStringList files{infoFile(), tableFile()};
    // The flags are set only after a successful write, so a results file or statistics folder that
    // failed is not presented as written.
    if (resultsWritten)
        files << resultsFile();
    if (!arrangement && nodeStatisticsWritten)
        files << kyTestGapStats::folderOf(folder);
    return files;
}

// Prepares either kind of run: reads the list of fastener sets, checks that there is something to
// verify and that default fasteners exist, and writes the report heads. On false lastError holds
// the reason and nothing has been calculated.
bool kyGapCloudVerifier::startReports(const QString& folder, QStringList& lines, int& sets, bool arrangement)
{
    // The lists and reports lie in the data folder's "gaps_TEST": without a
    // data folder there is none (never "/gaps_TEST" at the root).
    if (m_dataFolder.isEmpty()) {
        lastError = QStringLiteral("No data folder is set: the verification has no folder for its reports "
                                   "(gaps_TEST).");
        return false;
    }
    // Kept for the messages here and in summary, which tell a missing list from one without sets.
    slavesListFound = QFileInfo::exists(slavesListFile());
    removalMarker = false;
    // The callback runs while the list is being read, so a marker has removed the fixtures before
    // they are counted below.
    readSlavesList(testFolder(), lines, sets, [this]() {
        removalMarker = true;
        removeAllFixtures();
    });
    setCount = sets;
    // With the marker a run without fixtures is what the list asks for, so it is not refused. An
    // arrangement brings its own fasteners and skips the check.
    if (!arrangement && sets == 1 && !removalMarker) {
        int fixtures = 0;
        for (int i = 0; i < m_scene.stageTermCount(); ++i)
            if (m_scene.stageTermAt(i)->type != kyTERM_HOLE)
                ++fixtures;
        if (fixtures == 0) {
            nothingToVerify = true;
            const QString list = shownPath(slavesListFile());
            lastError = slavesListFound
                            ? QStringLiteral("Nothing to verify: no fixture is installed, and %1 lists no fastener "
                                             "set.")
                                  .arg(list)
                            : QStringLiteral("Nothing to verify: no fixture is installed, and there is no list of "
                                             "fastener sets %1.")
                                  .arg(list);
            return false;
        }
    }
    // Only the listed sets install default fasteners, so a single set needs none. The holes are
    // checked again after the dialog, because its success alone does not show that every hole has
    // one.
    if (sets > 1 && !m_scene.allHolesHaveDefaultFasteners()) {
        const bool ok = ensureDefaultFasteners
                            ? ensureDefaultFasteners()
                            : kyNetScene::runDefaultFastenerDialog(&m_scene) == 0;
        if (!ok || !m_scene.allHolesHaveDefaultFasteners()) {
            lastError = QStringLiteral("Not all holes have default fasteners.");
            return false;
        }
    }
    // Reports that cannot be written end the run before it computes
    // anything.
    const QString head = header(folder, sets);
    // Both files get the same head, and the first that fails leaves its reason in lastError.
    for (const QString& file : {tableFile(), infoFile()})
        if (!writeTextToFile(head, file, false, &lastError))
            return false;
    return true;
}

// A failure here is only logged: lastError stays as it is and the run goes on.
void kyGapCloudVerifier::writeResults(const kyVerifyResults& results)
{
    if (results.write())
        resultsWritten = true;
    else
        sessionLog.writeWarning(QStringLiteral("Gap verification: the results could not be written to ")
                                + shownPath(resultsFile()));
}

// One refused member is enough to end the run before anything is loaded. An empty text from
// memberRefusal means that the member is accepted.
bool kyGapCloudVerifier::membersInside(const QString& folder, const QStringList& files)
{
    for (const QString& name : files) {
        const QString member = folder + QLatin1Char('/') + name;
        const QString why = kyCloudPairRecord::memberRefusal(member, folder, m_dataFolder);
        if (!why.isEmpty()) {
            lastError = QStringLiteral("The gap file %1 %2: nothing is verified").arg(shownPath(member), why);
            return false;
        }
    }
    return true;
}

// Must come first in each run, because summary takes a text left in lastError as an early end.
// removalMarker and slavesListFound are not reset here; startReports sets them.
void kyGapCloudVerifier::startRun()
{
    lastError.clear();
    stopped = false;
    nothingToVerify = false;
    solveCount = 0;
    setCount = 0;
    gapFileCount = 0;
    testsDone = 0;
    resultsWritten = false;
    nodeStatisticsWritten = false;
    arrangementUsed.clear();
}

QString kyGapCloudVerifier::summary(const QString& folder, bool arrangement) const
{
    // Every part of the text goes in at once: a path may hold a "%".
    const int planned = arrangement ? gapFileCount : setCount * gapFileCount;
    // Both are needed: a stop by the user leaves lastError empty, and a failure leaves stopped
    // false.
    const bool whole = !stopped && lastError.isEmpty();
    const QString shownFolder = shownPath(folder + QLatin1Char('/'));
    const QString files = counted(gapFileCount, QStringLiteral("gap file"));
    const QString sets = counted(setCount, QStringLiteral("fastener set"));
    const QString done = QString::number(testsDone);
    QString text;
    if (arrangement) {
        text = QStringLiteral("The arrangement %1 verified over %2: %3")
                   .arg(shownPath(arrangementUsed), shownFolder, whole ? files : done + QStringLiteral(" of ") + files);
    } else if (whole) {
        text = QStringLiteral("%1 verified: %2 with %3").arg(shownFolder, files, sets);
    } else if (setCount <= 1 || gapFileCount <= 0) {
        // The gap files verified before the run ended.
        text = QStringLiteral("%1: %2 of %3 verified with %4").arg(shownFolder, done, files, sets);
    } else {
        // The sets run one after the other, each over every gap file.
        const int full = testsDone / gapFileCount;
        // With 10 gap files and 25 tests done, full is 2 and part is 5: two sets are complete and
        // 5 files were done with set 3. The branch before has ruled out a division by zero.
        const int part = testsDone % gapFileCount;
        text = QStringLiteral("%1: %2 verified with %3 of %4")
                   .arg(shownFolder, files, QString::number(full), sets);
        if (part > 0)
            text += QStringLiteral(", %1 of them with set %2").arg(part).arg(full + 1);
    }
    const QString calculations = counted(planned, QStringLiteral("calculation"));
    if (stopped)
        text += QStringLiteral("; stopped after %1 of %2").arg(done, calculations);
    else if (!lastError.isEmpty())
        text += QStringLiteral("; ended after %1 of %2: %3").arg(done, calculations, lastError);
    text += QStringLiteral(".\nReports written:\n")
            + shownFiles(writtenFiles(folder, arrangement), QStringLiteral("\n"));
    // With only one set and no marker, the text says that the installed fixtures were what was
    // verified, and whether a list was found.
    if (!arrangement && setCount == 1 && !removalMarker) {
        const QString list = shownPath(slavesListFile());
        text += QStringLiteral("\n%1 the installed fixtures were verified.")
                    .arg(slavesListFound ? list + QStringLiteral(" lists no further fastener set:")
                                         : QStringLiteral("No list of fastener sets %1:").arg(list));
    }
    return text;
}

// Verifies the installed fixtures first and then each listed set, every time over all gap files.
// False means that the run ended early; files already written stay.
bool kyGapCloudVerifier::verifyGapCloud(const QString& folder, bool holes)
{
    startRun();
    const QStringList files = kyNetScene::gapCloudFiles(folder);
    gapFileCount = files.size();
    if (files.isEmpty()) {
        prompts().warning(mainServices().dialogParent(), QStringLiteral("Choose folder"),
                          QStringLiteral("Cannot read gap from folder:") + lineEnd + shownPath(folder));
        return false;
    }
    if (!membersInside(folder, files))
        return false;
    QString names;
    // The line break keeps a search word from being formed across the end of one part name and the
    // start of the next.
    for (int p = 0; p < kyNetScene::maxParts; ++p)
        names += m_scene.getPartName(p).toLower() + QLatin1Char('\n');
    // All four words must occur among the part names; if one is missing, no pair is evaluated.
    bool pairMode = true;
    for (const char* word : {"wing", "triform", "cwb", "buttstrap"})
        pairMode = pairMode && names.contains(QLatin1String(word));

    ProgressDisplay display;
    // Made before anything is loaded, so that every return below puts the initial gaps back.
    kyGapSnapshot snapshot(m_scene);
    const kyCalcSolveRun run(m_scene.getCalcNetSet());
    // Record 0 is built without part names and supplies the samples and the summary lines; the
    // other four each take one pair of parts. Without pair mode those four stay
    // default-constructed and get no tests.
    kySlotGapStats records[5];
    records[0] = kySlotGapStats(m_scene, holes);
    if (pairMode) {
        records[1] = kySlotGapStats(m_scene, QStringLiteral("wing"), QStringLiteral("triform"), holes);
        records[2] = kySlotGapStats(m_scene, QStringLiteral("wing"), QStringLiteral("buttstrap"), holes);
        records[3] = kySlotGapStats(m_scene, QStringLiteral("cwb"), QStringLiteral("triform"), holes);
        records[4] = kySlotGapStats(m_scene, QStringLiteral("cwb"), QStringLiteral("buttstrap"), holes);
    }
    kyTestGapStats nodeStats(folder);
    kyVerifyResults results(m_dataFolder);

    QStringList lines;
    int sets = 1;
    // Comes after the snapshot and the display, which therefore also clean up when the reports
    // cannot be started.
    if (!startReports(folder, lines, sets, false))
        return false;

    const int n = files.size();
    for (int k = 0; k < sets; ++k) {
        // Set 0 is what is installed; set k adds the holes of line k - 1. Nothing is removed
        // between sets, so each one builds on the fasteners of those before it.
        if (k > 0) {
            installFastenersFromLine(lines, k - 1, m_scene);
            if (fastenersChanged)
                fastenersChanged();
        }
        // Gives the user a chance to stop before the first file of each set.
        if (!report(0))
            return false;
        for (int j = 0; j < n; ++j) {
            if (!m_scene.loadGapFromBin(folder + QLatin1Char('/') + files.at(j), true)) {
                lastError = QStringLiteral("Cannot read gap from file: ") + files.at(j);
                return false;
            }
            if (!calculate())
                return false;
            // The statistics read the scene as just calculated, so they must come after
            // calculate() and before the next file is loaded.
            records[0].addTest(m_scene);
            if (pairMode)
                for (int r = 1; r < 5; ++r)
                    records[r].addTest(m_scene);
            // slotGaps() is read after addTest, so that the sample belongs to this file.
            results.addGapSample(records[0].slotGaps());
            nodeStats.addTest(m_scene);
            records[0].appendSummary(infoFile(), files.at(j));
            // Counted before progress is asked, so that a stop at this point includes the file
            // just verified.
            ++testsDone;
            // Reaches 256 at the last file of each set: three files give 85, 170 and 256.
            if (!report(256 * (j + 1) / n))
                return false;
        }
        display.end();
        // Reached only when the set has gone through all files. A run that ends earlier leaves its
        // lines in the info file but no table rows for the unfinished set.
        writeTextToFile(QStringLiteral("numFast = ") + QString::number(m_scene.stageTermCount()) + lineEnd,
                        tableFile(), false);
        for (const kySlotGapStats& r : records)
            r.appendReport(tableFile());
        // The node statistics go out through the initial gaps, which the
        // snapshot puts back.
        QString statsError;
        // Statistics that cannot be written are logged and do not end the run; the flag keeps them
        // out of the list of written files.
        if (nodeStats.writeReport(m_scene, &statsError))
            nodeStatisticsWritten = true;
        else
            sessionLog.writeWarning(QStringLiteral("Gap verification: ") + statsError);
        // Written after each set, so a failure in a later set does not cost the results so far.
        writeResults(results);
    }
    return true;
}

// Verifies one arrangement: for each gap file the stage is cleared, the listed holes are filled
// one by one in file order with a calculation after each, and the gaps of the last calculation are
// evaluated.
bool kyGapCloudVerifier::verifyGapArrangement(const QString& folder)
{
    startRun();
    kyCalcNetSet* set = m_scene.getCalcNetSet();
    kyCalcNet* net = set ? set->currentNet() : nullptr;
    const int holeCount = m_scene.holes.size();
    const QStringList files = kyNetScene::gapCloudFiles(folder);
    gapFileCount = files.size();
    // The gaps are collected through the current net, so without one there is nothing to read
    // after a calculation.
    if (files.isEmpty() || !net) {
        prompts().warning(mainServices().dialogParent(), QStringLiteral("Choose folder"),
                          QStringLiteral("Cannot  read gap from folder:") + lineEnd + shownPath(folder));
        return false;
    }
    if (!membersInside(folder, files))
        return false;
    ProgressDisplay display;
    kyGapSnapshot snapshot(m_scene);
    const kyCalcSolveRun run(m_scene.getCalcNetSet());
    kyVerifyResults results(m_dataFolder);
    const int m = m_scene.gapScale.size();
    // The bounds in gapScale split the gaps into one class more than there are bounds: 3 bounds
    // need 4 counters.
    QVector<int> normal, tangential, sumNormal(m + 1, 0), sumTangential(m + 1, 0);

    // A file set beforehand skips the dialog. Cancelling the dialog ends the run with lastError
    // empty.
    QString file = arrangementFile;
    if (file.isEmpty())
        file = prompts().openFileName(mainServices().dialogParent(), QStringLiteral("Load fastenings"), testFolder(),
                                      QStringLiteral("fixture format(*.slv);;All Files (*)"));
    if (file.isEmpty())
        return false;
    // Looks for ".slv" anywhere in the path, in lower case only.
    if (!file.contains(QLatin1String(".slv"))) {
        prompts().warning(mainServices().dialogParent(), QStringLiteral("ERROR"), QStringLiteral("Wrong file format.\r"));
        return false;
    }
    // Hole numbers separated by white space, read up to the first text that
    // is no integer.
    QVector<int> order;
    QByteArray holeList;
    QString why;
    const kyInputFile::Result read = kyInputFile::readAll(file, kyInputFile::holeListBytes, holeList, &why);
    // A missing file passes this test and leaves the order empty, so it ends below as a list
    // without holes.
    if (read != kyInputFile::Ok && read != kyInputFile::Missing) {
        prompts().warning(mainServices().dialogParent(), QStringLiteral("ERROR"), why);
        return false;
    }
    if (read == kyInputFile::Ok) {
        static const QRegularExpression space(QStringLiteral("\\s+"));
        for (const QString& token : QString::fromLocal8Bit(holeList).split(space, Qt::SkipEmptyParts)) {
            bool ok = false;
            const int h = token.toInt(&ok, 10);
            // Keeps what was read so far: "12 7 end 9" gives the holes 12 and 7.
            if (!ok)
                break;
            // One number out of range refuses the whole list, unlike a fastener set, which passes
            // over such numbers. Repeated holes are kept here.
            if (h < 0 || h >= holeCount) {
                prompts().warning(mainServices().dialogParent(), QStringLiteral("ERROR"),
                                  QStringLiteral("Wrong hole numbers to insert FFE. Check kyln_pxt/testSLV.slv.\r"));
                return false;
            }
            order.append(h);
        }
    }

    // An arrangement file without a hole gives nothing to verify.
    if (order.isEmpty()) {
        nothingToVerify = true;
        lastError = QStringLiteral("Nothing to verify: %1 lists no hole.").arg(shownPath(file));
        return false;
    }
    // Set only for a list that is going to be used, and named by summary.
    arrangementUsed = file;

    QStringList lines;
    int sets = 1;
    // The list of fastener sets is read here too and its count goes into the head, but its lines
    // are not installed in this run.
    if (!startReports(folder, lines, sets, true))
        return false;

    const int n = files.size();
    QVector<float> gaps, tang;
    for (int i = 0; i < n; ++i) {
        // Each file must start without the fixtures of the one before, or the fasteners would pile
        // up and the order of installation would lose its effect.
        removeAllFixtures();
        if (!m_scene.loadGapFromBin(folder + QLatin1Char('/') + files.at(i), true)) {
            prompts().critical(mainServices().dialogParent(), QStringLiteral("Error"),
                               QStringLiteral("Cannot read gaps from this folder"));
            lastError = QStringLiteral("Cannot read gap from file: ") + files.at(i);
            return false;
        }
        for (int t = 0; t < order.size(); ++t) {
            const kyHoleTerm* hole = m_scene.holeAt(order.at(t));
            // The library fastener is looked up by the hole's default name. A name that is not in
            // the library ends the run, as the arrangement would be incomplete.
            const kyThroughConnectionTerm* proto = m_scene.fixtureLibrary.findByName(hole->defaultFastenerName());
            if (!proto) {
                lastError = QStringLiteral("No library fastener for hole ") + QString::number(order.at(t));
                return false;
            }
            m_scene.installFixtureInHole(proto, order.at(t));
            // The last hole is left to the calculation after the loop, which follows the
            // fastenersChanged call. Three holes thus take two calculations here and one there.
            if (t + 1 < order.size()) {
                if (!calculate())
                    return false;
                m_scene.setCalcOutdated(true);
            }
        }
        if (fastenersChanged)
            fastenersChanged();
        if (!calculate())
            return false;
        // Both vectors are reused from file to file. Without the 3D solution tang stays empty and
        // only gaps is filled.
        gaps.clear();
        tang.clear();
        if (m_scene.solveSettings.solve3d)
            net->collectGapStatistics(gaps, tang);
        else
            net->collectGaps(gaps, -1);
        results.addGapSample(gaps);
        m_scene.gapHistogram(gaps, normal, 0.2f);
        // Adds this file's class counts to those of the whole cloud, from which the table row is
        // made at the end.
        for (int k = 0; k <= m; ++k)
            sumNormal[k] += normal.at(k);
        if (m_scene.solveSettings.solve3d) {
            m_scene.gapHistogram(tang, tangential, 0.2f);
            for (int k = 0; k <= m; ++k)
                sumTangential[k] += tangential.at(k);
        }
        // Each file's line holds the normal gaps only; the tangential ones appear just in the
        // final table.
        appendHistogramReport(normal, files.at(i), infoFile(), QStringLiteral("0"));
        ++testsDone;
        if (!report(256 * (i + 1) / n))
            return false;
    }
    display.end();
    // Written once after the last file, so a run that was stopped or failed has no table rows. The
    // fastener count is that of the stage as the last file left it.
    QString table = QStringLiteral("numFast = ") + QString::number(m_scene.stageTermCount()) + lineEnd
                    + kyNetScene::cumulativeShareRow(sumNormal, m);
    // Without the 3D solution the tangential sums are all zero, so the row is left out.
    if (m_scene.solveSettings.solve3d)
        table += QStringLiteral("TangGaps  ") + kyNetScene::cumulativeShareRow(sumTangential, m);
    writeTextToFile(table, tableFile(), false);
    writeResults(results);
    return true;
}
