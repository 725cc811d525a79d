// A generated project's "cfem" folder (every plate as shells under its own
// weight) opened and run through the coupling with the real solver program:
// the deflection at every contact node of every plate against the
// generator's own model of the stacked plates, with the plates free and with
// contact pairs tied by the coupling's contact bulk data; the rotations of
// the free plates against the slopes of plate theory (Navier's series).

#include "assembly/kyNetScene.h"

#include "common/kyErrorTexts.h"
#include "common/kySessionLog.h"
#include "gaps/kyCfemModel.h"
#include "kyGenDense.h"
#include "kyGenTestSupport.h"
#include "kyTestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

QString solverProgram()
{
    const QString p = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/fesolve/kyln_fesolve");
    return QFileInfo(p).isExecutable() ? QFileInfo(p).canonicalFilePath() : QString();
}

bool haveSolver()
{
    return !solverProgram().isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("ccx")).isEmpty();
}

// A contact pair of layers (part, part + 1) at a contact node.
struct Tie {
    int part = 0, grid = 0;
};

// The generator's model of the stacked plates at the contact nodes: every
// plate's condensed stiffness and condensed own weight (net 0 holds every
// contact node), and at every tie the relative displacement along the normal
// equal to minus the initial gap, x[q] - x[q + 1] = -g0 (the reference
// solution's contact condition, held as an equality). A fixed part stays. Returns uz of every
// (part, grid), part-major; the normal is (0, 0, -1), so uz = -x.
std::vector<double> stackedPlates(const kyGenProject& gen, const std::vector<Tie>& ties)
{
    const int n = gen.nodesPerPart(), P = gen.plates();
    const size_t parts = static_cast<size_t>(P);
    std::vector<std::vector<double>> C(parts), f(parts);
    for (int p = 0; p < P; ++p) {
        // A fixed part does not move: no flexibility, no load.
        if (gen.isFixed(p)) {
            C[size_t(p)].assign(size_t(n) * size_t(n), 0.0);
            f[size_t(p)].assign(size_t(n), 0.0);
            continue;
        }
        std::vector<double> k;
        EXPECT_TRUE(gen.blockMatrices(0, p, false, &k, nullptr));
        EXPECT_TRUE(kyGenDense::invertSpd(k, n, C[size_t(p)]));
        f[size_t(p)] = gen.gravityLoads(0, p);
    }
    auto c = [&](int p, int a, int b) { return C[size_t(p)][size_t(a) * size_t(n) + size_t(b)]; };
    // x = C (f + A' l) with A x = b: (A C A') l = b - A C f.
    std::vector<std::vector<double>> x(parts);
    for (int p = 0; p < P; ++p) {
        x[size_t(p)].assign(size_t(n), 0.0);
        kyGenDense::multiply(C[size_t(p)], n, f[size_t(p)].data(), x[size_t(p)].data());
    }
    const int m = int(ties.size());
    if (m > 0) {
        std::vector<double> M(size_t(m) * size_t(m), 0.0), rhs(static_cast<size_t>(m));
        for (int s = 0; s < m; ++s) {
            const Tie& a = ties[size_t(s)];
            rhs[size_t(s)] = -double(gen.initialGap(a.part, a.grid)) - (x[size_t(a.part)][size_t(a.grid)] - x[size_t(a.part + 1)][size_t(a.grid)]);
            for (int t = 0; t < m; ++t) {
                const Tie& b = ties[size_t(t)];
                double v = 0;
                for (int i : {0, 1})
                    for (int j : {0, 1})
                        if (a.part + i == b.part + j)
                            v += (i ? -1 : 1) * (j ? -1 : 1) * c(a.part + i, a.grid, b.grid);
                M[size_t(s) * size_t(m) + size_t(t)] = v;
            }
        }
        EXPECT_TRUE(kyGenDense::cholesky(M, m));
        kyGenDense::choleskySolve(M, m, rhs.data());
        std::vector<std::vector<double>> r(parts, std::vector<double>(static_cast<size_t>(n), 0.0));
        for (int s = 0; s < m; ++s) {
            r[size_t(ties[size_t(s)].part)][size_t(ties[size_t(s)].grid)] += rhs[size_t(s)];
            r[size_t(ties[size_t(s)].part + 1)][size_t(ties[size_t(s)].grid)] -= rhs[size_t(s)];
        }
        for (int p = 0; p < P; ++p) {
            std::vector<double> dx(static_cast<size_t>(n));
            kyGenDense::multiply(C[size_t(p)], n, r[size_t(p)].data(), dx.data());
            for (int g = 0; g < n; ++g)
                x[size_t(p)][size_t(g)] += dx[size_t(g)];
        }
    }
    std::vector<double> uz;
    for (int p = 0; p < P; ++p)
        for (int g = 0; g < n; ++g)
            uz.push_back(-x[size_t(p)][size_t(g)]);
    return uz;
}

struct CouplingRun {
    std::vector<double> uz, inPlane; // per (part, grid), part-major
    std::vector<double> rx, ry, rz;  // the rotation columns, likewise
    QByteArray contactBulk;          // the contact bulk data the run wrote
};

// Generates the project, opens it, closes the layer pairs that `tied` picks
// (the others stay open) as a solve would leave them, and runs the coupling.
CouplingRun runCoupling(const QString& tag, const QStringList& args, std::unique_ptr<kyGenProject>& gen,
                        const std::function<bool(const kyGenProject&, const Tie&)>& tied, std::vector<Tie>* ties)
{
    CouplingRun run;
    QString dir;
    gen = kytest::generateProject(tag, args + QStringList{QStringLiteral("--cfem"), QStringLiteral("--no-reference")}, dir);
    if (!gen)
        return run;
    kyNetScene scene(nullptr);
    EXPECT_EQ(scene.openProject(dir + QStringLiteral("/proj.kvr")), 0) << qPrintable(errorDetail);
    ties->clear();
    for (kySubArea& sa : scene.subAreas)
        for (kyLayerGap& g : sa.gaps) {
            const int id = scene.complexNodes.at(g.node1).nodeId;
            const Tie t{id / 100000, id % 100000 - 1};
            const bool close = tied(*gen, t);
            g.gap = close ? 0.0f : 1.0f;
            if (close)
                ties->push_back(t);
        }
    appSettings()->setValue(QStringLiteral("CFEM solver"), solverProgram());
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir);
    const int matched = scene.readCfemModel(dir);
    const bool ran = matched == kyCfemModel::AllMatched && scene.runCfem();
    QDir::setCurrent(old);
    appSettings()->remove(QStringLiteral("CFEM solver"));
    EXPECT_EQ(matched, kyCfemModel::AllMatched) << qPrintable(scene.cfemError);
    EXPECT_TRUE(ran) << qPrintable(scene.cfemError);
    if (!ran)
        return run;
    EXPECT_EQ(scene.cfemModel->points.size(), gen->plates() * gen->nodesPerPart());
    run.contactBulk = kytest::readBytes(dir + QStringLiteral("/cfem/MPC_plates_contact.bdf"));
    // outCFEM.dat: a header, then "C<id> Ux Uy Uz Rx Ry Rz" per point.
    QMap<QByteArray, QList<QByteArray>> rows;
    for (const QByteArray& line : kytest::readBytes(dir + QStringLiteral("/cfem/outCFEM.dat")).split('\n')) {
        const QList<QByteArray> w = line.trimmed().split(' ');
        if (w.size() == 7)
            rows.insert(w[0], w);
    }
    for (int p = 0; p < gen->plates(); ++p)
        for (int g = 0; g < gen->nodesPerPart(); ++g) {
            const QList<QByteArray> w = rows.value(QByteArray("C") + QByteArray::number(gen->nodeId(p, g)));
            EXPECT_EQ(w.size(), 7) << "no row for part " << p << " node " << g;
            run.uz.push_back(w.size() == 7 ? w[3].toDouble() : 0.0);
            run.inPlane.push_back(w.size() == 7 ? std::fabs(w[1].toDouble()) + std::fabs(w[2].toDouble()) : 0.0);
            // "n/a" reads as NaN: no rotation is never 0.
            bool ok[3] = {false, false, false};
            run.rx.push_back(w.size() == 7 ? w[4].toDouble(&ok[0]) : 0.0);
            run.ry.push_back(w.size() == 7 ? w[5].toDouble(&ok[1]) : 0.0);
            run.rz.push_back(w.size() == 7 ? w[6].toDouble(&ok[2]) : 0.0);
            EXPECT_TRUE(ok[0] && ok[1] && ok[2]) << "rotation of part " << p << " node " << g << " not available";
        }
    return run;
}

double peakOf(const std::vector<double>& v)
{
    double peak = 0;
    for (double x : v)
        peak = std::max(peak, std::fabs(x));
    return peak;
}

// Shells of half a contact spacing against finite differences of half a
// spacing: both within a few per cent of the continuous plate.
const double kDiscretisation = 0.03;
// Rotations as differences of the shells' deflection against the slopes of
// the continuous thin plate (the thickest plates, 5 mm over 84 mm, differ by
// almost 4 % through their shear).
const double kSlopes = 0.05;

struct GeneratedCase {
    const char* tag;
    QStringList args;
};

// uz of the run against the reference at every contact node of every plate,
// within the discretisation difference; returns the largest difference as a
// fraction of the peak deflection.
double compareWithReference(const CouplingRun& run, const std::vector<double>& ref, int nodesPerPart)
{
    const double peak = peakOf(ref);
    double largest = 0;
    for (size_t k = 0; k < ref.size(); ++k) {
        largest = std::max(largest, std::fabs(run.uz[k] - ref[k]) / peak);
        EXPECT_NEAR(run.uz[k], ref[k], kDiscretisation * peak) << "part " << k / size_t(nodesPerPart) << " node "
                                                                << k % size_t(nodesPerPart);
    }
    return largest;
}

// The slopes (dw/dx, dw/dy) at a contact node of a free plate of the --cfem
// model under its own weight: Navier's series of the simply supported plate
// for the nodal forces the model puts on its inner grids (its edge grids'
// shares go into the supports), in single sums since every force is the same.
void navierSlopes(const kyGenProject& gen, int part, int grid, double* dx, double* dy)
{
    const kyGenOptions& o = gen.options();
    const double pi = 3.14159265358979323846;
    const double he = o.spacing / 2, t = o.thicknessOf(part);
    const int cx = 2 * (o.nx - 1 + 2 * o.margin), cy = 2 * (o.ny - 1 + 2 * o.margin);
    const double a = cx * he, b = cy * he;
    const double D = kyGenProject::youngModulus * t * t * t / (12 * (1 - kyGenProject::poissonRatio * kyGenProject::poissonRatio));
    const double force = -kyGenProject::weightDensity * t * he * he;
    const double x = gen.nodeX(grid) + o.margin * o.spacing, y = gen.nodeY(grid) + o.margin * o.spacing;
    const int terms = 200;
    std::vector<double> sx(terms + 1, 0.0), sy(terms + 1, 0.0);
    for (int m = 1; m <= terms; ++m) {
        for (int i = 1; i < cx; ++i)
            sx[size_t(m)] += std::sin(m * pi * i * he / a);
        for (int j = 1; j < cy; ++j)
            sy[size_t(m)] += std::sin(m * pi * j * he / b);
    }
    double gx = 0, gy = 0;
    for (int m = 1; m <= terms; ++m)
        for (int k = 1; k <= terms; ++k) {
            const double q = double(m * m) / (a * a) + double(k * k) / (b * b);
            const double c = sx[size_t(m)] * sy[size_t(k)] / (q * q);
            gx += c * (m * pi / a) * std::cos(m * pi * x / a) * std::sin(k * pi * y / b);
            gy += c * std::sin(m * pi * x / a) * (k * pi / b) * std::cos(k * pi * y / b);
        }
    *dx = 4 * force / (std::pow(pi, 4) * a * b * D) * gx;
    *dy = 4 * force / (std::pow(pi, 4) * a * b * D) * gy;
}

// Free plates, each under its own weight alone: every contact node of every
// plate against the generator's plate model, and its rotations (R1 = dw/dy,
// R2 = -dw/dx, no drilling) against the slopes of plate theory.
TEST(CfemGenerated, FreePlatesDeflectAsTheGeneratorsPlateModel)
{
    if (!haveSolver())
        GTEST_SKIP() << "the solver program or CalculiX is not there";
    const GeneratedCase cases[] = {
        {"cfemTwoPlates", {QStringLiteral("--grid=5x4")}},
        {"cfemThreePlates", {QStringLiteral("--grid=4x4"), QStringLiteral("--plates=3"), QStringLiteral("--spacing=12")}},
        {"cfemDefault", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        std::unique_ptr<kyGenProject> gen;
        std::vector<Tie> ties;
        const CouplingRun run = runCoupling(QLatin1String(c.tag), c.args, gen, [](const kyGenProject&, const Tie&) { return false; }, &ties);
        ASSERT_EQ(run.uz.size(), size_t(gen->plates() * gen->nodesPerPart()));
        EXPECT_TRUE(run.contactBulk.isEmpty()) << "no pair is closed: no contact bulk data";
        const std::vector<double> ref = stackedPlates(*gen, {});
        const double peak = peakOf(ref);
        const double largest = compareWithReference(run, ref, gen->nodesPerPart());
        for (double d : run.inPlane)
            EXPECT_LT(d, 1e-3 * peak) << "no in-plane motion";
        std::printf("[ figures  ] %s: largest difference to the plate model %.2f %% of the peak deflection %.4g mm\n",
                    c.tag, 100 * largest, peak);
        const int n = gen->nodesPerPart();
        for (int p = 0; p < gen->plates(); ++p) {
            std::vector<double> dx(size_t(n), 0.0), dy(size_t(n), 0.0);
            double peakSlope = 0, worst = 0;
            for (int g = 0; g < n; ++g) {
                navierSlopes(*gen, p, g, &dx[size_t(g)], &dy[size_t(g)]);
                peakSlope = std::max({peakSlope, std::fabs(dx[size_t(g)]), std::fabs(dy[size_t(g)])});
            }
            for (int g = 0; g < n; ++g) {
                const size_t k = size_t(p * n + g);
                worst = std::max({worst, std::fabs(run.rx[k] - dy[size_t(g)]), std::fabs(run.ry[k] + dx[size_t(g)])});
                EXPECT_NEAR(run.rx[k], dy[size_t(g)], kSlopes * peakSlope) << "part " << p << " node " << g;
                EXPECT_NEAR(run.ry[k], -dx[size_t(g)], kSlopes * peakSlope) << "part " << p << " node " << g;
                EXPECT_LT(std::fabs(run.rz[k]), 1e-3 * peakSlope) << "part " << p << " node " << g;
            }
            std::printf("[ figures  ] %s part %d: rotations within %.2f %% of the peak slope %.4g rad of plate theory\n",
                        c.tag, p, 100 * worst / peakSlope, peakSlope);
        }
    }
}

// Contact pairs closed in a checkerboard over the nodes (every layer pair):
// the run's contact bulk data ties them, the solver holds each tied pair at
// its initial gap, and the plates deflect as the generator's model of the
// stacked plates with the same ties.
TEST(CfemGenerated, ContactTiesHoldTheInitialGapAsTheStackedPlateModel)
{
    if (!haveSolver())
        GTEST_SKIP() << "the solver program or CalculiX is not there";
    const GeneratedCase cases[] = {
        {"cfemTiedTwoPlates", {QStringLiteral("--grid=5x4")}},
        {"cfemTiedThreePlates", {QStringLiteral("--grid=4x4"), QStringLiteral("--plates=3"), QStringLiteral("--spacing=12")}},
        // Tied to a fixed part: the tie's first grid is held, so the solver
        // eliminates the other one.
        {"cfemTiedToFixed", {QStringLiteral("--grid=4x3"), QStringLiteral("--fixed=0")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        std::unique_ptr<kyGenProject> gen;
        std::vector<Tie> ties;
        auto checkerboard = [](const kyGenProject& p, const Tie& t) {
            return (t.grid % p.nx() + t.grid / p.nx() + t.part) % 2 == 0;
        };
        const CouplingRun run = runCoupling(QLatin1String(c.tag), c.args, gen, checkerboard, &ties);
        ASSERT_EQ(run.uz.size(), size_t(gen->plates() * gen->nodesPerPart()));
        ASSERT_FALSE(ties.empty());
        EXPECT_EQ(run.contactBulk.count("\nMPC     "), int(ties.size())) << "one tie per closed pair";
        const int n = gen->nodesPerPart();
        const std::vector<double> ref = stackedPlates(*gen, ties);
        const double peak = peakOf(ref);
        // The tie itself: the lower node's uz less the upper one's is the
        // initial gap, whatever the mesh.
        for (const Tie& t : ties) {
            const double g0 = gen->initialGap(t.part, t.grid);
            const double rel = run.uz[size_t(t.part * n + t.grid)] - run.uz[size_t((t.part + 1) * n + t.grid)];
            EXPECT_NEAR(rel, g0, 1e-5 * peak + 1e-5 * std::fabs(g0)) << "tie at part " << t.part << " node " << t.grid;
        }
        const double largest = compareWithReference(run, ref, n);
        std::printf("[ figures  ] %s (%d ties): largest difference to the stacked plate model %.2f %% of the peak "
                    "deflection %.4g mm\n",
                    c.tag, int(ties.size()), 100 * largest, peak);
    }
}

} // namespace
