// Times the fastener forces over a cloud of 100 gap files (every member
// loaded, the forces that close it to 0.05 mm solved, the reports written)
// on generated two-plate projects and prints, against a cold Calculate of the
// same project (a freshly opened project without factor caches, every net
// solved) measured in the same run, alternately:
//   member/cold  time per member over the cold Calculate (target <= 0.15).
//
//   bench_cloudforces [--sizes 2000,5000] [--repeat 3]

#include "../kyBenchScene.h"
#include "../kyBenchProjects.h"
#include "arrangement/kyCloudForces.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kyPromptService::setUnattended(true);
    std::vector<int> sizes{2000, 5000};
    int repeat = 3;
    for (int i = 1; i + 1 < argc; ++i)
        readSizesOrRepeat(i, argv, sizes, repeat);
    QTemporaryDir tmp;
    sessionLog.setFolder(tmp.path());
    std::printf("%8s %6s %10s %12s %12s\n", "nodes", "holes", "cold s", "member s", "member/cold");
    for (int nodes : sizes) {
        QString dir, error;
        if (!writeBenchProject(nodes, tmp.path() + QStringLiteral("/p%1").arg(nodes), dir, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        QDir(dir).mkpath(QStringLiteral("gaps_TEST"));
        // A cloud of 100 members around the project's gap.
        const QString cloud = dir + QStringLiteral("/cloud");
        QDir().mkpath(cloud);
        {
            auto scene = openBenchScene(dir);
            if (!scene)
                return 1;
            kyGapVector base;
            scene->getSubAreaGaps(base);
            for (int m = 0; m < 100; ++m) {
                kyGapVector g = base;
                for (int i = 0; i < g.size(); ++i)
                    for (float& v : g[i])
                        v = std::max(0.0f, v + 0.02f * float(std::sin(0.37 * i + m)));
                scene->setSubAreaGaps(g);
                if (!scene->saveGapToBin(cloud + QStringLiteral("/g%1.bin").arg(m, 3, 10, QLatin1Char('0')), true))
                    return 1;
            }
        }
        for (int r = 0; r < repeat; ++r) {
            // Cold Calculate of a freshly opened project, without the factor
            // caches of earlier runs.
            QDir(dir + QStringLiteral("/calc_tmp")).removeRecursively();
            auto cold = openBenchScene(dir);
            if (!cold)
                return 1;
            double t0 = benchNow();
            cold->setCalcOutdated(true, true);
            if (!cold->getCalcNetSet()->computeNets()) {
                std::fprintf(stderr, "the cold Calculate failed\n");
                return 1;
            }
            const double coldSeconds = benchNow() - t0;
            const int holes = cold->holes.size();
            cold.reset();

            auto scene = openBenchScene(dir);
            t0 = benchNow();
            const auto result = kyCloudForces::run(*scene, dir, cloud, dir + QStringLiteral("/summary"), 0.05f);
            const double member = (benchNow() - t0) / 100.0;
            if (result.outcome != kyCloudForces::Done || result.members != 100) {
                std::fprintf(stderr, "the cloud run ended with %d after %d members\n", int(result.outcome),
                             result.members);
                return 1;
            }
            std::printf("%8d %6d %10.4f %12.5f %12.4f\n", nodes, holes, coldSeconds, member, member / coldSeconds);
            std::fflush(stdout);
        }
    }
    return 0;
}
