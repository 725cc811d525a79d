#pragma once
// The initial and current gap of every layer pair of the scene, taken before
// a run over a gap cloud replaces them and put back when it ends, bit for
// bit, so that the next save writes the measured gaps and not the last
// member of the cloud. Restores on destruction unless restored already.
// The calculation's results are kept too (kyTrialResults): a run that leaves
// the fixtures as they were gives them back with the outdated flag, so the
// view and the indicator show what they showed before it.

#include "assembly/kyTrialResults.h"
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

    // Puts the gaps back, and the results and the outdated flag as they
    // were when the run left the other inputs as they were too; otherwise
    // the calculation is marked outdated (the indicator shows changed
    // inputs). A scene whose sub-areas changed in number in between is left
    // alone (false).
    bool restore();

private:
    kyNetScene& m_scene;
    QVector<QVector<kyLayerGap>> m_gaps;
    QVector<float> m_holeGaps;
    float m_lastMaxGap = 0.0f;
    kyTrialResults m_results;
    bool m_restored = false;
};
