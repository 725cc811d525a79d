// The force-file, gap-file and cluster-export actions of the main window,
// driven with queued answers: what each applies, that a refused file
// applies nothing, and that an applied load is one undo step.

#include "kyBatchTestSupport.h"
#include "kyGeneratedWindow.h"

#include "kyGenProject.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyPromptService.h"

#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QFileInfo>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <vector>

#include <memory>

using namespace kybatchtest;

namespace {

struct OpenWindow : GeneratedWindow {
    OpenWindow(const QString& tag, const QStringList& args)
        : GeneratedWindow(tag, args)
    {
        unattendedPrompts().clearTranscript();
    }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(dir + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
};

} // namespace

TEST(WinMainDataActions, ForcesPerHoleAreOneUndoStep)
{
    OpenWindow w(QStringLiteral("data-forces-hole"), {QStringLiteral("--grid=6x5")});
    ASSERT_TRUE(w.scene());
    const QVector<float> before = w.forces();
    ASSERT_GE(before.size(), 2);
    const int steps = w.window->undoStack->count();
    // One value per hole; the fastener holes get 149.5 and -12.5 alternately.
    QByteArray line;
    for (int h = 0; h < w.scene()->holes.size(); ++h)
        line += (h % 2 ? "-12.5 " : "149.5 ");
    // A malformed line changes nothing and pushes nothing.
    unattendedPrompts().queueAnswer(w.write("bad.txt", "100 200 abc\n"));
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    w.window->onActionLoadForcesFromFile();
    EXPECT_EQ(w.forces(), before);
    EXPECT_EQ(w.window->undoStack->count(), steps);
    EXPECT_TRUE(w.transcript().contains("Can't read forces from this file"));

    w.scene()->setCalcOutdated(false);
    unattendedPrompts().queueAnswer(w.write("forces.txt", line));
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    w.window->onActionLoadForcesFromFile();
    EXPECT_EQ(w.window->undoStack->count(), steps + 1);
    EXPECT_TRUE(w.scene()->calcOutdated);
    for (int i = 0; i < w.scene()->stageTermCount(); ++i) {
        auto* f = dynamic_cast<kyFixtureTerm*>(w.scene()->stageTermAt(i));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->forceN, f->holeIndex % 2 ? -13.0f : 150.0f) << f->holeIndex;
    }
    w.window->undoStack->undo();
    EXPECT_EQ(w.forces(), before);

    // The table form with the maximum column chosen.
    unattendedPrompts().queueAnswer(w.write("table.txt", "Hole Mean Max\n0 10 20.5\n2 11 -0.5\n"));
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    unattendedPrompts().queueAnswer(QStringLiteral("Max values"));
    w.window->onActionLoadForcesFromFile();
    QVector<float> expected = before;
    for (int i = 0, k = 0; i < w.scene()->stageTermCount(); ++i)
        if (auto* f = dynamic_cast<kyFixtureTerm*>(w.scene()->stageTermAt(i))) {
            if (f->holeIndex == 0)
                expected[k] = 21.0f;
            else if (f->holeIndex == 2)
                expected[k] = -1.0f;
            ++k;
        }
    EXPECT_EQ(w.forces(), expected);
    w.window->undoStack->undo();

    // Two lines that read as a table of two holes too: the choice says how
    // they are taken (the means of holes 0, 1 and 2 from the first line);
    // under a header, the same rows are a table of holes 0 and 2.
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(w.write("rows.txt", "0 100 150\n2 200 250\n"));
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    unattendedPrompts().queueAnswer(QStringLiteral("Mean values"));
    w.window->onActionLoadForcesFromFile();
    EXPECT_TRUE(w.transcript().contains("rows.txt reads as two lines, the mean and then the maximum force of 3 holes, "
                                        "and as a table of two holes, 0 and 2"))
        << w.transcript().toStdString();
    for (int i = 0, k = 0; i < w.scene()->stageTermCount(); ++i)
        if (auto* f = dynamic_cast<kyFixtureTerm*>(w.scene()->stageTermAt(i))) {
            EXPECT_EQ(f->forceN, f->holeIndex < 3 ? float(std::vector<int>{0, 100, 150}[size_t(f->holeIndex)])
                                                  : before.at(k))
                << f->holeIndex;
            ++k;
        }
    w.window->undoStack->undo();
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(w.write("rows-table.txt", "Hole Mean Max\n0 100 150\n2 200 250\n"));
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    unattendedPrompts().queueAnswer(QStringLiteral("Mean values"));
    w.window->onActionLoadForcesFromFile();
    EXPECT_FALSE(w.transcript().contains("reads as two lines")) << w.transcript().toStdString();
    for (int i = 0, k = 0; i < w.scene()->stageTermCount(); ++i)
        if (auto* f = dynamic_cast<kyFixtureTerm*>(w.scene()->stageTermAt(i))) {
            EXPECT_EQ(f->forceN, f->holeIndex == 0 ? 100.0f : f->holeIndex == 2 ? 200.0f : before.at(k))
                << f->holeIndex;
            ++k;
        }
}

TEST(WinMainDataActions, ForcesPerDiameterAllOrNothing)
{
    OpenWindow w(QStringLiteral("data-forces-diam"), {QStringLiteral("--grid=6x5")});
    ASSERT_TRUE(w.scene());
    const QVector<float> before = w.forces();
    const int steps = w.window->undoStack->count();
    // The second diameter holds no fastener: nothing changes.
    unattendedPrompts().queueAnswer(w.write("diam-bad.txt", "4.8 9.9\n300 170\n"));
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    w.window->onActionLoadForcesForDiam();
    EXPECT_EQ(w.forces(), before);
    EXPECT_EQ(w.window->undoStack->count(), steps);

    unattendedPrompts().queueAnswer(w.write("diam.txt", "4.8 3.2\n300.5 -170.5\n"));
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    w.window->onActionLoadForcesForDiam();
    EXPECT_EQ(w.window->undoStack->count(), steps + 1);
    for (int i = 0; i < w.scene()->stageTermCount(); ++i) {
        auto* f = dynamic_cast<kyFixtureTerm*>(w.scene()->stageTermAt(i));
        const kyHoleTerm* h = w.scene()->holeAt(f->holeIndex);
        EXPECT_EQ(f->forceN, std::fabs(h->size - 4.8f) < 1e-6f ? 301.0f : -171.0f);
    }
    w.window->undoStack->undo();
    EXPECT_EQ(w.forces(), before);
}

TEST(WinMainDataActions, ForceResultsRefusedFileKeepsLists)
{
    OpenWindow w(QStringLiteral("data-force-results"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    kyCalcNet* net = w.scene()->netSet->currentNet();
    unattendedPrompts().queueAnswer(w.write("res.txt", "HoleId MeanForce MaxForce\n1 5 6\n0 3 4\n"));
    w.window->onActionLoadForces();
    const int holes = w.scene()->holes.size();
    ASSERT_EQ(net->meanHoleForces.size(), holes);
    EXPECT_EQ(net->meanHoleForces.at(0), 3.0f);
    EXPECT_EQ(net->maxHoleForces.at(1), 6.0f);
    const QVector<float> kept = net->meanHoleForces;
    unattendedPrompts().queueAnswer(w.write("res-bad.txt", "0 1 2\n1 3 4\nthree word line\n"));
    w.window->onActionLoadForces();
    EXPECT_EQ(net->meanHoleForces, kept);
    EXPECT_TRUE(w.transcript().contains("\nres-bad.txt, line 3: wrong format")) << w.transcript().toStdString();
    EXPECT_TRUE(QFileInfo(w.window->dataPath() + "/gaps_TEST/Forces_results").isDir());
}

// Load force results says the rows it read and the holes they matched,
// naming the file relative to the project folder (a file outside it by its
// whole path); rows for holes the project does not have are passed over
// and said in a box naming the file, in the singular for one. Two lines
// that read as a table of two holes too are taken as two lines, and a box
// says so; under a header they are a table.
TEST(WinMainDataActions, ForceResultsSayRowsReadAndHolesMatched)
{
    OpenWindow w(QStringLiteral("data-force-counts"), {QStringLiteral("--grid=6x5")});
    ASSERT_TRUE(w.scene());
    const int holes = w.scene()->holes.size();
    ASSERT_GE(holes, 5);
    const QString outside = kytest::freshDir(QStringLiteral("data-force-counts-outside")) + "/forceres.txt";
    const QByteArray four = "HoleId MeanForce MaxForce\n0 10 20\n1 11 21\n2 12 22\n3 13 23\n";
    QByteArray twoLines;
    for (int h = 0; h < holes; ++h)
        twoLines += QByteArray::number(5 + h) + (h + 1 < holes ? " " : "\n");
    twoLines += twoLines;
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
        QString said;
        QString box; // the box after the file chooser, or none
    } cases[] = {
        {"four rows", w.dir + "/forceres.txt", four, "Force results loaded from forceres.txt: 4 rows read, 4 holes matched",
         ""},
        {"one hole", w.dir + "/one.txt", "HoleId MeanForce MaxForce\n\n2 10 20\n9999 1 2\n",
         "Force results loaded from one.txt: 2 rows read, 1 hole matched",
         "Warning: one.txt: 1 line for a hole the project does not have passed over: line 4 \"9999 1 2\""},
        {"a hole twice and two the project lacks", w.dir + "/sub dir/twice.txt",
         "0 10 20\n0 15 25\n3 13 23\n9999 1 2\n-1 1 2\n",
         "Force results loaded from sub dir/twice.txt: 5 rows read, 2 holes matched",
         "Warning: sub dir/twice.txt: 2 lines for holes the project does not have passed over: line 4 \"9999 1 2\", "
         "line 5 \"-1 1 2\""},
        {"two-line form", w.dir + "/two.txt", twoLines,
         QStringLiteral("Force results loaded from two.txt: 2 rows (the mean and the maximum force of each hole) "
                        "read, %1 holes matched")
             .arg(holes),
         ""},
        {"a hand-written table of two holes", w.dir + "/rows.txt", "0 100 150\n3 200 250\n",
         "Force results loaded from rows.txt: 2 rows (the mean and the maximum force of each hole) read, 3 holes "
         "matched",
         "Load force from file: rows.txt reads as two lines, the mean and then the maximum force of 3 holes, and as a "
         "table of two holes, 0 and 3 (a line per hole: its index, its mean and its maximum force). It was read as "
         "two lines. To have it read as a table, put a header line such as \"Hole Mean Max\" above its rows."},
        {"the same table under a header", w.dir + "/table.txt", "Hole Mean Max\n0 100 150\n3 200 250\n",
         "Force results loaded from table.txt: 2 rows read, 2 holes matched", ""},
        {"outside the project folder", outside, four,
         "Force results loaded from " + outside + ": 4 rows read, 4 holes matched", ""},
        {"a header and one hole", w.dir + "/single.txt", "Hole Mean Max\n3 200 250\n",
         "Force results loaded from single.txt: 1 row read, 1 hole matched", ""},
    };
    kyCalcNet* net = w.scene()->netSet->currentNet();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(QFileInfo(c.file).path());
        writeFile(c.file, c.bytes);
        unattendedPrompts().clearTranscript();
        unattendedPrompts().queueAnswer(c.file);
        w.window->onActionLoadForces();
        EXPECT_EQ(w.window->statusBar()->currentMessage(), c.said);
        // The file asked for, then the box, if any.
        const QStringList t = unattendedPrompts().transcript();
        ASSERT_EQ(t.size(), c.box.isEmpty() ? 1 : 2) << w.transcript().toStdString();
        if (!c.box.isEmpty()) {
            EXPECT_EQ(t.at(1), c.box);
        }
    }
    // The header and one hole, read last, gave hole 3 alone.
    ASSERT_EQ(net->meanHoleForces.size(), holes);
    EXPECT_EQ(net->meanHoleForces.at(0), 0.0f);
    EXPECT_EQ(net->meanHoleForces.at(3), 200.0f);
    EXPECT_EQ(net->maxHoleForces.at(3), 250.0f);
}

// A file that is not a force file, or a malformed one, is refused before
// anything is asked: the message names the file (and the line where there
// is one), no question comes, the forces, the result lists, the undo stack
// and the results' state stay as they were.
TEST(WinMainDataActions, RefusedForceFilesNameTheLineAndAskNothing)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    OpenWindow w(QStringLiteral("data-forces-refused"), {QStringLiteral("--grid=6x5")});
    ASSERT_TRUE(w.scene());
    kyCalcNet* net = w.scene()->netSet->currentNet();
    const QVector<float> forces = w.forces();
    const QVector<float> mean = net->meanHoleForces;
    const int steps = w.window->undoStack->count();
    w.scene()->setCalcOutdated(false);
    using Slot = void (kyWinMain::*)();
    struct Case {
        Slot slot;
        QString file;
        QByteArray bytes;
        QString said;
    };
    const Case cases[] = {
        // The project's own gap text file offered as force results.
        {&kyWinMain::onActionLoadForces, w.dir + "/gaps.txt", net->gapFileContent(true),
         "\ngaps.txt, line 2: wrong format"},
        {&kyWinMain::onActionLoadForces, w.dir + "/far.txt", "HoleId Mean Max\n75 1 2\n76 1 2\n",
         "\nfar.txt: no line gives a hole of the project (0 to "},
        {&kyWinMain::onActionLoadForces, w.dir + "/one.txt", "12 13\n", "\none.txt: a force results file"},
        {&kyWinMain::onActionLoadForcesForDiam, w.dir + "/diam.txt", "4.8 3.2\r\n\r\n300 abc\r\n",
         "\ndiam.txt, line 3: field 2 is not a number: abc"},
        {&kyWinMain::onActionLoadForcesForDiam, w.dir + "/diam-one.txt", "4.8 3.2\n",
         "\ndiam-one.txt: the file needs two lines"},
        {&kyWinMain::onActionLoadForcesForDiam, w.dir + "/diam-none.txt", "9.9\n300\n",
         "No fastener is installed in holes of diameter 9.9: no force was changed.\ndiam-none.txt, line 1"},
        {&kyWinMain::onActionLoadForcesFromFile, w.dir + "/hole.txt", "100 200 abc\n",
         "\nhole.txt, line 1: field 3 is not a number: abc"},
        {&kyWinMain::onActionLoadForcesFromFile, w.dir + "/table.txt", "h mean max\n0 1 2\n\nno numbers here\n",
         "\ntable.txt, line 4: wrong format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        writeFile(c.file, c.bytes);
        unattendedPrompts().clearTranscript();
        unattendedPrompts().queueAnswer(c.file);
        (w.window->*c.slot)();
        EXPECT_TRUE(w.transcript().contains(c.said)) << w.transcript().toStdString();
        EXPECT_FALSE(w.transcript().contains("Are you sure")) << w.transcript().toStdString();
        EXPECT_EQ(unattendedPrompts().pendingAnswers(), 0);
        EXPECT_EQ(w.forces(), forces);
        EXPECT_EQ(net->meanHoleForces, mean);
        EXPECT_EQ(w.window->undoStack->count(), steps);
        EXPECT_FALSE(w.scene()->calcOutdated);
    }
}

TEST(WinMainDataActions, GapTextNamesAndBinaryFolder)
{
    OpenWindow w(QStringLiteral("data-gaps"), {QStringLiteral("--grid=5x4"), QStringLiteral("--nets=2"),
                                               QStringLiteral("--gap-files=1")});
    ASSERT_TRUE(w.scene());
    const QString out = kytest::freshDir(QStringLiteral("data-gaps.out.d"));
    unattendedPrompts().queueAnswer(out + "/gap.run.txt");
    w.window->onActionSaveCurrentGapToFile();
    EXPECT_TRUE(QFileInfo::exists(out + "/gap.run_net0.txt"));
    EXPECT_TRUE(QFileInfo::exists(out + "/gap.run_net1.txt"));
    EXPECT_FALSE(QFileInfo::exists(out + "/gap.run.txt"));
    unattendedPrompts().queueAnswer(out + "/init");
    w.window->onActionSaveInitGapToFile();
    EXPECT_TRUE(QFileInfo::exists(out + "/init_initgap_net0.txt"));
    // A binary gap file loads and remembers its folder, also when refused.
    unattendedPrompts().queueAnswer(w.dir + "/gapcloud/gap000.bin");
    w.window->onActionLoadGapFromBin();
    EXPECT_EQ(w.window->gapFolder, QFileInfo(w.dir + "/gapcloud").absoluteFilePath());
    // A refused file: one box that names it and says why; nothing changes.
    kyGapVector before;
    w.scene()->getSubAreaGaps(before);
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(w.write("short.bin", QByteArray(6, '\1')));
    w.window->onActionLoadGapFromBin();
    EXPECT_EQ(w.window->gapFolder, QFileInfo(w.dir).absoluteFilePath());
    // (The file chooser's line, then the box.)
    ASSERT_EQ(unattendedPrompts().transcript().size(), 2) << w.transcript().toStdString();
    EXPECT_EQ(unattendedPrompts().transcript().last(),
              QStringLiteral("Load gap from bin: The initial gap was not loaded; nothing was "
                             "changed.\nshort.bin holds 16843009 sub-areas, the model %1")
                  .arg(w.scene()->subAreas.size()));
    // Load statistics over the same file and over text: the same.
    writeFile(w.dir + "/junk.bin", "junk junk junk junk junk\n");
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(w.dir + "/junk.bin");
    w.window->onActionLoadStatisticFromBin();
    ASSERT_EQ(unattendedPrompts().transcript().size(), 2) << w.transcript().toStdString();
    EXPECT_TRUE(unattendedPrompts().transcript().last().startsWith(
        QStringLiteral("Load statistics: The gap statistics were not loaded; nothing was changed.\njunk.bin holds "
                       "1802401130 sub-areas, the model ")))
        << w.transcript().toStdString();
    kyGapVector after;
    w.scene()->getSubAreaGaps(after);
    EXPECT_EQ(after, before);
}

// Save Init gap to txt, then Load Init gap from txt, over one, two and
// three nets: every net's file is written whole and the load takes the
// program's own files back, giving each net the gaps it wrote. A folder
// without one net's file, or a malformed file, is refused naming the folder
// or the file and line, and changes nothing.
TEST(WinMainDataActions, GapTextRoundTripOverNets)
{
    for (int nets : {1, 2, 3}) {
        SCOPED_TRACE(nets);
        OpenWindow w(QStringLiteral("data-gap-trip%1").arg(nets),
                     {QStringLiteral("--grid=7x5"), QStringLiteral("--nets=%1").arg(nets)});
        ASSERT_TRUE(w.scene());
        kyCalcNetSet* set = w.scene()->netSet;
        ASSERT_EQ(1 + set->netCount(), nets);
        kyGapVector original;
        w.scene()->getSubAreaGaps(original);
        kyGapVector changed = original;
        for (int i = 0; i < changed.size(); ++i)
            for (int j = 0; j < changed[i].size(); ++j)
                changed[i][j] = 0.125f * float((i * 7 + j * 3) % 11);
        ASSERT_TRUE(w.scene()->setSubAreaGaps(changed));
        QVector<QByteArray> written;
        for (int k = 0; k < nets; ++k)
            written << set->netByIndex(k)->gapFileContent(true);

        const QString out = kytest::freshDir(QStringLiteral("data-gap-trip%1.out").arg(nets));
        unattendedPrompts().queueAnswer(out + "/trip.txt");
        w.window->onActionSaveInitGapToFile();
        unattendedPrompts().queueAnswer(out + "/trip.txt");
        w.window->onActionSaveCurrentGapToFile();
        for (int k = 0; k < nets; ++k) {
            SCOPED_TRACE(k);
            const QByteArray bytes = kytest::readBytes(out + QStringLiteral("/trip_initgap_net%1.txt").arg(k));
            EXPECT_EQ(bytes, written.at(k));
            EXPECT_TRUE(bytes.contains("SubAreaId = "));
            EXPECT_GT(QFileInfo(out + QStringLiteral("/trip_net%1.txt").arg(k)).size(), 0);
            // The message names every file written.
            EXPECT_TRUE(w.transcript().contains(out + QStringLiteral("/trip_initgap_net%1.txt").arg(k)));
        }
        for (const QString& name : QDir(out).entryList(QDir::Files))
            if (name.startsWith("trip_net"))
                QFile::remove(out + '/' + name);

        // Back to the original gaps, then the load of the saved files.
        ASSERT_TRUE(w.scene()->setSubAreaGaps(original));
        w.scene()->setCalcOutdated(false);
        auto load = [&](const QString& answer) {
            unattendedPrompts().clearTranscript();
            unattendedPrompts().queueAnswer(answer);
            w.window->onActionLoadGapFromTxt();
            return w.transcript();
        };
        auto netBytes = [&]() {
            QVector<QByteArray> b;
            for (int k = 0; k < nets; ++k)
                b << set->netByIndex(k)->gapFileContent(true);
            return b;
        };
        const QVector<QByteArray> before = netBytes();
        // Refused: a malformed file (the first net's file, one row short).
        const QString bad = kytest::freshDir(QStringLiteral("data-gap-trip%1.bad").arg(nets));
        QByteArray broken = written.at(0);
        broken.insert(broken.indexOf("\r\n", broken.indexOf("PartId2")) + 2, "17 18\r\n");
        writeFile(bad + "/trip_initgap_net0.txt", broken);
        for (int k = 1; k < nets; ++k)
            writeFile(bad + QStringLiteral("/trip_initgap_net%1.txt").arg(k), written.at(k));
        QString shown = load(nets > 1 ? bad : bad + "/trip_initgap_net0.txt");
        EXPECT_TRUE(shown.contains(bad + "/trip_initgap_net0.txt, line 4: ")) << shown.toStdString();
        EXPECT_EQ(netBytes(), before);
        EXPECT_FALSE(w.scene()->calcOutdated);
        if (nets > 1) {
            // Refused: the last net's file missing.
            QFile::remove(bad + QStringLiteral("/trip_initgap_net%1.txt").arg(nets - 1));
            writeFile(bad + "/trip_initgap_net0.txt", written.at(0));
            writeFile(bad + "/notes_initgap.txt", "not a net's file");
            shown = load(bad);
            EXPECT_TRUE(shown.contains(QStringLiteral("%1 holds no initial-gap file of net %2").arg(bad).arg(nets - 1)))
                << shown.toStdString();
            EXPECT_EQ(netBytes(), before);
            EXPECT_FALSE(w.scene()->calcOutdated);
        }

        shown = load(nets > 1 ? out : out + "/trip_initgap_net0.txt");
        EXPECT_TRUE(shown.contains("Initial gap is loaded successfully")) << shown.toStdString();
        EXPECT_EQ(netBytes(), written);
        EXPECT_TRUE(w.scene()->calcOutdated);
        kyGapVector loaded;
        w.scene()->getSubAreaGaps(loaded);
        for (int a : set->netByIndex(0)->subAreas)
            EXPECT_EQ(loaded.at(a), changed.at(a)) << "sub-area " << a;
    }
}

// Loads and reports that leave their mark elsewhere say so: the statistics
// loaded as the initial gap name their file; the comparison of two clouds
// names its report, or the file it could not read.
TEST(WinMainDataActions, StatisticsAndComparisonSayWhatHappened)
{
    OpenWindow w(QStringLiteral("data-gap-said"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=2")});
    ASSERT_TRUE(w.scene());
    const QString cloud = w.dir + "/gapcloud";
    const QStringList members = QDir(cloud).entryList({"*.bin"}, QDir::Files, QDir::Name);
    ASSERT_EQ(members.size(), 2);
    unattendedPrompts().queueAnswer(cloud + '/' + members.first());
    w.window->onActionLoadStatisticFromBin();
    EXPECT_TRUE(w.transcript().contains("Load statistics: The gap statistics of gapcloud/" + members.first()
                                        + " are loaded as the initial gap"))
        << w.transcript().toStdString();

    // The report named from the project folder, the pairs counted.
    const QString report = QDir::toNativeSeparators(QStringLiteral("gaps_TEST/gaps_comparison_log.txt"));
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(cloud);
    unattendedPrompts().queueAnswer(cloud);
    w.window->onActionCompareGaps();
    EXPECT_TRUE(w.transcript().contains("2 pairs of gap files compared; the report is appended to " + report))
        << w.transcript().toStdString();
    const QString other = kytest::freshDir(QStringLiteral("data-gap-said.other"));
    QFile::copy(cloud + '/' + members.first(), other + '/' + members.first());
    writeFile(other + "/z.bin", QByteArray(6, '\1'));
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(cloud);
    unattendedPrompts().queueAnswer(other);
    w.window->onActionCompareGaps();
    EXPECT_TRUE(w.transcript().contains("Cannot read gap from file:\r\n" + other + "/z.bin"))
        << w.transcript().toStdString();
    EXPECT_TRUE(w.transcript().contains("The comparison stops there; the pair before it is in " + report))
        << w.transcript().toStdString();
}

TEST(WinMainDataActions, ClusterExportFromTheWindow)
{
    OpenWindow w(QStringLiteral("data-cluster"), {QStringLiteral("--tiny")});
    ASSERT_TRUE(w.scene());
    w.window->onActionCalculate();
    const QString out = kytest::freshDir(QStringLiteral("data-cluster-out"));
    unattendedPrompts().queueAnswer(out);
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    w.window->onActionExportBinModel();
    EXPECT_TRUE(QFileInfo::exists(out + "/holeForce.bin")) << w.transcript().toStdString();
    EXPECT_TRUE(QFileInfo::exists(out + "/nodeConstraints.bin"));
    // The message says where the model went.
    EXPECT_TRUE(w.transcript().contains("The model for the cluster solver is written to " + out))
        << w.transcript().toStdString();
    // Cancelled: nothing asked after the folder.
    unattendedPrompts().queueAnswer(QVariant());
    w.window->onActionTranslateGaps();
    EXPECT_EQ(unattendedPrompts().pendingAnswers(), 0);
}
