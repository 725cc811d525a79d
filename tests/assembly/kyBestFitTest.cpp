// Best fit on generated projects: the fit of measurements that are the
// nominal points moved rigidly with a known gap field, the reset of the
// initial gap from it and a Calculate against the generator's reference,
// failed reads that change nothing, and the measurement import into a file.

#ifdef KYLN_HAVE_PROJGEN

#include "kyGenReference.h"
#include "kyGenTestSupport.h"
#include "kyTestEnv.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyErrorTexts.h"
#include "common/kySessionLog.h"
#include "gaps/kyBestFitFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace {

struct Opened {
    std::unique_ptr<kyGenProject> gen;
    std::unique_ptr<kyNetScene> scene;
    QString dir;
};

Opened openGenerated(const QString& tag, const QStringList& args)
{
    Opened o;
    o.gen = kytest::generateProject(tag, args, o.dir);
    if (!o.gen)
        return o;
    o.scene = std::make_unique<kyNetScene>(nullptr);
    setErrorDetail(QString());
    const int code = o.scene->openProject(o.dir + "/proj.kvr");
    EXPECT_EQ(code, 0) << errorDetail.toStdString();
    if (code != 0)
        o.scene.reset();
    else if (o.scene->netSet)
        o.scene->netSet->dataFolder = o.dir;
    return o;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray num(double v)
{
    return QByteArray::number(v, 'g', 9);
}

// A rigid motion: rotation about a fixed axis, then a shift.
struct Motion {
    double r[9];
    kyV3d shift{5.0f, -3.0f, 2.0f};
    Motion()
    {
        const double a = 0.3;
        double k[3] = {1, 2, 3};
        const double l = std::sqrt(14.0);
        for (double& c : k)
            c /= l;
        const double c = std::cos(a), s = std::sin(a), t = 1 - c;
        const double m[9] = {t * k[0] * k[0] + c,        t * k[0] * k[1] - s * k[2], t * k[0] * k[2] + s * k[1],
                             t * k[0] * k[1] + s * k[2], t * k[1] * k[1] + c,        t * k[1] * k[2] - s * k[0],
                             t * k[0] * k[2] - s * k[1], t * k[1] * k[2] + s * k[0], t * k[2] * k[2] + c};
        std::copy(m, m + 9, r);
    }
    void rotate(const double in[3], double out[3]) const
    {
        for (int i = 0; i < 3; ++i)
            out[i] = r[3 * i] * in[0] + r[3 * i + 1] * in[1] + r[3 * i + 2] * in[2];
    }
};

// Best-fit data over the part-0 nodes of a generated grid: every node a
// best-fit point, the cell centres additional points, the grid cells the
// quadrangles of both kinds. The measurements are the nominal points moved
// by the motion, the joined points lying gapAt(grid) below the pivot points
// along the node normal.
struct BestFitData {
    QByteArray pattern, measurements;
    QVector<int> nodes;       // scene node per best-fit point
    QVector<kyV3d> centres;   // the additional points
};

BestFitData makeData(const kyGenProject& gen, const kyNetScene& scene, const std::function<double(int)>& gapAt,
                     bool scaledNormals)
{
    BestFitData d;
    const int nx = gen.nx(), ny = gen.ny();
    const Motion motion;
    QByteArray points, pivot, joined;
    for (int grid = 0; grid < nx * ny; ++grid) {
        const int node = scene.complexNodeIndex(0, gen.nodeId(0, grid));
        d.nodes.append(node);
        const kyComplexNode& n = scene.complexNodes.at(node);
        points += QByteArray::number(grid + 1) + " " + num(n.position.x) + " " + num(n.position.y) + " "
                  + num(n.position.z) + " N" + QByteArray::number(grid) + "\r\n";
        const double g = gapAt(grid);
        const double p[3] = {n.position.x, n.position.y, n.position.z};
        const double q[3] = {p[0] - g * n.normal.x, p[1] - g * n.normal.y, p[2] - g * n.normal.z};
        const double nn[3] = {n.normal.x * (scaledNormals ? 3.0 : 1.0), n.normal.y * (scaledNormals ? 3.0 : 1.0),
                              n.normal.z * (scaledNormals ? 3.0 : 1.0)};
        double mp[3], mq[3], mn[3];
        motion.rotate(p, mp);
        motion.rotate(q, mq);
        motion.rotate(nn, mn);
        const double t[3] = {motion.shift.x, motion.shift.y, motion.shift.z};
        pivot += QByteArray::number(grid + 1) + " " + num(mp[0] + t[0]) + " " + num(mp[1] + t[1]) + " "
                 + num(mp[2] + t[2]) + " " + num(mn[0]) + " " + num(mn[1]) + " " + num(mn[2]) + " N"
                 + QByteArray::number(grid) + "\r\n";
        joined += QByteArray::number(nx * ny + grid + 1) + " " + num(mq[0] + t[0]) + " " + num(mq[1] + t[1]) + " "
                  + num(mq[2] + t[2]) + " N" + QByteArray::number(grid) + "\r\n";
    }
    QByteArray quads, extra;
    int cells = 0;
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            const int a = j * nx + i + 1;
            quads += QByteArray::number(a) + " " + QByteArray::number(a + 1) + " " + QByteArray::number(a + 1 + nx)
                     + " " + QByteArray::number(a + nx) + "\r\n";
            kyV3d c;
            for (int k : {a, a + 1, a + 1 + nx, a + nx})
                c = c + scene.complexNodes.at(d.nodes.at(k - 1)).position * 0.25f;
            d.centres.append(c);
            extra += QByteArray::number(nx * ny + cells + 1) + " " + num(c.x) + " " + num(c.y) + " " + num(c.z)
                     + " C" + QByteArray::number(cells) + "\r\n";
            ++cells;
        }
    d.pattern = "part_ID = 0\r\nnumBestFitNodes = " + QByteArray::number(nx * ny) + "\r\n n x y z name\r\n" + points
                + "numAddNodes = " + QByteArray::number(cells) + "\r\n n x y z name\r\n" + extra
                + "QuadranglesBF = " + QByteArray::number(cells) + "\r\n" + quads
                + "QuadranglesAdd = " + QByteArray::number(cells) + "\r\n" + quads;
    d.measurements = "part_ID = 0\r\npivotPartNodes = " + QByteArray::number(nx * ny) + "\r\n header\r\n" + pivot
                     + "part_ID = 1\r\njoinedPartNodes = " + QByteArray::number(nx * ny) + "\r\n header\r\n"
                     + joined;
    return d;
}

// The gap record of every sub-area's pair of parts 0 and 1, with the
// position of its part-0 node.
struct Pair {
    int area, record;
    kyV3d at;
};
QVector<Pair> pairs01(const kyNetScene& scene)
{
    QVector<Pair> out;
    for (int f = 0; f < scene.subAreas.size(); ++f) {
        const kySubArea& s = scene.subAreas.at(f);
        for (int l = 0; l + 1 < s.nodes.size(); ++l) {
            const int a = s.nodes.at(l), b = s.nodes.at(l + 1);
            if (a < 0 || b < 0)
                continue;
            const int pa = scene.complexNodes.at(a).partIndex, pb = scene.complexNodes.at(b).partIndex;
            if ((pa == 0 && pb == 1) || (pa == 1 && pb == 0))
                out.append({f, l, scene.complexNodes.at(pa == 0 ? a : b).position});
        }
    }
    return out;
}

// Reads pattern and measurements as the main window does, then fits.
void loadAndFit(kyNetScene& scene, const BestFitData& d, const QString& dir)
{
    writeFile(dir + "/m.bfp", d.pattern);
    writeFile(dir + "/m.bfm", d.measurements);
    int line = 0;
    ASSERT_EQ(scene.readBestFitPattern(dir + "/m.bfp", &line), 0) << line;
    scene.copyBestFitPatternNodes();
    ASSERT_EQ(scene.readBestFitMeasurements(dir + "/m.bfm", &line), 0) << line;
    ASSERT_TRUE(scene.generateBestFitGap(dir + "/m.bfm"));
}

} // namespace

// The fit recovers a bilinear gap field from measurements moved by a rigid
// motion, at the best-fit points and (interpolated) at the additional ones;
// every point gets the bulk-data id of its node; the reset stores the
// negated gaps at the layer pairs of the two parts and nowhere else.
TEST(BestFit, FitAndResetRecoverAKnownGapFieldUnderARigidMotion)
{
    Opened o = openGenerated("bf_field", {"--grid=6x5", "--plates=3"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    auto field = [](const kyV3d& p) { return 0.1 + 0.002 * p.x - 0.001 * p.y + 1e-5 * p.x * p.y; };
    QVector<kyV3d> positions;
    for (int grid = 0; grid < o.gen->nx() * o.gen->ny(); ++grid)
        positions.append(scene.complexNodes.at(scene.complexNodeIndex(0, o.gen->nodeId(0, grid))).position);
    const BestFitData d = makeData(*o.gen, scene, [&](int grid) { return field(positions.at(grid)); }, true);
    QVector<float> before;
    for (const kySubArea& s : scene.subAreas)
        for (const kyLayerGap& g : s.gaps)
            before.append(g.initialGap);
    ASSERT_TRUE(QDir().mkpath(o.dir + "/BestFit"));
    loadAndFit(scene, d, o.dir);

    float scale = 0.0f;
    for (const kyV3d& p : positions)
        scale = std::max({scale, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    const double tolerance = 1e-6 * (scale + 10.0);
    const int n = d.nodes.size();
    ASSERT_EQ(scene.bestFitPoints.size(), n + d.centres.size());
    for (int j = 0; j < n; ++j) {
        EXPECT_NEAR(scene.bestFitPoints.at(j).gap, field(positions.at(j)), tolerance) << j;
        EXPECT_EQ(scene.bestFitPoints.at(j).nodeID, scene.complexNodes.at(d.nodes.at(j)).nodeId) << j;
    }
    for (int c = 0; c < d.centres.size(); ++c) {
        const kyBestFitPoint& p = scene.bestFitPoints.at(n + c);
        EXPECT_NEAR(p.gap, field(d.centres.at(c)), tolerance) << "centre " << c;
        // Not on a node: the nearest node's id (never a list position).
        EXPECT_TRUE(std::any_of(scene.complexNodes.begin(), scene.complexNodes.end(),
                                [&p](const kyComplexNode& c) { return c.nodeId == p.nodeID; }))
            << p.nodeID;
    }
    // The gap file reads back to the same table.
    const QByteArray written = readFile(o.dir + "/m.bfg");
    ASSERT_FALSE(written.isEmpty());
    kyBestFitFile back;
    ASSERT_EQ(back.parseGap(written), kyBestFitFile::Ok);
    ASSERT_EQ(back.points.size(), scene.bestFitPoints.size());
    EXPECT_EQ(back.points.at(3).nodeID, scene.bestFitPoints.at(3).nodeID);

    scene.calcOutdated = false;
    EXPECT_EQ(scene.resetGapWithBestFit(), 0);
    EXPECT_TRUE(scene.calcOutdated);
    const QVector<Pair> touched = pairs01(scene);
    ASSERT_FALSE(touched.isEmpty());
    for (const Pair& p : touched) {
        const kyLayerGap& g = scene.subAreas.at(p.area).gaps.at(p.record);
        EXPECT_NEAR(g.initialGap, -field(p.at), tolerance) << p.area;
        EXPECT_EQ(g.gap, -1.0f);
    }
    // Pairs with part 2 keep their gaps.
    int k = 0;
    for (int f = 0; f < scene.subAreas.size(); ++f)
        for (int l = 0; l < scene.subAreas.at(f).gaps.size(); ++l, ++k) {
            bool isTouched = false;
            for (const Pair& p : touched)
                isTouched = isTouched || (p.area == f && p.record == l);
            if (!isTouched) {
                EXPECT_EQ(scene.subAreas.at(f).gaps.at(l).initialGap, before.at(k)) << f << " " << l;
            }
        }
    EXPECT_TRUE(QFile::exists(o.dir + "/BestFit/BestFit_initgap0.dat"));
}

// With the generator's own gap field measured (the reset stores the negated
// fit), the initial gaps the reset writes are the generator's (within 1e-6
// of the coordinates, which reach 100 mm), and a Calculate then matches the
// generator's reference solution (the gaps carry single-precision rounding,
// so the displacements agree to 1e-5 of their largest).
TEST(BestFit, ResetGapsGiveTheReferenceSolution)
{
    Opened o = openGenerated("bf_reference", {"--grid=6x5", "--seed=7"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    ASSERT_EQ(scene.readStages(o.dir + "/proj_stages.bin"), 0);
    QHash<int, float> generated; // by part-0 node
    for (const Pair& p : pairs01(scene)) {
        const kySubArea& s = scene.subAreas.at(p.area);
        const int node = scene.complexNodes.at(s.nodes.at(p.record)).partIndex == 0 ? s.nodes.at(p.record)
                                                                                    : s.nodes.at(p.record + 1);
        generated.insert(node, s.gaps.at(p.record).initialGap);
    }
    QVector<int> nodeOfGrid;
    for (int grid = 0; grid < o.gen->nx() * o.gen->ny(); ++grid)
        nodeOfGrid.append(scene.complexNodeIndex(0, o.gen->nodeId(0, grid)));
    const BestFitData d =
        makeData(*o.gen, scene, [&](int grid) { return -double(generated.value(nodeOfGrid.at(grid))); }, false);
    for (kySubArea& s : scene.subAreas)
        for (kyLayerGap& g : s.gaps)
            g.initialGap = 0.77f;
    loadAndFit(scene, d, o.dir);
    EXPECT_EQ(scene.resetGapWithBestFit(), 0);
    for (const Pair& p : pairs01(scene)) {
        const kySubArea& s = scene.subAreas.at(p.area);
        const int node = scene.complexNodes.at(s.nodes.at(p.record)).partIndex == 0 ? s.nodes.at(p.record)
                                                                                    : s.nodes.at(p.record + 1);
        EXPECT_NEAR(s.gaps.at(p.record).initialGap, generated.value(node), 1e-6 * 100.0) << p.area;
    }

    kyGenReference ref(*o.gen);
    QString error;
    ASSERT_TRUE(ref.solve(&error)) << error.toStdString();
    ASSERT_TRUE(scene.netSet->computeNets()) << scene.netSet->lastMessage.toStdString();
    kyCalcNet* net = scene.netSet->netByIndex(0);
    const QVector<int> unknowns = net->getDofNodes(false);
    ASSERT_EQ(unknowns.size(), ref.unknowns());
    double xs = 1e-12;
    for (double x : ref.displacement())
        xs = std::max(xs, std::fabs(x));
    for (int u = 0; u < unknowns.size(); ++u) {
        const kyComplexNode& node = scene.complexNodes.at(unknowns.at(u));
        EXPECT_NEAR(node.displacement.dot(node.normal), ref.displacement()[u], 1e-5 * xs) << "unknown " << u;
    }
}

// A zero pivot normal gives the gap 0; an additional point whose quadrangle
// is degenerate gets the missing value -5000 and is logged, and the reset
// leaves the pairs it would need it for unchanged and counts them.
TEST(BestFit, MissingValuesAreStoredAsMissingAndReported)
{
    Opened o = openGenerated("bf_missing", {"--grid=4x3"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    BestFitData d = makeData(*o.gen, scene, [](int) { return 0.25; }, false);
    // Point 1 has no normal.
    const int at = d.measurements.indexOf("\r\n1 ") + 2;
    const int end = d.measurements.indexOf(" N0\r\n", at);
    QList<QByteArray> v = d.measurements.mid(at, end - at).split(' ');
    v[4] = v[5] = v[6] = "0";
    d.measurements = d.measurements.left(at) + v.join(' ') + d.measurements.mid(end);
    loadAndFit(scene, d, o.dir);
    EXPECT_EQ(scene.bestFitPoints.at(0).gap, 0.0f);
    EXPECT_NEAR(scene.bestFitPoints.at(1).gap, 0.25f, 1e-4f);

    // Fold the first quadrangle onto its first edge: its additional
    // point and the pairs it holds get no value.
    sessionLog.setFolder(kytest::freshDir("bf_missing_log"));
    const int n = d.nodes.size();
    const std::array<int, 4> q = scene.bestFitQuadrangles.at(0);
    scene.bestFitPoints[q[2] - 1].position = scene.bestFitPoints.at(q[1] - 1).position;
    scene.bestFitPoints[q[3] - 1].position = scene.bestFitPoints.at(q[0] - 1).position;
    const QVector<kySubArea> before = scene.subAreas;
    ASSERT_TRUE(scene.generateBestFitGap(o.dir + "/m.bfm"));
    EXPECT_EQ(scene.bestFitPoints.at(n).gap, -5000.0f);
    const QByteArray log = readFile(sessionLog.getFilePath());
    EXPECT_TRUE(log.contains("-5000")) << log.constData();
    scene.bestFitQuadrangles.resize(1);
    scene.bestFitQuadrangleCount = 1;
    scene.additionalQuadrangleCount = 0;
    const int unchanged = scene.resetGapWithBestFit();
    EXPECT_EQ(unchanged, pairs01(scene).size());
    for (int f = 0; f < scene.subAreas.size(); ++f)
        for (int l = 0; l < scene.subAreas.at(f).gaps.size(); ++l)
            EXPECT_EQ(scene.subAreas.at(f).gaps.at(l).initialGap, before.at(f).gaps.at(l).initialGap);

    // Without the joined records there is nothing to fit.
    scene.bestFitMeasurements.resize(n);
    EXPECT_FALSE(scene.generateBestFitGap(o.dir + "/m.bfm"));
}

// Refused files change nothing; gap values fill only the rows they give.
TEST(BestFit, FailedReadsChangeNothing)
{
    Opened o = openGenerated("bf_reads", {"--grid=4x3"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    const BestFitData d = makeData(*o.gen, scene, [](int) { return 0.1; }, false);
    loadAndFit(scene, d, o.dir);
    const QByteArray gapFile = readFile(o.dir + "/m.bfg");
    auto snapshot = [&]() {
        QByteArray text = kyBestFitFile::gapText(scene.bestFitPoints, scene.bestFitPartIds, scene.bestFitQuadrangles,
                                                 scene.bestFitNodeCount, scene.additionalNodeCount,
                                                 scene.bestFitQuadrangleCount, scene.additionalQuadrangleCount);
        return text + QByteArray::number(scene.bestFitMeasurements.size())
               + QByteArray::number(scene.bestFitPatternPoints.size());
    };
    const QByteArray start = snapshot();
    const QString bad = o.dir + "/bad.txt";
    writeFile(bad, "numBestFitNodes = 4\r\n n\r\n1 0 0\r\n2 0 0 0\r\n3 0 0 0\r\n4 0 0 0\r\n");
    int line = 0;
    EXPECT_EQ(scene.readBestFitPattern(bad, &line), kyBestFitFile::FormatError);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(scene.readBestFitGap(bad, &line), kyBestFitFile::FormatError);
    writeFile(o.dir + "/bad.bfm", "pivotPartNodes = 3\r\n");
    EXPECT_EQ(scene.readBestFitMeasurements(o.dir + "/bad.bfm", &line), kyBestFitFile::FormatError);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(scene.readBestFitPattern(o.dir + "/none.bfp"), kyBestFitFile::CannotOpen);
    EXPECT_EQ(scene.readBestFitGap(o.dir + "/none.bfg"), kyBestFitFile::CannotOpen);
    writeFile(bad, gapFile + "  99  1  0  0  0  0.5   extra\r\n");
    EXPECT_EQ(scene.readBestFitGapValues(bad, &line), kyBestFitFile::FormatError);
    EXPECT_EQ(snapshot(), start);

    // A gap file of fewer rows changes only the first entries.
    writeFile(bad, " partsIndex = 0  1\r\n  1  7  0  0  0  0.5   a\r\n  2  7  0  0  0  0.75   b\r\n");
    const float third = scene.bestFitPoints.at(2).gap;
    ASSERT_EQ(scene.readBestFitGapValues(bad), kyBestFitFile::Ok);
    EXPECT_EQ(scene.bestFitPoints.at(0).gap, 0.5f);
    EXPECT_EQ(scene.bestFitPoints.at(1).gap, 0.75f);
    EXPECT_EQ(scene.bestFitPoints.at(2).gap, third);
    EXPECT_EQ(scene.bestFitPoints.at(0).nodeID, scene.complexNodes.at(d.nodes.at(0)).nodeId);

    scene.clearBestFitData();
    EXPECT_EQ(scene.readBestFitGapValues(o.dir + "/m.bfg"), kyBestFitFile::NoTable);
    EXPECT_EQ(scene.fillBestFitData(o.dir + "/m.bfm", o.dir + "/out.bfm", "", ""), kyBestFitFile::NoTable);
    ASSERT_EQ(scene.readBestFitGap(o.dir + "/m.bfg"), kyBestFitFile::Ok);
    EXPECT_EQ(scene.bestFitPoints.size(), d.nodes.size() + d.centres.size());
    EXPECT_FALSE(scene.bestFitPatternLoaded);
}

// The import writes its output whole or not at all.
TEST(BestFit, ImportWritesTheOutputWholeOrNotAtAll)
{
    Opened o = openGenerated("bf_import", {"--grid=4x3"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    const BestFitData d = makeData(*o.gen, scene, [](int) { return 0.1; }, false);
    writeFile(o.dir + "/m.bfp", d.pattern);
    ASSERT_EQ(scene.readBestFitPattern(o.dir + "/m.bfp"), 0);
    scene.copyBestFitPatternNodes();
    const int n = d.nodes.size();
    QByteArray templ = "pivotPartNodes = " + QByteArray::number(n) + "\r\n header\r\n";
    QByteArray cwb, owb;
    for (int i = 0; i < n; ++i) {
        templ += QByteArray::number(i + 1) + " 0 0 0 0 0 1 N" + QByteArray::number(i) + "\r\n";
        cwb += "\"N" + QByteArray::number(i) + "\",a,b,c,d,e," + QByteArray::number(i) + ",2,3,f,g,h,0,0,1,i,j\r\n";
    }
    templ += "joinedPartNodes = " + QByteArray::number(n) + "\r\n header\r\n";
    for (int i = 0; i < n; ++i) {
        templ += QByteArray::number(n + i + 1) + " 0 0 0 N" + QByteArray::number(i) + "\r\n";
        owb += "N" + QByteArray::number(i) + "," + QByteArray::number(i) + ",2,2.5\r\n";
    }
    const QString t = o.dir + "/m_left.bfm";
    writeFile(t, templ);
    const QString out = o.dir + "/proj_upper_left.bfm";
    ASSERT_EQ(scene.fillBestFitData(t, out, cwb, owb), 0);
    ASSERT_EQ(scene.readBestFitMeasurements(out), 0);
    ASSERT_EQ(scene.bestFitMeasurements.size(), 2 * n);
    EXPECT_EQ(scene.bestFitMeasurements.at(n - 1).position, kyV3d(float(n - 1), 2, 3));
    EXPECT_EQ(scene.bestFitMeasurements.at(2 * n - 1).position, kyV3d(float(n - 1), 2, 2.5f));
    ASSERT_TRUE(scene.generateBestFitGap(out));
    EXPECT_NEAR(scene.bestFitPoints.at(0).gap, 0.5f, 1e-6f);

    // A failing joined row leaves the previous output as it was.
    const QByteArray previous = readFile(out);
    EXPECT_EQ(scene.fillBestFitData(t, out, cwb, owb.left(owb.lastIndexOf("N"))), kyBestFitFile::FormatError);
    EXPECT_EQ(readFile(out), previous);
    EXPECT_EQ(scene.fillBestFitData(t, t, cwb, owb), kyBestFitFile::CannotOpen);
    EXPECT_EQ(scene.fillBestFitData(o.dir + "/none_left.bfm", out, cwb, owb), kyBestFitFile::CannotOpen);
}

#endif
