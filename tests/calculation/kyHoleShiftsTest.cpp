// Tangential bounds of fastened holes in the three-dimensional problem.

#include "kyCalcTestSupport.h"
#include "kyTestEnv.h"
#include "calculation/kyFastenerHistoryRecord.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "calculation/kyFrictionRecord.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyStage.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySubArea.h"
#include "common/kyPromptService.h"
#include "solver/kyQuadraticProblem.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

using namespace kycalctest;

namespace {

// Three holes through two parts at one node (normal z, tangent x): a
// fastener (hole 5.0, fastener 4.8) with the given shift, an empty hole,
// and a second fastener without shift.
std::unique_ptr<kyNetScene> threeHoles(const kyV3d& shift)
{
    auto s = sceneWithParts(2);
    kyComplexNode c;
    c.normal = kyV3d(0, 0, 1);
    c.tangent = kyV3d(1, 0, 0);
    s->complexNodes.append(c);
    kySubArea a;
    a.nodes = {0, -1};
    a.parts = {0, 1};
    s->subAreas.append(a);
    for (int h = 0; h < 3; ++h) {
        kyHoleTerm* hole = new kyHoleTerm;
        hole->partIndices = {0, 1};
        hole->netLocations = {0};
        hole->size = 5.0f;
        if (h != 1) {
            kyFastenerTerm* f = new kyFastenerTerm;
            f->type = 1;
            f->diameter = 4.8f;
            f->partIndices = {0, 1};
            hole->installedFixture = f;
        }
        if (h == 0)
            hole->shift = shift;
        s->holes.append(hole);
    }
    return s;
}

} // namespace

TEST(HoleShifts, BoundsTable)
{
    struct Case {
        const char* name;
        kyV3d shift;
        bool fixing;
        bool friction;
        std::vector<double> first; // bounds of hole 0
        float fastener = 4.8f;     // its diameter (the hole's is 5.0)
        const char* report = "";   // the start of its report line
    };
    const double c = 0.2 / std::sqrt(2.0);
    const double cf = double(float(double(5.0f - 4.8f) / std::sqrt(2.0)));
    const std::vector<Case> cases = {
        {"no shift", kyV3d(0, 0, 0), true, false, {-c, -c, -c, -c}},
        {"shift x", kyV3d(0.1f, 0, 0), true, false, {0.1f - cf, -0.1f - cf, -cf, -cf}},
        {"fixing off", kyV3d(0.1f, 0, 0), false, false, {-1e300, -1e300, -1e300, -1e300}},
        {"friction, fresh record", kyV3d(0, 0, 0), true, true, {-1000, -1000, -1000, -1000}},
        // Wider than its hole: no clearance, the slip held at the shift (the
        // report gives the difference as it is).
        {"wider than its hole, shift x", kyV3d(0.1f, 0, 0), true, false, {0.1f, -0.1f, 0, 0}, 5.4f,
         "HoleId: 0 Ecc.: 0.1 DiamDiff: -0.4 EccT1.: 0.1 EccT2.: 0 LimitsT1.: -0.1 0.1 LimitsT2.: 0 0\r\n"},
        {"as wide as its hole, shift x", kyV3d(0.1f, 0, 0), true, false, {0.1f, -0.1f, 0, 0}, 5.0f},
        // Without a shift the default tangential gap holds for every fastener.
        {"wider than its hole, no shift", kyV3d(0, 0, 0), true, false, {-c, -c, -c, -c}, 5.4f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto s = threeHoles(k.shift);
        static_cast<kyFastenerTerm*>(s->holes.at(0)->installedFixture)->diameter = k.fastener;
        s->solveSettings.friction = k.friction;
        kyStage* stage = new kyStage;
        s->appendStage(stage);
        s->currentStage = s->stages.size() - 1;
        kyFrictionRecord r;
        r.holeIndex = 0;
        stage->frictionStates.append(r);
        s->solveSettings.fixTangentialInFasteners = k.fixing;
        QString report;
        const std::vector<double> b = s->problemSet->holeShiftBounds(12, 0.2, &report);
        ASSERT_EQ(b.size(), 12u);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(b[size_t(i)], k.first[size_t(i)], 1e-6 * std::max(1.0, std::fabs(k.first[size_t(i)])));
        // The empty hole keeps its four entries; the third hole follows it.
        for (int i = 4; i < 8; ++i)
            EXPECT_EQ(b[size_t(i)], -1e300);
        if (k.fixing && !k.friction) {
            EXPECT_NEAR(b[8], -c, 1e-7);
        }
        // Fastener holes report whether or not their bounds are written.
        EXPECT_EQ(report.count(QStringLiteral("\r\n")), 2);
        EXPECT_TRUE(report.startsWith(QStringLiteral("HoleId: 0 Ecc.: ")));
        EXPECT_TRUE(report.startsWith(QLatin1String(k.report))) << report.toStdString();
    }
}

// A drill's bounds follow the scene's drill fixing, the setting the solver
// page shows: off in a new (or opened) scene, so a drill then leaves its
// entries without effect; on, they are written as a fastener's.
TEST(HoleShifts, DrillFixingIsTheScenesSetting)
{
    auto s = threeHoles(kyV3d(0, 0, 0));
    auto* drill = new kyDrillTerm;
    drill->diameter = 4.8f;
    drill->partIndices = {0, 1};
    delete s->holes[0]->installedFixture;
    s->holes[0]->installedFixture = drill;
    EXPECT_FALSE(s->solveSettings.fixTangentialInDrills);
    const double c = 0.2 / std::sqrt(2.0);
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        s->solveSettings.fixTangentialInDrills = on;
        const std::vector<double> b = s->problemSet->holeShiftBounds(12, 0.2, nullptr);
        ASSERT_EQ(b.size(), 12u);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(b[size_t(i)], on ? -c : -1e300, 1e-7);
        // The fastener of the third hole is fixed either way.
        EXPECT_NEAR(b[8], -c, 1e-7);
    }
}

TEST(HoleShifts, ApplyPlacesBoundsAndWritesReport)
{
    // The report lies in the project's folder, never in the current one.
    const QString dir = kytest::freshDir("hole-shifts");
    const QString cwd = kytest::freshDir("hole-shifts-cwd");
    const QString old = QDir::currentPath();
    QDir::setCurrent(cwd);
    auto s = threeHoles(kyV3d(0.1f, 0, 0));
    s->problemSet->dataFolder = dir;
    kyQuadraticProblem* P2 = s->problemSet->addProblem(0, false);
    P2->cnum = 1;
    P2->gaps = {-0.25};
    kyQuadraticProblem* P3 = s->problemSet->addProblem(0, true);
    P3->cnum = 1 + 6;
    P3->extraCount = 6;
    ASSERT_TRUE(s->problemSet->applyHoleShifts(0, 12, 0.2));
    ASSERT_EQ(P3->gaps.size(), 13u);
    EXPECT_EQ(P3->gaps[0], -0.25);
    // Forward bounds at m - e + i, reversed at m + i.
    EXPECT_NEAR(P3->gaps[1], 0.1 - 0.1414, 1e-4); // T1 forward
    EXPECT_NEAR(P3->gaps[2], -0.1414, 1e-4);      // T2 forward
    EXPECT_NEAR(P3->gaps[7], -0.2414, 1e-4);      // T1 reversed
    EXPECT_NEAR(P3->gaps[8], -0.1414, 1e-4);      // T2 reversed
    EXPECT_EQ(P3->gaps[3], -1e300);
    QFile f(dir + "/holeShifts.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("HoleId: 0 Ecc.: 0.1 DiamDiff: 0.2 EccT1.: 0.1 EccT2.: 0 "
                                               "LimitsT1.: 0.0414 0.241 LimitsT2.: 0.141 0.141\r\nHoleId: 2 ")))
        << text.toStdString();
    EXPECT_TRUE(QDir(cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QDir::setCurrent(old);
}

TEST(HoleShifts, FrictionSwitchesBetweenSlidingAndSticking)
{
    struct Case {
        const char* name;
        float slip;      // lower layer's displacement along x
        float force;     // tangential contact force of the lower node
        bool wasSliding;
        bool sliding;
        double clearance;
        double slipT1;
        bool changed;
        float fastener = 4.8f; // its diameter
        double recorded = 0.0; // the record's slip T1 before
    };
    // Clearance 5.0 - 4.8 = 0.2; normal applied force 1 (limit 0.3 * 10 = 3).
    // A fastener wider than the hole has no clearance: whatever the slip,
    // it is held at 0 (not at the negative difference, whose sign the next
    // pass would turn over). A slip within a part in 10^6 of the clearance
    // of the recorded one keeps the recorded value, so that a pass that
    // meets the state it read writes it back as it was.
    const std::vector<Case> cases = {
        {"inside, low force: sticks", 0.05f, 1.0f, true, false, 0.0, 0.05, true},
        {"inside, high force: slides", 0.05f, 10.0f, true, true, 0.2, 0.05, false},
        {"sticking keeps its slip", 0.05f, 1.0f, false, false, 0.0, 0.0, false},
        {"beyond clearance: held at it", 0.3f, 10.0f, true, false, 0.0, 0.2, true},
        {"beyond clearance, negative", -0.3f, 10.0f, false, false, 0.0, -0.2, false},
        {"wider than the hole: held at 0", 0.3f, 10.0f, true, false, 0.0, 0.0, true, 5.4f, 1.6},
        {"wider than the hole, negative slip", -0.3f, 10.0f, false, false, 0.0, 0.0, false, 5.4f, -1.6},
        {"sliding, the recorded slip within 1e-6 of the clearance", 0.0500001f, 10.0f, true, true, 0.2, 0.05,
         false, 4.8f, 0.05},
        {"sliding, beyond it", 0.050001f, 10.0f, true, true, 0.2, double(0.050001f), false, 4.8f, 0.05},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto s = threeHoles(kyV3d(0, 0, 0));
        s->complexNodes[0].is3D = true;
        s->complexNodes[0].partIndex = 0;
        s->complexNodes[0].displacement = kyV3d(k.slip, 0, 0.01f);
        s->complexNodes[0].force = kyV3d(k.force, 0, 2);
        s->complexNodes[0].appliedForce = kyV3d(0, 0, 1);
        kyComplexNode upper = s->complexNodes[0];
        upper.partIndex = 1;
        upper.displacement = kyV3d(0, 0, 0);
        s->complexNodes.append(upper);
        s->subAreas[0].nodes = {0, 1};
        static_cast<kyFastenerTerm*>(s->holes.at(0)->installedFixture)->diameter = k.fastener;
        kyStage* stage = new kyStage;
        s->appendStage(stage);
        s->currentStage = s->stages.size() - 1;
        kyFrictionRecord r;
        r.holeIndex = 0;
        r.active = k.wasSliding;
        r.componentU = k.recorded;
        stage->frictionStates.append(r);
        EXPECT_FALSE(s->problemSet->updateFriction(0)); // no 3-D problem yet
        s->problemSet->addProblem(0, true);
        EXPECT_EQ(s->problemSet->updateFriction(0), k.changed);
        const kyFrictionRecord& R = stage->frictionStates.at(0);
        EXPECT_EQ(R.active, k.sliding);
        EXPECT_NEAR(R.clearance, k.clearance, 1e-6);
        EXPECT_NEAR(R.componentU, k.slipT1, 1e-6);
        if (k.slipT1 == 0.0)
            EXPECT_FALSE(std::signbit(R.componentU)) << "held at 0, not -0";
        EXPECT_NEAR(R.componentV, 0.0, 1e-9);
        if (k.recorded != 0.0 && k.sliding)
            EXPECT_EQ(R.componentU, k.slipT1) << "kept or followed exactly";
    }
}

// Fastener-order mode: the bounds come from the history records of the
// current stage, whatever the friction state; the fastener installed last
// (the stage's last record) gets room of 1000, every other fastened hole is
// held at its recorded slip, and without any record the limit applies.
TEST(HoleShifts, FastenerOrderBoundsTable)
{
    struct Case {
        const char* name;
        QVector<kyFastenerHistoryRecord> history;
        bool friction;
        bool fixing;
        std::vector<double> hole0;
        std::vector<double> hole2;
    };
    const double L = 0.2;
    const std::vector<Case> cases = {
        {"no history: limit", {}, false, true, {-L, -L, -L, -L}, {-L, -L, -L, -L}},
        {"hole 2 last: hole 0 held at its slip",
         {{0, 0.03, -0.01}, {2, 0.5, 0.5}},
         false,
         true,
         {0.03, -0.03, -0.01, 0.01},
         {0.5 - 1000, -1000 - 0.5, 0.5 - 1000, -1000 - 0.5}},
        {"hole 0 last, friction on too",
         {{2, -0.02, 0.04}, {0, 0.05, 0.02}},
         true,
         true,
         {0.05 - 1000, -1000 - 0.05, 0.02 - 1000, -1000 - 0.02},
         {-0.02, 0.02, 0.04, -0.04}},
        {"no record of the hole: held at zero slip", {{7, 0.3, 0.3}}, false, true, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"a re-added fastener's latest record counts",
         {{0, 0.9, 0.9}, {2, 0, 0}, {0, 0.01, 0.0}},
         false,
         true,
         {0.01 - 1000, -1000 - 0.01, -1000, -1000},
         {0, 0, 0, 0}},
        {"fixing off", {{0, 0.03, -0.01}}, false, false, {-1e300, -1e300, -1e300, -1e300},
         {-1e300, -1e300, -1e300, -1e300}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto s = threeHoles(kyV3d(0.1f, 0, 0));
        s->solveSettings.fastenerOrderMode = true;
        s->solveSettings.friction = k.friction;
        s->solveSettings.fixTangentialInFasteners = k.fixing;
        kyStage* stage = new kyStage;
        s->appendStage(stage);
        s->currentStage = s->stages.size() - 1;
        stage->history = k.history;
        kyFrictionRecord r;
        r.holeIndex = 0;
        stage->frictionStates.append(r);
        const std::vector<double> b = s->problemSet->holeShiftBounds(12, L, nullptr);
        ASSERT_EQ(b.size(), 12u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(b[size_t(i)], k.hole0[size_t(i)], 1e-12 * std::max(1.0, std::fabs(k.hole0[size_t(i)])))
                << "hole 0, bound " << i;
            EXPECT_EQ(b[size_t(4 + i)], -1e300) << "empty hole";
            EXPECT_NEAR(b[size_t(8 + i)], k.hole2[size_t(i)], 1e-12 * std::max(1.0, std::fabs(k.hole2[size_t(i)])))
                << "hole 2, bound " << i;
        }
    }
}

namespace {

// One fastened hole through two layers at a 3-D node pair: the first layer
// (normal z, tangent (0.6, 0.8, 0)) moves by (0.1, 0.05, 0.3), the last one
// (normal -z) by (0.02, -0.01, -0.2).
std::unique_ptr<kyNetScene> slipPair()
{
    auto s = sceneWithParts(2);
    kyComplexNode a;
    a.is3D = true;
    a.partIndex = 0;
    a.normal = kyV3d(0, 0, 1);
    a.tangent = kyV3d(0.6f, 0.8f, 0);
    a.displacement = kyV3d(0.1f, 0.05f, 0.3f);
    kyComplexNode b = a;
    b.partIndex = 1;
    b.normal = kyV3d(0, 0, -1);
    b.displacement = kyV3d(0.02f, -0.01f, -0.2f);
    s->complexNodes = {a, b};
    kySubArea sub;
    sub.nodes = {0, 1};
    sub.parts = {0, 1};
    s->subAreas.append(sub);
    kyHoleTerm* hole = new kyHoleTerm;
    hole->partIndices = {0, 1};
    hole->netLocations = {0};
    hole->size = 5.0f;
    s->holes.append(hole);
    kyStage* stage = new kyStage;
    s->appendStage(stage);
    s->currentStage = 0;
    stage->history = {{0, 0.0, 0.0}};
    return s;
}

} // namespace

// The slip of the current fastener: first layer against last, in the first
// layer's tangential frame, rounded like the single-precision node records.
TEST(HoleShifts, CurrentFastenerSlipIsRecorded)
{
    struct Case {
        const char* name;
        std::function<void(kyNetScene&)> setUp;
        bool recorded;
        bool messageBox;
    };
    const std::vector<Case> cases = {
        {"both nodes 3-D", [](kyNetScene&) {}, true, false},
        {"no 3-D problem", nullptr, false, false},
        {"no history record", [](kyNetScene& s) { s.currentStagePtr()->clearHistory(); }, false, false},
        {"last layer not 3-D", [](kyNetScene& s) { s.complexNodes[1].is3D = false; }, false, false},
        {"hole index outside the list", [](kyNetScene& s) { s.currentStagePtr()->history[0].holeIndex = 4; }, false,
         true},
        {"no node in the last layer", [](kyNetScene& s) { s.subAreas[0].nodes = {0, -1}; }, false, true},
        {"no node, fixed parts: no message",
         [](kyNetScene& s) {
             s.subAreas[0].nodes = {0, -1};
             s.fixedParts = {1};
         },
         false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto s = slipPair();
        if (k.setUp) {
            s->problemSet->addProblem(0, true);
            k.setUp(*s);
        }
        kyUnattendedPrompts& prompts = unattendedPrompts();
        prompts.clearTranscript();
        EXPECT_EQ(s->problemSet->recordCurrentFastenerForce(0), k.recorded);
        const kyStage* stage = s->currentStagePtr();
        if (k.recorded) {
            // v = (0.08, 0.06, 0); T1 = (0.6, 0.8, 0) . v, T2 = (-0.8, 0.6, 0) . v.
            EXPECT_NEAR(stage->history.last().force, 0.096, 1e-7);
            EXPECT_NEAR(stage->history.last().moment, -0.028, 1e-7);
            // Stored as the single-precision values they are computed in.
            EXPECT_EQ(stage->history.last().force, double(float(stage->history.last().force)));
        } else if (!stage->history.isEmpty()) {
            EXPECT_EQ(stage->history.last().force, 0.0);
            EXPECT_EQ(stage->history.last().moment, 0.0);
        }
        ASSERT_EQ(prompts.transcript().size(), k.messageBox ? 1 : 0);
        if (k.messageBox) {
            EXPECT_TRUE(prompts.transcript().at(0).contains(QStringLiteral("Calculate forces error")));
            EXPECT_TRUE(prompts.transcript().at(0).contains(
                QStringLiteral("Not enough net nodes, cannot find nodes for all installed fasteners")));
        }
    }
}
