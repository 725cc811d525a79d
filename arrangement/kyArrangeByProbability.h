#pragma once
// The arrangement by probability with one group of fasteners: steps of
// kyArrangeProbWorker until the estimated probability reaches the required
// level, the run is aborted or a step fails. The initial gap of before the
// run is given back; the fasteners placed are installed as one undo step.

#include <QString>
#include <QVector>

#include <functional>

class kyNetScene;

class kyArrangeByProbability
{
public:
    struct Result {
        int code = 0;            // 0 finished, 1 failure, 2 cloud unreadable, 3 aborted
        float probability = 0.0f; // the last estimate
        QVector<int> holes;      // the holes filled, in the order chosen
        int preinstalled = 0;
        int solves = 0;
        qint64 solveNanoseconds = 0;
    };
    // step is called after every step with the step number and the
    // estimate; aborted is polled between calculations.
    static Result arrange(kyNetScene& scene, const QString& cloudFolder, int mainPart, float requiredGap,
                          float requiredProbability, const QString& outputFolder,
                          const std::function<void(int step, float probability, int fasteners)>& step,
                          const std::function<bool()>& aborted);
    // The number of "*.bin" files of the folder.
    static int countGapFiles(const QString& folder);
};
