// The scene's initial-gap stencils and their binary file.

#include "kyNetScene.h"

#include "common/kyErrorTexts.h"
#include "common/kyMainServices.h"
#include "common/kySessionLog.h"
#include "gaps/kyStencil.h"

int kyNetScene::loadStencils(const QString& path)
{
    const QString file = path.isEmpty() ? mainServices().dataPath() + QStringLiteral("/initGapStencil.bin") : path;
    QVector<kyStencil*> read;
    if (kyStencil::loadFile(file, read, &lastReadError) != 0)
        return 1;
    // The interpolation of the points is built when a scene is shown; a
    // project being opened has none yet.
    for (kyStencil* stencil : read) {
        addStencil(stencil);
        addStencilFlag();
    }
    return 0;
}

bool kyNetScene::saveStencils(const QString& path)
{
    QString error;
    if (kyStencil::saveFile(path, stencils, &error))
        return true;
    sessionLog.writeLine(error);
    setErrorDetail(path);
    return false;
}
