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

