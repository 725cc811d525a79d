// How soon a running statement ends, through the script manager as the
// script runner runs it, when its loop spends every turn in the engine's own
// functions (an array joined, concatenated, turned into text), in the
// program's own script functions (every fixture of a stage of 1,000 deleted
// and restored; the two calls of the loop that was once never ended by the
// time-out, the second of which refuses its missing argument) or in plain
// script code: Stop due at 1.5 s (requested from the first event processed
// after it, as a click is), and a time-out of 2 s. Per loop it prints the
// time from the moment Stop was due (or the time-out) to the end, the
// largest gap between two events processed meanwhile (a 10 ms timer
// counts them), and, as the reference measured in the same run, the time of
// one turn of the loop; the latency in turns is their ratio. A run the
// time-out has not ended 10 s after its value is stopped, and said so. The
// last loop catches its own errors (each turn overflows the stack), the
// engine's abort among them.
// Targets: Stop ends the run within 0.5 s, the time-out within 1 s of its
// value, events at least every 0.1 s where a turn takes less.
//
//   bench_scriptstop [--repeat 3] [--fixtures 1000]

#include "../kyBenchStage.h"

#include "commands/kyCommandDelAllFixtures.h"
#include "scripting/kyPXTScriptManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Loop {
    const char* name;
    QString body; // one turn
};

// Seconds of one turn: the median of a few turns, each run alone.
double turnSeconds(kyPXTScriptManager& manager, const Loop& loop)
{
    std::vector<double> t;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer clock;
        clock.start();
        manager.evaluate(loop.body, QStringLiteral("bench.js"));
        t.push_back(double(clock.nsecsElapsed()) * 1e-9);
    }
    std::sort(t.begin(), t.end());
    return t.at(t.size() / 2);
}

struct Run {
    double late = 0;    // seconds from Stop due (or the time-out) to the end
    double widest = 0;  // largest gap between two events, seconds
    bool backstop = false; // ended by the Stop 10 s after the time-out
    QString message;
};

// The loop run stoppably; Stop due at stopAfterMs (0: none), with the
// time limit (0: none).
Run run(kyPXTScriptManager& manager, const Loop& loop, int stopAfterMs, int timeLimitMs)
{
    constexpr qint64 backstopMs = 10000;
    Run r;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, requested = -1;
    QTimer events;
    events.setInterval(10);
    QObject::connect(&events, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        r.widest = std::max(r.widest, double(now - last) * 1e-9);
        last = now;
        if (stopAfterMs > 0 && requested < 0 && now >= qint64(stopAfterMs) * 1000000) {
            requested = now;
            manager.stop(QStringLiteral("Script stopped"));
        }
        if (timeLimitMs > 0 && !r.backstop && now >= (qint64(timeLimitMs) + backstopMs) * 1000000) {
            r.backstop = true;
            manager.stop(QStringLiteral("Script stopped (backstop)"));
        }
    });
    events.start();
    r.message = manager.evaluateStoppable(QStringLiteral("while (true) { ") + loop.body + QStringLiteral(" }"),
                                          QStringLiteral("bench.js"), timeLimitMs);
    const qint64 end = clock.nsecsElapsed();
    // From the moment Stop was due (a click then waits for the events to be
    // processed, as the timer does), or the time-out.
    const qint64 from = qint64(stopAfterMs > 0 ? stopAfterMs : timeLimitMs) * 1000000;
    r.late = double(end - from) * 1e-9;
    r.widest = std::max(r.widest, double(end - last) * 1e-9);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int repeat = 3, fixtures = 1000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--repeat")
            repeat = std::max(1, QByteArray(argv[++i]).toInt());
        else if (QByteArray(argv[i]) == "--fixtures")
            fixtures = std::max(1, QByteArray(argv[++i]).toInt());
    }
    // The stage the natives' loops work on, and the statement that restores
    // every fixture of it, as the undo of deleting them all logs it.
    kyBenchRecorder services;
    std::unique_ptr<kyNetScene> scene = benchFastenerStage(fixtures);
    services.setCurrentScene(scene.get());
    {
        QUndoStack stack;
        stack.push(new kyCommandDelAllFixtures);
        stack.undo();
    }
    if (services.statements.size() != 2) {
        std::fprintf(stderr, "the stage's statements were not logged\n");
        return 1;
    }
    const QString restore = services.statements.at(1).trimmed();
    kyPXTScriptManager manager;
    manager.scene = scene.get();
    // The function of the loop that catches its own errors.
    manager.evaluate(QStringLiteral("function g(n) { return g(n + 1) + 1; }"), QStringLiteral("bench.js"));
    const Loop loops[] = {{"join", QStringLiteral("new Array(100000).join(\"x\");")},
                          {"concat", QStringLiteral("[].concat(new Array(200000));")},
                          {"stringify", QStringLiteral("JSON.stringify(new Array(50000));")},
                          {"natives", QStringLiteral("DeleteAllFixtures(); ") + restore},
                          {"natives2", QStringLiteral("DeleteAllFixtures(); RestoreAllFixtures();")},
                          {"script", QStringLiteral("for (var k = 0; k < 1000; k++) { }")},
                          // Each turn overflows the stack and catches its own
                          // error, the engine's abort with it.
                          {"catching", QStringLiteral("try { g(0); } catch (e) { }")}};
    bool met = true;
    for (const Loop& loop : loops) {
        for (int r = 0; r < repeat; ++r) {
            const double turn = turnSeconds(manager, loop);
            const Run stop = run(manager, loop, 1500, 0);
            const Run timeout = run(manager, loop, 0, 2000);
            std::printf("%-9s turn %.4f s | Stop: ends %.3f s after it (%.1f turns), events at most %.3f s apart "
                        "(\"%s\") | time-out 2 s: %s %.3f s after it (%.1f turns), events at most %.3f s apart "
                        "(\"%s\")\n",
                        loop.name, turn, stop.late, stop.late / turn, stop.widest, qPrintable(stop.message),
                        timeout.backstop ? "NOT ENDED by it, stopped" : "ends", timeout.late, timeout.late / turn,
                        timeout.widest, qPrintable(timeout.message));
            std::fflush(stdout);
            met = met && stop.late <= 0.5 && !timeout.backstop && timeout.late <= 1.0;
        }
    }
    services.setCurrentScene(static_cast<kyNetScene*>(nullptr));
    std::printf("targets (Stop within 0.5 s, time-out within 1 s): %s\n", met ? "met" : "NOT met");
    return 0;
}
