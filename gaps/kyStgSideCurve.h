#pragma once
// One side of a stencil for the spline interpolation: a densely sampled
// polyline through the side's points with a gap value at every sample. Two
// points are joined linearly (through their midpoint), three or more by a
// cubic spline; grid factor G samples per interval, (n - 1) G + 1 in all. An
// empty curve (no samples) could not be built.

#include "common/kyV3d.h"

#include <QVector>

struct kyInterpolationSettings;

class kyStgSideCurve
{
public:
    kyStgSideCurve() = default;
    // The side's points and values in side order; the settings give G, the
    // natural or zero-slope spline and whether the first and last point are
    // left out of the fit (the curve is still sampled from end to end).
    kyStgSideCurve(const QVector<kyV3d>& points, const QVector<float>& values,
                   const kyInterpolationSettings& settings);

    bool isEmpty() const { return samplePoints.isEmpty(); }
    int sampleCount() const { return samplePoints.size(); }

    QVector<kyV3d> samplePoints;
    QVector<float> sampleValues;
};
