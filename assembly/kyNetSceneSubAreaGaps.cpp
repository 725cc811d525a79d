// The scene's gap records around a quick re-solve of the current net.

#include "kyNetScene.h"

#include <algorithm>

void kyNetScene::resetSubAreaValues()
{
    for (kySubArea& s : subAreas) {
        const int pairs = std::min(s.layerCount() - 1, int(s.gaps.size()));
        for (int j = 0; j < pairs; ++j)
            s.gaps[j].gap = -1.0f;
    }
}

float kyNetScene::maxSubAreaValue() const
{
    float best = 0.0f;
    for (const kySubArea& s : subAreas)
        for (const kyLayerGap& g : s.gaps)
            best = std::max(best, g.gap);
    return best;
}
