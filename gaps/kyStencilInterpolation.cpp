// The interpolation of a stencil: slave recovery, trigonometric polynomials
// of the sides, side curves and the gap at a point.

#include "kyStencil.h"

#include "kyInterpolationSettings.h"
#include "kyStgSideCurvePair.h"
#include "kyTrigPolynom.h"

#include "common/kyGeometry.h"
#include "common/kySessionLog.h"

#include <algorithm>
#include <cfloat>

namespace {

// Inverse-distance mean of three values; a distance of 0 gives that value.
float inverseDistanceMean(const float g[3], const float d[3])
{
    // Must come before the divisions below. When several distances are zero, the first one's value
    // is taken.
    for (int i = 0; i < 3; ++i)
        if (d[i] == 0.0f)
            return g[i];
    // Values 1, 2, 4 at distances 1, 2, 4 give num = 1 + 1 + 1 = 3 and den = 1.75, so about 1.71:
    // the nearest value weighs most.
    const float num = g[0] / d[0] + g[1] / d[1] + g[2] / d[2];
    const float den = 1.0f / d[0] + 1.0f / d[1] + 1.0f / d[2];
    return num / den;
}

} // namespace

bool kyStencil::cornerPositions(const kyStgQuadrangle& quad, kyV3d corners[4]) const
{
    // Stops at the first bad number, so after false the array may be only partly filled.
    for (int c = 0; c < 4; ++c) {
        const int k = quad.corners[c];
        if (k < 1 || k > m_points.size())
            return false;
        const kyStgPoint& p = m_points.at(k - 1);
        corners[c] = kyV3d(p.x, p.y, p.z);
    }
    return true;
}

// Works through the quadrangles one at a time, fewest known corners first. Values found in one are
// handed to the waiting quadrangles that share the corner, so recovery spreads from neighbour to
// neighbour. A quadrangle with four known corners matches no branch and changes nothing.
void kyStencil::recoverSlaveValues()
{
    // The known corners gained on the way go into this copy only; the stored quadrangles keep
    // their own, which lets the next call start afresh.
    QVector<kyStgQuadrangle> work = m_quadrangles;
    auto valid = [this](int k) { return k >= 1 && k <= m_points.size(); };
    auto position = [this](int k) {
        const kyStgPoint& p = m_points.at(k - 1);
        return kyV3d(p.x, p.y, p.z);
    };
    while (!work.isEmpty()) {
        // Sorted again on each pass because the known counts grow as values are passed on; the
        // stable sort keeps the present order among equal counts.
        std::stable_sort(work.begin(), work.end(), [](const kyStgQuadrangle& a, const kyStgQuadrangle& b) {
            return a.knownCorners.size() < b.knownCorners.size();
        });
        const kyStgQuadrangle Q = work.takeFirst();
        QVector<int> K;
        // Numbers that name no point are dropped here, so the branch taken can rest on fewer
        // corners than the sort counted.
        for (int k : Q.knownCorners)
            if (valid(k))
                K.append(k);
        QVector<int> set;
        const int c = K.size();
        if (c == 0) {
            sessionLog.writeLine(QStringLiteral("The values in slave stg points cannot be recovered for quadrangle")
                                 + QString::number(Q.number + 1)
                                 + QStringLiteral(". There should be at least one master stg point in each "
                                                  "quadrangle.\r\n"));
        } else if (c == 3) {
            // Builds a frame in the plane of the three known corners: origin A, u along AB, n the
            // plane's normal, v at right angles to u within the plane.
            const kyV3d A = position(K.at(0));
            const kyV3d B = position(K.at(1));
            const kyV3d C = position(K.at(2));
            const float g[3] = {m_points.at(K.at(0) - 1).value, m_points.at(K.at(1) - 1).value,
                                m_points.at(K.at(2) - 1).value};
            kyV3d u = B - A;
            u.normalize();
            kyV3d n = (C - A).cross(u);
            n.normalize();
            const kyV3d v = u.cross(n);
            auto plane = [&](const kyV3d& X) {
                const kyV3d projected = X + n * n.dot(A - X);
                const kyV3d d = projected - A;
                return kyV3d(u.dot(d), v.dot(d), 0.0f);
            };
            const kyV3d a = plane(A), b = plane(B), cc = plane(C);
            for (int k : Q.corners) {
                if (!valid(k) || K.contains(k))
                    continue;
                // The fourth corner need not lie in that plane, so it is projected first and the
                // distances are measured between projections.
                const kyV3d p = plane(position(k));
                const float d[3] = {(p - a).length(), (p - b).length(), (p - cc).length()};
                m_points[k - 1].value = inverseDistanceMean(g, d);
                set.append(k);
            }
        } else if (c == 2) {
            const kyV3d A = position(K.at(0));
            const kyV3d B = position(K.at(1));
            const float gA = m_points.at(K.at(0) - 1).value;
            const float gB = m_points.at(K.at(1) - 1).value;
            // t is the corner's position along AB and is not clamped, so values extrapolate: with
            // 1 at A, 3 at B and a corner projecting to t = 1.5, the result is -0.5 * 1 + 1.5 * 3
            // = 4.
            const kyV3d AB = B - A;
            const float length2 = AB.dot(AB);
            for (int k : Q.corners) {
                if (!valid(k) || k == K.at(0) || k == K.at(1))
                    continue;
                // Two known corners at one place give their mean.
                const float t = length2 > 0.0f ? (position(k) - A).dot(AB) / length2 : 0.5f;
                m_points[k - 1].value = (1.0f - t) * gA + t * gB;
                set.append(k);
            }
        } else if (c == 1) {
            const float g = m_points.at(K.at(0) - 1).value;
            for (int k : Q.corners) {
                if (!valid(k) || k == K.at(0))
                    continue;
                m_points[k - 1].value = g;
                set.append(k);
            }
        }
        // Passes each new value on as a known corner. Quadrangles still waiting then build on it
        // instead of computing that corner again; those already taken are not revisited.
        for (int k : set)
            for (kyStgQuadrangle& other : work) {
                const int* first = other.corners;
                const int* end = first + 4;
                if (std::find(first, end, k) != end && !other.knownCorners.contains(k))
                    other.knownCorners.append(k);
            }
    }
}

QVector<kyStgPoint> kyStencil::sidePoints(const QString& text) const
{
    // Containment means that a name with both letters, such as "AB", belongs to side "A" and to
    // side "B".
    QVector<kyStgPoint> side;
    for (int i = 0; i < masterIndices.size(); ++i) {
        const kyStgPoint p = masterPoint(i);
        if (p.name.contains(text))
            side.append(p);
    }
    std::stable_sort(side.begin(), side.end(), [](const kyStgPoint& a, const kyStgPoint& b) { return a.x < b.x; });
    return side;
}

std::unique_ptr<kyTrigPolynom> kyStencil::fitTrigPolynom(const QString& side, int degree) const
{
    const QVector<kyStgPoint> points = sidePoints(side);
    QVector<float> x, y;
    for (const kyStgPoint& p : points) {
        x.append(p.x);
        y.append(p.value);
    }
    // The fit is of gap value over x alone; y and z play no part. The unique_ptr takes over the
    // polynomial that fit returns, or null.
    return std::unique_ptr<kyTrigPolynom>(kyTrigPolynom::fit(x, y, degree));
}

bool kyStencil::buildTrigPolynoms(int degree)
{
    // Dropped before fitting, so a failure leaves neither polynomial and valueInQuadrangle uses
    // the bilinear value instead.
    m_polynomA.reset();
    m_polynomB.reset();
    std::unique_ptr<kyTrigPolynom> a = fitTrigPolynom(QStringLiteral("A"), degree);
    if (!a)
        return false;
    std::unique_ptr<kyTrigPolynom> b = fitTrigPolynom(QStringLiteral("B"), degree);
    if (!b)
        return false;
    m_polynomA = std::move(a);
    m_polynomB = std::move(b);
    return true;
}

bool kyStencil::buildSideInterpolators(const kyInterpolationSettings& settings)
{
    m_sideCurves.reset();
    QVector<kyV3d> pointsAC, pointsBD;
    QVector<float> valuesAC, valuesBD;
    for (int i = 0; i < masterIndices.size(); ++i) {
        const kyStgPoint p = masterPoint(i);
        // B and D are tested first, so a name holding both "A" and "B" goes to the B/D side only.
        // Names with none of the four letters are left out.
        if (p.name.contains(QLatin1Char('B')) || p.name.contains(QLatin1Char('D'))) {
            pointsBD.append(kyV3d(p.x, p.y, p.z));
            valuesBD.append(p.value);
        } else if (p.name.contains(QLatin1Char('A')) || p.name.contains(QLatin1Char('C'))) {
            pointsAC.append(kyV3d(p.x, p.y, p.z));
            valuesAC.append(p.value);
        }
    }
    if (pointsAC.isEmpty() || pointsBD.isEmpty())
        return false;
    // Built apart from the member and moved in only once it has curves; otherwise the member stays
    // null and gapAt falls through to the quadrangles.
    std::unique_ptr<kyStgSideCurvePair> pair(
        new kyStgSideCurvePair(pointsAC, valuesAC, pointsBD, valuesBD, settings));
    if (!pair->hasCurves())
        return false;
    m_sideCurves = std::move(pair);
    return true;
}

void kyStencil::rebuildInterpolation(const kyInterpolationSettings* settings)
{
    // Comes first because the bilinear value reads slave corners as well, and that value also
    // serves when a polynomial or side curve is absent. The results of the builds below are not
    // passed on; a failed build shows only as null members.
    recoverSlaveValues();
    if (!settings)
        return;
    if (settings->type == 1)
        buildTrigPolynoms(settings->degree);
    else if (settings->type == 2)
        buildSideInterpolators(*settings);
}

// Reads the corner values without a range check, so call it only for a quadrangle that
// cornerPositions has accepted.
float kyStencil::valueInQuadrangle(const kyStgQuadrangle& quad, float s, float t, float x, int type) const
{
    // t runs from side A at 0 to side B at 1; s is not used, as x gives the place along the sides.
    if (type == 1 && m_polynomA && m_polynomB)
        return (1.0f - t) * m_polynomA->evaluate(x) + t * m_polynomB->evaluate(x);
    float g[4];
    for (int c = 0; c < 4; ++c)
        g[c] = m_points.at(quad.corners[c] - 1).value;
    // Corners 0 to 3 sit at (s, t) = (0,0), (1,0), (1,1), (0,1). With s = 0.25, t = 0.5 and values
    // 0, 4, 8, 4 the weights are 0.375, 0.125, 0.125, 0.375 and the gap is 3.
    return (1.0f - s) * (1.0f - t) * g[0] + s * (1.0f - t) * g[1] + s * t * g[2] + (1.0f - s) * t * g[3];
}

// Tries the side curves for type 2, then the first quadrangle that holds the point, then the
// nearest one whose projection takes it in. Without side curves, type 2 goes through the
// quadrangles and gets the bilinear value.
float kyStencil::gapAt(const kyV3d& point, int type, const kyV3d& tolerance) const
{
    // Neither the quadrangles nor the tolerance are consulted on this path.
    if (type == 2 && m_sideCurves)
        return m_sideCurves->gapAt(point);

    kyV3d corners[4];
    for (const kyStgQuadrangle& quad : m_quadrangles) {
        if (!cornerPositions(quad, corners))
            continue;
        // The box around the corners is a cheap first filter; widening it matters for flat
        // quadrangles, whose box has no thickness along an axis.
        kyV3d lo = corners[0], hi = corners[0];
        for (int c = 1; c < 4; ++c) {
            lo = kyV3d(std::min(lo.x, corners[c].x), std::min(lo.y, corners[c].y), std::min(lo.z, corners[c].z));
            hi = kyV3d(std::max(hi.x, corners[c].x), std::max(hi.y, corners[c].y), std::max(hi.z, corners[c].z));
        }
        if (point.x < lo.x - tolerance.x || point.x > hi.x + tolerance.x || point.y < lo.y - tolerance.y
            || point.y > hi.y + tolerance.y || point.z < lo.z - tolerance.z || point.z > hi.z + tolerance.z)
            continue;
        float s = 0.0f, t = 0.0f;
        // Being in the box is not enough: if no local coordinates are found, the search goes on.
        // Where quadrangles overlap, the first in list order wins.
        if (quadLocalCoords(corners, point, s, t))
            return valueInQuadrangle(quad, s, t, point.x, type);
    }

    if (m_quadrangles.isEmpty())
        return missingGap;
    // Above a quadrangle (on the side of its normal): the value at the foot
    // of the point on the nearest of its two triangles.
    const kyStgQuadrangle* kept = nullptr;
    // A copy, because corners is overwritten by the next quadrangle examined.
    kyV3d keptCorners[4];
    kyV3d keptFoot;
    float keptDistance = FLT_MAX;
    for (const kyStgQuadrangle& quad : m_quadrangles) {
        if (!cornerPositions(quad, corners) || !point.projectsIntoQuad(corners))
            continue;
        // The quadrangle is split along the diagonal from corner 0 to corner 2, since four corners
        // need not lie in one plane.
        const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& tri : triangles) {
            kyV3d foot;
            float distance = 0.0f;
            if (!point.projectOntoPlane(corners[tri[0]], corners[tri[1]], corners[tri[2]], foot, distance))
                continue;
            // The strict comparison keeps the earlier candidate when two distances are equal.
            if (!kept || distance < keptDistance) {
                kept = &quad;
                keptDistance = distance;
                keptFoot = foot;
                std::copy(corners, corners + 4, keptCorners);
            }
        }
    }
    if (!kept)
        return missingGap;
    float s = 0.0f, t = 0.0f;
    // The local coordinates come from the foot, while the polynomials are still taken at the x of
    // the point itself.
    quadLocalCoords(keptCorners, keptFoot, s, t);
    return valueInQuadrangle(*kept, s, t, point.x, type);
}
