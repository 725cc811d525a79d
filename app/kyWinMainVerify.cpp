// The main window's slots over gap clouds: the comparison of two clouds and
// the cloud of current gaps.

#include "kyWinMain.h"

#include "arrangement/kyGapCloudReports.h"
#include "assembly/kyNetScene.h"
#include "common/kyLongRun.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kyPromptService.h"

#include <QDir>
#include <QFileInfo>

// Runs two jobs over folders of gap files: comparing two clouds pair by pair, and calculating the
// current gaps for each initial gap of a cloud. In both, the user picks the folders,
// kyGapCloudReports does the work and fills in counts and file names, and the code here turns them
// into one closing message. Cancelling a folder choice ends the job before any gap file is read.
// The comparison appends to a log in the report folder, while the calculation writes to a folder
// of the user's choice and can be stopped between members.
void kyWinMain::onActionCompareGaps()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString reportFolder = mainServices().dataPath() + QStringLiteral("/gaps_TEST/");
    // Comes before the folder questions because both start in this folder, and the log is written
    // there later.
    kyOwnFile::makeFolder(reportFolder);
    const QString caption = QStringLiteral("Open Directory with bin gaps...");
    const QString first = prompts().existingDirectory(this, caption, reportFolder);
    if (first.isEmpty())
        return;
    const QString second = prompts().existingDirectory(this, caption, reportFolder);
    if (second.isEmpty())
        return;
    const QString report = reportFolder + QStringLiteral("gaps_comparison_log.txt");
    QString unread;
    int compared = 0;
    loadingProgressWithRepaint(0, 0);
    // The sign of the result picks the message: below 0 the folders hold different numbers of
    // files, above 0 a file could not be read, and 0 means all pairs were compared.
    const int result = kyGapCloudReports::compareClouds(*scene, first, second, report,
                                                        [](int value) { loadingProgressWithRepaint(2, value); },
                                                        &unread, &compared);
    loadingProgressWithRepaint(1, 0);
    if (result < 0) {
        // The files are counted again here only for the message, so the user can see which folder
        // is short.
        prompts().warning(this, QStringLiteral("Warning"),
                          QStringLiteral("Different number of gaps in two folders")
                              + QStringLiteral("\r\n%1: %2 gap files\r\n%3: %4 gap files")
                                    .arg(shownPath(first))
                                    .arg(QDir(first).entryList({QStringLiteral("*.bin")}, QDir::Files).size())
                                    .arg(shownPath(second))
                                    .arg(QDir(second).entryList({QStringLiteral("*.bin")}, QDir::Files).size()));
    } else if (result > 0) {
        // The count covers completed pairs only: with 4 compared, it was the fifth pair that could
        // not be read, and the log holds the four before it.
        prompts().warning(this, QStringLiteral("Warning"),
                          QStringLiteral("Cannot read gap from file:") + QStringLiteral("\r\n") + shownPath(unread)
                              + QStringLiteral("\r\nThe comparison stops there; the %1 pairs before it are in %2")
                                    .arg(compared)
                                    .arg(shownPath(report)));
    } else {
        prompts().information(this, QStringLiteral("Compare Init gaps"),
                              QStringLiteral("%1 pairs of gap files compared; the report is appended to %2")
                                  .arg(compared)
                                  .arg(shownPath(report)));
    }
}

void kyWinMain::onActionSaveCloudOfGaps()
{
    // Its solves leave a member's results in the nodes.
    runTrials([this] { saveCloudOfGaps(); });
}

// Must be reached through runTrials, as the action above does, since the solves overwrite results
// held in the scene.
void kyWinMain::saveCloudOfGaps()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    QString start = mainServices().dataPath();
    // Only the starting point of both folder questions; when the subfolder does not exist they
    // open in the data folder.
    if (QFileInfo(start + QStringLiteral("/gaps_TEST/")).isDir())
        start += QStringLiteral("/gaps_TEST/");
    const QString input = prompts().existingDirectory(this, QStringLiteral("Choose folder with initial gaps"), start);
    if (input.isEmpty())
        return;
    const QString output = prompts().existingDirectory(this, QStringLiteral("Choose output folder"), start);
    if (output.isEmpty())
        return;
    // A run of many solves: the progress window, whose Stop ends the run
    // before the next member.
    kyGapCloudReports::CloudRun run;
    {
        // The block ends the long run before a message box opens. The answer of step is passed
        // back to the run, which is how Stop reaches it.
        kyLongRun longRun(tr("Cloud of current gaps"));
        kyGapCloudReports::saveCloudOfCurrentGaps(
            *scene, input, output, [&longRun](int value) { return longRun.step(value, 256); }, &run);
    }
    const QString title = tr("Save cloud of current gaps");
    // Built once for all endings. A run stopped after 3 of 5 members reads "3 of 5 gap files",
    // followed by the number of files actually written.
    const QString wrote = tr("%1 of %2 gap files of %3 calculated; %4 current-gap files written to %5")
                              .arg(run.done)
                              .arg(run.members)
                              .arg(shownPath(input + QLatin1Char('/')))
                              .arg(run.written.size())
                              .arg(shownPath(output + QLatin1Char('/')));
    // The order of the tests decides the message. An empty folder comes first, as "0 of 0" would
    // explain nothing. A failure comes before a stop, so a run with both is shown as a warning
    // with its reason.
    if (run.members == 0)
        prompts().warning(this, title, tr("No gap file (\".bin\") in %1: nothing written.").arg(shownPath(input)));
    else if (!run.failed.isEmpty())
        prompts().warning(this, title, wrote + QStringLiteral(".\n") + run.failed);
    else if (run.stopped)
        prompts().information(this, title, tr("Stopped. ") + wrote + QStringLiteral("."));
    else
        prompts().information(this, title, wrote + QStringLiteral("."));
}
