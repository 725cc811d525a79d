// Times the replay, through the script manager, of the two statements that
// deleting every fixture of a stage and undoing it write to the script log
// ("DeleteAllFixtures();" and the "RestoreAllFixtures(...)" line that lists
// every fixture), on a stage of 1,000 fasteners and of 100, and prints the
// ratio of the two times. The replay reads and restores each fixture once,
// so the ratio stays near 10 (target: at most 15).
//
//   bench_script [--sizes 100,1000] [--repeat 7]

#include "../kyBenchStage.h"

#include "commands/kyCommandDelAllFixtures.h"
#include "scripting/kyPXTScriptManager.h"

#include <QApplication>
#include <QUndoStack>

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

// Seconds to replay the two statements (best of repeat runs), and the
// length of the restoring line.
double replaySeconds(int n, int repeat, int* lineLength)
{
    kyBenchRecorder services;
    std::unique_ptr<kyNetScene> scene = benchFastenerStage(n);
    services.setCurrentScene(scene.get());
    QUndoStack stack;
    stack.push(new kyCommandDelAllFixtures);
    stack.undo();
    const QString deleteAll = services.statements.at(0);
    const QString restore = services.statements.at(1);
    *lineLength = restore.size();
    kyPXTScriptManager manager;
    manager.scene = scene.get();
    std::vector<double> times;
    for (int r = 0; r < repeat; ++r) {
        const double t0 = now();
        const QString a = manager.evaluate(deleteAll, QStringLiteral("bench.js"));
        const QString b = manager.evaluate(restore, QStringLiteral("bench.js"));
        times.push_back(now() - t0);
        if (!a.isEmpty() || !b.isEmpty() || scene->stageTermCount() != n) {
            std::fprintf(stderr, "replay failed: %s %s\n", qPrintable(a), qPrintable(b));
            return -1;
        }
    }
    services.setCurrentScene(static_cast<kyNetScene*>(nullptr));
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int small = 100, large = 1000, repeat = 7;
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--sizes") {
            const QList<QByteArray> s = QByteArray(argv[++i]).split(',');
            if (s.size() == 2 && s.at(0).toInt() > 0 && s.at(1).toInt() > 0) {
                small = s.at(0).toInt();
                large = s.at(1).toInt();
            }
        } else if (a == "--repeat") {
            repeat = std::max(1, QByteArray(argv[++i]).toInt());
        }
    }
    int smallLine = 0, largeLine = 0;
    // The two sizes alternate, so that both see the same load of the machine.
    std::vector<double> ratios;
    double ts = 0, tl = 0;
    for (int round = 0; round < 3; ++round) {
        ts = replaySeconds(small, repeat, &smallLine);
        tl = replaySeconds(large, repeat, &largeLine);
        if (ts <= 0 || tl <= 0)
            return 1;
        ratios.push_back(tl / ts);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("replay of DeleteAllFixtures + RestoreAllFixtures: %d fixtures %.4f s (line %d chars), "
                "%d fixtures %.4f s (line %d chars)\n",
                small, ts, smallLine, large, tl, largeLine);
    std::printf("time ratio %d/%d: %.2f (rounds %.2f .. %.2f; linear is %.0f, target <= %.0f)\n", large, small,
                ratios.at(1), ratios.front(), ratios.back(), double(large) / small, 1.5 * large / small);
    return 0;
}
