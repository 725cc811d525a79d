#pragma once
// The sub-areas a verification run looks at: those of the scene's current
// net in the net's order, restricted to the trial sub-area list while the
// trial selection is in use.

#include <QVector>

class kyNetScene;

class kyVerifySelection
{
public:
    // Indices into the scene's sub-area list; empty without a current net.
    static QVector<int> selectedSubAreas(const kyNetScene& scene);
};
