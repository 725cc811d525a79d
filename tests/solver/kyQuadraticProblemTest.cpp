#include "kySolverTestUtil.h"
#include "kyTestEnv.h"

#include "common/kySessionLog.h"
#include "solver/kyBlockCholesky.h"
#include "solver/kyMatrixFile.h"
#include "kyFileSizeLimit.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <omp.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace kysolvertest;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray intBytes(const std::vector<int32_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size() * 4));
}

void smallProblem(kyQuadraticProblem& p, uint64_t seed = 5)
{
    Uniform rnd(seed);
    setOperator(p, {randomSpd(5, rnd), randomSpd(3, rnd)});
    setConstraints(p, {{5, 0}, {6, 1}, {7, -1}}, {-0.1, -0.2, 0.3});
    for (int i = 0; i < p.size; ++i)
        p.loads[i] = rnd.range(-4.0, 4.0);
}

// Factor caches read whatever the factors cost (by default factors that
// cost less to compute than to read have no cache).
struct CacheAlwaysRead {
    CacheAlwaysRead() { kyQuadraticProblem::setFactorOpsPerByteRead(0.0); }
    ~CacheAlwaysRead() { kyQuadraticProblem::setFactorOpsPerByteRead(250.0); }
};

} // namespace

TEST(QuadraticProblem, ConstructionAndLookups)
{
    kyQuadraticProblem p;
    EXPECT_EQ(p.netIndex, -1);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.chol, nullptr);
    EXPECT_EQ(p.findConstraint(0, 1), -1);
    setConstraints(p, {{0, 1}, {2, -1}, {0, 1}}, {0, 0, 0});
    EXPECT_EQ(p.findConstraint(0, 1), 0);
    EXPECT_EQ(p.findConstraint(1, 0), -1);
    EXPECT_EQ(p.findConstraint(2, -1), 1);
    std::vector<double> f;
    p.scatterActiveForces(f, 2);
    EXPECT_EQ(f, std::vector<double>(5, 0.0));
    p.activeSet = {2, 0};
    p.activeValues = {1.5, 2.5, 9.0};
    p.scatterActiveForces(f, 0);
    EXPECT_EQ(f[0], 2.5);
    EXPECT_EQ(f[2], 1.5);
    EXPECT_EQ(f[1], 0.0);
}

// The factor files are the matrix files of the factors, byte for byte, and
// they are trusted later only with a matching fingerprint of the blocks.
TEST(QuadraticProblem, FactorFilesAreCheckedAgainstTheirInputs)
{
    CacheAlwaysRead cache;
    const QString dir = kytest::freshDir("qp-factors");
    const QString c = dir + "/_init_chol_0_", i = dir + "/_init_ichol_0_";
    kyQuadraticProblem p;
    smallProblem(p);
    ASSERT_EQ(p.factorizeBlocks(c, i), 0);
    ASSERT_TRUE(p.ensureFullFactors());
    EXPECT_EQ(p.cholFile, c);
    EXPECT_EQ(p.icholFile, i);
    QByteArray expectChol = intBytes({8, -1});
    expectChol += QByteArray(reinterpret_cast<const char*>(p.chol->data.data()), 8 * 44);
    EXPECT_EQ(readAll(c), expectChol);
    QByteArray expectIchol = intBytes({8, 8});
    expectIchol += QByteArray(reinterpret_cast<const char*>(p.ichol->data.data()), 8 * 64);
    EXPECT_EQ(readAll(i), expectIchol);

    // Same blocks: the files are read back bit for bit.
    kyQuadraticProblem q;
    smallProblem(q);
    ASSERT_EQ(q.setFactorFiles(c, i), 0);
    ASSERT_TRUE(q.ensureFullFactors());
    EXPECT_EQ(q.chol->data, p.chol->data);
    EXPECT_EQ(q.ichol->data, p.ichol->data);

    // Other blocks of the same size: the stale cache is rebuilt.
    kyQuadraticProblem r;
    smallProblem(r, 99);
    ASSERT_EQ(r.setFactorFiles(c, i), 0);
    ASSERT_TRUE(r.ensureFullFactors());
    EXPECT_NE(r.chol->data, p.chol->data);
    std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(8));
    ASSERT_EQ(blockCholesky(r.blockSizes, r.blocks, *L), 0);
    EXPECT_EQ(r.chol->data, L->data);
    EXPECT_EQ(readAll(c).mid(8), QByteArray(reinterpret_cast<const char*>(L->data.data()), 8 * 44));

    // A truncated file or a wrong header is not trusted either.
    writeAll(i, readAll(i).left(100));
    kyQuadraticProblem s;
    smallProblem(s, 99);
    ASSERT_EQ(s.setFactorFiles(c, i), 0);
    ASSERT_TRUE(s.ensureFullFactors());
    EXPECT_EQ(readAll(i).size(), 8 + 8 * 64);
    EXPECT_EQ(s.chol->data, L->data);
}

// Factors that cost less to compute than to read get no cache: no open
// would read it. Nothing is written, stale files of the names are removed,
// matching ones are left; a solver that reads the factor file (the
// interior-point preconditioner) has it written first.
TEST(QuadraticProblem, CheapFactorsHaveNoCache)
{
    const QString dir = kytest::freshDir("qp-no-cache");
    const QString c = dir + "/c", i = dir + "/i";
    kyQuadraticProblem p;
    smallProblem(p);
    ASSERT_EQ(p.setFactorFiles(c, i), 0);
    EXPECT_TRUE(p.hasFactors());
    EXPECT_FALSE(QFile::exists(c));
    EXPECT_FALSE(QFile::exists(i));

    // Stale files of other blocks go; matching ones stay as they are.
    kyQuadraticProblem other;
    smallProblem(other, 99);
    ASSERT_EQ(other.factorizeBlocks(c, i), 0);
    ASSERT_TRUE(QFile::exists(c));
    ASSERT_EQ(p.setFactorFiles(c, i), 0);
    EXPECT_FALSE(QFile::exists(c));
    EXPECT_FALSE(QFile::exists(i));
    EXPECT_FALSE(QFile::exists(c + ".fp"));
    ASSERT_EQ(p.factorizeBlocks(c, i), 0);
    const QByteArray written = readAll(i);
    const QDateTime stamp = QFileInfo(i).lastModified();
    kyQuadraticProblem q;
    smallProblem(q);
    ASSERT_EQ(q.setFactorFiles(c, i), 0);
    EXPECT_EQ(QFileInfo(i).lastModified(), stamp);
    EXPECT_EQ(readAll(i), written);

    // One part and one constraint per unknown: the interior-point method on
    // the primal problem reads the factor file.
    Uniform rnd(4);
    kyQuadraticProblem ipm;
    setOperator(ipm, {randomSpd(6, rnd)});
    setConstraints(ipm, {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}},
                   {-0.1, -0.2, 0.1, -0.3, -0.1, 0.2});
    for (int k = 0; k < ipm.size; ++k)
        ipm.loads[k] = rnd.range(-4.0, 4.0);
    ASSERT_EQ(ipm.setFactorFiles(dir + "/ipm_c", dir + "/ipm_i"), 0);
    EXPECT_FALSE(QFile::exists(dir + "/ipm_c"));
    ipm.solveIpm(&ipm, nullptr);
    EXPECT_EQ(ipm.status, 0);
    EXPECT_TRUE(QFile::exists(dir + "/ipm_c"));
}

TEST(QuadraticProblem, FailedFactorisationWritesNoCache)
{
    const QString dir = kytest::freshDir("qp-bad");
    const QString c = dir + "/c", i = dir + "/i";
    kyQuadraticProblem good;
    smallProblem(good);
    ASSERT_EQ(good.factorizeBlocks(c, i), 0);
    ASSERT_TRUE(QFile::exists(c));

    kyQuadraticProblem p;
    smallProblem(p);
    p.blocks[1]->data[8] = -1.0;  // last pivot of block 1 negative
    EXPECT_EQ(p.factorizeBlocks(c, i), 108);
    EXPECT_FALSE(QFile::exists(c));
    EXPECT_FALSE(QFile::exists(i));
    EXPECT_EQ(p.factorStatus, 108);
    p.solveAsm(&p, nullptr, false);
    EXPECT_EQ(p.status, kyStatusFailed);
}

// loadFactors restores the initial factors from the compact form kept in
// memory: nothing is copied while no solve transformed the full layouts,
// they are refilled in place, bit for bit, after one did, and the files on
// disk (a cache) are not consulted.
TEST(QuadraticProblem, LoadFactorsRestoresTheInitialFactors)
{
    const QString dir = kytest::freshDir("qp-restore");
    kyQuadraticProblem p;
    smallProblem(p);
    ASSERT_EQ(p.factorizeBlocks(dir + "/c", dir + "/i"), 0);
    EXPECT_EQ(p.chol, nullptr) << "full layouts are built on demand only";
    const uint64_t generation = p.factorGeneration();
    EXPECT_NE(generation, 0u);
    ASSERT_TRUE(p.loadFactors());
    EXPECT_EQ(p.chol, nullptr);
    EXPECT_EQ(p.fullFactorBuilds(), 0);

    std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(8));
    kyDenseMatrix M(8, 8);
    ASSERT_EQ(blockCholesky(p.blockSizes, p.blocks, *L), 0);
    inverseFactor(p.blockSizes, *L, M);
    ASSERT_TRUE(p.ensureFullFactors());
    EXPECT_EQ(p.fullFactorBuilds(), 1);
    EXPECT_EQ(p.chol->data, L->data);
    EXPECT_EQ(p.ichol->data, M.data);
    ASSERT_TRUE(p.loadFactors());
    EXPECT_EQ(p.fullFactorBuilds(), 1) << "untransformed factors are not copied";

    const double* where = p.ichol->data.data();
    p.solveAsm(&p, nullptr, false);
    ASSERT_EQ(p.status, 0);
    ASSERT_FALSE(p.activeSet.empty());
    // The solve leaves the factors as they were; changed ones are restored.
    EXPECT_EQ(p.chol->data, L->data);
    EXPECT_EQ(p.ichol->data, M.data);
    p.chol->data[0] += 1.0;
    p.ichol->data[1] += 1.0;
    p.markFactorsTransformed();
    ASSERT_TRUE(p.loadFactors());
    EXPECT_EQ(p.fullFactorBuilds(), 2);
    EXPECT_EQ(p.ichol->data.data(), where);
    EXPECT_EQ(p.chol->data, L->data);
    EXPECT_EQ(p.ichol->data, M.data);
    EXPECT_EQ(p.factorGeneration(), generation);

    // A replaced or missing cache file changes nothing in memory.
    kyDenseMatrix other(8, 8);
    other.data.assign(64, 0.5);
    ASSERT_TRUE(other.writeToFile(dir + "/i"));
    QFile::remove(dir + "/c");
    p.solveAsm(&p, nullptr, false);
    ASSERT_TRUE(p.loadFactors());
    EXPECT_EQ(p.chol->data, L->data);
    EXPECT_EQ(p.ichol->data, M.data);

    // Without factors in memory the files are read, and a missing one
    // leaves the problem without factors.
    kyQuadraticProblem q;
    smallProblem(q);
    q.cholFile = dir + "/c";
    q.icholFile = dir + "/i";
    EXPECT_FALSE(q.loadFactors());
    EXPECT_FALSE(q.hasFactors());
}

// The active-set solves work on the flexibility of the compact form: they
// build no full layouts and answer exactly as with the full layouts present.
// A problem that has only full layouts (a state read without the compact
// form) solves from them.
TEST(QuadraticProblem, ActiveSetSolvesBuildNoFullLayouts)
{
    const QString dir = kytest::freshDir("qp-no-full");
    kyQuadraticProblem p, q;
    smallProblem(p);
    smallProblem(q);
    ASSERT_EQ(p.factorizeBlocks(dir + "/pc", dir + "/pi"), 0);
    ASSERT_EQ(q.factorizeBlocks(dir + "/qc", dir + "/qi"), 0);
    ASSERT_TRUE(q.ensureFullFactors());
    const int64_t compactBytes = p.factorBytes();
    p.solveAsm(&p, nullptr, false);
    q.solveAsm(&q, nullptr, false);
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(q.status, 0);
    ASSERT_FALSE(p.activeSet.empty());
    EXPECT_EQ(p.chol, nullptr);
    EXPECT_EQ(p.ichol, nullptr);
    EXPECT_EQ(p.fullFactorBuilds(), 0);
    EXPECT_EQ(p.factorBytes(), compactBytes);
    EXPECT_EQ(p.solution, q.solution);
    EXPECT_EQ(p.activeSet, q.activeSet);
    EXPECT_EQ(p.forces, q.forces);

    kyPairList pairs = p.pairs;
    std::vector<double> rhs = p.gaps;
    pairs.push_back({2, -1});
    rhs.push_back(0.4);
    p.solveWithExtraConstraints(&p, nullptr, 1, pairs, pairs, rhs, rhs, 0, false);
    q.solveWithExtraConstraints(&q, nullptr, 1, pairs, pairs, rhs, rhs, 0, false);
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(q.status, 0);
    EXPECT_EQ(p.chol, nullptr);
    EXPECT_EQ(p.fullFactorBuilds(), 0);
    EXPECT_GE(p.solution[2], 0.4 - 1e-12);
    EXPECT_EQ(p.solution, q.solution);
    EXPECT_EQ(p.forces, q.forces);

    p.solveAsm(&p, nullptr, false);
    ASSERT_TRUE(p.saveState(dir + "/cc", dir + "/ci", dir + "/ca", dir + "/cr"));
    // The state's factors are the initial ones: no factor file is written,
    // and another problem of the same blocks takes its own for them.
    EXPECT_FALSE(QFile::exists(dir + "/cc"));
    EXPECT_FALSE(QFile::exists(dir + "/ci"));
    kyQuadraticProblem r;
    smallProblem(r);
    ASSERT_EQ(r.factorizeBlocks(dir + "/rc", dir + "/ri"), 0);
    ASSERT_TRUE(r.loadState(dir + "/cc", dir + "/ci", dir + "/ca", dir + "/cr"));
    EXPECT_EQ(r.ichol, nullptr);
    r.solveAsm(&r, nullptr, false);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.activeSet, p.activeSet);
    for (int i = 0; i < r.size; ++i)
        EXPECT_NEAR(r.solution[i], p.solution[i], 1e-12 * (1.0 + std::fabs(p.solution[i]))) << i;
}

TEST(QuadraticProblem, StateFilesRoundTrip)
{
    const QString dir = kytest::freshDir("qp-state");
    kyQuadraticProblem p;
    smallProblem(p);
    ASSERT_EQ(p.factorizeBlocks(dir + "/ic", dir + "/ii"), 0);
    p.solveAsm(&p, nullptr, false);
    ASSERT_EQ(p.status, 0);
    ASSERT_FALSE(p.activeSet.empty());
    EXPECT_EQ(p.chol, nullptr) << "the solve builds no full layouts";
    ASSERT_TRUE(p.ensureFullFactors());
    ASSERT_TRUE(p.saveState(dir + "/cc", dir + "/ci", dir + "/ca", dir + "/cr"));
    EXPECT_EQ(p.currActFile, dir + "/ca");
    const int q = static_cast<int>(p.activeSet.size());
    std::vector<int32_t> act{q};
    act.insert(act.end(), p.activeSet.begin(), p.activeSet.end());
    EXPECT_EQ(readAll(dir + "/ca"), intBytes(act));
    EXPECT_EQ(readAll(dir + "/cr"),
              QByteArray(reinterpret_cast<const char*>(p.activeValues.data()), 8 * q));
    // The factors are the initial ones: not written again.
    EXPECT_FALSE(QFile::exists(dir + "/cc"));
    EXPECT_FALSE(QFile::exists(dir + "/ci"));

    const std::vector<int> activeSet = p.activeSet;
    const std::vector<double> values(p.activeValues.begin(), p.activeValues.begin() + q);
    const std::vector<double> L = p.chol->data, Q = p.ichol->data;
    p.activeSet.clear();
    std::fill(p.activeValues.begin(), p.activeValues.end(), 0.0);
    ASSERT_TRUE(p.loadFactors());
    ASSERT_TRUE(p.loadState("", "", "", ""));
    EXPECT_EQ(p.activeSet, activeSet);
    EXPECT_EQ(std::vector<double>(p.activeValues.begin(), p.activeValues.begin() + q), values);
    EXPECT_EQ(p.chol->data, L);
    EXPECT_EQ(p.ichol->data, Q);

    // Transformed factors are written, byte for byte, and read back.
    p.ichol->data[3] += 0.5;
    p.markFactorsTransformed();
    const std::vector<double> changed = p.ichol->data;
    ASSERT_TRUE(p.saveState("", "", "", ""));
    EXPECT_EQ(readAll(dir + "/ci").mid(8), QByteArray(reinterpret_cast<const char*>(changed.data()), 8 * 64));
    ASSERT_TRUE(p.loadFactors());
    EXPECT_EQ(p.ichol->data, Q);
    ASSERT_TRUE(p.loadState("", "", "", ""));
    EXPECT_EQ(p.ichol->data, changed);
}

// A state that cannot be written whole is not written at all.
TEST(QuadraticProblem, SaveStateWritesAllOrNothing)
{
    const QString dir = kytest::freshDir("qp-state-fail");
    kyQuadraticProblem p;
    smallProblem(p);
    ASSERT_EQ(p.factorizeBlocks(dir + "/ic", dir + "/ii"), 0);
    EXPECT_FALSE(p.saveState(dir + "/cc", dir + "/ci", dir + "/missing/ca", dir + "/cr"));
    EXPECT_FALSE(QFile::exists(dir + "/cc"));
    EXPECT_FALSE(QFile::exists(dir + "/ci"));
    EXPECT_FALSE(QFile::exists(dir + "/cr"));
    EXPECT_TRUE(p.currActFile.isEmpty());
    EXPECT_TRUE(p.currCholFile.isEmpty());
}

// Counts and indices from the state files are bounded; a rejected state
// changes nothing.
TEST(QuadraticProblem, LoadStateRejectsDamagedFiles)
{
    const QString dir = kytest::freshDir("qp-state-bad");
    kyQuadraticProblem p;
    smallProblem(p);
    ASSERT_EQ(p.factorizeBlocks(dir + "/ic", dir + "/ii"), 0);
    p.activeSet = {1};
    p.activeValues = {2.0, 0, 0};
    ASSERT_TRUE(p.saveState(dir + "/cc", dir + "/ci", dir + "/ca", dir + "/cr"));
    const QByteArray goodResid = readAll(dir + "/cr");
    struct Case {
        const char* name;
        QByteArray act;
        QByteArray resid;
    };
    const QByteArray d8(8, '\0');
    const Case cases[] = {
        {"count beyond m", intBytes({4, 0, 1, 2, 0}), d8 + d8 + d8 + d8},
        {"negative count", intBytes({-1}), QByteArray()},
        {"index beyond m", intBytes({1, 3}), d8},
        {"negative index", intBytes({1, -2}), d8},
        {"index twice", intBytes({2, 1, 1}), d8 + d8},
        {"short list", intBytes({2, 1}), d8 + d8},
        {"short multipliers", intBytes({2, 0, 1}), d8},
        {"empty file", QByteArray(), QByteArray()},
    };
    for (const Case& c : cases) {
        writeAll(dir + "/ca", c.act);
        writeAll(dir + "/cr", c.resid);
        p.activeSet = {2};
        EXPECT_FALSE(p.loadState("", "", "", "")) << c.name;
        EXPECT_EQ(p.activeSet, std::vector<int>{2}) << c.name;
    }
    // A factor file of another size is refused as well (read by a problem
    // for which the state is not its own).
    writeAll(dir + "/ca", intBytes({1, 1}));
    writeAll(dir + "/cr", goodResid);
    kyQuadraticProblem q;
    smallProblem(q);
    ASSERT_EQ(q.factorizeBlocks(dir + "/qc", dir + "/qi"), 0);
    ASSERT_TRUE(q.loadState(dir + "/cc", dir + "/ci", dir + "/ca", dir + "/cr"));
    writeAll(dir + "/ci", QByteArray(200, '\0'));
    q.activeSet = {2};
    EXPECT_FALSE(q.loadState(dir + "/cc", dir + "/ci", dir + "/ca", dir + "/cr"));
    EXPECT_EQ(q.activeSet, std::vector<int>{2});
}

TEST(QuadraticProblem, ResidualAndDisplacements)
{
    kyQuadraticProblem p;
    setOperator(p, {chainStiffness(2, 1.0, 1.0)});
    setConstraints(p, {{0, -1}}, {1.0});
    // A feasible, complementary, stationary point: K x + f = N u with
    // x = (1, 0.5) and u = 2.5 at constraint 0.
    p.solution = {1.0, 0.5};
    // K = [[2, -1], [-1, 2]]: K x = (1.5, 0); f = N u - K x = (1, 0).
    p.loads = {1.0, 0.0};
    std::vector<double> u{2.5};
    EXPECT_NEAR(p.computeResidual(p.pairs, p.gaps, p.solution, &u, 0), 0.0, 1e-15);
    // A violated constraint with slack -0.25 gives at least 0.25.
    p.solution = {0.75, 0.5};
    std::vector<double> zero{0.0};
    EXPECT_GE(p.computeResidual(p.pairs, p.gaps, p.solution, &zero, 0), 0.25);

    // Dual record: with all forces 0, x = -F f.
    kyQuadraticProblem d;
    d.dualFlag = 1;
    d.size = 1;
    d.primalSize = 2;
    d.primalBlockSizes = {2};
    kyDenseMatrix* F = new kyDenseMatrix(2, 2);
    F->data = {2.0 / 3, 1.0 / 3, 1.0 / 3, 2.0 / 3};
    d.flexBlocks = {F};
    std::vector<double> x;
    d.forcesToDisplacements(p.pairs, zero, std::vector<double>{3.0, 0.0}, 1.0, x, 0);
    EXPECT_NEAR(x[0], -2.0, 1e-15);
    EXPECT_NEAR(x[1], -1.0, 1e-15);
}

// The displacements of a dual solve come out bit for bit as a plain serial
// sweep over the lower triangles gives them, whatever the threads: blocks
// above and below the parallel threshold, sizes that leave partial row
// groups, an upper triangle that must not be read, a scale a != 1; with
// loads everywhere, and with loads at a few unknowns (some of them -0, a
// zero force among the others), where blocks are summed over their
// non-zero entries only.
TEST(QuadraticProblem, DualDisplacementsEqualTheSerialSweep)
{
    for (const bool fewLoads : {false, true}) {
        SCOPED_TRACE(fewLoads ? "loads at a few unknowns" : "loads everywhere");
        Uniform rnd(11);
        kyQuadraticProblem d;
        d.dualFlag = 1;
        d.primalBlockSizes = {301, 7, 789};
        d.primalSize = 1097;
        for (int s : d.primalBlockSizes) {
            kyDenseMatrix* F = new kyDenseMatrix(s, s);
            for (double& v : F->data)
                v = rnd.range(-1.0, 1.0);
            d.flexBlocks.push_back(F);
        }
        kyPairList pairs;
        std::vector<double> forces, loads(1097);
        for (int k = 0; k < 120; ++k) {
            pairs.emplace_back(int(rnd.range(0.0, 1096.0)), k % 3 == 0 ? -1 : int(rnd.range(0.0, 1096.0)));
            forces.push_back(rnd.range(0.0, 2.0));
        }
        d.size = static_cast<int>(pairs.size());
        for (double& f : loads)
            f = rnd.range(-3.0, 3.0);
        if (fewLoads) {
            for (size_t i = 0; i < loads.size(); ++i)
                if (i % 37 != 0)
                    loads[i] = i % 5 == 0 ? -0.0 : 0.0;
            forces[4] = 0.0;
        }
        const double a = 0.37;

        std::vector<double> v(1097), expected(1097);
        for (int i = 0; i < 1097; ++i)
            v[i] = loads[i] / a;
        for (size_t k = 0; k < pairs.size(); ++k) {
            if (pairs[k].first >= 0)
                v[pairs[k].first] -= forces[k];
            if (pairs[k].second >= 0)
                v[pairs[k].second] += forces[k];
        }
        int64_t o = 0;
        for (size_t b = 0; b < d.flexBlocks.size(); ++b) {
            const kyDenseMatrix* F = d.flexBlocks[b];
            const int64_t s = d.primalBlockSizes[b];
            for (int64_t i = 0; i < s; ++i) {
                const double* row = F->data.data() + i * F->cols;
                expected[o + i] = 0.0;
                for (int64_t j = 0; j < i; ++j) {
                    expected[o + i] -= row[j] * v[o + j] * a;
                    expected[o + j] -= row[j] * v[o + i] * a;
                }
                expected[o + i] -= row[i] * v[o + i] * a;
            }
            o += s;
        }
        const int threads = omp_get_max_threads();
        for (int t : {1, threads}) {
            omp_set_num_threads(t);
            std::vector<double> x(3, 5.0);
            d.forcesToDisplacements(pairs, forces, loads, a, x, 0);
            ASSERT_EQ(x.size(), expected.size());
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ(std::memcmp(&x[i], &expected[i], sizeof(double)), 0)
                    << "entry " << i << ", " << t << " threads";
        }
        omp_set_num_threads(threads);
    }
}

// A refine-last read of the state this problem wrote leaves full layouts
// that no solve changed as they are (no copy of the factors); transformed
// ones are refilled from the compact form.
TEST(QuadraticProblem, LoadStateCopiesOnlyTransformedFactors)
{
    const QString dir = kytest::freshDir("qp-state-untouched");
    kyQuadraticProblem p;
    smallProblem(p);
    ASSERT_EQ(p.factorizeBlocks(dir + "/ic", dir + "/ii"), 0);
    p.solveAsm(&p, nullptr, false);
    ASSERT_EQ(p.status, 0);
    ASSERT_TRUE(p.ensureFullFactors());
    const std::vector<double> L = p.chol->data, Q = p.ichol->data;
    const std::vector<int> active = p.activeSet;
    ASSERT_TRUE(p.saveState(dir + "/cc", dir + "/ci", dir + "/ca", dir + "/cr"));
    const int64_t builds = p.fullFactorBuilds();

    p.activeSet.clear();
    ASSERT_TRUE(p.loadState("", "", "", ""));
    EXPECT_EQ(p.fullFactorBuilds(), builds);
    EXPECT_EQ(p.activeSet, active);
    EXPECT_EQ(p.chol->data, L);
    EXPECT_EQ(p.ichol->data, Q);
    p.solveAsm(&p, nullptr, true);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.asmIterations, 0);

    p.ichol->data[3] += 1.0;
    p.markFactorsTransformed();
    ASSERT_TRUE(p.loadState("", "", "", ""));
    EXPECT_EQ(p.fullFactorBuilds(), builds + 1);
    EXPECT_EQ(p.ichol->data, Q);
}

TEST(QuadraticProblem, CachedMatricesOnlyForDualAndRelativeProblems)
{
    const QString dir = kytest::freshDir("qp-cached");
    kyQuadraticProblem primal;
    primal.matrixFile = dir + "/m";
    EXPECT_FALSE(primal.loadCachedMatrices());
    EXPECT_TRUE(primal.blocks.empty());

    kyQuadraticProblem rel;
    rel.relativeKind = 1;
    rel.size = rel.cnum = 2;
    rel.matrixFile = dir + "/rel_matr_";
    kyDenseMatrix a(2, 2);
    a.data = {2, 1, 1, 2};
    ASSERT_TRUE(a.writeToFile(rel.matrixFile));
    EXPECT_FALSE(rel.loadCachedMatrices());  // correction file missing
    ASSERT_TRUE(a.writeToFile(rel.matrixFile + "1_"));
    kyQuadraticProblem full;
    setOperator(full, {new kyDenseMatrix(a)});
    ASSERT_EQ(full.factorizeBlocks(dir + "/rc", dir + "/ri"), 0);
    ASSERT_TRUE(full.ensureFullFactors());
    rel.cholFile = dir + "/rc";
    rel.icholFile = dir + "/ri";
    rel.blockSizes = {2};
    EXPECT_TRUE(rel.loadCachedMatrices());
    ASSERT_EQ(rel.blocks.size(), 2u);
    EXPECT_EQ(rel.blocks[1]->data, a.data);
    ASSERT_TRUE(rel.ensureFullFactors());
    EXPECT_EQ(rel.chol->data, full.chol->data);
    rel.clearMatrices();
    EXPECT_TRUE(rel.blocks.empty());
    EXPECT_EQ(rel.chol, nullptr);
    EXPECT_FALSE(rel.hasFactors());
}

// Large factors are written in the background from copies of the diagonal
// blocks: the files and the restored factors are still exactly the factors,
// a reader of the same names waits for them, and a rebuild replaces them.
TEST(QuadraticProblem, LargeFactorFilesWrittenInTheBackground)
{
    CacheAlwaysRead cache;
    const QString dir = kytest::freshDir("qp-large");
    const QString c = dir + "/c", i = dir + "/i";
    auto fill = [](kyQuadraticProblem& p, double foundation) {
        setOperator(p, {chainStiffness(600, 50.0, foundation), chainStiffness(500, 40.0, 2.0),
                        chainStiffness(3, 10.0, 1.0)});
        kyPairList pairs;
        std::vector<double> gaps;
        for (int k = 0; k < 500; k += 7) {
            pairs.push_back({600 + k, k});
            gaps.push_back(-0.01 * (k % 5));
        }
        pairs.push_back({1100, -1});
        gaps.push_back(0.2);
        setConstraints(p, pairs, gaps);
        for (int k = 0; k < 500; k += 11) {
            p.loads[600 + k] = 5.0;
            p.loads[k] = -5.0;
        }
    };
    kyQuadraticProblem p;
    fill(p, 1.0);
    ASSERT_EQ(p.factorizeBlocks(c, i), 0);
    ASSERT_TRUE(p.ensureFullFactors());
    const std::vector<double> L0 = p.chol->data, Q0 = p.ichol->data;

    // Another reader of the files waits for them and trusts them.
    kyQuadraticProblem q;
    fill(q, 1.0);
    ASSERT_EQ(q.setFactorFiles(c, i), 0);
    ASSERT_TRUE(q.ensureFullFactors());
    EXPECT_EQ(q.chol->data, L0);
    EXPECT_EQ(q.ichol->data, Q0);

    p.solveAsm(&p, nullptr, false);
    ASSERT_EQ(p.status, 0);
    ASSERT_FALSE(p.activeSet.empty());
    // The solve leaves the factors as they were; changed ones are restored.
    EXPECT_EQ(p.chol->data, L0);
    EXPECT_EQ(p.ichol->data, Q0);
    p.chol->data[0] += 1.0;
    p.ichol->data[1] += 1.0;
    p.markFactorsTransformed();
    ASSERT_TRUE(p.loadFactors());
    EXPECT_EQ(p.chol->data, L0);
    EXPECT_EQ(p.ichol->data, Q0);

    // Other blocks: the stale files are rebuilt and hold the new factors.
    kyQuadraticProblem r;
    fill(r, 3.0);
    ASSERT_EQ(r.setFactorFiles(c, i), 0);
    ASSERT_TRUE(r.ensureFullFactors());
    EXPECT_NE(r.chol->data, L0);
    const std::vector<double> L1 = r.chol->data, Q1 = r.ichol->data;
    r.waitForFactorFiles();
    kyDenseMatrix fileL(1103, 1103);
    fileL.data.assign(static_cast<size_t>(kyDenseMatrix::packedCount(1103)), -1.0);
    ASSERT_TRUE(fileL.readFromFile(c));
    EXPECT_EQ(fileL.data, L1);
    kyDenseMatrix fileQ(1103, 1103);
    ASSERT_TRUE(fileQ.readFromFile(i));
    EXPECT_EQ(fileQ.data, Q1);
}

// The initial state written on a thread of its own: the active set and
// multipliers as a plain saveState of the same state writes them, no factor
// files (the initial factors are not written again; stale files of those
// names go), a reader of the names waits for them, and files that already
// hold the state are not written again.
TEST(QuadraticProblem, InitialStateWrittenInTheBackground)
{
    const QString dir = kytest::freshDir("qp-initial-state");
    kyQuadraticProblem p;
    setOperator(p, {chainStiffness(150, 50.0, 1.0), chainStiffness(120, 40.0, 2.0)});
    setConstraints(p, {{150, 0}, {200, 50}, {269, -1}}, {-0.01, -0.02, 0.3});
    p.loads[170] = 5.0;
    p.loads[20] = -5.0;
    ASSERT_EQ(p.factorizeBlocks(dir + "/ic", dir + "/ii"), 0);
    ASSERT_TRUE(p.saveState(dir + "/sc", dir + "/si", dir + "/sa", dir + "/sr"));
    const QString names[4] = {dir + "/cc", dir + "/ci", dir + "/ca", dir + "/cr"};
    writeAll(names[0], "stale");
    writeAll(names[1], "stale");
    ASSERT_TRUE(p.saveInitialState(names[0], names[1], names[2], names[3]));
    EXPECT_EQ(p.currCholFile, names[0]);
    // A reader of a pending name waits for the whole file.
    kyQuadraticProblem r;
    setOperator(r, {chainStiffness(150, 50.0, 1.0), chainStiffness(120, 40.0, 2.0)});
    setConstraints(r, {{150, 0}, {200, 50}, {269, -1}}, {-0.01, -0.02, 0.3});
    ASSERT_EQ(r.setFactorFiles(dir + "/ic", dir + "/ii"), 0);
    ASSERT_TRUE(r.loadState(names[0], names[1], names[2], names[3]));
    ASSERT_TRUE(p.waitForStateFiles());
    EXPECT_FALSE(QFile::exists(names[0]));
    EXPECT_FALSE(QFile::exists(names[1]));
    EXPECT_FALSE(QFile::exists(dir + "/sc"));
    EXPECT_FALSE(QFile::exists(dir + "/si"));
    EXPECT_EQ(readAll(names[2]), readAll(dir + "/sa"));
    EXPECT_EQ(readAll(names[3]), readAll(dir + "/sr"));

    // A solve, then its state saved under the current names: it replaces the
    // initial state and loads back.
    p.solveAsm(&p, nullptr, false);
    ASSERT_EQ(p.status, 0);
    ASSERT_FALSE(p.activeSet.empty());
    const std::vector<int> active = p.activeSet;
    ASSERT_TRUE(p.saveState("", "", "", ""));
    p.activeSet.clear();
    ASSERT_TRUE(p.loadState("", "", "", ""));
    EXPECT_EQ(p.activeSet, active);

    // Unchanged initial state: the files are left alone.
    kyQuadraticProblem q;
    setOperator(q, {chainStiffness(150, 50.0, 1.0), chainStiffness(120, 40.0, 2.0)});
    setConstraints(q, {{150, 0}, {200, 50}, {269, -1}}, {-0.01, -0.02, 0.3});
    ASSERT_EQ(q.setFactorFiles(dir + "/ic", dir + "/ii"), 0);
    ASSERT_TRUE(q.saveInitialState(names[0], names[1], names[2], names[3]));
    ASSERT_TRUE(q.waitForStateFiles());
    // A rewrite goes through a rename: a new inode.
    auto inode = [](const QString& name) {
        struct stat st;
        return ::stat(QFile::encodeName(name).constData(), &st) == 0 ? static_cast<int64_t>(st.st_ino) : -1;
    };
    int64_t before[4];
    for (int k = 2; k < 4; ++k)
        before[k] = inode(names[k]);
    ASSERT_TRUE(q.saveInitialState(names[0], names[1], names[2], names[3]));
    ASSERT_TRUE(q.waitForStateFiles());
    for (int k = 2; k < 4; ++k)
        EXPECT_EQ(inode(names[k]), before[k]) << k;
    EXPECT_EQ(readAll(names[2]), readAll(dir + "/sa"));
}

// A background state write that fails is reported when it is waited for:
// the errors go to the session log and the names are dropped, so a later
// save under the current names fails as after a failed saveState.
TEST(QuadraticProblem, FailedBackgroundStateWriteIsReported)
{
    const QString dir = kytest::freshDir("qp-initial-state-fail");
    sessionLog.setFolder(dir);
    kyQuadraticProblem p;
    smallProblem(p);
    ASSERT_EQ(p.factorizeBlocks(dir + "/ic", dir + "/ii"), 0);
    const QString missing = dir + "/missing/ca";
    ASSERT_TRUE(p.saveInitialState(dir + "/cc", dir + "/ci", missing, dir + "/cr"));
    EXPECT_FALSE(p.waitForStateFiles());
    EXPECT_TRUE(p.currCholFile.isEmpty());
    EXPECT_TRUE(p.currActFile.isEmpty());
    EXPECT_FALSE(QFile::exists(dir + "/cc"));
    EXPECT_FALSE(QFile::exists(dir + "/cr"));
    EXPECT_FALSE(p.saveState("", "", "", ""));
    EXPECT_FALSE(p.loadState("", "", "", ""));
    const QString log = QString::fromLatin1(readAll(sessionLog.getFilePath()));
    EXPECT_TRUE(log.contains(missing)) << log.toStdString();
    EXPECT_TRUE(log.contains("The solver state could not be saved")) << log.toStdString();
    // Reported once: a second wait has nothing left to report.
    EXPECT_TRUE(p.waitForStateFiles());
}

// A matching factor cache is not read when computing is cheaper: the
// factors computed stand for the files (equal to them bit for bit) and the
// blocks' inverses come from the inverse factor with the same operations as
// a separate inversion.
TEST(QuadraticProblem, MatchingCacheAndFlexibilityFromTheFactors)
{
    const QString dir = kytest::freshDir("qp-cache-memory");
    Uniform rnd(11);
    auto fill = [&rnd](kyQuadraticProblem& p) {
        setOperator(p, {chainStiffness(260, 50.0, 1.0), randomSpd(40, rnd)});
        setConstraints(p, {{260, 0}, {280, 10}}, {-0.01, -0.02});
    };
    kyQuadraticProblem p;
    fill(p);
    ASSERT_EQ(p.factorizeBlocks(dir + "/c", dir + "/i"), 0);
    p.waitForFactorFiles();
    const QDateTime stamp = QFileInfo(dir + "/i").lastModified();
    kyQuadraticProblem q;
    rnd = Uniform(11);
    fill(q);
    ASSERT_EQ(q.setFactorFiles(dir + "/c", dir + "/i"), 0);
    ASSERT_TRUE(q.ensureFullFactors());
    EXPECT_EQ(QFileInfo(dir + "/i").lastModified(), stamp);
    kyDenseMatrix fileL(300, 300), fileQ(300, 300);
    fileL.data.assign(static_cast<size_t>(kyDenseMatrix::packedCount(300)), -1.0);
    ASSERT_TRUE(fileL.readFromFile(dir + "/c"));
    ASSERT_TRUE(fileQ.readFromFile(dir + "/i"));
    EXPECT_EQ(q.chol->data, fileL.data);
    EXPECT_EQ(q.ichol->data, fileQ.data);
    for (int b = 0; b < 2; ++b) {
        const int s = q.blockSizes[b];
        kyDenseMatrix fromFactors(s, s), inverted(s, s), fromLive(s, s);
        ASSERT_TRUE(q.flexibilityFromFactors(b, fromFactors));
        ASSERT_EQ(invertSpdMatrix(s, *q.blocks[b], inverted), 0);
        EXPECT_EQ(fromFactors.data, inverted.data) << "block " << b;
        ASSERT_TRUE(q.flexibilityFromInverseFactor(b, fromLive));
        EXPECT_EQ(fromLive.data, inverted.data) << "block " << b;
    }
    kyDenseMatrix wrongSize(5, 5);
    EXPECT_FALSE(q.flexibilityFromFactors(0, wrongSize));
    EXPECT_FALSE(q.flexibilityFromFactors(2, wrongSize));
    EXPECT_FALSE(q.flexibilityFromInverseFactor(0, wrongSize));
    EXPECT_FALSE(q.flexibilityFromInverseFactor(2, wrongSize));
}

namespace {

// Two chains of order 270 (past the order written in the background) with
// three contact rows.
void backgroundSizedProblem(kyQuadraticProblem& p, double load)
{
    setOperator(p, {chainStiffness(150, 50.0, 1.0), chainStiffness(120, 40.0, 2.0)});
    setConstraints(p, {{150, 0}, {200, 50}, {269, -1}}, {-0.01, -0.02, 0.3});
    p.loads[170] = load;
    p.loads[20] = -load;
}

} // namespace

// The state after a solve written on a thread of its own: the files hold
// what a plain saveState of that state writes even when the factors change
// at once (the next solve), and a read of the current names right after the
// start gets the new state, not the one the names held before.
TEST(QuadraticProblem, SolvedStateWrittenInTheBackground)
{
    const QString dir = kytest::freshDir("qp-solved-state");
    kyQuadraticProblem p;
    backgroundSizedProblem(p, 5.0);
    ASSERT_EQ(p.factorizeBlocks(dir + "/ic", dir + "/ii"), 0);
    const QString names[4] = {dir + "/cc", dir + "/ci", dir + "/ca", dir + "/cr"};
    // An older state under the names.
    ASSERT_TRUE(p.saveState(names[0], names[1], names[2], names[3]));
    const QByteArray oldAct = readAll(names[2]);

    p.solveAsm(&p, nullptr, false);
    ASSERT_EQ(p.status, 0);
    ASSERT_FALSE(p.activeSet.empty());
    ASSERT_TRUE(p.saveState(dir + "/sc", dir + "/si", dir + "/sa", dir + "/sr"));
    const std::vector<int> active = p.activeSet;
    ASSERT_TRUE(p.ensureFullFactors());
    const std::vector<double> L = p.chol->data, Q = p.ichol->data;
    ASSERT_TRUE(p.saveStateInBackground(names[0], names[1], names[2], names[3]));
    EXPECT_EQ(p.currCholFile, names[0]);
    // The next solve changes the factors and the set while the write may
    // still run.
    std::fill(p.chol->data.begin(), p.chol->data.end(), 7.0);
    std::fill(p.ichol->data.begin(), p.ichol->data.end(), 7.0);
    p.markFactorsTransformed();
    p.activeSet.clear();
    ASSERT_TRUE(p.loadState("", "", "", ""));
    EXPECT_EQ(p.activeSet, active);
    EXPECT_EQ(p.chol->data, L);
    EXPECT_EQ(p.ichol->data, Q);
    ASSERT_TRUE(p.waitForStateFiles());
    const char* plain[4] = {"/sc", "/si", "/sa", "/sr"};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(readAll(names[k]), readAll(dir + plain[k])) << plain[k];
    EXPECT_NE(readAll(names[2]), oldAct);

    // A small state is written at once.
    kyQuadraticProblem s;
    smallProblem(s);
    ASSERT_EQ(s.factorizeBlocks(dir + "/sic", dir + "/sii"), 0);
    ASSERT_TRUE(s.saveStateInBackground(dir + "/tc", dir + "/ti", dir + "/ta", dir + "/tr"));
    EXPECT_TRUE(QFile::exists(dir + "/tr"));
    EXPECT_FALSE(s.saveStateInBackground(dir + "/tc", dir + "/ti", dir + "/missing/ta", dir + "/tr"));
}

// A background write of the solved state that fails (here: a full disk)
// leaves the older files whole but drops the names, so the next read of the
// current state fails instead of taking the older state for the new one.
TEST(QuadraticProblem, FailedSolvedStateWriteDropsTheNames)
{
    const QString dir = kytest::freshDir("qp-solved-state-fail");
    sessionLog.setFolder(dir);
    kyQuadraticProblem p;
    backgroundSizedProblem(p, 5.0);
    ASSERT_EQ(p.factorizeBlocks(dir + "/ic", dir + "/ii"), 0);
    const QString names[4] = {dir + "/cc", dir + "/ci", dir + "/ca", dir + "/cr"};
    ASSERT_TRUE(p.saveState(names[0], names[1], names[2], names[3]));
    const QByteArray oldChol = readAll(names[0]);
    p.solveAsm(&p, nullptr, false);
    ASSERT_EQ(p.status, 0);
    // Factors changed since (as the free part's loop changes them), so the
    // state write has the factors to write.
    ASSERT_TRUE(p.ensureFullFactors());
    p.chol->data[0] += 1.0;
    p.markFactorsTransformed();
    {
        kyFileSizeLimit limit(4096);
        if (!limit.active())
            GTEST_SKIP() << "the file size limit cannot be set";
        ASSERT_TRUE(p.saveStateInBackground("", "", "", ""));
        EXPECT_FALSE(p.waitForStateFiles());
    }
    EXPECT_TRUE(p.currCholFile.isEmpty());
    EXPECT_TRUE(p.currResidFile.isEmpty());
    EXPECT_EQ(readAll(names[0]), oldChol);
    EXPECT_FALSE(p.loadState("", "", "", ""));
    const QString log = QString::fromLatin1(readAll(sessionLog.getFilePath()));
    EXPECT_TRUE(log.contains("The solver state could not be saved")) << log.toStdString();
    // Reported once.
    EXPECT_TRUE(p.waitForStateFiles());
}

namespace {

// The factor files in the full layouts, as the full-layout kernels give
// them: header, packed factor with its zero working row; header, n x n
// inverse factor.
void fullLayoutFiles(const kyQuadraticProblem& p, QByteArray& cholBytes, QByteArray& icholBytes)
{
    const int n = p.size;
    std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
    kyDenseMatrix M(n, n);
    ASSERT_EQ(blockCholesky(p.blockSizes, p.blocks, *L), 0);
    inverseFactor(p.blockSizes, *L, M);
    cholBytes = intBytes({n, -1})
                + QByteArray(reinterpret_cast<const char*>(L->data.data()), int(8 * L->elementCount()));
    icholBytes = intBytes({n, n})
                 + QByteArray(reinterpret_cast<const char*>(M.data.data()), int(8 * M.elementCount()));
}

void putDouble(QByteArray& bytes, int64_t index, double v)
{
    memcpy(bytes.data() + 8 + 8 * index, &v, 8);
}

} // namespace

// Factor files and state files written from the compact form hold the full
// layouts byte for byte, and they read back into the same factors, for one
// block, blocks of different sizes, and orders on both sides of 256 (files
// written at once and in the background).
TEST(QuadraticProblem, CompactFactorsWriteAndReadTheFullLayouts)
{
    const QString dir = kytest::freshDir("qp-compact-files");
    struct Layout {
        const char* name;
        std::vector<int> sizes;
    };
    const Layout layouts[] = {
        {"one block", {7}},
        {"three blocks", {5, 1, 9}},
        {"one block from 256", {300}},
        {"three blocks from 256", {200, 3, 90}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        Uniform rnd(21);
        auto fill = [&layout](kyQuadraticProblem& p, Uniform& r) {
            std::vector<kyDenseMatrix*> blocks;
            for (int s : layout.sizes)
                blocks.push_back(randomSpd(s, r));
            setOperator(p, blocks);
        };
        kyQuadraticProblem p;
        fill(p, rnd);
        const QString c = dir + "/c_" + layout.name, i = dir + "/i_" + layout.name;
        ASSERT_EQ(p.factorizeBlocks(c, i), 0);
        QByteArray cholBytes, icholBytes;
        fullLayoutFiles(p, cholBytes, icholBytes);
        p.waitForFactorFiles();
        EXPECT_EQ(readAll(c), cholBytes);
        EXPECT_EQ(readAll(i), icholBytes);
        // The state files of transformed factors as well (untransformed ones
        // are the initial factors and not written again).
        ASSERT_TRUE(p.saveState(dir + "/sc", dir + "/si", dir + "/sa", dir + "/sr"));
        EXPECT_FALSE(QFile::exists(dir + "/sc"));
        EXPECT_FALSE(QFile::exists(dir + "/si"));
        EXPECT_EQ(p.chol, nullptr);
        ASSERT_TRUE(p.ensureFullFactors());
        p.markFactorsTransformed();
        ASSERT_TRUE(p.saveState(dir + "/sc", dir + "/si", dir + "/sa", dir + "/sr"));
        EXPECT_EQ(readAll(dir + "/sc"), cholBytes);
        EXPECT_EQ(readAll(dir + "/si"), icholBytes);
        ASSERT_TRUE(p.loadFactors());

        // Read back by a problem without factors in memory.
        kyQuadraticProblem q;
        Uniform again(21);
        fill(q, again);
        q.cholFile = c;
        q.icholFile = i;
        ASSERT_TRUE(q.loadFactors());
        ASSERT_TRUE(q.ensureFullFactors());
        ASSERT_TRUE(p.ensureFullFactors());
        EXPECT_EQ(q.chol->data, p.chol->data);
        EXPECT_EQ(q.ichol->data, p.ichol->data);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(q.ichol->data.data()), int(8 * q.ichol->elementCount())),
                  icholBytes.mid(8));
    }
}

// What must be zero in a factor file (left of a row's block, right of the
// diagonal, the packed factor's working row) is checked when the file is
// read into the compact form: a file with any of them non-zero is refused
// and leaves the problem as it was.
TEST(QuadraticProblem, FactorFileWithEntriesOutsideTheBlocksIsRefused)
{
    const QString dir = kytest::freshDir("qp-compact-zero");
    Uniform rnd(3);
    kyQuadraticProblem p;
    setOperator(p, {randomSpd(4, rnd), randomSpd(2, rnd), randomSpd(3, rnd)});
    ASSERT_EQ(p.factorizeBlocks(dir + "/c", dir + "/i"), 0);
    const QByteArray goodChol = readAll(dir + "/c"), goodIchol = readAll(dir + "/i");
    const int n = 9;
    struct Case {
        const char* name;
        bool inChol;
        int64_t index;
    };
    const Case cases[] = {
        {"packed factor, row 6 left of its block", true, kyDenseMatrix::packedIndex(6, 5)},
        {"packed factor, last row, first column", true, kyDenseMatrix::packedIndex(8, 0)},
        {"packed factor, working row", true, kyDenseMatrix::packedIndex(9, 0) + 4},
        {"inverse factor, row 5 left of its block", false, 5 * n + 0},
        {"inverse factor, above the diagonal in a block", false, 0 * n + 1},
        {"inverse factor, right of the last block's rows", false, 3 * n + 8},
    };
    for (const Case& k : cases) {
        QByteArray c = goodChol, i = goodIchol;
        putDouble(k.inChol ? c : i, k.index, 1e-300);
        writeAll(dir + "/c", c);
        writeAll(dir + "/i", i);
        kyQuadraticProblem q;
        Uniform again(3);
        setOperator(q, {randomSpd(4, again), randomSpd(2, again), randomSpd(3, again)});
        q.cholFile = dir + "/c";
        q.icholFile = dir + "/i";
        EXPECT_FALSE(q.loadFactors()) << k.name;
        EXPECT_FALSE(q.hasFactors()) << k.name;
    }
    writeAll(dir + "/c", goodChol);
    writeAll(dir + "/i", goodIchol);
    kyQuadraticProblem q;
    Uniform again(3);
    setOperator(q, {randomSpd(4, again), randomSpd(2, again), randomSpd(3, again)});
    q.cholFile = dir + "/c";
    q.icholFile = dir + "/i";
    EXPECT_TRUE(q.loadFactors());
}

// A state saved while no solve transformed the factors writes no factor
// files (its factors are the initial ones; stale files of the names go),
// only the new active set and multipliers, and loads back without reading
// factors. Once the factors were transformed they are written; restored,
// they are removed again. Both at once (small) and in the background.
TEST(QuadraticProblem, UntransformedStateKeepsItsFactorFiles)
{
    struct Size {
        const char* name;
        void (*fill)(kyQuadraticProblem&);
    };
    const Size sizes[] = {
        {"small", [](kyQuadraticProblem& p) { smallProblem(p); }},
        {"background", [](kyQuadraticProblem& p) { backgroundSizedProblem(p, 5.0); }},
    };
    for (const Size& sz : sizes) {
        SCOPED_TRACE(sz.name);
        const QString dir = kytest::freshDir(QString("qp-state-skip-") + sz.name);
        kyQuadraticProblem p;
        sz.fill(p);
        ASSERT_EQ(p.factorizeBlocks(dir + "/ic", dir + "/ii"), 0);
        const QString names[4] = {dir + "/cc", dir + "/ci", dir + "/ca", dir + "/cr"};
        writeAll(names[1], "stale");
        ASSERT_TRUE(p.saveInitialState(names[0], names[1], names[2], names[3]));
        ASSERT_TRUE(p.waitForStateFiles());
        EXPECT_FALSE(QFile::exists(names[0]));
        EXPECT_FALSE(QFile::exists(names[1]));

        // A solve that leaves the factors as they are: a new active set and
        // multipliers.
        p.activeSet = {1, 0};
        p.activeValues = {0.25, 0.5, 0.0};
        ASSERT_TRUE(p.saveStateInBackground("", "", "", ""));
        ASSERT_TRUE(p.waitForStateFiles());
        EXPECT_FALSE(QFile::exists(names[0]));
        EXPECT_FALSE(QFile::exists(names[1]));
        EXPECT_EQ(readAll(names[2]), intBytes({2, 1, 0}));
        p.activeSet.clear();
        ASSERT_TRUE(p.loadState("", "", "", ""));
        EXPECT_EQ(p.activeSet, (std::vector<int>{1, 0}));
        EXPECT_EQ(p.activeValues[1], 0.5);
        EXPECT_EQ(p.chol, nullptr) << "no factor file was read";

        // Transformed factors are written; the restored ones are removed
        // again.
        p.activeSet.clear();
        p.solveAsm(&p, nullptr, false);
        ASSERT_EQ(p.status, 0);
        ASSERT_TRUE(p.ensureFullFactors());
        p.ichol->data[1] += 1.0;
        p.markFactorsTransformed();
        const std::vector<double> Q = p.ichol->data;
        ASSERT_TRUE(p.saveStateInBackground("", "", "", ""));
        ASSERT_TRUE(p.waitForStateFiles());
        EXPECT_TRUE(QFile::exists(names[1]));
        ASSERT_TRUE(p.loadFactors());
        ASSERT_TRUE(p.loadState("", "", "", ""));
        EXPECT_EQ(p.ichol->data, Q);
        ASSERT_TRUE(p.loadFactors());
        ASSERT_TRUE(p.saveStateInBackground("", "", "", ""));
        ASSERT_TRUE(p.waitForStateFiles());
        EXPECT_FALSE(QFile::exists(names[0]));
        EXPECT_FALSE(QFile::exists(names[1]));
        ASSERT_TRUE(p.loadState("", "", "", ""));
        EXPECT_NE(p.ichol->data, Q);
    }
}
