#pragma once
// The arrangement by number that also moves the fasteners already
// installed: new default fasteners placed one at a time in the empty hole
// with the largest gap, then (algorithms other than 0) every fixture of the
// candidate holes, old and new, moved within the localisation radius while
// the result improves.
//
// The scene is given back as it was before the run whatever the outcome;
// a complete run is then installed as one undo step, in which the fixtures
// of the candidate holes (any kind and fastener type) are replaced by the
// arrangement's default fasteners; one undo puts them back. Codes: 1
// complete (nothing to place, or the rearrangement), 7 the placement
// complete (algorithm 0), 6/11 stopped, 9 too few empty holes, 10 no free
// hole, 14 no current stage, 16 gap cloud unreadable, 17 a calculation
// failed.

#include <QString>

class kyArrangeEngine;
class kyNetScene;

class kyArrangeByNumberInstalled
{
public:
    static int arrangeByNumberWithInstalled(bool selectedOnly, kyNetScene& scene, int newCount, float radius,
                                            int algorithm, int iterations, float gapThreshold, bool useGapCloud,
                                            const QString& gapCloudFolder, kyArrangeEngine* engine = nullptr);
};
