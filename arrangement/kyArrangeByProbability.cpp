#include "kyArrangeByProbability.h"

#include "arrangement/kyArrangeInstaller.h"
#include "arrangement/kyArrangeProbWorker.h"
#include "arrangement/kyArrangeSnapshot.h"
#include "assembly/kyNetScene.h"

#include <QDir>

int kyArrangeByProbability::countGapFiles(const QString& folder)
{
    return QDir(folder).entryList(QStringList{QStringLiteral("*.bin")}, QDir::Files).size();
}

kyArrangeByProbability::Result kyArrangeByProbability::arrange(
    kyNetScene& scene, const QString& cloudFolder, int mainPart, float requiredGap, float requiredProbability,
    const QString& outputFolder, const std::function<void(int, float, int)>& step,
    const std::function<bool()>& aborted)
{
    Result result;
    const kyArrangeSnapshot before(scene);
    kyArrangeProbWorker worker(scene, cloudFolder, mainPart, requiredGap, requiredProbability, outputFolder, aborted);
    result.preinstalled = worker.preinstalledHoles().size();
    int steps = 0;
    while (requiredProbability > 0.0f && !(aborted && aborted())) {
        int hole = -1;
        result.code = worker.run(result.probability, hole);
        if (result.code != 0)
            break;
        ++steps;
        if (step)
            step(steps, result.probability, worker.chosenHoles().size() + result.preinstalled);
        if (!(result.probability < requiredProbability))
            break;
    }
    if (result.code == 0 && aborted && aborted())
        result.code = 3;
    result.holes = worker.chosenHoles();
    result.solves = worker.solveCount();
    result.solveNanoseconds = worker.solveNanoseconds();
    // The initial gap and the stage as before; what was placed comes back
    // as one undo step.
    before.restore(scene);
    if (!result.holes.isEmpty())
        kyArrangeInstaller::replace(scene, {}, result.holes);
    return result;
}
