#pragma once
// Nets for the tests of the formulations and solvers: a primal problem with
// its dual and relative problems, the active-set answer of the primal
// problem, and a helper that solves one formulation with one method.

#include "kySolverTestUtil.h"
#include "kyTestEnv.h"

#include "common/kyPromptService.h"
#include "solver/kyBlockCholesky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kysolvertest {


// The flexibility blocks of a primal problem (K_b^-1, one per block), for
// its dual problem.
inline std::vector<kyDenseMatrix*> flexibilityOf(const kyQuadraticProblem& P)
{
    std::vector<kyDenseMatrix*> flex;
    for (size_t b = 0; b < P.blocks.size(); ++b) {
        const int s = P.blockSizes[b];
        kyDenseMatrix* F = new kyDenseMatrix(s, s);
        EXPECT_EQ(invertSpdMatrix(s, *P.blocks[b], *F), 0);
        flex.push_back(F);
    }
    return flex;
}

// One net: its primal problem, the dual and relative problems and the
// active-set answer of the primal problem.
struct Net {
    kyQuadraticProblem P;
    kyQuadraticProblem* D = nullptr;
    kyQuadraticProblem* R = nullptr;
    std::vector<double> reference;
    std::vector<double> loads0;
    QString dir;

    ~Net()
    {
        delete R;
        delete D;
    }

    void setUp(const QString& name, const std::function<void(kyQuadraticProblem&)>& build,
               bool withRelative = true)
    {
        dir = kytest::freshDir("xcheck-" + name);
        build(P);
        P.netIndex = 0;
        P.matrixFile = dir + "/";
        ASSERT_EQ(P.factorizeBlocks(dir + "/_init_chol_0_", dir + "/_init_ichol_0_"), 0);
        loads0 = P.loads;
        P.solveAsm(&P, nullptr, false);
        ASSERT_EQ(P.status, 0);
        reference = P.solution;
        D = P.createDualProblem(flexibilityOf(P));
        if (withRelative) {
            R = P.createRelativeProblem(D);
            unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
            ASSERT_TRUE(P.buildRelativeMatrix(R, D));
        }
    }

    void resetPrimal()
    {
        std::fill(P.solution.begin(), P.solution.end(), 0.0);
        P.loads = loads0;
        P.status = 0;
    }

    double relativeError() const
    {
        double diff = 0.0, scale = 1.0;
        for (size_t i = 0; i < reference.size(); ++i) {
            diff = std::max(diff, std::fabs(P.solution[i] - reference[i]));
            scale = std::max(scale, std::fabs(reference[i]));
        }
        return diff / scale;
    }
};

enum Form { Primal, Dual, Relative };
enum Method { Asm, Gpm, Ipm, Lemke };
inline const char* formName[] = {"primal", "dual", "relative"};
inline const char* methodName[] = {"ASM", "GPM", "IPM", "LM"};

// Readies the net's problem of one formulation for a solve as the
// calculation does (its operator read, its gaps from the primal's loads and
// gaps); returns it.
inline kyQuadraticProblem* prepare(Net& net, Form form)
{
    net.resetPrimal();
    kyQuadraticProblem& P = net.P;
    kyQuadraticProblem* X = &P;
    if (form == Dual) {
        X = net.D;
        EXPECT_TRUE(X->loadCachedMatrices());
        X->computeRelativeGaps(P.loads, P.gaps);
    } else if (form == Relative) {
        X = net.R;
        EXPECT_TRUE(X->loadFactors());
        X->computeRelativeGaps(P.loads, P.gaps);
    } else {
        EXPECT_TRUE(P.loadFactors());
    }
    X->status = 0;
    std::fill(X->solution.begin(), X->solution.end(), 0.0);
    return X;
}

// Solves the net in one formulation with one method; returns the status of
// the problem solved.
inline int solve(Net& net, Form form, Method method)
{
    kyQuadraticProblem& P = net.P;
    kyQuadraticProblem* X = prepare(net, form);
    switch (method) {
    case Asm:
        X->solveAsm(&P, net.D, false);
        break;
    case Gpm:
        X->solveGpm(&P, net.D, X->pairs, P.pairs, X->gaps, P.gaps, 0);
        break;
    case Ipm:
        X->solveIpm(&P, net.D);
        break;
    case Lemke:
        X->solveLemke(&P, net.D);
        break;
    }
    return X->status;
}

// A single part against a rigid base: some nodes one-sided, one from below.
inline void oneSided(kyQuadraticProblem& p)
{
    Uniform rnd(2);
    setOperator(p, {randomSpd(8, rnd)});
    setConstraints(p, {{0, -1}, {-1, 3}, {5, -1}}, {0.5, 0.2, -10.0});
    for (int i = 0; i < p.size; ++i)
        p.loads[i] = 1.0;
    p.loads[3] = -3.0;
}

// A chain pressed onto a rigid base at every node (one unknown per
// constraint).
inline void everyNodeOnBase(kyQuadraticProblem& p)
{
    const int s = 10;
    setOperator(p, {chainStiffness(s, 40.0, 0.5)});
    kyPairList pairs;
    std::vector<double> gaps;
    for (int i = 0; i < s; ++i) {
        pairs.push_back({i, -1});
        gaps.push_back(-0.05 * (1.0 + std::cos(0.9 * i)));
    }
    setConstraints(p, pairs, gaps);
    for (int i = 2; i < 7; ++i)
        p.loads[i] = 3.0;
}

// Two plates, every node of the top one facing one of the bottom one.
inline void twoPlates(kyQuadraticProblem& p, int s, bool topFirst)
{
    setOperator(p, {chainStiffness(s, 50.0, 1.0), chainStiffness(s, 80.0, 2.0)});
    kyPairList pairs;
    std::vector<double> gaps;
    for (int i = 0; i < s; ++i) {
        // The constraint keeps top (block 1) above bottom (block 0).
        pairs.push_back(topFirst ? kyConstraintPair(s + i, i) : kyConstraintPair(i, s + i));
        const double g = 0.1 * (1.0 + std::sin(0.7 * i));
        gaps.push_back(topFirst ? -g : g - 0.3);
    }
    setConstraints(p, pairs, gaps);
    for (int i = s / 3; i < 2 * s / 3; ++i) {
        p.loads[s + i] = topFirst ? 40.0 : -40.0;
        p.loads[i] = topFirst ? -30.0 : 30.0;
    }
}

// Two plates where only part of the nodes face each other.
inline void partialPlates(kyQuadraticProblem& p)
{
    const int s = 9;
    setOperator(p, {chainStiffness(s, 30.0, 1.0), chainStiffness(s, 60.0, 1.5)});
    kyPairList pairs;
    std::vector<double> gaps;
    for (int i = 1; i < s; i += 2) {
        pairs.push_back({s + i, i});
        gaps.push_back(-0.02 * i);
    }
    setConstraints(p, pairs, gaps);
    for (int i = 0; i < s; ++i) {
        p.loads[s + i] = 5.0;
        p.loads[i] = -4.0;
    }
}

struct Problem {
    const char* name;
    std::function<void(kyQuadraticProblem&)> build;
};

inline std::vector<Problem> problems()
{
    return {{"one-sided", oneSided},
            {"every-node", everyNodeOnBase},
            {"two-plates", [](kyQuadraticProblem& p) { twoPlates(p, 12, true); }},
            {"two-plates-reversed", [](kyQuadraticProblem& p) { twoPlates(p, 12, false); }},
            {"partial-plates", partialPlates}};
}


} // namespace kysolvertest
