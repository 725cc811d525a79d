/*
 * Fits a trigonometric polynomial to sampled points through the normal equations and evaluates it
 * later from the stored result. Fit and evaluation both map x through parameter(), so the stored
 * abscissas belong to the coefficients: their first and last values set the scale of t. basis()
 * and evaluate() must keep the same order of constant, cosine and sine, since a coefficient is
 * tied to its function by index alone.
 */
#include "kyTrigPolynom.h"

#include "solver/kyBlockCholesky.h"
#include "solver/kyDenseMatrix.h"

#include <cmath>

namespace {

// Basis function j at t: 1, cos t, sin t, cos 2t, sin 2t, ...
float basis(int j, float t)
{
    if (j == 0)
        return 1.0f;
    // The integer division gives both functions of a pair one frequency: j = 3 is cos 2t and j = 4
    // is sin 2t.
    const float k = float((j + 1) / 2);
    return (j % 2 == 1) ? std::cos(k * t) : std::sin(k * t);
}

} // namespace

kyTrigPolynom::kyTrigPolynom(int degree_, const QVector<float>& coefficients_,
                             const QVector<float>& abscissas_)
    : degree(degree_), coefficients(coefficients_), abscissas(abscissas_)
{
}

float kyTrigPolynom::parameter(float x, float x0, float xLast)
{
    const float span = xLast - x0;
    if (span == 0.0f)
        return 0.0f;
    return (x - x0) * 3.1415927f / span;
}

float kyTrigPolynom::evaluate(float x) const
{
    if (coefficients.isEmpty())
        return 0.0f;
    const float t = abscissas.isEmpty() ? 0.0f : parameter(x, abscissas.first(), abscissas.last());
    float value = coefficients.at(0);
    // The size test drops a term whose pair is incomplete: degree 2 with four coefficients stops
    // after k = 1, because 2 * 2 < 4 fails.
    for (int k = 1; k <= degree && 2 * k < coefficients.size(); ++k) {
        const float kt = float(k) * t;
        value += coefficients.at(2 * k - 1) * std::cos(kt) + coefficients.at(2 * k) * std::sin(kt);
    }
    return value;
}

kyTrigPolynom* kyTrigPolynom::fit(const QVector<float>& x, const QVector<float>& y, int degree)
{
    const int N = x.size();
    if (degree < 0 || N != y.size() || N < 2 * degree + 1 || N == 0)
        return nullptr;
    const float x0 = x.first();
    const float xLast = x.last();
    // A constant needs no span, so degree 0 still fits points that share one x.
    if (degree > 0 && xLast == x0)
        return nullptr;
    const int m = 2 * degree + 1;
    kyDenseMatrix M(m, m);
    std::vector<double> r(static_cast<size_t>(m), 0.0);
    std::vector<float> phi(static_cast<size_t>(m));
    for (int p = 0; p < N; ++p) {
        const float t = parameter(x.at(p), x0, xLast);
        for (int j = 0; j < m; ++j)
            phi[size_t(j)] = basis(j, t);
        // Only the upper triangle is summed here; the loop after the points mirrors it.
        for (int j = 0; j < m; ++j) {
            for (int e = j; e < m; ++e)
                M.data[size_t(j) * size_t(m) + size_t(e)] += double(phi[size_t(j)] * phi[size_t(e)]);
            r[size_t(j)] += double(phi[size_t(j)] * y.at(p));
        }
    }
    for (int j = 0; j < m; ++j)
        for (int e = 0; e < j; ++e)
            M.data[size_t(j) * size_t(m) + size_t(e)] = M.data[size_t(e) * size_t(m) + size_t(j)];
    kyDenseMatrix inverse(m, m);
    // A normal matrix that is not positive definite has no fit: an all-zero
    // polynomial would pass for a measured gap of 0.
    if (invertSpdMatrix(m, M, inverse) != 0)
        return nullptr;
    QVector<float> c(m);
    for (int j = 0; j < m; ++j) {
        double sum = 0.0;
        for (int e = 0; e < m; ++e)
            sum += inverse.data[size_t(j) * size_t(m) + size_t(e)] * r[size_t(e)];
        c[j] = float(sum);
    }
    // The caller owns the returned object.
    return new kyTrigPolynom(degree, c, x);
}
