// The flexibility product M'M of several lower-triangular blocks at once.

#include "kySolverTestUtil.h"
#include "kyTestEnv.h"

#include "solver/kyBlockCholesky.h"
#include "solver/kyFlexActiveSet.h"
#include "solver/kyTriangleGram.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cstring>
#include <limits>
#include <memory>

using namespace kysolvertest;

namespace {

// A lower-triangular block whose row l holds l + 1 entries followed by NaN
// that must never be read (as rows of a packed copy are laid out).
struct Triangle {
    std::vector<std::vector<double>> store;
    std::vector<const double*> rows;
    Triangle(int s, Uniform& rnd)
        : store(static_cast<size_t>(s)), rows(static_cast<size_t>(s))
    {
        for (int l = 0; l < s; ++l) {
            store[l].assign(static_cast<size_t>(l + 1 + 9), std::numeric_limits<double>::quiet_NaN());
            for (int c = 0; c <= l; ++c)
                store[l][c] = c == l ? rnd.range(0.5, 2.0) : rnd.range(-1.0, 1.0);
            rows[l] = store[l].data();
        }
    }
};

} // namespace

// Blocks of orders around the tiles (64), the parts (128) and slices (256)
// of the product and the tiles a task takes together, in one call: each
// block the same bits as the one-block product, at one, two and all
// threads, exactly symmetric, and nothing written outside the block's s x s.
TEST(TriangleGram, ManyBlocksGiveTheBitsOfTheOneBlockProduct)
{
    const std::vector<int> orders = {1, 7, 63, 64, 65, 130, 256, 257, 300, 513};
    Uniform rnd(71);
    std::vector<std::unique_ptr<Triangle>> tri;
    std::vector<std::vector<double>> ref;
    for (int s : orders) {
        tri.emplace_back(new Triangle(s, rnd));
        const int64_t ld = s + 3;
        ref.emplace_back(static_cast<size_t>(s * ld), -7.0);
        gramOfLowerTriangle(s, tri.back()->rows.data(), ref.back().data(), ld);
    }
    const int threads = omp_get_max_threads();
    for (int t : {1, 2, threads}) {
        std::vector<std::vector<double>> out;
        std::vector<kyTriangleGram::Block> blocks;
        for (size_t k = 0; k < orders.size(); ++k)
            out.emplace_back(ref[k].size(), -7.0);
        for (size_t k = 0; k < orders.size(); ++k) {
            kyTriangleGram::Block b;
            b.s = orders[k];
            b.rows = tri[k]->rows.data();
            b.X = out[k].data();
            b.ldx = orders[k] + 3;
            blocks.push_back(b);
        }
        kyTriangleGram::compute(blocks, t);
        for (size_t k = 0; k < orders.size(); ++k) {
            const int s = orders[k];
            const int64_t ld = s + 3;
            ASSERT_EQ(0, memcmp(out[k].data(), ref[k].data(), out[k].size() * sizeof(double)))
                << "s = " << s << ", " << t << " threads";
            for (int i = 0; i < s; ++i)
                for (int j = 0; j < i; ++j)
                    ASSERT_EQ(out[k][i * ld + j], out[k][j * ld + i]) << "s = " << s;
        }
    }
}

// The flexibility of a problem is the same bits whether it comes from the
// compact factors of factorizeBlocks or from the full inverse factor of the
// same factorisation.
TEST(TriangleGram, FlexibilityFromCompactAndFullFactorsAgree)
{
    const QString dir = kytest::freshDir("tri-gram");
    auto build = [](kyQuadraticProblem& p) {
        Uniform rnd(73);
        setOperator(p, {randomSpd(70, rnd), chainStiffness(300, 40.0, 0.5), randomSpd(3, rnd)});
    };
    kyQuadraticProblem compact;
    build(compact);
    ASSERT_EQ(compact.factorizeBlocks(dir + "/c", dir + "/i"), 0);
    kyFlexActiveSet a;
    ASSERT_TRUE(a.computeFlexibility(compact));

    kyQuadraticProblem full;
    build(full);
    full.chol = kyDenseMatrix::createPacked(full.size);
    full.ichol = new kyDenseMatrix(full.size, full.size);
    ASSERT_EQ(blockCholesky(full.blockSizes, full.blocks, *full.chol), 0);
    inverseFactor(full.blockSizes, *full.chol, *full.ichol);
    kyFlexActiveSet b;
    ASSERT_TRUE(b.computeFlexibility(full));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(a.flexibility(k).data, b.flexibility(k).data) << "block " << k;

    // All blocks at once or one by one.
    for (int k = 0; k < 3; ++k) {
        const int s = compact.blockSizes[k];
        kyDenseMatrix one(s, s);
        ASSERT_TRUE(compact.flexibilityFromFactors(k, one));
        EXPECT_EQ(one.data, a.flexibility(k).data) << "block " << k;
    }
    compact.waitForFactorFiles();
}
