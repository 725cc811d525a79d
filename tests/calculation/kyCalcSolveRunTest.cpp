// Runs of many solves over one project (kyCalcSolveRun): each solve starts
// from the active set of the one before (the first from the one the last
// solve left on disk, when it fits) and gives what a solve of its own
// gives, no gap file is written per solve, and the solver state of the last
// solve is written when the outermost run ends.

#include "kyCalcTestSupport.h"
#include "kyTestEnv.h"

#include "assembly/kyStage.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcSolveRun.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySubArea.h"
#include "solver/kyQuadraticProblem.h"

#include <QDir>
#include <QFile>

#include <cmath>

#include <gtest/gtest.h>

using namespace kycalctest;

namespace {

// The gaps and normal displacements the solve stored.
std::vector<double> storedValues(const kyNetScene& scene)
{
    std::vector<double> v;
    for (const kySubArea& sub : scene.subAreas)
        for (const kyLayerGap& g : sub.gaps)
            v.push_back(g.gap);
    for (const kyComplexNode& n : scene.complexNodes)
        v.push_back(n.displacement.dot(n.normal));
    return v;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = a.size() == b.size() ? 0.0 : 1e30;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// Member k of a small cloud: the project's gaps moved by a smooth field.
kyGapVector member(const kyGapVector& base, int k)
{
    kyGapVector g = base;
    for (int i = 0; i < g.size(); ++i)
        for (float& v : g[i])
            v = std::max(0.0f, v + 0.03f * float(std::sin(0.41 * i + 1.7 * k)));
    return g;
}

QByteArray fileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SolveRun, SolvesEqualSolvesOfTheirOwnWithoutGapFilesAndTheLastStateIsKept)
{
    QString dir;
    auto gen = generate(QStringLiteral("solverun"), {QStringLiteral("--grid=14x12"), QStringLiteral("--seed=7")}, dir);
    ASSERT_TRUE(gen);
    auto scene = open(dir);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->readStages(dir + QStringLiteral("/proj_stages.bin")), 0);
    scene->netSet->dataFolder = dir;
    kyQuadraticProblem* P = scene->problemSet->findProblem(0, 0, false, 0);
    ASSERT_TRUE(P);
    kyGapVector base;
    scene->getSubAreaGaps(base);
    const int members = 5;
    auto calculate = [&](int k) {
        EXPECT_TRUE(scene->setSubAreaGaps(member(base, k)));
        scene->calcOutdated = true;
        return scene->netSet->computeNets();
    };

    // Each member solved on its own (a cold start every time).
    std::vector<std::vector<double>> fresh;
    std::vector<int> coldSteps;
    for (int k = 0; k < members; ++k) {
        ASSERT_TRUE(calculate(k)) << scene->netSet->lastMessage.toStdString();
        fresh.push_back(storedValues(*scene));
        coldSteps.push_back(P->asmIterations);
    }
    ASSERT_TRUE(P->waitForStateFiles());
    const QString act = P->currActFile;
    ASSERT_FALSE(act.isEmpty());
    const QByteArray stateBefore = fileBytes(act);
    const QStringList gapFiles = QDir(dir + QStringLiteral("/calc_gap")).entryList(QDir::Files);
    ASSERT_EQ(gapFiles.size(), members);

    // The same members inside a run, last to first, the outer run around
    // an inner one (a run inside a run ends nothing).
    int warmSteps = 0, coldOfThese = 0;
    {
        const kyCalcSolveRun outer(scene->netSet);
        for (int k = members - 1; k >= 0; --k) {
            const kyCalcSolveRun inner(k == 2 ? scene->netSet : nullptr);
            ASSERT_TRUE(calculate(k)) << scene->netSet->lastMessage.toStdString();
            EXPECT_TRUE(scene->netSet->inSolveRun());
            EXPECT_LT(largestDifference(storedValues(*scene), fresh[size_t(k)]), 1e-6) << k;
            // The run's first solve starts from the state the last solve
            // left on disk, which is this member's own: nothing to select.
            if (k == members - 1) {
                EXPECT_EQ(P->asmIterations, 0);
            }
            if (k < members - 1) {
                warmSteps += P->asmIterations;
                coldOfThese += coldSteps[size_t(k)];
            }
        }
        ASSERT_TRUE(P->waitForStateFiles());
        EXPECT_EQ(fileBytes(act), stateBefore) << "no state is written inside the run";
    }
    EXPECT_FALSE(scene->netSet->inSolveRun());
    EXPECT_EQ(QDir(dir + QStringLiteral("/calc_gap")).entryList(QDir::Files), gapFiles);
    // The warm starts take fewer steps than cold starts of the same members.
    EXPECT_LT(warmSteps, coldOfThese);

    // The state of the run's last solve (member 0) is on disk: a refine-last
    // solve of that member has nothing left to select.
    ASSERT_TRUE(P->waitForStateFiles());
    EXPECT_NE(fileBytes(act), stateBefore);
    scene->solveSettings.refineLast = true;
    ASSERT_TRUE(calculate(0)) << scene->netSet->lastMessage.toStdString();
    EXPECT_EQ(P->asmIterations, 0);
    EXPECT_LT(largestDifference(storedValues(*scene), fresh.front()), 1e-6);
    scene->solveSettings.refineLast = false;

    // Outside a run the solves write their gap files again.
    ASSERT_TRUE(calculate(0));
    EXPECT_EQ(QDir(dir + QStringLiteral("/calc_gap")).entryList(QDir::Files).size(), members + 2);

    // A saved active set that does not fit (a count larger than the
    // constraints, a list cut short, an index out of range) is not used: the
    // run's first solve starts from an empty list, as a solve of its own.
    const int m = P->cnum;
    auto int32s = [](std::initializer_list<int32_t> v) {
        return QByteArray(reinterpret_cast<const char*>(v.begin()), int(v.size() * sizeof(int32_t)));
    };
    const QByteArray unfit[] = {int32s({m + 1}), int32s({3, 0, 1}), int32s({2, 0, m})};
    for (const QByteArray& bytes : unfit) {
        // The state of the run before is written when that run ends.
        ASSERT_TRUE(P->waitForStateFiles());
        ASSERT_EQ(P->currActFile, act);
        QFile f(act);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        const kyCalcSolveRun run(scene->netSet);
        ASSERT_TRUE(calculate(2)) << scene->netSet->lastMessage.toStdString();
        EXPECT_EQ(P->asmIterations, coldSteps[2]);
        EXPECT_LT(largestDifference(storedValues(*scene), fresh[2]), 1e-6);
    }
}
