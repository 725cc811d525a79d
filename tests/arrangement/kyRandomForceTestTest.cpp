// The random force test and the hole shifts on a small generated project:
// repeatable from the seed, the nominal forces back afterwards, the failed
// runs named, and the shifts in the contact's tangent plane.

#include "kyArrangeTestSupport.h"
#include "kyTestEnv.h"
#include "kyTestServices.h"

#include "arrangement/kyRandomForceTest.h"
#include "dialogs/kyWinDialogGenerateHoleShift.h"
#include "dialogs/kyWinDialogTestFastenersForce.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kyTermKind.h"
#include "calculation/kySubArea.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kyRandom.h"

#include <QDir>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QMessageBox>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

struct ForceProject {
    explicit ForceProject(const QString& tag = QStringLiteral("randforces"),
                          const QStringList& args = {QStringLiteral("--grid=5x4")})
    {
        scene = generateAndOpen(tag, args, dir);
        dir += QLatin1Char('/');
    }
    QString dir;
    std::unique_ptr<kyNetScene> scene;
};

// The run's fixture files, by name, with their bytes.
QMap<QString, QByteArray> runFiles(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDir d(folder);
    for (const QString& name : d.entryList({QStringLiteral("*.dat")}, QDir::Files)) {
        QFile f(d.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.insert(name, f.readAll());
    }
    return out;
}

QVector<float> nominalForces(const kyNetScene& s)
{
    QVector<float> out;
    for (int i = 0; i < s.stageTermCount(); ++i)
        if (const auto* f = dynamic_cast<const kyFixtureTerm*>(s.stageTermAt(i)))
            out << f->forceN << f->forceT << f->force.x << f->force.y << f->force.z;
    return out;
}

// The initial gaps of the scene, bit for bit.
QVector<quint32> initialGapBits(const kyNetScene& s)
{
    QVector<quint32> out;
    for (const kySubArea& a : s.subAreas)
        for (const kyLayerGap& g : a.gaps) {
            quint32 b;
            std::memcpy(&b, &g.initialGap, 4);
            out << b;
        }
    return out;
}

// The row of the summed gap distribution over the cloud, recomputed from
// fresh solves: the project opened anew, its fixtures replaced by those of
// the file (when given), every member solved on its own, and the share of
// the non-negative gaps of the current net at or below each bound counted
// directly.
QString freshDistributionRow(const QString& dir, const QString& cloud, const QString& fixtures)
{
    auto scene = openProject(dir);
    if (!scene)
        return QStringLiteral("no project");
    if (!fixtures.isEmpty()) {
        for (int i = scene->stageTermCount() - 1; i >= 0; --i)
            if (scene->stageTermAt(i)->type != kyTERM_HOLE)
                scene->removeStageTermAt(i);
        scene->relinkHolesToStage();
        if (!scene->readInstalledFixtures(fixtures))
            return QStringLiteral("cannot read ") + fixtures;
    }
    const QVector<float>& bounds = scene->gapScale;
    QVector<qint64> atMost(bounds.size(), 0);
    qint64 total = 0;
    for (const QString& name : QDir(cloud).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name)) {
        if (!scene->loadGapFromBin(cloud + QLatin1Char('/') + name, false))
            return QStringLiteral("cannot load ") + name;
        scene->setCalcOutdated(true, true);
        scene->getCalcNetSet()->solveCurrentNet();
        if (scene->calcOutdated)
            return QStringLiteral("no solution for ") + name;
        const kyCalcNet* net = scene->getCalcNetSet()->currentNet();
        for (int k = 0; k < net->subAreaCount(); ++k)
            for (const kyLayerGap& g : scene->subAreas.at(net->subAreaIndex(k)).gaps) {
                if (!(g.gap >= 0.0f))
                    continue;
                ++total;
                for (int b = 0; b < bounds.size(); ++b)
                    atMost[b] += g.gap <= bounds.at(b) ? 1 : 0;
            }
    }
    QString row;
    for (qint64 c : atMost)
        row += QString::number(total > 0 ? double(float(100 * c) / float(total)) : 0.0, 'f', 2) + QStringLiteral("   ");
    return row;
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// With KYLN_PICTURES set, a picture of the widget is saved there.
void savePicture(QWidget& w, const char* name)
{
    const QString folder = qEnvironmentVariable("KYLN_PICTURES");
    if (folder.isEmpty())
        return;
    w.show();
    QApplication::processEvents();
    w.grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

} // namespace

TEST(RandomForceTest, RepeatsFromItsSeedAndPutsTheForcesBack)
{
    ForceProject p;
    ASSERT_TRUE(p.scene);
    kyNetScene& s = *p.scene;
    const QVector<float> nominal = nominalForces(s);
    ASSERT_FALSE(nominal.isEmpty());

    const auto first = kyRandomForceTest::run(s, p.dir, 0.2f, 4, 40.0f, false, 4711);
    ASSERT_TRUE(first.done) << first.error.toStdString();
    EXPECT_EQ(first.seed, 4711u);
    EXPECT_EQ(first.runs, 4);
    EXPECT_EQ(nominalForces(s), nominal);
    const auto files = runFiles(first.folder);
    ASSERT_EQ(files.size(), 4);
    // The runs differ from each other...
    EXPECT_NE(files.first(), files.last());
    // ...and the same seed gives the same runs, whatever ran in between.
    for (int i = 0; i < 5; ++i)
        uniformRandom();
    const auto again = kyRandomForceTest::run(s, p.dir, 0.2f, 4, 40.0f, false, int(first.seed));
    EXPECT_EQ(runFiles(again.folder), files);
    EXPECT_EQ(again.failed, first.failed);

    // A time seed is reported and repeats too.
    const auto timed = kyRandomForceTest::run(s, p.dir, 0.2f, 2, 10.0f, true, -1);
    const auto timedFiles = runFiles(timed.folder);
    kyRandomForceTest::run(s, p.dir, 0.2f, 2, 10.0f, true, int(timed.seed));
    EXPECT_EQ(runFiles(timed.folder), timedFiles);
}

TEST(RandomForceTest, FailedRunsAreNamedAndCounted)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    ForceProject p;
    ASSERT_TRUE(p.scene);
    kyNetScene& s = *p.scene;
    // 0 % uniform: every run is the nominal one, so all fail or none does.
    QFile nominalFile(p.dir + QStringLiteral("nominal.dat"));
    ASSERT_TRUE(s.writeInstalledFixtures(nominalFile.fileName()));
    ASSERT_TRUE(nominalFile.open(QIODevice::ReadOnly));
    const QByteArray nominalBytes = nominalFile.readAll();
    const struct {
        float critical;
        int failed;
        const char* suffix;
    } cases[] = {{1e6f, 0, ".dat"}, {-1.0f, 3, "_failed.dat"}};
    for (const auto& c : cases) {
        const auto r = kyRandomForceTest::run(s, p.dir, c.critical, 3, 0.0f, true, 1);
        ASSERT_TRUE(r.done);
        EXPECT_EQ(r.failed, c.failed);
        const auto files = runFiles(r.folder);
        ASSERT_EQ(files.size(), 3) << c.critical;
        int i = 0;
        for (auto it = files.begin(); it != files.end(); ++it, ++i) {
            EXPECT_EQ(it.key(), QStringLiteral("random_fixinst_%1").arg(i) + QLatin1String(c.suffix));
            EXPECT_EQ(it.value(), nominalBytes);
        }
        // The result names the files it wrote, in run order, as the box does.
        EXPECT_EQ(r.written, QStringList(files.keys()));
        EXPECT_TRUE(kyRandomForceTest::resultText(r, c.critical)
                        .endsWith(QStringLiteral("The fixtures of each run are in 3 files in %1: %2.")
                                      .arg(shownPath(r.folder), files.keys().join(QStringLiteral(", ")))))
            << kyRandomForceTest::resultText(r, c.critical).toStdString();
    }
    // The stale files of the last test are gone; no runs, no files.
    const auto none = kyRandomForceTest::run(s, p.dir, 0.2f, 0, 25.0f, false, 1);
    EXPECT_TRUE(none.done);
    EXPECT_TRUE(runFiles(none.folder).isEmpty());

    kyRandomForceTest::Result r;
    r.runs = 10;
    r.failed = 3;
    r.seed = 9;
    EXPECT_EQ(kyRandomForceTest::resultText(r, 0.2f),
              QStringLiteral("Fastener configuration test:\n\nNot in all cases the gap is less than 0.2 mm\n\n"
                             "Total number of tests: 10\nNumber of tests failed: 3\nPercentage of tests failed: 30%"
                             "\n\nSeed: 9\n\nNo fixture file was written."));
    // Twenty files are named whole; more are counted after the first twenty.
    r.folder = QStringLiteral("/p/gaps_TEST/random_forces_tests/");
    for (int i = 0; i < 22; ++i)
        r.written.append(QStringLiteral("random_fixinst_%1.dat").arg(i));
    const QString text = kyRandomForceTest::filesText(r);
    EXPECT_TRUE(text.startsWith(QStringLiteral("The fixtures of each run are in 22 files in "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("random_fixinst_0.dat, random_fixinst_1.dat, ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("random_fixinst_19.dat, and 2 more."))) << text.toStdString();
}

TEST(RandomForceTest, BadInputAndStopLeaveTheForces)
{
    ForceProject p;
    ASSERT_TRUE(p.scene);
    kyNetScene& s = *p.scene;
    const QVector<float> nominal = nominalForces(s);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float percent : {nan, -5.0f}) {
        const auto r = kyRandomForceTest::run(s, p.dir, 0.2f, 2, percent, true, 1);
        EXPECT_FALSE(r.done);
        EXPECT_FALSE(r.error.isEmpty());
    }
    int calls = 0;
    const auto stopped = kyRandomForceTest::run(s, p.dir, 0.2f, 5, 30.0f, true, 1, [&](int kind, int) {
        return kind != 2 || ++calls < 3;
    });
    EXPECT_FALSE(stopped.done);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.runs, 2);
    EXPECT_EQ(nominalForces(s), nominal);
}

// Stop in the progress window during a test verified over a cloud: the run
// in hand is completed (its row written), the test ends there and says so
// with the counts, not as a failure; the one figure rises from 0 while the
// cloud's members move it within each run.
TEST(RandomForceTest, DialogStopEndsAfterTheRunInHand)
{
    ForceProject p(QStringLiteral("randforcesstop"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=3")});
    ASSERT_TRUE(p.scene);
    kytest::kyTestServices services;
    services.setCurrentScene(p.scene.get());
    services.clearRecords();
    const QVector<float> nominal = nominalForces(*p.scene);
    kyWinDialogTestFastenersForce dialog;
    dialog.findChild<QCheckBox*>(QStringLiteral("m_chkUseGapCloud"))->setChecked(true);
    dialog.findChild<QSpinBox*>(QStringLiteral("m_spinNumTestsForces"))->setValue(6);
    dialog.chooseExcludedPart = [] { return -1; };
    const QString results = p.dir + QStringLiteral("stopped_verify.txt");
    // Stop is pressed during the first run: seen when the second would begin.
    int asked = 0;
    services.setRunStop([&asked] { return ++asked >= 2; });
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(p.dir + "gapcloud");
    unattendedPrompts().queueAnswer(results);
    dialog.onButtonAccepted();
    services.setRunStop(nullptr);
    const QString shown = unattendedPrompts().transcript().join(QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(QStringLiteral("Stopped after 1 of 6 runs."))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Cannot run"))) << shown.toStdString();
    // The nominal row, the marker and the one run done.
    const QStringList lines = readText(results).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 6) << readText(results).toStdString();
    EXPECT_TRUE(lines.at(4).startsWith(QStringLiteral("For test forces:")));
    EXPECT_EQ(nominalForces(*p.scene), nominal);
    const QVector<int>& figures = services.runFigures();
    ASSERT_FALSE(figures.isEmpty());
    EXPECT_EQ(figures.first(), 0);
    EXPECT_TRUE(std::is_sorted(figures.begin(), figures.end()));
    EXPECT_GT(figures.size(), 3) << "the members move the figure within a run";
    EXPECT_EQ(services.runTitles(), QStringList{QStringLiteral("Random force test")});
}

TEST(RandomForceTest, VerificationRowsMatchFreshSolvesOfEveryRun)
{
    ForceProject p(QStringLiteral("randforcesverify"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=3")});
    ASSERT_TRUE(p.scene);
    kyNetScene& s = *p.scene;
    const QString cloud = p.dir + QStringLiteral("gapcloud");
    const QVector<float> nominal = nominalForces(s);
    const QVector<quint32> gaps = initialGapBits(s);
    kyRandomForceTest::Verification v;
    v.gapFolder = cloud;
    v.resultsFile = p.dir + QStringLiteral("verify.txt");

    const auto r = kyRandomForceTest::run(s, p.dir, 0.2f, 3, 60.0f, true, 4242, {}, &v);
    ASSERT_TRUE(r.done) << r.error.toStdString();
    EXPECT_EQ(nominalForces(s), nominal);
    EXPECT_EQ(initialGapBits(s), gaps);
    const QStringList lines = readText(v.resultsFile).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 8) << readText(v.resultsFile).toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("BoundGaps:  ")));
    EXPECT_EQ(lines.at(1), QStringLiteral("numFast = %1").arg(s.stageTermCount()));
    EXPECT_EQ(lines.at(2), QStringLiteral("For initial forces:"));
    EXPECT_EQ(lines.at(3), freshDistributionRow(p.dir, cloud, QString()));
    ASSERT_TRUE(lines.at(4).startsWith(QStringLiteral("For test forces:")));
    // Each run's row is its fixtures' (the file it wrote) over the cloud.
    const QStringList runs = runFiles(r.folder).keys();
    ASSERT_EQ(runs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString row = i == 0 ? lines.at(4).mid(16) : lines.at(4 + i);
        EXPECT_EQ(row, freshDistributionRow(p.dir, cloud, r.folder + runs.at(i))) << i;
    }
    EXPECT_TRUE(lines.at(7).isEmpty());

    // A second test into the same file writes it anew: the same runs give
    // the same file, its header lines first.
    const QString first = readText(v.resultsFile);
    const auto again = kyRandomForceTest::run(s, p.dir, 0.2f, 3, 60.0f, true, 4242, {}, &v);
    ASSERT_TRUE(again.done) << again.error.toStdString();
    EXPECT_EQ(readText(v.resultsFile), first);

    // Stop before the second run: the nominal row and one run's, the
    // forces and gaps as before.
    QFile::remove(v.resultsFile);
    int asked = 0;
    const auto stopped = kyRandomForceTest::run(s, p.dir, 0.2f, 5, 60.0f, true, 1, [&](int kind, int) {
        EXPECT_NE(kind, 0) << "the verification shows its own progress";
        return kind != 2 || ++asked < 2;
    }, &v);
    EXPECT_FALSE(stopped.done);
    EXPECT_EQ(stopped.runs, 1);
    EXPECT_EQ(readText(v.resultsFile).split(QStringLiteral("\r\n")).size(), 6);
    EXPECT_EQ(nominalForces(s), nominal);
    EXPECT_EQ(initialGapBits(s), gaps);

    // A member that cannot be read ends the test with the forces back; a
    // folder without gap files is refused before anything is written.
    QFile::remove(v.resultsFile);
    QFile bad(cloud + QStringLiteral("/zz_broken.bin"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("short");
    bad.close();
    const auto failed = kyRandomForceTest::run(s, p.dir, 0.2f, 2, 60.0f, true, 1, {}, &v);
    EXPECT_FALSE(failed.done);
    EXPECT_TRUE(failed.error.contains(QStringLiteral("nominal forces"))) << failed.error.toStdString();
    EXPECT_EQ(nominalForces(s), nominal);
    EXPECT_EQ(initialGapBits(s), gaps);
    bad.remove();
    QFile::remove(v.resultsFile);
    v.gapFolder = p.dir + QStringLiteral("nogaps");
    ASSERT_TRUE(QDir().mkpath(v.gapFolder));
    const auto empty = kyRandomForceTest::run(s, p.dir, 0.2f, 2, 60.0f, true, 1, {}, &v);
    EXPECT_FALSE(empty.done);
    EXPECT_TRUE(empty.error.contains(QStringLiteral("no gap files"))) << empty.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(v.resultsFile));
}

TEST(RandomForceTest, DialogVerifiesOverTheChosenCloud)
{
    ForceProject p(QStringLiteral("randforcesdlg"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=2")});
    ASSERT_TRUE(p.scene);
    kytest::kyTestServices services;
    services.setCurrentScene(p.scene.get());
    kyWinDialogTestFastenersForce dialog;
    auto* check = dialog.findChild<QCheckBox*>(QStringLiteral("m_chkUseGapCloud"));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isEnabled());
    EXPECT_FALSE(check->isChecked());
    check->setChecked(true);
    dialog.findChild<QSpinBox*>(QStringLiteral("m_spinNumTestsForces"))->setValue(2);
    int excludedAsked = 0;
    dialog.chooseExcludedPart = [&] {
        ++excludedAsked;
        return -1;
    };
    const QString results = p.dir + QStringLiteral("dialog_verify.txt");

    // A cancelled folder or results file: the box, nothing run.
    for (const QStringList& answers : {QStringList{QString()}, QStringList{p.dir + "gapcloud", QString()}}) {
        unattendedPrompts().clearTranscript();
        for (const QString& a : answers)
            unattendedPrompts().queueAnswer(a);
        dialog.onButtonAccepted();
        const QString shown = unattendedPrompts().transcript().join(QLatin1Char('\n'));
        EXPECT_TRUE(shown.contains(QStringLiteral("Cannot run test fastener configuration for FORCES")))
            << shown.toStdString();
    }
    EXPECT_EQ(excludedAsked, 0);
    EXPECT_FALSE(QFileInfo::exists(results));

    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(p.dir + "gapcloud");
    unattendedPrompts().queueAnswer(results);
    dialog.onButtonAccepted();
    const QString shown = unattendedPrompts().transcript().join(QLatin1Char('\n'));
    EXPECT_EQ(excludedAsked, 1);
    // The results go to the file; the one box says where they are and
    // names the runs' fixture files.
    EXPECT_FALSE(shown.contains(QStringLiteral("Total number of tests"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Cannot run"))) << shown.toStdString();
    EXPECT_EQ(unattendedPrompts().transcript().filter(QStringLiteral("Results: ")).size(), 1) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Results: The verification of 2 runs over %1 is done: its rows are in %2.")
                                   .arg(shownPath(p.dir + "gapcloud"), shownPath(results))))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("The fixtures of each run are in 2 files in ")
                               + shownPath(p.dir + QStringLiteral("gaps_TEST/random_forces_tests/"))))
        << shown.toStdString();
    const QStringList lines = readText(results).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7) << readText(results).toStdString();
    EXPECT_TRUE(lines.at(4).startsWith(QStringLiteral("For test forces:")));
    savePicture(dialog, "random_force_dialog_verify");
}

TEST(RandomForceTest, DialogAppliesToTheOpenProject)
{
    ForceProject p;
    ASSERT_TRUE(p.scene);
    kytest::kyTestServices services;
    services.setCurrentScene(p.scene.get());
    kyWinDialogTestFastenersForce dialog;
    EXPECT_EQ(dialog.numTests(), 1);
    EXPECT_FLOAT_EQ(dialog.deviation(), 25.0f);
    EXPECT_FALSE(dialog.uniform());
    EXPECT_FLOAT_EQ(dialog.criticalGap(), 0.2f);
    dialog.findChild<QSpinBox*>(QStringLiteral("m_spinNumTestsForces"))->setValue(3);
    EXPECT_EQ(dialog.numTests(), 3);
    unattendedPrompts().clearTranscript();
    dialog.onButtonAccepted();
    const QString shown = unattendedPrompts().transcript().join(QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(QStringLiteral("Total number of tests: 3"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Seed: ")));
    // The box names the files the runs wrote.
    const QString folder = shownPath(p.dir + QStringLiteral("gaps_TEST/random_forces_tests/"));
    EXPECT_TRUE(shown.contains(QStringLiteral("The fixtures of each run are in 3 files in ") + folder + ": "))
        << shown.toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(shown.contains(QStringLiteral("random_fixinst_%1").arg(i))) << shown.toStdString();
    {
        const QString said = unattendedPrompts().transcript().filter(QStringLiteral("Results: ")).value(0);
        QMessageBox box(QMessageBox::Information, QStringLiteral("Results"), said.mid(9), QMessageBox::Ok);
        savePicture(box, "random_force_results_box");
    }
    savePicture(dialog, "random_force_dialog");
    kyWinDialogGenerateHoleShift shifts;
    savePicture(shifts, "hole_shift_dialog");
}

TEST(HoleShifts, ConstantModeAndHolesWithoutSubArea)
{
    ForceProject p;
    ASSERT_TRUE(p.scene);
    kyNetScene& s = *p.scene;
    ASSERT_GE(s.holes.size(), 2);
    const kyV3d kept(1.0f, 2.0f, 3.0f);
    s.holes[1]->netLocations.clear();
    s.holes[1]->shift = kept;
    EXPECT_EQ(kyRandomForceTest::generateHoleShifts(s, 2, 0.2f), 1);
    EXPECT_EQ(s.holes[1]->shift.x, kept.x);
    for (int h = 0; h < s.holes.size(); ++h) {
        if (h == 1)
            continue;
        const kyComplexNode& n = s.complexNodes.at(s.subAreas.at(s.holes[h]->netLocations.first()).nodeAt(0));
        const kyV3d t1 = n.tangent, t2 = n.normal.cross(n.tangent);
        const kyV3d v = s.holes[h]->shift;
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        EXPECT_NEAR(len, 0.2f, 1e-5f) << h;
        const kyV3d expected = (t1 + t2) * (-0.2f / std::sqrt(2.0f));
        EXPECT_NEAR(v.x, expected.x, 1e-5f);
        EXPECT_NEAR(v.y, expected.y, 1e-5f);
        EXPECT_NEAR(v.z, expected.z, 1e-5f);
    }
    // Uniform draws lie within +-d, d = D / (2 sqrt 2): the shift is at most D long.
    kySrand(3);
    kyRandomForceTest::generateHoleShifts(s, 0, 0.2f);
    for (int h = 0; h < s.holes.size(); ++h) {
        const kyV3d v = s.holes[h]->shift;
        if (h != 1) {
            EXPECT_LE(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.2f + 1e-5f);
        }
    }
}
