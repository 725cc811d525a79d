// Opening a project with a "cfem" folder reads its coupling and says which
// point could not be projected and which paths were refused; the view
// toolbar's run action runs the real solver, can be stopped, and says why a
// run failed.

#include "kyBoxWatcher.h"
#include "kyBatchTestSupport.h"
#include "kyGeneratedWindow.h"
#include "kyGenProject.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "gaps/kyCfemModel.h"
#include "workspace/kyLeftToolBar.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace kybatchtest;

TEST(WinMainCfem, OpenReadsTheCouplingAndSaysWhatFailed)
{
    QString dir;
    auto gen = generate(QStringLiteral("wincfem"), {QStringLiteral("--grid=4x4")}, dir);
    ASSERT_TRUE(gen);
    ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("cfem")));
    // No finite-element model: the point cannot be projected.
    ASSERT_TRUE(kytest::writeBytes(dir + QStringLiteral("/cfem/cfem.dat"),
                                   "POINTS = pts.dat\nOUT = ../../elsewhere.dat\nBDF = run.bdf\n"));
    ASSERT_TRUE(kytest::writeBytes(dir + QStringLiteral("/cfem/pts.dat"), "P9 1 2 3\n"));
    unattendedPrompts().clearTranscript();
    auto* window = new kyWinMain;
    window->setupWindow();
    ASSERT_EQ(window->openProjectFile(dir + QStringLiteral("/proj.kvr")), 0);
    const QString said = unattendedPrompts().transcript().join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("Read CFEM: Point P9 cannot be projected"))) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("OUT = ../../elsewhere.dat"))) << qPrintable(said);
    kyNetScene* scene = window->currentScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->cfemModel, nullptr);
    EXPECT_EQ(scene->cfemModel->points.size(), 1);
    EXPECT_TRUE(scene->cfemOutputFile.isEmpty());
    EXPECT_TRUE(scene->cfemModelFile.endsWith(QStringLiteral("/cfem/run.bdf")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/projections.dat")));
    delete window;
}

QString solverProgram()
{
    const QString p = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/fesolve/kyln_fesolve");
    return QFileInfo(p).isExecutable() ? QFileInfo(p).canonicalFilePath() : QString();
}

QString sessionLogText()
{
    return QString::fromLocal8Bit(kytest::readBytes(sessionLog.getFilePath()));
}

// A generated project with its "cfem" folder, open in a real main window;
// the solver setting is put back at the end.
struct CfemWindow {
    explicit CfemWindow(const QString& tag)
    {
        gen = generate(tag, {QStringLiteral("--grid=5x4"), QStringLiteral("--cfem"), QStringLiteral("--no-reference")}, dir);
        if (!gen)
            return;
        unattendedPrompts().clearTranscript();
        window = new kyWinMain;
        window->setupWindow();
        opened = window->openProjectFile(dir + QStringLiteral("/proj.kvr")) == 0;
    }
    ~CfemWindow()
    {
        delete window;
        appSettings()->remove(QStringLiteral("CFEM solver"));
        appSettings()->remove(QStringLiteral("CFEM solver time-out"));
    }
    QString script(const QString& name, const QByteArray& body) const
    {
        const QString path = dir + QLatin1Char('/') + name;
        EXPECT_TRUE(kytest::writeBytes(path, "#!/bin/sh\n" + body + "\n"));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString said() const { return unattendedPrompts().transcript().join(QLatin1Char('\n')); }

    std::unique_ptr<kyGenProject> gen;
    QString dir;
    kyWinMain* window = nullptr;
    bool opened = false;
};

using BoxWatcher = kytest::BoxWatcher<QProgressDialog>;

// Opening a coupled project reads its finite-element model, the
// generator's deck with a FORCE card per free grid: the session log says
// once how many it passed over and lists none of them.
TEST(WinMainCfem, OpenSaysOnceWhatTheDeckReaderPassedOver)
{
    const QString logPath = sessionLog.getFilePath();
    const qint64 logSize = QFileInfo(logPath).size();
    CfemWindow w(QStringLiteral("wincfemdeck"));
    ASSERT_TRUE(w.opened);
    // The window's set-up may have started a log of its own.
    QFile log(sessionLog.getFilePath());
    const qint64 before = log.fileName() == logPath ? logSize : 0;
    int forces = 0;
    for (const QByteArray& line : kytest::readBytes(w.dir + QStringLiteral("/cfem/plates.bdf")).split('\n'))
        forces += line.startsWith("FORCE*") ? 1 : 0;
    ASSERT_GT(forces, 0);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(before);
    const QString written = QString::fromLatin1(log.readAll());
    EXPECT_EQ(written.count(QStringLiteral("records passed over")), 1) << qPrintable(written);
    EXPECT_TRUE(written.contains(QStringLiteral("/cfem/plates.bdf: records passed over (loads, enforced displacements, "
                                                "set combinations and the end of the data, which the model does not "
                                                "use): %1 FORCE\r\n")
                                     .arg(forces)))
        << qPrintable(written);
    EXPECT_FALSE(written.contains(QStringLiteral("FORCE*"))) << qPrintable(written);
    EXPECT_FALSE(written.contains(QStringLiteral("Records from the"))) << qPrintable(written);
}

// The toolbar's run on a generated project: the outdated calculation first,
// then the real solver; the output files hold one row per matched point. The
// busy window closes before the box that names the files.
TEST(WinMainCfem, RunActionRunsTheSolverAfterTheCalculation)
{
    const QString solver = solverProgram();
    if (solver.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ccx")).isEmpty())
        GTEST_SKIP() << "the solver program or CalculiX is not there";
    CfemWindow w(QStringLiteral("wincfemrun"));
    ASSERT_TRUE(w.opened);
    appSettings()->setValue(QStringLiteral("CFEM solver"), solver);
    kyNetScene* scene = w.window->currentScene();
    ASSERT_NE(scene->cfemModel, nullptr);
    scene->setCalcOutdated(true);
    w.window->show();
    BoxWatcher prompts;
    w.window->getVertToolBar()->onActionRunCFEM();
    EXPECT_FALSE(scene->calcOutdated) << "the calculation ran first";
    EXPECT_EQ(prompts.behindProgress, QStringList());
    // The end names the three files written, where they are.
    EXPECT_TRUE(prompts.said().contains(QStringLiteral("Run CFEM: CFEM executed\nWritten: cfem/out.dat, cfem/outCFEM.dat, "
                                                 "cfem/outGAP.dat (%1 points)")
                                      .arg(scene->cfemModel->projections.size())))
        << qPrintable(prompts.said());
    const QList<QByteArray> rows = kytest::readBytes(w.dir + QStringLiteral("/cfem/outCFEM.dat")).split('\n');
    EXPECT_EQ(rows.size(), scene->cfemModel->projections.size() + 2) << "a header, a row per point and the end";
    EXPECT_GT(scene->cfemModel->projections.size(), 0);
    EXPECT_TRUE(QFile::exists(w.dir + QStringLiteral("/cfem/outGAP.dat")));
    EXPECT_EQ(w.window->findChild<QProgressDialog*>(), nullptr) << "the busy window is gone";
}

// A solver that fails or is not there: a box and a session-log entry that
// say why, and no output files.
TEST(WinMainCfem, RunActionSaysWhyTheSolverFailed)
{
    CfemWindow w(QStringLiteral("wincfemfail"));
    ASSERT_TRUE(w.opened);
    const QString out = w.dir + QStringLiteral("/cfem/outCFEM.dat");
    // Without the setting the program is looked for beside this one, in
    // its tools/fesolve/ and on the PATH (here a folder without it).
    const QString here = QCoreApplication::applicationDirPath();
    ASSERT_FALSE(QFileInfo::exists(here + QStringLiteral("/kyln_fesolve")));
    ASSERT_FALSE(QFileInfo::exists(here + QStringLiteral("/tools/fesolve/kyln_fesolve")));
    const struct {
        QString program;
        QString expected;
    } cases[] = {
        {QStringLiteral("/nonexistent/solver"),
         QStringLiteral("Run CFEM: The finite-element solver program \"/nonexistent/solver\" (setting \"CFEM solver\") is "
                        "not there")},
        {QString(),
         QStringLiteral("Run CFEM: The finite-element solver program kyln_fesolve was not found: not at %1/kyln_fesolve, "
                        "not at %1/tools/fesolve/kyln_fesolve and not on the PATH (the setting \"CFEM solver\" can "
                        "name it)")
             .arg(here)},
        {w.script(QStringLiteral("fails.sh"), "echo 'unsupported card CHEXA (file run.bdf, line 9)' >&2; exit 2"),
         QStringLiteral("Run CFEM: The solver ended with exit code 2: unsupported card CHEXA (file run.bdf, line 9)")},
    };
    const QByteArray path = qgetenv("PATH");
    struct RestorePath {
        QByteArray path;
        ~RestorePath() { qputenv("PATH", path); }
    } restore{path};
    for (const auto& c : cases) {
        appSettings()->setValue(QStringLiteral("CFEM solver"), c.program);
        qputenv("PATH", c.program.isEmpty() ? QFile::encodeName(w.dir) : path);
        unattendedPrompts().clearTranscript();
        w.window->getVertToolBar()->onActionRunCFEM();
        EXPECT_TRUE(w.said().contains(c.expected)) << qPrintable(w.said());
        if (c.program.isEmpty())
            pictureLastBox(w.window, QStringLiteral("Run CFEM"), QStringLiteral("cfemSolverNotFound"), QMessageBox::Warning);
        EXPECT_FALSE(w.said().contains(QStringLiteral("CFEM executed")));
        EXPECT_TRUE(sessionLogText().contains(c.expected)) << qPrintable(c.program);
        EXPECT_FALSE(QFile::exists(out));
    }
}

// Stop in the busy window ends a solver that would run for a minute: the
// child is gone, no output file is written, no box; the status bar and the
// session log say it stopped and name the decks written for the run,
// which stay.
TEST(WinMainCfem, StopEndsAHangingSolver)
{
    CfemWindow w(QStringLiteral("wincfemstop"));
    ASSERT_TRUE(w.opened);
    const QString pidFile = w.dir + QStringLiteral("/solver.pid");
    appSettings()->setValue(QStringLiteral("CFEM solver"),
                            w.script(QStringLiteral("hangs.sh"), "echo $$ > '" + pidFile.toLocal8Bit() + "'; exec sleep 60"));
    w.window->currentScene()->setCalcOutdated(false);
    bool clicked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        auto* busy = w.window->findChild<QProgressDialog*>();
        if (!busy || !QFile::exists(pidFile) || clicked)
            return;
        if (auto* stop = busy->findChild<QPushButton*>()) {
            EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
            EXPECT_TRUE(busy->isVisible());
            if (!qEnvironmentVariableIsEmpty("KYLN_SHOTS"))
                busy->grab().save(qEnvironmentVariable("KYLN_SHOTS") + QStringLiteral("/cfemBusy.png"));
            clicked = true;
            stop->click();
        }
    });
    poll.start(50);
    // Shown, so that the status bar has the window's width.
    w.window->resize(1024, 768);
    w.window->show();
    unattendedPrompts().clearTranscript();
    QElapsedTimer clock;
    clock.start();
    w.window->getVertToolBar()->onActionRunCFEM();
    poll.stop();
    EXPECT_TRUE(clicked);
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_FALSE(w.said().contains(QStringLiteral("Run CFEM"))) << qPrintable(w.said());
    const QString stopped = QStringLiteral("Run CFEM stopped: the solver was ended; no result was read and "
                                           "cfem/out.dat, cfem/outCFEM.dat, cfem/outGAP.dat were not written. The "
                                           "decks written for the run stay: cfem/run_contact.bdf, "
                                           "cfem/MPC_plates_contact.bdf.");
    EXPECT_EQ(w.window->statusBar()->currentMessage(), stopped);
    EXPECT_EQ(sessionLogText().count(stopped), 1) << qPrintable(sessionLogText());
    EXPECT_TRUE(QFile::exists(w.dir + QStringLiteral("/cfem/run_contact.bdf")));
    EXPECT_TRUE(QFile::exists(w.dir + QStringLiteral("/cfem/MPC_plates_contact.bdf")));
    if (!qEnvironmentVariableIsEmpty("KYLN_SHOTS")) {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        w.window->grab().save(qEnvironmentVariable("KYLN_SHOTS") + QStringLiteral("/cfemStopped.png"));
    }
    const QByteArray pid = kytest::readBytes(pidFile).trimmed();
    ASSERT_FALSE(pid.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/cmdline")))
        << "the solver process is gone";
    EXPECT_FALSE(QFile::exists(w.dir + QStringLiteral("/cfem/outCFEM.dat")));
    EXPECT_EQ(w.window->findChild<QProgressDialog*>(), nullptr);
}

} // namespace
