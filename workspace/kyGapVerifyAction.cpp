/*
 * Drives a verification run from the choice of a folder to the closing message. One verifier
 * serves the whole run: its hooks refresh the window and feed the progress figure, and after each
 * folder its state (stopped, nothingToVerify, lastError) decides whether the loop goes on and what
 * is noted. The notes are gathered and shown in a single box once the progress window is gone.
 */
#include "kyGapVerifyAction.h"

#include "arrangement/kyGapCloudVerifier.h"
#include "assembly/kyNetScene.h"
#include "common/kyLongRun.h"
#include "common/kyMainServices.h"
#include "gaps/kyCloudPairRecord.h"
#include "common/kyOwnFile.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

// The progress hook keeps references to run and folder, so both must be alive whenever the
// verifier reports progress. The folder count is copied, as it stays fixed during the run.
void kyGapVerifyAction::attach(kyGapCloudVerifier& verifier, kyLongRun& run, const int& folder, int folders)
{
    verifier.fastenersChanged = []() {
        mainServices().rebuildFastenerTree();
        mainServices().updateView();
    };
    // Each folder owns 256 steps of the total: value 128 in folder 1 of 4 (counted from 0) gives
    // 384 of 1024. What step returns is handed back to the verifier.
    verifier.progress = [&run, &folder, folders](int value) {
        return run.step(qint64(folder) * 256 + value, qint64(folders) * 256);
    };
}

void kyGapVerifyAction::run(QWidget* toolbar)
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return;
    const QString data = mainServices().dataPath();
    scene->verifyGapAtTrialPoints();
    // The picker starts in the clouds' folder where there is one; nothing is
    // made before the run starts (a question cancelled leaves no folder).
    const QString clouds = data + QStringLiteral("/gaps_TEST/");
    const QString folder = prompts().existingDirectory(mainServices().dialogParent(),
                                                       QObject::tr("Choose folder with gap files"),
                                                       QFileInfo(clouds).isDir() ? clouds : data);
    if (folder.isEmpty())
        return;
    // The folder's name alone selects the run over sub-folders. That run takes the gap cloud path
    // even in order mode, so the question about the order is skipped for it.
    const bool several = QFileInfo(folder).fileName() == QLatin1String("gapsToVerify");
    if (!several && scene->solveSettings.fastenerOrderMode) {
        const int answer = prompts().question(
            toolbar, QStringLiteral("FFE order"),
            QStringLiteral("FFE order mode is turned on. The statistics on the order will be calculated. Press cancel "
                           "and turn off the FFE order mode unless it is required"),
            kyPromptService::Yes | kyPromptService::Cancel);
        if (answer == kyPromptService::Cancel)
            return;
    }
    // The run starts: the reports' folder is made now.
    kyOwnFile::makeFolder(clouds);
    kyGapCloudVerifier verifier(*scene, data);
    bool verified = false; // one folder verified whole: the plot is offered
    bool failed = false;
    QStringList said; // what each folder's run did and wrote
    // Adds one folder's outcome to the closing message. It must run before the next folder is
    // verified, since it reads the verifier's current state. A stop by the user does not count as
    // a failure, even with lastError set. A folder without finished tests contributes only its
    // error, preceded by its path when there are several folders.
    auto note = [&](const QString& cloud, bool arrangement) {
        failed = failed || (!verifier.lastError.isEmpty() && !verifier.stopped);
        if (verifier.testsDone > 0 || verifier.stopped)
            said << verifier.summary(cloud, arrangement);
        else if (!verifier.lastError.isEmpty())
            said << (several ? shownPath(cloud) + QStringLiteral(": ") : QString()) + verifier.lastError;
    };
    {
        // Lives only in this block, so the long run has ended before the trees are rebuilt and the
        // closing box appears.
        kyLongRun longRun(QObject::tr("Verification"));
        int inHand = 0;
        if (several) {
            const QStringList subs = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            // Passes inHand by reference: the loop's own counter moves the progress figure on to
            // the next folder's share, without attaching again.
            attach(verifier, longRun, inHand, int(subs.size()));
            for (; inHand < subs.size(); ++inHand) {
                const QString sub = folder + QLatin1Char('/') + subs.at(inHand);
                // A folder of the list that leads out of the project is not
                // read.
                const QString outside = kyCloudPairRecord::outsideRefusal(sub, data);
                if (!outside.isEmpty()) {
                    // A refused folder turns the closing box into a warning, but the remaining
                    // folders are still verified.
                    failed = true;
                    said << shownPath(sub + QLatin1Char('/')) + QLatin1Char(' ') + outside
                                + QStringLiteral(": not verified");
                    continue;
                }
                verifier.verifyGapCloud(sub, true);
                // Nothing to verify holds for every folder alike.
                if (verifier.nothingToVerify)
                    break;
                note(sub, false);
                if (verifier.stopped)
                    break;
            }
        } else {
            attach(verifier, longRun, inHand, 1);
            if (scene->solveSettings.fastenerOrderMode) {
                verifier.verifyGapArrangement(folder);
                if (!verifier.nothingToVerify)
                    note(folder, true);
            } else {
                // The only place that sets verified, so the plot is offered after a single gap
                // cloud, not after an arrangement or a run over sub-folders.
                verified = verifier.verifyGapCloud(folder, true);
                if (!verifier.nothingToVerify)
                    note(folder, false);
            }
        }
    }
    // Done on every way out of the run, also after a stop or a failure, since folders handled
    // before it may have changed what the trees show.
    mainServices().rebuildStageTree();
    mainServices().rebuildFastenerTree();
    mainServices().updateView();
    QWidget* parent = mainServices().dialogParent();
    // When there was nothing to verify, the reason in lastError replaces the notes gathered so
    // far.
    const QString end = verifier.nothingToVerify ? verifier.lastError : said.join(QStringLiteral("\n\n"));
    // The end of the run goes to the log once, also when the box cannot be
    // shown (the program was closed during the run); the unattended form
    // writes every box there itself.
    if (!end.isEmpty() && !kyPromptService::isUnattended())
        sessionLog.writeLine(QStringLiteral("Verification: ") + end);
    // Tested before failed, so having nothing to verify is reported as information even if a
    // folder was refused earlier.
    if (verifier.nothingToVerify)
        prompts().information(parent, QObject::tr("Verification"), end);
    else if (failed && !end.isEmpty())
        prompts().warning(parent, QObject::tr("Verification"), end);
    else if (!end.isEmpty())
        prompts().information(parent, QObject::tr("Verification"), end);
    if (verified)
        offerPlot(toolbar);
}

void kyGapVerifyAction::offerPlot(QWidget* toolbar)
{
    if (prompts().question(toolbar, QStringLiteral("Visualisation"),
                           QStringLiteral("Do you want to plot the result for all slots?"),
                           kyPromptService::Yes | kyPromptService::No)
        != kyPromptService::Yes)
        return;
    mainServices().showVerificationPlot();
}
