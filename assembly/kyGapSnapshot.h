#pragma once
// The initial and current gap of every layer pair of the scene, taken before
// a run over a gap cloud replaces them and put back when it ends, bit for
// bit, so that the next save writes the measured gaps and not the last
// member of the cloud. Restores on destruction unless restored already.

#include "calculation/kyLayerGap.h"

#include <QVector>

class kyNetScene;

class kyGapSnapshot
{
public:
    explicit kyGapSnapshot(kyNetScene& scene);
    ~kyGapSnapshot();
    kyGapSnapshot(const kyGapSnapshot&) = delete;
    kyGapSnapshot& operator=(const kyGapSnapshot&) = delete;

    // Puts the gaps back and marks the calculation outdated (the indicator
    // shows changed inputs). A scene whose sub-areas changed in number in
    // between is left alone (false).
    bool restore();

private:
    kyNetScene& m_scene;
    QVector<QVector<kyLayerGap>> m_gaps;
    QVector<float> m_holeGaps;
    float m_lastMaxGap = 0.0f;
    bool m_restored = false;
};
