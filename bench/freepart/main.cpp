// Times the solve of generated projects with a part marked "Free" whose
// first supports do not all hold, so that the loop exchanges supports, and
// prints it against one pass of the same solve measured in the same run:
//   solve/pass  the free-part solve of the loaded problem over the same
//               solve stopped after its first pass (one move, one merged
//               factorisation and one reduced solve); median over --repeat
//               runs, alternating.
// A project whose solve fails is reported as such with the time it took.
//
//   bench_freepart [--repeat 3] [--projects "--seed=982 --grid=20x15 --thickness=8,6;..."]

#include "../kyBenchProjects.h"
#include "../kyBenchRestart.h"
#include "../kyBenchStats.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcModelBuilder.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySubArea.h"
#include "common/kyHeadlessServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "solver/kyFreePartSceneData.h"
#include "solver/kyQuadraticProblemFreePart.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Timed {
    double seconds = 0.0;
    bool solved = false;
    int passes = 0;
};

// One free-part solve of the loaded problem, with at most passLimit passes.
Timed solve(kyQuadraticProblemFreePart& P, const kyFreePartSceneData& data, int passLimit)
{
    Timed t;
    const int limit = P.passLimit;
    P.passLimit = passLimit;
    P.status = 0;
    const double t0 = now();
    P.solveWithFreeParts(0, data);
    t.seconds = now() - t0;
    t.solved = P.status == kyStatusSolved;
    t.passes = P.passes;
    P.passLimit = limit;
    return t;
}

bool run(const QStringList& args, int repeat)
{
    QTemporaryDir tmp;
    QString dir, error;
    QStringList all = args;
    all << QStringLiteral("--free") << QStringLiteral("--gap-files=0") << QStringLiteral("--no-reference")
        << tmp.path() + QStringLiteral("/p");
    if (!writeGeneratedProject(all, dir, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    // The caches and files of the project's runs go to its own folder,
    // never to the current one.
    headlessServices().setDataPath(dir);
    auto scene = std::make_unique<kyNetScene>(nullptr);
    if (scene->readProjectFile(dir + QStringLiteral("/proj.kvr")) != 0
        || kyCalcModelBuilder::buildNets(scene.get()) != 0
        || kyCalcModelBuilder::buildProblems(scene.get(), dir) != 0
        || scene->readStages(dir + QStringLiteral("/proj_stages.bin")) != 0) {
        std::fprintf(stderr, "the generated project does not open\n");
        return false;
    }
    scene->netSet->dataFolder = dir;
    // The trace goes to the temporary folder.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    // A Calculate loads the problem (stiffness, loads, gaps); the solves
    // below start from it.
    scene->calcOutdated = true;
    scene->netSet->computeNets();
    auto* P = dynamic_cast<kyQuadraticProblemFreePart*>(scene->problemSet->findProblem(0, 0, false, 0));
    kyCalcNet* net = scene->netSet->netByIndex(0);
    if (!P || !net) {
        QDir::setCurrent(previous);
        std::fprintf(stderr, "no free-part problem\n");
        return false;
    }
    const kyFreePartSceneData data = kyCalcNetSet::freePartSceneData(*scene, *net);
    std::vector<double> ratios, full, one;
    Timed last;
    for (int r = 0; r < repeat; ++r) {
        const Timed pass = solve(*P, data, 1);
        last = solve(*P, data, P->passLimit);
        one.push_back(pass.seconds);
        full.push_back(last.seconds);
        ratios.push_back(last.seconds / pass.seconds);
    }
    QDir::setCurrent(previous);
    std::printf("%-40s passes %3d  %-8s  one pass %.3f s  solve %.3f s  solve/pass %.2f\n",
                qPrintable(args.join(' ')), last.passes, last.solved ? "solved" : "REFUSED", benchSpread(one).median, benchSpread(full).median,
                benchSpread(ratios).median);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    kyBenchRestartPassive(argv, false);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kyPromptService::setUnattended(true);
    int repeat = 3;
    // Thick plates whose first supports do not all hold (20 x 15 nodes,
    // seeds 960 to 999: 23 of 40 need exchanges).
    QString projects = QStringLiteral("--seed=982 --grid=20x15 --thickness=8,6;"
                                      "--seed=995 --grid=20x15 --thickness=8,6;"
                                      "--seed=965 --grid=20x15 --thickness=8,6;"
                                      "--seed=972 --grid=20x15 --thickness=8,6;"
                                      "--seed=960 --grid=12x9 --thickness=8,6");
    const QStringList a = app.arguments();
    for (int i = 1; i + 1 < a.size(); ++i) {
        if (a.at(i) == QLatin1String("--repeat"))
            repeat = std::max(1, a.at(i + 1).toInt());
        else if (a.at(i) == QLatin1String("--projects"))
            projects = a.at(i + 1);
    }
    bool ok = true;
    for (const QString& p : projects.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        ok = run(p.split(QLatin1Char(' '), Qt::SkipEmptyParts), repeat) && ok;
    return ok ? 0 : 1;
}
