// Times the open of whole generated two-plate projects of 1,000 to 10,000
// contact nodes (project file, part meshes, hole definitions, nets, holes on
// the nets, problems, links, stencils, stages) and prints it as a ratio to
// the build of the contact model alone (project file, nets and problems)
// measured in the same run, both with the factor caches absent (cold) and
// present (warm). Then one child process opens a 10,000-node project and
// reports its peak memory as a ratio to the size of the project's matrix
// files.
//
//   bench_open [--sizes 1000,2000,4000,10000] [--repeat 3] [--memory-nodes 10000]
//   bench_open --open-once <project file>     (the child of the memory run)

#include "../kyBenchProjects.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcModelBuilder.h"
#include "calculation/kyProblemSet.h"
#include "common/kyErrorTexts.h"
#include "common/kyHeadlessServices.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyQuadraticProblem.h"

#include "kyGenOptions.h"
#include "kyGenProject.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS"); -1 when absent.
qint64 statusBytes(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            return parts.size() >= 2 ? parts.at(1).toLongLong() * 1024 : -1;
        }
    return -1;
}

QString generate(const QString& root, int nodes)
{
    QString outDir, error;
    if (!writeBenchProject(nodes, root + QStringLiteral("/p%1").arg(nodes), outDir, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return QString();
    }
    return outDir;
}

void dropCaches(const QString& dir)
{
    QDir(dir + QStringLiteral("/calc_tmp")).removeRecursively();
}

// The contact model alone, as bench_contact builds it.
double buildModel(const QString& dir)
{
    const double t0 = now();
    auto scene = std::make_unique<kyNetScene>(nullptr);
    if (scene->readProjectFile(dir + QStringLiteral("/proj.kvr")) != 0
        || kyCalcModelBuilder::buildNets(scene.get()) != 0
        || kyCalcModelBuilder::buildProblems(scene.get(), dir) != 0)
        return -1.0;
    const double t = now() - t0;
    return t;
}

double openWhole(const QString& dir)
{
    const double t0 = now();
    auto scene = std::make_unique<kyNetScene>(nullptr);
    if (scene->openProject(dir + QStringLiteral("/proj.kvr")) != 0) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(errorDetail));
        return -1.0;
    }
    return now() - t0;
}

// Bytes of the n x n arrays the problems hold after the open: stiffness
// blocks, factors (Cholesky and inverse factor) and flexibility blocks (a
// relative problem borrows those of its dual problem).
struct HeldArrays {
    qint64 stiffness = 0;
    qint64 factors = 0;
    qint64 flexibility = 0;
};

HeldArrays heldArrays(const kyNetScene& scene)
{
    HeldArrays h;
    auto bytes = [](const kyDenseMatrix* m) { return m ? 8 * qint64(m->elementCount()) : 0; };
    const kyProblemSet* set = scene.problemSet;
    for (int i = 0; set && i < set->problemCount(); ++i) {
        const kyQuadraticProblem* p = set->problemAt(i);
        for (const kyDenseMatrix* b : p->blocks)
            h.stiffness += bytes(b);
        h.factors += p->factorBytes();
        if (p->relativeKind != 1)
            for (const kyDenseMatrix* f : p->flexBlocks)
                h.flexibility += bytes(f);
    }
    return h;
}

// The child of the memory run: opens once (or, with buildOnly, builds the
// contact model alone) and prints the resident size before and the peak
// after it, then the seconds of the open's own steps done again on the
// opened scene (part meshes and hole definitions, vertex maps).
int openOnce(const QString& path, bool buildOnly)
{
    const QString dir = QFileInfo(path).absolutePath();
    headlessServices().setDataPath(dir);
    const qint64 before = statusBytes("VmRSS:");
    auto scene = std::make_unique<kyNetScene>(nullptr);
    int code = 0;
    if (buildOnly) {
        code = scene->readProjectFile(path);
        if (code == 0)
            code = kyCalcModelBuilder::buildNets(scene.get());
        if (code == 0)
            code = kyCalcModelBuilder::buildProblems(scene.get(), dir);
    } else {
        code = scene->openProject(path);
    }
    const qint64 peak = statusBytes("VmHWM:");
    const qint64 after = statusBytes("VmRSS:");
    const HeldArrays held = heldArrays(*scene);
    double meshes = 0.0, maps = 0.0;
    if (code == 0 && !buildOnly) {
        double t0 = now();
        scene->loadPartModels();
        meshes = now() - t0;
        t0 = now();
        scene->reinterpolateNets();
        maps = now() - t0;
    }
    std::printf("%d %lld %lld %lld %.3f %.3f %lld %lld %lld\n", code, before, peak, after, meshes, maps,
                held.stiffness, held.factors, held.flexibility);
    return code;
}

qint64 matrixFileBytes(const QString& dir)
{
    kyNetScene scene(nullptr);
    if (scene.readProjectFile(dir + QStringLiteral("/proj.kvr")) != 0)
        return -1;
    const kyProjectDescription& d = scene.project;
    qint64 total = 0;
    for (const QStringList* list : {&d.rigidityMatrixFiles, &d.rigidityMatrix3dFiles, &d.netFlexFiles,
                                    &d.relativeMatrixFiles, &d.gravityMatrixFiles, &d.monitorMatrixFiles})
        for (const QString& f : *list)
            total += QFileInfo(f).size();
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && (QByteArray(argv[1]) == "--open-once" || QByteArray(argv[1]) == "--build-once"))
        return openOnce(QString::fromLocal8Bit(argv[2]), QByteArray(argv[1]) == "--build-once");
    std::vector<int> sizes = {1000, 2000, 4000, 10000};
    int repeat = 3;
    int memoryNodes = 10000;
    for (int i = 1; i + 1 < argc; ++i) {
        // "--sizes none" runs the memory part only.
        if (!readSizesOrRepeat(i, argv, sizes, repeat) && QByteArray(argv[i]) == "--memory-nodes")
            memoryNodes = atoi(argv[++i]);
    }
    QTemporaryDir tmp;
    std::printf("%8s %10s %10s %10s %10s %10s %10s\n", "nodes", "build_s", "open_s", "open/build",
                "wbuild_s", "wopen_s", "wopen/wbuild");
    for (int nodes : sizes) {
        const QString dir = generate(tmp.path(), nodes);
        if (dir.isEmpty())
            return 1;
        // The caches of the problems go to the project's folder in both.
        headlessServices().setDataPath(dir);
        double build = 1e300, open = 1e300, warmBuild = 1e300, warmOpen = 1e300;
        for (int r = 0; r < repeat; ++r) {
            dropCaches(dir);
            const double b = buildModel(dir);
            const double wb = buildModel(dir);
            dropCaches(dir);
            const double o = openWhole(dir);
            const double wo = openWhole(dir);
            if (b < 0 || o < 0 || wb < 0 || wo < 0) {
                std::fprintf(stderr, "%d nodes: failed\n", nodes);
                return 1;
            }
            build = std::min(build, b);
            open = std::min(open, o);
            warmBuild = std::min(warmBuild, wb);
            warmOpen = std::min(warmOpen, wo);
        }
        std::printf("%8d %10.4f %10.4f %10.2f %10.4f %10.4f %10.2f\n", nodes, build, open, open / build,
                    warmBuild, warmOpen, warmOpen / warmBuild);
        std::fflush(stdout);
        if (nodes != memoryNodes)
            QDir(dir).removeRecursively();
    }

    if (memoryNodes > 0) {
        QString dir = tmp.path() + QStringLiteral("/p%1").arg(memoryNodes);
        if (!QFileInfo::exists(dir + QStringLiteral("/proj.kvr")))
            dir = generate(tmp.path(), memoryNodes);
        if (dir.isEmpty())
            return 1;
        const qint64 matrices = matrixFileBytes(dir);
        // The open, cold and warm, then the contact-model build alone (cold)
        // for where the memory goes.
        const struct {
            const char* what;
            const char* mode;
            bool cold;
        } runs[] = {{"open, cold", "--open-once", true},
                    {"open, warm", "--open-once", false},
                    {"contact-model build alone, cold", "--build-once", true}};
        for (const auto& run : runs) {
            if (run.cold)
                dropCaches(dir);
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(run.mode), dir + QStringLiteral("/proj.kvr")});
            if (!child.waitForFinished(-1) || child.exitCode() != 0) {
                std::fprintf(stderr, "memory run failed: %s\n", child.readAllStandardError().constData());
                return 1;
            }
            const QList<QByteArray> v = child.readAllStandardOutput().trimmed().split(' ');
            if (v.size() < 9)
                return 1;
            const double before = v.at(1).toDouble(), peak = v.at(2).toDouble();
            std::printf("memory, %s, %d nodes: matrix files %.1f MB, resident before %.1f MB, peak %.1f MB, "
                        "peak/matrix files %.2f, (peak - before)/matrix files %.2f",
                        run.what, memoryNodes, matrices / 1e6, before / 1e6, peak / 1e6, peak / matrices,
                        (peak - before) / matrices);
            if (QByteArray(run.mode) == "--open-once")
                std::printf("; part meshes again %s s, vertex maps again %s s", v.at(4).constData(),
                            v.at(5).constData());
            // What the problems hold, as parts of the matrix files; the rest
            // of the peak is the factor copies kept to restore and write the
            // initial factors, the nets and the meshes.
            std::printf("\n  held after it: stiffness %.2f, factors %.2f, flexibility %.2f, other %.2f "
                        "(of the matrix files)\n",
                        v.at(6).toDouble() / matrices, v.at(7).toDouble() / matrices,
                        v.at(8).toDouble() / matrices,
                        (v.at(3).toDouble() - before - v.at(6).toDouble() - v.at(7).toDouble()
                         - v.at(8).toDouble())
                            / matrices);
            std::fflush(stdout);
        }
    }
    return 0;
}
