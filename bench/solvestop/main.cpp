// How long a Calculate works between two questions of its Stop, for every
// formulation and method the solver settings accept, on a generated project:
// the Stop's window opens at the first question after its delay, and a Stop
// ends the solve at the next one, so the longest stretch without a question
// is how late the window comes and how long a Stop waits.
//
// Per formulation and method it prints the Calculate's time, the time to its
// first question, the longest stretch between two questions (or after the
// last), the number of questions and the mean time between them. The
// longest stretch is also given as a share of the whole Calculate.
// Target: no stretch longer than 0.25 s whatever the project's size (the
// window is due 0.5 s after the start; the questions must come often enough
// that it opens and that a Stop ends the solve within about a second).
// With --repeat R each Calculate is made R times (the first of a run pays
// for what stays in memory: the factors, the dual operator).
// With --stop-at S, each Calculate is stopped at its first question after S
// seconds, and the time from that question to the Calculate's return is
// printed as well (stop_s), with the questions asked meanwhile (stop_q: they
// no longer reach the check). That time is a stretch too: the longest
// stretch counts it, since it is how long the Stop waits. S may be a list
// (--stop-at 0.5,1,2,5,10,late): one Calculate per entry; "late" stops at
// the question three quarters into a whole Calculate made first, and
// printed, unstopped (the second of two where the first takes less than ten
// minutes: it may have built what the later ones read from their caches).
// With --project FILE the project given is opened in place of a generated
// one (its folder receives the Calculates' files). Before the relative
// problem is built whole, its build is stopped at each time of the list (the
// rows "relative stopped", which say whether the stopped build kept nothing).
// With --samples, the places where the stretches over 0.16 s were spent
// (sampled every 20 ms; raw addresses too).
// With --where, the call stacks at both ends of the longest stretch (raw
// addresses: addr2line -f -C -e bench_solvestop gives the places).
//
//   bench_solvestop [--3d] [--where] [--samples] [--stop-at S[,S...]] [--repeat R] [--only METHOD/FORM]
//                   [--project FILE | GENERATOR-OPTIONS...]
//   e.g. bench_solvestop --grid=70x60 --gap-files=0 --no-reference
//        bench_solvestop --stop-at 0.5,1,2,5,10,late --project DIR/proj.kvr

#include "../kyBenchProjects.h"
#include "../kyBenchRestart.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySolverChoice.h"
#include "common/kyHeadlessServices.h"
#include "common/kyPromptService.h"
#include "solver/kyQuadraticProblem.h"
#include "solver/kySolveStop.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// --samples: while the solve has not asked for 0.1 s, the thread that runs
// it is interrupted every 20 ms and its call stack kept, so that the places
// of the long stretches can be named (raw addresses, for addr2line).
constexpr int kSampleDepth = 10;
constexpr int kSampleCapacity = 1 << 16;
struct Sample {
    double stretchStart;
    int depth;
    void* frames[kSampleDepth];
};
Sample samples[kSampleCapacity];
std::atomic<int> sampleCount{0};
std::atomic<double> lastQuestion{0.0};
std::atomic<double> sampledStretch{0.0};

void takeSample(int)
{
    const int i = sampleCount.fetch_add(1);
    if (i >= kSampleCapacity)
        return;
    samples[i].stretchStart = sampledStretch.load();
    samples[i].depth = backtrace(samples[i].frames, kSampleDepth);
}

struct Sampler {
    std::atomic<bool> running{true};
    pthread_t target = pthread_self();
    std::thread thread;
    Sampler()
    {
        // A real-time signal: samples sent while the thread is inside a
        // system call queue up instead of merging into one.
        signal(SIGRTMIN, takeSample);
        thread = std::thread([this] {
            while (running) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const double q = lastQuestion.load();
                if (q > 0.0 && now() - q > 0.1) {
                    sampledStretch = q;
                    pthread_sigqueue(target, SIGRTMIN, sigval{});
                }
            }
        });
    }
    ~Sampler()
    {
        running = false;
        thread.join();
    }
    // The places sampled in the stretches from `from` on that lasted more
    // than `least` seconds, by count.
    static void print(double from, double least)
    {
        std::map<std::vector<void*>, int> places;
        std::map<double, int> perStretch;
        const int n = std::min(sampleCount.load(), kSampleCapacity);
        for (int i = 0; i < n; ++i)
            if (samples[i].stretchStart >= from)
                ++perStretch[samples[i].stretchStart];
        for (int i = 0; i < n; ++i) {
            const Sample& s = samples[i];
            if (s.stretchStart < from || perStretch[s.stretchStart] * 0.02 < least)
                continue;
            // Frames 0 and 1 are the handler and the signal frame.
            ++places[std::vector<void*>(s.frames + 2, s.frames + s.depth)];
        }
        std::vector<std::pair<int, std::vector<void*>>> byCount;
        for (const auto& [frames, count] : places)
            byCount.push_back({count, frames});
        std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t k = 0; k < byCount.size() && k < 12; ++k) {
            std::printf("    sampled %d x:", byCount[k].first);
            char** names = backtrace_symbols(byCount[k].second.data(), int(byCount[k].second.size()));
            for (size_t i = 0; names && i < byCount[k].second.size(); ++i) {
                const char* plus = std::strstr(names[i], "(+");
                std::printf(" %s", plus ? plus : names[i]);
            }
            std::printf("\n");
            std::free(names);
        }
    }
};

struct Stretches {
    bool where = false;
    double stopAt = -1.0, stopped = -1.0;
    // Or the Stop at this question (-1: none).
    long stopAtQuestion = -1;
    double start = 0.0, last = 0.0, first = -1.0, longest = 0.0;
    long questions = 0;
    // This thread's question count (kySolveStop::questionCount) at the Stop.
    long questionsAtStop = 0;
    // Call stacks at the question that began the longest stretch and at the
    // one that ended it.
    std::vector<void*> before, after, previous;

    static std::vector<void*> stack()
    {
        std::vector<void*> frames(12);
        frames.resize(size_t(backtrace(frames.data(), int(frames.size()))));
        return frames;
    }
    bool ask()
    {
        const double t = now();
        if (questions++ == 0)
            first = t - start;
        const double gap = t - last;
        std::vector<void*> here;
        if (where)
            here = stack();
        if (gap > longest) {
            longest = gap;
            before = previous;
            after = here;
        }
        previous.swap(here);
        last = t;
        lastQuestion = t;
        if (((stopAt >= 0.0 && t - start >= stopAt) || (stopAtQuestion > 0 && questions >= stopAtQuestion))
            && stopped < 0.0) {
            stopped = t;
            questionsAtStop = kySolveStop::questionCount();
        }
        return stopped >= 0.0;
    }
    double finish = 0.0;
    long questionsAfterStop = 0;
    void end()
    {
        const double t = now();
        finish = t;
        lastQuestion = 0.0;
        // After a Stop the questions no longer reach the check: the time
        // from the Stop to the end is one stretch, the wait for the Stop.
        const double from = stopped >= 0.0 ? stopped : last;
        if (stopped >= 0.0)
            questionsAfterStop = kySolveStop::questionCount() - questionsAtStop;
        if (t - from > longest) {
            longest = t - from;
            before = previous;
            after.clear();
        }
    }
};

void printStack(const char* what, const std::vector<void*>& frames)
{
    std::printf("    %s:", what);
    if (frames.empty())
        std::printf(" (start or end of the Calculate)");
    char** names = frames.empty() ? nullptr : backtrace_symbols(frames.data(), int(frames.size()));
    for (size_t i = 2; names && i < frames.size(); ++i) {
        const char* name = names[i];
        const char* plus = std::strstr(name, "(+");
        std::printf(" %s", plus ? plus : name);
    }
    std::printf("\n");
    std::free(names);
}

} // namespace

int main(int argc, char** argv)
{
    kyBenchRestartPassive(argv, false);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kyPromptService::setUnattended(true);
    bool threeD = false, where = false, sampled = false;
    // The Stops of each pair's Calculates (none: one Calculate unstopped);
    // a negative entry stands for "late".
    std::vector<double> stops;
    int repeat = 1;
    std::string only;
    QString project;
    QStringList generator;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--3d") {
            threeD = true;
            generator << QStringLiteral("--3d");
        } else if (a == "--where")
            where = true;
        else if (a == "--samples")
            sampled = true;
        else if (a == "--stop-at" && i + 1 < argc) {
            for (const QString& t : QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','))) {
                bool ok = false;
                const double v = t.toDouble(&ok);
                if (t == QLatin1String("late"))
                    stops.push_back(-1.0);
                else if (ok && v >= 0.0)
                    stops.push_back(v);
                else {
                    std::fprintf(stderr, "--stop-at takes seconds or \"late\", separated by commas: %s\n",
                                 qPrintable(t));
                    return 1;
                }
            }
        } else if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--project" && i + 1 < argc)
            project = QString::fromLocal8Bit(argv[++i]);
        else
            generator << QString::fromLocal8Bit(argv[i]);
    }
    QTemporaryDir tmp;
    QString dir, error;
    if (project.isEmpty()) {
        if (!writeGeneratedProject(generator << tmp.path(), dir, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        project = dir + QStringLiteral("/proj.kvr");
    } else {
        dir = QFileInfo(project).absolutePath();
    }
    // The caches and files of the project's runs go to its own folder,
    // never to the current one.
    headlessServices().setDataPath(dir);
    auto scene = std::make_unique<kyNetScene>(nullptr);
    if (scene->openProject(project) != 0 || !scene->netSet) {
        std::fprintf(stderr, "the project does not open: %s\n", qPrintable(project));
        return 1;
    }
    scene->netSet->dataFolder = dir;
    scene->solveSettings.solve3d = threeD;
    std::printf("%-22s %6s %9s %9s %9s %8s %10s %8s %8s %7s %s\n", "method/form", "stop", "calc_s", "first_s",
                "longest_s", "share", "questions", "mean_ms", "stop_s", "stop_q", "status");
    bool relativeBuilt = false;
    // The relative problem of the default net built, stopped at the first
    // question after `seconds` when that is not negative.
    auto buildRelative = [&](double seconds, Stretches& s) {
        s.where = where;
        s.stopAt = seconds;
        s.start = s.last = now();
        lastQuestion = s.start;
        bool built;
        {
            kySolveStop::Scope scope([&s] { return s.ask(); });
            built = scene->problemSet->createRelativeProblem(0, threeD);
        }
        s.end();
        return built;
    };
    std::unique_ptr<Sampler> sampler;
    if (sampled)
        sampler.reset(new Sampler);
    auto printRow = [&](const std::string& name, const char* stop, const Stretches& s, const QString& status) {
        const double whole = s.finish - s.start;
        char after[32] = "-", afterQ[32] = "-";
        if (s.stopped >= 0.0) {
            std::snprintf(after, sizeof after, "%.3f", s.finish - s.stopped);
            std::snprintf(afterQ, sizeof afterQ, "%ld", s.questionsAfterStop);
        }
        std::printf("%-22s %6s %9.3f %9.3f %9.3f %8.3f %10ld %8.3f %8s %7s %s\n", name.c_str(), stop, whole,
                    s.first, s.longest, s.longest / std::max(1e-9, whole), s.questions,
                    1e3 * whole / std::max(1L, s.questions), after, afterQ, qPrintable(status));
        if (where) {
            printStack("before", s.before);
            printStack("after", s.after);
        }
        if (sampled)
            Sampler::print(s.start, 0.06);
        std::fflush(stdout);
    };
    for (kyProblemType type : {kyPRIMAL, kyDUAL})
        for (kySolverMethod method : {kyASM, kyIPM, kyGPM, kyLM})
            for (bool relative : {false, true}) {
                if (!kyAcceptedSolverPair(type, method, relative))
                    continue;
                const std::string name = kyProblemSet::solverMethodName(method).toStdString() + "/"
                                         + kyProblemSet::problemTypeName(type).toStdString()
                                         + (relative ? "/relative" : "");
                if (!only.empty() && name != only)
                    continue;
                if (relative && !relativeBuilt) {
                    // The build stopped as the window's Stop ends it, at each
                    // stop time given: nothing of it is to stay, in memory or
                    // in the cache files.
                    for (double at : stops) {
                        if (at < 0.0)
                            continue;
                        Stretches s;
                        const bool built = buildRelative(at, s);
                        const kyQuadraticProblem* R = scene->problemSet->findProblem(0, 0, threeD, 1);
                        const bool nothingKept = R && R->blocks.empty() && !QFile::exists(R->matrixFile);
                        char label[32];
                        std::snprintf(label, sizeof label, "%g", at);
                        printRow("relative stopped", label, s,
                                 built         ? QStringLiteral("built")
                                 : nothingKept ? QStringLiteral("stopped, nothing kept")
                                               : QStringLiteral("stopped, something kept"));
                        if (built)
                            break;
                    }
                    // Then built once whole, as OK on the settings does; its
                    // build asks too.
                    Stretches s;
                    relativeBuilt = buildRelative(-1.0, s);
                    printRow("relative build", "-", s,
                             relativeBuilt ? QStringLiteral("built") : QStringLiteral("not built"));
                }
                scene->solveSettings.problemType = type;
                scene->solveSettings.solverMethod = method;
                scene->solveSettings.relativeProblem = relative;
                // One Calculate; stopAt < 0 and stopAtQuestion < 0: not
                // stopped. Its whole time and its questions.
                struct Whole {
                    double seconds;
                    long questions;
                };
                auto calculate = [&](double stopAt, const char* label, long stopAtQuestion = -1) {
                    scene->setCalcOutdated(true, true);
                    Stretches s;
                    s.where = where;
                    s.stopAt = stopAt;
                    s.stopAtQuestion = stopAtQuestion;
                    s.start = s.last = now();
                    lastQuestion = s.start;
                    bool ok;
                    {
                        kySolveStop::Scope scope([&s] { return s.ask(); });
                        ok = scene->netSet->computeNets();
                    }
                    s.end();
                    printRow(name, label, s, ok ? QStringLiteral("solved") : scene->netSet->lastMessage);
                    return Whole{s.finish - s.start, s.questions};
                };
                for (int r = 0; r < repeat; ++r) {
                    if (stops.empty()) {
                        calculate(-1.0, "-");
                        continue;
                    }
                    long wholeQuestions = -1;
                    for (double at : stops) {
                        if (at < 0.0) {
                            // By the questions of a whole Calculate (its
                            // time varies with the machine's load far more
                            // than they do): twice where the first takes
                            // less than ten minutes, since it may have built
                            // what later ones read from their caches (the
                            // dual operator).
                            if (wholeQuestions < 0) {
                                Whole w = calculate(-1.0, "-");
                                if (w.seconds < 600.0)
                                    w = calculate(-1.0, "-");
                                wholeQuestions = w.questions;
                            }
                            calculate(-1.0, "late", std::max(1L, 3 * wholeQuestions / 4));
                            continue;
                        }
                        char label[32];
                        std::snprintf(label, sizeof label, "%g", at);
                        calculate(at, label);
                    }
                }
            }
    return 0;
}
