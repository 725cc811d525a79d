// The problem of a freely moving part: motion groups, tie of the supports,
// the rigid-body move against an independent rotation, the trace file, the
// support loop and its refusals.

#include "kyDenseContactSolve.h"
#include "kySolverTestUtil.h"
#include "kyTestEnv.h"

#include "solver/kyBlockCholesky.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyQuadraticProblemFreePart.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

using namespace kysolvertest;

namespace {

// Two plates of nx x ny nodes (spacing 1, z = 0, normal (0, 0, -1)) in one
// through-thickness location set (sub-area number 0): block 0 the rigid
// part's, block 1 the free part's, constraint i between node i of each.
struct FreePlates {
    int nx = 5, ny = 4;
    std::unique_ptr<kyQuadraticProblemFreePart> p;
    kyFreePartSceneData scene;

    int nodes() const { return nx * ny; }

    // Grid stiffness: a 5-point Laplacian squared-like coupling plus a
    // foundation; for the free part the modes 1, x, y are projected out.
    static kyDenseMatrix* gridStiffness(int nx, int ny, double foundation, bool free)
    {
        const int n = nx * ny;
        std::vector<double> K(size_t(n) * n, 0.0);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const int a = j * nx + i;
                K[size_t(a) * n + a] += foundation;
                auto link = [&](int b, double k) {
                    K[size_t(a) * n + a] += k;
                    K[size_t(b) * n + b] += k;
                    K[size_t(a) * n + b] -= k;
                    K[size_t(b) * n + a] -= k;
                };
                if (i + 1 < nx)
                    link(a + 1, 300.0);
                if (j + 1 < ny)
                    link(a + nx, 300.0);
                if (i + 1 < nx && j + 1 < ny)
                    link(a + nx + 1, 120.0);
            }
        if (free) {
            // Q K Q with Q = I - U U', U orthonormal over 1, x, y.
            std::vector<double> U(size_t(n) * 3);
            for (int a = 0; a < n; ++a) {
                U[size_t(a) * 3] = 1.0;
                U[size_t(a) * 3 + 1] = a % nx;
                U[size_t(a) * 3 + 2] = a / nx;
            }
            for (int c = 0; c < 3; ++c)
                for (int pass = 0; pass < 2; ++pass) {
                    for (int q = 0; q < c; ++q) {
                        double d = 0;
                        for (int a = 0; a < n; ++a)
                            d += U[size_t(a) * 3 + c] * U[size_t(a) * 3 + q];
                        for (int a = 0; a < n; ++a)
                            U[size_t(a) * 3 + c] -= d * U[size_t(a) * 3 + q];
                    }
                    double s = 0;
                    for (int a = 0; a < n; ++a)
                        s += U[size_t(a) * 3 + c] * U[size_t(a) * 3 + c];
                    for (int a = 0; a < n; ++a)
                        U[size_t(a) * 3 + c] /= std::sqrt(s);
                }
            std::vector<double> Q(size_t(n) * n);
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) {
                    double v = a == b ? 1.0 : 0.0;
                    for (int c = 0; c < 3; ++c)
                        v -= U[size_t(a) * 3 + c] * U[size_t(b) * 3 + c];
                    Q[size_t(a) * n + b] = v;
                }
            auto mul = [n](const std::vector<double>& A, const std::vector<double>& B) {
                std::vector<double> C(size_t(n) * n, 0.0);
                for (int a = 0; a < n; ++a)
                    for (int k = 0; k < n; ++k)
                        for (int b = 0; b < n; ++b)
                            C[size_t(a) * n + b] += A[size_t(a) * n + k] * B[size_t(k) * n + b];
                return C;
            };
            K = mul(Q, mul(K, Q));
            for (int a = 0; a < n; ++a)
                for (int b = a + 1; b < n; ++b)
                    K[size_t(a) * n + b] = K[size_t(b) * n + a] = 0.5 * (K[size_t(a) * n + b] + K[size_t(b) * n + a]);
        }
        kyDenseMatrix* m = new kyDenseMatrix(n, n);
        m->data = K;
        return m;
    }

    FreePlates(int ax = 5, int ay = 4) : nx(ax), ny(ay), p(new kyQuadraticProblemFreePart)
    {
        const int N = nodes();
        setOperator(*p, {gridStiffness(nx, ny, 50.0, false), gridStiffness(nx, ny, 50.0, true)});
        kyPairList pairs;
        std::vector<double> b;
        for (int i = 0; i < N; ++i) {
            pairs.emplace_back(i, N + i);
            b.push_back(-(0.1 + 0.02 * std::sin(1.3 * i)));
        }
        setConstraints(*p, pairs, b);
        p->freeBlock = 1;
        p->rigidBlock = 0;
        p->resetBlockLists();
        scene.open = true;
        scene.freePartIndex = 1;
        for (int part = 0; part < 2; ++part)
            for (int i = 0; i < N; ++i) {
                kyFreePartSceneData::Node node;
                node.position = kyV3d(float(i % nx), float(i / nx), 0.0f);
                node.normal = kyV3d(0, 0, -1);
                node.nodeId = part * 1000 + i + 1;
                node.partIndex = part;
                node.subAreaId = 0;
                scene.variables.push_back(node);
            }
        for (int v = 0; v < 2 * N; ++v)
            scene.layerVariables.push_back({v % N, N + v % N});
        scene.partGroups = {kyMotionGroup(QStringLiteral("Plate0"), {0}, QStringLiteral("Rigid")),
                            kyMotionGroup(QStringLiteral("Plate1"), {0}, QStringLiteral("Free"))};
        p->moveTraceFile = kytest::freshDir(QStringLiteral("freetrace")) + QStringLiteral("/moveAsRigidBody.txt");
    }

    // A fastener at node i pulls the plates together with force P.
    void fasten(int i, double P)
    {
        p->loads[size_t(i)] += P;
        p->loads[size_t(nodes() + i)] -= P;
    }

    // Independent check of the answer: gaps open, forces non-negative and
    // complementary, K x + f = N lambda (every constraint joins a rigid
    // variable a and a free variable b: +lambda at a, -lambda at b).
    void expectOptimal(double tol) const
    {
        const int n = p->size;
        const std::vector<double> K = denseOperator(*p);
        std::vector<double> r(static_cast<size_t>(n)), expected(static_cast<size_t>(n), 0.0);
        double scale = 1.0;
        for (int a = 0; a < n; ++a) {
            double s = p->loads[size_t(a)];
            for (int c = 0; c < n; ++c)
                s += K[size_t(a) * n + c] * p->solution[size_t(c)];
            r[size_t(a)] = s;
            scale = std::max(scale, std::fabs(p->loads[size_t(a)]));
        }
        for (int i = 0; i < p->cnum; ++i) {
            const int a = p->pairs[size_t(i)].first, b = p->pairs[size_t(i)].second;
            const double gap = p->solution[size_t(a)] - p->solution[size_t(b)] - p->gaps[size_t(i)];
            const double l = p->forces[size_t(i)];
            EXPECT_GE(gap, -1e-9) << i;
            EXPECT_GE(l, -1e-6 * scale) << i;
            EXPECT_LE(std::fabs(l * gap), 1e-8 * scale) << i;
            expected[size_t(a)] += l;
            expected[size_t(b)] -= l;
        }
        for (int a = 0; a < n; ++a)
            EXPECT_NEAR(r[size_t(a)], expected[size_t(a)], tol * scale) << a;
    }
};

// The optimum of the problem p poses, by the tests' own dense solve
// (kyDenseContactSolve.h): the free part's displacement is its rigid modes
// (1, column, row of the grid of nx columns; the free part's block is the
// second, of the same size as the first) plus a deformation, starting with
// every constraint in W (or with the set *start, which receives the final
// set: a table of load scales goes from one scale to the next, and starts
// afresh from every constraint where that set fails). Empty when it does
// not settle or a system is singular.
struct DenseOptimum {
    std::vector<double> x, forces;
};

std::optional<DenseOptimum> denseOptimumFrom(const kyQuadraticProblem& p, int nx, std::vector<char>* start)
{
    const int n = p.size, N = n / 2;
    kytest::DenseContactProblem d;
    d.blocks.push_back(denseOperator(p));
    d.loads = p.loads;
    for (int k = 0; k < p.cnum; ++k) {
        d.first.push_back(p.pairs[size_t(k)].first);
        d.second.push_back(p.pairs[size_t(k)].second);
        d.bound.push_back(p.gaps[size_t(k)]);
    }
    for (int c = 0; c < 3; ++c) {
        std::vector<double> mode(size_t(n), 0.0);
        for (int v = N; v < n; ++v)
            mode[size_t(v)] = c == 0 ? 1.0 : c == 1 ? double((v - N) % nx) : double((v - N) / nx);
        d.modes.push_back(std::move(mode));
    }
    const std::optional<kytest::DenseContactAnswer> a = kytest::denseContactOptimum(d, start);
    if (!a)
        return std::nullopt;
    return DenseOptimum{a->x, a->forces};
}

std::optional<DenseOptimum> denseOptimum(const kyQuadraticProblem& p, int nx, std::vector<char>* start = nullptr)
{
    std::optional<DenseOptimum> out = denseOptimumFrom(p, nx, start);
    if (!out && start) {
        start->clear();
        out = denseOptimumFrom(p, nx, start);
    }
    return out;
}

// Largest difference of two vectors against the largest entry of the second.
double relativeDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double diff = 0.0, scale = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        diff = std::max(diff, std::fabs(a[i] - b[i]));
        scale = std::max(scale, std::fabs(b[i]));
    }
    return a.size() != b.size() ? 1e300 : scale > 0.0 ? diff / scale : diff;
}

QByteArray fileText(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// One "Free" and one "Rigid" part give one motion group of the shared
// sub-areas in the rigid part's order; constraint sides follow the blocks;
// after the tie both variables of a support share one reduced index, the
// blocks are unchanged, and the flexibility is the inverse of the tied
// operator, whose support corner holds the sum of both parts' stiffness.
TEST(FreePart, GroupsSidesAndTie)
{
    FreePlates f(4, 3);
    const int N = f.nodes();
    f.scene.partGroups = {kyMotionGroup(QStringLiteral("Plate0"), {7, 0, 3}, QStringLiteral("Rigid")),
                          kyMotionGroup(QStringLiteral("Other"), {}, QString()),
                          kyMotionGroup(QStringLiteral("Plate1"), {3, 0, 9}, QStringLiteral("Free"))};
    // Constraint 1 is written free side first; constraint 2 has both sides fixed.
    f.p->pairs[1] = kyConstraintPair(N + 1, 1);
    f.p->pairs[2] = kyConstraintPair(-1, -1);
    const kyFreePartSceneData none;
    f.p->setSceneData(none);
    f.p->buildMotionGroups();
    EXPECT_TRUE(f.p->motionGroups.empty());
    EXPECT_TRUE(f.p->freeGroups.empty());

    f.scene.partGroups.erase(f.scene.partGroups.begin() + 1);
    f.p->setSceneData(f.scene);
    f.p->buildMotionGroups();
    f.p->markSupportSides();
    ASSERT_EQ(f.p->motionGroups.size(), 1u);
    EXPECT_EQ(f.p->motionGroups[0].members, (std::vector<int>{0, 3}));
    EXPECT_EQ(f.p->motionGroups[0].name, QStringLiteral("Plate0"));
    ASSERT_EQ(f.p->freeGroups.size(), 1u);
    EXPECT_EQ(f.p->freeGroups[0].members, (std::vector<int>{3, 0, 9}));
    EXPECT_EQ(f.p->sideFlags[0], 0);
    EXPECT_EQ(f.p->sideFlags[1], 1);
    EXPECT_EQ(f.p->sideFlags[2], 0);
    EXPECT_EQ(f.p->rigidSide(1), 1);
    EXPECT_EQ(f.p->freeSide(1), N + 1);

    // Tie three supports by hand: the tie renumbers and leaves the blocks
    // as they came.
    std::vector<kyDenseMatrix*> saved = {new kyDenseMatrix(*f.p->blocks[0]), new kyDenseMatrix(*f.p->blocks[1])};
    f.p->resetBlockLists();
    f.p->supportPairs.clear();
    for (int v : {5, 0, 11})
        f.p->supportPairs.push_back(std::array<int, 2>{{v, N + v}});
    const std::vector<int> slotList = {0, 1, 2};
    f.p->tieSupports(slotList);
    for (const auto& pr : f.p->supportPairs)
        EXPECT_EQ(f.p->reducedIndex(pr[0]), f.p->reducedIndex(pr[1]));
    EXPECT_EQ(f.p->reducedIndex(5), N - 1);
    EXPECT_EQ(f.p->reducedIndex(11), N - 3);
    EXPECT_EQ(f.p->reducedIndex(-1), -1);
    for (size_t b = 0; b < saved.size(); ++b)
        EXPECT_EQ(f.p->blocks[b]->data, saved[b]->data);
    // The reduced problem: n - 3 variables, m - 3 constraints, loads summed
    // on the shared variables.
    f.p->loads[5] = 2.0;
    f.p->loads[size_t(N + 5)] = -0.5;
    f.p->shiftedGaps = f.p->gaps;
    f.p->pairs[1] = kyConstraintPair(1, N + 1);
    f.p->pairs[2] = kyConstraintPair(2, N + 2);
    f.p->markSupportSides();
    f.p->buildReducedProblem(slotList);
    EXPECT_EQ(f.p->reducedSize, 2 * N - 3);
    EXPECT_EQ(f.p->reducedConstraintCount, N - 3);
    EXPECT_DOUBLE_EQ(f.p->reducedLoads[size_t(f.p->reducedIndex(5))], 1.5);

    // The flexibility of the reduced problem is the inverse of the tied
    // operator in the merged layout, built here entry by entry: each block's
    // stiffness added at the reduced places of its variables (a support's
    // two variables share one, its corner holds both parts' stiffness).
    std::vector<std::unique_ptr<kyDenseMatrix>> flex;
    ASSERT_EQ(f.p->reducedFlexibility(slotList, flex), 0);
    ASSERT_EQ(flex.size(), 1u);
    const int n2 = 2 * N - 3;
    ASSERT_EQ(flex[0]->rows, n2);
    kyDenseMatrix K(n2, n2), inverse(n2, n2);
    for (int b = 0; b < 2; ++b)
        for (int u = 0; u < N; ++u)
            for (int v = 0; v < N; ++v)
                K.data[size_t(f.p->reducedIndex(b * N + u) * n2 + f.p->reducedIndex(b * N + v))] +=
                    saved[size_t(b)]->data[size_t(u * N + v)];
    const int R1 = f.p->reducedIndex(5), R2 = f.p->reducedIndex(0);
    EXPECT_DOUBLE_EQ(K.data[size_t(R1 * n2 + R2)], saved[0]->data[size_t(5 * N)] + saved[1]->data[size_t(5 * N)]);
    ASSERT_EQ(invertSpdMatrix(n2, K, inverse), 0);
    double largest = 0.0, worst = 0.0;
    for (size_t e = 0; e < inverse.data.size(); ++e) {
        largest = std::max(largest, std::fabs(inverse.data[e]));
        worst = std::max(worst, std::fabs(inverse.data[e] - flex[0]->data[e]));
    }
    EXPECT_LE(worst, 1e-10 * largest);
    for (int a = 0; a < n2; ++a)
        for (int c = 0; c < a; ++c)
            ASSERT_EQ(flex[0]->data[size_t(a * n2 + c)], flex[0]->data[size_t(c * n2 + a)]);
    for (kyDenseMatrix* m : saved)
        delete m;
}

namespace {

struct D3 {
    double x, y, z;
};
D3 d3(const kyV3d& v)
{
    return {v.x, v.y, v.z};
}
D3 sub(const D3& a, const D3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
D3 cross(const D3& a, const D3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const D3& a, const D3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Rodrigues rotation of p by angle t about the axis through o along w.
D3 rotate(const D3& p, const D3& o, D3 w, double t)
{
    const double l = std::sqrt(dot(w, w));
    w = {w.x / l, w.y / l, w.z / l};
    const D3 v = sub(p, o), c = cross(w, v);
    const double d = dot(w, v), ct = std::cos(t), st = std::sin(t);
    return {o.x + v.x * ct + c.x * st + w.x * d * (1 - ct), o.y + v.y * ct + c.y * st + w.y * d * (1 - ct),
            o.z + v.z * ct + c.z * st + w.z * d * (1 - ct)};
}

} // namespace

// The move closes each support in turn and is a rigid motion of the free
// part: checked against finite motions computed independently (translation,
// Rodrigues rotations in double precision, each scaled to close its
// support), also for a second support whose normal is reversed, where the
// rotation must turn the other way to close it (a sign taken from each
// node's own side would double that support's gap instead). A constraint
// outside the group keeps its right-hand side.
TEST(FreePart, RigidMoveClosesTheSupportsAsARigidMotion)
{
    struct Case {
        const char* what;
        std::vector<int> supports;
        std::vector<double> supportGaps; // right-hand sides of the supports
        bool flipSecondNormal;
    };
    const double u = -1e-3;
    const std::vector<Case> cases = {
        {"translation", {6}, {u}, false},
        {"first rotation", {6, 8}, {0.0, u}, false},
        {"first rotation, reversed normal at the second support", {6, 8}, {0.0, u}, true},
        {"second rotation", {6, 8, 17}, {0.0, 0.0, u}, false},
        {"all three", {6, 8, 17}, {-2e-3, 1e-3, u}, false},
        {"all three, second normal reversed", {6, 8, 17}, {-2e-3, 1e-3, u}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreePlates f(5, 4);
        const int N = f.nodes();
        for (size_t k = 0; k < c.supports.size(); ++k)
            f.p->gaps[size_t(c.supports[k])] = c.supportGaps[k];
        if (c.flipSecondNormal)
            f.scene.variables[size_t(N + c.supports[1])].normal = kyV3d(0, 0, 1);
        // Constraint 19's free node lies in no member sub-area.
        f.scene.variables[size_t(N + 19)].subAreaId = 4;
        f.p->setSceneData(f.scene);
        f.p->buildMotionGroups();
        f.p->markSupportSides();
        f.p->moveAsRigidBody(c.supports);
        const std::vector<double> shifted = f.p->shiftedGaps;
        for (int s : c.supports)
            EXPECT_NEAR(shifted[size_t(s)], 0.0, 1e-12) << "support " << s;
        EXPECT_EQ(shifted[19], f.p->gaps[19]);

        std::vector<D3> P(static_cast<size_t>(N)), Nn(static_cast<size_t>(N));
        for (int i = 0; i < N; ++i) {
            P[size_t(i)] = d3(f.scene.variables[size_t(N + i)].position);
            Nn[size_t(i)] = d3(f.scene.variables[size_t(N + i)].normal);
        }
        std::vector<double> rhs = f.p->gaps;
        for (size_t k = 0; k < c.supports.size(); ++k) {
            const int s = c.supports[k];
            if (std::fabs(rhs[size_t(s)]) <= 1e-12)
                continue;
            std::function<D3(const D3&, double)> motion;
            const D3 A = P[size_t(c.supports[0])];
            if (k == 0) {
                const D3 n = Nn[size_t(s)];
                motion = [n](const D3& p, double t) { return D3{p.x + t * n.x, p.y + t * n.y, p.z + t * n.z}; };
            } else {
                const D3 axis = k == 1 ? cross(sub(A, P[size_t(s)]), Nn[size_t(c.supports[0])])
                                       : sub(A, P[size_t(c.supports[1])]);
                motion = [A, axis](const D3& p, double t) { return rotate(p, A, axis, t); };
            }
            // The right-hand side follows the move along each node's normal.
            auto change = [&](int i, double t) { return -dot(sub(motion(P[size_t(i)], t), P[size_t(i)]), Nn[size_t(i)]); };
            const double slope = (change(s, 1e-4) - change(s, -1e-4)) / 2e-4;
            ASSERT_NE(slope, 0.0);
            const double t = -rhs[size_t(s)] / slope;
            for (int i = 0; i < 19; ++i)
                rhs[size_t(i)] += change(i, t);
        }
        for (int i = 0; i < N; ++i)
            EXPECT_NEAR(shifted[size_t(i)], rhs[size_t(i)], 1e-7) << "constraint " << i;
    }
}

// The trace: the header names the supports, a record per constraint, a move
// record per support (one whose gap is already closed continues on the same
// line), the shift of the translation; a trace that cannot be written is
// logged and changes nothing else.
TEST(FreePart, TraceRecordsAndAnUnwritableTrace)
{
    FreePlates f(5, 4);
    const int N = f.nodes();
    // The translation closes all three supports at once.
    f.p->gaps[4] = -0.5;
    f.p->gaps[9] = -0.5;
    f.p->gaps[17] = -0.5;
    f.p->setSceneData(f.scene);
    f.p->buildMotionGroups();
    f.p->markSupportSides();
    f.p->moveAsRigidBody({4, 9, 17});
    const QByteArray text = fileText(f.p->moveTraceFile);
    EXPECT_TRUE(text.startsWith("\t  moveInd : \t 4 ;  9 ;  17 ; \r\n")) << text.left(60).toStdString();
    EXPECT_TRUE(text.contains(" i = 4   baseNodeInd = 24\t;  gridID = 1005;   gap=-0.5  -0.5\r\n"));
    EXPECT_TRUE(text.contains(" ____MOVE___ ind = 4\t;   gap = -0.5;  +++SHIFT___ cIdx = 24\t;  gridID = 1005;\r\n"));
    EXPECT_TRUE(text.contains("   j=4 nodeInd = 24\t;  gridID = 1005;     gap=0  "));
    // The closed supports write their move records on one line, no line end.
    EXPECT_TRUE(text.endsWith(" ____MOVE___ ind = 9\t;   gap = 0; ____MOVE___ ind = 17\t;   gap = 0;"))
        << text.right(80).toStdString();
    EXPECT_EQ(text.count("\r\n"), 1 + N + 1 + N);
    // A second call appends.
    f.p->moveAsRigidBody({4, 9, 17});
    EXPECT_EQ(fileText(f.p->moveTraceFile).size(), 2 * text.size());

    // Unwritable: the same move, one log line, the solve unaffected.
    const std::vector<double> shifted = f.p->shiftedGaps;
    f.p->moveTraceFile = kytest::freshDir(QStringLiteral("notrace")) + QStringLiteral("/missing/moveAsRigidBody.txt");
    f.p->traceFailed = false;
    f.p->moveAsRigidBody({4, 9, 17});
    EXPECT_TRUE(f.p->traceFailed);
    EXPECT_EQ(f.p->shiftedGaps, shifted);
    FreePlates g(5, 4);
    g.fasten(12, 300.0);
    g.fasten(6, 300.0);
    g.p->moveTraceFile = f.p->moveTraceFile;
    g.p->solveWithFreeParts(0, g.scene);
    EXPECT_EQ(g.p->status, kyStatusSolved) << g.p->freePartMessage.toStdString();
    EXPECT_TRUE(g.p->traceFailed);
}

// The loop: pressed by fasteners the free plate settles on three closed,
// pressed supports, and the answer satisfies the optimality conditions of
// the whole problem; the blocks leave the solve as they came.
TEST(FreePart, LoopSolvesWithThreeClosedSupports)
{
    FreePlates f(6, 5);
    f.fasten(8, 400.0);
    f.fasten(15, 250.0);
    f.fasten(21, 300.0);
    std::vector<std::vector<double>> before;
    for (kyDenseMatrix* b : f.p->blocks)
        before.push_back(b->data);
    f.p->solveWithFreeParts(0, f.scene);
    ASSERT_EQ(f.p->status, kyStatusSolved) << f.p->freePartMessage.toStdString();
    EXPECT_EQ(f.p->freePartResult, kyQuadraticProblemFreePart::FreePartSolved);
    EXPECT_GE(f.p->passes, 1);
    ASSERT_EQ(f.p->lastSupports.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const int s = f.p->lastSupports[k];
        const int N = f.nodes();
        EXPECT_NEAR(f.p->solution[size_t(s)] - f.p->solution[size_t(N + s)] - f.p->gaps[size_t(s)], 0.0, 1e-9);
        EXPECT_GE(f.p->supportForces[k], -0.01);
    }
    f.expectOptimal(1e-7);
    for (size_t b = 0; b < before.size(); ++b)
        EXPECT_EQ(f.p->blocks[b]->data, before[b]);
    EXPECT_TRUE(f.p->supportPairs.empty());
    EXPECT_EQ(f.p->reducedSize, f.p->size);
}

// A support that is pulled is exchanged: a small opening load at the first
// loaded node makes the first choice fail. With one pass allowed the loop
// stops on its cap and says so; with the default cap it settles. Without a
// replacement the supports are kept and the loop stops with its own result.
TEST(FreePart, PulledSupportIsExchangedAndThePassCapIsReported)
{
    auto make = [] {
        auto f = std::make_unique<FreePlates>(6, 5);
        f->p->loads[0] = -1.0; // lifts the corner node of the rigid plate
        f->fasten(27, 400.0);
        f->fasten(22, 400.0);
        f->fasten(16, 300.0);
        return f;
    };
    auto capped = make();
    capped->p->passLimit = 1;
    capped->p->solveWithFreeParts(0, capped->scene);
    EXPECT_EQ(capped->p->status, kyStatusFailed);
    EXPECT_EQ(capped->p->freePartResult, kyQuadraticProblemFreePart::FreePartPassLimit);
    EXPECT_TRUE(capped->p->freePartMessage.contains(QLatin1String("within 1 passes")))
        << capped->p->freePartMessage.toStdString();

    // Supports 0, 24, 28; the only other constraint of the shared sub-area,
    // 26, lies on the line through 24 and 28, and the rows that hold the
    // part as it turns off 0 are not in that sub-area: the pulled support 0
    // has no replacement, so the supports are kept and the loop stops,
    // failed.
    FreePlates few(6, 5);
    few.p->loads[0] = -1.0;
    few.fasten(24, 400.0);
    few.fasten(28, 400.0);
    // The other free nodes lie in a sub-area of the free part alone: they
    // move with it but give no supports.
    few.scene.partGroups[1].members = {0, 4};
    for (int i = 0; i < few.nodes(); ++i)
        if (i != 0 && i != 24 && i != 26 && i != 28)
            few.scene.variables[size_t(few.nodes() + i)].subAreaId = 4;
    few.p->solveWithFreeParts(0, few.scene);
    EXPECT_EQ(few.p->status, kyStatusFailed);
    EXPECT_EQ(few.p->freePartResult, kyQuadraticProblemFreePart::FreePartNoReplacement)
        << few.p->freePartMessage.toStdString();
    EXPECT_TRUE(few.p->freePartMessage.contains(QLatin1String("no replacement")));
    EXPECT_EQ(few.p->passes, 1);
    EXPECT_EQ(few.p->lastSupports, (std::vector<int>{0, 24, 28}));

    auto free = make();
    free->p->solveWithFreeParts(0, free->scene);
    ASSERT_EQ(free->p->status, kyStatusSolved) << free->p->freePartMessage.toStdString();
    EXPECT_GT(free->p->passes, 1);
    EXPECT_EQ(std::count(free->p->lastSupports.begin(), free->p->lastSupports.end(), 0), 0);
    free->expectOptimal(1e-7);
}

// A pass that cannot be solved says why and which pass it was, and the
// failed solve reports no figures: none of that pass, none of an earlier
// one. In the first pass: of two contradicting constraints (node 13 held
// both below and above its partner) the loop names one. In a later pass:
// the free plate's node 0 has no stiffness of its own and a load that lifts
// it; as a support of the first pass it is held by the rigid plate, that
// pass solves and finds it pulled, and without it the second pass's free
// block is singular.
TEST(FreePart, UnsolvablePassIsNamedAndReportsNothing)
{
    struct Case {
        const char* what;
        int nx, ny;
        std::function<void(FreePlates&)> spoil;
        int passes;              // the pass that fails
        std::vector<QString> messages; // any one of them
    };
    const std::vector<Case> cases = {
        {"contradicting rows in the first pass", 5, 4,
         [](FreePlates& f) {
             f.fasten(12, 300.0);
             f.fasten(6, 300.0);
             f.fasten(18, 300.0);
             kyPairList pairs = f.p->pairs;
             std::vector<double> b = f.p->gaps;
             pairs.emplace_back(f.nodes() + 13, 13);
             b.push_back(0.5);
             setConstraints(*f.p, pairs, b);
         },
         1,
         {QStringLiteral("not solved in pass 1: constraint 13 cannot be satisfied"),
          QStringLiteral("not solved in pass 1: constraint 20 cannot be satisfied")}},
        {"a singular free block in the second pass", 6, 5,
         [](FreePlates& f) {
             f.p->loads[0] = -1.0;
             f.p->loads[size_t(f.nodes())] = 2.0;
             f.fasten(27, 400.0);
             f.fasten(22, 400.0);
             f.fasten(16, 300.0);
             kyDenseMatrix& K = *f.p->blocks[1];
             for (int i = 0; i < K.rows; ++i)
                 K.data[size_t(i)] = K.data[size_t(i * K.cols)] = 0.0;
         },
         2, {QStringLiteral("the tied stiffness is not positive definite (pass 2)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreePlates f(c.nx, c.ny);
        c.spoil(f);
        f.p->solveWithFreeParts(0, f.scene);
        EXPECT_EQ(f.p->status, kyStatusFailed);
        EXPECT_EQ(f.p->freePartResult, kyQuadraticProblemFreePart::FreePartCheckFailed);
        EXPECT_EQ(f.p->passes, c.passes);
        const QString m = f.p->freePartMessage;
        EXPECT_TRUE(std::any_of(c.messages.begin(), c.messages.end(), [&m](const QString& t) { return m.contains(t); }))
            << m.toStdString();
        EXPECT_TRUE(f.p->activeSet.empty());
        EXPECT_TRUE(f.p->activeValues.empty());
        EXPECT_TRUE(f.p->supportForces.empty());
        EXPECT_EQ(f.p->forces, std::vector<double>(size_t(f.p->cnum), 0.0));
    }
}

// Refusals before anything is changed: each gives its result and message,
// status 5, and leaves the solution, blocks and groups as they were.
TEST(FreePart, PreconditionsAreRefusedWithAMessage)
{
    struct Case {
        const char* what;
        std::function<void(FreePlates&)> spoil;
        int result;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"free part without rigid part", [](FreePlates& f) { f.scene.partGroups.erase(f.scene.partGroups.begin()); },
         kyQuadraticProblemFreePart::FreePartNoRigidPart, "has no part marked \"Rigid\""},
        {"two rigid parts",
         [](FreePlates& f) { f.scene.partGroups.push_back(kyMotionGroup(QStringLiteral("X"), {0}, QStringLiteral("Rigid"))); },
         kyQuadraticProblemFreePart::FreePartNoRigidPart, "exactly one"},
        {"two free parts",
         [](FreePlates& f) { f.scene.partGroups.push_back(kyMotionGroup(QStringLiteral("Y"), {0}, QStringLiteral("Free"))); },
         kyQuadraticProblemFreePart::FreePartNoRigidPart, "(it has 2 and 1)"},
        {"rigid block after the free block", [](FreePlates& f) { std::swap(f.p->freeBlock, f.p->rigidBlock); },
         kyQuadraticProblemFreePart::FreePartLayout, "directly before"},
        {"more constraints than variables",
         [](FreePlates& f) {
             const int n = f.p->size;
             kyPairList pairs = f.p->pairs;
             std::vector<double> b = f.p->gaps;
             for (int i = 0; i <= n; ++i) {
                 pairs.emplace_back(i % f.nodes(), f.nodes() + i % f.nodes());
                 b.push_back(-0.3);
             }
             setConstraints(*f.p, pairs, b);
         },
         kyQuadraticProblemFreePart::FreePartTooManyConstraints, "more constraints"},
        {"every support on one line",
         [](FreePlates& f) {
             for (kyFreePartSceneData::Node& n : f.scene.variables)
                 n.position.y = 0.0f;
         },
         kyQuadraticProblemFreePart::FreePartTooFewSupports, "are off a common line: their 20 contact pairs lie along one line"},
        {"no shared sub-area",
         [](FreePlates& f) { f.scene.partGroups[1].members = {5}; },
         kyQuadraticProblemFreePart::FreePartTooFewSupports, "three supports between the parts marked \"Free\" and "
                                                             "\"Rigid\" are needed, and no contact pairs join them"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreePlates f(5, 4);
        f.fasten(12, 300.0);
        c.spoil(f);
        f.p->solution.assign(size_t(f.p->size), 7.0);
        std::vector<std::vector<double>> before;
        for (kyDenseMatrix* b : f.p->blocks)
            before.push_back(b->data);
        f.p->solveWithFreeParts(0, f.scene);
        EXPECT_EQ(f.p->status, kyStatusFailed);
        EXPECT_EQ(f.p->freePartResult, c.result);
        EXPECT_TRUE(f.p->freePartMessage.contains(QLatin1String(c.message))) << f.p->freePartMessage.toStdString();
        EXPECT_EQ(f.p->solution, std::vector<double>(size_t(f.p->size), 7.0));
        for (size_t b = 0; b < before.size(); ++b)
            EXPECT_EQ(f.p->blocks[b]->data, before[b]);
        EXPECT_TRUE(f.p->supportPairs.empty());
    }
}

// The support choice on layouts of contact rows of a 285 x 210 mm plate
// pair without load. Where the first choice finds three supports it stands
// (a full grid); where its spacing rule or its greedy second pick leaves no
// third (the corners, both long edges, exactly three points), the three
// most spread rows that are off a common line are taken and the plate is
// solved; where every triangle is thin, the thin one of the rows farthest
// apart; where none exist (one line, one point, two rows) the solve is
// refused, saying what was not found, with nothing changed.
TEST(FreePart, SupportChoiceOnLayoutsOfRows)
{
    // The generator's plate: 20 x 15 nodes 15 mm apart.
    const int nx = 20, ny = 15;
    const float dx = 285.0f / float(nx - 1), dy = 210.0f / float(ny - 1);
    auto corner = [&](int i, int j) { return j * nx + i; };
    // One edge after the other, as the initial-gap file lists them: the
    // first choice's second support lands 45 mm from its first, and every
    // row of the other edge is on a common line with the two.
    std::vector<int> longEdges;
    for (int j : {0, ny - 1})
        for (int i = 0; i < nx; ++i)
            longEdges.push_back(corner(i, j));
    std::vector<int> oneLine;
    for (int i = 0; i < nx; ++i)
        oneLine.push_back(corner(i, 2));
    struct Layout {
        const char* what;
        std::vector<int> rows;            // nodes with a contact row
        bool samePoint;                   // every row moved to one point
        std::vector<int> chosen;          // the supports expected (nodes, in order); empty: any spread three
        const char* refusal;              // the refusal, else null
    };
    const std::vector<Layout> layouts = {
        {"full grid: the first choice", {}, false, {corner(0, 0), corner(nx - 1, 0), corner(7, ny - 1)}, nullptr},
        {"four corners", {corner(0, 0), corner(nx - 1, 0), corner(0, ny - 1), corner(nx - 1, ny - 1)}, false,
         {corner(0, 0), corner(nx - 1, ny - 1), corner(nx - 1, 0)}, nullptr},
        {"both long edges", longEdges, false, {corner(0, 0), corner(nx - 1, ny - 1), corner(nx - 1, 0)}, nullptr},
        {"exactly three spread points", {corner(0, 0), corner(nx - 1, 3), corner(7, ny - 1)}, false,
         {corner(0, 0), corner(nx - 1, 3), corner(7, ny - 1)}, nullptr},
        // Angles 5.7, 6.3 and 168 degrees: no angle between 26 and 154, yet
        // off a common line by 15 mm.
        {"a thin triangle", {corner(0, 0), corner(nx - 1, 0), corner(10, 1)}, false,
         {corner(0, 0), corner(nx - 1, 0), corner(10, 1)}, nullptr},
        {"one line", oneLine, false, {},
         "no three supports between the parts marked \"Free\" and \"Rigid\" are off a common line: their 20 "
         "contact pairs lie along one line"},
        {"one point", {corner(1, 1), corner(2, 1), corner(3, 3), corner(4, 2)}, true, {},
         "no three supports between the parts marked \"Free\" and \"Rigid\" are spread apart: their 4 contact "
         "pairs lie at one point"},
        {"two rows", {corner(0, 0), corner(nx - 1, ny - 1)}, false, {},
         "three supports between the parts marked \"Free\" and \"Rigid\" are needed, and 2 contact pairs join "
         "them"},
    };
    for (const Layout& c : layouts) {
        SCOPED_TRACE(c.what);
        FreePlates f(nx, ny);
        const int N = f.nodes();
        for (kyFreePartSceneData::Node& n : f.scene.variables) {
            n.position.x *= dx;
            n.position.y *= dy;
            if (c.samePoint)
                n.position = kyV3d(100.0f, 80.0f, 0.0f);
        }
        std::vector<int> rows = c.rows;
        if (rows.empty()) {
            // The full grid, pressed by fasteners at three spread nodes,
            // which the first choice takes (the most spread rows would be
            // two opposite corners and a third corner).
            for (int i = 0; i < N; ++i)
                rows.push_back(i);
            for (int i : c.chosen)
                f.fasten(i, 300.0);
        }
        kyPairList pairs;
        std::vector<double> b;
        for (int i : rows) {
            pairs.emplace_back(i, N + i);
            b.push_back(-(0.1 + 0.02 * std::sin(1.3 * i)));
        }
        setConstraints(*f.p, pairs, b);

        // The choice itself, as the solve makes it.
        kyQuadraticProblemFreePart& P = *f.p;
        P.setSceneData(f.scene);
        P.resetBlockLists();
        P.buildMotionGroups();
        P.markSupportSides();
        P.reducedSize = P.size;
        std::vector<int> supports, slotList;
        const bool chosen = P.chooseSupports(supports, slotList);
        EXPECT_EQ(chosen, c.refusal == nullptr);
        P.supportPairs.clear();
        P.reducedSize = P.size;
        if (chosen) {
            EXPECT_TRUE(P.supportChoice.isEmpty());
            ASSERT_EQ(supports.size(), 3u);
            std::vector<int> nodes;
            for (int k : supports)
                nodes.push_back(pairs[size_t(k)].first);
            if (!c.chosen.empty()) {
                EXPECT_EQ(nodes, c.chosen);
            }
            // Spread and off a line: the triangle covers a third of the
            // plate at least (half of it for the corners and the edges).
            const kyV3d A = f.scene.variables[size_t(nodes[0])].position;
            const kyV3d B = f.scene.variables[size_t(nodes[1])].position;
            const kyV3d C = f.scene.variables[size_t(nodes[2])].position;
            const double area = 0.5 * double((B - A).cross(C - A).length());
            const bool thin = c.rows.size() == 3 && c.rows[2] == corner(10, 1);
            EXPECT_GE(area, thin ? 0.5 * 285.0 * 15.0 : (c.rows.size() == 3 ? 0.33 : 0.499) * 285.0 * 210.0);
            EXPECT_EQ(kyQuadraticProblemFreePart::offCommonLine(A, B, C), !thin);
        }

        // The solve: refused with what was not found and nothing changed,
        // or solved (the rows without a support exchanged as needed).
        P.solution.assign(size_t(P.size), 7.0);
        P.solveWithFreeParts(0, f.scene);
        if (c.refusal) {
            // On one line the refusal gives the distance within which the
            // rows lie on it: what single-precision positions tell apart.
            const QString said = c.samePoint || c.rows.size() < 3 ? QLatin1String(c.refusal)
                                                                  : QLatin1String(c.refusal)
                                                                        + QStringLiteral(" (none is farther than 0.000829 mm from it)");
            EXPECT_EQ(P.supportChoice, said) << P.supportChoice.toStdString();
            EXPECT_EQ(P.status, kyStatusFailed);
            EXPECT_EQ(P.freePartResult, kyQuadraticProblemFreePart::FreePartTooFewSupports);
            EXPECT_EQ(P.freePartMessage, said);
            EXPECT_EQ(P.solution, std::vector<double>(size_t(P.size), 7.0));
            EXPECT_TRUE(P.supportPairs.empty());
            EXPECT_EQ(P.reducedSize, P.size);
            continue;
        }
        EXPECT_EQ(P.status, kyStatusSolved) << P.freePartMessage.toStdString();
        ASSERT_EQ(P.lastSupports.size(), 3u);
        f.expectOptimal(1e-7);
    }
}

// The free part at every load, on layouts of contact rows: each load scale
// 1e-9 .. 1e3 and each layout either gives the optimum of the problem, as a
// dense solve of its own finds it (displacements and forces), or a refusal
// that says what is missing. A thin triangle of rows (angles 5.4, 6.0 and
// 168.6 degrees) carries a load that lies inside it on three positive
// forces, and is refused with the line it turns about when the load lies
// outside it.
TEST(FreePart, LoadScalesAndRowLayoutsMatchADenseSolve)
{
    const int nx = 10, ny = 8;
    const float dx = 285.0f / float(nx - 1), dy = 15.0f;
    auto node = [&](int i, int j) { return j * nx + i; };
    std::vector<int> every, edges, line;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            every.push_back(node(i, j));
            if (j == 0 || j == ny - 1)
                edges.push_back(node(i, j));
            if (j == 2)
                line.push_back(node(i, j));
        }
    struct Layout {
        const char* what;
        std::vector<int> rows;
        std::vector<int> fasteners;  // nodes pressed together by 300 N each
        bool samePoint;
        int refusal;                 // FreePartSolved, or the result of the refusal
        const char* message;
    };
    using FP = kyQuadraticProblemFreePart;
    const std::vector<Layout> layouts = {
        {"rows spread", every, {node(2, 2), node(7, 5), node(4, 6)}, false, FP::FreePartSolved, ""},
        {"two long edges", edges, {node(3, 3), node(6, 4)}, false, FP::FreePartSolved, ""},
        {"corners", {node(0, 0), node(nx - 1, 0), node(0, ny - 1), node(nx - 1, ny - 1)}, {node(3, 3), node(5, 4)},
         false, FP::FreePartSolved, ""},
        {"thin triangle", {node(0, 0), node(nx - 1, 0), node(5, 1)}, {node(5, 0), node(5, 1)}, false, FP::FreePartSolved, ""},
        {"thin triangle, load outside", {node(0, 0), node(nx - 1, 0), node(5, 1)}, {node(5, 4)}, false,
         FP::FreePartNotHeld, "about the line through its supports at contact pairs"},
        {"one line", line, {node(4, 2)}, false, FP::FreePartTooFewSupports, "lie along one line"},
        {"one point", {node(1, 1), node(2, 1), node(3, 3), node(4, 2)}, {node(2, 1)}, true, FP::FreePartTooFewSupports,
         "lie at one point"},
        {"two points", {node(0, 0), node(nx - 1, ny - 1)}, {node(4, 4)}, false, FP::FreePartTooFewSupports,
         "and 2 contact pairs join them"},
    };
    // The loads at every scale beside gaps of a tenth of a millimetre, and
    // the gaps and loads together at a few scales down to 1e-15, where the
    // rows close at openings far below a nanometre.
    struct Scale {
        int k;
        bool gapsToo;
    };
    std::vector<Scale> scales;
    for (int k = 3; k >= -9; --k)
        scales.push_back({k, false});
    for (int k : {-6, -12, -15})
        scales.push_back({k, true});
    for (const Layout& c : layouts) {
        std::vector<char> set;
        for (const Scale& sc : scales) {
            const int k = sc.k;
            const double scale = std::pow(10.0, k);
            SCOPED_TRACE(std::string(c.what) + (sc.gapsToo ? " at gap and load scale 1e" : " at load scale 1e")
                         + std::to_string(k));
            FreePlates f(nx, ny);
            const int N = f.nodes();
            for (kyFreePartSceneData::Node& n : f.scene.variables) {
                n.position.x *= dx;
                n.position.y *= dy;
                if (c.samePoint)
                    n.position = kyV3d(100.0f, 50.0f, 0.0f);
            }
            kyPairList pairs;
            std::vector<double> b;
            for (int i : c.rows) {
                pairs.emplace_back(i, N + i);
                b.push_back(-(0.1 + 0.02 * std::sin(1.3 * i)) * (sc.gapsToo ? scale : 1.0));
            }
            setConstraints(*f.p, pairs, b);
            for (int i : c.fasteners)
                f.fasten(i, 300.0 * scale);
            f.p->solveWithFreeParts(0, f.scene);
            EXPECT_EQ(f.p->freePartResult, c.refusal) << f.p->freePartMessage.toStdString();
            if (c.refusal != FP::FreePartSolved) {
                EXPECT_EQ(f.p->status, kyStatusFailed);
                EXPECT_TRUE(f.p->freePartMessage.contains(QLatin1String(c.message))) << f.p->freePartMessage.toStdString();
                continue;
            }
            ASSERT_EQ(f.p->status, kyStatusSolved) << f.p->freePartMessage.toStdString();
            const std::optional<DenseOptimum> ref = denseOptimum(*f.p, f.nx, &set);
            ASSERT_TRUE(ref.has_value());
            EXPECT_LT(relativeDifference(f.p->solution, ref->x), 1e-7);
            EXPECT_LT(relativeDifference(f.p->forces, ref->forces), 1e-6);
            if (c.rows.size() == 3)
                for (double l : ref->forces)
                    EXPECT_GT(l, 0.0);
        }
    }
}

// A support pulled by less than the absolute limit of -0.01 N: at every
// load scale the pass finds it pulled against the size of its own forces,
// exchanges it, and ends at the optimum of the dense solve; below the scale
// at which the pull reaches 0.01 N that finer test alone finds it (the
// light-load passes).
TEST(FreePart, PulledSupportUnderLightLoadsIsExchanged)
{
    std::vector<char> set;
    for (int k = 3; k >= -9; --k) {
        const double scale = std::pow(10.0, k);
        SCOPED_TRACE("load scale 1e" + std::to_string(k));
        FreePlates f(6, 5);
        f.p->loads[0] = -1.0 * scale; // lifts the corner node of the rigid plate
        f.fasten(27, 400.0 * scale);
        f.fasten(22, 400.0 * scale);
        f.fasten(16, 300.0 * scale);
        f.p->solveWithFreeParts(0, f.scene);
        ASSERT_EQ(f.p->status, kyStatusSolved) << f.p->freePartMessage.toStdString();
        EXPECT_GT(f.p->passes, 1);
        EXPECT_EQ(std::count(f.p->lastSupports.begin(), f.p->lastSupports.end(), 0), 0);
        if (k <= -3)
            EXPECT_GT(f.p->lightLoadPasses, 0);
        std::optional<DenseOptimum> ref = denseOptimum(*f.p, f.nx, &set);
        if (!ref) {
            // Where the iteration does not settle from the last scale's set
            // or from every constraint, it starts from the rows the answer
            // presses, and settles only if they are the optimum's.
            set.assign(size_t(f.p->cnum), 0);
            for (int i = 0; i < f.p->cnum; ++i)
                set[size_t(i)] = f.p->forces[size_t(i)] > 0.0;
            ref = denseOptimumFrom(*f.p, f.nx, &set);
        }
        ASSERT_TRUE(ref.has_value());
        EXPECT_LT(relativeDifference(f.p->solution, ref->x), 1e-7);
        EXPECT_LT(relativeDifference(f.p->forces, ref->forces), 1e-6);
        f.expectOptimal(1e-7);
    }
}

// Rows written free side first bound the free part from the other side
// (x_free - x_rigid >= b): the project's stacking order of a sub-area decides
// a row's orientation, so a net can hold rows of one orientation or of both
// (a part held on both faces). The rigid move has to shift each row's
// right-hand side with that row's own sign; the answer is the dense solve's.
TEST(FreePart, RowsOfEitherOrientationMatchADenseSolve)
{
    struct Case {
        const char* what;
        std::function<bool(int)> freeFirst;  // row i written free side first
    };
    const int nx = 6, ny = 5;
    const std::vector<Case> cases = {
        {"free side second", [](int) { return false; }},
        {"free side first", [](int) { return true; }},
        {"free side first on the right half", [nx](int i) { return i % nx >= nx / 2; }},
        {"orientations alternating", [](int i) { return i % 2 == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreePlates f(nx, ny);
        const int N = f.nodes();
        kyPairList pairs;
        std::vector<double> b;
        for (int i = 0; i < N; ++i) {
            pairs.push_back(c.freeFirst(i) ? kyConstraintPair(N + i, i) : kyConstraintPair(i, N + i));
            b.push_back(-(0.1 + 0.02 * std::sin(1.3 * i)));
        }
        setConstraints(*f.p, pairs, b);
        // Each fastener presses the free part onto its own row.
        for (int i : {8, 15, 21, 10, 26})
            f.fasten(i, c.freeFirst(i) ? -300.0 : 300.0);
        f.p->solveWithFreeParts(0, f.scene);
        EXPECT_EQ(f.p->status, kyStatusSolved) << f.p->freePartMessage.toStdString();
        std::vector<char> set;
        const std::optional<DenseOptimum> ref = denseOptimum(*f.p, f.nx, &set);
        if (f.p->status != kyStatusSolved || !ref) {
            EXPECT_TRUE(ref.has_value());
            continue;
        }
        EXPECT_LT(relativeDifference(f.p->solution, ref->x), 1e-7);
        EXPECT_LT(relativeDifference(f.p->forces, ref->forces), 1e-6);
    }
}
