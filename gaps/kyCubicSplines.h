#pragma once
// Cubic splines through points in space with a value at each point, in
// chord-length parameter: on segment i (from p_i to p_i+1) the value at the
// distance tau from p_i is a_i + b_i tau + c_i tau^2 + d_i tau^3. Both solve
// their tridiagonal system by forward elimination and back substitution in
// single precision. On failure (fewer than three points, or two consecutive
// points closer than 1e-5) they write the reason to the session log and
// return false.

#include "common/kyV3d.h"

#include <QVector>

struct kyCubicSplineCoefficients
{
    QVector<float> a, b, c, d; // one entry per segment
};

// Natural end conditions: zero second derivative at both ends.
bool naturalCubicSpline(const QVector<kyV3d>& points, const QVector<float>& values,
                        kyCubicSplineCoefficients& out);
// Zero slope at both ends.
bool clampedCubicSpline(const QVector<kyV3d>& points, const QVector<float>& values,
                        kyCubicSplineCoefficients& out);
