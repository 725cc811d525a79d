// The contact model on its own: a model made without a scene, on a small
// stand-in assembly that gives it the project description, the holes and
// the current stage, builds its net from a generated project's files and
// solves it through the calculation driver.

#include "kyGenTestSupport.h"
#include "kyTestEnv.h"

#include "calculation/kyCalcAssembly.h"
#include "calculation/kyCalcHole.h"
#include "calculation/kyCalcModelBuilder.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcStage.h"
#include "calculation/kyContactModel.h"
#include "calculation/kyFastenerHistoryRecord.h"
#include "calculation/kyFrictionRecord.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kyTermKind.h"
#include "common/kyProjectDescription.h"
#include "solver/kyQuadraticProblem.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// What a contact model needs of an assembly, held as plain data.
class StandInAssembly : public kyCalcAssembly
{
public:
    const kyProjectDescription& projectDescription() const override { return description; }
    QString projectPath() const override { return path; }
    QVector<kyCalcHole> calcHoles() const override { return holes; }
    bool calcStage(kyCalcStage& out) const override
    {
        if (!hasStage)
            return false;
        out = stage;
        return true;
    }
    const QVector<kyFastenerHistoryRecord>* stageHistory() const override { return hasStage ? &history : nullptr; }
    bool setStageLastHistoryValues(double force, double moment) override
    {
        if (!hasStage || history.isEmpty())
            return false;
        history.last().force = force;
        history.last().moment = moment;
        return true;
    }
    kyFrictionRecord* stageResultRecord(int holeIndex) override
    {
        for (kyFrictionRecord& r : friction)
            if (hasStage && r.holeIndex == holeIndex)
                return &r;
        return nullptr;
    }
    const QVector<kyFrictionRecord>* stageFrictionRecords() const override { return hasStage ? &friction : nullptr; }
    bool replaceStageFixtures(const QString&) override { return false; }

    kyProjectDescription description;
    QString path;
    QVector<kyCalcHole> holes;
    bool hasStage = true;
    kyCalcStage stage;
    QVector<kyFastenerHistoryRecord> history;
    QVector<kyFrictionRecord> friction;
};

// The generator's tiny project (two parts of 2 x 2 nodes, K = 1e4 I per
// part, initial gap 0.25) described for the stand-in, with its fastener of
// 200 daN at the first node in the current stage.
struct TinyModel {
    QString dir;
    StandInAssembly assembly;
    kyContactModel model{&assembly};

    bool build()
    {
        auto gen = kytest::generateProject(QStringLiteral("standalone"), {QStringLiteral("--tiny")}, dir);
        if (!gen)
            return false;
        kyProjectDescription& d = assembly.description;
        d.partCount = 2;
        for (int p = 0; p < 2; ++p) {
            d.partNames[p] = gen->partName(p);
            d.rigidityMatrixFiles << dir + QLatin1Char('/') + gen->stiffnessFile(0, p, false);
            d.netFlexFiles << dir + QLatin1Char('/') + gen->flexibilityFile(0, p);
        }
        d.netCount = 1;
        d.netStructureFiles << dir + QLatin1Char('/') + gen->structureFile(0);
        d.initialGapFiles << dir + QLatin1Char('/') + gen->initialGapFile(0);
        assembly.path = dir + QLatin1Char('/') + gen->projectFile();
        assembly.stage.parts = {0, 1};
        assembly.stage.fixtures.append(fastener(QStringLiteral("PG-48-20-"), {0, 1}));
        model.netPlainMatrixCounts = {2};
        if (kyCalcModelBuilder::buildNets(&model) != 0 || kyCalcModelBuilder::buildProblems(&model, dir) != 0)
            return false;
        model.netSet->dataFolder = dir;
        return true;
    }

    static kyCalcFixture fastener(const QString& name, const QVector<int>& parts)
    {
        kyCalcFixture f;
        f.type = kyTERM_FASTENER;
        f.name = name;
        f.subAreaIndex = 0;
        f.normal = kyV3d(0.0f, 0.0f, -1.0f);
        f.partIndices = parts;
        f.startPositions = QVector<kyV3d>(parts.size(), kyV3d(0.0f, 0.0f, 0.0f));
        f.forceN = 200.0f;
        f.force = f.normal * f.forceN;
        return f;
    }
};

} // namespace

// The fastener's load and its reaction reach the net through the stand-in's
// stage; the solve closes the gap under the fastener (the hand-worked
// displacements -0.125 and 0.125, contact force 750) and leaves the other
// three stacks at their initial gap. A fixture on a part outside the stage
// is reported as unattached, and the others still count.
TEST(StandAloneModel, BuildsAndSolvesANetThroughTheInterface)
{
    TinyModel t;
    ASSERT_TRUE(t.build());
    kyContactModel& m = t.model;
    ASSERT_TRUE(m.netSet);
    kyCalcNet* net = m.netSet->defaultNet();
    ASSERT_TRUE(net);
    EXPECT_EQ(net->nodes.size(), 8);
    EXPECT_EQ(net->subAreas.size(), 4);

    t.assembly.stage.fixtures.append(TinyModel::fastener(QStringLiteral("Elsewhere"), {5}));
    ASSERT_TRUE(m.calcOutdated);
    ASSERT_TRUE(m.netSet->computeNets());
    EXPECT_FALSE(m.calcOutdated);
    EXPECT_EQ(m.netSet->lastStatus, kyCalcNetSet::SolvedWithUnattached);
    EXPECT_EQ(m.netSet->unattachedFixtures, QStringList{QStringLiteral("Elsewhere (stage position 1)")});

    const kyQuadraticProblem* P = m.problemSet->findProblem(0, 0, false, 0);
    ASSERT_TRUE(P);
    const std::vector<double> loads = {2000, 0, 0, 0, -2000, 0, 0, 0};
    EXPECT_EQ(P->loads, loads);
    EXPECT_NEAR(P->solution[0], -0.125, 1e-12);
    EXPECT_NEAR(P->solution[4], 0.125, 1e-12);
    for (int u : {1, 2, 3, 5, 6, 7})
        EXPECT_EQ(P->solution[u], 0.0) << u;

    const int first = m.complexNodeIndex(0, 1);
    ASSERT_GE(first, 0);
    for (int s : net->subAreas) {
        const kySubArea& area = m.subAreas.at(s);
        ASSERT_EQ(area.gaps.size(), 1);
        const bool underFastener = area.nodes.contains(first);
        EXPECT_NEAR(area.gaps.at(0).gap, underFastener ? 0.0 : 0.25, 1e-6) << s;
    }
    EXPECT_NEAR(m.complexNodes.at(first).force.length(), 750.0, 1e-3);
}

// The holes come through the interface too: the force that closes the gap
// under the installed fastener to 0.05 is (0.25 - 0.05) x 1e4 / 2 N, 100
// daN, given per diameter group and per hole. Without a current stage no
// load is attached and nothing fails.
TEST(StandAloneModel, FastenerForcesReadTheInterfaceHoles)
{
    TinyModel t;
    ASSERT_TRUE(t.build());
    kyContactModel& m = t.model;
    kyCalcHole hole;
    hole.partIndices = {0, 1};
    hole.size = 4.8f;
    hole.hasFixture = true;
    hole.fixtureType = kyTERM_FASTENER;
    hole.fixtureName = QStringLiteral("PG-48-20-");
    hole.fixturePartCount = 2;
    hole.fixtureHasDiameter = true;
    hole.fixtureDiameter = 4.8f;
    const int node = m.complexNodeIndex(0, 1);
    hole.netLocations = {m.subAreaOfNodeInNet(node, 0)};
    ASSERT_GE(hole.netLocations.at(0), 0);
    t.assembly.holes = {kyCalcHole(), hole};
    EXPECT_EQ(m.problemSet->holeInterfaceCount(), 1);

    const QVector<QPair<float, float>> forces = m.problemSet->computeFastenerForces(0, 0.05f);
    ASSERT_EQ(forces.size(), 1);
    EXPECT_FLOAT_EQ(forces.at(0).first, 4.8f);
    EXPECT_FLOAT_EQ(forces.at(0).second, 100.0f);
    const kyCalcNet* net = m.netSet->defaultNet();
    ASSERT_EQ(net->holeForces.size(), 2);
    EXPECT_EQ(net->holeForces.at(0), 0.0f);
    EXPECT_EQ(net->holeForces.at(1), 100.0f);

    t.assembly.hasStage = false;
    EXPECT_TRUE(m.netSet->defaultNet()->attachFixtures());
    for (const kyComplexNode& n : m.complexNodes)
        EXPECT_EQ(n.appliedForce.length(), 0.0f);
}

// Every field of the solve settings is laid out in the fingerprint of the
// results: each one changed alone changes the fingerprint, calls results
// calculated before out of date, and set back makes them current again.
// The test names every field itself (a structured binding, which stops
// compiling when the record grows), so a field the fingerprint's walk left
// out fails here. Each field also says whether results calculated with it
// changed are still written by a save (kyContactModel::unkeptInputs): a
// field added to the record is placed there too. Changed alone on this
// two-dimensional model of one net: the settings only the 3-D problem
// reads, and the Multinets mode, keep nothing out here (the window's table
// of UnsavedInputs has them where they count).
TEST(StandAloneModel, EverySolveSettingIsInTheResultsFingerprint)
{
    TinyModel t;
    ASSERT_TRUE(t.build());
    kyContactModel& m = t.model;
    ASSERT_TRUE(m.netSet->computeNets()) << m.netSet->lastMessage.toStdString();
    ASSERT_TRUE(m.resultsCurrent());
    const kySolveSettings calculated = m.solveSettings;
    const QByteArray digest = m.calculationInputDigest();
    // The field set to another value alone, then back.
    auto check = [&](const char* name, auto& field, bool savedWithResults) {
        SCOPED_TRACE(name);
        using T = std::decay_t<decltype(field)>;
        if constexpr (std::is_same<T, bool>::value)
            field = !field;
        else if constexpr (std::is_enum<T>::value)
            field = T(int(field) == 0 ? 1 : 0);
        else
            field = field + T(1);
        EXPECT_NE(m.calculationInputDigest(), digest);
        EXPECT_FALSE(m.resultsCurrent());
        EXPECT_EQ(m.inputsTheFilesDoNotKeep().isEmpty(), savedWithResults)
            << m.inputsTheFilesDoNotKeep().join(QStringLiteral("; ")).toStdString();
        m.solveSettings = calculated;
        EXPECT_EQ(m.calculationInputDigest(), digest);
        EXPECT_TRUE(m.resultsCurrent());
    };
    auto& [problemType, solverMethod, relativeProblem, solve3d, refineLast, friction, fixTangentialInFasteners,
           fixTangentialInDrills, tangentialGapLimit, frictionPassLimit, fastenerOrderMode, computeAllNets,
           stiffness] = m.solveSettings;
    check("problemType", problemType, true);
    check("solverMethod", solverMethod, true);
    check("relativeProblem", relativeProblem, true);
    check("solve3d", solve3d, false);
    check("refineLast", refineLast, true);
    check("friction", friction, true);
    check("fixTangentialInFasteners", fixTangentialInFasteners, true);
    check("fixTangentialInDrills", fixTangentialInDrills, true);
    check("tangentialGapLimit", tangentialGapLimit, true);
    check("frictionPassLimit", frictionPassLimit, true);
    check("fastenerOrderMode", fastenerOrderMode, true);
    check("computeAllNets", computeAllNets, true);
    check("stiffness", stiffness, true);
}
