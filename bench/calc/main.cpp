// Times Calculate on generated two-plate projects of 1,000 to 10,000
// contact nodes and prints it against the bare solve of the same problem
// measured in the same run:
//   calc/solve  cold Calculate over the active-set solve of the loaded
//               problem alone, run right after it (target <= 1.3);
//   warm/cold   re-Calculate after one fastener was taken out, the
//               active-set method continuing from the last solve, over the
//               cold Calculate of the same changed project (target <= 0.1);
//               it starts once the state that the cold Calculate before it
//               writes in the background is on disk, as after a user's
//               edit; b2b/cold adds that wait (the two run back to back).
// Both are medians of the ratios of neighbouring runs.
// The warm answer is checked against a cold solve of the changed problem.
//
//   bench_calc [--sizes 1000,2000,4000] [--repeat 3]
//
// Like kyln, the program runs with the passive OpenMP wait policy unless
// OMP_WAIT_POLICY is set.

#include "../kyBenchProjects.h"
#include "../kyBenchRestart.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcModelBuilder.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySolverChoice.h"
#include "common/kyHeadlessServices.h"
#include "common/kyPromptService.h"
#include "solver/kyQuadraticProblem.h"

#include "kyGenOptions.h"
#include "kyGenProject.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double relativeDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double diff = 0.0, scale = 1e-300;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        diff = std::max(diff, std::fabs(a[i] - b[i]));
        scale = std::max(scale, std::fabs(b[i]));
    }
    return a.size() == b.size() ? diff / scale : 1e300;
}

bool fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    return false;
}

// One Calculate of the scene; seconds, negative on failure.
double calculate(kyNetScene& scene, bool warm)
{
    scene.solveSettings.refineLast = warm;
    scene.calcOutdated = true;
    const double t0 = now();
    const bool ok = scene.netSet->computeNets();
    const double t = now() - t0;
    if (!ok)
        std::fprintf(stderr, "Calculate failed: %s\n", qPrintable(scene.netSet->lastMessage));
    return ok ? t : -1.0;
}

bool run(int nodes, int repeat)
{
    QTemporaryDir tmp;
    QString dir, error;
    if (!writeBenchProject(nodes, tmp.path(), dir, error))
        return fail(qPrintable(error));
    // The caches and files of the project's runs go to its own folder,
    // never to the current one.
    headlessServices().setDataPath(dir);
    auto scene = std::make_unique<kyNetScene>(nullptr);
    if (scene->readProjectFile(dir + QStringLiteral("/proj.kvr")) != 0
        || kyCalcModelBuilder::buildNets(scene.get()) != 0
        || kyCalcModelBuilder::buildProblems(scene.get(), dir) != 0
        || scene->readStages(dir + QStringLiteral("/proj_stages.bin")) != 0)
        return fail("the generated project does not open");
    scene->netSet->dataFolder = dir;
    scene->solveSettings.problemType = kyPRIMAL;
    scene->solveSettings.solverMethod = kyASM;
    scene->solveSettings.relativeProblem = false;
    scene->solveSettings.solve3d = false;
    kyQuadraticProblem* P = scene->problemSet->findProblem(0, 0, false, 0);
    kyQuadraticProblem* D = scene->problemSet->findProblem(0, 1, false, 0);
    kyStage* stage = scene->currentStagePtr();
    if (!P || !stage || stage->termCount() < 2)
        return fail("no primal problem or too few fasteners");
    // The change: the first fastener of the stage taken out (its gap opens).
    const int changedAt = 0;

    // Cold Calculate; the first one also pays for what stays in memory.
    const double first = calculate(*scene, false);
    if (first < 0)
        return false;
    // Ratios of neighbouring measurements, which the load of the machine
    // changes alike.
    std::vector<double> cold, bare, warm, coldAfter, calcOverSolve, warmOverCold, backToBackOverCold;
    for (int r = 0; r < repeat; ++r) {
        const double c = calculate(*scene, false);
        if (c < 0)
            return false;
        cold.push_back(c);
        // The bare solve of the same loaded problem.
        if (!P->loadFactors())
            return fail("factors");
        std::fill(P->solution.begin(), P->solution.end(), 0.0);
        P->activeSet.clear();
        P->status = 0;
        const double t0 = now();
        P->solveAsm(P, D, false);
        bare.push_back(now() - t0);
        calcOverSolve.push_back(c / bare.back());
        if (P->status != 0)
            return fail("bare solve failed");
    }
    // One fastener change, re-calculated from the state of the last solve.
    const std::vector<double> base = P->solution;
    double diff = 0.0;
    int warmIterations = 0;
    for (int r = 0; r < repeat; ++r) {
        if (calculate(*scene, false) < 0) // the state to continue from
            return false;
        const double tw = now();
        P->waitForStateFiles();
        const double wait = now() - tw;
        kyThroughConnectionTerm* taken = stage->takeTermAt(changedAt);
        const double w = calculate(*scene, true);
        if (w < 0)
            return false;
        warm.push_back(w);
        warmIterations = P->asmIterations;
        const std::vector<double> xw = P->solution;
        const double c = calculate(*scene, false);
        if (c < 0)
            return false;
        coldAfter.push_back(c);
        warmOverCold.push_back(w / c);
        backToBackOverCold.push_back((w + wait) / c);
        diff = std::max(diff, relativeDifference(xw, P->solution));
        stage->insertTerm(changedAt, taken);
    }
    const double change = relativeDifference(P->solution, base);
    std::printf("%8d %8d %9.4f %9.4f %9.4f %9.4f %9.4f %10.2f %10.3f %10.3f %9.1e %9.1e %6d\n", nodes, P->size,
                first, median(cold), median(bare), median(warm), median(coldAfter), median(calcOverSolve),
                median(warmOverCold), median(backToBackOverCold), diff, change, warmIterations);
    std::fflush(stdout);
    return diff <= 1e-8;
}

} // namespace

int main(int argc, char** argv)
{
    kyBenchRestartPassive(argv, false);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kyPromptService::setUnattended(true);
    std::vector<int> sizes = {1000, 2000, 4000};
    int repeat = 3;
    for (int i = 1; i + 1 < argc; ++i)
        readSizesOrRepeat(i, argv, sizes, repeat);
    std::printf("%8s %8s %9s %9s %9s %9s %9s %10s %10s %10s %9s %9s %6s\n", "nodes", "unknowns", "first_s",
                "calc_s", "solve_s", "warm_s", "cold2_s", "calc/solve", "warm/cold", "b2b/cold", "warm_diff",
                "change", "w_iter");
    bool ok = true;
    for (int nodes : sizes)
        ok = run(nodes, repeat) && ok;
    if (!ok)
        std::printf("FAILED: a warm answer differs from the cold one or a run failed\n");
    return ok ? 0 : 1;
}
