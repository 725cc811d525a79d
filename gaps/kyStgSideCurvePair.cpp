#include "kyStgSideCurvePair.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Rungs per leaf run of the search tree.
constexpr int leafRungs = 16;

} // namespace

// A run of consecutive rungs [first, end): every rung's midpoint lies within
// baseSpread of origin and its unit direction within directionSpread of
// direction; rungs of no length count as points at their midpoint.
struct kyStgSideCurvePair::Run {
    int first = 0;
    int end = 0;
    int left = -1;
    int right = -1;
    kyV3d origin;
    kyV3d direction;
    float baseSpread = 0.0f;
    float directionSpread = 0.0f;
    float maxLength = 0.0f;
};

kyStgSideCurvePair::kyStgSideCurvePair(const QVector<kyV3d>& pointsAC, const QVector<float>& valuesAC,
                                       const QVector<kyV3d>& pointsBD, const QVector<float>& valuesBD,
                                       const kyInterpolationSettings& settings)
{
    if (std::min(pointsAC.size(), valuesAC.size()) < 2 || std::min(pointsBD.size(), valuesBD.size()) < 2)
        return;
    std::unique_ptr<kyStgSideCurve> ac(new kyStgSideCurve(pointsAC, valuesAC, settings));
    if (ac->isEmpty())
        return;
    std::unique_ptr<kyStgSideCurve> bd(new kyStgSideCurve(pointsBD, valuesBD, settings));
    if (bd->isEmpty())
        return;
    m_curveAC = std::move(ac);
    m_curveBD = std::move(bd);
    buildRuns();
}

kyStgSideCurvePair::~kyStgSideCurvePair() = default;

int kyStgSideCurvePair::rungCount() const
{
    return hasCurves() ? std::min(m_curveAC->sampleCount(), m_curveBD->sampleCount()) : 0;
}

float kyStgSideCurvePair::rungDistanceSquared(int k, const kyV3d& point) const
{
    const kyV3d& u = m_curveAC->samplePoints.at(k);
    const kyV3d e = m_curveBD->samplePoints.at(k) - u;
    const kyV3d w = point - u;
    const float length2 = e.dot(e);
    if (!(length2 > 0.0f))
        return w.dot(w);
    const float tau = w.dot(e) / length2;
    const kyV3d f = w - e * tau;
    return f.dot(f);
}

float kyStgSideCurvePair::valueOnRung(int k, const kyV3d& point) const
{
    const kyV3d& u = m_curveAC->samplePoints.at(k);
    const kyV3d e = m_curveBD->samplePoints.at(k) - u;
    const float length2 = e.dot(e);
    const float tau = length2 > 0.0f ? (point - u).dot(e) / length2 : 1.0f;
    const float gu = m_curveAC->sampleValues.at(k);
    const float gv = m_curveBD->sampleValues.at(k);
    return gu + (gv - gu) * tau;
}

int kyStgSideCurvePair::nearestRungByScan(const kyV3d& point) const
{
    const int n = rungCount();
    int best = -1;
    float bestDistance = FLT_MAX;
    for (int k = 0; k < n; ++k) {
        const float d = rungDistanceSquared(k, point);
        if (best < 0 || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

float kyStgSideCurvePair::gapAtByScan(const kyV3d& point) const
{
    const int k = nearestRungByScan(point);
    return k < 0 ? 0.0f : valueOnRung(k, point);
}

void kyStgSideCurvePair::buildRuns()
{
    m_runs.clear();
    const int n = rungCount();
    if (n > 0)
        buildRun(0, n);
}

int kyStgSideCurvePair::buildRun(int first, int end)
{
    const int index = int(m_runs.size());
    m_runs.emplace_back();
    Run run;
    run.first = first;
    run.end = end;
    const kyV3d* u = m_curveAC->samplePoints.constData();
    const kyV3d* v = m_curveBD->samplePoints.constData();
    const int middle = first + (end - first) / 2;
    run.origin = (u[middle] + v[middle]) * 0.5f;
    // The direction of the middle rung, or of the first rung with a length.
    run.direction = kyV3d(1.0f, 0.0f, 0.0f);
    int reference = middle;
    for (int k = first; k < end && !((v[reference] - u[reference]).squaredLength() > 0.0f); ++k)
        reference = k;
    if ((v[reference] - u[reference]).squaredLength() > 0.0f)
        run.direction = (v[reference] - u[reference]).unit();
    if (end - first > leafRungs) {
        // The spreads of an inner run follow from its two halves (a midpoint
        // within b of a half's origin lies within b + |that origin - origin|
        // of origin, and likewise for the directions): building the tree
        // reads every rung once, in its leaf.
        const int split = first + (end - first) / 2;
        run.left = buildRun(first, split);
        run.right = buildRun(split, end);
        for (int child : {run.left, run.right}) {
            const Run& c = m_runs[size_t(child)];
            run.baseSpread = std::max(run.baseSpread, (c.origin - run.origin).length() + c.baseSpread);
            run.directionSpread =
                std::max(run.directionSpread, (c.direction - run.direction).length() + c.directionSpread);
            run.maxLength = std::max(run.maxLength, c.maxLength);
        }
        // Rounding of the sums above: the bound is used with a margin, and a
        // spread that grows by a few units in the last place only loosens it.
        run.baseSpread *= 1.0f + 4e-7f;
        run.directionSpread *= 1.0f + 4e-7f;
    } else {
        for (int k = first; k < end; ++k) {
            const kyV3d e = v[k] - u[k];
            const kyV3d mid = (u[k] + v[k]) * 0.5f;
            run.baseSpread = std::max(run.baseSpread, (mid - run.origin).length());
            const float length = e.length();
            run.maxLength = std::max(run.maxLength, length);
            if (length > 0.0f)
                run.directionSpread = std::max(run.directionSpread, (e.unit() - run.direction).length());
        }
    }
    m_runs[size_t(index)] = run;
    return index;
}

float kyStgSideCurvePair::lowerBound(const Run& run, const kyV3d& point) const
{
    // A point q = b + s e of a rung of the run lies within baseSpread +
    // |s| directionSpread of origin + s direction, so its distance from the
    // point is at least d sqrt(1 - r^2) - r |s0| - baseSpread, with d and s0
    // the distance from the reference line and the position along it, r the
    // direction spread. d is taken as the length of the component of w
    // across the line, in double: from |w|^2 - s0^2 in single precision it
    // would lose everything near the line to cancellation (an error of
    // |w| sqrt(eps), far beyond the margin). The margin covers the rounding
    // of the run's spreads and of the scan's single-precision distances.
    const double r = run.directionSpread;
    if (!(r < 1.0))
        return -FLT_MAX;
    const double wx = double(point.x) - double(run.origin.x);
    const double wy = double(point.y) - double(run.origin.y);
    const double wz = double(point.z) - double(run.origin.z);
    const double along = wx * run.direction.x + wy * run.direction.y + wz * run.direction.z;
    const double cx = wx - along * run.direction.x;
    const double cy = wy - along * run.direction.y;
    const double cz = wz - along * run.direction.z;
    const double across = std::sqrt(cx * cx + cy * cy + cz * cz);
    const double bound = across * std::sqrt(1.0 - r * r) - r * std::fabs(along) - double(run.baseSpread);
    const double w = std::sqrt(wx * wx + wy * wy + wz * wz);
    const double margin = 1e-5 * (w + double(run.baseSpread) + double(run.maxLength)) + 1e-6;
    return float(bound - margin);
}

void kyStgSideCurvePair::searchRun(int index, const kyV3d& point, float& best, int& bestRung) const
{
    const Run& run = m_runs[size_t(index)];
    if (run.left < 0) {
        for (int k = run.first; k < run.end; ++k) {
            const float d = rungDistanceSquared(k, point);
            if (bestRung < 0 || d < best || (d == best && k < bestRung)) {
                best = d;
                bestRung = k;
            }
        }
        return;
    }
    const float boundLeft = lowerBound(m_runs[size_t(run.left)], point);
    const float boundRight = lowerBound(m_runs[size_t(run.right)], point);
    const bool leftFirst = boundLeft <= boundRight;
    const int order[2] = {leftFirst ? run.left : run.right, leftFirst ? run.right : run.left};
    const float bounds[2] = {leftFirst ? boundLeft : boundRight, leftFirst ? boundRight : boundLeft};
    for (int i = 0; i < 2; ++i) {
        if (bestRung >= 0 && bounds[i] > 0.0f && bounds[i] * bounds[i] > best)
            continue;
        searchRun(order[i], point, best, bestRung);
    }
}

int kyStgSideCurvePair::nearestRung(const kyV3d& point) const
{
    if (m_runs.empty())
        return -1;
    float best = FLT_MAX;
    int bestRung = -1;
    searchRun(0, point, best, bestRung);
    return bestRung;
}

float kyStgSideCurvePair::gapAt(const kyV3d& point) const
{
    const int k = nearestRung(point);
    return k < 0 ? 0.0f : valueOnRung(k, point);
}
