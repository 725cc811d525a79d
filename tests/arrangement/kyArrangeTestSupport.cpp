/*
 * Builds generated projects for the arrangement tests, solves them independently and turns their
 * state into comparable text. Projects are opened anew from their folder, so a reference solve
 * shares no scene with the run it checks. Gap clouds are written as numbered files and also
 * returned in memory, which lets the same members drive both a run and its reference. The
 * remaining helpers read hole occupancy or add fixtures that an arrangement has to leave in place.
 */
#include "kyArrangeTestSupport.h"

#include "kyGenTestSupport.h"

#include "arrangement/kyArrangeEngine.h"
#include "assembly/kyClampTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNetSet.h"

#include <QDir>

#include <cmath>

#include <gtest/gtest.h>

namespace kyarrtest {

std::unique_ptr<kyNetScene> openProject(const QString& dir)
{
    auto scene = std::make_unique<kyNetScene>(nullptr);
    const int code = scene->openProject(dir + QStringLiteral("/proj.kvr"));
    // EXPECT is used because a gtest ASSERT cannot return from a function with a result; the null
    // return tells the caller to stop.
    EXPECT_EQ(code, 0);
    // The fixture library, as the window loads it after the open.
    const bool library = code == 0 && scene->loadFixtureModelsAndLibrary(dir + QStringLiteral("/proj.kvr"));
    EXPECT_TRUE(library);
    if (!library)
        return nullptr;
    scene->getCalcNetSet()->dataFolder = dir;
    return scene;
}

std::unique_ptr<kyNetScene> generateAndOpen(const QString& tag, const QStringList& args, QString& dir)
{
    if (!kytest::generateProject(tag, args, dir))
        return nullptr;
    return openProject(dir);
}

// Fastens the listed holes on top of whatever the project file already installs; it empties none.
// Each early return leaves ok unset, so check ok before using the figures.
Fresh freshSolve(const QString& dir, const QVector<int>& holes, float threshold,
                 const QVector<QVector<QVector<float>>>& cloud)
{
    Fresh out;
    auto scene = openProject(dir);
    if (!scene)
        return out;
    for (int h : holes)
        if (!scene->setHoleFastened(h, true))
            return out;
    auto solveOnce = [&]() {
        scene->setCalcOutdated(true, true);
        scene->getCalcNetSet()->solveCurrentNet();
        // A flag still set after the solve means that no result was produced.
        if (scene->calcOutdated)
            return false;
        scene->updateHoleGaps();
        // Cleared at each solve, so after a cloud the list holds the gaps of the last member only.
        out.holeGaps.clear();
        for (const kyHoleTerm* h : scene->holes)
            out.holeGaps.append(h->gap);
        return true;
    };
    if (cloud.isEmpty()) {
        if (!solveOnce())
            return out;
        out.maxGap = scene->lastMaxGap;
        out.percent = kyArrangeEngine::percentSubAreasWithGapAtLeast(*scene, threshold);
    } else {
        // Over a cloud the worst maximum gap counts but the percentage is averaged: members with
        // 0.2 and 0.5 at 10 and 30 percent give 0.5 and 20.
        float sum = 0.0f;
        for (const auto& gaps : cloud) {
            if (!scene->setSubAreaGaps(gaps) || !solveOnce())
                return out;
            out.maxGap = std::max(out.maxGap, scene->lastMaxGap);
            sum += kyArrangeEngine::percentSubAreasWithGapAtLeast(*scene, threshold);
        }
        out.percent = sum / float(cloud.size());
    }
    out.ok = true;
    return out;
}

QVector<QVector<QVector<float>>> writeGapCloud(kyNetScene& scene, const QString& folder, int members,
                                               float amplitude)
{
    QDir().mkpath(folder);
    QVector<QVector<float>> base;
    scene.getSubAreaGaps(base);
    QVector<QVector<QVector<float>>> cloud;
    for (int m = 0; m < members; ++m) {
        // Each member starts from the base gaps, so the waves do not add up from member to member.
        // Clamping at zero keeps gaps from going negative: 0.05 with a wave of -0.1 becomes 0.
        QVector<QVector<float>> g = base;
        for (int i = 0; i < g.size(); ++i)
            for (int j = 0; j < g[i].size(); ++j)
                g[i][j] = std::max(0.0f, g[i][j] + amplitude * float(std::sin(0.7 * i + 1.3 * m + j)));
        scene.setSubAreaGaps(g);
        EXPECT_TRUE(scene.saveGapToBin(folder + QStringLiteral("/gap%1.bin").arg(m), true));
        cloud.append(g);
    }
    // The scene gets its own gaps back, otherwise later solves would use the last member.
    scene.setSubAreaGaps(base);
    return cloud;
}

QStringList sceneState(const kyNetScene& scene)
{
    QStringList out;
    for (int i = 0; i < scene.stageTermCount(); ++i) {
        const kyThroughConnectionTerm* t = scene.stageTermAt(i);
        const auto* f = dynamic_cast<const kyFixtureTerm*>(t);
        // The -2 marks a term that is not a fixture of the hole-indexed kind.
        out << QStringLiteral("term %1 %2 hole %3").arg(i).arg(t->name).arg(f ? f->holeIndex : -2);
    }
    for (int i = 0; i < scene.holes.size(); ++i)
        out << QStringLiteral("hole %1 %2").arg(i).arg(scene.holes.at(i)->installedFixture
                                                         ? scene.holes.at(i)->installedFixture->name
                                                         : QStringLiteral("-"));
    QVector<QVector<float>> gaps;
    scene.getSubAreaGaps(gaps);
    for (const auto& a : gaps) {
        QString line = QStringLiteral("gaps");
        // Nine significant digits tell any two different float values apart, so equal text means
        // equal gaps.
        for (float v : a)
            line += QLatin1Char(' ') + QString::number(double(v), 'g', 9);
        out << line;
    }
    return out;
}

// Counts a hole holding any fixture, a drill included. Indices come out ascending, so lists can be
// compared directly.
QVector<int> fastenedHoles(const kyNetScene& scene)
{
    QVector<int> out;
    for (int i = 0; i < scene.holes.size(); ++i)
        if (scene.holes.at(i)->installedFixture)
            out.append(i);
    return out;
}

QVector<int> emptyHoles(const kyNetScene& scene)
{
    QVector<int> out;
    for (int i = 0; i < scene.holes.size(); ++i)
        if (!scene.holes.at(i)->installedFixture)
            out.append(i);
    return out;
}

// Adds a drill and a fastener of another type than the hole's default in
// two empty holes, and a clamp and a probe at an installed fastener.
void addOtherKinds(kyNetScene& s)
{
    // With at least four empty holes, index 1 and index size / 2 (2 or more) never coincide, and
    // the first empty hole stays free.
    QVector<int> empty;
    for (int i = 0; i < s.holes.size(); ++i)
        if (!s.holes.at(i)->installedFixture)
            empty.append(i);
    ASSERT_GE(empty.size(), 4);
    ASSERT_TRUE(s.installFixtureInHole(s.fixtureLibrary.findByName(QStringLiteral("PG-DRILL")), empty.at(1)));
    const int other = empty.at(empty.size() / 2);
    const QString defaultName = s.holes.at(other)->defaultFastenerName();
    const kyThroughConnectionTerm* otherType = nullptr;
    // Takes the first listed name that differs from the default and is in the library; with a
    // default of PG-48-20- that is PG-48-25- if present.
    for (const char* name : {"PG-48-20-", "PG-48-25-", "PG-32-15-"})
        if (QLatin1String(name) != defaultName && !otherType)
            otherType = s.fixtureLibrary.findByName(QLatin1String(name));
    ASSERT_TRUE(otherType);
    ASSERT_TRUE(s.installFixtureInHole(otherType, other));
    const kyThroughConnectionTerm* at = s.stageTermAt(0);
    ASSERT_TRUE(at);
    kyStage* stage = s.currentStagePtr();
    auto* clamp = new kyClampTerm;
    clamp->name = QStringLiteral("CLAMP01");
    clamp->pivotPosition = at->pivotPosition;
    clamp->partIndices = at->partIndices;
    clamp->startPositions = at->startPositions;
    clamp->endPositions = at->endPositions;
    // The first part is loaded against the others; with two parts, -20 and 20 cancel out.
    for (int p = 0; p < at->partIndices.size(); ++p)
        clamp->forces.append(kyV3d(0.0f, 0.0f, p == 0 ? -20.0f : 20.0f));
    // Read before the term is added, so the index is the count of terms already there: 4 for the
    // clamp after four fixtures, then 5 for the probe.
    clamp->index = stage->termCount();
    stage->addTerm(clamp);
    auto* probe = new kyProbeTerm;
    probe->name = QStringLiteral("PROBE01");
    probe->pivotPosition = at->pivotPosition;
    probe->partIndices = at->partIndices;
    probe->startPositions = at->startPositions;
    probe->endPositions = at->endPositions;
    probe->index = stage->termCount();
    stage->addTerm(probe);
    // The clamp and probe went straight into the stage, so hole links and the outdated state are
    // renewed here.
    s.relinkHolesToStage();
    s.setCalcOutdated(true, true);
}

} // namespace kyarrtest
