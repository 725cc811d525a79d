// The active-set loop on the flexibility against the loop on the factors
// (activeSetLoop), and its warm starts.

#include "kyFormulationTestUtil.h"
#include "kySolverTestUtil.h"
#include "kyTestEnv.h"

#include "solver/kyActiveSetKernels.h"
#include "solver/kyActiveSetLoop.h"
#include "solver/kyBlockCholesky.h"
#include "solver/kyFlexActiveSet.h"
#include "solver/kySolveFailure.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace kysolvertest;

namespace {

void factorInMemory(kyQuadraticProblem& p)
{
    delete p.chol;
    delete p.ichol;
    p.chol = kyDenseMatrix::createPacked(p.size);
    p.ichol = new kyDenseMatrix(p.size, p.size);
    ASSERT_EQ(blockCholesky(p.blockSizes, p.blocks, *p.chol), 0);
    inverseFactor(p.blockSizes, *p.chol, *p.ichol);
}

struct Outcome {
    int rc = 0;
    int failed = -1;
    int q = 0;
    int iterations = 0;
    std::vector<double> x;
    std::vector<int> active;
    std::vector<double> u;
};

// The reference loop on fresh factors of the problem.
Outcome referenceSolve(const kyQuadraticProblem& p)
{
    Outcome o;
    const int n = p.size, m = p.cnum;
    std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
    kyDenseMatrix Q(n, n);
    EXPECT_EQ(blockCholesky(p.blockSizes, p.blocks, *L), 0);
    inverseFactor(p.blockSizes, *L, Q);
    o.x.assign(static_cast<size_t>(n), 0.0);
    o.active.assign(static_cast<size_t>(std::max(n, m)), 0);
    o.u.assign(static_cast<size_t>(std::max(n, m)), 0.0);
    o.rc = activeSetLoop(n, m, 0, p.pairs, p.gaps.data(), p.loads.data(), p.blocks, p.blockSizes,
                         *L, Q, o.x.data(), o.q, o.active.data(), o.u.data(), true, &o.failed,
                         &o.iterations);
    o.active.resize(static_cast<size_t>(o.q));
    o.u.resize(static_cast<size_t>(o.q));
    return o;
}

// The new loop on the problem's own factors, cold or from a list.
Outcome flexSolve(kyFlexActiveSet& flex, const kyQuadraticProblem& p, bool cold = true,
                  const std::vector<int>& start = {})
{
    Outcome o;
    const int n = p.size, m = p.cnum;
    o.x.assign(static_cast<size_t>(n), 0.0);
    o.active.assign(static_cast<size_t>(std::max(n, m)), 0);
    o.u.assign(static_cast<size_t>(std::max(n, m)), 0.0);
    o.q = static_cast<int>(start.size());
    std::copy(start.begin(), start.end(), o.active.begin());
    o.rc = flex.solve(n, m, p.pairs, p.gaps.data(), p.loads.data(), o.x.data(), o.q,
                      o.active.data(), o.u.data(), cold, &o.failed, &o.iterations);
    o.active.resize(static_cast<size_t>(o.q));
    o.u.resize(static_cast<size_t>(o.q));
    return o;
}

// Largest difference relative to the larger of 1 and the largest entry of b.
double relDiff(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0.0, s = 1.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        d = std::max(d, std::fabs(a[i] - b[i]));
        s = std::max(s, std::fabs(b[i]));
    }
    return a.size() == b.size() ? d / s : 1e300;
}

std::vector<double> forcesOf(const Outcome& o, int m)
{
    std::vector<double> f(static_cast<size_t>(m), 0.0);
    for (size_t j = 0; j < o.active.size(); ++j)
        f[o.active[j]] = o.u[j];
    return f;
}

// A random problem: 1-3 blocks (random or chain stiffness), pairs within and
// across blocks, one-sided pairs, pairs listed twice and closed chains, and
// right-hand sides from a feasible point (some constraints exactly tight
// there).
void randomProblem(kyQuadraticProblem& p, uint64_t seed, int maxBlock, int pairsPerVariable)
{
    Uniform rnd(seed);
    const int B = 1 + rnd.index(3);
    std::vector<kyDenseMatrix*> mats;
    for (int b = 0; b < B; ++b) {
        const int s = 1 + rnd.index(maxBlock);
        mats.push_back(rnd.next() < 0.5 ? randomSpd(s, rnd, 0.2)
                                        : chainStiffness(s, rnd.range(10.0, 100.0), rnd.range(0.5, 2.0)));
    }
    setOperator(p, mats);
    const int n = p.size;
    std::vector<double> xf(static_cast<size_t>(n));
    for (double& v : xf)
        v = rnd.range(-0.5, 0.5);
    const int m = rnd.index(pairsPerVariable * n + 1);
    kyPairList pairs;
    std::vector<double> gaps;
    auto add = [&](int a, int b) {
        double nx = 0.0;
        if (a >= 0)
            nx += xf[a];
        if (b >= 0)
            nx -= xf[b];
        pairs.push_back({a, b});
        gaps.push_back(rnd.next() < 0.2 ? nx : nx - rnd.range(0.0, 0.3));
    };
    for (int k = 0; k < m; ++k) {
        const double kind = rnd.next();
        if (kind < 0.1 && !pairs.empty()) {
            // A pair listed twice with the same right-hand side.
            const int j = rnd.index(static_cast<int>(pairs.size()));
            pairs.push_back(pairs[j]);
            gaps.push_back(gaps[j]);
        } else if (kind < 0.3) {
            const int a = rnd.index(n);
            if (rnd.next() < 0.5)
                add(a, -1);
            else
                add(-1, a);
        } else if (kind < 0.4 && n >= 3) {
            // A closed chain a-b, b-c, a-c.
            const int a = rnd.index(n), b = rnd.index(n), c = rnd.index(n);
            if (a != b && b != c && a != c) {
                add(a, b);
                add(b, c);
                add(a, c);
            }
        } else {
            const int a = rnd.index(n);
            int b = rnd.index(n);
            if (b == a)
                b = -1;
            add(a, b);
        }
    }
    setConstraints(p, pairs, gaps);
    for (int i = 0; i < n; ++i)
        p.loads[i] = rnd.range(-20.0, 20.0);
}

} // namespace

// Many generated problems: the same answer, result and (for the non-
// degenerate ones) the same multipliers as the loop on the factors.
TEST(FlexActiveSet, AgreesWithTheReferenceLoop)
{
    struct Size {
        int maxBlock;
        int pairsPerVariable;
        int seeds;
    };
    const Size sizes[] = {{4, 2, 60}, {12, 2, 40}, {40, 1, 20}, {90, 1, 6}};
    for (const Size& sz : sizes)
        for (int seed = 1; seed <= sz.seeds; ++seed) {
            kyQuadraticProblem p;
            randomProblem(p, 1000 * sz.maxBlock + seed, sz.maxBlock, sz.pairsPerVariable);
            factorInMemory(p);
            const Outcome ref = referenceSolve(p);
            kyFlexActiveSet flex;
            ASSERT_TRUE(flex.computeFlexibility(p));
            const Outcome got = flexSolve(flex, p);
            const std::string tag = "maxBlock " + std::to_string(sz.maxBlock) + " seed "
                                    + std::to_string(seed);
            ASSERT_EQ(ref.rc, 0) << tag;
            EXPECT_EQ(got.rc, 0) << tag;
            EXPECT_EQ(got.failed, -1) << tag;
            EXPECT_LT(relDiff(got.x, ref.x), 1e-9) << tag;
            const std::vector<double> fg = forcesOf(got, p.cnum);
            EXPECT_LT(p.computeResidual(p.pairs, p.gaps, got.x, &fg, 0), 1e-8) << tag;
        }
}

// Small fixtures from the method's edge cases, each against the reference.
TEST(FlexActiveSet, EdgeCasesAgainstTheReferenceLoop)
{
    struct Fixture {
        const char* name;
        void (*build)(kyQuadraticProblem&);
        bool fixedActive;         // whether the active list is known
        std::vector<int> active;  // then this one
    };
    const Fixture fixtures[] = {
        {"no constraints",
         [](kyQuadraticProblem& p) {
             Uniform rnd(1);
             setOperator(p, {randomSpd(6, rnd), randomSpd(4, rnd)});
             setConstraints(p, {}, {});
             for (int i = 0; i < p.size; ++i)
                 p.loads[i] = rnd.range(-2.0, 2.0);
         },
         true,
         {}},
        {"one-sided pairs", oneSided,
         false,
         {}},
        // Equal weighted violations: the lower index enters first.
        {"ties",
         [](kyQuadraticProblem& p) {
             setOperator(p, {chainStiffness(2, 0.0, 1.0)});
             setConstraints(p, {{1, -1}, {0, -1}}, {1.0, 1.0});
         },
         true,
         {0, 1}},
        // Beside a row that moves a part by 1 mm, violations of 1e-10 and
        // less count as satisfied.
        {"violation at the tolerance",
         [](kyQuadraticProblem& p) {
             setOperator(p, {chainStiffness(3, 0.0, 1.0), chainStiffness(1, 0.0, 1.0)});
             setConstraints(p, {{0, -1}, {1, -1}, {-1, 2}, {3, -1}}, {1e-10, 0.5e-10, 1e-10, 1.0});
         },
         true,
         {3}},
        // The same pair twice and a closed chain: the later copies depend on
        // the active ones and never enter.
        {"dependent pairs",
         [](kyQuadraticProblem& p) {
             Uniform rnd(4);
             setOperator(p, {randomSpd(5, rnd)});
             setConstraints(p, {{0, 1}, {1, 2}, {0, 2}, {0, 1}}, {0.3, 0.3, 0.6, 0.3});
             p.loads[0] = 5.0;
             p.loads[2] = -5.0;
         },
         false,
         {}},
        // n constraints active, then one more: a multiplier step and a removal.
        {"full rank",
         [](kyQuadraticProblem& p) {
             setOperator(p, {chainStiffness(2, 0.0, 1.0)});
             setConstraints(p, {{0, -1}, {1, -1}, {0, 1}}, {1.0, 1.0, 0.5});
         },
         false,
         {}},
        // Pairs across three parts with a fixed side on each.
        {"three parts",
         [](kyQuadraticProblem& p) {
             setOperator(p, {chainStiffness(7, 30.0, 1.0), chainStiffness(5, 60.0, 0.5),
                             chainStiffness(4, 20.0, 2.0)});
             kyPairList pairs;
             std::vector<double> gaps;
             for (int i = 0; i < 5; ++i) {
                 pairs.push_back({7 + i, i});
                 gaps.push_back(-0.01 * i);
                 pairs.push_back({12 + (i % 4), 7 + i});
                 gaps.push_back(-0.02);
             }
             pairs.push_back({-1, 15});
             gaps.push_back(0.1);
             setConstraints(p, pairs, gaps);
             for (int i = 0; i < 7; ++i)
                 p.loads[i] = -4.0;
             for (int i = 12; i < 16; ++i)
                 p.loads[i] = 6.0;
         },
         false,
         {}},
    };
    for (const Fixture& fx : fixtures) {
        kyQuadraticProblem p;
        fx.build(p);
        factorInMemory(p);
        const Outcome ref = referenceSolve(p);
        kyFlexActiveSet flex;
        ASSERT_TRUE(flex.computeFlexibility(p));
        const Outcome got = flexSolve(flex, p);
        EXPECT_EQ(got.rc, ref.rc) << fx.name;
        EXPECT_LT(relDiff(got.x, ref.x), 1e-10) << fx.name;
        if (fx.fixedActive) {
            EXPECT_EQ(got.active, fx.active) << fx.name;
        }
        std::vector<double> xb, ub;
        if (p.cnum <= 16) {
            ASSERT_TRUE(bruteForce(p, xb, ub)) << fx.name;
            EXPECT_LT(relDiff(got.x, xb), 1e-9) << fx.name;
        }
    }
}

// Constraints that cannot hold together: result -p with p reported, the
// same as the reference, and x stays bounded.
TEST(FlexActiveSet, InfeasibleConstraint)
{
    kyQuadraticProblem p;
    Uniform rnd(8);
    setOperator(p, {randomSpd(4, rnd)});
    // x0 - x1 >= 1, x1 - x2 >= 1, x2 - x0 >= -1.5: the chain asks for 2.
    setConstraints(p, {{0, 1}, {1, 2}, {2, 0}}, {1.0, 1.0, -1.5});
    factorInMemory(p);
    const Outcome ref = referenceSolve(p);
    kyFlexActiveSet flex;
    ASSERT_TRUE(flex.computeFlexibility(p));
    const Outcome got = flexSolve(flex, p);
    EXPECT_LT(got.rc, 0);
    EXPECT_GE(got.failed, 0);
    EXPECT_EQ(got.rc, ref.rc);
    EXPECT_EQ(got.failed, ref.failed);
    for (double v : got.x)
        EXPECT_LT(std::fabs(v), 100.0);
}

// A displacement imposed as two opposite rows (x_i >= c and -x_i >= -c)
// beside contacts and loads a billion times smaller. Once x_i >= c is
// active, -x_i >= -c depends on it and its slack is the rounding of c, a
// few units in its last place: larger than the light loads' tolerance, but
// no contradiction. The loop solves these; a true contradiction next to
// them is still found.
TEST(FlexActiveSet, ImposedDisplacementsBesideLightLoads)
{
    // Four of these 40 problems were refused ("row ... contradicts").
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        kyQuadraticProblem p;
        Uniform rnd(seed);
        const int n = 6 + rnd.index(4);
        setOperator(p, {randomSpd(n, rnd, 0.2)});
        kyPairList pairs;
        std::vector<double> gaps;
        for (int i = 2; i < n; ++i) {
            pairs.push_back({i, i + 1 == n ? -1 : i + 1});
            gaps.push_back(-rnd.range(0.0, 2e-10));
        }
        const int first = static_cast<int>(pairs.size());
        for (int i = 0; i < 2; ++i) {
            const double c = rnd.range(1e-3, 3e-3);
            pairs.push_back({i, -1});
            gaps.push_back(c);
            pairs.push_back({-1, i});
            gaps.push_back(-c);
        }
        setConstraints(p, pairs, gaps);
        for (int i = 0; i < n; ++i)
            p.loads[i] = rnd.range(-1e-9, 1e-9);
        factorInMemory(p);
        kyFlexActiveSet flex;
        ASSERT_TRUE(flex.computeFlexibility(p));
        const Outcome got = flexSolve(flex, p);
        ASSERT_EQ(got.rc, 0) << "row " << got.failed;
        std::vector<double> xb, ub;
        ASSERT_TRUE(bruteForce(p, xb, ub));
        double d = 0.0;
        for (int i = 0; i < n; ++i)
            d = std::max(d, std::fabs(got.x[i] - xb[i]));
        EXPECT_LT(d, 1e-12);
        EXPECT_NEAR(got.x[0], gaps[first], 1e-14 * gaps[first]);

        // The same with x_0 asked to be c and also at least c + 1e-4.
        pairs.push_back({0, -1});
        gaps.push_back(gaps[first] + 1e-4);
        setConstraints(p, pairs, gaps);
        for (int i = 0; i < n; ++i)
            p.loads[i] = 0.0;
        kyFlexActiveSet flex2;
        ASSERT_TRUE(flex2.computeFlexibility(p));
        const Outcome bad = flexSolve(flex2, p);
        EXPECT_LT(bad.rc, 0);
        EXPECT_GE(bad.failed, first);
    }
}

// Rows that contradict each other by delta beside loads that alone would
// move the part by x0: x >= 1 and x <= 1 - delta (two opposite rows), and a
// closed chain x0 - x1 >= 0.1, x1 - x2 >= 0.2, x0 - x2 <= 0.3 - delta. An
// exact contradiction is refused however large x0 is, as by the loop on the
// factors; rows that meet within their rounding (delta 0, delta below 0,
// and the chain's 0.1 + 0.2 against 0.3, which differ in their last unit)
// are answered. Every case holds with all lengths (gaps, delta and the
// loads' displacement) a thousand times larger or smaller: gaps of 1e-3
// with delta 1e-12 beside x0 = 1e3 are a contradiction as well.
TEST(FlexActiveSet, ContradictionsAgainstLoadsOfEverySize)
{
    struct Case {
        double delta;
        double x0;
        bool chain;
        bool contradiction;
    };
    const Case cases[] = {
        {1e-9, 1e2, false, true},   {1e-7, 1e4, false, true},    {1e-5, 1e6, false, true},
        {1e-9, 1e6, false, true},   {1e-3, 1e-9, false, true},   {1e-9, 1e2, true, true},
        {1e-7, 1e4, true, true},    {1e-5, 1e6, true, true},     {1e-9, 1e6, true, true},
        {0.0, 1e2, false, false},   {0.0, 1e6, false, false},
        {-1e-9, 1e6, false, false}, {0.0, 1e-9, false, false},   {0.0, 1e2, true, false},
        {0.0, 1e6, true, false},    {-1e-12, 1e4, true, false},
    };
    for (const double k : {1e-3, 1.0, 1e3})
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "delta " << c.delta << " beside x0 " << c.x0
                                          << (c.chain ? ", chain" : ", opposite rows")
                                          << ", lengths times " << k);
        kyQuadraticProblem p;
        if (c.chain) {
            setOperator(p, {chainStiffness(3, 2.0, 1.0)});
            setConstraints(p, {{0, 1}, {1, 2}, {2, 0}},
                           {0.1 * k, 0.2 * k, -0.3 * k + c.delta * k});
            // Loads that pull x0 up and x2 down by about x0.
            p.loads[0] = -c.x0 * k;
            p.loads[2] = c.x0 * k;
        } else {
            setOperator(p, {chainStiffness(1, 0.0, 3.0)});
            setConstraints(p, {{0, -1}, {-1, 0}}, {k, -(1.0 - c.delta) * k});
            p.loads[0] = -3.0 * c.x0 * k;
        }
        factorInMemory(p);
        kyFlexActiveSet flex;
        ASSERT_TRUE(flex.computeFlexibility(p));
        const Outcome got = flexSolve(flex, p);
        const Outcome ref = referenceSolve(p);
        // Row p that cannot be kept: result -p (0 for row 0) and p reported.
        // (The loop on the factors, a reference for the tests, allows a
        // fixed 1e-10: it is asked only at the lengths as given.)
        if (c.contradiction) {
            EXPECT_EQ(got.rc, -got.failed);
            EXPECT_GE(got.failed, 0);
            if (k == 1.0) {
                EXPECT_GE(ref.failed, 0);
            }
        } else {
            EXPECT_EQ(got.rc, 0);
            EXPECT_EQ(got.failed, -1);
            std::vector<double> xb, ub;
            ASSERT_TRUE(bruteForce(p, xb, ub));
            EXPECT_LT(relDiff(got.x, xb), 1e-15 * std::max(1.0, c.x0));
        }
    }
}

// Warm starts: the saved set of the same data returns at once; after a load
// or a gap change the answer equals a cold solve of the changed problem; the
// kept state is used when it fits and ignored when the constraints changed.
TEST(FlexActiveSet, WarmStarts)
{
    auto build = [](kyQuadraticProblem& p) {
        const int s = 60;
        setOperator(p, {chainStiffness(s, 50.0, 1.0), chainStiffness(s, 80.0, 2.0)});
        kyPairList pairs;
        std::vector<double> gaps;
        for (int i = 0; i < s; ++i) {
            pairs.push_back({s + i, i});
            gaps.push_back(-0.1 * (1.0 + std::sin(0.7 * i)));
        }
        for (int i = 0; i < s; i += 9) {
            pairs.push_back({i, -1});
            gaps.push_back(-0.05);
        }
        setConstraints(p, pairs, gaps);
        for (int i = s / 3; i < 2 * s / 3; ++i) {
            p.loads[s + i] = 40.0;
            p.loads[i] = -30.0;
        }
    };
    kyQuadraticProblem p;
    build(p);
    factorInMemory(p);
    kyFlexActiveSet flex;
    ASSERT_TRUE(flex.computeFlexibility(p));
    const Outcome base = flexSolve(flex, p);
    ASSERT_EQ(base.rc, 0);
    ASSERT_GT(base.active.size(), 3u);
    ASSERT_TRUE(flex.hasState());

    // The same data, from the kept state and (state forgotten) from the list.
    for (bool keep : {true, false}) {
        if (!keep)
            flex.forgetState();
        const Outcome again = flexSolve(flex, p, false, base.active);
        EXPECT_EQ(again.rc, 0) << keep;
        EXPECT_EQ(again.iterations, 0) << keep;
        EXPECT_EQ(again.active, base.active) << keep;
        EXPECT_LT(relDiff(again.x, base.x), 1e-12) << keep;
    }

    struct Change {
        const char* name;
        void (*apply)(kyQuadraticProblem&);
    };
    const Change changes[] = {
        {"fastener load",
         [](kyQuadraticProblem& q) {
             q.loads[60 + 5] += 60.0;
             q.loads[5] -= 60.0;
         }},
        {"gaps",
         [](kyQuadraticProblem& q) {
             for (int k = 10; k < 30; ++k)
                 q.gaps[k] += 0.02 * std::cos(0.3 * k);
         }},
        {"load and gaps released",
         [](kyQuadraticProblem& q) {
             for (int i = 20; i < 40; ++i)
                 q.loads[60 + i] = 0.0;
             q.gaps[25] -= 0.5;
         }},
        {"contacts in the middle of the list pulled apart",
         [](kyQuadraticProblem& q) {
             for (int i = 25; i < 35; ++i) {
                 q.loads[60 + i] = -40.0;
                 q.loads[i] = 30.0;
             }
         }},
    };
    Outcome prev = base;
    kyQuadraticProblem c;
    build(c);
    for (const Change& ch : changes) {
        ch.apply(p);
        ch.apply(c);
        const Outcome warm = flexSolve(flex, p, false, prev.active);
        factorInMemory(c);
        kyFlexActiveSet coldFlex;
        ASSERT_TRUE(coldFlex.computeFlexibility(c));
        const Outcome cold = flexSolve(coldFlex, c);
        EXPECT_EQ(warm.rc, 0) << ch.name;
        EXPECT_LT(relDiff(warm.x, cold.x), 1e-10) << ch.name;
        EXPECT_LT(relDiff(warm.x, referenceSolve(c).x), 1e-10) << ch.name;
        prev = warm;
    }

    // Other constraints (an extra row): the kept state does not fit and the
    // list alone starts the solve.
    kyPairList pairs = p.pairs;
    std::vector<double> gaps = p.gaps;
    pairs.push_back({70, -1});
    gaps.push_back(0.05);
    setConstraints(p, pairs, gaps);
    setConstraints(c, pairs, gaps);
    const Outcome warm = flexSolve(flex, p, false, prev.active);
    const Outcome ref = referenceSolve(c);
    EXPECT_EQ(warm.rc, 0);
    EXPECT_LT(relDiff(warm.x, ref.x), 1e-10);
    EXPECT_GE(warm.x[70], 0.05 - 1e-10);
}

// Warm starts far from the answer, as in a cloud of gap fields where every
// member changes every gap: from the list of the member before, from every
// constraint, from a list of pairs listed twice. The answer is the reference
// loop's on the new data, whatever list the solve starts from.
TEST(FlexActiveSet, WarmStartsFarFromTheAnswer)
{
    struct Size {
        int maxBlock;
        int pairsPerVariable;
        int seeds;
    };
    const Size sizes[] = {{4, 2, 30}, {12, 2, 30}, {40, 1, 15}, {90, 1, 6}};
    for (const Size& sz : sizes)
        for (int seed = 1; seed <= sz.seeds; ++seed) {
            kyQuadraticProblem p;
            randomProblem(p, 7000 * sz.maxBlock + seed, sz.maxBlock, sz.pairsPerVariable);
            factorInMemory(p);
            kyFlexActiveSet flex;
            ASSERT_TRUE(flex.computeFlexibility(p));
            const Outcome first = flexSolve(flex, p);
            const int m = p.cnum;
            std::vector<int> every(static_cast<size_t>(m));
            for (int k = 0; k < m; ++k)
                every[k] = k;
            // New gaps: lowered so that the old contacts open and others
            // close (still feasible: the feasible point only moves apart).
            Uniform rnd(seed);
            for (double& g : p.gaps)
                g -= rnd.range(0.0, 0.4);
            const Outcome ref = referenceSolve(p);
            ASSERT_EQ(ref.rc, 0);
            const std::vector<int>* starts[] = {&first.active, &every};
            for (int st = 0; st < 2; ++st) {
                const std::string tag = "maxBlock " + std::to_string(sz.maxBlock) + " seed "
                                        + std::to_string(seed) + " start " + std::to_string(st);
                const Outcome got = flexSolve(flex, p, false, *starts[st]);
                EXPECT_EQ(got.rc, 0) << tag;
                EXPECT_LT(relDiff(got.x, ref.x), 1e-9) << tag;
                const std::vector<double> fg = forcesOf(got, m);
                EXPECT_LT(p.computeResidual(p.pairs, p.gaps, got.x, &fg, 0), 1e-8) << tag;
            }
        }

    // Two plates: a new gap field over every contact, from the list of the
    // field before, at one thread and at all (the same bits).
    const int s = 800;
    kyQuadraticProblem p;
    twoPlates(p, s, true);
    factorInMemory(p);
    const std::vector<double> gaps = p.gaps;
    const int threads = omp_get_max_threads();
    std::vector<Outcome> runs;
    for (int t : {1, threads}) {
        omp_set_num_threads(t);
        p.gaps = gaps;
        kyFlexActiveSet flex;
        ASSERT_TRUE(flex.computeFlexibility(p));
        const Outcome before = flexSolve(flex, p);
        ASSERT_EQ(before.rc, 0);
        Uniform field(5);
        for (int i = 0; i < s; ++i)
            p.gaps[i] = -field.range(0.0, 0.2);
        runs.push_back(flexSolve(flex, p, false, before.active));
    }
    omp_set_num_threads(threads);
    const Outcome ref = referenceSolve(p);
    ASSERT_EQ(ref.rc, 0);
    for (const Outcome& o : runs) {
        EXPECT_EQ(o.rc, 0);
        EXPECT_LT(relDiff(o.x, ref.x), 1e-9);
    }
    EXPECT_EQ(runs[0].active, runs[1].active);
    EXPECT_EQ(runs[0].u, runs[1].u);
    EXPECT_EQ(runs[0].x, runs[1].x);
}

// The driver keeps F with the factors it came from: new blocks factorised
// into the same problem give the answer of the new blocks.
TEST(FlexActiveSet, FlexibilityFollowsTheFactors)
{
    const QString dir = kytest::freshDir("flex-refactor");
    kyQuadraticProblem p;
    Uniform rnd(31);
    setOperator(p, {randomSpd(9, rnd), randomSpd(7, rnd)});
    setConstraints(p, {{0, 9}, {3, 12}, {5, -1}, {-1, 15}}, {0.2, 0.1, 0.3, 0.2});
    for (int i = 0; i < p.size; ++i)
        p.loads[i] = rnd.range(-3.0, 3.0);
    ASSERT_EQ(p.factorizeBlocks(dir + "/c1", dir + "/i1"), 0);
    p.solveAsm(&p, nullptr, false);
    ASSERT_EQ(p.status, 0);

    // Stiffer blocks of the same sizes.
    for (kyDenseMatrix* b : p.blocks)
        for (int i = 0; i < b->rows; ++i)
            b->data[int64_t(i) * b->cols + i] += 5.0;
    delete p.chol;
    delete p.ichol;
    p.chol = nullptr;
    p.ichol = nullptr;
    ASSERT_EQ(p.factorizeBlocks(dir + "/c2", dir + "/i2"), 0);
    p.status = 0;
    p.solveAsm(&p, nullptr, false);
    EXPECT_EQ(p.status, 0);
    std::vector<double> x, u;
    ASSERT_TRUE(bruteForce(p, x, u));
    EXPECT_LT(relDiff(p.solution, x), 1e-9);

    // Factors read from files of the first blocks: the answer of those.
    kyQuadraticProblem first;
    setOperator(first, {new kyDenseMatrix(*p.blocks[0]), new kyDenseMatrix(*p.blocks[1])});
    for (kyDenseMatrix* b : first.blocks)
        for (int i = 0; i < b->rows; ++i)
            b->data[int64_t(i) * b->cols + i] -= 5.0;
    setConstraints(first, p.pairs, p.gaps);
    first.loads = p.loads;
    ASSERT_TRUE(bruteForce(first, x, u));
    p.cholFile = dir + "/c1";
    p.icholFile = dir + "/i1";
    p.waitForFactorFiles();
    p.releaseFactors();
    ASSERT_TRUE(p.loadFactors());
    p.solveAsm(&p, nullptr, false);
    EXPECT_LT(relDiff(p.solution, x), 1e-9);
}

// F of every block is the inverse of the block: after a factorisation into
// files, after factors computed in memory (block lower triangular inverse
// factor), and from an inverse factor whose rows were rotated into each
// other (then Q'Q is still K^-1, but no longer block by block).
TEST(FlexActiveSet, FlexibilityIsTheInverseOfEachBlock)
{
    const QString dir = kytest::freshDir("flex-inverse");
    Uniform rnd(5);
    auto build = [&rnd](kyQuadraticProblem& p) {
        setOperator(p, {randomSpd(1, rnd), randomSpd(17, rnd), chainStiffness(300, 40.0, 0.5),
                        randomSpd(40, rnd, 0.1)});
    };
    auto worstOffIdentity = [](const kyQuadraticProblem& p, const kyFlexActiveSet& flex) {
        double worst = 0.0;
        for (size_t b = 0; b < p.blocks.size(); ++b) {
            const int64_t s = p.blockSizes[b];
            const double* K = p.blocks[b]->data.data();
            const double* F = flex.flexibility(static_cast<int>(b)).data.data();
            for (int64_t i = 0; i < s; ++i)
                for (int64_t j = 0; j < s; ++j) {
                    double v = 0.0;
                    for (int64_t k = 0; k < s; ++k)
                        v += K[i * s + k] * F[k * s + j];
                    worst = std::max(worst, std::fabs(v - (i == j ? 1.0 : 0.0)));
                }
        }
        return worst;
    };
    kyQuadraticProblem kept;
    build(kept);
    ASSERT_EQ(kept.factorizeBlocks(dir + "/c", dir + "/i"), 0);
    kyFlexActiveSet a;
    ASSERT_TRUE(a.computeFlexibility(kept));
    EXPECT_LT(worstOffIdentity(kept, a), 1e-9);

    kyQuadraticProblem plain;
    build(plain);
    factorInMemory(plain);
    kyFlexActiveSet b;
    ASSERT_TRUE(b.computeFlexibility(plain));
    EXPECT_LT(worstOffIdentity(plain, b), 1e-9);

    // Rows 10 and 200 (second and third block) rotated into each other.
    const int64_t n = plain.size;
    double* Q = plain.ichol->data.data();
    const double c = 0.6, s = 0.8;
    for (int64_t j = 0; j < n; ++j) {
        const double x = Q[10 * n + j], y = Q[200 * n + j];
        Q[10 * n + j] = c * x - s * y;
        Q[200 * n + j] = s * x + c * y;
    }
    kyFlexActiveSet r;
    ASSERT_TRUE(r.computeFlexibility(plain));
    EXPECT_LT(worstOffIdentity(plain, r), 1e-9);
}

// A solve whose active set outgrows F keeps no state; a warm start from its
// list builds the factor again and returns the same answer at once.
TEST(FlexActiveSet, WarmStartAfterTheStateWasReleased)
{
    kyQuadraticProblem p;
    setOperator(p, {chainStiffness(3, 10.0, 1.0)});
    setConstraints(p, {{0, -1}, {1, -1}, {-1, 2}, {0, 2}}, {0.2, 0.3, 0.1, 0.5});
    factorInMemory(p);
    kyFlexActiveSet flex;
    ASSERT_TRUE(flex.computeFlexibility(p));
    const Outcome cold = flexSolve(flex, p);
    ASSERT_EQ(cold.rc, 0);
    ASSERT_EQ(cold.active.size(), 3u);
    EXPECT_FALSE(flex.hasState());
    const Outcome warm = flexSolve(flex, p, false, cold.active);
    EXPECT_EQ(warm.rc, 0);
    EXPECT_EQ(warm.iterations, 0);
    EXPECT_EQ(warm.active, cold.active);
    EXPECT_LT(relDiff(warm.x, cold.x), 1e-12);
    EXPECT_LT(relDiff(warm.x, referenceSolve(p).x), 1e-12);
}

// Two plates of 800 unknowns with a few hundred contacts closed: large
// enough for x0, the column products and the forming of x to run on
// several threads. The answer is the same bits at one thread and at all,
// cold and warm after a fastener load.
TEST(FlexActiveSet, OneThreadAndAllThreadsGiveTheSameBits)
{
    const int s = 800;
    kyQuadraticProblem p;
    twoPlates(p, s, true);
    factorInMemory(p);
    const int threads = omp_get_max_threads();
    std::vector<Outcome> cold, warm;
    for (int t : {1, threads}) {
        omp_set_num_threads(t);
        kyFlexActiveSet flex;
        ASSERT_TRUE(flex.computeFlexibility(p));
        cold.push_back(flexSolve(flex, p));
        p.loads[s + 100] += 60.0;
        p.loads[100] -= 60.0;
        warm.push_back(flexSolve(flex, p, false, cold.back().active));
        p.loads[s + 100] -= 60.0;
        p.loads[100] += 60.0;
    }
    omp_set_num_threads(threads);
    ASSERT_EQ(cold[0].rc, 0);
    ASSERT_GT(cold[0].q, 200);
    for (const auto* runs : {&cold, &warm}) {
        EXPECT_EQ((*runs)[0].active, (*runs)[1].active);
        EXPECT_EQ((*runs)[0].u, (*runs)[1].u);
        EXPECT_EQ((*runs)[0].x, (*runs)[1].x);
    }
    EXPECT_EQ(warm[0].rc, 0);
    EXPECT_GT(warm[0].iterations, 0);
}

namespace {

// A string of s nodes on a weak foundation over a flat support, one row per
// node keeping it off the support (x_j >= 0; one of them x_j >= -1e-6, a
// gap of 1e-6 among zero gaps), pulled onto it by one to three loads of 100
// to 3000: it lies flat on the support between the loads, where every row
// touches with a force of 0, while the loads alone would move it by
// thousands of millimetres. The slacks of those rows are the rounding of
// that move, some 1e-13, where the allowance for a violation is 1e-10 of
// the largest gap (1e-16).
void stringOnASupport(kyQuadraticProblem& p, uint64_t seed)
{
    Uniform rnd(seed);
    const int s = 8 + rnd.index(5);
    const double k = rnd.range(10.0, 100.0);
    setOperator(p, {chainStiffness(s, k, std::pow(10.0, rnd.range(-4.0, -1.0)))});
    kyPairList pairs;
    std::vector<double> gaps;
    const int tiny = rnd.index(s);
    for (int j = 0; j < s; ++j) {
        pairs.push_back({j, -1});
        gaps.push_back(j == tiny ? -1e-6 : 0.0);
    }
    setConstraints(p, pairs, gaps);
    const int loads = 1 + rnd.index(3);
    for (int l = 0; l < loads; ++l)
        p.loads[size_t(rnd.index(s))] += rnd.range(100.0, 3000.0);
    factorInMemory(p);
}

// The string of the seed solved by the loop.
Outcome stringSolved(uint64_t seed, kyQuadraticProblem& p)
{
    stringOnASupport(p, seed);
    kyFlexActiveSet flex;
    EXPECT_TRUE(flex.computeFlexibility(p));
    return flexSolve(flex, p);
}

// The units of rounding a violation must exceed, set for a scope.
struct SlackRoundingUnits {
    explicit SlackRoundingUnits(double units) : before(kyFlexActiveSet::setSlackRoundingUnits(units)) {}
    ~SlackRoundingUnits() { kyFlexActiveSet::setSlackRoundingUnits(before); }
    double before;
};

} // namespace

// Slacks within the rounding of the terms they are summed from are no
// violation: the loop answers the string on its support as the enumeration
// of every active set does. Taken for violations (the allowance alone, some
// thousand times below that rounding, judged them), they let rows enter one
// after another on rounding until a set came back at the same point, and
// the loop refused.
TEST(FlexActiveSet, SlacksWithinTheirRoundingAreNoViolation)
{
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        kyQuadraticProblem p;
        const Outcome got = stringSolved(seed, p);
        ASSERT_EQ(got.rc, 0);
        std::vector<double> xb, ub;
        ASSERT_TRUE(bruteForce(p, xb, ub));
        // Within a few units of rounding of the loads' own displacement
        // (both answers carry it), and of the forces.
        std::vector<double> x0, minusF(p.loads.size());
        for (size_t i = 0; i < p.loads.size(); ++i)
            minusF[i] = -p.loads[i];
        ASSERT_TRUE(gaussSolve(denseOperator(p), minusF, p.size, x0));
        double reach = 0.0, d = 0.0;
        for (int i = 0; i < p.size; ++i) {
            reach = std::max(reach, std::fabs(x0[size_t(i)]));
            d = std::max(d, std::fabs(got.x[size_t(i)] - xb[size_t(i)]));
        }
        EXPECT_LT(d, 1e-14 * reach);
        EXPECT_LT(relDiff(forcesOf(got, p.cnum), ub), 1e-10);
    }
}

// A circle, the same set of active constraints met again at the same
// height of the objective, ends the loop, said in words: with slacks taken
// for violations down to the allowance (no rounding allowed for), the
// string on its support goes round such circles; the loop meets one, turns
// to the choice by the smallest index, meets another in its final pass and
// ends with result 2, well within its step bound; through the driver the
// problem fails and says so.
TEST(FlexActiveSet, ACircleEndsTheLoopWithinItsStepBound)
{
    int circles = 0;
    uint64_t circling = 0;
    {
        // No rounding allowed for a violation within this block.
        const SlackRoundingUnits none(0.0);
        for (uint64_t seed = 1; seed <= 30; ++seed) {
            SCOPED_TRACE(seed);
            kyQuadraticProblem p;
            const Outcome got = stringSolved(seed, p);
            EXPECT_TRUE(got.rc == 0 || got.rc == 2) << got.rc;
            EXPECT_LT(got.iterations, 4 * (p.size + p.cnum));
            EXPECT_LT(got.iterations, kyAsmStepLimit(p.size, p.cnum));
            if (got.rc == 2) {
                ++circles;
                circling = circling ? circling : seed;
            }
        }
        EXPECT_GT(circles, 0);
        ASSERT_NE(circling, 0u);
        kyQuadraticProblem p;
        stringOnASupport(p, circling);
        p.solveAsm(&p, nullptr, false);
        EXPECT_EQ(p.status, kyStatusFailed);
        EXPECT_EQ(p.asmResult, kyAsmStagnation);
        EXPECT_TRUE(kySolveFailure::words(p).contains(
            QStringLiteral("came back to a set of pressed contacts it had left, with rows still crossed")))
            << kySolveFailure::words(p).toStdString();
    }
    // With the rounding allowed for, the same problem is solved.
    kyQuadraticProblem again;
    stringOnASupport(again, circling);
    again.solveAsm(&again, nullptr, false);
    EXPECT_EQ(again.status, kyStatusSolved);
}

// The judge of circles: a set met again higher up than the rounding of the
// objective's height is no circle (the loop goes on), also where the rise
// came in steps each below the height's last unit; met again at the same
// height, or within a few units of its rounding, it is one, whatever the
// order of its constraints.
TEST(ActiveSetCircles, ASetMetAgainHigherUpIsNoCircle)
{
    const int a[] = {3, 7, 1};
    const int b[] = {1, 3, 7};
    const int c[] = {3, 7};
    kyActiveSetCircles circles;
    circles.setHeight(88168.5);
    EXPECT_FALSE(circles.metAtTheSameHeight(a, 3));
    EXPECT_FALSE(circles.metAtTheSameHeight(c, 2));
    // Met again after a rise of 1e-6: no circle.
    circles.rise(1e-6);
    EXPECT_FALSE(circles.metAtTheSameHeight(b, 3));
    // Met again at the same height: a circle, in any order.
    EXPECT_TRUE(circles.metAtTheSameHeight(a, 3));
    EXPECT_TRUE(circles.metAtTheSameHeight(b, 3));
    // Rises far below the height's rounding: still the same point.
    for (int i = 0; i < 10; ++i)
        circles.rise(1e-26);
    EXPECT_TRUE(circles.metAtTheSameHeight(a, 3));
    // Many rises each below half a unit of the height, adding up to some
    // hundred units: no circle (a plain sum would have lost them all).
    const double unit = 88168.5 * std::numeric_limits<double>::epsilon();
    for (int i = 0; i < 400; ++i)
        circles.rise(0.25 * unit);
    EXPECT_FALSE(circles.metAtTheSameHeight(b, 3));
    EXPECT_TRUE(circles.metAtTheSameHeight(b, 3));
    // A new height after a re-solve within its rounding: the same point.
    circles.setHeight(circles.height() + unit);
    EXPECT_TRUE(circles.metAtTheSameHeight(a, 3));
    // Forgotten sets are new.
    circles.clear();
    EXPECT_FALSE(circles.metAtTheSameHeight(a, 3));
}
