// Writes the cluster solver's model folder of a calculated two-plate project
// (order 10,000 by default) and copies the same folder with `cp -r` on the
// same disk, alternately, and prints the export's speed as a ratio to the
// copy's (copy time / export time; 1 means as fast as cp), with the load
// average. Both end with their data on the disk: the export makes its files
// durable itself (one sync of the file system), the copy is followed by
// `sync -f` of its folder, timed with it; a sync before each empties the
// dirty pages of the other.
//
// The dual operator of a calculated project is built at its first use, the
// first export unless a solve needed it before: the first export pays it, as
// the user's first export after a Calculate does, and is printed apart; the
// later ones write only. Every repeat calculates the project again from
// empty caches (untimed) and times its first export and one later export,
// each against its own copy.
//
//   bench_clusterexport [--nodes 10000] [--repeat 3] [--dir <folder on the disk to test, made when missing>]

#include "../kyBenchProjects.h"
#include "../kyBenchStats.h"
#include "assembly/kyClusterModelExport.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "common/kyHeadlessServices.h"
#include "common/kyPromptService.h"
#include "solver/kyQuadraticProblem.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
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

qint64 folderBytes(const QString& dir)
{
    qint64 total = 0;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kyPromptService::setUnattended(true);
    int nodes = 10000, repeat = 3;
    QString base;
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--nodes")
            nodes = std::max(8, std::atoi(argv[++i]));
        else if (a == "--repeat")
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--dir")
            base = QString::fromLocal8Bit(argv[++i]);
    }
    // The folder to test is made when missing; one that cannot be made or
    // written in is named.
    if (!base.isEmpty() && !QDir().mkpath(base)) {
        std::fprintf(stderr, "bench_clusterexport: cannot make the folder %s\n", qPrintable(base));
        return 1;
    }
    QTemporaryDir root(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_clusterexport-XXXXXX")
                                      : base + QStringLiteral("/bench_clusterexport-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "bench_clusterexport: cannot make a folder in %s: %s\n",
                     qPrintable(base.isEmpty() ? QDir::tempPath() : base), qPrintable(root.errorString()));
        return 1;
    }
    QString dir, error;
    if (!writeBenchProject(nodes, root.path() + QStringLiteral("/p"), dir, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The caches go beside the project, on the disk under test: otherwise
    // they are those of the working folder, left by an earlier run, and the
    // first export finds the dual operator built.
    headlessServices().setDataPath(dir);
    const QString caches = dir + QStringLiteral("/calc_tmp");
    // A Calculate from empty caches, as after a change of the model.
    auto calculate = [&]() -> std::unique_ptr<kyNetScene> {
        QDir(caches).removeRecursively();
        auto scene = std::make_unique<kyNetScene>(nullptr);
        if (scene->openProject(dir + QStringLiteral("/proj.kvr")) != 0) {
            std::fprintf(stderr, "cannot open the generated project\n");
            return nullptr;
        }
        scene->netSet->dataFolder = dir;
        scene->problemSet->dataFolder = dir;
        scene->calcOutdated = true;
        if (!scene->netSet->computeNets()) {
            std::fprintf(stderr, "the calculation failed\n");
            return nullptr;
        }
        return scene;
    };
    // One export and one copy of what it wrote, each timed from a sync;
    // the ratio copy time / export time, or -1 on a failure.
    auto exportAndCopy = [&](kyNetScene* scene, int run, const char* what) {
        const QString a = root.path() + QStringLiteral("/model");
        const QString b = root.path() + QStringLiteral("/copy");
        QDir(a).removeRecursively();
        QDir(b).removeRecursively();
        QDir().mkpath(a);
        QProcess::execute(QStringLiteral("sync"), {});
        const double t0 = now();
        kyClusterModelExport ex(scene);
        if (!ex.exportModel(a, -1, true)) {
            std::fprintf(stderr, "export failed: %s\n", qPrintable(ex.errorText()));
            return -1.0;
        }
        const double tExport = now() - t0;
        const qint64 bytes = folderBytes(a);
        QProcess::execute(QStringLiteral("sync"), {});
        const double t1 = now();
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), a, b}) != 0
            || QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), b}) != 0) {
            std::fprintf(stderr, "cp or sync failed\n");
            return -1.0;
        }
        const double tCopy = now() - t1;
        const double mb = double(bytes) / 1048576.0;
        std::printf("run %d, %s: %.0f MB, export %.2f s (%.0f MB/s), cp + sync %.2f s (%.0f MB/s), ratio %.2f; %s\n",
                    run, what, mb, tExport, mb / tExport, tCopy, mb / tCopy, tCopy / tExport,
                    benchLoadAverage().c_str());
        std::fflush(stdout);
        QDir(a).removeRecursively();
        QDir(b).removeRecursively();
        return tCopy / tExport;
    };
    std::vector<double> first, later;
    for (int r = 0; r < repeat; ++r) {
        std::unique_ptr<kyNetScene> scene = calculate();
        if (!scene)
            return 1;
        kyCalcNet* net = scene->netSet->currentNet();
        kyQuadraticProblem* D = net ? scene->problemSet->findProblem(net->index(), 1, false, 0) : nullptr;
        if (!D || !D->dualBuildPending()) {
            std::fprintf(stderr, "the Calculate left no dual operator to build\n");
            return 1;
        }
        const double a = exportAndCopy(scene.get(), r + 1, "first export after the Calculate (dual operator built)");
        const double b = a < 0.0 ? a : exportAndCopy(scene.get(), r + 1, "later export (operator from its cache)");
        if (a < 0.0 || b < 0.0)
            return 1;
        first.push_back(a);
        later.push_back(b);
    }
    std::printf("order %d: export speed / cp speed, both durable (target >= 0.5):\n"
                "  first export after a Calculate, with the dual operator's build: %s\n"
                "  later exports: %s\n  %s\n",
                nodes, benchSpreadText(first, "%.2f").c_str(), benchSpreadText(later, "%.2f").c_str(),
                benchLoadAverage().c_str());
    return 0;
}
