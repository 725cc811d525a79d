#include "kyOpenedProject.h"

#include "kyGenTestSupport.h"

#include "common/kyErrorTexts.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace kytest {

QString generatedProjectFile(const QString& tag, const QStringList& args)
{
    QString dir;
    if (!generateProject(tag, args, dir))
        return QString();
    return dir + QStringLiteral("/proj.kvr");
}

std::unique_ptr<kyNetScene> openProject(const QString& path)
{
    auto scene = std::make_unique<kyNetScene>(nullptr);
    setErrorDetail(QString());
    const int code = scene->openProject(path);
    EXPECT_EQ(code, 0) << path.toStdString() << " " << errorDetail.toStdString();
    if (code != 0)
        return nullptr;
    EXPECT_TRUE(scene->loadFixtureModelsAndLibrary(path));
    scene->projectFilePath = path;
    return scene;
}

bool OpenedProject::open(const QString& tag, const QStringList& args)
{
    path = generatedProjectFile(tag, args);
    if (path.isEmpty())
        return false;
    // As in the window, the project's folder is the data folder: the scene
    // keeps its caches and reports in its own folder.
    services.setDataPath(QFileInfo(path).absolutePath());
    scene = openProject(path);
    services.setCurrentScene(scene.get());
    return scene != nullptr;
}

} // namespace kytest
