// Cubic splines, side curves and the rung search of the spline
// interpolation, against references computed here from the formulas.

#include "kyGapsTestSupport.h"

#include "gaps/kyCubicSplines.h"
#include "gaps/kyInterpolationSettings.h"
#include "gaps/kyStgSideCurve.h"
#include "gaps/kyStgSideCurvePair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

// Points along a bent polyline in space with uneven spacing, and the
// arc length at each.
void unevenPoints(int n, QVector<kyV3d>& points, std::vector<double>& arc)
{
    const kyV3d d(0.6f, 0.8f, 0.0f);
    points.clear();
    arc.clear();
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        points.append(kyV3d(3.0f, -2.0f, 1.5f) + d * float(s));
        s += 7.0 + 5.0 * std::sin(1.3 * i);
    }
    // The arc length as the spline measures it, from the stored points.
    double length = 0.0;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            const kyV3d e = points.at(i) - points.at(i - 1);
            length += std::sqrt(double(e.x) * e.x + double(e.y) * e.y + double(e.z) * e.z);
        }
        arc.push_back(length);
    }
}

// The value of segment i at the distance tau.
double evaluate(const kyCubicSplineCoefficients& c, int i, double tau)
{
    return c.a.at(i) + c.b.at(i) * tau + c.c.at(i) * tau * tau + c.d.at(i) * tau * tau * tau;
}

// The cubic spline through (s_i, y_i) in double, from the second derivatives
// M_i: h_{i-1} M_{i-1} + 2 (h_{i-1} + h_i) M_i + h_i M_{i+1} = 6 (d_i - d_{i-1})
// inside; natural ends M = 0, or zero end slopes 2 h_0 M_0 + h_0 M_1 = 6 d_0
// and h M_{n-2} + 2 h M_{n-1} = -6 d_{n-2}. Dense Gaussian elimination.
std::function<double(int, double)> referenceSpline(const std::vector<double>& s, const std::vector<double>& y,
                                                   bool natural)
{
    const int n = int(s.size());
    std::vector<double> h(n - 1), d(n - 1);
    for (int i = 0; i + 1 < n; ++i) {
        h[i] = s[i + 1] - s[i];
        d[i] = (y[i + 1] - y[i]) / h[i];
    }
    std::vector<std::vector<double>> A(n, std::vector<double>(n + 1, 0.0));
    for (int i = 1; i + 1 < n; ++i) {
        A[i][i - 1] = h[i - 1];
        A[i][i] = 2 * (h[i - 1] + h[i]);
        A[i][i + 1] = h[i];
        A[i][n] = 6 * (d[i] - d[i - 1]);
    }
    if (natural) {
        A[0][0] = 1;
        A[n - 1][n - 1] = 1;
    } else {
        A[0][0] = 2 * h[0];
        A[0][1] = h[0];
        A[0][n] = 6 * d[0];
        A[n - 1][n - 2] = h[n - 2];
        A[n - 1][n - 1] = 2 * h[n - 2];
        A[n - 1][n] = -6 * d[n - 2];
    }
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[p][c]))
                p = r;
        std::swap(A[c], A[p]);
        for (int r = 0; r < n; ++r)
            if (r != c) {
                const double f = A[r][c] / A[c][c];
                for (int k = c; k <= n; ++k)
                    A[r][k] -= f * A[c][k];
            }
    }
    std::vector<double> M(n);
    for (int i = 0; i < n; ++i)
        M[i] = A[i][n] / A[i][i];
    return [=](int i, double tau) {
        return y[i] + (d[i] - h[i] * (2 * M[i] + M[i + 1]) / 6) * tau + M[i] / 2 * tau * tau
               + (M[i + 1] - M[i]) / (6 * h[i]) * tau * tau * tau;
    };
}

kyInterpolationSettings settings(int G, bool natural = true, bool exclude = false)
{
    kyInterpolationSettings s;
    s.type = 2;
    s.gridFactor = G;
    s.naturalSpline = natural;
    s.excludeBoundaryPoints = exclude;
    return s;
}

} // namespace

// Both splines against the tridiagonal system solved in double, on uneven
// points along a bent line; a line (natural) and a cubic with zero end
// slopes (clamped) come out exact.
TEST(CubicSpline, MatchesAnIndependentSolveAndReproducesLineAndCubic)
{
    QVector<kyV3d> p;
    std::vector<double> s;
    unevenPoints(8, p, s);
    const double L = s.back();
    struct Case {
        const char* what;
        bool natural;
        std::function<double(double)> f;
        bool exact;
    };
    const Case cases[] = {
        {"wavy, natural", true, [](double x) { return 0.2 + 0.05 * std::sin(x / 9.0); }, false},
        {"wavy, clamped", false, [](double x) { return 0.2 + 0.05 * std::sin(x / 9.0); }, false},
        {"line, natural", true, [](double x) { return 0.1 + 0.004 * x; }, true},
        {"cubic with flat ends, clamped", false,
         [L](double x) { return 0.1 + 0.3 * (3 * (x / L) * (x / L) - 2 * (x / L) * (x / L) * (x / L)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVector<float> values;
        std::vector<double> y;
        for (double x : s) {
            values.append(float(c.f(x)));
            y.push_back(double(float(c.f(x))));
        }
        kyCubicSplineCoefficients k;
        ASSERT_TRUE(c.natural ? naturalCubicSpline(p, values, k) : clampedCubicSpline(p, values, k));
        ASSERT_EQ(k.a.size(), 7);
        const auto ref = referenceSpline(s, y, c.natural);
        for (int i = 0; i + 1 < int(s.size()); ++i)
            for (double f : {0.0, 0.17, 0.5, 0.83, 1.0}) {
                const double tau = f * (s[i + 1] - s[i]);
                EXPECT_NEAR(evaluate(k, i, tau), ref(i, tau), 2e-6) << "segment " << i << " at " << f;
                if (c.exact) {
                    EXPECT_NEAR(evaluate(k, i, tau), c.f(s[i] + tau), 2e-6) << "segment " << i << " at " << f;
                }
            }
    }
}

TEST(CubicSpline, FewPointsOrCoincidentPointsFailWithTheirMessage)
{
    kygapstest::freshSessionLog("spline-fail");
    kyCubicSplineCoefficients k;
    const QVector<kyV3d> two = {kyV3d(0, 0, 0), kyV3d(1, 0, 0)};
    EXPECT_FALSE(naturalCubicSpline(two, {0.1f, 0.2f}, k));
    EXPECT_FALSE(clampedCubicSpline(two, {0.1f, 0.2f}, k));
    const QVector<kyV3d> close = {kyV3d(0, 0, 0), kyV3d(1, 0, 0), kyV3d(1.000005f, 0, 0), kyV3d(2, 0, 0)};
    EXPECT_FALSE(naturalCubicSpline(close, {0.1f, 0.2f, 0.2f, 0.3f}, k));
    EXPECT_FALSE(clampedCubicSpline(close, {0.1f, 0.2f, 0.2f, 0.3f}, k));
    const QByteArray log = kygapstest::sessionLogText();
    EXPECT_EQ(log.count("Spline requers at least 3 points.\r\n"), 2);
    EXPECT_EQ(log.count("During spline interpolatin: two points have the same coordinates, cannot build the "
                        "spline.\r\n"),
              2);
}

// Sample counts and values of a side curve: two points run linearly through
// their midpoint, n points give (n - 1) G + 1 samples, values on a line stay
// on the line (also with the boundary points left out of the fit, where the
// first and last intervals continue the fitted segments), and too few points
// give an empty curve.
TEST(StgSideCurve, SamplesCountsAndValues)
{
    kygapstest::freshSessionLog("side-curve");
    const int G = 50;
    auto lineValues = [](const QVector<kyV3d>& p) {
        QVector<float> v;
        for (const kyV3d& q : p)
            v.append(0.1f + 0.002f * (q - p.first()).length());
        return v;
    };
    const QVector<kyV3d> two = {kyV3d(0, 0, 0), kyV3d(40, 0, 0)};
    const kyStgSideCurve linear(two, {0.1f, 0.3f}, settings(G));
    ASSERT_EQ(linear.sampleCount(), 2 * G + 1);
    for (int k = 0; k < linear.sampleCount(); ++k) {
        EXPECT_NEAR(linear.samplePoints.at(k).x, 40.0f * k / (2 * G), 1e-4f);
        EXPECT_NEAR(linear.sampleValues.at(k), 0.1f + 0.2f * k / (2 * G), 1e-6f);
    }
    EXPECT_TRUE(kygapstest::sessionLogText().contains("There is two stg points on the side of subarea. Linear "
                                                      "interpolation is used between this two points."));

    QVector<kyV3d> points;
    std::vector<double> arc;
    unevenPoints(6, points, arc);
    for (bool exclude : {false, true}) {
        SCOPED_TRACE(exclude ? "boundary points excluded" : "all points");
        const kyStgSideCurve curve(points, lineValues(points), settings(G, true, exclude));
        ASSERT_EQ(curve.sampleCount(), 5 * G + 1);
        EXPECT_EQ(curve.samplePoints.first(), points.first());
        EXPECT_NEAR((curve.samplePoints.last() - points.last()).length(), 0.0f, 1e-4f);
        for (int k = 0; k < curve.sampleCount(); ++k)
            EXPECT_NEAR(curve.sampleValues.at(k),
                        0.1f + 0.002f * (curve.samplePoints.at(k) - points.first()).length(), 2e-6f)
                << k;
    }

    EXPECT_TRUE(kyStgSideCurve({kyV3d(1, 2, 3)}, {0.2f}, settings(G)).isEmpty());
    for (int n : {3, 4}) {
        kygapstest::freshSessionLog("side-curve-exclude");
        EXPECT_TRUE(kyStgSideCurve(points.mid(0, n), lineValues(points.mid(0, n)), settings(G, true, true)).isEmpty());
        EXPECT_TRUE(kygapstest::sessionLogText().contains("Spline requers at least 3 points."));
        EXPECT_TRUE(kygapstest::sessionLogText().contains("Error occurs during spline interpolation"));
    }
    EXPECT_FALSE(kyStgSideCurve(points.mid(0, 5), lineValues(points.mid(0, 5)), settings(G, true, true)).isEmpty());
}

// The gap between two side curves: on a rung the linear blend of its ends,
// beyond the sides extrapolated, and the search over runs of rungs always
// finds the rung a scan of every rung finds.
TEST(StgSideCurvePair, ReadsTheNearestRungAsAScanDoes)
{
    kygapstest::freshSessionLog("rungs");
    // Wavy sides of different spacing, a zero-length rung where they touch,
    // and sides of unequal point counts.
    QVector<kyV3d> a, b;
    QVector<float> ga, gb;
    for (int i = 0; i < 7; ++i) {
        a.append(kyV3d(15.0f * i, 3.0f * std::sin(0.7f * i), 0.0f));
        ga.append(0.1f + 0.02f * std::cos(0.9f * i));
    }
    for (int i = 0; i < 7; ++i) {
        b.append(kyV3d(14.0f * i + 2.0f, 40.0f + 4.0f * std::cos(0.5f * i), 0.5f * i));
        gb.append(0.3f - 0.03f * std::sin(1.1f * i));
    }
    QVector<kyV3d> touching = b;
    touching[3] = a[3];
    struct Case {
        const char* what;
        QVector<kyV3d> sideB;
        int countB;
        int G;
    };
    const Case cases[] = {{"wavy", b, 7, 200}, {"touching sides", touching, 7, 200}, {"unequal sides", b, 5, 300},
                          {"coarse", b, 7, 3}};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> X(-60.0f, 150.0f), Y(-50.0f, 100.0f), Z(-10.0f, 10.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kyStgSideCurvePair pair(a, ga, c.sideB.mid(0, c.countB), gb.mid(0, c.countB), settings(c.G));
        ASSERT_TRUE(pair.hasCurves());
        EXPECT_EQ(pair.rungCount(), std::min(6 * c.G + 1, (c.countB - 1) * c.G + 1));
        for (int i = 0; i < 3000; ++i) {
            const kyV3d p(X(random), Y(random), Z(random));
            ASSERT_EQ(pair.nearestRung(p), pair.nearestRungByScan(p)) << p.x << " " << p.y << " " << p.z;
            ASSERT_EQ(pair.gapAt(p), pair.gapAtByScan(p));
        }
        // On rung k at a quarter and beyond the B side.
        const int k = pair.rungCount() / 3;
        const kyV3d u = pair.curveAC()->samplePoints.at(k), v = pair.curveBD()->samplePoints.at(k);
        const float gu = pair.curveAC()->sampleValues.at(k), gv = pair.curveBD()->sampleValues.at(k);
        if ((v - u).length() > 1.0f) {
            EXPECT_NEAR(pair.gapAt(u + (v - u) * 0.25f), gu + 0.25f * (gv - gu), 1e-4f);
            EXPECT_NEAR(pair.gapAt(u + (v - u) * 1.5f), gu + 1.5f * (gv - gu), 1e-4f);
        }
    }
    const kyStgSideCurvePair none(a.mid(0, 1), ga.mid(0, 1), b, gb, settings(10));
    EXPECT_FALSE(none.hasCurves());
    EXPECT_EQ(none.gapAt(kyV3d(1, 1, 1)), 0.0f);
}

// A long strip finely sampled (145,001 rungs): near the end of the strip the
// distance of a query point across a run's reference line is small against
// its distance along it, and the search's bound must still never pass over
// the rung a scan finds.
TEST(StgSideCurvePair, LongStripSearchAgreesWithTheScan)
{
    kygapstest::freshSessionLog("long-strip");
    const int K = 30, G = 5000;
    const float length = 1200.0f;
    QVector<kyV3d> a, b;
    QVector<float> ga, gb;
    for (int i = 0; i < K; ++i) {
        const float x = length * float(i) / float(K - 1);
        a.append(kyV3d(x, 3.0f * std::sin(x / 40.0f), 0.0f));
        b.append(kyV3d(x, 300.0f + 3.0f * std::sin(x / 40.0f + 1.3f), 0.0f));
        ga.append(0.2f + 0.05f * std::sin(0.01f * x));
        gb.append(0.21f + 0.05f * std::sin(0.01f * x + 1.0f));
    }
    const kyStgSideCurvePair pair(a, ga, b, gb, settings(G));
    ASSERT_TRUE(pair.hasCurves());
    ASSERT_EQ(pair.rungCount(), (K - 1) * G + 1);
    // A grid of points over the last tenth of the strip, a little beyond it.
    for (int i = 180; i < 200; ++i)
        for (int j = 0; j < 51; ++j) {
            const kyV3d p(length * (float(i) + 0.37f) / 200.0f, -5.0f + 310.0f * (float(j) + 0.5f) / 51.0f, 0.0f);
            ASSERT_EQ(pair.gapAt(p), pair.gapAtByScan(p)) << p.x << " " << p.y;
        }
}
