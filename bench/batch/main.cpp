// Times the whole batch job on generated two-plate projects of 1,000 to
// 10,000 contact nodes and prints it as a ratio to the bare solve of the same
// problem, measured in the same run.
//
// The job is what a user runs: "kyln -open=job.txt" with the lines
// "-load=proj.kvr" (a project with no fastener installed), "-install=" the
// installed-fixtures file and "-save=results.txt". The bare solve is one
// calculation of the nets of the same project with the same fasteners, in
// this process, on the model already built.
//
// Both use the same number of threads (--threads, default 1: OMP_NUM_THREADS
// of the program and the thread count of this process).
//
// Also printed: the first job (no cache files yet) over a later one (the
// caches of the first present), and the first job's peak resident memory
// over the bytes of the project's stiffness files. With --repeat R the
// first and the later job run R times each, alternately (the fastest
// counts).
//
//   bench_batch [--sizes 1000,2000,5000,10000] [--repeat 1] [--threads 1]

#include "../kyBenchProjects.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyHeadlessServices.h"
#include "common/kyPromptService.h"

#include "kyGenOptions.h"
#include "kyGenProject.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <omp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The project file without its stages and installed-fixtures lines: the
// project opens with no fastener.
bool stripFixtures(const QString& projectFile)
{
    QFile f(projectFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.startsWith("OperationStages") && !line.startsWith("FixtureInstalled"))
            out += line + '\n';
    f.close();
    out.chop(1);
    return writeFile(projectFile, out);
}

// Seconds of one run of the job, negative when it fails; its peak resident
// size in bytes goes to peak.
double runJob(const QString& dir, int threads, double* peak = nullptr)
{
    QFile::remove(dir + QStringLiteral("/results.txt"));
    QFile::remove(dir + QStringLiteral("/results_allGaps.dat"));
    QFile::remove(dir + QStringLiteral("/results_allNodes.dat"));
    // Started and waited for here (not by QProcess) so that wait4 gives
    // the job's own resource use.
    const QByteArray program = QByteArray(KYLN_BINARY);
    const QByteArray argument = "-open=job.txt";
    const QByteArray folder = QFile::encodeName(dir);
    const QByteArray threadCount = QByteArray::number(threads);
    const double t0 = now();
    const pid_t pid = fork();
    if (pid < 0)
        return -1.0;
    if (pid == 0) {
        if (chdir(folder.constData()) != 0)
            _exit(127);
        setenv("OMP_NUM_THREADS", threadCount.constData(), 1);
        char* const args[] = {const_cast<char*>(program.constData()), const_cast<char*>(argument.constData()),
                              nullptr};
        execv(program.constData(), args);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    const double seconds = now() - t0;
    if (peak)
        *peak = double(usage.ru_maxrss) * 1024.0;
    return seconds;
}

// Bytes of the project's stiffness files.
double stiffnessBytes(const QString& dir)
{
    kyNetScene scene(nullptr);
    if (scene.readProjectFile(dir + QStringLiteral("/proj.kvr")) != 0)
        return -1.0;
    double total = 0.0;
    for (const QStringList* list : {&scene.project.rigidityMatrixFiles, &scene.project.rigidityMatrix3dFiles})
        for (const QString& f : *list)
            total += double(QFileInfo(f).size());
    return total;
}

// Seconds of one calculation of the opened project with its fasteners.
double bareSolve(const QString& dir, int* unknowns)
{
    // The model's cache files go to the project's folder, as in the job.
    headlessServices().setDataPath(dir);
    kyNetScene scene(nullptr);
    if (scene.openProject(dir + QStringLiteral("/proj.kvr")) != 0
        || !scene.readInstalledFixtures(dir + QStringLiteral("/proj_fixinst.dat")))
        return -1.0;
    scene.relinkHolesToStage();
    scene.getCalcNetSet()->dataFolder = dir;
    *unknowns = scene.complexNodes.size();
    scene.calcOutdated = true;
    const double t0 = now();
    if (!scene.getCalcNetSet()->computeNets())
        return -1.0;
    return now() - t0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kyPromptService::setUnattended(true);
    std::vector<int> sizes = {1000, 2000, 5000, 10000};
    int repeat = 1;
    int threads = 1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!readSizesOrRepeat(i, argv, sizes, repeat) && QByteArray(argv[i]) == "--threads")
            threads = std::max(1, atoi(argv[++i]));
    }
    omp_set_num_threads(threads);
    std::printf("threads %d\n", threads);
    std::printf("%8s %10s %10s %10s %12s %12s %10s %16s\n", "nodes", "solve_s", "job_cold_s", "job_warm_s",
                "cold/solve", "warm/solve", "cold/warm", "cold_peak/stiff");
    for (int nodes : sizes) {
        QTemporaryDir tmp;
        QString outDir, error;
        if (!writeBenchProject(nodes, tmp.path(), outDir, error) || !stripFixtures(outDir + QStringLiteral("/proj.kvr"))
            || !writeFile(outDir + QStringLiteral("/job.txt"),
                          "-load=proj.kvr\r\n-install=proj_fixinst.dat\r\n-save=results.txt\r\n")) {
            std::fprintf(stderr, "cannot write the project: %s\n", qPrintable(error));
            return 1;
        }
        // The project's files go to the disk first, as a user's project
        // lies there: the first job does not compete with their write-back.
        ::sync();
        // A first job finds no cache files (the folders the jobs write are
        // removed before it), a later one those the first left; the two
        // alternate, after one job that is not counted, so that each meets
        // the machine as the job before it left it (the memory a job frees
        // is what the next one gets), and the fastest of each counts. The
        // peak is the largest of the first jobs.
        const double stiffness = stiffnessBytes(outDir);
        double cold = 1e300, warm = 1e300, solve = 1e300, coldPeak = 0.0;
        int contactNodes = 0;
        if (runJob(outDir, threads) < 0)
            cold = -1.0;
        for (int r = 0; r < repeat && cold >= 0; ++r) {
            QDir(outDir + QStringLiteral("/calc_tmp")).removeRecursively();
            QDir(outDir + QStringLiteral("/calc_gap")).removeRecursively();
            double peak = 0.0;
            const double c = runJob(outDir, threads, &peak);
            const double w = runJob(outDir, threads);
            if (c < 0 || w < 0) {
                cold = -1.0;
                break;
            }
            cold = std::min(cold, c);
            warm = std::min(warm, w);
            coldPeak = std::max(coldPeak, peak);
        }
        for (int r = 0; r < repeat && cold >= 0; ++r)
            solve = std::min(solve, bareSolve(outDir, &contactNodes));
        if (cold < 0 || warm < 0 || solve < 0) {
            std::fprintf(stderr, "the job or the solve failed at %d nodes\n", nodes);
            return 1;
        }
        std::printf("%8d %10.3f %10.3f %10.3f %12.2f %12.2f %10.2f %16.2f\n", contactNodes, solve, cold, warm,
                    cold / solve, warm / solve, cold / warm, coldPeak / stiffness);
        std::fflush(stdout);
    }
    return 0;
}
