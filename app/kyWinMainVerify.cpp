// The main window's slots over gap clouds: the comparison of two clouds and
// the cloud of current gaps.

#include "kyWinMain.h"

#include "arrangement/kyGapCloudReports.h"
#include "assembly/kyNetScene.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kyPromptService.h"

#include <QDir>
#include <QFileInfo>

void kyWinMain::onActionCompareGaps()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString reportFolder = mainServices().dataPath() + QStringLiteral("/gaps_TEST/");
    kyOwnFile::makeFolder(reportFolder);
    const QString caption = QStringLiteral("Open Directory with bin gaps...");
    const QString first = prompts().existingDirectory(this, caption, reportFolder);
    if (first.isEmpty())
        return;
    const QString second = prompts().existingDirectory(this, caption, reportFolder);
    if (second.isEmpty())
        return;
    loadingProgressWithRepaint(0, 0);
    const int result = kyGapCloudReports::compareClouds(*scene, first, second,
                                                        reportFolder + QStringLiteral("gaps_comparison_log.txt"),
                                                        [](int value) { loadingProgressWithRepaint(2, value); });
    loadingProgressWithRepaint(1, 0);
    if (result < 0)
        prompts().warning(this, QStringLiteral("Warning"), QStringLiteral("Different number of gaps in two folders"));
}

void kyWinMain::onActionSaveCloudOfGaps()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    QString start = mainServices().dataPath();
    if (QFileInfo(start + QStringLiteral("/gaps_TEST/")).isDir())
        start += QStringLiteral("/gaps_TEST/");
    const QString input = prompts().existingDirectory(this, QStringLiteral("Choose folder with initial gaps"), start);
    if (input.isEmpty())
        return;
    const QString output = prompts().existingDirectory(this, QStringLiteral("Choose output folder"), start);
    if (output.isEmpty())
        return;
    loadingProgressWithRepaint(0, 0);
    kyGapCloudReports::saveCloudOfCurrentGaps(*scene, input, output,
                                              [](int value) { loadingProgressWithRepaint(2, value); });
    loadingProgressWithRepaint(1, 0);
}
