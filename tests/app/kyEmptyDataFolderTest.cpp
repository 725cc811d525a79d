// Runs with no data folder set: the batch run and the window (whose "Data
// path" setting is empty) and a scene opened with no services at all. The
// caches and state files of the calculation go to the project's own folder;
// a scene that has neither a data folder nor a project file is refused with
// the reason. Nothing is written at the root or in the current folder.

#include "kyBatchTestSupport.h"
#include "kyDialogTestSupport.h"
#include "kyGenProject.h"
#include "kyOpenedProject.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcModelBuilder.h"
#include "common/kyErrorTexts.h"
#include "common/kyHeadlessServices.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace kybatchtest;

namespace {

// What the program could write at the root if a folder resolved to "": the
// names it writes into its data folder, with each one's state.
QMap<QString, QString> rootState()
{
    QMap<QString, QString> state;
    for (const char* name : {"calc_tmp", "calc_gap", "gaps_TEST", "shot.png", "holeShifts.txt", "moveAsRigidBody.txt",
                             "rotAxis.txt", "finRotAxis.txt", "Recognized_BDF.log", "nearestCnodeTry.txt"}) {
        const QFileInfo info(QStringLiteral("/") + QLatin1String(name));
        state.insert(QLatin1String(name), info.exists() ? info.lastModified().toString(Qt::ISODateWithMs)
                                                                + QString::number(info.size())
                                                          : QStringLiteral("absent"));
    }
    return state;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The current folder of the process while the case runs.
struct CurrentFolder {
    QString old = QDir::currentPath();
    explicit CurrentFolder(const QString& dir) { QDir::setCurrent(dir); }
    ~CurrentFolder() { QDir::setCurrent(old); }
};

} // namespace

TEST(EmptyDataFolder, EachRunKeepsItsFilesInTheProjectFolderOrRefuses)
{
    struct Case {
        const char* name;
        // Runs the case with the project (or no project) in dir and the
        // current folder cwd; false when the calculation was refused, with
        // the reason in why.
        std::function<bool(const QString& dir, const QString& cwd, QString& why)> run;
        // Whether the state files are expected in the project's calc_tmp.
        bool filesInProject;
    };
    const Case cases[] = {
        {"batch run, -load= with the project's whole path, no Data path setting",
         [](const QString& dir, const QString& cwd, QString& why) {
             writeFile(cwd + QStringLiteral("/../job-") + QFileInfo(cwd).fileName() + QStringLiteral(".txt"),
                       "-load=" + QFile::encodeName(dir + QStringLiteral("/proj.kvr")) + "\n");
             const RunResult run = runKyln(
                 {QStringLiteral("-open=../job-") + QFileInfo(cwd).fileName() + QStringLiteral(".txt")}, cwd);
             why = run.standardError;
             return run.finished && run.exitCode == 0;
         },
         true},
        {"window whose Data path setting is empty (its data folder: the current one) opening by path",
         [](const QString& dir, const QString& cwd, QString& why) {
             kytest::SettingsFolder settings(QStringLiteral("empty-data-window-settings"));
             CurrentFolder current(cwd);
             kyWinMain w;
             w.setupWindow();
             EXPECT_EQ(QDir(w.dataPath()), QDir(cwd)) << "no Data path: the current folder until a project opens";
             w.tempFolder = kytest::freshDir(QStringLiteral("empty-data-window-temp"));
             w.onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
             const bool opened = w.currentScene() != nullptr;
             EXPECT_EQ(QDir(w.dataPath()), QDir(dir)) << "the open project's folder is the data folder";
             why = w.takeFailures().join(QLatin1Char('\n'));
             return opened;
         },
         true},
        {"scene opened from its project file with no services and no data folder",
         [](const QString& dir, const QString& cwd, QString& why) {
             CurrentFolder current(cwd);
             headlessServices().setDataPath(QString());
             auto scene = std::make_unique<kyNetScene>(nullptr);
             setErrorDetail(QString());
             const int code = scene->openProject(dir + QStringLiteral("/proj.kvr"));
             why = errorDetail;
             scene.reset();
             kytest::resetDataPath();
             return code == 0;
         },
         true},
        {"scene without a project file, no services and no data folder",
         [](const QString& dir, const QString& cwd, QString& why) {
             CurrentFolder current(cwd);
             headlessServices().setDataPath(QString());
             auto scene = std::make_unique<kyNetScene>(nullptr);
             EXPECT_EQ(scene->readProjectFile(dir + QStringLiteral("/proj.kvr")), 0);
             EXPECT_EQ(kyCalcModelBuilder::buildNets(scene.get()), 0);
             setErrorDetail(QString());
             const int code = kyCalcModelBuilder::buildProblems(scene.get(), QString());
             why = errorDetail;
             scene.reset();
             kytest::resetDataPath();
             return code == 0;
         },
         false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tag = QStringLiteral("empty-data-%1").arg(index++);
        QString dir;
        auto gen = generate(tag, {QStringLiteral("--grid=5x4"), QStringLiteral("--seed=2")}, dir);
        ASSERT_TRUE(gen);
        dir = QFileInfo(dir).canonicalFilePath();
        const QString cwd = kytest::freshDir(tag + QStringLiteral("-cwd"));
        const QMap<QString, QString> root = rootState();
        QString why;
        const bool done = c.run(dir, cwd, why);
        EXPECT_EQ(done, c.filesInProject) << why.toStdString();
        const QStringList state = QDir(dir + QStringLiteral("/calc_tmp"))
                                      .entryList({QStringLiteral("_curr_act_*"), QStringLiteral("_curr_resid_*")});
        if (c.filesInProject) {
            EXPECT_FALSE(state.isEmpty()) << "the state files lie in the project's calc_tmp";
        } else {
            EXPECT_TRUE(state.isEmpty());
            EXPECT_TRUE(why.contains(QLatin1String("no data folder is set"))) << why.toStdString();
        }
        EXPECT_TRUE(entriesOf(cwd).isEmpty()) << "written into the current folder: "
                                              << entriesOf(cwd).join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(rootState(), root) << "written at the root";
        EXPECT_FALSE(headlessServices().dataPath().isEmpty());
    }
}
