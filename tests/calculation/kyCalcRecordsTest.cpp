// Sub-area records, the net set, the problem set's keys and names, and the
// constraint maps worked out by hand.

#include "kyCalcTestSupport.h"
#include "kyTestEnv.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySubArea.h"
#include "solver/kyQuadraticProblem.h"

#include <gtest/gtest.h>

using namespace kycalctest;

namespace {

// Three layers on parts 0, 1, 2 with gaps 0.1 and 0.2 (initial 0.3, 0.4).
kySubArea stack3(QVector<kyComplexNode>& nodes)
{
    nodes.resize(3);
    for (int i = 0; i < 3; ++i) {
        nodes[i].partIndex = i;
        nodes[i].normal = kyV3d(0, 0, 1);
    }
    nodes[0].displacement = kyV3d(3, 4, 7);
    nodes[1].displacement = kyV3d(0, 4, 1);
    nodes[0].pressure = 2.5f;
    nodes[0].force = kyV3d(0, 3, -4);
    kySubArea s;
    s.nodes = {0, 1, 2};
    s.parts = {0, 1, 2};
    s.gaps = {kyLayerGap{0, 1, 0.1f, 0.3f}, kyLayerGap{1, 2, 0.2f, 0.4f}};
    return s;
}

} // namespace

TEST(SubAreaRecord, FieldValues)
{
    QVector<kyComplexNode> nodes;
    const kySubArea s = stack3(nodes);
    const float none = kySubArea::noValue;
    struct Case {
        int part;
        QVector<int> refs;
        int field;
        float value;
    };
    const Case cases[] = {
        {0, {1}, 0, 0.1f},        {0, {0}, 0, none},           {0, {2}, 0, 0.1f + 0.2f},
        {0, {1, 2}, 0, 0.1f + 0.3f}, {2, {0}, 1, 0.7f},         {0, {5}, 0, none},
        {3, {0}, 0, none},        {0, {}, 2, 5.0f},            {0, {1}, 2, 3.0f},
        {0, {}, 3, none},         {0, {1}, 3, 3.0f},           {0, {1}, 6, 7.0f},
        {0, {2}, 8, 5.0f},        {0, {2}, 9, 2.5f},           {0, {2}, 10, 3.0f},
        {0, {2}, 11, 4.0f},       {0, {2}, 12, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(s.fieldValue(c.part, c.refs, c.field, nodes), c.value)
            << "part " << c.part << " field " << c.field;
    EXPECT_FLOAT_EQ(s.maxFieldValue(0, nodes), 0.3f);
    EXPECT_FLOAT_EQ(s.minFieldValue(0, nodes), 0.1f);
    EXPECT_FLOAT_EQ(s.maxFieldValue(7, nodes), std::sqrt(74.0f));
    EXPECT_FLOAT_EQ(s.maxFieldValue(2, nodes), 4.0f);

    // Before any solve the largest stack gap is the initial gap.
    kySubArea fresh = s;
    fresh.gaps = {kyLayerGap{0, 1, -1.0f, 0.25f}};
    EXPECT_FLOAT_EQ(fresh.maxFieldValue(0, nodes), 0.25f);
    EXPECT_FLOAT_EQ(fresh.minFieldValue(0, nodes), -1.0f);
    kySubArea empty;
    EXPECT_EQ(empty.relTangDispExtreme(true, nodes), -3.4e38f);
}

TEST(SubAreaRecord, GapRecordOperations)
{
    QVector<kyComplexNode> nodes;
    kySubArea s = stack3(nodes);
    s.setPairGap(2, 1, 0.9f, false);
    EXPECT_FLOAT_EQ(s.gaps.at(1).gap, 0.9f);
    EXPECT_FLOAT_EQ(s.gaps.at(1).initialGap, 0.4f);
    s.setPairGap(1, 0, 0.8f, true);
    EXPECT_FLOAT_EQ(s.gaps.at(0).initialGap, 0.8f);
    s.setLayerGap(5, 1.0f);
    s.setLayerGap(0, -1.0f);
    EXPECT_FLOAT_EQ(s.gaps.at(0).gap, -1.0f);
    EXPECT_FLOAT_EQ(s.maxGap(), 0.9f);
    EXPECT_EQ(s.layerIndexBetween(2, 1), 1);
    EXPECT_EQ(s.layerIndexBetween(0, 7), -1);
    EXPECT_EQ(s.nodeAt(-1), -1);
    EXPECT_EQ(s.nodeAt(3), -1);
    // A part occurring twice uses its last layer.
    kySubArea twice;
    twice.nodes = {0, 1, 2};
    twice.parts = {0, 1, 0};
    twice.gaps = {kyLayerGap{0, 1, 0, 0}, kyLayerGap{1, 2, 0, 0}};
    EXPECT_EQ(twice.layerIndexBetween(0, 1), 1);
    // Records out of layer order are put back in it.
    s.gaps = {s.gaps.at(1), s.gaps.at(0)};
    s.sortLayerGaps();
    EXPECT_EQ(s.gaps.at(0).node1, 0);
    EXPECT_EQ(s.gaps.at(1).node1, 1);
}

TEST(CalcNetSetRecord, CurrentNetAndIndices)
{
    kyNetScene scene(nullptr);
    scene.netSet = new kyCalcNetSet(&scene);
    kyCalcNetSet& set = *scene.netSet;
    set.setDefaultNet(new kyCalcNet(0, &scene));
    set.addNet(new kyCalcNet(1, &scene));
    set.addNet(new kyCalcNet(2, &scene));
    set.resetOrder();
    EXPECT_EQ(set.currentNet(), set.defaultNet());
    set.netByIndex(2)->active = true;
    set.netByIndex(1)->active = true;
    EXPECT_EQ(set.currentNet(), set.netByIndex(1));
    EXPECT_EQ(set.netByIndex(2)->index(), 2);
    EXPECT_EQ(set.netByIndex(3), nullptr);
}

TEST(ProblemSetRecord, KeysNamesAndRelativeMap)
{
    kyNetScene scene(nullptr);
    kyProblemSet& set = *scene.problemSet;
    EXPECT_EQ(set.findProblem(0, 0, false, 0), nullptr);
    kyQuadraticProblem* a = set.addProblem(0, false);
    set.addProblem(0, false);
    kyQuadraticProblem* b = set.addProblem(0, true);
    EXPECT_EQ(set.findProblem(0, 0, false, 0), a);
    EXPECT_EQ(set.findProblem(0, 0, true, 0), b);
    EXPECT_EQ(set.findProblem(1, 0, false, 0), nullptr);
    EXPECT_EQ(kyProblemSet::problemTypeName(1), "kyDUAL");
    EXPECT_EQ(kyProblemSet::problemTypeName(2), "");
    EXPECT_EQ(kyProblemSet::solverMethodName(3), "kyLM");
    EXPECT_EQ(kyProblemSet::solverMethodName(4), "");
    // A node listed more than once (a 3-D node, once per unknown) is found
    // at its first entry.
    const QHash<int, int> first = kyProblemSet::firstPositions({7, 7, 7, 2, 9, 2});
    EXPECT_EQ(first.size(), 3);
    EXPECT_EQ(first.value(7), 0);
    EXPECT_EQ(first.value(2), 3);
    EXPECT_EQ(first.value(9), 4);
    std::vector<std::pair<int, int>> map;
    kyProblemSet::buildRelativeConstraintMap(2, 1, {1, 2, 3, 4, 2, 1}, map);
    // One entry per int of the pair list; only the first m + e are set.
    const std::vector<std::pair<int, int>> expected = {{0, -1}, {1, -1}, {-1, 0}, {0, 0}, {0, 0}, {0, 0}};
    EXPECT_EQ(map, expected);
}

// Constraint maps and unknowns of the generated projects against tables
// worked out by hand.
TEST(ConstraintMap, TinyAndThreePlateStack)
{
    {
        QString dir;
        auto gen = generate(QStringLiteral("map-tiny"), {QStringLiteral("--tiny")}, dir);
        auto scene = open(dir);
        const kyQuadraticProblem* P = scene->problemSet->findProblem(0, 0, false, 0);
        ASSERT_TRUE(P);
        const kyPairList expected = {{0, 4}, {1, 5}, {2, 6}, {3, 7}};
        EXPECT_EQ(P->pairs, expected);
        EXPECT_EQ(scene->netSet->netByIndex(0)->countFreeNodes(false), 8);
    }
    {
        // Three plates of 2 x 2 nodes, part 2 fixed: constraints (part 0,
        // part 1) per node, then (part 1, part 2) with the fixed side -1.
        QString dir;
        auto gen = generate(QStringLiteral("map-three"),
                            {QStringLiteral("--plates=3"), QStringLiteral("--grid=2x2"), QStringLiteral("--fixed=2")},
                            dir);
        auto scene = open(dir);
        kyCalcNet* net = scene->netSet->netByIndex(0);
        EXPECT_EQ(net->countFreeNodes(false), 8);
        EXPECT_EQ(net->getDofNodes(false).size(), 8);
        const kyQuadraticProblem* P = scene->problemSet->findProblem(0, 0, false, 0);
        ASSERT_TRUE(P);
        ASSERT_EQ(P->cnum, 8);
        kyPairList expected;
        // Sub-areas in part-0 node order; per sub-area its records (0-1), (1-2).
        for (int k = 0; k < 4; ++k) {
            expected.push_back({k, 4 + k});
            expected.push_back({4 + k, -1});
        }
        EXPECT_EQ(P->pairs, expected);
        for (int c = 0; c < P->cnum; ++c) {
            const int k = c / 2;
            EXPECT_EQ(P->gaps[c], -double(gen->initialGap(c % 2, k))) << c;
        }
    }
}
