// The interpolation of a stencil: slave recovery, trigonometric fits of the
// sides, the gap at a point for each interpolation type.

#include "kyGapsTestSupport.h"

#include "gaps/kyInterpolationSettings.h"
#include "gaps/kyStencil.h"
#include "gaps/kyStgSideCurvePair.h"
#include "gaps/kyTrigPolynom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

const kyV3d tolerance(10.0f, 10.0f, 1.0f);

kyStgPoint point(float x, float y, float z, const QString& name, float value)
{
    kyStgPoint p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.name = name;
    p.value = value;
    return p;
}

// A stencil of nx x ny points at the given positions (row-major, 1-based
// numbers), quadrangles over the grid with corners in order around, every
// point a master unless listed as slave.
std::unique_ptr<kyStencil> gridStencil(int nx, int ny, const std::function<kyV3d(int, int)>& at,
                                       const std::function<float(const kyV3d&)>& value,
                                       const std::function<QString(int, int)>& name,
                                       const QVector<int>& slaves = {})
{
    auto s = std::make_unique<kyStencil>(0, 1);
    s->allocatePoints(nx * ny);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int k = j * nx + i + 1;
            const kyV3d p = at(i, j);
            s->setPoint(k - 1, point(p.x, p.y, p.z, name(i, j), slaves.contains(k) ? -100.0f : value(p)));
            if (slaves.contains(k))
                s->addSlaveIndex(k);
            else
                s->addMasterIndex(k);
        }
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            kyStgQuadrangle q;
            q.number = s->quadrangleCount();
            const int c[4] = {j * nx + i + 1, j * nx + i + 2, (j + 1) * nx + i + 2, (j + 1) * nx + i + 1};
            for (int e = 0; e < 4; ++e) {
                q.corners[e] = c[e];
                if (s->isMasterIndex(c[e]))
                    q.knownCorners.append(c[e]);
            }
            s->addQuadrangle(q);
        }
    return s;
}

// Evaluates the trigonometric polynomial of coefficients c in double.
double trig(const std::vector<double>& c, double x, double x0, double x1)
{
    const double t = (x - x0) * M_PI / (x1 - x0);
    double v = c[0];
    for (size_t k = 1; 2 * k < c.size(); ++k)
        v += c[2 * k - 1] * std::cos(k * t) + c[2 * k] * std::sin(k * t);
    return v;
}

} // namespace

// Degree 0 is the mean; a fit of degree n through samples of a
// trigonometric polynomial of degree n gives its coefficients back; fewer
// than 2n + 1 points, or points that span no x, give none.
TEST(TrigPolynom, FitsTheMeanAndReproducesItsDegree)
{
    const QVector<float> x = {-20.0f, -13.5f, -4.0f, 2.5f, 11.0f, 17.0f, 26.0f, 31.0f, 40.0f, 44.5f, 52.0f};
    QVector<float> y;
    double sum = 0.0;
    for (float v : x) {
        y.append(0.2f + 0.01f * std::sin(v));
        sum += double(y.last());
    }
    std::unique_ptr<kyTrigPolynom> mean(kyTrigPolynom::fit(x, y, 0));
    ASSERT_TRUE(mean);
    EXPECT_NEAR(mean->coefficients.at(0), sum / x.size(), 1e-7);
    EXPECT_NEAR(mean->evaluate(3.0f), sum / x.size(), 1e-7);

    // Cosines and sines over half a period are far from orthogonal, so the
    // coefficients of higher degrees are ill-conditioned in single
    // precision; the values they give inside the span still agree.
    for (int degree : {1, 2, 4}) {
        SCOPED_TRACE(degree);
        std::vector<double> c = {0.25};
        for (int k = 1; k <= degree; ++k) {
            c.push_back(0.04 / k * std::cos(1.7 * k));
            c.push_back(-0.03 / k * std::sin(0.9 * k));
        }
        QVector<float> v;
        for (float xi : x)
            v.append(float(trig(c, xi, x.first(), x.last())));
        std::unique_ptr<kyTrigPolynom> p(kyTrigPolynom::fit(x, v, degree));
        ASSERT_TRUE(p);
        ASSERT_EQ(p->coefficients.size(), 2 * degree + 1);
        for (int j = 0; j <= 2 * degree && degree <= 2; ++j)
            EXPECT_NEAR(p->coefficients.at(j), c[size_t(j)], 2e-5) << j;
        for (float at : {-20.0f, -7.0f, 15.3f, 37.7f, 52.0f})
            EXPECT_NEAR(p->evaluate(at), trig(c, at, x.first(), x.last()), 5e-5) << at;
    }
    EXPECT_FALSE(kyTrigPolynom::fit(x.mid(0, 8), y.mid(0, 8), 4));
    EXPECT_TRUE(kyTrigPolynom::fit(x.mid(0, 9), y.mid(0, 9), 4));
    EXPECT_FALSE(kyTrigPolynom::fit(QVector<float>(5, 3.0f), QVector<float>(5, 0.2f), 1));
}

// Bilinear interpolation in quadrangles that are no parallelograms gives a
// plane exactly, at corners, on edges and inside.
TEST(StencilInterpolation, BilinearReproducesAPlane)
{
    auto plane = [](const kyV3d& p) { return 0.15f + 0.002f * p.x - 0.0015f * p.y + 0.01f * p.z; };
    auto at = [](int i, int j) {
        return kyV3d(20.0f * i + 3.0f * std::sin(1.0f + i * j), 18.0f * j + 2.5f * std::cos(2.0f * i + j), 0.0f);
    };
    auto s = gridStencil(4, 3, at, plane, [](int, int) { return QString(); });
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(0.02f, 0.98f);
    int checked = 0;
    for (int q = 0; q < s->quadrangleCount(); ++q) {
        const kyStgQuadrangle quad = s->quadrangle(q);
        kyV3d c[4];
        for (int e = 0; e < 4; ++e) {
            const kyStgPoint p = s->pointAt(quad.corners[e] - 1);
            c[e] = kyV3d(p.x, p.y, p.z);
            EXPECT_NEAR(s->gapAt(c[e], 0, tolerance), plane(c[e]), 1e-6f);
        }
        for (int n = 0; n < 40; ++n) {
            const float a = u(random), b = u(random);
            const kyV3d p = (c[0] * (1 - a) + c[1] * a) * (1 - b) + (c[3] * (1 - a) + c[2] * a) * b;
            EXPECT_NEAR(s->gapAt(p, 0, tolerance), plane(p), 2e-6f) << q << " " << a << " " << b;
            ++checked;
        }
        const kyV3d mid = (c[1] + c[2]) * 0.5f;
        EXPECT_NEAR(s->gapAt(mid, 0, tolerance), plane(mid), 2e-6f);
    }
    EXPECT_EQ(checked, 240);

    // A row of quadrangles whose edges lie on common lines: a point on the
    // line of an edge belongs to the quadrangle it lies in, not to an
    // earlier one whose widened box holds it.
    auto row = gridStencil(
        4, 2, [](int i, int j) { return kyV3d(10.0f * i, 10.0f * j, 0.0f); }, plane, [](int, int) { return QString(); });
    for (float x : {3.0f, 13.0f, 17.0f, 24.0f, 29.5f})
        for (float y : {0.0f, 10.0f}) {
            const kyV3d p(x, y, 0.0f);
            EXPECT_NEAR(row->gapAt(p, 0, tolerance), plane(p), 2e-6f) << x << " " << y;
        }
}

// Slave recovery, one case per number of known corners, and its order:
// the quadrangles with the fewest known corners go first.
TEST(StencilInterpolation, RecoversSlaveValues)
{
    kygapstest::freshSessionLog("recover");
    struct Case {
        const char* what;
        QVector<int> masters;
        QVector<float> expected; // the four values after recovery
    };
    // Unit square 0 (0,0) 1 (10,0) 2 (10,10) 3 (0,10); values 1, 2, 3, 4.
    const Case cases[] = {
        {"one known corner: copies", {1}, {1, 1, 1, 1}},
        {"two known corners: along their line, not clamped", {1, 2}, {1, 2, 2, 1}},
        {"two known on a diagonal", {1, 3}, {1, 2, 3, 2}},
        {"three known: inverse distances in their plane", {1, 2, 3},
         {1, 2, 3, float((1 / 10.0 + 2 / std::sqrt(200.0) + 3 / 10.0) / (2 / 10.0 + 1 / std::sqrt(200.0)))}},
        {"four known: nothing", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"none known: left and logged", {}, {1, 2, 3, 4}},
    };
    const kyV3d corners[4] = {kyV3d(0, 0, 0), kyV3d(10, 0, 0), kyV3d(10, 10, 0), kyV3d(0, 10, 0)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kyStencil s(0, 1);
        s.allocatePoints(4);
        for (int k = 0; k < 4; ++k)
            s.setPoint(k, point(corners[k].x, corners[k].y, 0.0f, QString(), float(k + 1)));
        kyStgQuadrangle q;
        for (int k = 0; k < 4; ++k)
            q.corners[k] = k + 1;
        q.knownCorners = c.masters;
        s.addQuadrangle(q);
        s.recoverSlaveValues();
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(s.pointAt(k).value, c.expected.at(k), 1e-6f) << k;
    }
    EXPECT_TRUE(kygapstest::sessionLogText().contains(
        "The values in slave stg points cannot be recovered for quadrangle1. There should be at least one master stg "
        "point in each quadrangle.\r\n"));

    // Two known corners with a third beyond the second: extrapolated (t = 2).
    kyStencil line(0, 1);
    line.allocatePoints(4);
    line.setPoint(0, point(0, 0, 0, QString(), 1.0f));
    line.setPoint(1, point(10, 0, 0, QString(), 2.0f));
    line.setPoint(2, point(20, 0, 0, QString(), 0.0f));
    line.setPoint(3, point(0, 10, 0, QString(), 0.0f));
    kyStgQuadrangle q;
    for (int k = 0; k < 4; ++k)
        q.corners[k] = k + 1;
    q.knownCorners = {1, 2};
    line.addQuadrangle(q);
    line.recoverSlaveValues();
    EXPECT_FLOAT_EQ(line.pointAt(2).value, 3.0f);
    EXPECT_FLOAT_EQ(line.pointAt(3).value, 1.0f);

    // A strip of two quadrangles sharing an edge, masters 1 in the left one
    // and 3, 6 in the right one: the left one (one known corner) goes
    // first, gives its three other corners the value of point 1, and the
    // right one then knows all its corners.
    kyStencil strip(0, 1);
    strip.allocatePoints(6);
    for (int i = 0; i < 3; ++i) {
        strip.setPoint(i, point(10.0f * i, 0, 0, QString(), i == 0 ? 0.5f : i == 2 ? 1.5f : 0.0f));
        strip.setPoint(3 + i, point(10.0f * i, 10, 0, QString(), i == 2 ? 2.0f : 0.0f));
    }
    kyStgQuadrangle left, right;
    const int l[4] = {1, 2, 5, 4}, r[4] = {2, 3, 6, 5};
    for (int k = 0; k < 4; ++k) {
        left.corners[k] = l[k];
        right.corners[k] = r[k];
    }
    right.knownCorners = {3, 6};
    left.knownCorners = {1};
    right.number = 1;
    strip.addQuadrangle(right);
    strip.addQuadrangle(left);
    strip.recoverSlaveValues();
    const float expected[6] = {0.5f, 0.5f, 1.5f, 0.5f, 0.5f, 2.0f};
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(strip.pointAt(k).value, expected[k]) << k;
}

// The gap at points outside every quadrangle: above one (on the side of its
// normal) the value at the foot, below every one or without quadrangles the
// missing value; the first of two quadrangles that hold a point gives it.
TEST(StencilInterpolation, PointsOutsideAndOverlaps)
{
    auto flat = [](int i, int j) { return kyV3d(10.0f * i, 10.0f * j, 0.0f); };
    auto s = gridStencil(2, 2, flat, [](const kyV3d& p) { return 0.1f + 0.01f * p.x; },
                         [](int, int) { return QString(); });
    // Corners 1 (0,0) 2 (10,0) 4 (10,10) 3 (0,10): normal (0, 0, 1).
    EXPECT_NEAR(s->gapAt(kyV3d(4.0f, 5.0f, 0.5f), 0, tolerance), 0.14f, 1e-6f) << "within the widened box";
    EXPECT_NEAR(s->gapAt(kyV3d(4.0f, 5.0f, 30.0f), 0, tolerance), 0.14f, 1e-6f) << "above: the foot";
    EXPECT_EQ(s->gapAt(kyV3d(4.0f, 5.0f, -30.0f), 0, tolerance), kyStencil::missingGap);
    EXPECT_EQ(s->gapAt(kyV3d(40.0f, 5.0f, 30.0f), 0, tolerance), kyStencil::missingGap);
    EXPECT_EQ(kyStencil(0, 1).gapAt(kyV3d(4.0f, 5.0f, 0.0f), 0, tolerance), kyStencil::missingGap);

    // A small square of 0.1 inside a large one of 0.3: the first in the list
    // gives the value.
    for (bool smallFirst : {true, false}) {
        kyStencil two(0, 1);
        two.allocatePoints(8);
        const float x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k) {
            two.setPoint(k, point(10.0f * x[k], 10.0f * y[k], 0, QString(), 0.1f));
            two.setPoint(4 + k, point(20.0f * x[k] - 5.0f, 20.0f * y[k] - 5.0f, 0, QString(), 0.3f));
        }
        kyStgQuadrangle small, large;
        for (int k = 0; k < 4; ++k) {
            small.corners[k] = k + 1;
            large.corners[k] = k + 5;
        }
        two.addQuadrangle(smallFirst ? small : large);
        two.addQuadrangle(smallFirst ? large : small);
        EXPECT_NEAR(two.gapAt(kyV3d(5.0f, 5.0f, 0.0f), 0, tolerance), smallFirst ? 0.1f : 0.3f, 1e-6f);
    }
}

// The trigonometric and spline types blend the sides across the quadrangle;
// without their structures (too few points for the degree) the bilinear
// value stands in. Degree 4 needs nine points on each side.
TEST(StencilInterpolation, TrigonometricAndSplineTypes)
{
    kygapstest::freshSessionLog("types");
    // Two rows: side A at y = 0, side B at y = 30, n points each.
    auto sideField = [](const kyV3d& p) {
        const double t = M_PI * p.x / 80.0;
        const double a = 0.2 + 0.03 * std::sin(t) + 0.01 * std::sin(2 * t);
        const double b = 0.3 - 0.02 * std::sin(t);
        return float(a + (b - a) * p.y / 30.0);
    };
    auto build = [&](int n) {
        return gridStencil(
            n, 2, [n](int i, int j) { return kyV3d(80.0f * i / (n - 1), 30.0f * j, 0.0f); }, sideField,
            [](int i, int j) { return (j == 0 ? QStringLiteral("A") : QStringLiteral("B")) + QString::number(i + 1); });
    };
    kyInterpolationSettings trig;
    trig.type = 1;
    trig.degree = 4;
    kyInterpolationSettings spline;
    spline.type = 2;
    spline.gridFactor = 500;

    auto nine = build(9);
    nine->rebuildInterpolation(&trig);
    ASSERT_TRUE(nine->polynomA() && nine->polynomB());
    nine->rebuildInterpolation(&spline);
    ASSERT_TRUE(nine->sideCurves());
    for (float x : {1.0f, 17.0f, 33.3f, 52.0f, 79.0f})
        for (float y : {0.0f, 7.5f, 22.0f, 30.0f}) {
            const kyV3d p(x, y, 0.0f);
            EXPECT_NEAR(nine->gapAt(p, 1, tolerance), sideField(p), 2e-5f) << x << " " << y;
            EXPECT_NEAR(nine->gapAt(p, 2, tolerance), sideField(p), 2e-4f) << x << " " << y;
        }

    auto eight = build(8);
    EXPECT_FALSE(eight->buildTrigPolynoms(4));
    EXPECT_FALSE(eight->polynomA());
    EXPECT_TRUE(eight->buildTrigPolynoms(3));
    EXPECT_FALSE(eight->buildTrigPolynoms(4));
    const kyV3d p(25.0f, 12.0f, 0.0f);
    EXPECT_EQ(eight->gapAt(p, 1, tolerance), eight->gapAt(p, 0, tolerance));
    // Degree 0: each side its mean, blended by the local coordinate.
    ASSERT_TRUE(eight->buildTrigPolynoms(0));
    double meanA = 0.0, meanB = 0.0;
    for (int i = 0; i < 8; ++i) {
        meanA += eight->pointAt(i).value / 8.0;
        meanB += eight->pointAt(8 + i).value / 8.0;
    }
    EXPECT_NEAR(eight->gapAt(p, 1, tolerance), meanA + (meanB - meanA) * 12.0 / 30.0, 1e-6);

    // A side with one point gives no side curves.
    auto lonely = build(9);
    for (int i = 10; i < 18; ++i) {
        kyStgPoint q = lonely->pointAt(i);
        q.name = QStringLiteral("P");
        lonely->setPoint(i, q);
    }
    EXPECT_FALSE(lonely->buildSideInterpolators(spline));
    EXPECT_FALSE(lonely->sideCurves());
    EXPECT_EQ(lonely->gapAt(p, 2, tolerance), lonely->gapAt(p, 0, tolerance));
}
