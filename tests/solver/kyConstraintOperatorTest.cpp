#include "solver/kyAccurateSum.h"
#include "solver/kyConstraintOperator.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kySolveStop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

double entry(const kySparseRow& row, int col)
{
    for (const kySparseEntry& e : row)
        if (e.col == col)
            return e.value;
    return 0.0;
}

} // namespace

TEST(ConstraintOperator, GramMatrixEntries)
{
    // (0,1) and (0,2) share a first side; (1,3) and (3,1) are opposite;
    // (4,-1) is one-sided.
    const kyPairList pairs{{0, 1}, {0, 2}, {1, 3}, {3, 1}, {4, -1}};
    kySparseRows G;
    constraintGramMatrix(pairs, 5, G);
    EXPECT_EQ(entry(G[0], 0), 2.0);
    EXPECT_EQ(entry(G[0], 1), 1.0);
    EXPECT_EQ(entry(G[2], 3), -2.0);
    EXPECT_EQ(entry(G[4], 4), 1.0);
    EXPECT_EQ(G[4].size(), 1u);
    EXPECT_EQ(entry(G[0], 2), -1.0);  // second side of 0 is first side of 2
    kySparseRows Ga;
    activeConstraintGramMatrix(pairs, {2, 3}, 2, Ga);
    EXPECT_EQ(entry(Ga[0], 1), -2.0);
    EXPECT_EQ(entry(Ga[1], 1), 2.0);
}

TEST(ConstraintOperator, ConjugateGradients)
{
    const kyPairList pairs{{0, 1}, {1, 2}, {2, -1}};
    kySparseRows G;
    constraintGramMatrix(pairs, 3, G);
    std::vector<double> b{1.0, 0.0, 2.0}, r(3), Ap(3), p(3), x(3, 9.0);
    ASSERT_TRUE(sparseConjugateGradient(G, b.data(), r.data(), Ap.data(), p.data(), x.data()));
    for (int i = 0; i < 3; ++i) {
        double s = 0.0;
        for (const kySparseEntry& e : G[i])
            s += e.value * x[e.col];
        EXPECT_NEAR(s, b[i], 1e-6);
    }
    // b = 0 returns x = 0 without iterating.
    std::vector<double> zero(3, 0.0);
    ASSERT_TRUE(sparseConjugateGradient(G, zero.data(), r.data(), Ap.data(), p.data(), x.data(), 0));
    EXPECT_EQ(x, zero);
    // A singular G (two equal rows) with a right side outside its range
    // ends at the cap instead of running forever.
    const kyPairList twice{{0, 1}, {0, 1}};
    kySparseRows S;
    constraintGramMatrix(twice, 2, S);
    std::vector<double> bs{1.0, -1.0}, rs(2), Aps(2), ps(2), xs(2);
    EXPECT_FALSE(sparseConjugateGradient(S, bs.data(), rs.data(), Aps.data(), ps.data(), xs.data()));
}

TEST(ConstraintOperator, ConjugateGradientsToTheRightSidesOwnSize)
{
    // Chained rows (a three-part stack): with a relative stop, the answer
    // follows the right-hand side at every size, where the absolute stop
    // returns 0 for a side below 1e-6 and stops after a step or two just
    // above it.
    const kyPairList pairs{{0, 1}, {1, 2}, {2, -1}, {3, 2}};
    kySparseRows G;
    constraintGramMatrix(pairs, 4, G);
    const std::vector<double> b1{1.0, -0.5, 2.0, 0.25};
    std::vector<double> r(4), Ap(4), p(4), x1(4), x(4), b(4);
    ASSERT_TRUE(sparseConjugateGradient(G, b1.data(), r.data(), Ap.data(), p.data(), x1.data(), -1, 1e-12));
    for (int i = 0; i < 4; ++i) {
        double s = 0.0;
        for (const kySparseEntry& e : G[i])
            s += e.value * x1[e.col];
        EXPECT_NEAR(s, b1[i], 1e-11);
    }
    double largest = 0.0;
    for (double v : x1)
        largest = std::max(largest, std::fabs(v));
    for (double scale : {1e-12, 1e-9, 1e-6, 1e3, 1e9}) {
        SCOPED_TRACE(scale);
        for (int i = 0; i < 4; ++i)
            b[i] = scale * b1[i];
        ASSERT_TRUE(sparseConjugateGradient(G, b.data(), r.data(), Ap.data(), p.data(), x.data(), -1, 1e-12));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(x[i] / scale, x1[i], 1e-10 * largest) << i;
    }
}

TEST(ConstraintOperator, PseudoInverseAndTransformedOperator)
{
    const kyPairList pairs{{0, 1}, {2, -1}};
    kySparseRows G, P;
    constraintGramMatrix(pairs, 2, G);
    ASSERT_TRUE(pseudoInverseColumns(pairs, G, P));
    // B = [[1, -1, 0], [0, 0, 1]]; B' (B B')^-1 = [[0.5, 0], [-0.5, 0], [0, 1]].
    EXPECT_NEAR(entry(P[0], 0), 0.5, 1e-12);
    EXPECT_NEAR(entry(P[0], 1), -0.5, 1e-12);
    EXPECT_NEAR(entry(P[1], 2), 1.0, 1e-12);
    kyDenseMatrix* K = new kyDenseMatrix(3, 3);
    K->data = {2, -1, 0, -1, 2, 0, 0, 0, 3};
    std::unique_ptr<kyDenseMatrix> D(transformedOperator({K}, {3}, P));
    // D = P' K P: D00 = [0.5 -0.5] [[2 -1][-1 2]] [0.5 -0.5]' = 1.5; D11 = 3.
    EXPECT_NEAR(D->data[0], 1.5, 1e-12);
    EXPECT_NEAR(D->data[3], 3.0, 1e-12);
    EXPECT_NEAR(D->data[1], 0.0, 1e-12);
    delete K;
}

TEST(ConstraintOperator, AugmentedPairs)
{
    kyPairList out;
    augmentConstraintPairs(5, 2, {{1, 0}, {-1, 3}}, out);
    EXPECT_EQ(out, (kyPairList{{1, 0}, {-1, 3}, {0, -1}, {2, -1}, {3, -1}}));
    augmentConstraintPairs(2, 2, {{1, 0}, {0, 1}}, out);
    EXPECT_EQ(out, (kyPairList{{1, 0}, {0, 1}}));
}

TEST(AccurateSum, SumsAndExpansions)
{
    double v1[] = {1e16, 1.0, -1e16};
    EXPECT_EQ(accurateSum(2, v1, 3), 1.0);
    double v2[] = {1e16, 1.0, -1e16};
    EXPECT_EQ(accurateSum(1, v2, 3), 0.0);
    double v3[] = {0.1, 0.2, 0.3};
    double out1[1];
    accurateSumExpansion(1, v3, 3, out1);
    EXPECT_EQ(out1[0], (0.1 + 0.2) + 0.3);
    double v4[] = {1e16, 1.0, -1e16, 1e-3};
    double out3[3];
    accurateSumExpansion(3, v4, 4, out3);
    EXPECT_EQ(out3[0] + out3[1] + out3[2], 1.001);
    double s, e;
    twoProduct(1.0 + std::ldexp(1.0, -30), 1.0 + std::ldexp(1.0, -30), s, e);
    EXPECT_EQ(e, std::ldexp(1.0, -60));
    EXPECT_DOUBLE_EQ(euclideanNorm(std::vector<double>{3, 4, 0, 0, 12}.data(), 5), 13.0);
}

TEST(AccurateSum, ProductOfSums)
{
    kyDenseMatrix a(2, 2), b(2, 2), c(2, 2);
    a.data = {1e16, 1, 0, 1};
    b.data = {-1e16, 0, 0, 1};
    c.data = {1, 0, 0, 1};
    kyDenseMatrix X(2, 2);
    // (a + b) c = [[0, 1], [0, 2]] exactly only with the accurate sum.
    accurateProductOfSums(2, 2, {&a, &b}, {&c}, X);
    EXPECT_EQ(X.data, (std::vector<double>{0, 1, 0, 2}));
    std::vector<kyDenseMatrix*> E{new kyDenseMatrix(2, 2), new kyDenseMatrix(2, 2),
                                  new kyDenseMatrix(2, 2)};
    E[2]->data.assign(4, 7.0);
    accurateProductExpansion(2, 2, {&a, &b}, {&c}, E);
    EXPECT_EQ(E[0]->data[1] + E[1]->data[1], 1.0);
    EXPECT_EQ(E[2]->data, std::vector<double>(4, 7.0));
    for (kyDenseMatrix* m : E)
        delete m;

    // A Stop seen while a product runs is taken by it also where the thread
    // that runs the solve asked nothing inside it (here no row is long
    // enough to ask; under load the other threads may take every row).
    for (const bool expansion : {false, true}) {
        SCOPED_TRACE(expansion);
        kySolveStop::Scope scope([] { return true; });
        kyStopFlag stop;
        if (expansion) {
            std::vector<kyDenseMatrix*> F{new kyDenseMatrix(2, 2)};
            accurateProductExpansion(2, 1, {&a}, {&c}, F, &stop);
            delete F[0];
        } else {
            accurateProductOfSums(2, 2, {&a, &b}, {&c}, X, &stop);
        }
        EXPECT_TRUE(stop.raised());
    }
}

// The first row that depends on the rows before it: a repeated or reversed
// pair (with the earlier pair on the same unknowns), a chain closed through
// the unknowns or the fixed ground; rows without an unknown and sides
// outside the unknowns count as fixed.
TEST(ConstraintOperator, FirstDependentPair)
{
    int earlier = 7, dependent = 7;
    EXPECT_EQ(firstDependentPair(3, 3, {{0, -1}, {1, 0}, {-1, 2}}, &earlier, &dependent), -1);
    EXPECT_EQ(earlier, -1);
    EXPECT_EQ(dependent, 0);
    // A node between two held parts: its two rows reverse each other.
    EXPECT_EQ(firstDependentPair(2, 4, {{-1, 0}, {0, -1}, {-1, 1}, {1, -1}}, &earlier, &dependent), 1);
    EXPECT_EQ(earlier, 0);
    EXPECT_EQ(dependent, 2);
    // A repeated pair of two unknowns.
    EXPECT_EQ(firstDependentPair(3, 3, {{0, 1}, {1, 2}, {0, 1}}, &earlier), 2);
    EXPECT_EQ(earlier, 0);
    // A chain from the ground through two unknowns back to the ground.
    EXPECT_EQ(firstDependentPair(2, 3, {{0, -1}, {1, 0}, {-1, 1}}, &earlier), 2);
    EXPECT_EQ(earlier, -1);
    // No unknown on either side (or none inside 0 .. n-1): left out.
    EXPECT_EQ(firstDependentPair(2, 3, {{-1, -1}, {0, -1}, {5, -1}}, &earlier), -1);
    EXPECT_EQ(firstDependentPair(2, 0, {}, &earlier), -1);
}
