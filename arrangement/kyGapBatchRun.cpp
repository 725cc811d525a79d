/*
 * Runs the gap cloud generator or the cloud verifier once per (G, alpha) pair and gathers the
 * results in one Outcome. Generation and folder search both build their settings through
 * pairSettings, so a search looks for a cloud with the same values that a generation used. Both
 * batch loops work in list order and end at the first failure or stop, keeping what the earlier
 * pairs produced; ok is set only when the loop ran to its end.
 */
#include "kyGapBatchRun.h"

#include "common/kyCounted.h"
#include "common/kyMainServices.h"

#include "kyGapCloudVerifier.h"
#include "kyTestGapStats.h"
#include "assembly/kyNetScene.h"
#include "common/kyNumberText.h"
#include "gaps/kyCloudPairRecord.h"
#include "kyGapParamList.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

kyGapBatchRun::Outcome kyGapBatchRun::generate(kyNetScene& scene, const kyRandomGapRun::Settings& base,
                                               const Pairs& pairs, const QString& dataPath,
                                               const std::function<unsigned()>& nextSeed,
                                               const kyRandomGapRun::Progress& progress)
{
    Outcome out;
    // A test count below 1 counts as one member, so the total is above zero for any list with
    // pairs.
    const int perPair = std::max(1, base.tests);
    const int total = perPair * pairs.size();
    for (int i = 0; i < pairs.size(); ++i) {
        const kyRandomGapRun::Settings st = pairSettings(base, pairs.at(i));
        kyRandomGapRun::Progress step;
        // Maps a pair's own count onto the whole batch: with 4 pairs of 5 tests, 3 members done in
        // the third pair report 2 * 5 + 3 = 13 of 20. Without a callback, step stays empty.
        if (progress)
            step = [&](int done, int) { return progress(i * perPair + done, total); };
        // Without nextSeed each pair runs with seed 1.
        const kyRandomGapRun::Outcome run =
            kyRandomGapRun::generateGapCloud(scene, st, dataPath, nextSeed ? nextSeed() : 1u, step);
        if (!run.started) {
            out.error = QStringLiteral("G %1, alpha %2: the slot has no point")
                            .arg(kyShownNumber(double(st.field.amplitude)), kyShownNumber(double(st.field.alpha)));
            return out;
        }
        // Tested before the stop, so a run with both counts as failed. Its written files appear in
        // the error text only, as out.files is raised further down.
        if (!run.failed.isEmpty()) {
            out.failed = run.failed;
            out.error = QStringLiteral("G %1, alpha %2: %3 of %4 written; the first file that failed: %5")
                            .arg(kyShownNumber(double(st.field.amplitude)), kyShownNumber(double(st.field.alpha)),
                                 QString::number(run.written), counted(run.members, QStringLiteral("gap file")),
                                 shownPath(run.failed.first()));
            return out;
        }
        out.files += run.written;
        // A stop leaves error empty and ok false. The pair is not counted as done, and its folder
        // is named only when it holds at least one member.
        if (run.stopped) {
            out.stopped = true;
            if (run.written > 0) {
                out.stoppedIn = run.folder;
                out.partial = run.written;
            }
            return out;
        }
        out.folders << run.folder;
        ++out.done;
    }
    out.ok = true;
    return out;
}

kyRandomGapRun::Settings kyGapBatchRun::pairSettings(const kyRandomGapRun::Settings& base,
                                                     const QPair<float, float>& pair)
{
    kyRandomGapRun::Settings st = base;
    st.field.amplitude = pair.first;
    st.field.alpha = pair.second;
    // The pair carries no beta: an isotropic field takes it from alpha, so (0.2, 3) gives
    // amplitude 0.2 and alpha and beta 3; otherwise base's beta stays.
    if (st.isotropic)
        st.field.beta = st.field.alpha;
    return st;
}

kyGapBatchRun::Found kyGapBatchRun::findPairCloud(const kyNetScene& scene, const kyRandomGapRun::Settings& base,
                                                  const QPair<float, float>& pair, const QString& dataPath, int tests)
{
    Found found;
    const kyRandomGapRun::Settings st = pairSettings(base, pair);
    // The folder name takes alpha first and G second, the reverse of their order in the pair.
    const QString listed =
        dataPath + QStringLiteral("/gaps_TEST/") + kyGapParamList::verifyFolderName(pair.second, pair.first, tests);
    QString why;
    // The verification folder wins when its record fits or it has none. A refused one leaves its
    // reason and a missing one leaves nothing; both go on to the search for a generated cloud.
    switch (kyCloudPairRecord::judge(listed, dataPath, scene.getPartName(st.upperPart),
                                     scene.getPartName(st.lowerPart), &why)) {
    case kyCloudPairRecord::Own:
    case kyCloudPairRecord::NoRecord:
        found.folder = listed;
        return found;
    case kyCloudPairRecord::Refused:
        found.refused << why;
        break;
    case kyCloudPairRecord::Missing:
        break;
    }
    // A batch generation names its clouds after the slot's parts.
    found.folder = kyRandomGapRun::findCloudFolder(scene, st, dataPath, &found.refused);
    // Once a folder is found, the reasons for those passed over no longer matter, so refused is
    // filled only for a pair left without a folder.
    if (!found.folder.isEmpty())
        found.refused.clear();
    return found;
}

kyGapBatchRun::Outcome kyGapBatchRun::verify(kyGapCloudVerifier& verifier, const QString& dataPath,
                                             const Pairs& pairs, int tests, const Lookup& find,
                                             const std::function<void(int)>& pairStarted)
{
    Outcome out;
    if (pairs.isEmpty()) {
        out.error = QStringLiteral("The list holds no (G, Alpha) pair: nothing is verified.");
        return out;
    }
    QString firstMissing;
    for (int p = 0; p < pairs.size(); ++p) {
        const auto& pair = pairs.at(p);
        if (pairStarted)
            pairStarted(p);
        const QString listed = dataPath + QStringLiteral("/gaps_TEST/")
                               + kyGapParamList::verifyFolderName(pair.second, pair.first, tests);
        Found found;
        if (find) {
            found = find(pair);
        } else {
            // Asked before the plain folder test, so a folder that is refused gets reported with
            // its reason instead of being taken.
            const QString why = kyCloudPairRecord::folderRefusal(listed, dataPath);
            if (!why.isEmpty())
                found.refused << shownPath(listed + QLatin1Char('/')) + QLatin1Char(' ') + why;
            else if (QFileInfo(listed).isDir())
                found.folder = listed;
        }
        const QString folder = found.folder;
        // A pair without a folder is skipped, not failed. The name kept here is the expected one
        // of the first such pair, for the message when nothing was found.
        if (folder.isEmpty()) {
            if (firstMissing.isEmpty())
                firstMissing = listed;
            ++out.skipped;
            if (!found.refused.isEmpty()) {
                // Counts pairs, while the reasons are listed once each: two pairs refused for the
                // same folder give 2 here and one entry in refused.
                ++out.refusedPairs;
                for (const QString& r : found.refused)
                    if (!out.refused.contains(r))
                        out.refused << r;
            }
            continue;
        }
        const bool ok = verifier.verifyGapCloud(folder, false);
        // What this run wrote besides the two reports.
        if (verifier.nodeStatisticsWritten)
            out.nodeStatistics << kyTestGapStats::folderOf(folder);
        out.resultsWritten = out.resultsWritten || verifier.resultsWritten;
        // What the verifier wrote was noted just above, because a stopped or failed run may have
        // written some of it. Its stopped flag tells a stop from a failure.
        if (!ok) {
            out.stopped = verifier.stopped;
            out.error = verifier.lastError;
            out.stoppedIn = folder;
            return out;
        }
        out.folders << folder;
        ++out.done;
    }
    // Fails only when not a single pair was verified. With 2 of 5 pairs skipped and the rest
    // verified, done is 3, skipped is 2 and ok becomes true, so callers must read skipped as well.
    if (out.done == 0) {
        if (out.refused.isEmpty())
            out.error = QStringLiteral("No gap folder of the list exists (%1 looked for, the first %2): nothing is "
                                       "verified.")
                            .arg(pairs.size())
                            .arg(shownPath(firstMissing));
        else
            out.error = QStringLiteral("No gap folder of the list can be verified (%1 looked for, %2 refused): nothing "
                                       "is verified.\n%3")
                            .arg(QString::number(pairs.size()), QString::number(out.refusedPairs),
                                 out.refused.join(QLatin1Char('\n')));
        return out;
    }
    out.ok = true;
    return out;
}
