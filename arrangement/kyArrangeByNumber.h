#pragma once
// The arrangement by number of new fasteners: the run's header in the
// session log, the empty holes as candidates, the default-fastener check,
// the chosen algorithm, and the result reported (and, when complete,
// installed as one step) by kyArrangeEngine::showArrangeLog.

#include <QString>

class kyArrangeEngine;
class kyNetScene;

class kyArrangeByNumber
{
public:
    // Algorithms: 0 initial positioning, 1 geodesic positioning, 2
    // iterative optimisation with a constant radius, 3 with a descending
    // radius, 4 until a local optimum (every number but 1 and 5 runs the
    // iterative optimisation), 5 geodesic positioning of two arrangements
    // (written as pattern files; nothing installed, nothing reported on
    // success).
    // A negative gapThreshold minimises the maximum gap, else the percentage
    // of sub-areas whose gap is at least it. The initial gaps of the scene
    // are those of before the run when it returns. engine, when given, is the
    // engine that runs (for its counters).
    static int arrangeByNumber(bool selectedOnly, kyNetScene& scene, int newCount, float radius, int algorithm,
                               int iterations, float gapThreshold, bool useGapCloud, const QString& gapCloudFolder,
                               kyArrangeEngine* engine = nullptr);
    // The header written to the session log; preinstalled and others count
    // the current stage's fasteners and its other fixtures
    // (kyArrangeEngine::stageFixtures; the line of the others only when
    // there are any).
    static QString headerText(int newCount, int preinstalled, int others, int algorithm, int iterations,
                              float radius, float gapThreshold, bool useGapCloud, const QString& gapCloudFolder);
};
