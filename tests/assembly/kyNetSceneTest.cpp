// The assembly scene: construction, part-record queries, node, sub-area and
// net look-ups, and the calculation-outdated flag.

#include "kyTestEnv.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyPartRecord.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "calculation/kyProblemSet.h"
#include "common/kyHeadlessServices.h"
#include "gaps/kyStencil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Parts P0..P3; assembly As of P1 and P2; sub-area part sets S0 (P0, P1, P2)
// and S1 (P2, P3); P3 fixed.
std::unique_ptr<kyNetScene> makeRecords()
{
    // The order in which the records are added fixes the indices the tests use: parts 0 to 3, then
    // the assembly at 4 and the sub-area part sets at 5 and 6.
    auto s = std::make_unique<kyNetScene>(nullptr);
    // Links a record both ways: it stores its members and enters its own index in each of them.
    // The members must already be in the list, so the parts come before the assembly and the part
    // sets.
    auto add = [&s](const char* name, int kind, int number, QVector<int> members) {
        auto* r = new kyPartRecord(QString::fromLatin1(name));
        r->kind = kind;
        r->number = number;
        r->members = members;
        // Taken before the append, the size is the index the new record is about to get; after it,
        // the back links would point one too far.
        const int self = s->partRecords.size();
        for (int m : members) {
            // A part keeps its sub-area sets in groups but its assembly in its own members. P2
            // therefore ends with groups {5, 6} and members {4}.
            if (kind == kyPartRecord::SUBAREA)
                s->partRecords[m]->groups.append(self);
            else
                s->partRecords[m]->members.append(self);
        }
        s->partRecords.append(r);
    };
    add("P0", 0, 0, {});
    add("P1", 0, 1, {});
    add("P2", 0, 2, {});
    add("P3", 0, 3, {});
    add("As", 1, 0, {1, 2});
    add("S0", 2, 0, {0, 1, 2});
    add("S1", 2, 1, {2, 3});
    s->fixedParts = {3};
    return s;
}

kyComplexNode node(int part, int id, kyV3d normal = kyV3d(0, 0, 1))
{
    // The fields not set here keep the defaults of kyComplexNode, among them the list of sub-areas
    // that makeNets fills later.
    kyComplexNode n;
    n.partIndex = part;
    n.nodeId = id;
    n.normal = normal;
    return n;
}

// Two nets: the default net (index 0) and net 1, each with one sub-area over
// the nodes 0 (part 0), 1 (part 1) and 2 (part 2, net 1 only).
std::unique_ptr<kyNetScene> makeNets()
{
    auto s = makeRecords();
    // Nodes 0 and 1 share the id 10 on different parts, so a node is identified by part and id
    // together. Node 3 is put into no sub-area, which nodesOfPartInNets treats as a case of its
    // own.
    s->complexNodes = {node(0, 10), node(1, 10, kyV3d(0, 0, -1)), node(2, 30), node(1, 40)};
    s->netSet = new kyCalcNetSet(s.get());
    auto* net0 = new kyCalcNet(0, s.get());
    auto* net1 = new kyCalcNet(1, s.get());
    // The default net is also entered in the list, as its first net, so netAt(1) gives net1.
    s->netSet->setDefaultNet(net0);
    s->netSet->addNet(net0);
    s->netSet->addNet(net1);
    kySubArea a;
    a.index = 0;
    a.id = 0;
    a.nodes = {0, 1};
    a.parts = {0, 1};
    a.net = net0;
    // The copy keeps the id 0, so sub-areas of different nets share an id while the index, their
    // place in the scene's list, stays unique.
    kySubArea b = a;
    b.index = 1;
    b.nodes = {0, 1, 2};
    b.parts = {0, 1, 2};
    b.net = net1;
    kySubArea c;
    c.index = 2;
    c.id = 1;
    // The nodes run parallel to the parts: part 3 has no node here, which -1 marks, and part 2 has
    // node 2.
    c.nodes = {-1, 2};
    c.parts = {3, 2};
    c.net = net1;
    s->subAreas = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        // Enters the reverse links from the nodes to their sub-areas: nodes 0 and 1 get {0, 1},
        // node 2 gets {1, 2}. The -1 of the third sub-area is passed on as well, so addNodeSubArea
        // has to accept an index that names no node.
        for (int n : s->subAreas[i].nodes)
            s->addNodeSubArea(n, i);
    }
    // The id 7 occurs in both nets and 8 in net 1 alone, so the quadrangle a look-up by id returns
    // tells which net was searched.
    auto* q0 = new kyCalcQuad;
    q0->id = 7;
    q0->net = net0;
    net0->quads.append(q0);
    auto* q1 = new kyCalcQuad;
    q1->id = 7;
    q1->net = net1;
    net1->quads.append(q1);
    auto* q2 = new kyCalcQuad;
    q2->id = 8;
    q2->net = net1;
    net1->quads.append(q2);
    return s;
}

} // namespace

TEST(NetScene, NewSceneDefaults)
{
    // The indicator is set to 0 first, so that the 1 found below can come from the constructor
    // alone.
    headlessServices().clearRecords();
    headlessServices().setCalcState(0);
    kyNetScene s(nullptr);
    EXPECT_EQ(s.objectName(), QStringLiteral("kyNetScene"));
    EXPECT_STREQ(s.metaObject()->className(), "kyNetScene");
    EXPECT_TRUE(s.inherits("kyGlScene"));
    EXPECT_TRUE(s.inherits("kyGlGeo"));
    EXPECT_TRUE(s.calcOutdated);
    EXPECT_EQ(headlessServices().calcState(), 1) << "a new scene turns the indicator green";
    EXPECT_NE(s.problemSet, nullptr);
    EXPECT_EQ(s.problemSet->model(), &s);
    EXPECT_EQ(s.getCalcNetSet(), nullptr);
    EXPECT_EQ(s.firstBulkDataId, 5550000);
    EXPECT_EQ(s.freePartIndex, -1);
    EXPECT_EQ(s.quadTolerance, kyV3d(10, 10, 1));
    EXPECT_EQ(s.solveSettings.problemType, kyPRIMAL);
    EXPECT_EQ(s.solveSettings.solverMethod, kyASM);
    EXPECT_EQ(s.polynomialDegree, 4);
    EXPECT_EQ(s.splineGridFactor, 5000);
    EXPECT_TRUE(s.naturalSpline);
    EXPECT_TRUE(s.solveSettings.fixTangentialInFasteners);
    EXPECT_FALSE(s.solveSettings.fixTangentialInDrills);
    EXPECT_EQ(s.trialNodeColor, QColor(64, 255, 128));
    // Each bound once: 0.01 .. 0.39, 0.4 .. 1.9, 2.
    ASSERT_EQ(s.gapScale.size(), 56);
    // The size is 39 + 16 + 1 = 56: hundredths at the indices 0 to 38, tenths at 39 to 54 and the
    // last bound at 55. The checks at 38 and 39 pin the change of step, where a bound could easily
    // be entered twice.
    EXPECT_EQ(s.gapScale, kyNetScene::defaultGapScale());
    EXPECT_FLOAT_EQ(s.gapScale.first(), 0.01f);
    EXPECT_EQ(s.gapScale.at(38), 0.39f);
    EXPECT_EQ(s.gapScale.at(39), 0.4f);
    EXPECT_EQ(s.gapScale.at(55), 2.0f);
    for (int i = 1; i < s.gapScale.size(); ++i)
        EXPECT_LT(s.gapScale.at(i - 1), s.gapScale.at(i));
}

TEST(NetScene, CalcOutdatedFlagAndIndicator)
{
    // Red ("calculating") only inside a run of solves, which a scene
    // without nets never has: the indicator shows the flag (the commands'
    // tests cover the red state inside a run).
    kyNetScene s(nullptr);
    // The rows are the four combinations of the two flags; the last two show that running alone
    // changes nothing here.
    struct Case {
        bool outdated, running;
        int state;
    } cases[] = {{true, false, 1}, {false, false, 0}, {false, true, 0}, {true, true, 1}};
    for (const Case& c : cases) {
        s.setCalcOutdated(c.outdated, c.running);
        EXPECT_EQ(s.calcOutdated, c.outdated);
        EXPECT_EQ(headlessServices().calcState(), c.state);
    }
}

TEST(NetScene, PartRecordQueries)
{
    auto s = makeRecords();
    // The look-up covers all records, not just parts, so a sub-area set is found too, and it tells
    // upper from lower case.
    EXPECT_EQ(s->partIndexByName("P2"), 2);
    EXPECT_EQ(s->partIndexByName("S1"), 6);
    EXPECT_EQ(s->partIndexByName("p2"), -1);
    EXPECT_EQ(s->partByName("As"), s->partRecords[4]);
    EXPECT_EQ(s->partByName("none"), nullptr);

    // Neighbours are gathered over all sets the part belongs to: S0 gives part 2 the parts 0 and
    // 1, S1 gives it part 3.
    EXPECT_EQ(s->neighbourParts(2), QVector<int>({0, 1, 3}));
    EXPECT_EQ(s->neighbourParts(3), QVector<int>({2}));
    EXPECT_EQ(s->adjacentParts(0), QVector<int>({1})) << "first member: only the second";
    // Adjacent means next to it in the member order of a set. Part 2 is last in S0, after part 1,
    // and first in S1, before part 3.
    EXPECT_EQ(s->adjacentParts(2), QVector<int>({1, 3}));
    EXPECT_TRUE(s->adjacentParts(4).isEmpty()) << "not a part of any sub-area";
    // S0 holds both parts and leaves part 1 over. Parts 2 and 3 share S1, which has no further
    // member, and parts 3 and 0 share no set; both cases give an empty list.
    EXPECT_EQ(s->otherPartsInCommonGroup(2, 0), QVector<int>({1}));
    EXPECT_TRUE(s->otherPartsInCommonGroup(2, 3).isEmpty());
    EXPECT_TRUE(s->otherPartsInCommonGroup(3, 0).isEmpty());

    EXPECT_EQ(s->subAreaRecordCount(), 2);
    // The result counts sub-area records from 0 and is no index into partRecords: S0 is 0 although
    // its record is at 5. A set matches when it holds all the parts asked for, even if it has
    // more; parts 0 and 3 lie in no common set.
    EXPECT_EQ(s->subAreaRecordWithParts({1, 2}), 0);
    EXPECT_EQ(s->subAreaRecordWithParts({3}), 1);
    EXPECT_EQ(s->subAreaRecordWithParts({0, 3}), -1);
    EXPECT_EQ(s->partsOfSubArea(1), QVector<int>({2, 3}));
    EXPECT_TRUE(s->partsOfSubArea(2).isEmpty());
    EXPECT_TRUE(s->partsOfSubArea(-1).isEmpty());

    // P0, P1, P2 free (P3 fixed), the assembly of two joins one body: 3 - 1.
    EXPECT_EQ(s->countFreeBodies(), 2);
}

TEST(NetScene, FreeBodiesOfAFixedPartAndAnAssembly)
{
    kyNetScene s(nullptr);
    for (int i = 0; i < 3; ++i) {
        auto* r = new kyPartRecord(QString::number(i));
        r->kind = 0;
        s.partRecords.append(r);
    }
    auto* as = new kyPartRecord("A");
    as->kind = 1;
    // The assembly lists its members, but the parts get no link back, so the count must not depend
    // on that link. Part 0 is fixed and the assembly joins the other two: 2 - 1 = 1.
    as->members = {1, 2};
    s.partRecords.append(as);
    s.fixedParts = {0};
    EXPECT_EQ(s.countFreeBodies(), 1);
}

TEST(NetScene, NodeAndSubAreaLookUps)
{
    auto s = makeNets();
    EXPECT_EQ(s->complexNodeIndex(1, 10), 1);
    EXPECT_EQ(s->complexNodeIndex(2, 10), -1);
    EXPECT_TRUE(s->isNodeOfFixedPart(-1) == false);
    // Moves the node that is in no sub-area onto part 3, the fixed part of makeRecords.
    s->complexNodes[3].partIndex = 3;
    EXPECT_TRUE(s->isNodeOfFixedPart(3));
    EXPECT_FALSE(s->isNodeOfFixedPart(0));

    EXPECT_EQ(s->complexNodes[0].subAreas, QVector<int>({0, 1}));
    EXPECT_EQ(s->complexNodes[2].subAreas, QVector<int>({1, 2}));
    // Sub-area 3 and node 9 are each one or more past the end of their lists; node 0 must keep its
    // two entries.
    s->addNodeSubArea(0, 3);
    s->addNodeSubArea(9, 0);
    EXPECT_EQ(s->complexNodes[0].subAreas, QVector<int>({0, 1}));

    // The second argument is the net: node 0 is in sub-area 0 of net 0 and in sub-area 1 of net 1.
    // Node 2 has no sub-area in net 0, and node 42 does not exist; both give -1.
    EXPECT_EQ(s->subAreaOfNodeInNet(0, 0), 0);
    EXPECT_EQ(s->subAreaOfNodeInNet(0, 1), 1);
    EXPECT_EQ(s->subAreaOfNodeInNet(2, 0), -1);
    EXPECT_EQ(s->subAreaOfNodeInNet(42, 0), -1);

    // The first -1 is the stored mark for a part without a node, the last one the answer for a
    // position past the end. A caller can't tell the two apart.
    EXPECT_EQ(s->getSubArea(2).nodeAt(0), -1);
    EXPECT_EQ(s->getSubArea(2).nodeAt(1), 2);
    EXPECT_EQ(s->getSubArea(2).nodeAt(2), -1);
    // The change is made on a local copy and reaches the scene through setSubArea.
    kySubArea changed = s->getSubArea(0);
    changed.id = 5;
    s->setSubArea(0, changed);
    EXPECT_EQ(s->subAreas[0].id, 5);
}

TEST(NetScene, NetLookUps)
{
    auto s = makeNets();
    kyCalcNet* net0 = s->netSet->defaultNet();
    kyCalcNet* net1 = s->netSet->netAt(1);
    // The look-up by id passes over inactive nets, while currentNet falls back to the default net
    // when none is active.
    EXPECT_EQ(s->quadrangleById(7), nullptr) << "no net active, not computing all";
    EXPECT_EQ(s->netSet->currentNet(), net0);

    net0->active = true;
    EXPECT_EQ(s->netSet->currentNet(), net0);
    EXPECT_EQ(s->quadrangleById(7), net0->quads.first());
    EXPECT_EQ(s->quadrangleById(8), nullptr);
    net0->active = false;
    net1->active = true;
    EXPECT_EQ(s->quadrangleById(7), net1->quads.first());
    EXPECT_EQ(s->netSet->currentNet(), net1);
    net1->active = false;
    s->solveSettings.computeAllNets = 1;
    EXPECT_EQ(s->quadrangleById(8), net1->quads.at(1));

    // Nodes of part 1 in net 0 or an active net, or in no sub-area at all.
    EXPECT_EQ(s->nodesOfPartInNets(1), QVector<int>({1, 3}));
    // Part 2 has node 2, whose sub-areas both belong to the inactive net 1. The list stays empty
    // even though computeAllNets is still set from above, so that setting does not widen this
    // query; making net 1 active does.
    EXPECT_EQ(s->nodesOfPartInNets(2), QVector<int>());
    net1->active = true;
    EXPECT_EQ(s->nodesOfPartInNets(2), QVector<int>({2}));
}

TEST(NetScene, StencilsAreOwnedWithTheirFlags)
{
    auto s = std::make_unique<kyNetScene>(nullptr);
    // A stencil and its flag are added by separate calls into parallel lists, so the calls have to
    // come in pairs to keep the lists the same length.
    s->addStencil(new kyStencil);
    s->addStencilFlag();
    s->addStencil(new kyStencil);
    s->addStencilFlag();
    EXPECT_EQ(s->stencils.size(), 2);
    EXPECT_EQ(s->stencilFlags, QVector<bool>({false, false}));
    // The scene deletes the stencils, nets and problem set with itself.
    s.reset();
}
