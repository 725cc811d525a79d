#pragma once
// The arrangement by probability: steps of kyArrangeProbWorker until the
// estimated probability reaches the required level, the run is stopped or a
// step fails. With two groups, two workers take turns: each step of a group
// starts from the stage as it was before the run plus that group's own
// fasteners, and the hole it fills is taken from the other group's
// candidates; the run ends when both groups reach the level, and the second
// group's arrangement is the result.
//
// Whatever the outcome, the scene is first given back as it was before the
// run (stage and initial gap); a complete run then installs its fasteners
// as one undo step (kyArrangeInstaller). A stopped or failed run installs
// nothing.

#include <QString>
#include <QVector>

#include <functional>

class kyNetScene;

class kyArrangeByProbability
{
public:
    struct Result {
        // kyArrangeCode: 1 complete (the level reached, or a level of 0),
        // 5 no empty main-part candidate left below the level, 6 stopped,
        // 16 cloud unreadable, 17 a calculation or a step failed, 20 below
        // the level with no hole open above the required gap.
        int code = 0;
        float probability = 0.0f; // the last estimate (the second group's with two)
        // Its standard error over the cloud's members (-1: fewer than two),
        // and the number of members (gap files) of the cloud.
        double standardError = -1.0;
        double firstStandardError = -1.0;
        int members = 0;
        QVector<int> holes;       // the holes filled, in the order chosen (the second group's)
        float firstProbability = 0.0f; // two groups: the first group's last estimate and holes
        QVector<int> firstHoles;
        int preinstalled = 0;
        int solves = 0;
        qint64 solveNanoseconds = 0;
    };
    // step is called after every step with the step number, the estimate
    // (with two groups the smaller of the two) and the number of fasteners
    // (preinstalled and placed; the second group's); aborted is polled
    // between calculations.
    static Result arrange(kyNetScene& scene, const QString& cloudFolder, int mainPart, float requiredGap,
                          float requiredProbability, const QString& outputFolder,
                          const std::function<void(int step, float probability, int fasteners)>& step,
                          const std::function<bool()>& aborted, bool twoGroups = false);
    // The number of "*.bin" files of the folder.
    static int countGapFiles(const QString& folder);
};
