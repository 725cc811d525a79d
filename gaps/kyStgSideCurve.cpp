/*
 * Samples one stencil side densely, computing a position and a gap value for each sample.
 * Positions lie on the straight lines between neighbouring points; only the values follow the
 * spline. Two points take a linear path of their own and return early, while more points go
 * through the spline fit first and are sampled afterwards. A failed fit returns before the sample
 * vectors are sized, which is how the curve stays empty.
 */
#include "kyStgSideCurve.h"

#include "kyCubicSplines.h"
#include "kyInterpolationSettings.h"

#include "common/kySessionLog.h"

namespace {

// (b - a) / G, each component divided.
kyV3d stepOf(const kyV3d& a, const kyV3d& b, int G)
{
    const kyV3d d = b - a;
    return kyV3d(d.x / float(G), d.y / float(G), d.z / float(G));
}

} // namespace

kyStgSideCurve::kyStgSideCurve(const QVector<kyV3d>& points, const QVector<float>& values,
                               const kyInterpolationSettings& settings)
{
    const int G = settings.gridFactor;
    int n = std::min(points.size(), values.size());
    // The test on G also protects the divisions by G below.
    if (n < 2 || G < 1)
        return;
    QVector<kyV3d> p = points.mid(0, n);
    QVector<float> g = values.mid(0, n);

    if (n == 2) {
        sessionLog.writeLine(QStringLiteral("There is two stg points on the side of subarea. Linear "
                                            "interpolation is used between this two points."));
        // The midpoint makes two intervals, so two points give 2G + 1 samples: 9 for G = 4.
        p.insert(1, (p.at(0) + p.at(1)) * 0.5f);
        g.insert(1, (g.at(0) + g.at(1)) * 0.5f);
        n = 3;
        samplePoints.reserve((n - 1) * G + 1);
        sampleValues.reserve((n - 1) * G + 1);
        for (int i = 0; i + 1 < n; ++i) {
            const kyV3d step = stepOf(p.at(i), p.at(i + 1), G);
            const float valueStep = (g.at(i + 1) - g.at(i)) / float(G);
            for (int k = 0; k < G; ++k) {
                samplePoints.append(p.at(i) + step * float(k));
                sampleValues.append(g.at(i) + float(k) * valueStep);
            }
        }
        samplePoints.append(p.at(n - 1));
        sampleValues.append(g.at(n - 1));
        return;
    }

    const bool exclude = settings.excludeBoundaryPoints;
    QVector<kyV3d> fitPoints = exclude ? p.mid(1, n - 2) : p;
    QVector<float> fitValues = exclude ? g.mid(1, n - 2) : g;
    kyCubicSplineCoefficients s;
    const bool ok = settings.naturalSpline ? naturalCubicSpline(fitPoints, fitValues, s)
                                           : clampedCubicSpline(fitPoints, fitValues, s);
    if (!ok) {
        sessionLog.writeLine(QStringLiteral("Error occurs during spline interpolation"));
        return;
    }
    if (exclude) {
        // Entry j then belongs to the fitted segment that starts at point j.
        s.a.prepend(0.0f);
        s.b.prepend(0.0f);
        s.c.prepend(0.0f);
        s.d.prepend(0.0f);
    }
    // Written through pointers into the sized vectors: the curve of a long
    // side holds millions of samples.
    samplePoints.resize((n - 1) * G + 1);
    sampleValues.resize((n - 1) * G + 1);
    kyV3d* outPoint = samplePoints.data();
    float* outValue = sampleValues.data();
    for (int i = 0; i + 1 < n; ++i) {
        const kyV3d step = stepOf(p.at(i), p.at(i + 1), G);
        // Inner intervals stop short of their end point, which the next one writes as its start;
        // the last includes it. Four points with G = 10 give 10 + 10 + 11 = 31 samples, exactly
        // the reserved size.
        const int last = i + 2 == n ? G : G - 1;
        int j = i;
        kyV3d from = p.at(i);
        float sign = 1.0f;
        if (exclude && i == 0) {
            // The first fitted segment continued backwards.
            j = 1;
            from = p.at(1);
            sign = -1.0f;
        } else if (exclude && i + 2 == n) {
            // The last fitted segment continued forwards.
            j = i - 1;
            from = p.at(i - 1);
        }
        const float a = s.a.at(j), b = s.b.at(j), c = s.c.at(j), d = s.d.at(j);
        const kyV3d start = p.at(i);
        for (int k = 0; k <= last; ++k) {
            const kyV3d P = start + step * float(k);
            // The spline parameter is the distance from the segment's start point, negative when
            // continued backwards. In the last interval it starts at the fitted segment's full
            // length, so the values join on without a jump.
            const float tau = sign * (P - from).length();
            *outPoint++ = P;
            *outValue++ = a + b * tau + c * tau * tau + d * tau * tau * tau;
        }
    }
}
