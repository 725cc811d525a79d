// The random force test and the hole shifts on a small generated project:
// repeatable from the seed, the nominal forces back afterwards, the failed
// runs named, and the shifts in the contact's tangent plane.

#include "kyArrangeTestSupport.h"
#include "kyTestServices.h"

#include "arrangement/kyRandomForceTest.h"
#include "arrangement/kyWinDialogGenerateHoleShift.h"
#include "arrangement/kyWinDialogTestFastenersForce.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kySubArea.h"
#include "common/kyPromptService.h"
#include "common/kyRandom.h"

#include <QDir>
#include <QApplication>
#include <QFile>
#include <QMap>
#include <QSpinBox>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

struct ForceProject {
    ForceProject()
    {
        scene = generateAndOpen(QStringLiteral("randforces"), {QStringLiteral("--grid=5x4")}, dir);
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
                             "\n\nSeed: 9"));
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
    EXPECT_EQ(stopped.runs, 2);
    EXPECT_EQ(nominalForces(s), nominal);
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
