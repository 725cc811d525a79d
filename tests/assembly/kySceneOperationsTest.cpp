// The scene's fixture, stage and hole operations: the edge cases of each, the
// hole indices kept valid in every stage and diameter group when holes are
// inserted or deleted, and seeded random sequences of operations checked by an
// invariant checker after every step. The sub-area gap operations and the
// rotation-angle searches close the file.

#include "kySceneFixture.h"
#include "kySceneInvariants.h"
#include "kyTestEnv.h"

#include "assembly/kyBlackFixTerm.h"
#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyRivetTerm.h"
#include "assembly/kyRotationSearch.h"
#include "assembly/kyStage.h"
#include "common/kyHeadlessServices.h"
#include "common/kyPromptService.h"
#include "common/kyRandom.h"
#include "view3d/kyGlCone.h"
#include "view3d/kyGlGeoLine.h"
#include "view3d/kyGlLine.h"
#include "view3d/kyGlSphere.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

using kytest::addHole;
using kytest::checkInvariants;
using kytest::makeFastener;
using kytest::makeStackScene;

namespace {

// Two stages: stage 0 holds a fastener in hole 4; stage 1 (current) holds
// fasteners in holes 1, 3 and 4 and a clamp. Five holes of two diameters.
std::unique_ptr<kyNetScene> twoStageScene()
{
    // The diameter groups are made after the holes, which gives group 0 the holes {0, 1, 2} and
    // group 1 the holes {3, 4}. One fastener serves all four installs and is freed on return, so
    // the scene has to keep copies of its own. Stage B lists its fasteners as terms 0 to 2 and the
    // clamp as term 3; the tests below rely on these positions.
    auto s = makeStackScene();
    for (int i = 0; i < 5; ++i)
        addHole(*s, 0, 10.0f * i, 0, i < 3 ? 3.2f : 4.8f);
    s->createDiameterGroups();
    s->createStage("A");
    std::unique_ptr<kyFixtureTerm> f(makeFastener("F", 100, -1));
    EXPECT_TRUE(s->installFixtureInHole(f.get(), 4));
    s->createStage("B");
    for (int h : {1, 3, 4})
        EXPECT_TRUE(s->installFixtureInHole(f.get(), h));
    auto* clamp = new kyClampTerm;
    s->currentStagePtr()->addTerm(clamp);
    return s;
}

// Gives the hole indices in term order. The cast is valid only behind the isHoleFixture() test,
// which leaves out terms such as the clamp.
QVector<int> holeIndicesOf(const kyStage* stage)
{
    QVector<int> out;
    for (const kyThroughConnectionTerm* t : stage->terms())
        if (t->isHoleFixture())
            out.append(static_cast<const kyFixtureTerm*>(t)->holeIndex);
    return out;
}

TEST(SceneOperations, DeletingAHoleRenumbersEveryStageAndGroup)
{
    auto s = twoStageScene();
    // Hole 4 is used by the other stage only: still refused.
    EXPECT_FALSE(s->deleteHole(s->holes[4]));
    // Hole 1 is taken in the current stage.
    EXPECT_FALSE(s->deleteHole(s->holes[1]));
    // Hole 2 is empty in both stages, so it can go. Each stored index above 2 drops by one: stage
    // B goes from {1, 3, 4} to {1, 2, 3}, stage A from {4} to {3}, and the second group from {3,
    // 4} to {2, 3}.
    ASSERT_TRUE(s->deleteHole(s->holes[2]));
    EXPECT_EQ(holeIndicesOf(s->stages[1]), QVector<int>({1, 2, 3}));
    EXPECT_EQ(holeIndicesOf(s->stages[0]), QVector<int>({3}));
    EXPECT_EQ(s->diameterGroups[0].holeIndices, QVector<int>({0, 1}));
    EXPECT_EQ(s->diameterGroups[1].holeIndices, QVector<int>({2, 3}));
    EXPECT_EQ(checkInvariants(*s), "");
    kyHoleTerm stray;
    // A hole that is not in the scene's list is refused, whatever its values.
    EXPECT_FALSE(s->deleteHole(&stray));
}

TEST(SceneOperations, InsertingAHoleShiftsEveryStoredIndex)
{
    auto s = twoStageScene();
    kyHoleTerm source;
    source.size = 4.8f;
    source.partIndices = {0, 1};
    source.startPositions = {kyV3d(), kyV3d()};
    source.endPositions = source.startPositions;
    source.installedFixture = s->stages[1]->termAt(0); // must not carry over
    // Indices from 2 upwards move up by one, so stage B goes from {1, 3, 4} to {1, 4, 5}. The new
    // hole has the diameter 4.8 and joins the second group as index 2.
    ASSERT_TRUE(s->insertTermAt(&source, 2));
    ASSERT_EQ(s->holes.size(), 6);
    EXPECT_EQ(s->holes[2]->installedFixture, nullptr);
    EXPECT_EQ(holeIndicesOf(s->stages[1]), QVector<int>({1, 4, 5}));
    EXPECT_EQ(holeIndicesOf(s->stages[0]), QVector<int>({5}));
    EXPECT_EQ(s->diameterGroups[0].holeIndices, QVector<int>({0, 1, 3}));
    // The group's list stays in ascending hole order.
    EXPECT_EQ(s->diameterGroups[1].holeIndices, QVector<int>({2, 4, 5}));
    EXPECT_EQ(checkInvariants(*s), "");
    // With six holes, position 6 appends and position 7 lies past the end.
    EXPECT_FALSE(s->insertTermAt(&source, 7));
    EXPECT_TRUE(s->insertTermAt(&source, 6));
}

TEST(SceneOperations, FixturesGoOnlyIntoEmptyHoles)
{
    auto s = twoStageScene();
    const int before = s->stageTermCount();
    std::unique_ptr<kyFixtureTerm> f(makeFastener("G", 5, 3));
    // Hole 3 is occupied: insert and copy refuse.
    EXPECT_FALSE(s->insertTermAt(f.get(), 0));
    EXPECT_FALSE(s->addTermCopy(f.get()));
    // The hole index must exist: the scene has only holes 0 to 4.
    f->holeIndex = 99;
    EXPECT_FALSE(s->insertTermAt(f.get(), 0));
    f->holeIndex = 0;
    // Hole 0 is empty, so only the position can cause this refusal. The stage has four terms:
    // position 4 appends, position 5 is too far.
    EXPECT_FALSE(s->insertTermAt(f.get(), before + 1));
    ASSERT_TRUE(s->insertTermAt(f.get(), before));
    EXPECT_EQ(s->stageTermAt(before)->name, QStringLiteral("G"));
    EXPECT_EQ(s->holes[0]->installedFixture, s->stageTermAt(before));
    headlessServices().clearRecords();
    EXPECT_FALSE(s->installFixtureInHole(f.get(), 0));
    kyClampTerm clamp;
    // Hole 2 is empty; the clamp is refused because it is not a hole fixture.
    EXPECT_FALSE(s->installFixtureInHole(&clamp, 2));
    EXPECT_EQ(s->stageTermCount(), before + 1);
    EXPECT_EQ(checkInvariants(*s), "");
}

// The stored normal (0, 0, 1) becomes (1, 0, 0) in net order. The force is rebuilt from forceN
// along that normal, so the (0, 0, 250) set by makeFastener does not survive the install.
TEST(SceneOperations, InstalledFixtureTakesTheHoleGeometryInNetOrder)
{
    auto s = makeStackScene();
    kyHoleTerm* h = addHole(*s, 1, 5, 6, 3.2f);
    h->normal = kyV3d(0, 0, 1);
    s->createStage("S");
    std::unique_ptr<kyFixtureTerm> f(makeFastener("F", 250, -1));
    f->forceN = 250;
    // Cleared first, so that the state 1 read below must come from the install.
    s->setCalcOutdated(false);
    ASSERT_TRUE(s->installFixtureInHole(f.get(), 0));
    EXPECT_EQ(headlessServices().calcState(), 1);
    const auto* t = static_cast<const kyFixtureTerm*>(s->stageTermAt(0));
    EXPECT_EQ(t->normal, kyV3d(1, 0, 0));
    EXPECT_EQ(t->force, kyV3d(250, 0, 0));
    EXPECT_EQ(t->partIndices, h->partIndices);
    EXPECT_EQ(t->subAreaIndex, 1);
    EXPECT_EQ(t->holeIndex, 0);
    // The default fastener install and unfastening ask for the running
    // state, which shows only inside a run of solves: here the results are
    // simply outdated.
    ASSERT_TRUE(s->setHoleFastened(0, false));
    EXPECT_EQ(headlessServices().calcState(), 1);
    EXPECT_EQ(s->stageTermCount(), 0);
    // The hole is already empty, so a second unfastening changes nothing and reports false.
    EXPECT_FALSE(s->setHoleFastened(0, false));
    s->setCalcOutdated(false);
    // No library prototype has this name. The hole still gets a fastener, which carries the
    // missing name.
    h->setDefaultFastenerName("Missing");
    ASSERT_TRUE(s->setHoleFastened(0, true));
    EXPECT_EQ(headlessServices().calcState(), 1);
    EXPECT_EQ(s->stageTermAt(0)->name, QStringLiteral("Missing"));
    EXPECT_EQ(checkInvariants(*s), "");
}

TEST(SceneOperations, StagesCreateCopyDeleteAndRelink)
{
    auto s = twoStageScene();
    // The copy goes to the end of the list and does not become current: stage 1 keeps that role,
    // and the copy's flag stays false.
    s->copyStage(1);
    ASSERT_EQ(s->stages.size(), 3);
    EXPECT_EQ(s->currentStage, 1);
    EXPECT_FALSE(s->stages[2]->current);
    EXPECT_EQ(holeIndicesOf(s->stages[2]), QVector<int>({1, 3, 4}));
    EXPECT_EQ(s->stages[2]->history.size(), 3);
    kyStage* fresh = s->createStage("C");
    EXPECT_EQ(fresh->parts, QVector<int>({0, 1, 2}));
    EXPECT_EQ(checkInvariants(*s), "");
    // A hole's installedFixture refers to a term of the current stage. The new stage is current
    // and empty, so every link has to be cleared, although the older stages still hold their
    // fixtures.
    for (const kyHoleTerm* h : s->holes)
        EXPECT_EQ(h->installedFixture, nullptr);
    // Deleting down to no stage at all is allowed. The current index is then -1, and the term
    // accessors answer 0 and null.
    while (!s->stages.isEmpty())
        s->deleteStage(s->stages.size() - 1);
    EXPECT_EQ(s->currentStage, -1);
    EXPECT_EQ(checkInvariants(*s), "");
    EXPECT_EQ(s->stageTermCount(), 0);
    EXPECT_EQ(s->stageTermAt(0), nullptr);
}

TEST(SceneOperations, LookUps)
{
    auto s = twoStageScene();
    QVector<int> like;
    // Fasteners of equal diameter and force are alike, itself included.
    ASSERT_TRUE(s->termsLikeTerm(0, like));
    EXPECT_EQ(like, QVector<int>({0, 1, 2}));
    s->currentStagePtr()->addTerm(new kyBlackFixTerm);
    // The list still holds {0, 1, 2} from the call before, so the look-up must clear it even when
    // nothing matches.
    s->termsLikeTerm(s->stageTermCount() - 1, like);
    EXPECT_TRUE(like.isEmpty());

    // Holes 0 and 2 share no part with a hole of set 1 ... except part 1.
    kyHoleTerm* other = addHole(*s, 1, 0, 0, 1.0f);
    // Set 1 gave this hole the parts 1 and 2. Without part 1 it has none in common with hole 0,
    // and the vector comes back as 3.4e36 in each component to mark that.
    other->partIndices = {2};
    EXPECT_EQ(s->holeToHoleVector(0, s->holes.size() - 1), kyV3d(3.4e36f, 3.4e36f, 3.4e36f));
    // The vector is the first hole minus the second: x = 30 for hole 3 less x = 10 for hole 1
    // gives 20.
    EXPECT_EQ(s->holeToHoleVector(3, 1), kyV3d(20, 0, 0));

    float gap = 0;
    // An entry of -1 in the second list marks a free position. Here all three are taken, so the
    // result is -1 and the gap is set to -10. With all free, holes 1 and 2 tie at 0.3 and the
    // earlier position wins.
    EXPECT_EQ(s->freePositionWithMaxHoleGap({0, 1, 2}, {1, 2, 3}, gap), -1);
    EXPECT_EQ(gap, -10.0f);
    s->holes[1]->gap = 0.3f;
    s->holes[2]->gap = 0.3f;
    EXPECT_EQ(s->freePositionWithMaxHoleGap({0, 1, 2}, {-1, -1, -1}, gap), 1);
    EXPECT_EQ(gap, 0.3f);

    float lo = 0, hi = 0;
    auto only = makeStackScene();
    only->createStage("S");
    only->currentStagePtr()->addTerm(new kyDrillTerm);
    only->currentStagePtr()->addTerm(new kyClampTerm);
    only->currentStagePtr()->addTerm(new kyProbeTerm);
    // None of these three terms counts for the diameter range, so both ends keep their start
    // values. A low end above the high end therefore means that no diameter was found.
    only->diameterRange(lo, hi);
    EXPECT_EQ(lo, 3.4e38f);
    EXPECT_EQ(hi, -3.4e38f);
    s->forceRange(lo, hi);
    EXPECT_EQ(lo, 0.0f); // the black-fix term
    EXPECT_EQ(hi, 100.0f);

    // The results are positions in the stage, not hole indices: terms 1 and 2 sit in holes 3 and
    // 4.
    EXPECT_EQ(s->fastenersOfHoleDiameter(4.8f), QVector<int>({1, 2}));
    EXPECT_EQ(s->fastenersNamed("F"), QVector<int>({0, 1, 2}));

    // A term is found by its values: the first of equal ones, whatever its
    // selection and highlight; a term that differs in a value is not.
    for (int t : {1, 3}) {
        std::unique_ptr<kyThroughConnectionTerm> copy(s->stageTermAt(t)->clone());
        s->stageTermAt(t)->selected = true;
        s->stageTermAt(t)->highlighted = true;
        // Term 0 has the same name, diameter and force as term 1 but sits in another hole. Getting
        // 1 back shows that the placement is compared too.
        EXPECT_EQ(s->indexOfEqualTerm(*copy), t);
        // The comparison has no tolerance: a change of a millionth in one component is enough to
        // miss.
        copy->normal.z += 1e-6f;
        EXPECT_EQ(s->indexOfEqualTerm(*copy), -1);
    }
    std::unique_ptr<kyThroughConnectionTerm> clamp(s->stageTermAt(3)->clone());
    s->currentStagePtr()->addTerm(clamp->clone());
    EXPECT_EQ(s->indexOfEqualTerm(*clamp), 3);
    EXPECT_EQ(makeStackScene()->indexOfEqualTerm(*clamp), -1) << "no current stage";
    QVector<int> same;
    s->holesOfSameDiameter(0, same);
    EXPECT_EQ(same, QVector<int>({0, 1, 2}));
    EXPECT_EQ(s->minHoleDistance(), 0.0f); // the extra hole sits on hole 0
    EXPECT_EQ(s->holeAt(-1), nullptr);
    EXPECT_EQ(s->holeAt(s->holes.size()), nullptr);
}

TEST(SceneOperations, RemovalsEmptyTheirHoles)
{
    auto s = twoStageScene();
    std::unique_ptr<kyThroughConnectionTerm> copy(s->stageTermAt(0)->clone());
    // A fixture found by its values (as a statement names it) still leaves
    // its hole empty.
    ASSERT_TRUE(s->removeStageTermAt(s->indexOfEqualTerm(*copy)));
    EXPECT_EQ(s->holes[1]->installedFixture, nullptr);
    // After the first removal the fastener in hole 3 has moved up to position 0, so the look-up by
    // name has to be made afresh and not reuse an old position.
    ASSERT_TRUE(s->removeStageTermAt(s->fastenersNamed("F").value(0, -1)));
    EXPECT_EQ(s->holes[3]->installedFixture, nullptr);
    EXPECT_TRUE(s->fastenersNamed("none").isEmpty());
    EXPECT_FALSE(s->removeStageTermAt(5));
    ASSERT_TRUE(s->removeStageTermAt(0, true));
    EXPECT_EQ(headlessServices().calcState(), 1) << "red only while a run of solves is in progress";
    EXPECT_EQ(checkInvariants(*s), "");
}

TEST(SceneOperations, MovingSelectedHoles)
{
    auto s = twoStageScene();
    unattendedPrompts().clearTranscript();
    // A distance this small ends the call before the selection is looked at, so there is no
    // prompt. With a distance of 1 the empty selection is reported once.
    s->moveSelectedHoles(0, 0.000001f);
    EXPECT_TRUE(unattendedPrompts().transcript().isEmpty());
    s->moveSelectedHoles(0, 1.0f);
    ASSERT_EQ(unattendedPrompts().transcript().size(), 1);
    EXPECT_TRUE(unattendedPrompts().transcript()[0].contains("No holes are selected"));
    kyHoleTerm* h = s->holes[2];
    h->selected = true;
    h->normal = kyV3d(0, 0, 1); // net normal (1, 0, 0)
    // addHole leaves partTransforms empty, so the test supplies one matrix for each of the two
    // parts.
    h->partTransforms = {kyMatrix4x4(), kyMatrix4x4()};
    const kyV3d start = h->startPositions[1];
    s->moveSelectedHoles(1, 2.0f);
    EXPECT_EQ(h->startPositions[1], start + kyV3d(2, 0, 0));
    // The position moves along x in net order, while the matrix holds the shift in its z
    // translation, m[14], because the stored normal is (0, 0, 1). Entry 0 must stay as it was.
    EXPECT_EQ(h->partTransforms[1].m[14], 2.0f);
    EXPECT_EQ(h->partTransforms[0].m[14], 0.0f);
}

TEST(SceneOperations, HoleMarkersAreConeMeshesSizedByTheSceneBoxScaleAndDiameter)
{
    auto s = makeStackScene();
    s->sceneBox = kyBox3d(kyV3d(0, 0, 0), kyV3d(30, 40, 0)); // diagonal 50
    addHole(*s, 0, 0, 0, 2.0f);
    addHole(*s, 1, 0, 0, 4.0f);
    s->createHoleMarkers(0.5f);
    EXPECT_EQ(s->holeScale, 0.5f);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const kyHoleTerm* h = s->holes[i];
        ASSERT_EQ(h->partCones.size(), 2); // one per part
        // For the diameters 2 and 4 this gives radii of 0.05 and 0.1, and so cone heights of
        // 0.0075 and 0.015.
        const float r = 50 * 0.001f * 0.5f * h->size;
        for (kyGlGeo* geo : h->partCones) {
            auto* cone = qobject_cast<kyGlCone*>(geo);
            ASSERT_NE(cone, nullptr);
            EXPECT_FLOAT_EQ(cone->baseRadius, r);
            EXPECT_EQ(cone->base, kyV3d());
            EXPECT_FLOAT_EQ(cone->apex.y, 0.15f * r);
            // The last vertex, number 16, is the apex. A closed triangle mesh with 17 vertices has
            // 2 * 17 - 4 = 30 triangles.
            EXPECT_EQ(cone->vertexCount, 17);
            EXPECT_EQ(cone->triangleCount, 30);
            EXPECT_EQ(cone->pickTriangleCount(), 30);
            // The model matrix turns the local -z axis onto +y: the apex
            // (0, 0, -height) lands at (0, 0.15 r, 0).
            const float* m = cone->modelMatrix.m; // column-major
            const kyV3d p = cone->positions[16];
            const kyV3d apex(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                             m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                             m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
            EXPECT_NEAR(apex.x, 0.0f, 1e-6f);
            EXPECT_NEAR(apex.y, 0.15f * r, 1e-6f);
            EXPECT_NEAR(apex.z, 0.0f, 1e-6f);
        }
    }
    ASSERT_NE(s->ballSphere, nullptr);
    EXPECT_FLOAT_EQ(s->ballSphere->radius, 50 * 0.01f * 0.5f);
    EXPECT_EQ(s->markerSphere->slices, 16);
    EXPECT_GT(s->markerSphere->pickTriangleCount(), 0);

    // Rebuilding reuses the cones and resizes them.
    kyGlGeo* first = s->holes[1]->partCones[0];
    s->createHoleMarkers(1.0f);
    ASSERT_EQ(s->holes[1]->partCones.size(), 2);
    EXPECT_EQ(s->holes[1]->partCones[0], first);
    EXPECT_FLOAT_EQ(qobject_cast<kyGlCone*>(first)->baseRadius, 50 * 0.001f * 4.0f);

    // A new hole size rescales the cones by the ratio.
    s->holes[1]->updateDisplayGeometry(0.5f);
    auto* cone = qobject_cast<kyGlCone*>(first);
    EXPECT_FLOAT_EQ(cone->baseRadius, 50 * 0.001f * 2.0f);
    EXPECT_FLOAT_EQ(cone->apex.y, 0.15f * cone->baseRadius);
    EXPECT_EQ(cone->pickTriangleCount(), 30);
}

TEST(SceneOperations, PartLinesGetTubesFromStartToEnd)
{
    auto s = makeStackScene();
    auto* shape = new kyGlGeoLine;
    shape->start = kyV3d(1, 2, 3);
    shape->end = kyV3d(1, 2, 7);
    s->partLineObjects.append({0, shape}); // owned by the scene
    s->gridColour = QColor(10, 20, 30);
    s->rebuildPartLines(0.5f);
    const kyGlLine& tube = shape->line();
    EXPECT_EQ(shape->colourFlag, 1);
    EXPECT_EQ(tube.segments, 8);
    // Two rings of 8 vertices make 16. The 8 side faces, at two triangles each, make 16 triangles,
    // which leaves none for end caps.
    EXPECT_EQ(tube.vertexCount, 16);
    EXPECT_EQ(tube.triangleCount, 16);
    EXPECT_FLOAT_EQ(tube.length, 4.0f);
    EXPECT_FLOAT_EQ(tube.startRadius, 5.0f);
    EXPECT_FLOAT_EQ(tube.endRadius, 5.0f);
    kyV3d base, tip;
    // Start and end are read back from the finished tube, so a tube of the right length in the
    // wrong place or turned round would fail here.
    tube.axisEnds(base, tip);
    EXPECT_NEAR((base - shape->start).length(), 0.0f, 1e-5f);
    EXPECT_NEAR((tip - shape->end).length(), 0.0f, 1e-5f);
    EXPECT_EQ(shape->colour, QColor(10, 20, 30));
}

// One random step; the operations a caller runs after a stage switch (the
// relink) are part of the step.
void randomStep(kyNetScene& s, const QVector<kyThroughConnectionTerm*>& prototypes)
{
    // The values 0 to 14 have cases of their own, and 15 falls to the default.
    const int op = kyRand() % 16;
    const int holeCount = s.holes.size();
    // Without holes the index is -1. Some operations below receive it unchecked and have to refuse
    // it without harm to the scene.
    const int hole = holeCount ? kyRand() % holeCount : -1;
    const int terms = s.stageTermCount();
    switch (op) {
    case 0:
        s.installFixtureInHole(prototypes.at(kyRand() % prototypes.size()), hole);
        break;
    case 1:
        s.installDefaultFastener(terms, hole);
        break;
    case 2: {
        if (terms == 0)
            break;
        std::unique_ptr<kyThroughConnectionTerm> c(s.stageTermAt(kyRand() % terms)->clone());
        if (auto* f = dynamic_cast<kyFixtureTerm*>(c.get()))
            f->holeIndex = hole;
        // The range goes one beyond the last valid position, so refused inserts are tried too. The
        // clone may also point at an occupied hole. It is freed at the end of the case, whatever
        // the insert returns.
        s.insertTermAt(c.get(), kyRand() % (terms + 2));
        break;
    }
    case 3:
        // Inserts stop at 40 holes, so a long run stays small.
        if (holeCount && holeCount < 40)
            s.insertTermAt(s.holes.at(hole), kyRand() % (holeCount + 1));
        break;
    case 4: {
        kyClampTerm clamp;
        kyProbeTerm probe;
        std::unique_ptr<kyFixtureTerm> f(makeFastener("Copy", 3, hole));
        kyThroughConnectionTerm* pick[3] = {&clamp, &probe, f.get()};
        s.addTermCopy(pick[kyRand() % 3]);
        break;
    }
    case 5:
        if (terms)
            s.removeStageTermAt(kyRand() % terms, kyRand() % 2);
        break;
    case 6:
        // An occupied hole is refused, also when only another stage uses it, so many of these
        // calls change nothing.
        if (hole >= 0)
            s.deleteHole(s.holes.at(hole));
        break;
    case 7:
        if (!s.stages.isEmpty()) {
            // Switching the stage does not update the holes. Without the relink their
            // installedFixture pointers would still refer to the terms of the stage left behind.
            s.setCurrentStage(kyRand() % s.stages.size());
            s.relinkHolesToStage();
        }
        break;
    case 8:
        if (s.stages.size() < 6)
            s.createStage("S");
        break;
    case 9:
        if (!s.stages.isEmpty() && s.stages.size() < 6)
            s.copyStage(kyRand() % s.stages.size());
        break;
    case 10:
        // The last stage is kept, so a sequence that starts with one stage has one throughout.
        if (s.stages.size() > 1)
            s.deleteStage(kyRand() % s.stages.size());
        break;
    case 11:
        if (hole >= 0)
            s.setHoleFastened(hole, kyRand() % 2);
        break;
    case 12: {
        // "Copy" terms come from case 4, "Proto1" ones from the library fastener or from a default
        // name.
        const QVector<int> named = s.fastenersNamed(kyRand() % 2 ? "Copy" : "Proto1");
        if (!named.isEmpty())
            s.removeStageTermAt(named.first());
        break;
    }
    case 13:
        if (terms) {
            std::unique_ptr<kyThroughConnectionTerm> c(s.stageTermAt(kyRand() % terms)->clone());
            // The search may stop at an earlier term with equal values, so the term removed need
            // not be the one that was cloned.
            const int position = s.indexOfEqualTerm(*c);
            if (position >= 0)
                s.removeStageTermAt(position);
        }
        break;
    case 14:
        if (hole >= 0) {
            // A diameter change moves the hole to the group of its new size.
            kyHoleTerm* h = s.holes.at(hole);
            // The hole leaves its group while it still has the old size, and joins again with one
            // of 3.0, 3.5, 4.0 or 4.5.
            s.removeHoleFromDiameterGroup(h);
            h->size = 3.0f + 0.5f * (kyRand() % 4);
            s.addHoleToDiameterGroup(h);
        }
        break;
    default:
        if (!s.diameterGroups.isEmpty()) {
            const int g = kyRand() % s.diameterGroups.size();
            s.diameterGroups[g].defaultFastenerName = kyRand() % 2 ? "Proto1" : "Missing";
            s.applyDefaultFastenerNames();
            s.allHolesHaveDefaultFasteners();
        }
        break;
    }
}

void runRandomSequence(unsigned seed, int steps)
{
    // Seeding comes before any draw, so the seed and step in a failure message are enough to
    // replay the same sequence.
    kySrand(seed);
    auto s = makeStackScene();
    // Holes alternate between the two part sets and take three diameters in turn: hole 5 lies in
    // set 1 at x = 25 with the diameter 3.0 + 0.5 * 2 = 4.0.
    for (int i = 0; i < 12; ++i)
        addHole(*s, i % 2, 5.0f * i, 1, 3.0f + 0.5f * (i % 3));
    s->createDiameterGroups();
    kyThroughConnectionTerm* p = s->fixtureLibrary.addNew(kyTERM_RIVET);
    p->name = "Proto0";
    s->fixtureLibrary.addNew(kyTERM_FASTENER)->name = "Proto1";
    s->fixtureLibrary.addNew(kyTERM_DRILL)->name = "Proto2";
    s->createStage("Initial stage");
    for (int step = 0; step < steps; ++step) {
        randomStep(*s, s->fixtureLibrary.prototypes);
        const std::string broken = checkInvariants(*s);
        // Checking after each step pins a broken index to the operation that broke it. A failed
        // ASSERT leaves only this function, so the caller goes on with its next seed.
        ASSERT_EQ(broken, "") << "seed " << seed << ", step " << step;
    }
}

TEST(SceneOperations, RandomSequencesKeepEveryIndexValid)
{
    for (unsigned seed : {1u, 7u, 2024u})
        runRandomSequence(seed, 3000);
}

// The long run (CTest entry "assembly_slow", label slow).
TEST(SceneOperationsSlow, ManySeedsManySteps)
{
    for (unsigned seed = 100; seed < 120; ++seed)
        runRandomSequence(seed, 50000);
}

// ---- sub-area gaps and rotation searches ----

TEST(SubAreaGaps, ResetAndMaximum)
{
    auto s = makeStackScene();
    kySubArea a;
    a.nodes = {0, 1, 2};
    a.gaps.resize(2);
    a.gaps[0].gap = 0.3f;
    a.gaps[0].initialGap = 0.1f;
    a.gaps[1].gap = -0.2f;
    a.gaps[1].initialGap = 0.2f;
    kySubArea b;
    b.nodes = {3, 4};
    b.gaps.resize(1);
    b.gaps[0].gap = 1.7f;
    s->subAreas = {a, b};
    EXPECT_EQ(s->maxSubAreaValue(), 1.7f);
    // The reset sets the gaps to -1 and leaves initialGap alone. The maximum never goes below 0,
    // so sub-areas with only negative gaps, even -5000, report 0.
    s->resetSubAreaValues();
    EXPECT_EQ(s->subAreas[0].gaps[0].gap, -1.0f);
    EXPECT_EQ(s->subAreas[0].gaps[1].gap, -1.0f);
    EXPECT_EQ(s->subAreas[0].gaps[1].initialGap, 0.2f);
    EXPECT_EQ(s->maxSubAreaValue(), 0.0f);
    s->subAreas[1].gaps[0].gap = -5000.0f;
    EXPECT_EQ(s->maxSubAreaValue(), 0.0f);
}

// Point (1, 0, 0) turned about z through the origin reaches the plane y = 0.5
// at the angle asin(0.5).
struct Turn
{
    kyV3d axis{0, 0, 1}, pivot{0, 0, 0}, normal{0, 1, 0}, point{1, 0, 0}, plane{0, 0.5f, 0};
    // At the angle a the point is at (cos a, sin a, 0), so its signed distance from the plane
    // along the normal is sin a - 0.5. The searches take this value at the base angle and look for
    // a change of sign.
    float reference(float base) const { return std::sin(base) - 0.5f; }
};

TEST(RotationSearch, StepSearchBracketsAndBisectionNarrows)
{
    const Turn t;
    float nearF = 0, farF = 0;
    // The two results are factors of the base angle, 0.1 apart. The target is asin(0.5) = 0.5236:
    // 1.7 * 0.3 = 0.51 lies short of it and 1.8 * 0.3 = 0.54 beyond.
    ASSERT_TRUE(rotationAngleByStepSearch(t.axis, t.pivot, t.normal, t.point, t.plane, &nearF, &farF,
                                          0.3f, t.reference(0.3f), true));
    EXPECT_FLOAT_EQ(nearF, 1.7f);
    EXPECT_FLOAT_EQ(farF, 1.8f);
    // The bisection starts from the bracket left by the step search and narrows the same two
    // factors, so the search has to succeed first. It returns the angle itself, not a factor.
    const float angle = rotationAngleByBisection(t.axis, t.pivot, t.normal, t.point, t.plane, &nearF,
                                                 &farF, 0.3f, t.reference(0.3f));
    EXPECT_NEAR(angle, std::asin(0.5f), 1e-5f);
    EXPECT_LT(farF - nearF, 1e-6f);

    // The first step already crosses.
    ASSERT_TRUE(rotationAngleByStepSearch(t.axis, t.pivot, t.normal, t.point, t.plane, &nearF, &farF,
                                          0.5f, t.reference(0.5f), true));
    EXPECT_FLOAT_EQ(nearF, 1.0f);
    EXPECT_FLOAT_EQ(farF, 1.1f);

    // Too far to reach: the last factor.
    EXPECT_FALSE(rotationAngleByStepSearch(t.axis, t.pivot, t.normal, t.point, t.plane, &nearF, &farF,
                                           0.1f, t.reference(0.1f), true));
    // Even 2.9 * 0.1 = 0.29 stays short of 0.5236. Both factors then hold the last one tried, so
    // the return value has to be checked before they are used as a bracket.
    EXPECT_FLOAT_EQ(nearF, 2.9f);
    EXPECT_FLOAT_EQ(farF, 2.9f);

    // Descending moves away from the plane beyond the start: no bracket.
    EXPECT_FALSE(rotationAngleByStepSearch(t.axis, t.pivot, t.normal, t.point, t.plane, &nearF, &farF,
                                           0.3f, t.reference(0.3f), false));
    EXPECT_FLOAT_EQ(nearF, 1.0f);
    EXPECT_FLOAT_EQ(farF, 1.0f);

    // An axis too short for a rotation leaves the identity.
    EXPECT_FALSE(rotationAngleByStepSearch(kyV3d(0, 0, 1e-6f), t.pivot, t.normal, t.point, t.plane,
                                           &nearF, &farF, 0.3f, t.reference(0.3f), true));
    EXPECT_FLOAT_EQ(nearF, 1.0f);
}

} // namespace
