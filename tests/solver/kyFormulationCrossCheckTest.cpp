// Every formulation and solver combination against the active-set solution
// of the primal problem, and the statuses of the combinations refused.

#include "kyFormulationTestUtil.h"

#include <gtest/gtest.h>

using namespace kysolvertest;


TEST(FormulationCrossCheck, EveryAllowedCombinationGivesTheActiveSetDisplacements)
{
    for (const Problem& pb : problems()) {
        Net net;
        net.setUp(pb.name, pb.build);
        if (HasFatalFailure())
            return;
        const bool onePart = net.P.partCount == 1;
        for (int f = Primal; f <= Relative; ++f) {
            for (int mth = Asm; mth <= Lemke; ++mth) {
                const Form form = Form(f);
                const Method method = Method(mth);
                if (method == Lemke && form != Dual)
                    continue;  // refused: checked below
                if (method == Ipm && form == Primal && !onePart)
                    continue;  // refused: checked below
                const int status = solve(net, form, method);
                const QString what = QString("%1 %2 %3").arg(pb.name, formName[f], methodName[mth]);
                EXPECT_EQ(status, 0) << what.toStdString();
                EXPECT_LT(net.relativeError(), 1e-6) << what.toStdString();
            }
        }
    }
}

TEST(FormulationCrossCheck, RefusedCombinationsSetTheirStatus)
{
    Net net;
    net.setUp("refused", [](kyQuadraticProblem& p) { twoPlates(p, 6, true); });
    if (HasFatalFailure())
        return;
    EXPECT_EQ(solve(net, Primal, Lemke), kyStatusLemkeNotDual);
    EXPECT_EQ(solve(net, Relative, Lemke), kyStatusLemkeNotDual);
    EXPECT_EQ(solve(net, Primal, Ipm), kyStatusIpmManyParts);
    for (double f : net.P.forces)
        EXPECT_EQ(f, 0.0);
}


TEST(FormulationCrossCheck, RandomProblemsWithIndependentConstraints)
{
    Uniform rnd(91);
    for (int trial = 0; trial < 8; ++trial) {
        auto build = [&rnd](kyQuadraticProblem& p) {
            const int blocks = 1 + rnd.index(2);
            std::vector<kyDenseMatrix*> mats;
            for (int b = 0; b < blocks; ++b)
                mats.push_back(randomSpd(2 + rnd.index(6), rnd, 0.3));
            setOperator(p, mats);
            const int n = p.size;
            // Every variable in at most one constraint: independent normals.
            std::vector<int> order(n);
            for (int i = 0; i < n; ++i)
                order[i] = i;
            for (int i = n - 1; i > 0; --i)
                std::swap(order[i], order[rnd.index(i + 1)]);
            kyPairList pairs;
            std::vector<double> gaps;
            for (int pos = 0; pos < n && pairs.size() < 6;) {
                const int kind = rnd.index(3);
                if (kind == 0 || pos + 1 >= n) {
                    pairs.push_back(rnd.index(2) ? kyConstraintPair(order[pos], -1)
                                                 : kyConstraintPair(-1, order[pos]));
                    pos += 1;
                } else {
                    pairs.push_back({order[pos], order[pos + 1]});
                    pos += 2;
                }
                gaps.push_back(rnd.range(-1.0, 0.0));
            }
            setConstraints(p, pairs, gaps);
            for (int i = 0; i < n; ++i)
                p.loads[i] = rnd.range(-3.0, 3.0);
        };
        Net net;
        net.setUp(QString("random-%1").arg(trial), build);
        if (HasFatalFailure())
            return;
        const bool onePart = net.P.partCount == 1;
        for (int f = Primal; f <= Relative; ++f)
            for (int mth = Asm; mth <= Lemke; ++mth) {
                if ((mth == Lemke && f != Dual) || (mth == Ipm && f == Primal && !onePart))
                    continue;
                const int status = solve(net, Form(f), Method(mth));
                // The interior point on a part whose constraints join two
                // unknowns may stop short of stationarity: then it must
                // say so.
                if (mth == Ipm && f == Primal && net.P.size != net.P.cnum
                    && status == kyStatusIpmNotConverged)
                    continue;
                EXPECT_EQ(status, 0) << trial << " " << formName[f] << " " << methodName[mth];
                EXPECT_LT(net.relativeError(), 1e-6)
                    << trial << " " << formName[f] << " " << methodName[mth];
            }
    }
}

// Light loads beside wide clearances: a chain on a rigid base, touching it
// at some nodes (gap 0) and clear of it by 5 mm at the others, loaded into
// it at a scale of 1e-3 down to 1e-12. The answer scales with the loads;
// the forces the clearances alone would give without contact do not, and
// the dual solve, whose unknowns are the forces, starts from them. The
// dual active-set answer equals the primal one within 1e-9 of the largest
// value at every scale, with the open contacts' forces exactly 0 (loaded
// away from the base: every contact open).
TEST(FormulationCrossCheck, DualActiveSetUnderLightLoadsBesideWideClearances)
{
    const int s = 12;
    for (bool pressed : {true, false})
        for (int e = -3; e >= -12; e -= 3) {
            const double scale = std::pow(10.0, e);
            Net net;
            net.setUp(QString("light-%1-%2").arg(pressed).arg(-e),
                      [&](kyQuadraticProblem& p) {
                          setOperator(p, {chainStiffness(s, 40.0, 0.5)});
                          kyPairList pairs;
                          std::vector<double> gaps;
                          for (int i = 0; i < s; ++i) {
                              pairs.push_back({i, -1});
                              gaps.push_back(i % 3 == 0 ? -5.0 : 0.0);
                          }
                          setConstraints(p, pairs, gaps);
                          for (int i = 0; i < s; ++i)
                              p.loads[i] = (pressed ? 1.0 : -1.0) * scale * (1.0 + 0.1 * i);
                      },
                      false);
            if (HasFatalFailure())
                return;
            const std::vector<double> x = net.reference;
            const std::vector<double> u = net.P.forces;
            double xs = 0.0, us = 0.0;
            for (double v : x)
                xs = std::max(xs, std::fabs(v));
            for (double v : u)
                us = std::max(us, std::fabs(v));
            ASSERT_GT(xs, 0.0);
            ASSERT_EQ(us > 0.0, pressed);
            SCOPED_TRACE("loads x 1e" + std::to_string(e) + (pressed ? ", pressed" : ", open"));
            EXPECT_EQ(solve(net, Dual, Asm), 0);
            for (int i = 0; i < s; ++i) {
                EXPECT_NEAR(net.P.solution[size_t(i)], x[size_t(i)], 1e-9 * xs) << "node " << i;
                if (u[size_t(i)] == 0.0)
                    EXPECT_EQ(net.D->forces[size_t(i)], 0.0) << "row " << i;
                else
                    EXPECT_NEAR(net.D->forces[size_t(i)], u[size_t(i)], 1e-9 * us) << "row " << i;
            }
        }
}
