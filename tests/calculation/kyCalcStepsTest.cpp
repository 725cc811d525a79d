// The steps of a calculation run around the solve: the monitor values of
// the current net, the quick solve's hole gaps, the nearest-node searches of
// a net, and the force and pressure solves after a Calculate on a stack with
// a fixed part. Each is checked against a recomputation of its own (from the
// stiffness and the stored displacements, the stored gaps, a brute-force
// search or a freshly opened project).

#include "kyCalcTestSupport.h"
#include "kyTestEnv.h"

#include "assembly/kyHoleTerm.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySubArea.h"
#include "common/kyErrorTexts.h"
#include "common/kyPromptService.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyQuadraticProblem.h"
#include "view3d/kyMonitorPointBase.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

using namespace kycalctest;

namespace {

// A generated project opened as the main window opens it (holes on the
// nets, the monitor points of net 0, the stages).
std::unique_ptr<kyNetScene> openWhole(const QString& dir)
{
    auto scene = std::make_unique<kyNetScene>(nullptr);
    EXPECT_EQ(scene->openProject(dir + QStringLiteral("/proj.kvr")), 0) << errorDetail.toStdString();
    if (scene->netSet)
        scene->netSet->dataFolder = dir;
    return scene;
}

// The values the monitor point should hold: the sums of its coefficients
// times v(i) over the net's nodes of its part, v given per node.
std::vector<double> monitorSums(const kyMonitorPointBase& p, const std::vector<double>& v)
{
    std::vector<double> sums(size_t(p.componentCount), 0.0);
    for (size_t i = 0; i < v.size(); ++i)
        for (int e = 0; e < p.componentCount; ++e) {
            const qint64 c = qint64(i) * p.componentCount + e;
            if (c < p.coefficients.size())
                sums[size_t(e)] += double(p.coefficients.at(int(c))) * v[i];
        }
    return sums;
}

// The nodes of the net on the part, in net order.
QVector<int> partNodes(const kyNetScene& s, const kyCalcNet& net, int part)
{
    QVector<int> out;
    for (int n : net.nodes)
        if (s.complexNodes.at(n).partIndex == part)
            out.append(n);
    return out;
}

// The elastic force along the normal at each node of the part, K x from the
// part's stiffness block and the unknowns rebuilt from the stored
// displacements (in three dimensions the normal, tangent and n x tangent
// components of a 3-D node). Empty when the part has no block of its own.
std::vector<double> elasticForces(const kyNetScene& s, const kyCalcNet& net, int part, bool threeD)
{
    const kyQuadraticProblem* P = s.problemSet->findProblem(net.index(), 0, threeD, 0);
    const QVector<int> L = net.getDofNodes(threeD);
    std::vector<double> x(size_t(L.size()), 0.0);
    std::vector<int> first(size_t(s.complexNodes.size()), -1);
    for (int k = 0; k < L.size();) {
        const kyComplexNode& c = s.complexNodes.at(L.at(k));
        const kyV3d d = c.displacement;
        first[size_t(L.at(k))] = k;
        x[size_t(k)] = d.dot(c.normal);
        if (threeD && c.is3D) {
            x[size_t(k + 1)] = d.dot(c.tangent);
            x[size_t(k + 2)] = d.dot(c.normal.cross(c.tangent));
            k += 3;
        } else {
            k += 1;
        }
    }
    // The block whose unknowns lie on the part.
    int offset = 0;
    for (size_t b = 0; b < P->blockSizes.size(); ++b) {
        const int size = P->blockSizes[b];
        if (size > 0 && s.complexNodes.at(L.at(offset)).partIndex == part) {
            std::vector<double> v;
            for (int n : partNodes(s, net, part)) {
                const int row = first[size_t(n)] - offset;
                if (row < 0 || row >= size)
                    return {};
                double sum = 0.0;
                for (int j = 0; j < size; ++j)
                    sum += P->blocks[b]->data[size_t(row) * size + j] * x[size_t(offset + j)];
                v.push_back(sum);
            }
            return v;
        }
        offset += size;
    }
    return {};
}

} // namespace

// After a Calculate the monitor points of the current net hold their values:
// equal to the formula over the stored loads and forces, and, where every
// contact force comes from the stiffness, to the coefficients times K x of
// the stored displacements. The placeholders 0, 1, 2, ... of a fresh read
// are gone.
TEST(MonitorValues, EqualTheStiffnessTimesTheStoredDisplacements)
{
    struct Variant {
        QStringList args;
        bool threeD;
        bool stiffnessCheck;  // every force of the part's nodes is a contact force
    };
    const QVector<Variant> variants = {
        {{"--grid=5x4"}, false, true},
        {{"--plates=3", "--grid=5x4", "--seed=3"}, false, true},
        {{"--plates=3", "--fixed=0", "--grid=5x4"}, false, true},
        {{"--grid=5x4", "--3d"}, true, true},
        {{"--free", "--grid=5x4"}, false, false},
    };
    unattendedPrompts().clearAnswers();
    int i = 0;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.args.join(' ').toStdString());
        QString dir;
        ASSERT_TRUE(generate(QStringLiteral("monitor%1").arg(i++), v.args, dir));
        auto scene = openWhole(dir);
        ASSERT_TRUE(scene->netSet);
        ASSERT_EQ(scene->monitorPoints.count(), 2);
        scene->solveSettings.solve3d = v.threeD;
        scene->calcOutdated = true;
        ASSERT_TRUE(scene->netSet->computeNets()) << scene->netSet->lastMessage.toStdString();
        const kyCalcNet& net = *scene->netSet->netByIndex(0);
        int nonZero = 0;
        for (int k = 0; k < scene->monitorPoints.count(); ++k) {
            const auto& p = *static_cast<const kyMonitorPointBase*>(scene->monitorPoints.at(k));
            SCOPED_TRACE(p.name.toStdString());
            std::vector<double> formula;
            for (int n : partNodes(*scene, net, p.part)) {
                const kyComplexNode& c = scene->complexNodes.at(n);
                formula.push_back(-10.0 * double(c.appliedForce.dot(c.normal)) - double(c.force.dot(c.normal)));
            }
            const std::vector<double> expected = monitorSums(p, formula);
            ASSERT_EQ(p.values.size(), p.componentCount);
            // Each value is one node's force along the normal (component
            // 2 of the point's node), so the scale of the loads bounds it.
            double scale = 1e-6;
            for (double f : formula)
                scale = std::max(scale, std::fabs(f));
            EXPECT_GT(scale, 1.0);
            for (int e = 0; e < p.componentCount; ++e)
                EXPECT_NEAR(p.values.at(e), expected[size_t(e)], 1e-6 * scale) << "component " << e;
            nonZero += std::fabs(p.values.at(2)) > 1e-3f * scale;
            if (!v.stiffnessCheck)
                continue;
            const std::vector<double> elastic = elasticForces(*scene, net, p.part, v.threeD);
            ASSERT_EQ(elastic.size(), formula.size());
            const std::vector<double> fromK = monitorSums(p, elastic);
            for (int e = 0; e < p.componentCount; ++e)
                EXPECT_NEAR(p.values.at(e), fromK[size_t(e)], 1e-4 * scale) << "component " << e;
        }
        // The middle node is pressed: its point is no placeholder.
        EXPECT_GE(nonZero, 1);
    }
}

// The monitor points are those of the current net: read again, once, when
// the current net changed since the last run, and valued from that net.
TEST(MonitorValues, ReloadedWhenTheCurrentNetChanges)
{
    QString dir;
    ASSERT_TRUE(generate(QStringLiteral("monitornets"), {"--nets=2", "--grid=5x4"}, dir));
    auto scene = openWhole(dir);
    ASSERT_TRUE(scene->netSet);
    ASSERT_EQ(scene->netSet->netCount(), 1);
    ASSERT_TRUE(scene->netSet->computeNets());
    const auto* first = static_cast<const kyMonitorPointBase*>(scene->monitorPoints.at(0));
    const QVector<float> net0Values = first->values;
    const kyV3d net0Position = first->position;
    // Net 1 becomes the current net: its points (other positions) replace
    // those of net 0 and take the values of net 1's solve.
    kyCalcNet* net1 = scene->netSet->netByIndex(1);
    net1->active = true;
    scene->calcOutdated = true;
    ASSERT_TRUE(scene->netSet->computeNets()) << scene->netSet->lastMessage.toStdString();
    EXPECT_EQ(scene->netSet->monitorNet, 1);
    ASSERT_EQ(scene->monitorPoints.count(), 2);
    const auto* p = static_cast<const kyMonitorPointBase*>(scene->monitorPoints.at(0));
    EXPECT_FALSE(p->position == net0Position);
    std::vector<double> v;
    for (int n : partNodes(*scene, *net1, p->part)) {
        const kyComplexNode& c = scene->complexNodes.at(n);
        v.push_back(-10.0 * double(c.appliedForce.dot(c.normal)) - double(c.force.dot(c.normal)));
    }
    const std::vector<double> expected = monitorSums(*p, v);
    for (int e = 0; e < p->componentCount; ++e)
        EXPECT_NEAR(p->values.at(e), expected[size_t(e)], 1e-4 * (1.0 + std::fabs(expected[size_t(e)])));
    EXPECT_NE(p->values, net0Values);
}

// The quick solve of the arrangement tools leaves every hole with the gap of
// the solve: over the hole's layer pairs, the stored gap at the hole's
// position (at a node, that node's; at a cell centre, the mean of the four
// equally near corners'), summed where it is not negative.
TEST(QuickSolve, HoleGapsFollowTheSolve)
{
    QString dir;
    ASSERT_TRUE(generate(QStringLiteral("quickholes"), {"--plates=3", "--grid=6x5"}, dir));
    auto scene = openWhole(dir);
    ASSERT_TRUE(scene->netSet);
    ASSERT_GT(scene->holes.size(), 0);
    for (kyHoleTerm* h : scene->holes)
        h->gap = -7.0f;
    scene->calcOutdated = true;
    scene->netSet->solveCurrentNet();
    EXPECT_FALSE(scene->calcOutdated);
    const kyCalcNet& net = *scene->netSet->netByIndex(0);
    int atNodes = 0, atCentres = 0;
    for (const kyHoleTerm* h : scene->holes) {
        float expected = 0.0f;
        for (int k = 0; k + 1 < h->partIndices.size(); ++k) {
            const kyV3d at = h->startPositions.value(k);
            // The nearest nodes of the pair's lower part.
            float nearest = 1e30f;
            for (int n : partNodes(*scene, net, h->partIndices.at(k)))
                nearest = std::min(nearest, (scene->complexNodes.at(n).position - at).length());
            double sum = 0.0;
            int corners = 0;
            for (int n : partNodes(*scene, net, h->partIndices.at(k)))
                if ((scene->complexNodes.at(n).position - at).length() < nearest + 1e-3f) {
                    const int s = scene->subAreaOfNodeInNet(n, 0);
                    ASSERT_GE(s, 0);
                    sum += scene->subAreas.at(s).gaps.at(k).gap;
                    ++corners;
                }
            ASSERT_TRUE(corners == 1 || corners == 4) << corners;
            (corners == 1 ? atNodes : atCentres) += k == 0;
            const float value = float(sum / corners);
            if (value >= 0.0f)
                expected += value;
        }
        EXPECT_NEAR(h->gap, expected, 1e-5f);
    }
    EXPECT_GT(atNodes, 0);
    EXPECT_GT(atCentres, 0);
}

// The nearest-node searches of a net against brute force: the node of a
// list nearest to a point (the first of equally near ones in list order,
// optionally of one sub-area id) and the nearest nodes whose sub-area has an
// initial gap at a layer.
TEST(NearestNodes, InAListAndWithAGapAgainstBruteForce)
{
    QString dir;
    ASSERT_TRUE(generate(QStringLiteral("nearest"), {"--plates=3", "--grid=6x5"}, dir));
    auto scene = openWhole(dir);
    ASSERT_TRUE(scene->netSet);
    kyCalcNet& net = *scene->netSet->netByIndex(0);
    const QVector<kyComplexNode>& all = scene->complexNodes;
    const QVector<int> calc = net.getDofNodes(false);

    // A point on a node: that node; the same node twice in the list and a
    // second node equally near: the first in list order wins.
    const int a = net.nodes.at(3), b = net.nodes.at(4);
    const kyV3d mid = (all.at(a).position + all.at(b).position) * 0.5f;
    const int part = all.at(a).partIndex;
    ASSERT_EQ(all.at(b).partIndex, part);
    EXPECT_EQ(net.findNearestNodeInList(all.at(a).position, part, net.nodes, -1), a);
    EXPECT_EQ(net.findNearestNodeInList(mid, part, {b, a, b}, -1), b);
    EXPECT_EQ(net.findNearestNodeInList(mid, part, {a, b}, -1), a);
    EXPECT_EQ(net.findNearestNodeInList(mid, part, {a, b}, -12345), -1);
    // Only the nodes of the sub-area id asked for.
    const int id = all.at(b).subAreaId;
    scene->complexNodes[b].subAreaId = 4711;
    EXPECT_EQ(net.findNearestNodeInList(mid, part, {a, b}, 4711), b);
    EXPECT_EQ(net.findNearestNodeInList(mid, part, {a, b}, id), a);
    scene->complexNodes[b].subAreaId = id;
    EXPECT_EQ(net.findNearestNodeInList(mid, part + 7, net.nodes, -1), -1);
    EXPECT_EQ(net.findNearestNodeInList(mid, part, {}, -1), -1);

    // Brute force of the nearest-with-gap search: n + 1 times the nearest
    // of the remaining candidates, kept when its gap at the layer is known.
    auto brute = [&](int n, const kyV3d& p, int pt, int layer) {
        QVector<int> candidates = calc, out;
        for (int k = 0; k <= n; ++k) {
            const int best = net.findNearestNodeInList(p, pt, candidates, -1);
            if (best < 0)
                break;
            const int s = scene->subAreaOfNodeInNet(best, 0);
            if (s >= 0 && layer < scene->subAreas.at(s).gaps.size()
                && scene->subAreas.at(s).gaps.at(layer).initialGap != -5000.0f)
                out.append(best);
            candidates.removeOne(best);
        }
        return out;
    };
    // A missing gap at the node nearest to the point: not returned, and no
    // nearer one tried in its place.
    const int s = scene->subAreaOfNodeInNet(a, 0);
    ASSERT_GE(s, 0);
    scene->subAreas[s].gaps[0].initialGap = -5000.0f;
    const kyV3d atA = all.at(a).position + kyV3d(0.01f, 0, 0);
    EXPECT_TRUE(net.nearestNodesWithGap(0, atA, part, 0).isEmpty());
    EXPECT_EQ(net.nearestNodesWithGap(2, atA, part, 0).size(), 2);
    EXPECT_FALSE(net.nearestNodesWithGap(2, atA, part, 0).contains(a));
    EXPECT_TRUE(net.nearestNodesWithGap(-1, atA, part, 0).isEmpty());
    // A net-wide n takes every node of the part once.
    EXPECT_EQ(net.nearestNodesWithGap(1 << 30, atA, part, 1), brute(calc.size(), atA, part, 1));
    std::mt19937 rnd(5);
    auto index = [&rnd](int count) { return int(rnd() % unsigned(count)); };
    auto offset = [&rnd]() { return float(int(rnd() % 4001) - 2000) / 100.0f; };
    for (int t = 0; t < 40; ++t) {
        const kyComplexNode& c = all.at(calc.at(index(calc.size())));
        const kyV3d p = c.position + kyV3d(offset(), offset(), 0);
        const int n = index(6);
        const int layer = index(3);
        EXPECT_EQ(net.nearestNodesWithGap(n, p, c.partIndex, layer), brute(n, p, c.partIndex, layer))
            << t;
    }
}

// A stack of two plates under a fixed one has as many constraints as
// unknowns; the pressure solve reverses every pair and the fastener-force
// solve adds a row per fastened interface on the problem a Calculate has
// just solved. Both give what a freshly opened project gives.
TEST(TargetGapForces, FixedPartStackAfterACalculateEqualsAFreshOpen)
{
    QString dir;
    ASSERT_TRUE(generate(QStringLiteral("fixedforces"), {"--plates=3", "--fixed=2", "--grid=6x5"}, dir));
    auto solved = openWhole(dir);
    ASSERT_TRUE(solved->netSet);
    const kyQuadraticProblem* P = solved->problemSet->findProblem(0, 0, false, 0);
    ASSERT_LE(P->size, P->cnum);
    ASSERT_TRUE(solved->netSet->computeNets());
    ASSERT_TRUE(solved->problemSet->computePressure(0));
    const auto forces = solved->problemSet->computeFastenerForces(0, 0.0f);
    ASSERT_FALSE(forces.isEmpty());

    auto fresh = openWhole(dir);
    ASSERT_TRUE(fresh->problemSet->computePressure(0));
    EXPECT_EQ(fresh->problemSet->computeFastenerForces(0, 0.0f), forces);
    double scale = 1e-9;
    for (const kyComplexNode& c : fresh->complexNodes)
        scale = std::max(scale, double(std::fabs(c.pressure)));
    EXPECT_GT(scale, 1e-6);
    for (int n = 0; n < fresh->complexNodes.size(); ++n)
        EXPECT_NEAR(solved->complexNodes.at(n).pressure, fresh->complexNodes.at(n).pressure, 1e-5 * scale) << n;
    EXPECT_EQ(solved->netSet->netByIndex(0)->holeForces, fresh->netSet->netByIndex(0)->holeForces);
}
