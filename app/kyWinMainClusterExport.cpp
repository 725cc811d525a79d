// The binary model of the contact problem for the cluster solver and the
// translation of a folder of gap files for it; the question of a part to
// leave out of an analysis.

#include "kyWinMain.h"

#include "assembly/kyClusterModelExport.h"
#include "assembly/kyNetScene.h"
#include "common/kyCounted.h"
#include "common/kyLongRun.h"
#include "common/kyPromptService.h"

int kyWinMain::chooseExcludedPartDlg()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return -1;
    QStringList names;
    for (int i = 0; i < scene->project.partCount; ++i)
        names.append(scene->getPartName(i));
    if (names.size() < 3)
        return -1;
    if (prompts().question(this, tr("Parameters"), tr("Do you want to EXCLUDE some part from analysis?"),
                           kyPromptService::Yes | kyPromptService::No)
        != kyPromptService::Yes)
        return -1;
    bool ok = false;
    const QString name = prompts().item(this, tr("Exclude one part from analysis"), tr("Choose part:"), names, 0, &ok);
    if (!ok || name.isEmpty())
        return -1;
    return names.lastIndexOf(name);
}

void kyWinMain::onActionExportBinModel()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString folder = prompts().existingDirectory(this, tr("Open Directory for bin model..."), dataPath());
    if (folder.isEmpty())
        return;
    const int excluded = chooseExcludedPartDlg();
    const bool installed
        = prompts().question(this, tr("Export"),
                             tr("Do you want to export loads from installed fasteners?") + QStringLiteral("\r\n")
                                 + tr("Otherwise, the loads will be exported from the fastening library."),
                             kyPromptService::Yes | kyPromptService::No)
          == kyPromptService::Yes;
    kyClusterModelExport exporter(scene);
    if (exporter.exportModel(folder, excluded, installed))
        prompts().information(this, tr("Export"),
                              tr("The model for the cluster solver is written to %1 (%2 files)")
                                  .arg(shownPath(folder + QLatin1Char('/')))
                                  .arg(exporter.writtenFiles().size()));
}

void kyWinMain::onActionTranslateGaps()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString folder = prompts().existingDirectory(this, tr("Open Directory with gaps..."), dataPath());
    if (folder.isEmpty())
        return;
    // Every gap file of the folder is the initial gap in turn; afterwards
    // the project's own gaps, the view and the indicator are as before,
    // however the translation ends.
    runTrials([this, scene, &folder] {
        kyClusterModelExport exporter(scene);
        bool ok = false;
        {
            kyLongRun run(tr("Export Init gaps for cluster version"));
            ok = exporter.translateGaps(folder, [&run](int done, int total) { return run.step(done, total); });
        }
        if (ok)
            prompts().information(this, tr("Export"),
                                  tr("The gaps of %1 are written to %2")
                                      .arg(counted(kyClusterModelExport::gapFiles(folder).size(), QStringLiteral("gap file")))
                                      .arg(shownFiles(exporter.writtenFiles())));
        else if (exporter.stopped())
            prompts().warning(this, tr("Export"), exporter.errorText());
    });
}
