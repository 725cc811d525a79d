#include "kyCubicSplines.h"

#include "common/kySessionLog.h"

#include <vector>

namespace {

// Segment lengths and slopes; false (logged) when the spline cannot be built.
bool segments(const QVector<kyV3d>& p, const QVector<float>& y, std::vector<float>& h,
              std::vector<float>& delta)
{
    const int n = p.size();
    if (n < 3 || y.size() < n) {
        sessionLog.writeLine(QStringLiteral("Spline requers at least 3 points."));
        return false;
    }
    h.assign(size_t(n - 1), 0.0f);
    delta.assign(size_t(n - 1), 0.0f);
    for (int i = 0; i + 1 < n; ++i) {
        h[size_t(i)] = (p.at(i + 1) - p.at(i)).length();
        if (!(h[size_t(i)] >= 1e-5f)) {
            sessionLog.writeLine(QStringLiteral(
                "During spline interpolatin: two points have the same coordinates, cannot build the spline."));
            return false;
        }
        delta[size_t(i)] = (y.at(i + 1) - y.at(i)) / h[size_t(i)];
    }
    return true;
}

// Solves the m x m tridiagonal system (sub, diag, super, rhs) into x.
void thomas(std::vector<float>& sub, std::vector<float>& diag, std::vector<float>& super,
            std::vector<float>& rhs, std::vector<float>& x)
{
    const size_t m = diag.size();
    for (size_t i = 1; i < m; ++i) {
        const float w = sub[i] / diag[i - 1];
        diag[i] -= w * super[i - 1];
        rhs[i] -= w * rhs[i - 1];
    }
    x.assign(m, 0.0f);
    x[m - 1] = rhs[m - 1] / diag[m - 1];
    for (size_t i = m - 1; i-- > 0;)
        x[i] = (rhs[i] - super[i] * x[i + 1]) / diag[i];
}

void resize(kyCubicSplineCoefficients& out, int segmentCount)
{
    out.a.resize(segmentCount);
    out.b.resize(segmentCount);
    out.c.resize(segmentCount);
    out.d.resize(segmentCount);
}

} // namespace

bool naturalCubicSpline(const QVector<kyV3d>& points, const QVector<float>& values,
                        kyCubicSplineCoefficients& out)
{
    std::vector<float> h, delta;
    if (!segments(points, values, h, delta))
        return false;
    const int n = points.size();
    const size_t m = size_t(n - 2);
    std::vector<float> sub(m), diag(m), super(m), rhs(m), x;
    for (size_t r = 0; r < m; ++r) {
        const size_t i = r + 1;
        sub[r] = h[i - 1];
        diag[r] = 2.0f * (h[i - 1] + h[i]);
        super[r] = h[i];
        rhs[r] = 3.0f * (delta[i] - delta[i - 1]);
    }
    thomas(sub, diag, super, rhs, x);
    std::vector<float> c(size_t(n), 0.0f);
    for (size_t r = 0; r < m; ++r)
        c[r + 1] = x[r];
    resize(out, n - 1);
    for (int i = 0; i + 1 < n; ++i) {
        const size_t s = size_t(i);
        out.a[i] = values.at(i);
        out.b[i] = i + 2 == n ? delta[s] - h[s] * 0.6666667f * c[s]
                              : delta[s] - (2.0f * c[s] + c[s + 1]) * h[s] * 0.33333334f;
        out.c[i] = c[s];
        out.d[i] = (c[s + 1] - c[s]) / (3.0f * h[s]);
    }
    return true;
}

bool clampedCubicSpline(const QVector<kyV3d>& points, const QVector<float>& values,
                        kyCubicSplineCoefficients& out)
{
    std::vector<float> h, delta;
    if (!segments(points, values, h, delta))
        return false;
    const int n = points.size();
    const size_t m = size_t(n - 2);
    std::vector<float> sub(m), diag(m), super(m), rhs(m), x;
    for (size_t r = 0; r < m; ++r) {
        const size_t i = r + 1;
        const float before = 1.0f / h[i - 1];
        const float after = 1.0f / h[i];
        sub[r] = before;
        diag[r] = 2.0f * (before + after);
        super[r] = after;
        rhs[r] = 3.0f * (delta[i - 1] / h[i - 1] + delta[i] / h[i]);
    }
    thomas(sub, diag, super, rhs, x);
    std::vector<float> slope(size_t(n), 0.0f);
    for (size_t r = 0; r < m; ++r)
        slope[r + 1] = x[r];
    resize(out, n - 1);
    for (int i = 0; i + 1 < n; ++i) {
        const size_t s = size_t(i);
        out.a[i] = values.at(i);
        out.b[i] = slope[s];
        out.c[i] = (3.0f * delta[s] - slope[s + 1] - 2.0f * slope[s]) / h[s];
        out.d[i] = (slope[s] + slope[s + 1] - 2.0f * delta[s]) / (h[s] * h[s]);
    }
    return true;
}
