// The geodesic positioning on generated projects: the order against a plain
// farthest-point recomputation (every placed hole's distances taken from the
// net's shortest paths, checked against a plain Dijkstra over the quadrangle
// links and the straight distance), forces conserved per hole, the install as
// one undo step, the two pattern files round-tripped through the ".slv"
// reader and written both or neither, and the inputs that are refused.

#include "kyArrangeTestSupport.h"
#include "kySceneEquality.h"
#include "kyTestServices.h"

#include "arrangement/kyArrangeByNumber.h"
#include "arrangement/kyArrangeEngine.h"
#include "arrangement/kyArrangeGeodesic.h"
#include "assembly/kyHoleTerm.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "calculation/kyNetGeodesic.h"
#include "calculation/kyProblemSet.h"
#include "commands/kyCommandAddFFEToSet.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QUndoStack>

#include <cmath>
#include <limits>
#include <queue>

#include <gtest/gtest.h>

namespace {

const QStringList kLapJoint{QStringLiteral("--grid=25x7"), QStringLiteral("--seed=3")};

kyArrangeParams paramsFor(const kyNetScene& s, int newCount, float delta)
{
    kyArrangeParams p;
    p.newCount = newCount;
    p.gapThreshold = delta;
    p.installedCount = s.stageTermCount();
    kyArrangeEngine::collectEmptyCandidateHoles(false, s, p);
    return p;
}

// Plain Dijkstra over the quadrangles' links (the four neighbours), edge
// length the straight distance of the records' points.
std::vector<double> linkDistances(const kyCalcNet& net, const QVector<int>& quads, const std::vector<float>& rec,
                                  int start)
{
    QHash<int, int> vertex;
    for (int k = 0; k < quads.size(); ++k)
        vertex.insert(net.quads.at(quads.at(k))->id, k);
    std::vector<double> d(size_t(quads.size()), std::numeric_limits<double>::infinity());
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    d[size_t(start)] = 0.0;
    open.push({0.0, start});
    while (!open.empty()) {
        const auto [dist, k] = open.top();
        open.pop();
        if (dist > d[size_t(k)])
            continue;
        for (int link : net.quads.at(quads.at(k))->links) {
            const int e = vertex.value(link, -1);
            if (e < 0)
                continue;
            const float* a = rec.data() + size_t(k) * 5;
            const float* b = rec.data() + size_t(e) * 5;
            const double len = std::sqrt(double(a[0] - b[0]) * (a[0] - b[0]) + double(a[1] - b[1]) * (a[1] - b[1])
                                         + double(a[2] - b[2]) * (a[2] - b[2]));
            if (dist + len < d[size_t(e)]) {
                d[size_t(e)] = dist + len;
                open.push({d[size_t(e)], e});
            }
        }
    }
    return d;
}

QVector<int> readPattern(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.isEmpty() || text.endsWith(' '));
    EXPECT_FALSE(text.contains('\n'));
    QVector<int> out;
    for (const QByteArray& t : text.split(' '))
        if (!t.isEmpty())
            out.append(t.toInt());
    return out;
}

} // namespace

// The order: the pre-installed holes first, then at every position the hole
// whose smallest weighted distance to the holes placed before is largest,
// recomputed here the plain way (every row kept, every minimum taken anew).
TEST(ArrangeGeodesic, OrderIsTheWeightedFarthestPointOrder)
{
    QString dir;
    auto scene = kyarrtest::generateAndOpen(QStringLiteral("geoorder"), kLapJoint, dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    const QVector<int> pre = kyarrtest::fastenedHoles(*scene);
    const int H = scene->holes.size();
    ASSERT_GT(pre.size(), 0);
    const kyArrangeParams params = paramsFor(*scene, 5, 0.05f);

    for (double a : {0.0, 1.0, 2.5}) {
        SCOPED_TRACE(a);
        kyArrangeGeodesic g(*scene);
        QVector<int> holes;
        ASSERT_EQ(g.orderHoles(params, a, 3, holes), 1);
        ASSERT_EQ(g.order.size(), pre.size() + 5);
        EXPECT_EQ(g.order.mid(0, pre.size()), pre);
        EXPECT_EQ(holes, g.order.mid(pre.size()));
        EXPECT_TRUE(g.skippedHoles.isEmpty());

        // Forces: every zero-part node force lands on one hole.
        kyCalcNet* net = scene->getCalcNetSet()->currentNet();
        const auto forces = scene->problemSet->computeNodeForces(net->index(), 0.05f);
        double total = 0.0, perHole = 0.0;
        for (const auto& f : forces)
            if (int(f.first) == g.zeroPart)
                total += f.second;
        for (double F : g.holeForces)
            perHole += F;
        EXPECT_NEAR(perHole, total, 1e-6 * std::max(1.0, total));
        EXPECT_GT(total, 0.0);

        // Weights as defined, from the per-hole forces.
        double L = 0.0, S = 0.0;
        for (double F : g.holeForces) {
            if (F > 0.0 && (L == 0.0 || F < L))
                L = F;
            S += F;
        }
        const double m = (S == 0.0 ? 1.0 : S) / H;
        L = L == 0.0 ? 0.001 : L;
        auto w = [&](int h) {
            const double F = g.holeForces.at(h);
            return a == 0.0 ? 1.0 : std::pow((F > 0.0 ? F : 0.5 * L) / m, a);
        };

        // Distances from each placed hole's quadrangle: shortest paths of
        // the net, between the straight distance and the link-only path.
        kyNetGeodesic geo(scene.get());
        const QVector<int> quads = net->getPartQuads(g.zeroPart);
        QVector<std::vector<float>> rows;
        for (int k = 0; k + 1 < g.order.size(); ++k) {
            const int q = g.holeQuads.at(g.order.at(k));
            ASSERT_GE(q, 0);
            const std::vector<float> rec = geo.quadDistances(q, {}, 0, true, g.zeroPart, 0);
            ASSERT_EQ(rec.size(), g.quadRecords.size());
            if (k == 0) {
                const std::vector<double> plain = linkDistances(*net, quads, rec, q);
                for (size_t v = 0; v < plain.size(); ++v) {
                    const float* a0 = rec.data() + size_t(q) * 5;
                    const float* b0 = rec.data() + v * 5;
                    const double straight = std::hypot(double(a0[0] - b0[0]), double(a0[1] - b0[1]),
                                                       double(a0[2] - b0[2]));
                    EXPECT_GE(rec[v * 5 + 3], straight * (1.0 - 1e-5) - 1e-3);
                    EXPECT_LE(rec[v * 5 + 3], plain[v] * (1.0 + 1e-5) + 1e-3);
                }
            }
            std::vector<float> row(static_cast<size_t>(H));
            for (int h = 0; h < H; ++h)
                row[size_t(h)] = rec[size_t(g.holeQuads.at(h)) * 5 + 3];
            rows.append(row);
        }
        for (int i = pre.size(); i < g.order.size(); ++i) {
            int expected = -1;
            double best = 0.0;
            for (int h = 0; h < H; ++h) {
                if (g.order.mid(0, i).contains(h))
                    continue;
                double sep = std::numeric_limits<double>::infinity();
                for (int k = 0; k < i; ++k)
                    sep = std::min(sep, w(h) * double(rows.at(k)[size_t(h)]));
                if (sep >= best) {
                    best = sep;
                    expected = h;
                }
            }
            EXPECT_EQ(g.order.at(i), expected) << "position " << i;
        }
    }
}

// Through the entry point: the chosen holes are one undo step made by the set
// command, undone to the project as opened; a cancelled input changes nothing.
TEST(ArrangeGeodesic, InstallIsOneUndoStep)
{
    QString dir;
    auto scene = kyarrtest::generateAndOpen(QStringLiteral("geoundo"), kLapJoint, dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    kytest::kyTestServices services;
    services.setCurrentScene(scene.get());
    QUndoStack stack;
    kyCommandAddFFEToSet::installArrangementsOn(&stack);
    const QVector<int> before = kyarrtest::fastenedHoles(*scene);

    unattendedPrompts().queueAnswer(QVariant()); // a cancelled
    EXPECT_EQ(kyArrangeByNumber::arrangeByNumber(false, *scene, 4, 0.0f, 1, 0, 0.05f, false, QString()), 14);
    EXPECT_EQ(stack.count(), 0);

    kyArrangeGeodesic g(*scene);
    QVector<int> expected;
    ASSERT_EQ(g.orderHoles(paramsFor(*scene, 4, 0.05f), 1.0, 3, expected), 1);
    unattendedPrompts().queueAnswer(1.0);
    unattendedPrompts().queueAnswer(3);
    EXPECT_EQ(kyArrangeByNumber::arrangeByNumber(false, *scene, 4, 0.0f, 1, 0, 0.05f, false, QString()), 1);
    kyCommandAddFFEToSet::installArrangementsOn(nullptr);
    ASSERT_EQ(stack.count(), 1);
    QVector<int> added;
    for (int h : kyarrtest::fastenedHoles(*scene))
        if (!before.contains(h))
            added.append(h);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(added, expected);
    stack.undo();
    auto fresh = kyarrtest::openProject(dir);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(kytest::scenesEqual(*scene, *fresh));
}

// Pattern sizes for X candidates, the files' names and text, the reader
// installing exactly the pattern, a rerun overwriting, and a write that fails
// leaving the earlier files whole with a code of its own.
TEST(ArrangeGeodesic, TwoPatternFiles)
{
    QString dir;
    auto scene = kyarrtest::generateAndOpen(QStringLiteral("geopatterns"), kLapJoint, dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    kytest::kyTestServices services;
    services.setCurrentScene(scene.get());
    services.setDataPath(dir);
    const QVector<int> pre = kyarrtest::fastenedHoles(*scene);
    const kyArrangeParams all = paramsFor(*scene, 0, 0.05f);
    const QString folder = dir + QStringLiteral("/two_patterns_geodesic");
    const QString name1 = folder + QStringLiteral("/pattern1_lp-norm3_delta0.05_a_pow1.slv");
    const QString name2 = folder + QStringLiteral("/pattern2_lp-norm3_delta0.05_a_pow1.slv");
    EXPECT_EQ(kyArrangeGeodesic::patternFileName(1, 0.05f, 1.0f, 3),
              QStringLiteral("pattern1_lp-norm3_delta0.05_a_pow1.slv"));

    struct Case {
        int X, n1, n2;
    };
    for (const Case& c : {Case{2, 1, 1}, Case{3, 1, 2}, Case{7, 3, 4}, Case{12, 6, 6}}) {
        SCOPED_TRACE(c.X);
        kyArrangeParams params = all;
        params.candidates = all.candidates.mid(0, c.X);
        kyArrangeGeodesic g(*scene);
        const QStringList state = kyarrtest::sceneState(*scene);
        ASSERT_EQ(g.twoPatterns(params, 1.0, 3), 1);
        EXPECT_EQ(kyarrtest::sceneState(*scene), state);
        const QVector<int> p1 = readPattern(name1), p2 = readPattern(name2);
        EXPECT_EQ(p1, g.pattern1);
        EXPECT_EQ(p2, g.pattern2);
        EXPECT_EQ(p1.size(), c.n1);
        EXPECT_EQ(p2.size(), c.n2);
        for (int h : p1 + p2) {
            EXPECT_FALSE(pre.contains(h));
            EXPECT_EQ((p1 + p2).count(h), 1) << "hole " << h << " in one pattern";
        }
        // The reader installs exactly the pattern.
        auto fresh = kyarrtest::openProject(dir);
        ASSERT_TRUE(fresh);
        ASSERT_TRUE(fresh->readSlvFile(name2));
        QVector<int> installed;
        for (int h : kyarrtest::fastenedHoles(*fresh))
            if (!pre.contains(h))
                installed.append(h);
        QVector<int> sorted = p2;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(installed, sorted);
    }

    // Pattern 2 cannot be written (a folder stands in its place): code 19,
    // pattern 1 keeps what the last run wrote.
    QFile before(name1);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old1 = before.readAll();
    before.close();
    ASSERT_TRUE(QFile::remove(name2));
    ASSERT_TRUE(QDir().mkpath(name2 + QStringLiteral("/x")));
    unattendedPrompts().clearTranscript();
    kyArrangeParams params = all;
    params.candidates = all.candidates.mid(0, 5);
    kyArrangeGeodesic g(*scene);
    EXPECT_EQ(g.twoPatterns(params, 1.0, 3), kyArrangeGeodesic::kPatternWriteFailed);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    EXPECT_EQ(before.readAll(), old1);
    ASSERT_FALSE(unattendedPrompts().transcript().isEmpty());
    EXPECT_TRUE(unattendedPrompts().transcript().last().contains(QStringLiteral("pattern2_lp-norm3")));
}

// Inputs that would crash or mislead: each refused with its code, the
// project unchanged.
TEST(ArrangeGeodesic, BadInputsAreRefused)
{
    QString dir;
    auto s = kyarrtest::generateAndOpen(QStringLiteral("geobad"), kLapJoint, dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    const QString noBin = dir + QStringLiteral("/noBin");
    QDir().mkpath(noBin);
    QFile(noBin + QStringLiteral("/gap.txt")).open(QIODevice::WriteOnly);
    const QString cloud = dir + QStringLiteral("/cloud");
    QDir().mkpath(cloud);
    ASSERT_TRUE(s->saveGapToBin(cloud + QStringLiteral("/a.bin"), true));
    QFile bad(cloud + QStringLiteral("/b.bin"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\x02\x00\x00\x00", 4);
    bad.close();

    struct Case {
        const char* name;
        int newCount;
        int p;
        QString cloud;
        int expected;
    };
    const Case cases[] = {
        {"p = 0 over a cloud", 2, 0, noBin, 14},
        {"cloud without gap files", 2, 3, noBin, 16},
        {"unreadable gap file", 2, 3, cloud, 16},
        {"too few holes", 1000, 3, QString(), 2},
        {"no default fastener", 2, 3, QString(), 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = kyarrtest::openProject(dir);
        ASSERT_TRUE(scene);
        if (c.expected == 15)
            for (kyHoleTerm* h : scene->holes)
                h->setDefaultFastenerName(QStringLiteral("nothing"));
        const QStringList state = kyarrtest::sceneState(*scene);
        kyArrangeParams params = paramsFor(*scene, c.newCount, 0.05f);
        params.useGapCloud = !c.cloud.isEmpty();
        params.gapCloudFolder = c.cloud;
        kyArrangeGeodesic g(*scene);
        QVector<int> holes;
        const int code = c.expected == 2 ? g.arrangeGeodesic(params, holes) : g.orderHoles(params, 1.0, c.p, holes);
        EXPECT_EQ(code, c.expected);
        EXPECT_TRUE(holes.isEmpty());
        if (c.expected != 16) { // a cloud leaves the last gap file read
            EXPECT_EQ(kyarrtest::sceneState(*scene), state);
        }
    }

    // A hole that passes no part of the project has no point on the net: it
    // is named in the log and never positioned.
    auto scene = kyarrtest::openProject(dir);
    ASSERT_TRUE(scene);
    int lost = -1;
    for (int h = 0; h < scene->holes.size(); ++h)
        if (!scene->holes.at(h)->installedFixture) {
            lost = h;
            scene->holes[h]->partIndices.clear();
            scene->holes[h]->startPositions.clear();
            break;
        }
    ASSERT_GE(lost, 0);
    const kyArrangeParams params = paramsFor(*scene, paramsFor(*scene, 0, 0.0f).candidates.size() - 1, 0.05f);
    kyArrangeGeodesic g(*scene);
    QVector<int> holes;
    ASSERT_EQ(g.orderHoles(params, 1.0, 3, holes), 1);
    EXPECT_EQ(g.skippedHoles, QVector<int>{lost});
    EXPECT_FALSE(holes.contains(lost));
    EXPECT_EQ(holes.size(), params.newCount);
    QFile log(sessionLog.getFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Holes without a quadrangle of the net, not positioned:  "
                                       + QByteArray::number(lost)));
}

// Over a gap cloud the node forces combine per node: p = 1 sums them (so
// the per-hole forces are the sums of each member's), p >= 10 takes the
// largest (between the largest member's and the sum per hole).
TEST(ArrangeGeodesic, CloudForcesCombinePerNode)
{
    QString dir;
    auto scene = kyarrtest::generateAndOpen(QStringLiteral("geocloud"), kLapJoint, dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    const QString cloud = dir + QStringLiteral("/cloud");
    QDir().mkpath(cloud);
    kyGapVector base;
    scene->getSubAreaGaps(base);
    QVector<QVector<double>> single;
    for (int m = 0; m < 2; ++m) {
        kyGapVector g = base;
        for (int i = 0; i < g.size(); ++i)
            for (float& v : g[i])
                v = std::max(0.0f, v + 0.04f * float(std::sin(0.9 * i + 2.0 * m)));
        scene->setSubAreaGaps(g);
        ASSERT_TRUE(scene->saveGapToBin(cloud + QStringLiteral("/m%1.bin").arg(m), true));
        scene->setCalcOutdated(true, true);
        kyArrangeGeodesic one(*scene);
        QVector<int> holes;
        ASSERT_EQ(one.orderHoles(paramsFor(*scene, 2, 0.0f), 1.0, 3, holes), 1);
        single.append(one.holeForces);
    }
    kyArrangeParams params = paramsFor(*scene, 2, 0.0f);
    params.useGapCloud = true;
    params.gapCloudFolder = cloud;
    kyArrangeGeodesic sum(*scene), largest(*scene);
    QVector<int> holes;
    ASSERT_EQ(sum.orderHoles(params, 1.0, 1, holes), 1);
    ASSERT_EQ(largest.orderHoles(params, 1.0, 10, holes), 1);
    for (int h = 0; h < scene->holes.size(); ++h) {
        const double a = single.at(0).at(h), b = single.at(1).at(h);
        EXPECT_NEAR(sum.holeForces.at(h), a + b, 1e-4 * std::max(1.0, a + b)) << "hole " << h;
        EXPECT_GE(largest.holeForces.at(h), std::max(a, b) * (1.0 - 1e-5) - 1e-6) << "hole " << h;
        EXPECT_LE(largest.holeForces.at(h), (a + b) * (1.0 + 1e-5) + 1e-6) << "hole " << h;
    }
}
