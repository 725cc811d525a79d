#pragma once
// The two side curves of a stencil's spline interpolation, first side A/C,
// then side B/D. Rung k is the straight line through sample k of each curve;
// the gap at a point is read on the rung nearest to it, linearly between the
// rung's two end values (extrapolated beyond them, not clamped).
//
// The nearest rung is found through a tree over runs of consecutive rungs:
// each run keeps a reference line and how far its rungs stray from it
// (in position and in direction), which bounds from below the distance of
// the point from every rung of the run. Runs that cannot hold a nearer rung
// are skipped, so a query visits a few runs instead of every sample, and the
// answer is the one a scan of every rung gives (the nearest rung, the lowest
// index among equally near ones).

#include "gaps/kyStgSideCurve.h"

#include <memory>
#include <vector>

struct kyInterpolationSettings;

class kyStgSideCurvePair
{
public:
    // Builds both curves; when either side has fewer than two points or
    // either curve comes out empty, the pair has no curves.
    kyStgSideCurvePair(const QVector<kyV3d>& pointsAC, const QVector<float>& valuesAC,
                       const QVector<kyV3d>& pointsBD, const QVector<float>& valuesBD,
                       const kyInterpolationSettings& settings);
    ~kyStgSideCurvePair();
    kyStgSideCurvePair(const kyStgSideCurvePair&) = delete;
    kyStgSideCurvePair& operator=(const kyStgSideCurvePair&) = delete;

    bool hasCurves() const { return m_curveAC && m_curveBD; }
    const kyStgSideCurve* curveAC() const { return m_curveAC.get(); }
    const kyStgSideCurve* curveBD() const { return m_curveBD.get(); }
    // Rungs: the sample indices both curves have.
    int rungCount() const;

    // The gap at the point; 0 without curves.
    float gapAt(const kyV3d& point) const;
    // The same by a scan of every rung (the reference of the search).
    float gapAtByScan(const kyV3d& point) const;
    // The rung gapAt reads: nearest to the point, lowest index on ties; -1
    // without curves.
    int nearestRung(const kyV3d& point) const;
    int nearestRungByScan(const kyV3d& point) const;

private:
    struct Run;
    // Squared distance of the point from rung k (from its first sample when
    // the rung has no length).
    float rungDistanceSquared(int k, const kyV3d& point) const;
    float valueOnRung(int k, const kyV3d& point) const;
    void buildRuns();
    int buildRun(int first, int end);
    void searchRun(int run, const kyV3d& point, float& best, int& bestRung) const;
    float lowerBound(const Run& run, const kyV3d& point) const;

    std::unique_ptr<kyStgSideCurve> m_curveAC;
    std::unique_ptr<kyStgSideCurve> m_curveBD;
    std::vector<Run> m_runs; // m_runs[0] is the root when there are rungs
};
