// Lemke's method on the dual problem against the default method (the active
// set on the primal problem) on generated projects: for every project, both
// Calculates of net 0, their times and their ratio, the status of each, and
// how far Lemke's stored results lie from the default's: the largest
// difference of a sub-area's gap (in mm and over the largest gap) and of a
// node's displacement along its normal (over the largest displacement).
// The first Lemke Calculate builds the dual problem too (lemke1_s); lemke_s
// is a second one, on the operator built, and ratio is lemke_s over the
// default's time. m is the number of contact rows.
// Target: every project solved, gaps within 1e-6 of the largest.
//
//   bench_lemke [--repeat R] [--log DIR] PROJECT-OPTIONS [; PROJECT-OPTIONS ...]
//   e.g. bench_lemke --grid=45x35 --seed=1 ";" --grid=70x60 --seed=2
//
// Each project's options are those of the generator (--gap-files=0 and
// --no-reference are added). With --log the session log (the solvers' lines:
// Lemke's pivots and the rounds of its finish, what a check found) is
// written into DIR.

#include "../kyBenchProjects.h"
#include "../kyBenchRestart.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySubArea.h"
#include "common/kyHeadlessServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "solver/kyQuadraticProblem.h"

#include <QApplication>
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

struct Result {
    double seconds = 0.0;
    bool solved = false;
    QString message;
    std::vector<double> displacement, gaps;
};

Result calculate(kyNetScene& scene, kyProblemType type, kySolverMethod method)
{
    scene.solveSettings.problemType = type;
    scene.solveSettings.solverMethod = method;
    scene.solveSettings.relativeProblem = false;
    scene.setCalcOutdated(true, true);
    Result r;
    const double t0 = now();
    r.solved = scene.netSet->computeNets();
    r.seconds = now() - t0;
    r.message = scene.netSet->lastMessage;
    const kyCalcNet* net = scene.netSet->netByIndex(0);
    for (int n : net->nodes) {
        const kyComplexNode& node = scene.complexNodes.at(n);
        r.displacement.push_back(node.displacement.dot(node.normal));
    }
    for (int s : net->subAreas)
        for (const kyLayerGap& g : scene.subAreas.at(s).gaps)
            r.gaps.push_back(g.gap);
    return r;
}

double largest(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return HUGE_VAL;
    double m = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    kyBenchRestartPassive(argv, false);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kyPromptService::setUnattended(true);
    int repeat = 1;
    std::vector<QStringList> projects(1);
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--repeat") && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == QLatin1String("--log") && i + 1 < argc)
            sessionLog.setFolder(QString::fromLocal8Bit(argv[++i]));
        else if (a == QLatin1String(";"))
            projects.emplace_back();
        else
            projects.back() << a;
    }
    std::printf("%-32s %6s %9s %12s %9s %8s %10s %10s %10s %s\n", "project", "m", "default_s", "lemke1_s",
                "lemke_s", "ratio", "gap_mm", "gap_rel", "disp_rel", "status");
    for (const QStringList& options : projects) {
        if (options.isEmpty())
            continue;
        QTemporaryDir tmp;
        QString dir, error;
        if (!writeGeneratedProject(QStringList(options) << QStringLiteral("--gap-files=0")
                                                        << QStringLiteral("--no-reference") << tmp.path(),
                                   dir, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        // The caches and files of the project's runs go to its own folder,
        // never to the current one.
        headlessServices().setDataPath(dir);
        auto scene = std::make_unique<kyNetScene>(nullptr);
        if (scene->openProject(dir + QStringLiteral("/proj.kvr")) != 0 || !scene->netSet) {
            std::fprintf(stderr, "the generated project does not open\n");
            return 1;
        }
        scene->netSet->dataFolder = dir;
        for (int r = 0; r < repeat; ++r) {
            const Result reference = calculate(*scene, kyPRIMAL, kyASM);
            const Result first = calculate(*scene, kyDUAL, kyLM);
            const Result lemke = calculate(*scene, kyDUAL, kyLM);
            const double gapMm = largestDifference(lemke.gaps, reference.gaps);
            const double gapRel = gapMm / std::max(1e-300, largest(reference.gaps));
            const double dispRel = largestDifference(lemke.displacement, reference.displacement)
                                   / std::max(1e-300, largest(reference.displacement));
            const QString status = !reference.solved ? QStringLiteral("default: ") + reference.message
                                   : !first.solved   ? QStringLiteral("first: ") + first.message
                                   : lemke.solved    ? QStringLiteral("solved")
                                                     : lemke.message;
            const kyQuadraticProblem* P = scene->problemSet->findProblem(0, 0, false, 0);
            const int m = P ? P->cnum : -1;
            std::printf("%-32s %6d %9.3f %12.3f %9.3f %8.2f %10.2e %10.2e %10.2e %s\n",
                        qPrintable(options.join(QLatin1Char(' '))), m, reference.seconds,
                        first.seconds, lemke.seconds,
                        lemke.seconds / std::max(1e-9, reference.seconds), gapMm, gapRel, dispRel,
                        qPrintable(status));
            std::fflush(stdout);
        }
    }
    return 0;
}
