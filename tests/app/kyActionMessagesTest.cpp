// What the window's file actions say when they end, driven in the real
// window with queued answers: the status bar names the file written or read
// (relative to the project folder) and how much it held; a box says what was
// not done and why. Also the stencil reset, the verification of a gap cloud
// and the open of a net whose node has no finite coordinate.
// With KYLN_SHOTS set, the messages are pictured there as the user sees
// them.

#include "kyBatchTestSupport.h"
#include "kyGeneratedWindow.h"

#include "kyGenProject.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "dialogs/kyWinDialogGenerateGap.h"
#include "dialogs/kyWinDialogGenerateHoleShift.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"
#include "calculation/kyCalcNetSet.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace kybatchtest;

namespace {

QString statusText(const GeneratedWindow& w)
{
    return w.window->statusBar()->currentMessage();
}

// The window with its status bar, or the last box of the transcript (the
// last one of the title given), pictured as the user sees them.
void picture(const GeneratedWindow& w, const QString& name, bool box, const QString& title = QString())
{
    if (box) {
        QString last = title;
        if (last.isEmpty() && !unattendedPrompts().transcript().isEmpty())
            last = unattendedPrompts().transcript().last().section(QStringLiteral(": "), 0, 0);
        w.pictureBox(last, name);
        return;
    }
    const QString folder = qEnvironmentVariable("KYLN_SHOTS");
    if (folder.isEmpty())
        return;
    const QString said = w.window->statusBar()->currentMessage();
    QCoreApplication::processEvents();
    // A pointer resting on an action clears the message with its status tip.
    w.window->statusBar()->showMessage(said);
    w.window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// Each file action ends naming what it wrote or loaded and how much, in the
// status bar; the files are there under the names said (an extension added
// where the name had none).
TEST(ActionMessages, FileActionsSayWhatTheyDid)
{
    GeneratedWindow w(QStringLiteral("msg-files"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=2")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    kyWinMain* win = w.window;
    const int areas = w.scene()->subAreas.size();
    const int holes = w.scene()->holes.size();
    struct Case {
        const char* name;
        QStringList answers;
        std::function<void()> action;
        QStringList said;
        const char* file; // written, relative to the project folder
    };
    const QString d = w.dir + QLatin1Char('/');
    const Case cases[] = {
        {"save init gap", {d + "saved.bin"}, [win] { win->onActionSaveGapToBin(); },
         {QStringLiteral("Initial gap of %1 sub-areas written to saved.bin").arg(areas)}, "saved.bin"},
        {"load init gap", {d + "gapcloud/gap001.bin"}, [win] { win->onActionLoadGapFromBin(); },
         {QStringLiteral("Initial gap of %1 sub-areas loaded from gapcloud/gap001.bin; calculated").arg(areas)},
         nullptr},
        {"save fixtures", {d + "set"}, [win] { win->onActionSaveCurrentFixinst(); },
         {QStringLiteral("2 fixtures of the current stage written to set.dat")}, "set.dat"},
        {"save slv", {d + "set"}, [win] { win->onActionSaveCurrentSLV(); },
         {QStringLiteral("2 fastened holes written to set.slv")}, "set.slv"},
        {"export table", {d + "table"}, [win] { win->onActionSaveFastInExcel(); },
         {QStringLiteral("Fastening table of 2 fixtures and %1 holes written to table.csv").arg(holes)}, "table.csv"},
        // The generated list names the two holes that hold the fasteners.
        {"load slv", {d + "proj.slv"}, [win] { win->onActionLoadFastenings(); },
         {QStringLiteral("2 default fasteners installed from proj.slv; 2 replaced a fastener (see the log)")},
         nullptr},
        {"load fixtures", {d + "set.dat"}, [win] { win->onActionLoadFastenings(); },
         {QStringLiteral("2 fixtures installed from set.dat; 2 replaced a fastener (see the log)")},
         nullptr},
        // The order load empties the stage first: nothing is replaced.
        {"load fixtures for order", {d + "set.dat"}, [win] { win->onActionLoadFasteningsForOrder(); },
         {QStringLiteral("2 fixtures installed from set.dat")}, nullptr},
        {"export net", {d + "out.net"}, [win] { win->onActionExportNet(); },
         {QStringLiteral("Net of 2 parts written to out_Plate0.net, out_Plate1.net")}, "out_Plate0.net"},
        {"export contact zone", {d + "zone"}, [win] { win->onActionExportContact(); },
         {QStringLiteral("Contact zone written to zone.jac, ")}, "zone.jac"},
        {"export hole ids", {d + "ids.txt"}, [win] { win->onActionExportHoleInd(); },
         {QStringLiteral("Node indices of the holes written to ids.txt")}, "ids.txt"},
        {"monitor report", {d + "monitor.txt"}, [win] { win->onActionReportMonitor(); },
         {QStringLiteral("Monitor results written to monitor.txt")}, "monitor.txt"},
        {"save project", {}, [win] { win->onActionSaveProject(); }, {QStringLiteral("Project saved to proj.kvr")},
         "proj.kvr"},
        // The generated holes off the contact nodes keep their normals.
        {"hole normals", {}, [win] { win->onResetHoleNormals(); },
         {QStringLiteral("Normals of 2 holes reset from the net; %1 holes off the net's nodes kept theirs")
              .arg(holes - 2)},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unattendedPrompts().clearAnswers();
        for (const QString& a : c.answers)
            unattendedPrompts().queueAnswer(a);
        w.window->statusBar()->clearMessage();
        c.action();
        for (const QString& text : c.said)
            EXPECT_TRUE(statusText(w).startsWith(text)) << qPrintable(statusText(w));
        if (c.file) {
            EXPECT_TRUE(QFile::exists(d + QLatin1String(c.file)));
        }
        // The session log keeps what the status bar said.
        EXPECT_TRUE(readFile(sessionLog.getFilePath()).contains(statusText(w).toUtf8()));
    }
    picture(w, QStringLiteral("statusLoadFastenings"), false);
    // The table went to the ".csv" name only.
    EXPECT_FALSE(QFile::exists(d + QStringLiteral("table")));
}

// Load fastenings of a file written before an open deleted a hole (moved
// off its parts): the fixtures go into their own holes under their new
// numbers, the one of the deleted hole is dropped, and the status bar
// counts both.
TEST(ActionMessages, LoadFasteningsAfterAnOpenThatDeletedAHoleCountsMovedAndGone)
{
    GeneratedWindow w(QStringLiteral("msg-holegone"), {QStringLiteral("--plates=3"), QStringLiteral("--gap-files=0")});
    ASSERT_TRUE(w.scene());
    kyWinMain* win = w.window;
    win->show();
    kyNetScene* s = w.scene();
    const int n = s->holes.size();
    ASSERT_GE(n, 4);
    win->onActionRemoveFastenings();
    for (int h : {1, 2, n - 1})
        ASSERT_TRUE(s->installFixtureInHole(s->fixtureLibrary.termAt(0), h));
    const QString names[2] = {s->holes.at(2)->name, s->holes.at(n - 1)->name};
    const QString file = w.dir + QStringLiteral("/before.dat");
    ASSERT_TRUE(s->writeInstalledFixtures(file));
    kyHoleTerm* moved = s->holes.at(1);
    for (int k = 0; k < moved->startPositions.size(); ++k) {
        moved->startPositions[k] += kyV3d(1000.0f, 1000.0f, 50.0f);
        moved->endPositions[k] = moved->startPositions[k];
    }
    win->onActionSaveProject();
    win->onActionOpenProject(w.dir + QStringLiteral("/proj.kvr"));
    s = w.scene();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->holes.size(), n - 1);
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(file);
    win->onActionLoadFastenings();
    EXPECT_EQ(statusText(w).toStdString(),
              "2 fixtures installed from before.dat; 2 replaced a fastener, 1 sat in a hole that is gone, 2 found "
              "their hole under a new number (see the log)");
    EXPECT_TRUE(w.transcript().contains(QStringLiteral("1 FFE of ") + file
                                        + QStringLiteral(" sat in holes that are gone and were dropped")))
        << qPrintable(w.transcript());
    QStringList holding;
    for (const kyHoleTerm* h : s->holes)
        if (h->installedFixture)
            holding << h->name;
    EXPECT_EQ(holding, QStringList({names[0], names[1]}));
    picture(w, QStringLiteral("statusLoadFasteningsMoved"), false);
}

// A right click on a fastener before the forces over a gap cloud were
// calculated says where the histogram's forces come from.
TEST(ActionMessages, HistogramWithoutForcesSaysWhereTheyComeFrom)
{
    GeneratedWindow w(QStringLiteral("msg-histogram"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    w.window->showHoleForceHistogram(0, -1, Qt::red);
    EXPECT_EQ(statusText(w).toStdString(), "No forces of hole #0 in gaps_TEST/Forces_histograms/forces_in_hole_0.txt: "
                                           "Calculate forces for gap cloud writes them");
    EXPECT_TRUE(unattendedPrompts().transcript().isEmpty());
}

// What a file action could not do is said in a box that names the file: a
// folder that is not there, a file that is not there, a shift file that
// holds lines of other kinds (and whose shifts are not applied).
TEST(ActionMessages, WhatWasNotDoneIsSaidInABox)
{
    GeneratedWindow w(QStringLiteral("msg-fail"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    kyWinMain* win = w.window;
    const QString d = w.dir + QLatin1Char('/');
    writeFile(d + QStringLiteral("shifts.txt"), "1 2 3 4 5 6 7 8\r\n0 0 0 0 0 0 0 0 9\r\nhole shifts\r\n1 2 3\r\n\r\n"
                                                "1 2 3 4 5 6 7 nan\r\n");
    writeFile(d + QStringLiteral("shift1.txt"), "1 2 3 4 5 6 7 8\r\nhole shifts\r\n");
    struct Case {
        const char* name;
        QString answer;
        std::function<void()> action;
        QString said;
    };
    const Case cases[] = {
        {"slv into no folder", d + "none/set.slv", [win] { win->onActionSaveCurrentSLV(); },
         QStringLiteral("Save SLV file: Cannot write the file none/set.slv")},
        {"init gap into no folder", d + "none/g.bin", [win] { win->onActionSaveGapToBin(); },
         QStringLiteral("Error while saving to file: Can't save gap file\n")},
        {"fastenings not there", d + "missing.slv", [win] { win->onActionLoadFastenings(); },
         QStringLiteral("Load fastenings: The fastening file was not installed; nothing was changed.\n\nCannot "
                        "open the file missing.slv")},
        {"hole shifts", d + "shifts.txt", [win] { win->onActionReadTangGap(); },
         QStringLiteral("Load tangential gaps from file: 2 lines of eight numbers read from shifts.txt; 3 other "
                        "lines passed over.\nHole shifts read from a file are not applied")},
        // One of each: counted in the singular.
        {"hole shifts, one line of each", d + "shift1.txt", [win] { win->onActionReadTangGap(); },
         QStringLiteral("Load tangential gaps from file: 1 line of eight numbers read from shift1.txt; 1 other "
                        "line passed over.\nHole shifts read from a file are not applied")},
    };
    QVector<kyV3d> shifts;
    for (const kyHoleTerm* h : w.scene()->holes)
        shifts << h->shift;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unattendedPrompts().clearTranscript();
        unattendedPrompts().queueAnswer(c.answer);
        c.action();
        const QString said = w.transcript();
        EXPECT_TRUE(said.contains(c.said)) << qPrintable(said);
    }
    picture(w, QStringLiteral("boxHoleShifts"), true);
    for (int i = 0; i < w.scene()->holes.size(); ++i)
        EXPECT_EQ(w.scene()->holes.at(i)->shift, shifts.at(i));
    // The missing folder's file was named in the box as the writer gave it,
    // relative to the project folder.
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(d + QStringLiteral("none/g.bin"));
    win->onActionSaveGapToBin();
    EXPECT_TRUE(w.transcript().contains(QStringLiteral("\nCannot write the file none/g.bin: ")))
        << qPrintable(w.transcript());
}

// Apply of the hole-shift generator closes it; the window's status bar then
// names the distribution, the diameter and the seed that repeats the shifts.
// Only the 3-D problem reads the shifts: with the 2-D problem in force the
// status bar says so, and results that were current stay current (the
// Calculate button grey); with the 3-D problem they are out of date.
TEST(ActionMessages, HoleShiftsNameTheirSeed)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    for (const bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3D" : "2D");
        GeneratedWindow w(QStringLiteral("msg-shift"), {QStringLiteral("--grid=5x4"), QStringLiteral("--3d")});
        ASSERT_TRUE(w.scene());
        w.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window));
        w.scene()->solveSettings.solve3d = threeD;
        w.window->onActionCalculate();
        ASSERT_TRUE(w.scene()->resultsCurrent());
        ASSERT_EQ(w.window->toolBar->calcState(), 0);
        kyWinDialogGenerateHoleShift dialog(w.window);
        dialog.onButtonAccepted();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(statusText(w),
                  QStringLiteral("Hole shifts of %1 holes generated (normal distribution, diameter 0.2 mm, seed %2)%3")
                      .arg(w.scene()->holes.size())
                      .arg(dialog.lastSeed())
                      .arg(threeD ? QString() : QStringLiteral("; the 2D problem (Customize > Solver) does not read them")));
        EXPECT_EQ(w.scene()->resultsCurrent(), !threeD);
        EXPECT_EQ(w.window->toolBar->calcState(), threeD ? 1 : 0) << "the Calculate button";
        picture(w, threeD ? QStringLiteral("hole-shifts-3d") : QStringLiteral("hole-shifts-2d"), false);
    }
}

// Reset stg template over the stencil the project has: the question, then
// what the file did (kept after Cancel, rewritten after OK), in one box.
TEST(ActionMessages, StencilResetSaysWhatEachFileDid)
{
    GeneratedWindow w(QStringLiteral("msg-stg"), {QStringLiteral("--grid=5x4"), QStringLiteral("--stencil-field")});
    ASSERT_TRUE(w.scene());
    ASSERT_FALSE(w.scene()->stencils.isEmpty());
    const QString file = w.dir + QLatin1Char('/') + w.gen->stencilFieldFile(0);
    const QString parts = w.scene()->getPartName(0) + QStringLiteral(" and ") + w.scene()->getPartName(1);
    struct Case {
        int answer;
        QString said;
    };
    const Case cases[] = {
        {kyPromptService::Cancel, QStringLiteral("the stencil of %1 kept as it was: the rest of the file not read")},
        {kyPromptService::Ok, QStringLiteral("the stencil of %1 rewritten: ")},
    };
    for (const Case& c : cases) {
        unattendedPrompts().clearTranscript();
        unattendedPrompts().queueAnswer(QStringList{file});
        unattendedPrompts().queueAnswer(c.answer);
        w.window->onActionResetGapWithStencil();
        const QStringList t = unattendedPrompts().transcript();
        ASSERT_GE(t.size(), 3) << qPrintable(w.transcript());
        EXPECT_EQ(t.at(1), QStringLiteral("Read init gap stencil: Do you want to rewrite existing stencil?"));
        EXPECT_TRUE(t.last().startsWith(QStringLiteral("Reset stg template: ") + w.gen->stencilFieldFile(0)
                                        + QStringLiteral(": ") + c.said.arg(parts)))
            << qPrintable(t.last());
    }
    picture(w, QStringLiteral("boxStencilReset"), true);
}

// The verification of a gap cloud ends naming its reports, also the node
// statistics inside the cloud's folder, and what the slaves list gave;
// without a fixture and without a fastener set there is nothing to verify,
// and nothing is written.
TEST(ActionMessages, CloudVerificationNamesItsReports)
{
    GeneratedWindow w(QStringLiteral("msg-verify"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=3")});
    ASSERT_TRUE(w.scene());
    const QString test = w.dir + QStringLiteral("/gaps_TEST/");
    QDir().mkpath(test);
    writeFile(test + QStringLiteral("__slavesList.txt"), "");
    const QString reports = QStringLiteral("Reports written:\ngaps_TEST/__verify_INFO.txt\n"
                                           "gaps_TEST/__verify_TABLE.txt\n"
                                           "gaps_TEST/Verify_results/results_data.txt\ngapcloud/Verify in nodes/");
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/gapcloud"));
    unattendedPrompts().queueAnswer(int(kyPromptService::Ok));
    unattendedPrompts().queueAnswer(int(kyPromptService::No)); // no plot
    w.window->getVertToolBar()->onActionVerifyGapArrange();
    QString said = w.transcript();
    EXPECT_TRUE(said.contains(QStringLiteral("Verification: gapcloud/ verified: 3 gap files with 1 fastener set.\n")
                              + reports
                              + QStringLiteral("\ngaps_TEST/__slavesList.txt lists no further fastener set: the "
                                               "installed fixtures were verified.")))
        << qPrintable(said);
    EXPECT_TRUE(QFileInfo(w.dir + QStringLiteral("/gapcloud/Verify in nodes")).isDir());
    EXPECT_FALSE(said.contains(QStringLiteral("Plot: "))) << "the plot declined";
    picture(w, QStringLiteral("boxVerification"), true, QStringLiteral("Verification"));
    unattendedPrompts().clearTranscript();

    // A set in the list: verified with it, nothing said of the list.
    writeFile(test + QStringLiteral("__slavesList.txt"), "1 3\r\n");
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/gapcloud"));
    unattendedPrompts().queueAnswer(int(kyPromptService::Ok));
    unattendedPrompts().queueAnswer(int(kyPromptService::No));
    w.window->getVertToolBar()->onActionVerifyGapArrange();
    said = w.transcript();
    EXPECT_TRUE(said.contains(QStringLiteral("gapcloud/ verified: 3 gap files with 2 fastener sets.\n") + reports
                              + QStringLiteral("\n")))
        << qPrintable(said);
    EXPECT_FALSE(said.contains(QStringLiteral("lists no further"))) << qPrintable(said);

    // No fixture and an empty list: nothing to verify, nothing written.
    writeFile(test + QStringLiteral("__slavesList.txt"), "");
    w.window->onActionRemoveFastenings();
    const QByteArray table = readFile(test + QStringLiteral("__verify_TABLE.txt"));
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/gapcloud"));
    w.window->getVertToolBar()->onActionVerifyGapArrange();
    said = w.transcript();
    EXPECT_TRUE(said.contains(QStringLiteral("Verification: Nothing to verify: no fixture is installed, and "
                                             "gaps_TEST/__slavesList.txt lists no fastener set.")))
        << qPrintable(said);
    EXPECT_FALSE(said.contains(QStringLiteral("Visualisation"))) << qPrintable(said);
    EXPECT_EQ(readFile(test + QStringLiteral("__verify_TABLE.txt")), table);
    picture(w, QStringLiteral("boxNothingToVerify"), true);
}

// The cloud of current gaps says how many members it calculated and how
// many files it wrote where; a folder without gap files writes nothing and
// says so.
TEST(ActionMessages, CloudOfCurrentGapsSaysWhatItWrote)
{
    GeneratedWindow w(QStringLiteral("msg-cloud"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=2")});
    ASSERT_TRUE(w.scene());
    const QString out = w.dir + QStringLiteral("/current");
    QDir().mkpath(out);
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/gapcloud"));
    unattendedPrompts().queueAnswer(out);
    w.window->onActionSaveCloudOfGaps();
    EXPECT_TRUE(w.transcript().endsWith(QStringLiteral("Save cloud of current gaps: 2 of 2 gap files of gapcloud/ "
                                                       "calculated; 4 current-gap files written to current/.")))
        << qPrintable(w.transcript());
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 4);
    picture(w, QStringLiteral("boxCloudOfCurrentGaps"), true);
    const QString empty = w.dir + QStringLiteral("/empty");
    QDir().mkpath(empty);
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(empty);
    unattendedPrompts().queueAnswer(out);
    w.window->onActionSaveCloudOfGaps();
    EXPECT_TRUE(w.transcript().endsWith(QStringLiteral("Save cloud of current gaps: No gap file (\".bin\") in "
                                                       "empty: nothing written.")))
        << qPrintable(w.transcript());
}

// A node coordinate that is no finite number refuses the open; the box the
// user sees names the structure file and the line.
TEST(ActionMessages, NonFiniteNodeNamesFileAndLine)
{
    QString dir;
    const std::unique_ptr<kyGenProject> gen = generate(QStringLiteral("msg-nan"), {QStringLiteral("--grid=4x3")}, dir);
    ASSERT_TRUE(gen);
    const QString net = dir + QStringLiteral("/net0.str");
    QList<QByteArray> lines = readFile(net).split('\n');
    // The first node row (an id, then x); the file's lines count from 1.
    int row = -1;
    for (int i = 0; i < lines.size() && row < 0; ++i) {
        const QList<QByteArray> f = lines.at(i).simplified().split(' ');
        bool number = false;
        f.first().toInt(&number);
        if (f.size() >= 7 && number)
            row = i;
    }
    ASSERT_GE(row, 0);
    QList<QByteArray> fields = lines.at(row).simplified().split(' ');
    fields[1] = "nan";
    lines[row] = fields.join(' ') + (lines.at(row).endsWith('\r') ? "\r" : "");
    writeFile(net, lines.join('\n'));

    unattendedPrompts().clearTranscript();
    kyWinMain window;
    window.setupWindow();
    window.onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    const QString said = unattendedPrompts().transcript().join('\n');
    // The file is named relative to the project's folder.
    EXPECT_TRUE(said.contains(QStringLiteral("\nnet0.str, line %1: the value \"nan\"").arg(row + 1))) << qPrintable(said);
    EXPECT_EQ(window.currentScene(), nullptr);
}

// A calculation that fails is said once per open, and again only when asked
// for or when something changed: a free part that cannot be solved (it
// rests on contact pairs along one line) brings one box at the open, although the open's road
// runs the Calculate action three times; a change of the result field
// solves nothing and shows nothing; the Calculate button answers with a
// box, without a solve; after a change the next Calculate solves again.
TEST(ActionMessages, AFailedCalculationIsSaidOnceUntilSomethingChanges)
{
    QString dir;
    const std::unique_ptr<kyGenProject> gen = generate(
        QStringLiteral("msg-free-unsolvable"), {QStringLiteral("--free"), QStringLiteral("--grid=16x12"), QStringLiteral("--seed=1")},
        dir);
    ASSERT_TRUE(gen);
    withoutInstalledFixtures(dir + QStringLiteral("/proj.kvr"));
    keepContactPairsOfOneLine(dir + QStringLiteral("/proj_initgap0.dat"), 16);
    const QString said =
        QStringLiteral("The free part could not be solved: no three supports between the parts marked \"Free\" and "
                       "\"Rigid\" are off a common line: their 16 contact pairs lie along one line");
    // The boxes said since the last clear: one, whose text starts as given.
    auto oneBox = [](const QString& start) {
        const QStringList boxes = unattendedPrompts().transcript();
        return boxes.size() == 1 && boxes.first().startsWith(start);
    };

    // What the session log gained since the mark, without the unattended
    // boxes' own entries (a box on the screen is not logged): the failure
    // is in it once, from the calculation.
    int logMark = 0;
    auto logged = [&logMark](const QString& text) {
        const QString log = QString::fromLatin1(readFile(sessionLog.getFilePath()));
        int count = 0;
        for (const QString& line : log.mid(logMark).split(QStringLiteral("\r\n")))
            if (line.contains(text) && !line.startsWith(QLatin1Char('[')))
                ++count;
        logMark = log.size();
        return count;
    };

    unattendedPrompts().clearTranscript();
    kyWinMain window;
    window.setupWindow();
    logged(QString());
    window.onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    kyNetScene* scene = window.currentScene();
    ASSERT_TRUE(scene);
    EXPECT_TRUE(oneBox(QStringLiteral("Warning: ") + said)) << qPrintable(unattendedPrompts().transcript().join('\n'));
    EXPECT_EQ(logged(said), 1);
    EXPECT_EQ(scene->netSet->solveCounter, 1);
    pictureLastBox(&window, QStringLiteral("Warning"), QStringLiteral("free-unsolvable-open"), QMessageBox::Warning);

    unattendedPrompts().clearTranscript();
    window.onActionVisualizeDisplacementIndex(kyFIELD_DISPL_ABS);
    window.onActionTextureRainbow();
    EXPECT_TRUE(unattendedPrompts().transcript().isEmpty()) << qPrintable(unattendedPrompts().transcript().join('\n'));
    EXPECT_EQ(scene->netSet->solveCounter, 1);

    window.toolBar->calculateAction()->trigger();
    EXPECT_TRUE(oneBox(QStringLiteral("Calculate: Calculation failed: Net 0: ") + said))
        << qPrintable(unattendedPrompts().transcript().join('\n'));
    EXPECT_EQ(logged(said), 0);
    EXPECT_EQ(scene->netSet->solveCounter, 1);
    pictureLastBox(&window, QStringLiteral("Calculate"), QStringLiteral("free-unsolvable-calculate"), QMessageBox::Warning);

    unattendedPrompts().clearTranscript();
    scene->setCalcOutdated(true);
    window.toolBar->calculateAction()->trigger();
    EXPECT_TRUE(oneBox(QStringLiteral("Warning: ") + said)) << qPrintable(unattendedPrompts().transcript().join('\n'));
    EXPECT_EQ(logged(said), 1);
    EXPECT_EQ(scene->netSet->solveCounter, 2);
}

// The screenshot names the file it wrote; a name typed without an
// extension is a PNG picture.
TEST(ActionMessagesGl, ScreenshotNamesItsFile)
{
    GeneratedWindow w(QStringLiteral("msg-shot"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    QDir().mkpath(w.dir + QStringLiteral("/screenshots"));
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/screenshots/view"));
    w.window->onActionSaveScreenshot();
    EXPECT_EQ(statusText(w), QStringLiteral("Screenshot written to screenshots/view.png"));
    const QImage shot(w.dir + QStringLiteral("/screenshots/view.png"));
    EXPECT_FALSE(shot.isNull());
    picture(w, QStringLiteral("statusScreenshot"), false);
}

// The random gap generator in the window says what it wrote: a cloud in a
// box (the count in the singular for one gap file), "Set of params" in the
// status bar, naming the clouds, the files and their folders from the
// project folder.
TEST(ActionMessages, RandomGapCloudsSayWhatTheyWrote)
{
    GeneratedWindow w(QStringLiteral("msg-randgap"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    kyWinDialogGenerateGap dialog(w.window);
    dialog.m_spinNumTestsGap->setValue(1);
    unattendedPrompts().clearTranscript();
    dialog.m_buttonBox->button(QDialogButtonBox::Apply)->click();
    const QString cloud = QFileInfo(dialog.lastOutcome().folder).fileName();
    EXPECT_TRUE(w.transcript().contains(QStringLiteral("Generate: 1 gap file written to the folder\ngaps_TEST/")
                                        + cloud + QLatin1Char('/')))
        << qPrintable(w.transcript());
    picture(w, QStringLiteral("boxRandomGapCloud"), true, QStringLiteral("Generate"));

    dialog.m_spinNumTestsGap->setValue(3);
    const QString list = w.dir + QStringLiteral("/gaps_TEST/pairs.txt");
    QDir().mkpath(w.dir + QStringLiteral("/gaps_TEST"));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0.5 0.002\n0.3 0.004\n");
    file.close();
    unattendedPrompts().queueAnswer(list);
    ASSERT_TRUE(dialog.onGenerateWithDiffParameters());
    const QStringList folders = dialog.lastBatch().folders;
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(statusText(w), QStringLiteral("Set of params: 2 random gap clouds (6 gap files, each with its text gap "
                                            "file) written to gaps_TEST/: %1/, %2/; list gaps_TEST/pairs.txt.")
                                 .arg(QFileInfo(folders[0]).fileName(), QFileInfo(folders[1]).fileName()));
    for (const QString& f : folders)
        EXPECT_EQ(QDir(f).entryList({QStringLiteral("testGap_*.bin")}, QDir::Files).size(), 3);
    picture(w, QStringLiteral("statusSetOfParams"), false);
}

// Fixtures that the calculation cannot attach are said once per install in
// the session log (the batch run also writes it on standard error): the
// Calculate after the install says it, the next one (nothing changed, no
// solve) does not, a new install of the same file says it again.
TEST(ActionMessages, FixturesThatCannotBeAttachedAreLoggedOncePerInstall)
{
    QString dir;
    const std::unique_ptr<kyGenProject> gen = generate(QStringLiteral("msg-unattached"), {QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    withoutInstalledFixtures(dir + QStringLiteral("/proj.kvr"));
    QByteArray none = readFile(dir + QStringLiteral("/proj_fixinst.dat"));
    none.replace("partIndex=0\r\n", "partIndex=7\r\n").replace("partIndex=1\r\n", "partIndex=8\r\n");
    writeFile(dir + QStringLiteral("/none.dat"), none);
    const QString warning = QStringLiteral("2 fixtures could not be attached and carry no load (the session log says "
                                           "why for each): PG-32-15- (stage position 0), PG-48-25- (stage position 1)");
    // What the session log gained since the last look.
    int logMark = 0;
    auto logGain = [&logMark]() {
        const QString log = QString::fromLatin1(readFile(sessionLog.getFilePath()));
        const QString gain = log.mid(logMark);
        logMark = log.size();
        return gain;
    };

    kyWinMain window;
    window.setupWindow();
    window.onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    kyNetScene* scene = window.currentScene();
    ASSERT_TRUE(scene);
    EXPECT_EQ(logGain().count(QStringLiteral("could not be attached")), 0);
    for (int install = 0; install < 2; ++install) {
        SCOPED_TRACE(install);
        unattendedPrompts().clearTranscript();
        window.onActionLoadFastenings(dir + QStringLiteral("/none.dat"));
        EXPECT_TRUE(window.takeFailures().isEmpty());
        window.toolBar->calculateAction()->trigger();
        EXPECT_FALSE(scene->calcOutdated);
        window.toolBar->calculateAction()->trigger();
        EXPECT_EQ(scene->netSet->lastStatus, kyCalcNetSet::SolvedWithUnattached);
        const QString gain = logGain();
        EXPECT_EQ(gain.count(QStringLiteral("could not be attached")), 1) << gain.toStdString();
        if (install == 0)
            EXPECT_EQ(gain.count(warning + QStringLiteral("\r\n")), 1) << gain.toStdString();
        // No box of it (the second install replaces the first one's
        // fixtures, and says that).
        EXPECT_TRUE(unattendedPrompts().transcript().filter(QStringLiteral("attach")).isEmpty())
            << qPrintable(unattendedPrompts().transcript().join('\n'));
    }
}

// What the open's clean-up of interrupted writes leaves (here a record that
// is no record of a write) is said in the status bar, and once in the
// session log.
TEST(ActionMessages, ARecordLeftByTheOpenIsSaidInTheStatusBar)
{
    GeneratedWindow w(QStringLiteral("msg-left-record"), {QStringLiteral("--tiny")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    const QString record = w.dir + QStringLiteral("/.kyln-pending/w-aaaaaaaaaaaa");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(record).absolutePath()));
    writeFile(record, "not a record\n");
    const QString logged = QStringLiteral("The record %1 of a write was left: it is no record of a write").arg(record);
    // The status bar names it by its place in the project.
    const QString said =
        QStringLiteral("The record .kyln-pending/w-aaaaaaaaaaaa of a write was left: it is no record of a write");
    const QString log = sessionLog.getFilePath();
    const int before = QString::fromUtf8(readFile(log)).count(logged);
    w.window->onActionOpenProject(w.dir + QStringLiteral("/proj.kvr"));
    ASSERT_TRUE(w.scene());
    QElapsedTimer waited;
    waited.start();
    while (statusText(w) != said && waited.elapsed() < kytest::eventWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(statusText(w), said);
    picture(w, QStringLiteral("left-record"), false);
    EXPECT_EQ(QString::fromUtf8(readFile(log)).count(logged), before + 1);
    EXPECT_EQ(readFile(record), "not a record\n");
}

// A fastening file that names one hole in several blocks: the status bar
// and the log count the fixtures the stage holds afterwards, and the
// blocks that a later one for the same hole took the place of.
TEST(ActionMessages, LoadFasteningsCountsTheFixturesKept)
{
    GeneratedWindow w(QStringLiteral("msg-fixtures-kept"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    kyNetScene* s = w.scene();
    ASSERT_EQ(s->stageTermCount(), 2);
    // Each of the stage's two fixtures three times over.
    const QByteArray one = s->installedFixturesBytes();
    const QByteArray blocks = one.mid(one.indexOf("type="));
    const QString file = w.dir + QStringLiteral("/thrice.dat");
    writeFile(file, "numFixtures=6\r\n" + blocks + blocks + blocks);
    unattendedPrompts().queueAnswer(file);
    w.window->onActionLoadFastenings();
    const QString said = QStringLiteral("2 fixtures installed from thrice.dat; 2 replaced a fastener, 4 gave way to a "
                                        "later block for the same hole (see the log)");
    EXPECT_EQ(statusText(w), said);
    EXPECT_EQ(s->stageTermCount(), 2);
    EXPECT_TRUE(readFile(sessionLog.getFilePath()).contains(said.toUtf8()));
}

// A session log that cannot be written (here the temp folder's place,
// HOME/kyln, holds a file) is said once: on standard error, and in the
// status bar below what the bar said then; the actions go on.
TEST(ActionMessages, ASessionLogThatCannotBeWrittenIsSaidInTheStatusBar)
{
    const QByteArray home = qgetenv("HOME");
    const QString log = sessionLog.getFilePath();
    const QString fakeHome = kytest::freshDir(QStringLiteral("home-log-file"));
    writeFile(fakeHome + QStringLiteral("/kyln"), "a file, not a folder\n");
    qputenv("HOME", QFile::encodeName(fakeHome));
    ::testing::internal::CaptureStderr();
    {
        GeneratedWindow w(QStringLiteral("msg-log-unwritable"), {QStringLiteral("--tiny")});
        qputenv("HOME", home);
        ASSERT_TRUE(w.scene());
        w.window->resize(1200, 800);
        w.window->show();
        QElapsedTimer waited;
        waited.start();
        while (!statusText(w).contains(QStringLiteral("The session log")) && waited.elapsed() < kytest::eventWaitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QString expected = QStringLiteral("The session log is not written: Cannot write the file ")
                                 + fakeHome + QStringLiteral("/kyln/kyln_simulator_");
        EXPECT_TRUE(statusText(w).contains(expected)) << statusText(w).toStdString();
        EXPECT_TRUE(statusText(w).contains(QStringLiteral("the folder ") + fakeHome
                                           + QStringLiteral("/kyln is a file, not a folder")))
            << statusText(w).toStdString();
        picture(w, QStringLiteral("log-unwritable"), false);
        // Another action's entries are not said again.
        w.window->onActionSaveProject();
        QCoreApplication::processEvents();
        EXPECT_TRUE(statusText(w).startsWith(QStringLiteral("Project saved to proj.kvr")));
        EXPECT_FALSE(statusText(w).contains(QStringLiteral("The session log"))) << statusText(w).toStdString();
    }
    const QString err = QString::fromStdString(::testing::internal::GetCapturedStderr());
    qputenv("HOME", home);
    sessionLog.setFolder(QFileInfo(log).absolutePath());
    EXPECT_EQ(err.count(QStringLiteral("kyln: warning: The session log is not written")), 1) << err.toStdString();
    EXPECT_EQ(readFile(fakeHome + QStringLiteral("/kyln")), "a file, not a folder\n");
}
