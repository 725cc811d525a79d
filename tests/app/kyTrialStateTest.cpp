// What stays behind a current calculation after the runs that solve trials
// and put the results back (a verification over a gap cloud, the cloud of
// current gaps, a modulation, the random force test, the solver comparison
// of the Test solvers page) and after the force computations that solve the
// net's problem in place (forces in nodes, pressure, forces in fasteners):
// on a 3-D project with hole shifts, every problem of the problem set holds
// the project's own solve again, bit for bit, and the contact bulk data that
// Run CFEM and the merge with contact constraints write is byte for byte the
// one written after the project's Calculate, and the one a fresh Calculate
// writes. (The generated projects close no pair whose tangential relative
// displacement lies on the tangential gap, so their bulk data holds normal
// rows only: a solution left behind shows in the problems' vectors.) On a
// 2-D project the solver state on disk, which the next warm start and a
// refine-last solve read, is the project's again after a verification.

#include "kyBatchTestSupport.h"
#include "kyGeneratedWindow.h"

#include "app/kyWinMain.h"
#include "arrangement/kyGapCloudModulation.h"
#include "arrangement/kyRandomForceTest.h"
#include "arrangement/kyRandomGapRun.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyModelExchange.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySolverChoice.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "common/kyRandom.h"
#include "dialogs/kyCustomizeTestSolversMode.h"
#include "gaps/kyCfemModel.h"
#include "solver/kyQuadraticProblem.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace kybatchtest;

namespace {

// What every problem of the set holds after a solve: the vectors a later
// reader takes (solution, forces, loads, gaps, active set, multipliers).
struct ProblemVectors {
    std::vector<double> solution, forces, loads, gaps, activeValues;
    std::vector<int> activeSet;
    bool operator==(const ProblemVectors& o) const
    {
        return solution == o.solution && forces == o.forces && loads == o.loads && gaps == o.gaps
               && activeValues == o.activeValues && activeSet == o.activeSet;
    }
};

std::vector<ProblemVectors> problemVectors(const kyNetScene& s)
{
    std::vector<ProblemVectors> out;
    for (int i = 0; s.problemSet && i < s.problemSet->problemCount(); ++i) {
        const kyQuadraticProblem* p = s.problemSet->problemAt(i);
        out.push_back({p->solution, p->forces, p->loads, p->gaps, p->activeValues, p->activeSet});
    }
    return out;
}

// The largest difference of the 3-D primal problem's solution from ref.
double solutionDifference(const kyNetScene& s, const std::vector<double>& ref)
{
    const kyQuadraticProblem* P = s.problemSet->findProblem(0, 0, true, 0);
    double d = P->solution.size() == ref.size() ? 0.0 : 1e300;
    for (size_t i = 0; i < ref.size() && i < P->solution.size(); ++i)
        d = std::max(d, std::fabs(P->solution[i] - ref[i]));
    return d;
}

} // namespace

TEST(TrialState, RunsLeaveTheProjectsSolveBehindACurrentIndicator)
{
    GeneratedWindow w(QStringLiteral("trial-state"),
                      {QStringLiteral("--3d"), QStringLiteral("--grid=6x5"), QStringLiteral("--gap-files=3"),
                       QStringLiteral("--cfem"), QStringLiteral("--no-reference")});
    kyNetScene* scene = w.scene();
    ASSERT_TRUE(scene);
    kyNetScene& s = *scene;
    ASSERT_TRUE(s.cfemModel && s.cfemModel->bdfModel) << w.transcript().toStdString();
    kyToolBar* bar = w.window->getHorToolBar();
    // Run CFEM writes its contact bulk data before it starts the solver; a
    // solver that fails leaves the file to be read.
    const QString failing = w.dir + QStringLiteral("/fails.sh");
    writeFile(failing, "#!/bin/sh\nexit 3\n");
    QFile(failing).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    appSettings()->setValue(QStringLiteral("CFEM solver"), failing);
    struct SettingBack {
        ~SettingBack() { appSettings()->remove(QStringLiteral("CFEM solver")); }
    } settingBack;

    // The three-dimensional solve with shifted holes.
    s.solveSettings.solve3d = true;
    kySrand(3);
    kyRandomForceTest::generateHoleShifts(s, 0, 0.4f);
    int shifted = 0;
    for (const kyHoleTerm* h : s.holes)
        shifted += h->shift.length() > 0.0f ? 1 : 0;
    ASSERT_GT(shifted, 0);
    s.setCalcOutdated(true);
    w.window->onActionCalculate();
    ASSERT_FALSE(s.calcOutdated) << w.transcript().toStdString();
    ASSERT_NE(s.problemSet->findProblem(0, 0, true, 0), nullptr);

    // The contact bulk data of Run CFEM and of the merge with contact
    // constraints, as they write it now.
    const QString input = w.dir + QStringLiteral("/deck.bdf");
    writeFile(input, "$ deck\r\nENDDATA\r\n");
    QString contactFile;
    auto runCfemContact = [&]() {
        unattendedPrompts().clearTranscript();
        w.window->getVertToolBar()->onActionRunCFEM();
        if (contactFile.isEmpty())
            for (const QString& name : QDir(w.dir + QStringLiteral("/cfem")).entryList({QStringLiteral("*_contact.bdf")}))
                if (name.contains(QLatin1String("MPC_")))
                    contactFile = w.dir + QStringLiteral("/cfem/") + name;
        return contactFile.isEmpty() ? QByteArray() : readFile(contactFile);
    };
    auto mergedContact = [&]() {
        QString out, error;
        EXPECT_TRUE(kyModelExchange::merge(s, input, kyModelExchange::ContactConstraints, s.cfemModel->bdfModel, {},
                                           &out, &error))
            << error.toStdString();
        return readFile(out);
    };
    const int solvesBefore = s.netSet->solveCounter;
    const QByteArray cfemRef = runCfemContact();
    EXPECT_EQ(s.netSet->solveCounter, solvesBefore) << "current results: Run CFEM calculates nothing";
    ASSERT_FALSE(contactFile.isEmpty()) << w.transcript().toStdString();
    ASSERT_TRUE(cfemRef.contains("MPCADD")) << "closed pairs give constraints";
    const QByteArray mergeRef = mergedContact();
    ASSERT_TRUE(mergeRef.contains("MPCADD"));
    const std::vector<ProblemVectors> ref = problemVectors(s);
    const std::vector<double> ref3 = s.problemSet->findProblem(0, 0, true, 0)->solution;

    const QString cloud = w.dir + QStringLiteral("/gapcloud");
    QDir().mkpath(w.dir + QStringLiteral("/gaps_TEST"));
    QDir().mkpath(w.dir + QStringLiteral("/current"));
    struct Run {
        const char* name;
        std::function<void()> action;
        // Whether it solves trials through the calculation (the force
        // computations solve the problem in place instead).
        bool solves;
    };
    const std::vector<Run> runs = {
        {"verification over a cloud",
         [&] {
             unattendedPrompts().queueAnswer(cloud);
             unattendedPrompts().queueAnswer(int(kyPromptService::Ok));
             unattendedPrompts().queueAnswer(int(kyPromptService::No)); // no plot
             w.window->getVertToolBar()->onActionVerifyGapArrange();
         },
         true},
        {"cloud of current gaps",
         [&] {
             unattendedPrompts().queueAnswer(cloud);
             unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/current"));
             w.window->onActionSaveCloudOfGaps();
         },
         true},
        {"modulation",
         [&] {
             w.window->runTrials([&] {
                 kyRandomGapRun::Settings st;
                 st.upperPart = 0;
                 st.lowerPart = 1;
                 st.field.alpha = st.field.beta = 0.03f;
                 st.field.amplitude = 0.05f;
                 const auto out = kyGapCloudModulation::modulateFolder(s, st, cloud, w.dir + QStringLiteral("/mod"), 4u);
                 EXPECT_EQ(out.written, 3);
             });
         },
         false},
        {"random force test",
         [&] {
             w.window->runTrials([&] {
                 kyRandomForceTest::Verification v;
                 v.gapFolder = cloud;
                 v.resultsFile = w.dir + QStringLiteral("/verify.txt");
                 const auto r = kyRandomForceTest::run(s, w.dir + QStringLiteral("/"), 0.2f, 2, 40.0f, true, 7, {}, &v);
                 EXPECT_TRUE(r.done) << r.error.toStdString();
             });
         },
         true},
        {"forces in nodes",
         [&] {
             unattendedPrompts().queueAnswer(0.0);
             w.window->onActionCalculateForcesInNodes();
             EXPECT_FALSE(s.netSet->currentNet()->nodeForces.isEmpty()) << w.transcript().toStdString();
         },
         false},
        {"pressure",
         [&] {
             w.window->onActionCalculatePressure();
             EXPECT_TRUE(w.transcript().contains(QStringLiteral("Pressure is calculated")))
                 << w.transcript().toStdString();
         },
         false},
        {"test solvers",
         [&] {
             s.problemSet->setTestConfigurations({{kyPRIMAL, kyASM, false}});
             kyCustomizeTestSolversMode page;
             // A tick changes only the list, which Calculate does not read.
             page.m_chkPP_GPM->setChecked(true);
             EXPECT_EQ(s.problemSet->testConfigurations().size(), 2);
             EXPECT_FALSE(s.calcOutdated);
             EXPECT_EQ(bar->calcState(), 0);
             const int calculations = s.netSet->solveCounter;
             page.onPressedTest();
             EXPECT_EQ(s.netSet->solveCounter, calculations) << "put back, not calculated again";
             EXPECT_TRUE(QFile::exists(w.dir + QStringLiteral("/TestSolvers.csv")));
         },
         false},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        const int solves = s.netSet->solveCounter;
        unattendedPrompts().clearTranscript();
        run.action();
        if (run.solves) {
            EXPECT_GT(s.netSet->solveCounter, solves) << "the run solved trials";
        }
        EXPECT_FALSE(s.calcOutdated) << w.transcript().toStdString();
        EXPECT_EQ(bar->calcState(), 0);
        EXPECT_TRUE(problemVectors(s) == ref) << "3-D solution off by " << solutionDifference(s, ref3);
        EXPECT_EQ(mergedContact(), mergeRef);
        const int before = s.netSet->solveCounter;
        EXPECT_EQ(runCfemContact(), cfemRef);
        EXPECT_EQ(s.netSet->solveCounter, before) << "Run CFEM read current results";
    }

    // Forces in fasteners change the fasteners' forces: the results are
    // outdated, and the problems still hold the calculation's solve, not
    // the force computation's.
    unattendedPrompts().queueAnswer(int(kyPromptService::Ok));
    unattendedPrompts().queueAnswer(0.05);
    w.window->onActionCalculateForces();
    EXPECT_TRUE(s.calcOutdated) << w.transcript().toStdString();
    EXPECT_TRUE(problemVectors(s) == ref) << "3-D solution off by " << solutionDifference(s, ref3);
    w.window->undoStack->undo();

    // A fresh Calculate writes the same bulk data.
    s.setCalcOutdated(true);
    w.window->onActionCalculate();
    ASSERT_FALSE(s.calcOutdated);
    EXPECT_EQ(solutionDifference(s, ref3), 0.0);
    EXPECT_EQ(mergedContact(), mergeRef);
    EXPECT_EQ(runCfemContact(), cfemRef);
}

TEST(TrialState, SolverStateOnDiskIsTheProjectsAfterAVerification)
{
    GeneratedWindow w(QStringLiteral("trial-state-2d"), {QStringLiteral("--grid=6x5"), QStringLiteral("--gap-files=3")});
    kyNetScene* scene = w.scene();
    ASSERT_TRUE(scene);
    kyNetScene& s = *scene;
    s.setCalcOutdated(true);
    w.window->onActionCalculate();
    ASSERT_FALSE(s.calcOutdated) << w.transcript().toStdString();
    kyQuadraticProblem* P = s.problemSet->findProblem(s.netSet->currentNet()->index(), 0, false, 0);
    ASSERT_NE(P, nullptr);
    ASSERT_TRUE(P->waitForStateFiles());
    ASSERT_FALSE(P->currActFile.isEmpty());
    const QByteArray active = readFile(P->currActFile);
    const QByteArray multipliers = readFile(P->currResidFile);
    ASSERT_FALSE(active.isEmpty());
    const std::vector<int> activeSet = P->activeSet;

    QDir().mkpath(w.dir + QStringLiteral("/gaps_TEST"));
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/gapcloud"));
    unattendedPrompts().queueAnswer(int(kyPromptService::Ok));
    unattendedPrompts().queueAnswer(int(kyPromptService::No));
    const int solves = s.netSet->solveCounter;
    w.window->getVertToolBar()->onActionVerifyGapArrange();
    EXPECT_GT(s.netSet->solveCounter, solves);
    EXPECT_FALSE(s.calcOutdated);
    EXPECT_EQ(P->activeSet, activeSet);
    ASSERT_TRUE(P->waitForStateFiles());
    EXPECT_TRUE(readFile(P->currActFile) == active) << "the active set on disk is the last member's";
    EXPECT_TRUE(readFile(P->currResidFile) == multipliers) << "the multipliers on disk are the last member's";
}
