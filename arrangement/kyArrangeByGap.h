#pragma once
// The arrangement by gap: default fasteners added to the empty holes until
// the maximum gap is within the required gap, then (iterative algorithms)
// as few as the optimisation can do with; and the variant that also
// rearranges the fasteners already installed and tries to remove some.
//
// Whatever the outcome, the scene is given back as it was before the run;
// a complete run is then installed as one undo step (with the variant, the
// fixtures of the candidate holes replaced by the arrangement's default
// fasteners, which one undo puts back). Codes: 3 complete, 4/8 already
// within the required gap, 5/10 unreachable, 6/11 stopped, 7 the addition
// complete (algorithm 0 of the variant), 15 unknown default fastener, 16
// gap cloud unreadable, 17 a calculation failed, 18 the required gap was not
// reached by the rearrangement (nothing installed).

#include <QString>

class kyArrangeEngine;
class kyNetScene;

class kyArrangeByGap
{
public:
    // Algorithms: 0 the greedy addition only, 1 reduction with a constant
    // radius, 2 with a descending radius, 3 until a local optimum.
    static int arrangeByGap(bool selectedOnly, kyNetScene& scene, float requiredGap, float radius, int algorithm,
                            int iterations, bool useGapCloud, const QString& gapCloudFolder,
                            kyArrangeEngine* engine = nullptr);
    static int arrangeByGapWithInstalled(bool selectedOnly, kyNetScene& scene, float requiredGap, float radius,
                                         int algorithm, int iterations, bool useGapCloud,
                                         const QString& gapCloudFolder, kyArrangeEngine* engine = nullptr);
};
