// The contact model opened from generated projects: nets, problems, caches
// and the solution against the generator's independent reference.

#include "kyCalcTestSupport.h"
#include "kyTestEnv.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "calculation/kyProblemSet.h"
#include "common/kyKdTree.h"
#include "common/kyStlMesh.h"
#include "solver/kyBlockCholesky.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyQuadraticProblem.h"

#include "kyGenReference.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

using namespace kycalctest;

namespace {

// Puts the installed fasteners' forces on the nodes as the fixture
// attachment does: F w along the normal on the first part's node and the
// reaction on the last part's node of the same sub-area.
void applyFastenerForces(kyNetScene& scene, const kyGenProject& gen)
{
    kyCalcNet* net = scene.netSet->netByIndex(0);
    for (const kyGenFastener& f : gen.fasteners()) {
        for (const auto& share : gen.holeShares(f.hole)) {
            const int bottom = net->findNetNode(0, gen.nodeId(0, share.first));
            const int top = net->findNetNode(gen.plates() - 1, gen.nodeId(gen.plates() - 1, share.first));
            ASSERT_GE(bottom, 0);
            ASSERT_GE(top, 0);
            kyComplexNode& a = scene.complexNodes[bottom];
            kyComplexNode& b = scene.complexNodes[top];
            a.appliedForce += a.normal * float(f.force * share.second);
            b.appliedForce -= b.normal * float(f.force * share.second);
        }
    }
}

double maxAbs(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

struct Variant {
    const char* tag;
    QStringList args;
    int plates;
    int nets;
    bool threeD;
};

class ContactModelProjects : public ::testing::TestWithParam<Variant>
{
};

} // namespace

// Net counts, look-ups, k-d trees and stiffness blocks of the generated
// variants.
TEST_P(ContactModelProjects, NetsAndBlocksMatchTheGenerator)
{
    const Variant v = GetParam();
    QString dir;
    auto gen = generate(v.tag, v.args, dir);
    ASSERT_TRUE(gen);
    int netsCode = 0, problemsCode = 0;
    auto scene = open(dir, &netsCode, &problemsCode);
    ASSERT_EQ(netsCode, 0);
    ASSERT_EQ(problemsCode, 0);
    ASSERT_EQ(scene->netSet->netCount() + 1, v.nets);

    for (int k = 0; k < v.nets; ++k) {
        kyCalcNet* net = scene->netSet->netByIndex(k);
        ASSERT_TRUE(net);
        const std::vector<int> grid = gen->netGrid(k);
        const int perPart = int(grid.size());
        EXPECT_EQ(net->nodes.size(), perPart * v.plates) << "net " << k;
        // Net 0 is split into 2 x 2 quadrangles, the others are one per part.
        const int quadsPerPart = k == 0 ? 4 : 1;
        EXPECT_EQ(net->quads.size(), quadsPerPart * v.plates) << "net " << k;
        // Sub-areas: net 0 one per part-0 node; further nets copy them.
        EXPECT_EQ(net->subAreas.size(), gen->nodesPerPart()) << "net " << k;
        for (int s : net->subAreas)
            EXPECT_EQ(scene->subAreas.at(s).layerCount(), v.plates);
        // Every node is found by its ids, and the nearest-node search (k-d
        // trees above 100 nodes) agrees with a brute-force scan.
        EXPECT_EQ(net->hasKdTrees(), net->nodes.size() > 100);
        for (int n : net->nodes) {
            const kyComplexNode& c = scene->complexNodes.at(n);
            EXPECT_EQ(net->findNetNode(c.partIndex, c.nodeId), n);
            int brute = -1;
            float best = 0.0f;
            for (int m : net->nodes) {
                const kyComplexNode& o = scene->complexNodes.at(m);
                if (o.partIndex != c.partIndex)
                    continue;
                const float d = (o.position - c.position).squaredLength();
                if (brute < 0 || d < best) {
                    brute = m;
                    best = d;
                }
            }
            EXPECT_EQ(net->nearestNode(c.position, c.partIndex), brute);
        }
        // Node areas sum to the area of the grid per part (spacing 15).
        for (int p = 0; p < v.plates; ++p) {
            double area = 0.0;
            for (int n : net->nodes)
                if (scene->complexNodes.at(n).partIndex == p)
                    area += scene->complexNodes.at(n).netValues.value(k);
            const double w = gen->nodeX(grid.back()) - gen->nodeX(grid.front());
            const double h = gen->nodeY(grid.back()) - gen->nodeY(grid.front());
            EXPECT_NEAR(area, w * h, 1e-3 * w * h) << "net " << k << " part " << p;
        }
        // Vertex maps of the part meshes (read from the project's STL files
        // and put into the view frame y, z, x as the scene holds them)
        // agree with a brute-force search of the quadrangle boxes.
        for (int p = 0; p < v.plates; ++p) {
            kyStlMesh mesh;
            const QString stl = scene->project.partFiles[p];
            ASSERT_EQ(kyStlMesh::isAsciiPath(stl) ? mesh.readAscii(stl) : mesh.readBinary(stl), 0);
            for (int f = 0; f < mesh.count; ++f)
                for (kyV3d& x : mesh.facets[f].vertices)
                    x = kyV3d(x.y, x.z, x.x);
            net->buildPartNodeMap(mesh, p);
            const QVector<int>& map = net->partVertexMaps.last();
            ASSERT_EQ(map.size(), 3 * mesh.count);
            int hits = 0;
            for (int f = 0; f < mesh.count; ++f)
                for (int c = 0; c < 3; ++c) {
                    const kyV3d& s = mesh.facets[f].vertices[c];
                    const float x = s.z, y = s.x;
                    int expected = -1;
                    for (int q = 0; q < net->quads.size() && expected < 0; ++q) {
                        const kyCalcQuad* quad = net->quads.at(q);
                        if (quad->partId != p)
                            continue;
                        float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
                        for (int n : quad->nodes) {
                            const kyV3d& pos = scene->complexNodes.at(n).position;
                            x0 = std::min(x0, pos.x);
                            x1 = std::max(x1, pos.x);
                            y0 = std::min(y0, pos.y);
                            y1 = std::max(y1, pos.y);
                        }
                        if (x >= x0 - 1e-3f && x <= x1 + 1e-3f && y >= y0 - 1e-3f && y <= y1 + 1e-3f)
                            expected = q;
                    }
                    EXPECT_EQ(map.at(3 * f + c), expected) << "part " << p << " facet " << f;
                    hits += expected >= 0;
                }
            EXPECT_GT(hits, 0);
        }
        // Stiffness blocks equal the generator's matrices bit for bit.
        kyQuadraticProblem* P = scene->problemSet->findProblem(k, 0, false, 0);
        ASSERT_TRUE(P);
        int b = 0;
        for (int p = 0; p < v.plates; ++p) {
            if (gen->isFixed(p))
                continue;
            std::vector<double> K;
            ASSERT_TRUE(gen->blockMatrices(k, p, false, &K, nullptr));
            ASSERT_LT(b, int(P->blocks.size()));
            ASSERT_EQ(P->blocks[b]->data.size(), K.size());
            EXPECT_EQ(std::memcmp(P->blocks[b]->data.data(), K.data(), K.size() * sizeof(double)), 0)
                << "net " << k << " part " << p;
            ++b;
        }
        EXPECT_EQ(int(P->blocks.size()), b);
        EXPECT_TRUE(scene->problemSet->findProblem(k, 1, false, 0)) << "dual problem of net " << k;
        EXPECT_TRUE(scene->problemSet->findProblem(k, 0, false, 1)) << "relative problem of net " << k;
        kyQuadraticProblem* P3 = scene->problemSet->findProblem(k, 0, true, 0);
        EXPECT_EQ(P3 != nullptr, v.threeD);
        if (P3) {
            EXPECT_EQ(P3->size, 3 * P->size);
            EXPECT_EQ(P3->cnum, P->cnum);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Generated, ContactModelProjects,
    ::testing::Values(Variant{"two", {}, 2, 1, false},
                      Variant{"three", {"--plates=3", "--grid=5x5"}, 3, 1, false},
                      Variant{"nets", {"--nets=3", "--grid=9x9"}, 2, 3, false},
                      Variant{"threed", {"--3d", "--grid=5x4"}, 2, 1, true},
                      Variant{"text", {"--text-matrices", "--grid=6x5"}, 2, 1, false},
                      Variant{"fixed", {"--plates=3", "--fixed=2", "--grid=5x5"}, 3, 1, false}),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.tag); });

// The solution of net 0 with the installed fasteners equals the generator's
// independent reference.
TEST(ContactModel, SolutionMatchesTheReference)
{
    const QList<QStringList> variants = {{}, {"--plates=3", "--grid=6x5"}, {"--plates=3", "--fixed=0", "--grid=5x5"},
                                         {"--text-matrices", "--grid=7x5"}};
    int i = 0;
    for (const QStringList& args : variants) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QString dir;
        auto gen = generate(QStringLiteral("ref%1").arg(i++), args, dir);
        ASSERT_TRUE(gen);
        kyGenReference ref(*gen);
        QString error;
        ASSERT_TRUE(ref.solve(&error)) << error.toStdString();
        auto scene = open(dir);
        ASSERT_TRUE(scene->netSet);
        applyFastenerForces(*scene, *gen);
        kyProblemSet* set = scene->problemSet;
        set->resetSolutions();
        ASSERT_TRUE(set->applyGravity(0));
        ASSERT_TRUE(set->loadInitialGaps(0));
        kyQuadraticProblem* P = set->findProblem(0, 0, false, 0);
        ASSERT_TRUE(P);
        ASSERT_EQ(P->size, ref.unknowns());
        ASSERT_EQ(P->cnum, ref.constraints());
        for (int c = 0; c < P->cnum; ++c) {
            EXPECT_EQ(P->pairs[c].first, ref.firstSide()[c]) << c;
            EXPECT_EQ(P->pairs[c].second, ref.secondSide()[c]) << c;
            EXPECT_EQ(P->gaps[c], ref.rightHandSide()[c]) << c;
        }
        for (int u = 0; u < P->size; ++u)
            EXPECT_NEAR(P->loads[u], ref.load()[u], 1e-9 * maxAbs(ref.load())) << u;

        P->solveAsm(P, nullptr, false);
        ASSERT_EQ(P->status, 0);
        const double xs = maxAbs(ref.displacement());
        for (int u = 0; u < P->size; ++u)
            EXPECT_NEAR(P->solution[u], ref.displacement()[u], 1e-6 * xs) << u;
        std::vector<double> lambda;
        P->scatterActiveForces(lambda, 0);
        const double ls = maxAbs(ref.contactForce());
        for (int c = 0; c < P->cnum; ++c) {
            const auto& pr = P->pairs[c];
            const double g = (pr.first >= 0 ? P->solution[pr.first] : 0.0)
                             - (pr.second >= 0 ? P->solution[pr.second] : 0.0) - P->gaps[c];
            EXPECT_NEAR(g, ref.gap()[c], 1e-6 * std::max(1.0, maxAbs(ref.gap()))) << c;
            EXPECT_NEAR(lambda.size() > size_t(c) ? lambda[c] : 0.0, ref.contactForce()[c], 1e-6 * ls) << c;
        }
    }
}

// The hand-worked tiny problem: K = 1e4 I per part, g0 = 0.25, one 200 daN
// fastener at the first node.
TEST(ContactModel, TinyProblemIsTheHandWorkedOne)
{
    QString dir;
    auto gen = generate(QStringLiteral("tiny"), {QStringLiteral("--tiny")}, dir);
    ASSERT_TRUE(gen);
    auto scene = open(dir);
    ASSERT_TRUE(scene->netSet);
    kyCalcNet* net = scene->netSet->netByIndex(0);
    EXPECT_EQ(net->nodes.size(), 8);
    EXPECT_EQ(net->subAreas.size(), 4);
    EXPECT_FALSE(net->hasKdTrees());
    kyProblemSet* set = scene->problemSet;
    kyQuadraticProblem* P = set->findProblem(0, 0, false, 0);
    ASSERT_TRUE(P);
    ASSERT_EQ(P->size, 8);
    ASSERT_EQ(P->blocks.size(), 2u);
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(P->blocks[b]->data[i * 4 + j], i == j ? 1e4 : 0.0);
    // Constraint c joins node c of part 0 (unknown c) and of part 1 (4 + c).
    ASSERT_EQ(P->cnum, 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(P->pairs[c], kyConstraintPair(c, 4 + c));
        EXPECT_EQ(P->gaps[c], -0.25);
    }
    applyFastenerForces(*scene, *gen);
    set->resetSolutions();
    ASSERT_TRUE(set->applyGravity(0));
    ASSERT_TRUE(set->loadInitialGaps(0));
    const std::vector<double> loads = {2000, 0, 0, 0, -2000, 0, 0, 0};
    EXPECT_EQ(P->loads, loads);
    P->solveAsm(P, nullptr, false);
    ASSERT_EQ(P->status, 0);
    EXPECT_NEAR(P->solution[0], -0.125, 1e-12);
    EXPECT_NEAR(P->solution[4], 0.125, 1e-12);
    std::vector<double> lambda;
    P->scatterActiveForces(lambda, 0);
    EXPECT_NEAR(lambda[0], 750.0, 1e-9);
    for (int u : {1, 2, 3, 5, 6, 7})
        EXPECT_EQ(P->solution[u], 0.0);
}

namespace {

QMap<QString, QDateTime> cacheStamps(const QString& dir)
{
    QMap<QString, QDateTime> m;
    QDir d(dir + QStringLiteral("/calc_tmp"));
    for (const QFileInfo& f : d.entryInfoList(QDir::Files))
        m.insert(f.fileName(), f.lastModified());
    return m;
}

QByteArray fileBytes(const QString& path)
{
    return readFile(path);
}

} // namespace

// Factor caches are written only where a later open reads them: a small
// project (its factors cost less to compute than to read) has none. Where
// they are read, a second open reuses every cache, a changed stiffness file
// rebuilds the cache of its own net only, and the current-state factors,
// which are the initial ones, are never written.
TEST(ContactModel, CachesAreReusedAndRebuiltOnlyWhenTheirInputsChange)
{
    QString dir;
    auto gen = generate(QStringLiteral("cache"), {QStringLiteral("--nets=2"), QStringLiteral("--grid=7x5")}, dir);
    ASSERT_TRUE(gen);
    const QString cache = dir + QStringLiteral("/calc_tmp/");
    {
        auto cheap = open(dir);
    }
    EXPECT_TRUE(QDir(cache).entryList({QStringLiteral("_init_*"), QStringLiteral("_curr_*chol*")}).isEmpty());

    struct AlwaysRead {
        AlwaysRead() { kyQuadraticProblem::setFactorOpsPerByteRead(0.0); }
        ~AlwaysRead() { kyQuadraticProblem::setFactorOpsPerByteRead(250.0); }
    } alwaysRead;
    {
        auto first = open(dir);
    }
    const QStringList init = {"_init_chol_0_", "_init_ichol_0_", "_init_chol_1_", "_init_ichol_1_"};
    QMap<QString, QByteArray> before;
    for (const QString& f : QDir(cache).entryList(QDir::Files))
        before.insert(f, fileBytes(cache + f));
    for (const QString& f : init)
        ASSERT_TRUE(before.contains(f)) << f.toStdString();
    for (const char* f : {"_curr_act_0_", "_curr_resid_0_", "_curr_act_1_", "_curr_resid_1_"})
        EXPECT_TRUE(before.contains(QString::fromLatin1(f))) << f;
    EXPECT_TRUE(QDir(cache).entryList({QStringLiteral("_curr_*chol*")}).isEmpty());
    const QMap<QString, QDateTime> stamps = cacheStamps(dir);

    // Second open: no cache file is written, the current-state files included
    // (they already hold the state a fresh open gives).
    {
        auto second = open(dir);
        ASSERT_TRUE(second->problemSet->findProblem(1, 1, false, 0));
    }
    const QMap<QString, QDateTime> after = cacheStamps(dir);
    EXPECT_EQ(after.keys(), stamps.keys());
    for (const QString& f : stamps.keys())
        EXPECT_EQ(after.value(f), stamps.value(f)) << f.toStdString();

    // One byte of net 1's first stiffness block changes: net 1's factors
    // follow the new matrix, net 0's files stay as they were.
    const QString k1 = dir + QLatin1Char('/') + gen->stiffnessFile(1, 0, false);
    QByteArray bytes = readFile(k1);
    bytes[8 + 3] = char(bytes[8 + 3] ^ 0x01); // low mantissa byte of entry (0, 0)
    writeFile(k1, bytes);
    {
        auto third = open(dir);
        kyQuadraticProblem* P1 = third->problemSet->findProblem(1, 0, false, 0);
        ASSERT_TRUE(P1);
        double k00;
        std::memcpy(&k00, bytes.constData() + 8, 8);
        EXPECT_EQ(P1->blocks[0]->data[0], k00);
        // The factor in use is the factor of the changed matrix.
        ASSERT_TRUE(P1->ensureFullFactors());
        EXPECT_NEAR(P1->chol->data[0] * P1->chol->data[0], k00, 1e-9 * k00);
    }
    for (const QString& f : {QStringLiteral("_init_chol_0_"), QStringLiteral("_init_ichol_0_")})
        EXPECT_EQ(fileBytes(cache + f), before.value(f)) << f.toStdString();
    EXPECT_NE(fileBytes(cache + QStringLiteral("_init_chol_1_")), before.value(QStringLiteral("_init_chol_1_")));
    EXPECT_TRUE(QDir(cache).entryList({QStringLiteral("_curr_*chol*")}).isEmpty());
}

// The open leaves the flexibility blocks and the dual operators for their
// first use. Without the project's flexibility files the first use inverts
// the blocks (as a separate inversion would) and writes the caches while it
// goes on; a later open reads those caches at its first use instead of
// writing them again; the relative problem uses its dual problem's blocks.
TEST(ContactModel, FlexibilityCachesAndDeferredDualProblems)
{
    QString dir;
    auto gen = generate(QStringLiteral("flex"), {QStringLiteral("--grid=7x5")}, dir);
    ASSERT_TRUE(gen);
    for (int part = 0; part < 2; ++part)
        ASSERT_TRUE(QFile::remove(dir + QLatin1Char('/') + gen->flexibilityFile(0, part)));
    const QString cache = dir + QStringLiteral("/calc_tmp/");
    auto first = open(dir);
    kyQuadraticProblem* P = first->problemSet->findProblem(0, 0, false, 0);
    kyQuadraticProblem* D = first->problemSet->findProblem(0, 1, false, 0);
    kyQuadraticProblem* R = first->problemSet->findProblem(0, 0, false, 1);
    ASSERT_TRUE(P && D && R);
    first->problemSet->waitForCacheFiles();
    EXPECT_TRUE(D->dualBuildPending());
    EXPECT_TRUE(D->flexibilityPending());
    EXPECT_TRUE(D->flexBlocks.empty());
    EXPECT_FALSE(QFile::exists(D->matrixFile));
    EXPECT_FALSE(QFile::exists(cache + QStringLiteral("flex0_0")));

    // The relative problem's first use reads its dual problem's blocks.
    const std::vector<kyDenseMatrix*> viaRelative = R->flexibility();
    EXPECT_FALSE(D->flexibilityPending());
    EXPECT_EQ(viaRelative, D->flexibility());
    ASSERT_EQ(D->flexBlocks.size(), P->blocks.size());
    for (size_t b = 0; b < P->blocks.size(); ++b) {
        const int s = P->blockSizes[b];
        kyDenseMatrix inverted(s, s);
        ASSERT_EQ(invertSpdMatrix(s, *P->blocks[b], inverted), 0);
        EXPECT_EQ(D->flexBlocks[b]->data, inverted.data) << b;
    }

    // Opened again and used while the first scene may still be writing: the
    // caches are waited for and read, not written again.
    auto second = open(dir);
    kyQuadraticProblem* D2 = second->problemSet->findProblem(0, 1, false, 0);
    ASSERT_TRUE(D2);
    D2->flexibility();
    first->problemSet->waitForCacheFiles();
    second->problemSet->waitForCacheFiles();
    const QDateTime written = QFileInfo(cache + QStringLiteral("flex0_0")).lastModified();
    ASSERT_TRUE(written.isValid());
    auto third = open(dir);
    kyQuadraticProblem* D3 = third->problemSet->findProblem(0, 1, false, 0);
    ASSERT_TRUE(D3);
    ASSERT_EQ(D3->flexibility().size(), D->flexBlocks.size());
    third->problemSet->waitForCacheFiles();
    EXPECT_EQ(QFileInfo(cache + QStringLiteral("flex0_0")).lastModified(), written);
    for (size_t b = 0; b < D->flexBlocks.size(); ++b)
        EXPECT_EQ(D3->flexBlocks[b]->data, D->flexBlocks[b]->data) << b;

    ASSERT_TRUE(D3->loadCachedMatrices());
    EXPECT_FALSE(D3->dualBuildPending());
    ASSERT_EQ(D3->blocks.size(), 1u);
    EXPECT_EQ(D3->blocks[0]->rows, P->cnum);
    D3->waitForFactorFiles();
    EXPECT_TRUE(QFile::exists(D3->matrixFile));
}

// Every net and dimension reads, at its first use, the project's own
// flexibility files at the positions of its stiffness files.
TEST(ContactModel, DeferredFlexibilityReadsEachNetsOwnFiles)
{
    QString dir;
    auto gen = generate(QStringLiteral("flexnets"),
                        {QStringLiteral("--nets=2"), QStringLiteral("--3d"), QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    auto scene = open(dir);
    const int nets = scene->project.netCount;
    ASSERT_GE(nets, 2);
    bool anyThreeD = false;
    for (int k = 0; k < nets; ++k)
        for (bool threeD : {false, true}) {
            SCOPED_TRACE(QStringLiteral("net %1%2").arg(k).arg(threeD ? " 3-D" : "").toStdString());
            kyQuadraticProblem* P = scene->problemSet->findProblem(k, 0, threeD, 0);
            kyQuadraticProblem* D = scene->problemSet->findProblem(k, 1, threeD, 0);
            if (threeD && !P)
                continue;
            anyThreeD = anyThreeD || threeD;
            scene->problemSet->waitForCacheFiles();
            ASSERT_TRUE(P && D);
            EXPECT_TRUE(D->flexibilityPending());
            const std::vector<kyDenseMatrix*>& flex = D->flexibility();
            ASSERT_EQ(flex.size(), P->blocks.size());
            for (size_t b = 0; b < flex.size(); ++b) {
                const QByteArray bytes = readFile(dir + QLatin1Char('/') + gen->flexibilityFile(k, int(b)));
                const int64_t n = P->blockSizes[b];
                ASSERT_EQ(flex[b]->rows, n);
                if (bytes.size() / 8 != n * n + 1) {
                    // The file does not fit this dimension's block: inverted.
                    kyDenseMatrix inverted(static_cast<int>(n), static_cast<int>(n));
                    ASSERT_EQ(invertSpdMatrix(static_cast<int>(n), *P->blocks[b], inverted), 0);
                    EXPECT_EQ(flex[b]->data, inverted.data) << b;
                    continue;
                }
                EXPECT_EQ(std::memcmp(flex[b]->data.data(), bytes.constData(), size_t(8 * n * n)), 0) << b;
            }
        }
    EXPECT_TRUE(anyThreeD);
}
