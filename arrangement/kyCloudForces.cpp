/*
 * Solves the fastener forces for each gap file of a folder and reports them as a log, one
 * histogram file per hole and a summary of means and maxima. askAndRun collects the target gap,
 * folder and summary name, then hands them to run, which loads one member at a time into the
 * scene, has the problem set compute its forces and appends the reports at once. The current net's
 * per-hole arrays are shared state: they are zeroed before the first member and read after the
 * last one for the summary. GapGuard lends the scene's gaps to the members and puts them back when
 * the loop's block ends.
 */
#include "kyCloudForces.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyTrialResults.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyForceTargetGap.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySubArea.h"
#include "common/kyLongRun.h"
#include "common/kyCounted.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kyPromptService.h"
#include "common/kyTextFiles.h"
#include "gaps/kyGapCloudNames.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

// Six significant digits, trailing zeros dropped: 0.05 gives "0.05" and 1234567 gives
// "1.23457e+06".
QString g6(double v)
{
    return QString::number(v, 'g', 6);
}

// Puts the model's initial and current gaps back as they were before the run.
struct GapGuard {
    // Must be built before the first member is loaded, since it saves what the scene holds at that
    // moment. The scene is kept by reference and has to outlive the guard.
    explicit GapGuard(kyNetScene& s)
        : scene(s)
        , results(s)
    {
        scene.getSubAreaGaps(initial);
        current.reserve(scene.subAreas.size());
        for (const kySubArea& a : scene.subAreas) {
            QVector<float> c;
            c.reserve(a.gaps.size());
            for (const kyLayerGap& g : a.gaps)
                c.append(g.gap);
            current.append(c);
        }
    }
    ~GapGuard()
    {
        // The initial gaps go back first and the current ones after them, so the saved current
        // values stand whatever setting the initial gaps does to them.
        scene.setSubAreaGaps(initial);
        // Both bounds are checked at both levels: if a sub-area or its gap list changed size since
        // the copy, only the part present in both is written.
        for (int i = 0; i < scene.subAreas.size() && i < current.size(); ++i) {
            QVector<kyLayerGap>& gaps = scene.subAreas[i].gaps;
            for (int k = 0; k < gaps.size() && k < current.at(i).size(); ++k)
                gaps[k].gap = current.at(i).at(k);
        }
        // The fixtures are as they were: the results and the indicator too
        // (the problems hold the last member's gap, which every solve and
        // force calculation reads afresh).
        results.restore(scene);
    }
    kyNetScene& scene;
    kyTrialResults results;
    kyGapVector initial;
    // Outer index is the sub-area and inner index the gap within it, in the scene's own order; the
    // destructor relies on that order staying the same.
    QVector<QVector<float>> current;
};

} // namespace

// The order of this list is the order of the log rows and of the values in each histogram. It
// compares names as text, so "gap_10.bin" comes before "gap_2.bin". A folder without matching
// entries gives an empty list, which run reports as NoGapFiles.
QStringList kyCloudForces::gapFiles(const QString& folder)
{
    QDir dir(folder);
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    QStringList out;
    for (const QString& name : names)
        if (kyGapCloudNames::isGapFileName(name))
            out << folder + QLatin1Char('/') + name;
    return out;
}

// The test respects letter case: "forces" becomes "forces.txt", while "forces.TXT" becomes
// "forces.TXT.txt".
QString kyCloudForces::summaryFileName(const QString& name)
{
    return name.contains(QLatin1String(".txt"), Qt::CaseSensitive) ? name : name + QStringLiteral(".txt");
}

// The checks come first and leave the files and the net's arrays untouched. The outcome starts as
// Done and changes only on a failure or a stop; Done and Stopped both go on to the summary, while
// the two member failures return before it.
kyCloudForces::Result kyCloudForces::run(kyNetScene& scene, const QString& dataFolder, const QString& folder,
                                         const QString& summaryName, float delta, const Progress& progress)
{
    Result result;
    const QStringList files = gapFiles(folder);
    if (files.isEmpty()) {
        prompts().warning(nullptr, QStringLiteral("Choose folder"), QStringLiteral("Cannot  read gap from this folder"));
        result.outcome = NoGapFiles;
        return result;
    }
    // May be null here; refuses below returns true for a missing net or problem set, so the code
    // after it uses both without another check.
    kyCalcNetSet* set = scene.getCalcNetSet();
    kyCalcNet* net = set ? set->currentNet() : nullptr;
    // What cannot be computed on this project at all is said before
    // anything is read or written.
    if (refuses(scene, &result))
        return result;

    // The reports lie in the data folder's "gaps_TEST" (never "/gaps_TEST"
    // at the root when no data folder is set).
    if (dataFolder.isEmpty()) {
        // A missing data folder shares this outcome with a summary that cannot be written; the
        // error text tells them apart.
        result.outcome = SummaryFailed;
        result.error = QStringLiteral("No data folder is set: the forces have no folder for their reports (gaps_TEST).");
        prompts().warning(nullptr, QStringLiteral("Calculate forces for cloud of gaps"), result.error);
        return result;
    }
    const QString testFolder = dataFolder + QStringLiteral("/gaps_TEST/");
    // The run starts: the reports' folder is made now (the questions before
    // made none).
    kyOwnFile::makeFolder(testFolder);
    const QString histFolder = testFolder + QStringLiteral("Forces_histograms/");
    // The histograms of an earlier run go only once this run has forces to
    // put in their place.
    auto clearHistograms = [&histFolder]() {
        // Emptying the folder matters because the values are appended member by member: leftover
        // files would mix two runs, and files of higher hole numbers from a larger model would
        // stay.
        QDir hist(histFolder);
        if (hist.exists()) {
            for (const QString& name : hist.entryList(QDir::Files | QDir::Hidden | QDir::System))
                hist.remove(name);
        } else {
            kyOwnFile::makeFolder(histFolder);
        }
    };
    const QString infoFile = testFolder + QStringLiteral("_forces_INFO.txt");

    const int holes = scene.holes.size();
    // fill with a size also resizes, so each array has exactly one zeroed entry per hole before
    // the first member, whatever an earlier run left there.
    net->holeForces.fill(0.0f, holes);
    net->holeForceSums.fill(0.0f, holes);
    net->holeMaxForces.fill(0.0f, holes);
    net->holeForceCounts.fill(0, holes);

    const int n = files.size();
    {
        // The block around the loop sets when the gaps return: before the boxes about the outcome
        // and before the summary is written, and on each way out of the loop.
        GapGuard guard(scene);
        // An empty callback is allowed and must be tested before each call, since calling an empty
        // std::function throws.
        if (progress)
            progress(0, 0);
        for (int i = 0; i < n; ++i) {
            const QString& path = files.at(i);
            if (!scene.loadGapFromBin(path, true)) {
                result.outcome = MemberFailed;
                result.failedFile = path;
                break;
            }
            // The gap just loaded replaces the one that earlier results were solved for, so those
            // are marked outdated before the forces are computed.
            scene.setCalcOutdated(true);
            // One pair per column of the log: the first value goes into the header line, the
            // second is this member's force in the row.
            const QVector<QPair<float, float>> pairs = scene.problemSet->computeFastenerForces(net->index(), delta);
            if (pairs.isEmpty()) {
                // No force is no zero force: the run ends here and writes no
                // row, histogram value or summary for it.
                result.outcome = ForcesFailed;
                // result.members still counts only the members before this one, which the message
                // after the loop uses.
                result.failedFile = path;
                result.error = scene.problemSet->forceFailure.isEmpty()
                                   ? QStringLiteral("the forces cannot be calculated")
                                   : scene.problemSet->forceFailure;
                break;
            }
            // Waiting for the first member's forces means that a run failing on its first file
            // leaves the log and the earlier histograms as they were. A failure ends the loop, so
            // index 0 is also the first success.
            if (i == 0) {
                clearHistograms();
                // kyForceCases reads this block back by line position: marker, name, Delta line,
                // NumFast line, header, rows. A line added or moved here would shift what it takes
                // as the header.
                QString head = QStringLiteral("\r\n\r\nNEW TEST:\r\n") + folder + QStringLiteral("\r\n");
                head += QStringLiteral("Delta = ") + g6(double(delta));
                // Tau continues the Delta line instead of getting its own, which keeps NumFast on
                // the line after it.
                if (scene.solveSettings.solve3d)
                    head += QStringLiteral(", Tau = ") + g6(double(float(scene.solveSettings.tangentialGapLimit)));
                head += QStringLiteral("\r\n");
                head += QStringLiteral("NumFast = ") + QString::number(scene.stageTermCount()) + QStringLiteral("\r\n");
                // The leading "d" stands above the file names of the rows; the reader skips the
                // first token of header and rows alike.
                head += QStringLiteral("d ");
                for (const auto& p : pairs)
                    head += g6(double(p.first)) + QStringLiteral("  ");
                head += QStringLiteral("\r\n");
                writeTextToFile(head, infoFile, false);
            }
            // For example "gap_1.bin  12.346  0.000" for forces 12.3456 and 0: three fixed
            // decimals, one token per pair after the name.
            QString row = QFileInfo(path).fileName();
            for (const auto& p : pairs)
                row += QStringLiteral("  ") + QString::number(double(p.second), 'f', 3);
            row += QStringLiteral("\r\n");
            // Written straight away, so the rows of finished members remain when a later one fails
            // or the run is stopped.
            writeTextToFile(row, infoFile, false);
            for (int h = 0; h < holes; ++h) {
                // A hole beyond the end of the net's array gets 0, so each histogram file still
                // receives one value per computed member.
                const float v = h < net->holeMaxForces.size() ? net->holeMaxForces.at(h) : 0.0f;
                writeTextToFile(g6(double(v)) + QLatin1Char(' '),
                                histFolder + QStringLiteral("forces_in_hole_") + QString::number(h)
                                    + QStringLiteral(".txt"),
                                false);
            }
            // Raised only after the member's row and histogram values were handed to the files, so
            // the count matches what the messages say the reports hold.
            result.members = i + 1;
            // Integer steps of 256: three members give 85, 170 and 256, so the last one lands on
            // the full value.
            if (progress && !progress(2, 256 * (i + 1) / n)) {
                // A stop asked for at the last member changes nothing, as all forces are computed
                // by then; the outcome stays Done.
                if (i + 1 < n)
                    result.outcome = Stopped;
                break;
            }
        }
        // Each break above leads here too, so the progress display is ended on failure and stop as
        // well. It happens while the guard is still alive.
        if (progress)
            progress(1, 0);
    }
    if (result.outcome == MemberFailed)
        return result;
    if (result.outcome == ForcesFailed) {
        // Both values go into one arg call, which replaces the markers in a single pass; a "%2"
        // inside a file path is therefore not taken for a marker.
        QString text = QStringLiteral("The forces of %1 cannot be calculated: %2.")
                           .arg(shownPath(result.failedFile), result.error);
        // With no member done, not even the head of the run was written, hence the separate
        // wording.
        text += result.members == 0
                    ? QStringLiteral("\nNo report is written.")
                    : QStringLiteral("\n%1 and the histograms hold the %2 before it; no summary is written.")
                          .arg(shownPath(infoFile), counted(result.members, QStringLiteral("gap file")));
        prompts().warning(nullptr, QStringLiteral("Calculate forces for cloud of gaps"), text);
        return result;
    }

    // The sums become the means.
    QString text = QStringLiteral("HoleId,  X,  Y,  Z,  MeanForce,  MaxForce:\r\n");
    const QString gap = QStringLiteral("       ");
    for (int h = 0; h < holes; ++h) {
        const int count = h < net->holeForceCounts.size() ? net->holeForceCounts.at(h) : 0;
        // A hole without any counted force gets mean 0 instead of a division by zero; a sum of 30
        // over 4 counts gives 7.5.
        const float mean = count < 1 ? 0.0f : net->holeForceSums.at(h) / float(count);
        // The mean overwrites the sum in place, so from here on holeForceSums no longer holds
        // totals; dividing again would give wrong values.
        if (h < net->holeForceSums.size())
            net->holeForceSums[h] = mean;
        const kyV3d& p = scene.holes.at(h)->pivotPosition;
        text += QString::number(h) + gap + g6(double(p.x)) + gap + g6(double(p.y)) + gap + g6(double(p.z)) + gap
                + g6(double(mean)) + gap + g6(double(net->holeMaxForces.value(h))) + QStringLiteral("\r\n");
    }
    // The mean and maximum force displays show what the summary holds.
    net->meanHoleForces = net->holeForceSums;
    net->maxHoleForces = net->holeMaxForces;
    result.summaryFile = summaryFileName(summaryName);
    // The displays were filled before this write, so they show the run's values even when the
    // summary file fails.
    if (!writeTextToFile(text, result.summaryFile, true, &result.error)) {
        result.outcome = SummaryFailed;
        prompts().critical(nullptr, QStringLiteral("Calculate forces for cloud of gaps"), result.error);
        return result;
    }
    if (result.outcome == Done)
        prompts().information(nullptr, QStringLiteral("Calculate forces for cloud of gaps"),
                              QStringLiteral("Forces are calculated: %1 holds the mean and the largest force of "
                                             "each hole, %2 the forces of each hole.")
                                  .arg(shownPath(result.summaryFile), shownPath(histFolder)));
    else if (result.outcome == Stopped)
        prompts().information(nullptr, QStringLiteral("Calculate forces for cloud of gaps"),
                              QStringLiteral("Stopped after %1 of %2; the reports and %3 hold those.")
                                  .arg(QString::number(result.members), counted(n, QStringLiteral("gap file")),
                                       shownPath(result.summaryFile)));
    return result;
}

// Called by askAndRun before its questions and again by run, which can also be called directly.
// The result pointer must not be null; it is left untouched when false is returned.
bool kyCloudForces::refuses(kyNetScene& scene, Result* result)
{
    kyCalcNetSet* set = scene.getCalcNetSet();
    kyCalcNet* net = set ? set->currentNet() : nullptr;
    if (!net || !scene.problemSet) {
        result->outcome = NoNet;
        result->error = QStringLiteral("The project has no calculation net: no force is calculated.");
        prompts().warning(nullptr, QStringLiteral("Calculate forces for cloud of gaps"), result->error);
        return true;
    }
    // Needs the net's index, so it can only be asked after the check for a missing net.
    const QString refusal = scene.problemSet->forceRefusal(net->index(), kyProblemSet::FastenerForces);
    if (!refusal.isEmpty()) {
        result->outcome = ForcesFailed;
        result->error = refusal;
        prompts().warning(nullptr, QStringLiteral("Calculate forces for cloud of gaps"),
                          refusal + QStringLiteral("\nNo report is written."));
        return true;
    }
    return false;
}

// True means that a run was made, not that it succeeded: the returned Result is dropped, and the
// user learns the outcome from the boxes. False also covers a refused project and a missing data
// folder.
bool kyCloudForces::askAndRun(kyNetScene& scene, const QString& dataFolder, QWidget* parent)
{
    // A project whose forces cannot be calculated is refused before any
    // question; no folder is made before the run starts.
    Result refused;
    if (refuses(scene, &refused))
        return false;
    if (dataFolder.isEmpty()) {
        prompts().warning(parent, QStringLiteral("Calculate forces for cloud of gaps"),
                          QStringLiteral("No data folder is set: the forces have no folder for their reports "
                                         "(gaps_TEST)."));
        return false;
    }
    const QString testFolder = dataFolder + QStringLiteral("/gaps_TEST/");
    // Gives the first folder that exists, or the last of the list when none does, so the list must
    // not be empty. Without a gaps_TEST folder the picker starts in the data folder.
    auto existing = [](const QStringList& folders) {
        for (const QString& f : folders)
            if (QFileInfo(f).isDir())
                return f;
        return folders.last();
    };
    bool ok = false;
    const double delta = kyForceTargetGap::ask(parent, &ok);
    if (!ok)
        return false;
    const QString folder = prompts().existingDirectory(parent, QStringLiteral("Choose folder with gap files"),
                                                       existing({testFolder, dataFolder}));
    if (folder.isEmpty())
        return false;
    const QString results = testFolder + QStringLiteral("Forces_results/");
    const QString summary =
        prompts().saveFileName(parent, QStringLiteral("Save Forces Results As..."),
                               existing({results, testFolder, dataFolder}),
                               QStringLiteral("Txt Files (*.txt);;All Files (*)"));
    if (summary.isEmpty())
        return false;

    // The summary's folder under the reports' folder (the picker's start)
    // is made when the run starts.
    if (QDir::cleanPath(QFileInfo(summary).absolutePath()) == QDir::cleanPath(QFileInfo(results).absoluteFilePath()))
        kyOwnFile::makeFolder(results);
    // Stop ends the run after the member in hand; the progress window closes
    // when the members are done, before the box that says the outcome.
    std::optional<kyLongRun> longRun(std::in_place, QStringLiteral("Forces for the cloud of gaps"));
    // The callback holds longRun by reference, which works because run returns only after its last
    // progress call.
    run(scene, dataFolder, folder, summary, float(delta), [&longRun](int kind, int value) {
        if (kind == 1)
            longRun.reset();
        // Only kind 2 can ask for a stop; the other kinds, and a window already closed, answer
        // true.
        return kind != 2 || !longRun || longRun->step(value, 256);
    });
    return true;
}
