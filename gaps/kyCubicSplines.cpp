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

// The unknowns of the n points with zero at both ends: the rows of the n - 2
// inner points (row(i) gives sub, diagonal, super and right-hand side for
// point i) solved by forward elimination and back substitution.
template <class Row>
std::vector<float> innerUnknowns(size_t n, Row row)
{
    const size_t m = n - 2;
    std::vector<float> sub(m), diag(m), super(m), rhs(m);
    for (size_t r = 0; r < m; ++r)
        row(r + 1, sub[r], diag[r], super[r], rhs[r]);
    for (size_t i = 1; i < m; ++i) {
        const float w = sub[i] / diag[i - 1];
        diag[i] -= w * super[i - 1];
        rhs[i] -= w * rhs[i - 1];
    }
    std::vector<float> x(n, 0.0f);
    x[m] = rhs[m - 1] / diag[m - 1];
    for (size_t r = m - 1; r-- > 0;)
        x[r + 1] = (rhs[r] - super[r] * x[r + 2]) / diag[r];
    return x;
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
    // c_0 = c_n-1 = 0; h_i-1 c_i-1 + 2 (h_i-1 + h_i) c_i + h_i c_i+1 = 3 (delta_i - delta_i-1).
    const std::vector<float> c = innerUnknowns(size_t(n), [&](size_t i, float& sub, float& diag, float& super, float& rhs) {
        sub = h[i - 1];
        diag = 2.0f * (h[i - 1] + h[i]);
        super = h[i];
        rhs = 3.0f * (delta[i] - delta[i - 1]);
    });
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
    // Slopes m_0 = m_n-1 = 0; m_i-1 / h_i-1 + 2 (1/h_i-1 + 1/h_i) m_i + m_i+1 / h_i
    // = 3 (delta_i-1 / h_i-1 + delta_i / h_i).
    const std::vector<float> slope = innerUnknowns(size_t(n), [&](size_t i, float& sub, float& diag, float& super,
                                                                  float& rhs) {
        sub = 1.0f / h[i - 1];
        super = 1.0f / h[i];
        diag = 2.0f * (sub + super);
        rhs = 3.0f * (delta[i - 1] / h[i - 1] + delta[i] / h[i]);
    });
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
