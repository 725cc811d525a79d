#pragma once
// The arrangement by gap: default fasteners added to the empty holes until
// the maximum gap is within the required gap, then (iterative algorithms)
// as few as the optimisation can do with; and the variant that also
// rearranges the fasteners already installed and tries to remove some.
//
// Fastening every candidate hole decides only when it reaches the required
// gap: a fastener can raise the largest gap, so when that check misses, the
// addition runs all the same, and when it passes no arrangement within the
// required gap, the iterative algorithms search from its arrangements (new
// fasteners: the optimisation of 1, 2, ... of them; the variant: the
// installed fasteners moved with the first 0, 1, ... of those added, then
// with fewer). The gap is said to be out of reach only when no arrangement
// the run evaluated reached it, with what was searched and the best found.
//
// Whatever the outcome, the scene is given back as it was before the run;
// a complete run is then installed as one undo step (with the variant, the
// fixtures of the candidate holes replaced by the arrangement's default
// fasteners, which one undo puts back). Codes: 3 complete, 4/8 already
// within the required gap, 5/10 out of reach, 6/11 stopped, 7 the addition
// complete (algorithm 0 of the variant), 15 unknown default fastener, 16
// gap cloud unreadable, 17 a calculation failed, 18 the rearrangement did
// not reach the required gap after an addition that ended without an
// arrangement it could start from (a failure, or no free candidate left
// although every candidate fastened reaches it): nothing installed.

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
