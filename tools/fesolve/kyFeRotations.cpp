/*
 * Estimates a rotation vector at each node from positions and translations alone. Each usable
 * element supplies derivatives along two directions at its corners, which rotationFrom turns into
 * a global rotation. These are summed per node and divided by their number at the end.
 */
#include "kyFeRotations.h"

#include <cmath>

namespace {

kyFeVector operator+(const kyFeVector& a, const kyFeVector& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
kyFeVector operator-(const kyFeVector& a, const kyFeVector& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
kyFeVector operator*(double s, const kyFeVector& a)
{
    return {s * a[0], s * a[1], s * a[2]};
}
double dot(const kyFeVector& a, const kyFeVector& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
kyFeVector cross(const kyFeVector& a, const kyFeVector& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double length(const kyFeVector& a)
{
    return std::sqrt(dot(a, a));
}

// The rotation at a point of an element from the derivatives of position
// (xa, xb) and translation (ua, ub) along two parameter directions; false
// when the directions span no plane.
bool rotationFrom(const kyFeVector& xa, const kyFeVector& xb, const kyFeVector& ua, const kyFeVector& ub,
                  kyFeVector* rotation)
{
    // The area test is relative: it bounds the sine of the angle between the directions, so
    // element size doesn't matter. Written with negations, it also rejects NaN.
    const kyFeVector n = cross(xa, xb);
    const double a = length(xa), area = length(n);
    if (!(a > 0) || !(area > 1e-12 * a * length(xb)))
        return false;
    const kyFeVector normal = (1 / area) * n;
    const kyFeVector e1 = (1 / a) * xa;
    // This makes d below equal area / a, which is positive after the test above, so the division
    // by d holds.
    const kyFeVector e2 = cross(normal, e1);
    // (s1, s2) = J (pa, pb) with J = [[a, b], [0, d]]: du/ds by J's inverse.
    const double b = dot(xb, e1), d = dot(xb, e2);
    const kyFeVector us1 = (1 / a) * ua;
    // With xa = (2, 0, 0) and xb = (1, 1, 0), a = 2, b = 1 and d = 1, so this is ub - 0.5 * ua:
    // the part of ub due to moving along e1 is taken out.
    const kyFeVector us2 = (1 / d) * ub - (b / (a * d)) * ua;
    // A small rigid turn t about e1 gives w2 = t and w1 = 0, hence t * e1. Reversing the normal
    // also reverses e2, and the signs cancel, so elements of either corner order can be averaged.
    const double w1 = dot(us1, normal), w2 = dot(us2, normal);
    const double drill = 0.5 * (dot(us1, e2) - dot(us2, e1));
    *rotation = w2 * e1 - w1 * e2 + drill * normal;
    return true;
}

} // namespace

void kyFeNodalRotations(const QVector<kyFeVector>& coordinates, const QVector<QVector<int>>& elements,
                        const QVector<kyFeVector>& translations, QVector<kyFeVector>* rotations,
                        QVector<bool>* available)
{
    const int n = coordinates.size();
    rotations->fill(kyFeVector{0, 0, 0}, n);
    QVector<int> count(n, 0);
    for (const QVector<int>& e : elements) {
        bool inside = true;
        for (int k : e)
            inside = inside && k >= 0 && k < n && k < translations.size();
        // One bad index drops the whole element, before any coordinate is read through it.
        if (!inside)
            continue;
        auto add = [&](int node, const kyFeVector& r) {
            (*rotations)[node] = (*rotations)[node] + r;
            ++count[node];
        };
        kyFeVector r;
        // Translation is linear over a triangle, so one rotation serves all three corners.
        if (e.size() == 3) {
            const kyFeVector& x0 = coordinates[e[0]];
            const kyFeVector& u0 = translations[e[0]];
            if (rotationFrom(coordinates[e[1]] - x0, coordinates[e[2]] - x0, translations[e[1]] - u0,
                             translations[e[2]] - u0, &r))
                for (int k : e)
                    add(k, r);
        } else if (e.size() == 4) {
            // Bilinear in (p, q) over [-1, 1]^2, corners in order; at a
            // corner the derivatives are the differences along its two edges.
            static const int sp[4] = {-1, 1, 1, -1}, sq[4] = {-1, -1, 1, 1};
            // At corner 0 the weights leave xa = (x1 - x0) / 2 and xb = (x3 - x0) / 2. The
            // translations carry the same halves, so the scale cancels in the slopes.
            for (int c = 0; c < 4; ++c) {
                kyFeVector xa{0, 0, 0}, xb{0, 0, 0}, ua{0, 0, 0}, ub{0, 0, 0};
                for (int i = 0; i < 4; ++i) {
                    const double da = 0.25 * sp[i] * (1 + sq[i] * sq[c]);
                    const double db = 0.25 * sq[i] * (1 + sp[i] * sp[c]);
                    xa = xa + da * coordinates[e[i]];
                    xb = xb + db * coordinates[e[i]];
                    ua = ua + da * translations[e[i]];
                    ub = ub + db * translations[e[i]];
                }
                // A degenerate corner adds nothing, while the other corners of the same element
                // still count.
                if (rotationFrom(xa, xb, ua, ub, &r))
                    add(e[c], r);
            }
        }
    }
    // Nodes without a contribution keep a zero rotation and stay false here, which tells them from
    // a true zero.
    available->fill(false, n);
    for (int k = 0; k < n; ++k)
        if (count[k] > 0) {
            (*rotations)[k] = (1.0 / count[k]) * (*rotations)[k];
            (*available)[k] = true;
        }
}
