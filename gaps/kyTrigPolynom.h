#pragma once
// A trigonometric polynomial of degree n in x over the span of the abscissas
// it was fitted to: with t = (x - x0) pi / (x_last - x0),
// a0 + sum over k = 1..n of a_k cos(k t) + b_k sin(k t), in single precision.
// x outside the span is not clamped.

#include "gaps/kyPolynom.h"

#include <QVector>

class kyTrigPolynom final : public kyPolynom
{
public:
    kyTrigPolynom() = default;
    kyTrigPolynom(int degree, const QVector<float>& coefficients, const QVector<float>& abscissas);

    float evaluate(float x) const override;

    // The parameter t of x: (x - x0) * 3.1415927 / (x_last - x0), 0 when the
    // span is empty. The fit and the evaluation take t the same way.
    static float parameter(float x, float x0, float xLast);

    // The least-squares fit of degree n through the points (x ascending):
    // normal equations over the basis 1, cos t, sin t, ..., cos nt, sin nt
    // (each product in single precision, the sums in double), solved by the
    // inverse of the normal matrix. Null when there are fewer than 2n + 1
    // points, the abscissas span nothing (n > 0) or the normal matrix is not
    // positive definite.
    static kyTrigPolynom* fit(const QVector<float>& x, const QVector<float>& y, int degree);

    int degree = 0;
    QVector<float> coefficients; // a0, a1, b1, ..., an, bn
    QVector<float> abscissas;    // ascending; the first is x0, the last x_last
};
