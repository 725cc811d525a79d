// The main window's part of the external-solver coupling.

#include "kyWinMain.h"

#include "assembly/kyNetScene.h"
#include "common/kyPromptService.h"
#include "gaps/kyCfemModel.h"

#include <QDir>

void kyWinMain::readProjectCfem(kyNetScene* scene, const QString& dataFolder)
{
    if (!scene || !QDir(dataFolder + QStringLiteral("/cfem")).exists())
        return;
    const int result = scene->readCfemModel(dataFolder);
    const QString title = QStringLiteral("Read CFEM");
    if (result >= 0 && scene->cfemModel) {
        prompts().warning(this, title,
                              QStringLiteral("Point ") + scene->cfemModel->pointName(result)
                                  + QStringLiteral(" cannot be projected"));
    }
    // A folder without a control file holds no coupling: nothing to say.
    if (result != kyCfemModel::NoControlFile && !scene->cfemError.isEmpty()) {
        prompts().warning(this, title, scene->cfemError);
        noteFailure(title + QStringLiteral(": ") + scene->cfemError);
    }
}
