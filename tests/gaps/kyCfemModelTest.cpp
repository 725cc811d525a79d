// Matching points with the nodes and elements of a coupling's model: the
// exact stages (node, edge, triangle, quadrangle), the nearest-element
// projection, the order rules, and the box-tree search against a plain walk
// of every node and element.

#include "gaps/kyCfemModel.h"

#include "common/kyGeometry.h"
#include "common/kyLoadingSignals.h"
#include "fem/kyBdfModel.h"
#include "fem/kyBdfNode.h"
#include "fem/kyFemElement.h"
#include "kyTestEnv.h"

#include <QBuffer>
#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// One small-field card: each field padded to eight columns.
QByteArray card(std::initializer_list<QString> fields)
{
    QByteArray line;
    for (const QString& f : fields)
        line += f.leftJustified(8, QLatin1Char(' '), true).toLatin1();
    return line.trimmed() + "\n";
}

QString num(double v)
{
    QString s = QString::number(v, 'g', 7);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
        s += QLatin1Char('.');
    return s;
}

struct Deck {
    QByteArray text = card({"MAT1", "1", "70000.", "", "0.3"}) + card({"PSHELL", "1", "1", "1."});
    void grid(int id, double x, double y, double z)
    {
        text += card({"GRID", QString::number(id), "", num(x), num(y), num(z)});
    }
    void tria(int id, int a, int b, int c)
    {
        text += card({"CTRIA3", QString::number(id), "1", QString::number(a), QString::number(b), QString::number(c)});
    }
    void quad(int id, int a, int b, int c, int d)
    {
        text += card({"CQUAD4", QString::number(id), "1", QString::number(a), QString::number(b), QString::number(c),
                      QString::number(d)});
    }
};

class CfemModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_old = QDir::currentPath();
        m_dir = kytest::freshDir(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        QDir::setCurrent(m_dir);
    }
    void TearDown() override { QDir::setCurrent(m_old); }

    // A coupling model around the deck's finite-element model.
    void load(const Deck& deck)
    {
        const QString path = m_dir + QStringLiteral("/model.bdf");
        ASSERT_TRUE(kytest::writeBytes(path, deck.text));
        auto* bdf = new kyBdfModel(&m_signals);
        ASSERT_TRUE(bdf->loadFile(path)) << qPrintable(bdf->errorMessage());
        model.setBdfModel(bdf);
    }

    kyCfemModel model;
    kyLoadingSignals m_signals;
    QString m_dir;
    QString m_old;
};

// A unit square quadrangle 1-2-3-4 in z = 0 with file ids 11, 12, 13, 14 and
// a triangle 12-15-13 beside it, and a bar 11-15 crossing under both.
Deck squareAndTriangle()
{
    Deck d;
    d.grid(11, 10, 10, 0);
    d.grid(12, 20, 10, 0);
    d.grid(13, 20, 20, 0);
    d.grid(14, 10, 20, 0);
    d.grid(15, 30, 15, 0);
    d.quad(1, 11, 12, 13, 14);
    d.tria(2, 12, 15, 13);
    return d;
}

double weightOf(const kyCfemProjection& p, int id)
{
    double w = 0;
    for (int i = 0; i < p.nodeIds.size(); ++i)
        if (p.nodeIds[i] == id)
            w += p.weights[i];
    return w;
}

TEST_F(CfemModel, ExactMatchesByStage)
{
    load(squareAndTriangle());
    struct Case {
        const char* what;
        kyV3d p;
        std::vector<std::pair<int, double>> expected; // file id, weight
    } cases[] = {
        {"on a node", {20, 20, 0}, {{13, 1.0}}},
        {"edge midpoint", {15, 10, 0}, {{11, 0.5}, {12, 0.5}}},
        {"quarter of an edge from E", {12.5, 10, 0}, {{11, 0.75}, {12, 0.25}}},
        {"inside the quadrangle", {12.5, 15, 0}, {{11, 0.375}, {12, 0.125}, {13, 0.125}, {14, 0.375}}},
        {"inside the triangle", {25, 15, 0}, {{12, 0.25}, {15, 0.5}, {13, 0.25}}},
    };
    for (const Case& c : cases) {
        const kyCfemProjection r = model.findModelNodesNear(c.p, kyCfemModel::matchTolerance);
        ASSERT_EQ(r.nodeIds.size(), int(c.expected.size())) << c.what;
        double sum = 0;
        for (const auto& e : c.expected) {
            EXPECT_NEAR(weightOf(r, e.first), e.second, 1e-6) << c.what << " node " << e.first;
            sum += e.second;
        }
        EXPECT_NEAR(sum, 1.0, 1e-9) << c.what;
        EXPECT_TRUE(model.matchedPoints.isEmpty()) << "the exact search appends nothing";
    }
}

TEST_F(CfemModel, OriginNeverMatchesANodeButMatchesAnEdge)
{
    Deck d;
    d.grid(1, 0, 0, 0);
    d.grid(2, 10, 0, 0);
    d.grid(3, 0, 10, 0);
    d.tria(1, 1, 2, 3);
    load(d);
    const kyCfemProjection r = model.findModelNodesNear(kyV3d(0, 0, 0), kyCfemModel::matchTolerance);
    // The edge 1-2 holds the origin at its start: node 1 with weight 1, node 2 with 0.
    ASSERT_EQ(r.nodeIds.size(), 2);
    EXPECT_EQ(r.nodeIds[0], 1);
    EXPECT_DOUBLE_EQ(r.weights[0], 1.0);
    EXPECT_EQ(r.nodeIds[1], 2);
    EXPECT_DOUBLE_EQ(r.weights[1], 0.0);
}

TEST_F(CfemModel, NearestElementSideAndMargin)
{
    load(squareAndTriangle());
    // Just above the triangle (its box has no z extent): no exact match, then
    // projected, since the triangle's normal points up (+z).
    const kyV3d above(25, 15, 0.0001f);
    EXPECT_TRUE(model.findModelNodesNear(above, kyCfemModel::matchTolerance).nodeIds.isEmpty());
    const kyCfemProjection r = model.findNearestElement(above, kyCfemModel::nearestMargin);
    ASSERT_EQ(r.nodeIds.size(), 3);
    EXPECT_NEAR(weightOf(r, 15), 0.5, 1e-5);
    ASSERT_EQ(model.matchedPoints.size(), 1);
    EXPECT_NEAR(model.matchedPoints[0].z, 0.0, 1e-6);
    EXPECT_NEAR(model.matchedPoints[0].x, 25.0, 1e-5);

    // Below the triangle: the triangle is never a candidate; the quadrangle
    // does not lie under it either.
    EXPECT_TRUE(model.findNearestElement(kyV3d(25, 15, -0.5f), kyCfemModel::nearestMargin).nodeIds.isEmpty());
    // Above the quadrangle: bilinear projection onto it.
    const kyCfemProjection q = model.findNearestElement(kyV3d(15, 15, 3), kyCfemModel::nearestMargin);
    ASSERT_EQ(q.nodeIds.size(), 4);
    for (int id : {11, 12, 13, 14})
        EXPECT_NEAR(weightOf(q, id), 0.25, 1e-5);
    EXPECT_EQ(model.matchedPoints.size(), 2);
}

TEST_F(CfemModel, MatchPointsReportsFirstUnmatchedAndFillsResultIds)
{
    load(squareAndTriangle());
    model.points = {kyV3d(20, 20, 0), kyV3d(500, 500, 500), kyV3d(15, 10, 0), kyV3d(900, 900, 900),
                    kyV3d(25, 15, 1)};
    model.pointNames = {"A", "B", "C", "D", "E"};
    EXPECT_EQ(model.matchPoints(), 1);
    ASSERT_EQ(model.projections.size(), 3);
    ASSERT_EQ(model.matchedPoints.size(), 3);
    EXPECT_EQ(model.projections[0].pointIndex, 0);
    EXPECT_EQ(model.projections[1].pointIndex, 2);
    EXPECT_EQ(model.projections[2].pointIndex, 4);
    // Each node once, in the order the projections name them.
    EXPECT_EQ(model.resultNodeIds, QVector<int>({13, 11, 12, 15}));

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(model.writeMatchedNodes(out));
    EXPECT_EQ(out.data(), QByteArray("A 20.000 20.000 0.000\r\nC 15.000 10.000 0.000\r\nE 25.000 15.000 0.000\r\n"));

    kyCfemModel empty;
    EXPECT_EQ(empty.matchPoints(), -1) << "an empty point list is fully matched";
}

TEST_F(CfemModel, EqualDistanceTakesTheEarlierElementAndLineElementsOnlyMatchEdges)
{
    Deck d;
    d.grid(1, 0, 0, 0);
    d.grid(2, 10, 0, 0);
    d.grid(3, 0, 10, 0);
    d.grid(4, 10, 10, 0);
    d.grid(5, 0, 0, 0.0);
    // Two triangles over the same place, the later one listed first by id
    // order of the cards but later in the element list.
    d.tria(7, 1, 2, 3);
    d.tria(8, 2, 4, 3);
    d.text += card({"CBAR", "9", "2", "1", "4", "0.", "0.", "1."});
    d.text += card({"PBAR", "2", "1", "1.", "1.", "1.", "1."});
    load(d);
    // On the diagonal 2-3 shared by both triangles: equally near; the first
    // element's edge wins in the exact stage.
    const kyCfemProjection r = model.findModelNodesNear(kyV3d(5, 5, 0), kyCfemModel::matchTolerance);
    ASSERT_EQ(r.nodeIds.size(), 2);
    // The bar's edge 1-4 passes through (5, 5) too but comes later.
    EXPECT_NEAR(weightOf(r, 2) + weightOf(r, 3), 1.0, 1e-6);
    // Above the shared edge: both triangles project there at the same
    // distance, the first in the list wins.
    const kyCfemProjection n = model.findNearestElement(kyV3d(5, 5, 2), kyCfemModel::nearestMargin);
    ASSERT_EQ(n.nodeIds.size(), 3);
    EXPECT_EQ(n.nodeIds, QVector<int>({1, 2, 3}));
}

// The box-tree search answers exactly as a walk of every node and element in
// list order would, with points on, near, off and beside each mesh: a curved,
// irregular sheet; a tube whose normals turn through almost a full circle;
// a sheet with columns of slivers a thousandth wide.
TEST_F(CfemModel, IndexedSearchEqualsPlainWalk)
{
    for (int shape = 0; shape < 3; ++shape) {
        SCOPED_TRACE(shape);
        Deck d;
        const int n = 14;
        auto id = [&](int i, int j) { return 100 + 3 * (j * n + i); };
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> jitter(-0.2, 0.2);
        std::vector<kyV3d> xyz;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                double x = i * 5 + (shape == 2 ? 0.0 : jitter(rng)), y = j * 5 + jitter(rng);
                double z = 0.02 * (x - 30) * (x - 30) - 0.01 * y * y;
                if (shape == 1) {
                    const double t = 5.6 * j / (n - 1);
                    y = 20 * std::cos(t);
                    z = 20 * std::sin(t) + jitter(rng);
                } else if (shape == 2 && i % 4 == 1) {
                    x = (i - 1) * 5 + 0.001;
                    z = 0.02 * (x - 30) * (x - 30) - 0.01 * y * y;
                }
                d.grid(id(i, j), x, y, z);
            }
        int eid = 1;
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i) {
                if ((i + j) % 3 == 0) {
                    d.tria(eid++, id(i, j), id(i + 1, j), id(i + 1, j + 1));
                    d.tria(eid++, id(i, j), id(i + 1, j + 1), id(i, j + 1));
                } else {
                    d.quad(eid++, id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1));
                }
            }
        load(d);
        const kyBdfModel& bdf = *model.bdfModel;

        // Plain walk: the same stages over every node and element in order.
        auto node = [&](int k) { const kyBdfNode* v = bdf.nodes[k - 1]; return kyV3d(v->x, v->y, v->z); };
        auto plainNearest = [&](const kyV3d& p, kyV3d* X) {
            float best = 3.4e38f;
            int bestE = -1;
            for (int e = 0; e < bdf.elements.size(); ++e) {
                const kyFemElement* el = bdf.elements[e];
                kyV3d c[4];
                float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
                for (unsigned k = 0; k < el->cornerCount; ++k) {
                    c[k] = node(el->corners[k]);
                    const float v[3] = {c[k].x, c[k].y, c[k].z};
                    for (int a = 0; a < 3; ++a) {
                        lo[a] = std::min(lo[a], v[a]);
                        hi[a] = std::max(hi[a], v[a]);
                    }
                }
                const float pv[3] = {p.x, p.y, p.z};
                bool nearAxis = false;
                for (int a = 0; a < 3; ++a)
                    nearAxis = nearAxis || (pv[a] >= lo[a] - 10 && pv[a] <= hi[a] + 10);
                if (!nearAxis)
                    continue;
                float dist;
                kyV3d x;
                if (el->cornerCount == 4) {
                    const kyV3d q[4] = {c[3], c[0], c[1], c[2]};
                    float u, v;
                    if (!p.projectsIntoQuad(q) || !quadLocalCoords(q, p, u, v))
                        continue;
                    x = q[0] * ((1 - u) * (1 - v)) + q[1] * (u * (1 - v)) + q[2] * (u * v) + q[3] * ((1 - u) * v);
                    dist = (x - p).length();
                } else {
                    if (!isPointOverTriangle(p, c[0], c[1], c[2], 0.001) || !p.projectOntoPlane(c[0], c[1], c[2], x, dist))
                        continue;
                }
                if (dist < best) {
                    best = dist;
                    bestE = e;
                    *X = x;
                }
            }
            return bestE;
        };

        std::uniform_real_distribution<double> ux(-20, 90), uz(-15, 30), uyz(-35, 35);
        int projected = 0, none = 0;
        for (int k = 0; k < 400; ++k) {
            const kyV3d p = shape == 1 ? kyV3d(float(ux(rng)), float(uyz(rng)), float(uyz(rng)))
                                       : kyV3d(float(ux(rng)), float(ux(rng)), float(uz(rng)));
            const int before = model.matchedPoints.size();
            const kyCfemProjection r = model.findNearestElement(p, kyCfemModel::nearestMargin);
            kyV3d X;
            const int e = plainNearest(p, &X);
            ASSERT_EQ(r.nodeIds.isEmpty(), e < 0) << k;
            if (e < 0) {
                ++none;
                continue;
            }
            ++projected;
            const kyFemElement* el = bdf.elements[e];
            ASSERT_EQ(r.nodeIds.size(), int(el->cornerCount)) << k;
            for (unsigned c = 0; c < el->cornerCount; ++c)
                EXPECT_EQ(r.nodeIds[c], 100 + 3 * (el->corners[c] - 1)) << k;
            ASSERT_EQ(model.matchedPoints.size(), before + 1);
            EXPECT_EQ(model.matchedPoints.last(), X) << k;
        }
        EXPECT_GT(projected, 50);
        EXPECT_GT(none, 20);

        // Exact stage on the mesh's own nodes and edge points.
        for (int k = 1; k <= bdf.nodes.size(); k += 7) {
            const kyCfemProjection r = model.findModelNodesNear(node(k), kyCfemModel::matchTolerance);
            ASSERT_EQ(r.nodeIds.size(), 1);
            EXPECT_EQ(r.nodeIds[0], 100 + 3 * (k - 1));
        }
    }
}

} // namespace
