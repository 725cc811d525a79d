// The calculation nodes and look-ups of a net, the inputs of a solve, the
// 3-D constraint map and the fastener groups on small hand-made scenes.

#include "kyCalcTestSupport.h"
#include "kyTestEnv.h"

#include "calculation/kyDiameterGroup.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "calculation/kyProblemSet.h"
#include "common/kyPromptService.h"
#include "common/kyStlMesh.h"
#include "solver/kyQuadraticProblem.h"

#include <gtest/gtest.h>

using namespace kycalctest;

namespace {

// Parts x (2 x 1) nodes in net 0; node k of part p has scene index 2p + k.
std::unique_ptr<kyNetScene> columns(int parts, const QString& dir, const char* header = "")
{
    auto s = sceneWithParts(parts);
    kyCalcNet* net = addNet(*s, 0);
    writeFile(dir + "/c.str", structureText(parts, 2, 1, header));
    EXPECT_EQ(net->readStructure(dir + "/c.str", 1), 0);
    return s;
}

// One sub-area per node column through every part, gaps 0.1 * (layer + 1).
void stackColumns(kyNetScene& s, int parts)
{
    kyCalcNet* net = s.netSet->netByIndex(0);
    QByteArray text;
    for (int p = 0; p + 1 < parts; ++p) {
        text += "SubAreaId = 0\nPartId1 = " + QByteArray::number(p) + "\nPartId2 = " + QByteArray::number(p + 1) + "\n";
        for (int k = 1; k <= 2; ++k)
            text += QByteArray::number(p * 1000 + k) + " " + QByteArray::number((p + 1) * 1000 + k) + " "
                    + QByteArray::number(0.1 * (p + 1)) + "\n";
    }
    const QString path = kytest::freshDir("columns-gap") + "/g.dat";
    writeFile(path, text);
    ASSERT_EQ(net->readInitialGap(path), 0);
}

} // namespace

TEST(CalcNetRules, CalculationNodesByMode)
{
    const QString dir = kytest::freshDir("rules-nodes");
    // 4 parts x 2 nodes, the nodes of part 1 three-dimensional.
    auto s = columns(4, dir);
    // Part 1 three-dimensional.
    s->complexNodes[2].is3D = true;
    s->complexNodes[3].is3D = true;
    kyCalcNet* net = s->netSet->netByIndex(0);
    EXPECT_EQ(net->getDofNodes(false), net->nodes);
    EXPECT_EQ(net->getDofNodes(true), QVector<int>({0, 1, 2, 2, 2, 3, 3, 3, 4, 5, 6, 7}));
    EXPECT_EQ(net->countFreeNodes(true), 12);
    EXPECT_EQ(net->getPartDofNodes(1, true), QVector<int>({2, 2, 2, 3, 3, 3}));
    s->fixedParts = {3};
    EXPECT_EQ(net->getDofNodes(false), QVector<int>({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(net->getNodePtrs().size(), 6);
    EXPECT_EQ(net->countFreeNodes(false), 6);
    // Relative mode: part-0 nodes carry the unknowns; the count is halved.
    s->project.absoluteDisplacements = false;
    EXPECT_EQ(net->getNodePtrs().size(), 2);
    EXPECT_EQ(net->getDofNodes(false), QVector<int>({0, 1}));
    s->fixedParts.clear();
    s->complexNodes.resize(7); // countFreeNodes reads the net's nodes only
    net->nodes.resize(7);
    EXPECT_EQ(net->countFreeNodes(false), 3);

    // A node of negative part matches any part in the look-ups.
    s->project.absoluteDisplacements = true;
    s->complexNodes[4].partIndex = -1;
    EXPECT_EQ(net->findNetNode(7, s->complexNodes[4].nodeId), 4);
    EXPECT_EQ(net->findNetNode(0, 424242), -1);
}

TEST(CalcNetRules, QuadrangleStacksNormalsAndVertexMaps)
{
    const QString dir = kytest::freshDir("rules-quads");
    auto s = sceneWithParts(3);
    kyCalcNet* net = addNet(*s, 0);
    QByteArray text = structureText(3, 2, 2);
    // Stack links: quad 1 (part 0) -> 2 (part 1) -> 3 (part 2) through link 4.
    text.replace("QuadrangleId = 1\r\nQuadSet = 0\r\nPartId = 0\r\nisRight = 0\r\nQuadLinks = -1, -1, -1, -1, -1, -1",
                 "QuadrangleId = 1\r\nQuadSet = 0\r\nPartId = 0\r\nisRight = 0\r\nQuadLinks = -1, -1, -1, -1, 2, -1");
    text.replace("QuadrangleId = 2\r\nQuadSet = 0\r\nPartId = 1\r\nisRight = 0\r\nQuadLinks = -1, -1, -1, -1, -1, -1",
                 "QuadrangleId = 2\r\nQuadSet = 0\r\nPartId = 1\r\nisRight = 0\r\nQuadLinks = 9, -1, -1, -1, 3, 1");
    writeFile(dir + "/q.str", text);
    ASSERT_EQ(net->readStructure(dir + "/q.str", 1), 0);
    const kyCalcQuad* q0 = net->quads.at(0);
    // Quadrangle 2 links to an absent quadrangle 9: not inner.
    EXPECT_EQ(net->innerQuadIds, QVector<int>({1, 3}));
    EXPECT_TRUE(net->quadStackTouchesParts(q0, {2}));
    EXPECT_FALSE(net->quadStackTouchesParts(q0, {0}));
    EXPECT_TRUE(net->quadStackInPartSet(q0, 0));
    EXPECT_FALSE(net->quadStackInPartSet(q0, 5)); // a part set without members
    EXPECT_TRUE(net->quadStackInPartSet(net->quads.at(2), 0)); // no through-thickness links
    EXPECT_EQ(q0->normalAt(0.5f, 0.5f, s.get()), kyV3d(0, 0, -1));
    EXPECT_EQ(net->getPartQuads(1), QVector<int>({1}));

    // Vertex map of a mesh of one triangle over part 1 (stored as y, z, x)
    // with one vertex outside every quadrangle.
    kyStlMesh mesh;
    mesh.count = 1;
    mesh.facets = new kyStlFacet[1];
    mesh.facets[0].vertices[0] = kyV3d(0.5f, 0.0f, 0.5f);
    mesh.facets[0].vertices[1] = kyV3d(1.0f, 0.0f, 1.0f);
    mesh.facets[0].vertices[2] = kyV3d(5.0f, 0.0f, 5.0f);
    net->buildPartNodeMap(mesh, 1);
    ASSERT_EQ(net->partVertexMaps.size(), 1);
    EXPECT_EQ(net->partVertexMaps.at(0), QVector<int>({1, 1, -1}));
}

TEST(CalcNetRules, LoadsAndGapsOfASolve)
{
    const QString dir = kytest::freshDir("rules-inputs");
    auto s = columns(3, dir);
    stackColumns(*s, 3);
    kyProblemSet* set = s->problemSet;
    kyQuadraticProblem* P = set->addProblem(0, false);
    P->size = 6;
    P->loads.assign(6, 0.0);
    P->gaps.assign(4, 0.0);
    ASSERT_TRUE(set->buildNodeConstraintMap(0));
    // Per column: (part 0, part 1), (part 1, part 2).
    const kyPairList pairs = {{0, 2}, {2, 4}, {1, 3}, {3, 5}};
    EXPECT_EQ(P->pairs, pairs);
    ASSERT_TRUE(set->loadInitialGaps(0));
    EXPECT_EQ(P->gaps, std::vector<double>({-double(0.1f), -double(0.2f), -double(0.1f), -double(0.2f)}));

    // A node with force (0, 0, -2) and normal (0, 0, -1) gives +20; a 3-D
    // node in a 2-D solve gets one entry.
    s->complexNodes[0].appliedForce = kyV3d(0, 0, -2);
    s->complexNodes[1].is3D = true;
    s->complexNodes[1].appliedForce = kyV3d(0, 0, 1);
    ASSERT_TRUE(set->applyGravity(0));
    EXPECT_EQ(P->loads, std::vector<double>({20, -10, 0, 0, 0, 0}));

    // Gravity of the current stage: the values are subtracted.
    kyCalcNet* net = s->netSet->netByIndex(0);
    kyGravityMatrix g;
    g.partNumber = 0;
    for (int k = 1; k <= 2; ++k)
        g.nodes.append(kyNodeGravity{1, k + 1, {0.5f}});
    net->gravityMatrices = {g};
    kyStage* stage = new kyStage;
    stage->loadIncluded = true;
    s->appendStage(stage);
    s->currentStage = s->stages.size() - 1;
    // Part 1 has no gravity values: the load stops there, and says that it
    // could not be applied.
    EXPECT_FALSE(set->applyGravity(0));
    EXPECT_EQ(P->loads, std::vector<double>({19.5, -10.5, 0, 0, 0, 0}));
    EXPECT_TRUE(set->gravityRefusal(0).contains(QStringLiteral("no two-dimensional gravity values for node ")))
        << set->gravityRefusal(0).toStdString();
    // The first matrix of the part that holds the node gives its values; a
    // three-dimensional matrix does not count in a two-dimensional solve.
    kyGravityMatrix later = g, solid = g;
    later.nodes = {kyNodeGravity{1, 2, {4.0f}}};
    solid.is3D = true;
    solid.nodes = {kyNodeGravity{1, 3, {8.0f}}};
    g.nodes.removeLast();
    net->gravityMatrices = {solid, g, later};
    net->gravityMatrices.append(later);
    net->gravityMatrices.last().nodes = {kyNodeGravity{1, 3, {2.0f}}};
    EXPECT_FALSE(set->applyGravity(0)); // part 1 still has none
    EXPECT_EQ(P->loads, std::vector<double>({19.5, -12, 0, 0, 0, 0}));

    // Fixed parts 1 and 2: their pair gives no constraint, the (0, 1) pair
    // keeps -1 on the fixed side; a repeated lower node gives one entry.
    s->fixedParts = {1, 2};
    ASSERT_TRUE(set->buildNodeConstraintMap(0));
    EXPECT_EQ(P->pairs, kyPairList({{0, -1}, {1, -1}}));
    s->fixedParts.clear();
    kySubArea dup = s->subAreas.at(0);
    dup.index = s->subAreas.size();
    s->subAreas.append(dup);
    net->subAreas.append(dup.index);
    EXPECT_EQ(set->netConstraints(0).size(), 4);
}

TEST(CalcNetRules, TangentialPairsAndFastenerGroups)
{
    const QString dir = kytest::freshDir("rules-3d");
    auto s = columns(3, dir);
    stackColumns(*s, 3);
    for (kyComplexNode& c : s->complexNodes)
        c.is3D = true;
    kyProblemSet* set = s->problemSet;
    kyQuadraticProblem* P3 = set->addProblem(0, true);
    // Two holes through the three parts, at columns 0 and 1, with fasteners.
    for (int h = 0; h < 2; ++h) {
        kyHoleTerm* hole = new kyHoleTerm;
        hole->partIndices = {0, 1, 2};
        hole->netLocations = {h};
        hole->size = 4.8f;
        kyFastenerTerm* f = new kyFastenerTerm;
        f->type = 1;
        f->name = QStringLiteral("F%1").arg(h);
        f->partIndices = {0, 1, 2};
        hole->installedFixture = f;
        s->holes.append(hole);
    }
    ASSERT_TRUE(set->buildNodeConstraintMap3D(0));
    // m = 4, k = 4 interfaces: 8 counted tangential pairs, 8 extra.
    EXPECT_EQ(P3->cnum, 4 + 8);
    EXPECT_EQ(P3->extraCount, 8);
    ASSERT_EQ(P3->pairs.size(), 4u + 16u);
    // Unknowns: node n at 3n. Hole 0, interface 0: nodes 0 and 2.
    EXPECT_EQ(P3->pairs[0], kyConstraintPair(0, 6));
    EXPECT_EQ(P3->pairs[4], kyConstraintPair(1, 7));
    EXPECT_EQ(P3->pairs[5], kyConstraintPair(2, 8));
    EXPECT_EQ(P3->pairs[4 + 8], kyConstraintPair(7, 1));
    EXPECT_EQ(P3->pairs[4 + 9], kyConstraintPair(8, 2));

    // Fastener groups in the 2-D problem: both 4.8 holes share one group.
    kyQuadraticProblem* P = set->addProblem(0, false);
    P->size = 6;
    ASSERT_TRUE(set->buildNodeConstraintMap(0));
    ASSERT_TRUE(set->loadInitialGaps(0));
    int entries = 0;
    double values[4] = {};
    int holeIndex[4] = {};
    QList<kyDiameterGroup> groups;
    const QList<int> list = set->collectFastenerNodes(0, entries, values, groups, 0.05f, holeIndex);
    EXPECT_EQ(entries, 4);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.at(0).holeIndices, QVector<int>({0, 1, 2, 3}));
    EXPECT_EQ(groups.at(0).defaultFastenerName, "F0");
    EXPECT_EQ(list, QList<int>({2, 0, 4, 2, 3, 1, 5, 3}));
    EXPECT_DOUBLE_EQ(values[0], double(0.1f) - double(0.05f));
    EXPECT_EQ(holeIndex[3], 1);

    // A hole whose sub-area lacks a layer: both boxes, normal constraints only.
    s->holes.at(1)->partIndices = {0, 1, 2, 3};
    EXPECT_FALSE(set->buildNodeConstraintMap3D(0));
    EXPECT_EQ(P3->cnum, 4);
    EXPECT_EQ(P3->extraCount, 0);
    for (kyHoleTerm* h : s->holes)
        delete h->installedFixture;
}
