/*
 * Turns the current net's sub-area indices into a list that can index the scene's sub-areas
 * directly, dropping those out of range.
 */
#include "kyVerifySelection.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"

QVector<int> kyVerifySelection::selectedSubAreas(const kyNetScene& scene)
{
    QVector<int> out;
    const kyCalcNet* net = scene.getCalcNetSet() ? scene.getCalcNetSet()->currentNet() : nullptr;
    if (!net)
        return out;
    for (int i = 0; i < net->subAreaCount(); ++i) {
        const int s = net->subAreaIndex(i);
        if (s < 0 || s >= scene.subAreas.size())
            continue;
        // Once trialDataLoaded is set, an empty trial list excludes every sub-area.
        if (scene.trialDataLoaded && !scene.trialSubAreas.contains(s))
            continue;
        out.append(s);
    }
    return out;
}
