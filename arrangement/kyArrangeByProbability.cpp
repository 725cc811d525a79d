#include "kyArrangeByProbability.h"

#include "arrangement/kyArrangeCode.h"
#include "arrangement/kyArrangeInstaller.h"
#include "arrangement/kyArrangeProbWorker.h"
#include "arrangement/kyArrangeSnapshot.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcSolveRun.h"

#include <QDir>

#include <algorithm>
#include <memory>

namespace {

// The shared result code of a worker's step code.
int resultCode(int code, const kyArrangeProbWorker& worker)
{
    switch (code) {
    case 0:
        return kyArrangeCode::Complete;
    case 2:
        return kyArrangeCode::CloudUnreadable;
    case 3:
        return kyArrangeCode::Stopped;
    default:
        switch (worker.failure()) {
        case kyArrangeProbWorker::NoEmptyHole:
            return kyArrangeCode::Unreachable;
        case kyArrangeProbWorker::NoOpenHole:
            return kyArrangeCode::NoOpenHole;
        default:
            return kyArrangeCode::CalculationFailed;
        }
    }
}

} // namespace

int kyArrangeByProbability::countGapFiles(const QString& folder)
{
    return QDir(folder).entryList(QStringList{QStringLiteral("*.bin")}, QDir::Files).size();
}

kyArrangeByProbability::Result kyArrangeByProbability::arrange(
    kyNetScene& scene, const QString& cloudFolder, int mainPart, float requiredGap, float requiredProbability,
    const QString& outputFolder, const std::function<void(int, float, int)>& step,
    const std::function<bool()>& aborted, bool twoGroups)
{
    Result result;
    result.code = kyArrangeCode::Complete;
    const kyArrangeSnapshot before(scene);
    // Every step solves each cloud member; one run over all of them.
    std::unique_ptr<kyCalcSolveRun> run(new kyCalcSolveRun(scene.getCalcNetSet()));
    std::unique_ptr<kyArrangeProbWorker> first;
    if (twoGroups)
        first = std::make_unique<kyArrangeProbWorker>(scene, cloudFolder, mainPart, requiredGap,
                                                      requiredProbability, outputFolder, aborted);
    kyArrangeProbWorker worker(scene, cloudFolder, mainPart, requiredGap, requiredProbability, outputFolder, aborted);
    result.preinstalled = worker.preinstalledHoles().size();
    result.members = worker.gapCount();
    auto isAborted = [&aborted]() { return aborted && aborted(); };
    int steps = 0;
    bool levelReached = !(requiredProbability > 0.0f);
    while (requiredProbability > 0.0f && !isAborted()) {
        int hole = -1;
        float reached = 0.0f;
        if (first) {
            first->resetFasteners(before);
            const int code = first->run(result.firstProbability, hole);
            if (code != 0) {
                result.code = resultCode(code, *first);
                break;
            }
            if (hole >= 0)
                worker.removeCandidate(hole);
            if (isAborted())
                break;
            worker.resetFasteners(before);
        }
        const int code = worker.run(result.probability, hole);
        if (code != 0) {
            result.code = resultCode(code, worker);
            break;
        }
        if (first && hole >= 0)
            first->removeCandidate(hole);
        reached = first ? std::min(result.firstProbability, result.probability) : result.probability;
        ++steps;
        if (step)
            step(steps, reached, worker.chosenHoles().size() + result.preinstalled);
        if (!(reached < requiredProbability)) {
            levelReached = true;
            break;
        }
    }
    // The loop ends at the level, on a failure or when stopped.
    if (result.code == kyArrangeCode::Complete && !levelReached)
        result.code = kyArrangeCode::Stopped;
    if (first) {
        for (kyArrangeProbWorker* w : {first.get(), &worker}) {
            w->writeOutLine(QStringLiteral("\r\n  Results for firts group:"));
            w->writeHoleIndexes();
        }
        result.firstHoles = first->chosenHoles();
        result.firstStandardError = first->standardError();
        result.solves += first->solveCount();
        result.solveNanoseconds += first->solveNanoseconds();
    }
    result.holes = worker.chosenHoles();
    result.standardError = worker.standardError();
    // A run that ended in the first group's first step: the second group
    // stands where the first stood (the stage of before), so its estimate
    // is the same.
    if (first && worker.solveCount() == 0) {
        result.probability = result.firstProbability;
        result.standardError = result.firstStandardError;
    }
    result.solves += worker.solveCount();
    result.solveNanoseconds += worker.solveNanoseconds();
    run.reset();
    // The initial gap and the stage as before; a complete run's fasteners
    // come back as one undo step.
    before.restore(scene);
    if (result.code == kyArrangeCode::Complete && !result.holes.isEmpty())
        kyArrangeInstaller::replace(scene, {}, result.holes);
    else
        before.putResultsBack(scene); // nothing installed: the results and the indicator as they were
    return result;
}
