// Times the arrangement by number (iterative optimisation with a constant
// radius, 30 new fasteners, 2 iterations) on generated two-plate projects of
// 2,000 to 8,000 contact nodes and prints, against a cold solve of the same
// project measured in the same run:
//   solve/cold   time per solve inside the run over the cold solve (target
//                <= 0.15 at 5,000 nodes);
//   outside/run  time of the run outside its solves over the whole run
//                (target <= 0.1);
//   member/cold  per member of a cloud of 100 gap files, the maximum gap over
//                the cloud for one arrangement, over the cold solve (target
//                <= 0.15);
//   gap/cold     time per solve inside an arrangement by gap over that cloud
//                (greedy addition to a gap halfway between the initial one and
//                the one with every hole fastened) over the cold solve (target
//                <= 0.15);
//   prob/cold    the same inside an arrangement by probability over that
//                cloud, from empty holes to a level of 0.001 mm that no step
//                reaches, stopped after its fourth step (target <= 0.15);
//   gap/warm, prob/warm  the two over a warm solve (the project opened again
//                right after the cold solve, the caches of that open on disk);
//   peak run/cold  the peak resident memory of a process that opens the
//                project and runs the arrangement, over that of a process
//                that opens it and runs one Calculate (target <= 1.5); each
//                is this program started again (getrusage ru_maxrss), and
//                the two are measured in turn.
// Each repeat writes its project afresh (its cold solve finds no cache of an
// earlier repeat on disk); each row prints the trial moves the arrangement
// made and accepted, and the load average; with --repeat above 1 a line per
// size gives min / median / max of the ratios.
//
//   bench_arrange [--sizes 2000,5000,8000] [--repeat 1]
//   bench_arrange --peak cold|run <project folder>   (the child processes)

#include "../kyBenchScene.h"
#include "../kyBenchProjects.h"
#include "../kyBenchStats.h"
#include "arrangement/kyArrangeByGap.h"
#include "arrangement/kyArrangeByNumber.h"
#include "arrangement/kyArrangeByProbability.h"
#include "arrangement/kyArrangeEngine.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kySessionLog.h"

#include "kyGenOptions.h"
#include "kyGenProject.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The child: opens the project, runs one Calculate or the arrangement and
// prints its peak resident memory in kB.
int peakChild(const QString& mode, const QString& dir)
{
    auto scene = openBenchScene(dir);
    if (!scene)
        return 1;
    if (mode == QLatin1String("cold")) {
        scene->setCalcOutdated(true, true);
        scene->getCalcNetSet()->solveCurrentNet();
        if (scene->calcOutdated)
            return 1;
    } else if (kyArrangeByNumber::arrangeByNumber(false, *scene, 30, 70.0f, 2, 2, -1.0f, false, QString()) != 1) {
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

// Peak resident memory (kB) of a child run; -1 when it failed.
long peakOf(const QString& mode, const QString& dir)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), mode, dir});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1;
    bool ok = false;
    const long kb = child.readAllStandardOutput().trimmed().toLong(&ok);
    return ok ? kb : -1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("--peak")) {
        QTemporaryDir logs;
        sessionLog.setFolder(logs.path());
        QDir::setCurrent(logs.path()); // the solver's scratch files go there
        return peakChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    std::vector<int> sizes{2000, 5000, 8000};
    int repeat = 1;
    for (int i = 1; i + 1 < argc; ++i)
        readSizesOrRepeat(i, argv, sizes, repeat);
    QTemporaryDir tmp;
    sessionLog.setFolder(tmp.path());
    QDir::setCurrent(tmp.path()); // the solver's scratch files go there
    std::printf("%8s %6s %6s %8s %8s %10s %10s %12s %12s %12s %12s %12s %12s %12s %10s %14s\n", "nodes", "holes",
                "moves", "accepted", "solves", "cold s", "warm s", "solve/cold", "outside/run", "member/cold", "gap/cold", "prob/cold", "gap/warm",
                "prob/warm", "cold MB", "peak run/cold");
    for (int nodes : sizes) {
        // Long plates, so that a row of holes leaves 30 empty ones.
        const int perPlate = nodes / 2;
        const int nx = std::max(64, int(std::lround(std::sqrt(4.0 * perPlate))));
        const int ny = std::max(3, perPlate / nx);
        std::vector<double> solveRatio, gapCold, gapWarm;
        for (int r = 0; r < repeat; ++r) {
            // Every repeat on a project written afresh: no cache of an earlier
            // repeat's opens and solves is on disk, so the cold solve is cold.
            QString dir, error;
            const QString folder = tmp.path() + QStringLiteral("/p%1r%2").arg(nodes).arg(r);
            if (!writeGeneratedProject({QStringLiteral("--grid=%1x%2").arg(nx).arg(ny), QStringLiteral("--gap-files=0"),
                                        QStringLiteral("--no-reference"), folder},
                                       dir, error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            // Cold solve of a freshly opened project.
            auto cold = openBenchScene(dir);
            if (!cold)
                return 1;
            double t0 = benchNow();
            cold->setCalcOutdated(true, true);
            cold->getCalcNetSet()->solveCurrentNet();
            const double coldSeconds = benchNow() - t0;
            if (cold->calcOutdated) {
                std::fprintf(stderr, "the cold solve failed: %s\n", qPrintable(cold->getCalcNetSet()->lastMessage));
                return 1;
            }
            cold.reset();
            // Warm solve: opened again, the caches of that open on disk.
            auto warm = openBenchScene(dir);
            if (!warm)
                return 1;
            t0 = benchNow();
            warm->setCalcOutdated(true, true);
            warm->getCalcNetSet()->solveCurrentNet();
            const double warmSeconds = benchNow() - t0;
            if (warm->calcOutdated) {
                std::fprintf(stderr, "the warm solve failed: %s\n", qPrintable(warm->getCalcNetSet()->lastMessage));
                return 1;
            }
            warm.reset();

            auto scene = openBenchScene(dir);
            kyArrangeEngine engine(*scene);
            t0 = benchNow();
            const int code = kyArrangeByNumber::arrangeByNumber(false, *scene, 30, 70.0f, 2, 2, -1.0f, false,
                                                                QString(), &engine);
            const double run = benchNow() - t0;
            if (code != 1) {
                std::fprintf(stderr, "arrangement ended with %d\n", code);
                return 1;
            }
            const double inSolves = double(engine.solveNanoseconds()) * 1e-9;

            // A cloud of 100 members around the project's gap.
            const QString cloud = folder + QStringLiteral("/cloud");
            QDir().mkpath(cloud);
            kyGapVector base3;
            scene->getSubAreaGaps(base3);
            for (int m = 0; m < 100; ++m) {
                kyGapVector g = base3;
                for (int i = 0; i < g.size(); ++i)
                    for (float& v : g[i])
                        v = std::max(0.0f, v + 0.02f * float(std::sin(0.37 * i + m)));
                scene->setSubAreaGaps(g);
                scene->saveGapToBin(cloud + QStringLiteral("/g%1.bin").arg(m, 3, 10, QLatin1Char('0')), true);
            }
            scene->setSubAreaGaps(base3);
            kyArrangeEngine cloudEngine(*scene);
            float maxGap = 0.0f;
            t0 = benchNow();
            cloudEngine.maxGapOverCloud(cloud, maxGap);
            const double member = (benchNow() - t0) / 100.0;

            // By gap over the cloud, from empty holes: the greedy addition to
            // a gap halfway between the cloud's and the one with every hole
            // fastened.
            auto emptied = [&]() {
                auto s = openBenchScene(dir);
                for (int h = s->holes.size() - 1; h >= 0; --h)
                    s->setHoleFastened(h, false);
                return s;
            };
            auto gapScene = emptied();
            kyArrangeEngine gapEngine(*gapScene);
            float initial = 0.0f, all = 0.0f;
            gapEngine.maxGapOverCloud(cloud, initial);
            for (int h = 0; h < gapScene->holes.size(); ++h)
                gapScene->setHoleFastened(h, true);
            gapEngine.maxGapOverCloud(cloud, all);
            gapScene = emptied();
            kyArrangeEngine byGap(*gapScene);
            const int gapCode = kyArrangeByGap::arrangeByGap(false, *gapScene, all + 0.5f * (initial - all), 70.0f, 0,
                                                             0, true, cloud, &byGap);
            const double gapPerSolve = byGap.solveCount() ? double(byGap.solveNanoseconds()) * 1e-9 / byGap.solveCount()
                                                          : 0.0;
            gapScene.reset();

            // By probability over the cloud from empty holes: a level that no
            // step reaches (0.001 mm with certainty), the run stopped after
            // its fourth step.
            auto probScene = emptied();
            int steps = 0;
            const auto prob = kyArrangeByProbability::arrange(
                *probScene, cloud, 0, 0.001f, 1.0f, folder + QStringLiteral("/gaps_TEST"),
                [&](int, float, int) { ++steps; }, [&]() { return steps >= 4; });
            probScene.reset();

            // Peak memory, each in a process of its own.
            const long coldPeak = peakOf(QStringLiteral("cold"), dir);
            const long runPeak = peakOf(QStringLiteral("run"), dir);
            const double peakRatio = coldPeak > 0 && runPeak > 0 ? double(runPeak) / double(coldPeak) : -1.0;

            const double probPerSolve = prob.solves ? double(prob.solveNanoseconds) * 1e-9 / prob.solves : 0.0;
            std::printf("%8d %6d %6d %8d %8d %10.3f %10.3f %12.3f %12.3f %12.3f %12.3f %12.3f %12.3f %12.3f %10.1f %14.3f   "
                        "(by gap: code %d, %d solves; by probability: code %d, %d steps, %d solves; %s)\n",
                        nx * ny * 2, int(scene->holes.size()), engine.trialCount(), engine.acceptedCount(),
                        engine.solveCount(), coldSeconds, warmSeconds,
                        inSolves / engine.solveCount() / coldSeconds, (run - inSolves) / run, member / coldSeconds,
                        gapPerSolve / coldSeconds, probPerSolve / coldSeconds, gapPerSolve / warmSeconds,
                        probPerSolve / warmSeconds, double(coldPeak) / 1024.0, peakRatio, gapCode,
                        byGap.solveCount(), prob.code, steps, prob.solves, benchLoadAverage().c_str());
            std::fflush(stdout);
            solveRatio.push_back(inSolves / engine.solveCount() / coldSeconds);
            gapCold.push_back(gapPerSolve / coldSeconds);
            gapWarm.push_back(gapPerSolve / warmSeconds);
            scene.reset();
            QDir(folder).removeRecursively();
        }
        if (repeat > 1)
            std::printf("%8d nodes over %d repeats: solve/cold %s; gap/cold %s; gap/warm %s; %s\n", nx * ny * 2, repeat,
                        benchSpreadText(solveRatio).c_str(), benchSpreadText(gapCold).c_str(),
                        benchSpreadText(gapWarm).c_str(), benchLoadAverage().c_str());
    }
    return 0;
}
