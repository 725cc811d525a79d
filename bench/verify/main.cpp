// Times the verification of a gap cloud (100 gap files by default) with
// three fastener sets (the installed fasteners, then two lines of the slaves
// list) on a generated two-plate project of about 5,000 contact nodes, and
// prints against two Calculates of the same project measured in the same
// run, every net solved:
//   solve/cold   time of the whole run per solve over a cold Calculate (a
//                freshly opened project without the factor caches of earlier
//                opens);
//   solve/warm   the same over a warm Calculate (a project opened again, its
//                caches of the earlier open on disk);
// (targets: at most 0.15 over the cold one, 0.3 over the warm one); the
// run's statistics and reports are in it.
// Cold Calculate, verification run and warm Calculate alternate; each
// repeat prints one line with the load average, and a last line gives the
// min / median / max of both ratios over the repeats.
//
//   bench_verify [--sizes 5000] [--repeat 3] [--files 100]

#include "../kyBenchScene.h"
#include "../kyBenchStats.h"
#include "../kyBenchProjects.h"
#include "arrangement/kyGapCloudVerifier.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyHeadlessServices.h"
#include "common/kySessionLog.h"
#include "common/kyTextFiles.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes{5000};
    int repeat = 3;
    int files = 100;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--files")
            files = std::max(1, std::atoi(argv[++i]));
        else
            readSizesOrRepeat(i, argv, sizes, repeat);
    }
    QTemporaryDir tmp;
    sessionLog.setFolder(tmp.path());
    std::printf("%8s %6s %8s %10s %10s %10s %10s %12s %12s\n", "nodes", "files", "solves", "cold s", "warm s", "run s",
                "solve s", "solve/cold", "solve/warm");
    for (int nodes : sizes) {
        QString dir, error;
        const QString folder = tmp.path() + QStringLiteral("/p%1").arg(nodes);
        if (!writeGeneratedProject({QStringLiteral("--nodes=%1").arg(nodes / 2),
                                    QStringLiteral("--gap-files=%1").arg(files), QStringLiteral("--no-reference"),
                                    folder},
                                   dir, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        headlessServices().setDataPath(dir);
        QDir(dir).mkpath(QStringLiteral("gaps_TEST"));
        std::vector<double> overCold, overWarm;
        for (int r = 0; r < repeat; ++r) {
            // Cold: no factor caches of an earlier open or solve.
            QDir(dir + QStringLiteral("/calc_tmp")).removeRecursively();
            auto cold = openBenchScene(dir);
            if (!cold)
                return 1;
            double t0 = benchNow();
            cold->setCalcOutdated(true);
            if (!cold->getCalcNetSet()->computeNets()) {
                std::fprintf(stderr, "cold Calculate failed\n");
                return 1;
            }
            const double coldSeconds = benchNow() - t0;
            cold.reset();

            auto scene = openBenchScene(dir);
            if (!scene)
                return 1;
            // Two further sets of a quarter of the free holes each.
            QStringList sets{QString(), QString()};
            int k = 0;
            for (int h = 0; h < scene->holes.size(); ++h)
                if (!scene->holes.at(h)->installedFixture && k++ % 2 == 0)
                    sets[(k / 2) % 2] += QString::number(h) + QLatin1Char(' ');
            writeTextToFile(sets.join(QStringLiteral("\n")), dir + QStringLiteral("/gaps_TEST/__slavesList.txt"), true);
            kyGapCloudVerifier verifier(*scene, dir);
            t0 = benchNow();
            if (!verifier.verifyGapCloud(dir + QStringLiteral("/gapcloud"), false)) {
                std::fprintf(stderr, "verification failed: %s\n", qPrintable(verifier.lastError));
                return 1;
            }
            const double run = benchNow() - t0;
            const int nodeCount = int(scene->complexNodes.size());
            scene.reset();

            // Warm: opened again, the caches of the opens before on disk.
            auto warm = openBenchScene(dir);
            if (!warm)
                return 1;
            t0 = benchNow();
            warm->setCalcOutdated(true);
            if (!warm->getCalcNetSet()->computeNets()) {
                std::fprintf(stderr, "warm Calculate failed\n");
                return 1;
            }
            const double warmSeconds = benchNow() - t0;
            warm.reset();
            const double perSolve = run / verifier.solveCount;
            std::printf("%8d %6d %8d %10.3f %10.3f %10.3f %10.4f %12.3f %12.3f   (%s)\n", nodeCount, files,
                        verifier.solveCount, coldSeconds, warmSeconds, run, perSolve, perSolve / coldSeconds,
                        perSolve / warmSeconds, benchLoadAverage().c_str());
            std::fflush(stdout);
            overCold.push_back(perSolve / coldSeconds);
            overWarm.push_back(perSolve / warmSeconds);
        }
        std::printf("%d nodes over %d repeats: solve/cold %s; solve/warm %s; %s\n", nodes, repeat,
                    benchSpreadText(overCold).c_str(), benchSpreadText(overWarm).c_str(),
                    benchLoadAverage().c_str());
    }
    return 0;
}
