// The solver program's nodal rotations from the translation field: a rigid
// rotation of a tilted, distorted mixed mesh (either node order) gives that
// rotation at every node; a bending field gives the central difference of
// the slope inside and the one-sided one at the edge; nodes that no element
// gives a rotation are not available.

#include "kyFeRotations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

kyFeVector cross(const kyFeVector& a, const kyFeVector& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A plane mesh of 3 x 2 cells, distorted, with its corner cell split into
// two triangles and the cells of the middle column in reversed node order;
// node (i, j) is j * 4 + i.
void planeMesh(QVector<kyFeVector>* xy, QVector<QVector<int>>* elements)
{
    xy->clear();
    elements->clear();
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 3; ++i)
            *xy << kyFeVector{10.0 * i + 1.5 * j * j + (i == 1 ? 2.0 : 0.0), 7.0 * j + 0.8 * i, 0.0};
    auto n = [](int i, int j) { return j * 4 + i; };
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) {
            if (i == 2 && j == 1) {
                *elements << QVector<int>{n(i, j), n(i + 1, j), n(i + 1, j + 1)} << QVector<int>{n(i, j), n(i + 1, j + 1), n(i, j + 1)};
                continue;
            }
            QVector<int> e{n(i, j), n(i + 1, j), n(i + 1, j + 1), n(i, j + 1)};
            if (i == 1)
                std::reverse(e.begin(), e.end());
            *elements << e;
        }
}

TEST(FeRotations, RigidRotationOfATiltedMeshIsFoundAtEveryNode)
{
    QVector<kyFeVector> xy;
    QVector<QVector<int>> elements;
    planeMesh(&xy, &elements);
    // The plane tilted about two axes and moved, then turned rigidly by theta
    // (small): u = theta x (x - c).
    const double a = 0.7, b = -0.4;
    const kyFeVector theta{1.2e-3, -2.5e-3, 0.7e-3}, c{3, -2, 5};
    QVector<kyFeVector> x, u;
    for (const kyFeVector& p : xy) {
        const kyFeVector q{p[0], std::cos(a) * p[1], std::sin(a) * p[1]};
        const kyFeVector r{std::cos(b) * q[0] + std::sin(b) * q[2], q[1], -std::sin(b) * q[0] + std::cos(b) * q[2]};
        x << kyFeVector{r[0] + 40, r[1] - 15, r[2] + 8};
        u << cross(theta, {x.last()[0] - c[0], x.last()[1] - c[1], x.last()[2] - c[2]});
    }
    QVector<kyFeVector> rotation;
    QVector<bool> available;
    kyFeNodalRotations(x, elements, u, &rotation, &available);
    ASSERT_EQ(rotation.size(), x.size());
    for (int k = 0; k < x.size(); ++k) {
        ASSERT_TRUE(available[k]) << "node " << k;
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(rotation[k][size_t(d)], theta[size_t(d)], 1e-12) << "node " << k << " axis " << d;
    }
}

TEST(FeRotations, BendingGivesTheCentralDifferenceOfTheSlope)
{
    // A regular flat mesh of 4 x 3 cells of side h in the x-y plane, bent to
    // w = k x^3 / 6 + m y^2 / 2: R1 = dw/dy, R2 = -dw/dx.
    const double h = 2.5, k = 1e-4, m = 3e-4;
    QVector<kyFeVector> x, u;
    QVector<QVector<int>> elements;
    for (int j = 0; j <= 3; ++j)
        for (int i = 0; i <= 4; ++i) {
            x << kyFeVector{i * h, j * h, 0};
            u << kyFeVector{0, 0, k * std::pow(i * h, 3) / 6 + m * std::pow(j * h, 2) / 2};
        }
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i)
            elements << QVector<int>{j * 5 + i, j * 5 + i + 1, (j + 1) * 5 + i + 1, (j + 1) * 5 + i};
    QVector<kyFeVector> rotation;
    QVector<bool> available;
    kyFeNodalRotations(x, elements, u, &rotation, &available);
    for (int j = 0; j <= 3; ++j)
        for (int i = 0; i <= 4; ++i) {
            const kyFeVector& r = rotation[j * 5 + i];
            const double xi = i * h, yj = j * h;
            // Central differences inside, one-sided differences on the edges.
            const double dwdx = i == 0 ? k * h * h / 6 : i == 4 ? k * (std::pow(xi, 3) - std::pow(xi - h, 3)) / (6 * h)
                                                               : k * (xi * xi / 2 + h * h / 6);
            const double dwdy = j == 0 ? m * h / 2 : j == 3 ? m * (yj - h / 2) : m * yj;
            EXPECT_NEAR(r[0], dwdy, 1e-15) << i << "," << j;
            EXPECT_NEAR(r[1], -dwdx, 1e-15) << i << "," << j;
            EXPECT_NEAR(r[2], 0.0, 1e-15) << i << "," << j;
        }
}

TEST(FeRotations, NodesThatNoElementTurnsAreNotAvailable)
{
    const QVector<kyFeVector> x{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    const QVector<kyFeVector> u(x.size(), kyFeVector{0, 0, 0.01});
    // A quadrangle; node 4 in none; a triangle on one line (5, 6, 7); an
    // element naming a node that does not exist; a two-node element.
    const QVector<QVector<int>> elements{{0, 1, 2, 3}, {5, 6, 7}, {0, 1, 99}, {0, 4}};
    QVector<kyFeVector> rotation;
    QVector<bool> available;
    kyFeNodalRotations(x, elements, u, &rotation, &available);
    EXPECT_EQ(available, QVector<bool>({true, true, true, true, false, false, false, false}));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(rotation[k], (kyFeVector{0, 0, 0})) << "a rigid translation turns nothing";
}

} // namespace
