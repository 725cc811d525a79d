// Times the build of the contact model of generated two-plate projects of
// 1,000 to 10,000 contact nodes and prints it as a ratio to a reference
// measured in the same run: reading every file's bytes plus one block
// Cholesky factorisation of the stiffness blocks.
//
// cold: no cache folder; warm: the same project opened again. The build
// hands the model over while the cache and state files are still being
// written on a thread of their own; files_s is the cold time until they are
// all on disk (the reference is measured after that, on a machine with no
// writes pending). The reference Cholesky runs with the threads the build's
// factorisation gets (kyThreadBudget: no more than the cores the machine's
// load leaves free).
//
//   bench_contact [--sizes 1000,2000,4000] [--repeat 3]

#include "../kyBenchProjects.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcModelBuilder.h"
#include "calculation/kyProblemSet.h"
#include "solver/kyBlockCholesky.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyQuadraticProblem.h"
#include "solver/kyThreadBudget.h"

#include "kyGenOptions.h"
#include "kyGenProject.h"
#include "common/kyHeadlessServices.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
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

qint64 readAllBytes(const QString& dir)
{
    qint64 total = 0;
    QDirIterator it(dir, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            total += f.readAll().size();
    }
    return total;
}

// Opens the project; returns the seconds taken, or a negative value on failure.
double openProject(const QString& dir, std::unique_ptr<kyNetScene>& scene)
{
    const double t0 = now();
    // The caches and files of the project's runs go to its own folder,
    // never to the current one.
    headlessServices().setDataPath(dir);
    scene = std::make_unique<kyNetScene>(nullptr);
    if (scene->readProjectFile(dir + QStringLiteral("/proj.kvr")) != 0)
        return -1.0;
    if (kyCalcModelBuilder::buildNets(scene.get()) != 0)
        return -1.0;
    if (kyCalcModelBuilder::buildProblems(scene.get(), dir) != 0)
        return -1.0;
    return now() - t0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes = {1000, 2000, 4000};
    int repeat = 3;
    for (int i = 1; i + 1 < argc; ++i)
        readSizesOrRepeat(i, argv, sizes, repeat);
    std::printf("%8s %8s %10s %10s %10s %10s %10s %10s %10s\n", "nodes", "unknowns", "bytes_s",
                "chol_s", "cold_s", "files_s", "warm_s", "cold/ref", "warm/ref");
    for (int nodes : sizes) {
        QTemporaryDir tmp;
        QString outDir, error;
        if (!writeBenchProject(nodes, tmp.path(), outDir, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        double bytes = 1e300, chol = 1e300, cold = 1e300, files = 1e300, warm = 1e300;
        int unknowns = 0;
        for (int r = 0; r < repeat; ++r) {
            QDir(outDir + QStringLiteral("/calc_tmp")).removeRecursively();
            double t0 = now();
            readAllBytes(outDir);
            bytes = std::min(bytes, now() - t0);

            std::unique_ptr<kyNetScene> scene;
            t0 = now();
            const double c = openProject(outDir, scene);
            if (c < 0) {
                std::fprintf(stderr, "open failed\n");
                return 1;
            }
            cold = std::min(cold, c);
            scene->problemSet->waitForCacheFiles();
            files = std::min(files, now() - t0);
            kyQuadraticProblem* P = scene->problemSet->findProblem(0, 0, false, 0);
            unknowns = P->size;
            std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(P->size));
            {
                // The threads the build's factorisation gets on this machine now.
                const kyThreadBudget threads;
                t0 = now();
                blockCholesky(P->blockSizes, P->blocks, *L);
                chol = std::min(chol, now() - t0);
            }
            scene.reset();
            const double w = openProject(outDir, scene);
            warm = std::min(warm, w);
        }
        const double ref = bytes + chol;
        std::printf("%8d %8d %10.4f %10.4f %10.4f %10.4f %10.4f %10.2f %10.2f\n", nodes, unknowns, bytes,
                    chol, cold, files, warm, cold / ref, warm / ref);
        std::fflush(stdout);
    }
    return 0;
}
