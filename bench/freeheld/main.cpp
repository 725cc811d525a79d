// Times the calculation of a generated project whose second part is marked
// "Free" against the same project held (the generator's options without
// --free: same grid, seed and loads), measured in the same run:
//   free/held  the open and a Calculate of the free project over the open
//              and a Calculate of the held one (what a batch job's -load
//              does; a held project's factors are computed by the open);
//              each run opens a new copy of the project, so that neither
//              finds factor caches; median over --repeat runs, alternating.
// Also printed: the passes the free solve took and whether it solved, and the
// exponent of the power law of each time over the node count of the grids.
//
//   bench_freeheld [--repeat 3] [--seed 1381] [--grids 24x18,48x36,64x48]

#include "../kyBenchProjects.h"
#include "../kyBenchRestart.h"
#include "../kyBenchStats.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcModelBuilder.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "common/kyHeadlessServices.h"
#include "common/kyPromptService.h"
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
    double seconds = -1.0;
    bool solved = false;
    int passes = 0;
};

// Generates the project into a new folder and times its open (which
// factorises a held project's blocks) and one Calculate.
Timed calculate(const QStringList& options, bool free)
{
    Timed t;
    QTemporaryDir tmp;
    QString dir, error;
    QStringList all = options;
    if (free)
        all << QStringLiteral("--free");
    all << QStringLiteral("--gap-files=0") << QStringLiteral("--no-reference") << tmp.path() + QStringLiteral("/p");
    if (!writeGeneratedProject(all, dir, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return t;
    }
    const double t0 = now();
    // The caches and files of the project's runs go to its own folder,
    // never to the current one.
    headlessServices().setDataPath(dir);
    auto scene = std::make_unique<kyNetScene>(nullptr);
    if (scene->readProjectFile(dir + QStringLiteral("/proj.kvr")) != 0
        || kyCalcModelBuilder::buildNets(scene.get()) != 0
        || kyCalcModelBuilder::buildProblems(scene.get(), dir) != 0
        || scene->readStages(dir + QStringLiteral("/proj_stages.bin")) != 0) {
        std::fprintf(stderr, "the generated project does not open\n");
        return t;
    }
    scene->netSet->dataFolder = dir;
    // The free part's trace goes to the temporary folder.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    scene->calcOutdated = true;
    t.solved = scene->netSet->computeNets();
    t.seconds = now() - t0;
    QDir::setCurrent(previous);
    kyQuadraticProblem* P = scene->problemSet->findProblem(0, 0, false, 0);
    if (auto* F = dynamic_cast<kyQuadraticProblemFreePart*>(P))
        t.passes = F->passes;
    t.solved = t.solved && P && P->status == kyStatusSolved;
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    kyBenchRestartPassive(argv, false);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kyPromptService::setUnattended(true);
    int repeat = 3;
    int seed = 1381;
    QString grids = QStringLiteral("24x18,48x36,64x48");
    const QStringList a = app.arguments();
    for (int i = 1; i + 1 < a.size(); ++i) {
        if (a.at(i) == QLatin1String("--repeat"))
            repeat = std::max(1, a.at(i + 1).toInt());
        else if (a.at(i) == QLatin1String("--seed"))
            seed = a.at(i + 1).toInt();
        else if (a.at(i) == QLatin1String("--grids"))
            grids = a.at(i + 1);
    }
    bool ok = true;
    std::vector<double> nodes, freeTimes, heldTimes;
    for (const QString& g : grids.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList options = {QStringLiteral("--seed=%1").arg(seed), QStringLiteral("--grid=") + g};
        std::vector<double> ratios, freeT, heldT;
        Timed f, h;
        for (int r = 0; r < repeat; ++r) {
            // Alternating, the held one first in every other run.
            if (r % 2 == 0) {
                h = calculate(options, false);
                f = calculate(options, true);
            } else {
                f = calculate(options, true);
                h = calculate(options, false);
            }
            if (f.seconds < 0.0 || h.seconds < 0.0) {
                ok = false;
                break;
            }
            freeT.push_back(f.seconds);
            heldT.push_back(h.seconds);
            ratios.push_back(f.seconds / h.seconds);
        }
        if (ratios.empty())
            continue;
        const kyBenchSpread s = benchSpread(ratios);
        const QStringList wh = g.split(QLatin1Char('x'));
        nodes.push_back(wh.size() == 2 ? wh[0].toDouble() * wh[1].toDouble() : 0.0);
        freeTimes.push_back(benchSpread(freeT).median);
        heldTimes.push_back(benchSpread(heldT).median);
        std::printf("seed %d grid %-6s free %.3f s (%d passes, %s)  held %.3f s (%s)  free/held %.2f / %.2f / %.2f  %s\n",
                    seed, qPrintable(g), freeTimes.back(), f.passes, f.solved ? "solved" : "REFUSED",
                    heldTimes.back(), h.solved ? "solved" : "REFUSED", s.min, s.median, s.max,
                    benchLoadAverage().c_str());
        std::fflush(stdout);
    }
    // The growth of each time with the nodes of a plate (a power law fitted
    // over the grids).
    if (nodes.size() >= 2)
        std::printf("growth exponent over the nodes: free %.2f  held %.2f\n", benchFittedExponent(nodes, freeTimes),
                    benchFittedExponent(nodes, heldTimes));
    return ok ? 0 : 1;
}
