// The initial gap from the stencils on generated projects: interpolation
// onto the sub-areas against the generator's known field, the fill of pairs
// the stencils cannot reach, ".stg" files read and written, the three-point
// reset, stg data runs, the initial-gap files and gravity-load lists.

#ifdef KYLN_HAVE_PROJGEN

#include "kyGenTestSupport.h"
#include "kySceneFixture.h"
#include "kyTestEnv.h"

#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyErrorTexts.h"
#include "common/kyHeadlessServices.h"
#include "common/kyNumberText.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "gaps/kyGravityList.h"
#include "gaps/kyStencil.h"
#include "gaps/kyStgFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

struct Opened {
    std::unique_ptr<kyGenProject> gen;
    std::unique_ptr<kyNetScene> scene;
    QString dir;
};

// A generated project opened in a scene, without the generator's own
// stencils.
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
    if (code != 0) {
        o.scene.reset();
        return o;
    }
    qDeleteAll(o.scene->stencils);
    o.scene->stencils.clear();
    o.scene->stencilFlags.clear();
    return o;
}

QVector<float> initialGaps(const kyNetScene& scene)
{
    QVector<float> out;
    for (const kySubArea& s : scene.subAreas)
        for (const kyLayerGap& g : s.gaps)
            out.append(g.initialGap);
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    kytest::writeBytes(path, bytes);
}

QByteArray stgText(int partA, int partB, const QVector<kyV3d>& points, const QVector<float>& values,
                   const QVector<std::array<int, 4>>& quads, const QByteArray& header = "method = 0\r\nnumSlots = 1\r\n"
                                                                                           "numPoints = 0\r\n")
{
    QByteArray t = header;
    t += "slotParts1 = " + QByteArray::number(partA) + " " + QByteArray::number(partB) + "\r\n";
    t += "numStencilNodes = " + QByteArray::number(points.size()) + " : n nodeID x y z GAP point_name\r\n";
    for (int i = 0; i < points.size(); ++i)
        t += QByteArray::number(i + 1) + " 1 " + QByteArray::number(points.at(i).x) + " "
             + QByteArray::number(points.at(i).y) + " " + QByteArray::number(points.at(i).z) + " "
             + QByteArray::number(values.at(i)) + " P" + QByteArray::number(i + 1) + "\r\n";
    t += "NumQuadrangles = " + QByteArray::number(quads.size()) + "\r\n";
    for (const auto& q : quads)
        t += QByteArray::number(q[0]) + " " + QByteArray::number(q[1]) + " " + QByteArray::number(q[2]) + " "
             + QByteArray::number(q[3]) + "\r\n";
    return t;
}

} // namespace

// Stencils measured on the generator's known field, read from its ".stg"
// files and interpolated onto every sub-area by each method: the initial
// gaps equal the field at the nodes within the method's error. The nodes lie
// between the stencil points (13 columns against 9 points per side, 22.5 mm
// apart), so the errors are those of the methods: for the bilinear value
// h^2/8 max|F''| (about 2e-3 mm here), for the trigonometric fit the
// rounding of floats (the field is a polynomial of degree 2 and the fit of
// degree 4), for the natural splines (5/384) h^4 max|F''''| (about 1e-4 mm)
// and the spacing of the samples.
TEST(StencilGaps, InterpolatedGapsFollowTheKnownField)
{
    Opened o = openGenerated("field", {"--grid=13x7", "--plates=3", "--stencil-field"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    for (int q = 0; q < 2; ++q)
        ASSERT_EQ(scene.resetGapWithStencil(o.dir + "/" + o.gen->stencilFieldFile(q)), 0);
    ASSERT_EQ(scene.stencils.size(), 2);
    struct Kind {
        int type;
        float tolerance;
        float expectedLargest; // the largest error is at least this (the method is really used)
    };
    const Kind kinds[] = {{0, 2.5e-3f, 2e-4f}, {1, 3e-5f, 0.0f}, {2, 1e-4f, 0.0f}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        scene.interpolationType = k.type;
        unattendedPrompts().clearTranscript();
        scene.applyStencilInterpolation();
        EXPECT_TRUE(unattendedPrompts().transcript().isEmpty()) << "every stencil has its structures";
        scene.setCalcOutdated(false);
        ASSERT_EQ(scene.interpolateGapFromStencils(), 0);
        EXPECT_TRUE(scene.calcOutdated);
        float largest = 0.0f;
        int pairs = 0;
        for (const kySubArea& s : scene.subAreas)
            for (int g = 0; g + 1 < s.layerCount(); ++g) {
                const kyV3d x = scene.complexNodes.at(s.nodeAt(g)).position;
                const float expected = float(o.gen->stencilField(s.parts.at(g), x.x, x.y));
                const float error = std::fabs(s.gaps.at(g).initialGap - expected);
                ASSERT_LE(error, k.tolerance) << x.x << " " << x.y << " pair " << g;
                EXPECT_EQ(s.gaps.at(g).gap, -1.0f);
                largest = std::max(largest, error);
                ++pairs;
            }
        EXPECT_EQ(pairs, 13 * 7 * 2);
        EXPECT_GE(largest, k.expectedLargest);
    }
}

// Pairs outside every quadrangle take the inverse-square-distance mean of
// the three nearest nodes with a gap; with fewer than three such nodes the
// search ends, the pairs stay missing and the count is returned.
TEST(StencilGaps, FillsPairsTheStencilCannotReach)
{
    Opened o = openGenerated("fill", {"--tiny"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    // Nodes of part 0 at (0,0), (s,0), (0,s), (s,s); a quadrangle that holds
    // the first three and not the last.
    const float s = float(o.gen->options().spacing);
    const QVector<kyV3d> corners = {kyV3d(-1, -1, 0), kyV3d(s + 2, -1, 0), kyV3d(0.55f * s, 0.55f * s, 0),
                                    kyV3d(-1, s + 2, 0)};
    writeFile(o.dir + "/three.stg", stgText(0, 1, corners, {0.1f, 0.2f, 0.3f, 0.4f}, {{1, 2, 3, 4}}));
    ASSERT_EQ(scene.resetGapWithStencil(o.dir + "/three.stg"), 0);
    ASSERT_EQ(scene.interpolateGapFromStencils(), 0);
    // The three reached nodes' values and the fourth from them.
    float G[3] = {0, 0, 0};
    kyV3d P[3];
    int last = -1;
    int reached = 0;
    for (int i = 0; i < scene.subAreas.size(); ++i) {
        const kySubArea& a = scene.subAreas.at(i);
        const kyV3d x = scene.complexNodes.at(a.nodeAt(0)).position;
        if (x.x > 0.5f * s && x.y > 0.5f * s) {
            last = i;
            continue;
        }
        G[reached] = a.gaps.at(0).initialGap;
        P[reached++] = x;
    }
    ASSERT_EQ(reached, 3);
    ASSERT_GE(last, 0);
    const kyV3d X = scene.complexNodes.at(scene.subAreas.at(last).nodeAt(0)).position;
    double num = 0.0, den = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double d2 = double((X - P[i]).squaredLength());
        num += G[i] / d2;
        den += 1.0 / d2;
    }
    EXPECT_NEAR(scene.subAreas.at(last).gaps.at(0).initialGap, num / den, 1e-6);
    EXPECT_NE(G[0], G[1]);

    // A stencil that reaches two nodes only: the other two stay missing.
    sessionLog.setFolder(kytest::freshDir("fill-log"));
    const QVector<kyV3d> strip = {kyV3d(-1, -1, 0), kyV3d(s + 1, -1, 0), kyV3d(s + 1, 1, 0), kyV3d(-1, 1, 0)};
    writeFile(o.dir + "/two.stg", stgText(0, 1, strip, {0.1f, 0.2f, 0.3f, 0.4f}, {{1, 2, 3, 4}}));
    unattendedPrompts().queueAnswer(int(kyPromptService::Ok)); // rewrite the stencil
    ASSERT_EQ(scene.resetGapWithStencil(o.dir + "/two.stg"), 0);
    EXPECT_EQ(scene.interpolateGapFromStencils(), 2);
    int missing = 0;
    for (const kySubArea& a : scene.subAreas)
        missing += a.gaps.at(0).initialGap == kyStencil::missingGap;
    EXPECT_EQ(missing, 2);
    QFile log(sessionLog.getFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("2 layer pairs have no value (-5000)"));
}

// A stencil read from a ".stg" file and written back gives the same bytes
// when that file is read and written again; a second file for the same
// parts asks before it replaces the stencil.
TEST(StencilGaps, StgFilesReadAndWriteByteForByte)
{
    Opened o = openGenerated("stg-round", {"--grid=13x7", "--plates=3", "--stencil-field"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    ASSERT_EQ(scene.resetGapWithStencil(o.dir + "/" + o.gen->stencilFieldFile(0)), 0);
    ASSERT_EQ(scene.resetGapWithStencil(o.dir + "/" + o.gen->stencilFieldFile(1)), 0);
    const QString out = kytest::freshDir("stg-round-out");
    ASSERT_TRUE(scene.writeStencilTemplates(out + "/first.stg"));
    const QByteArray first01 = kytest::readBytes(out + "/first_0_1.stg");
    const QByteArray first12 = kytest::readBytes(out + "/first_1_2.stg");
    ASSERT_FALSE(first01.isEmpty());
    ASSERT_FALSE(first12.isEmpty());
    EXPECT_TRUE(first01.startsWith("method = 1\r\nnumSlots = 1\r\n"));
    // The generator's node ids come back as the bulk-data ids of the nearest
    // nodes of part A.
    EXPECT_TRUE(first01.contains("\r\n 1  1  0.000000e+00 0.000000e+00 0.000000e+00  0.2  \t A1\r\n"));

    kyNetScene again(nullptr);
    ASSERT_EQ(again.openProject(o.dir + "/proj.kvr"), 0);
    qDeleteAll(again.stencils);
    again.stencils.clear();
    again.stencilFlags.clear();
    ASSERT_EQ(again.resetGapWithStencil(out + "/first_0_1.stg"), 0);
    ASSERT_EQ(again.resetGapWithStencil(out + "/first_1_2.stg"), 0);
    ASSERT_TRUE(again.writeStencilTemplates(out + "/second"));
    EXPECT_EQ(kytest::readBytes(out + "/second_0_1.stg"), first01);
    EXPECT_EQ(kytest::readBytes(out + "/second_1_2.stg"), first12);

    // The same parts again: Cancel keeps the stencil, Ok rebuilds it.
    const QByteArray before = kyStencil::fileContent(again.stencils);
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(int(kyPromptService::Cancel));
    EXPECT_EQ(again.resetGapWithStencil(out + "/first_0_1.stg"), 0);
    EXPECT_EQ(kyStencil::fileContent(again.stencils), before);
    ASSERT_EQ(unattendedPrompts().transcript().size(), 1);
    EXPECT_EQ(unattendedPrompts().transcript().at(0),
              QStringLiteral("Read init gap stencil: Do you want to rewrite existing stencil?"));
    kyStgPoint p = again.stencils.at(0)->pointAt(0);
    p.value = 1.0f;
    again.stencils.at(0)->setPoint(0, p);
    unattendedPrompts().queueAnswer(int(kyPromptService::Ok));
    EXPECT_EQ(again.resetGapWithStencil(out + "/first_0_1.stg"), 0);
    EXPECT_EQ(again.stencils.size(), 2);
    EXPECT_EQ(kyStencil::fileContent(again.stencils), before);
}

// Files that break the format are refused with their code and line and
// leave the stencils and the reset points as they were.
TEST(StencilGaps, RefusedStgFilesChangeNothing)
{
    Opened o = openGenerated("stg-refused", {"--grid=5x4", "--plates=3", "--stencil-field"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    ASSERT_EQ(scene.resetGapWithStencil(o.dir + "/" + o.gen->stencilFieldFile(0)), 0);
    const QByteArray good = kytest::readBytes(o.dir + "/" + o.gen->stencilFieldFile(1));
    // A second block after a good one, so that nothing of a refused file may
    // stay half-applied.
    QByteArray twoBlocks = good;
    twoBlocks.replace("numSlots = 1", "numSlots = 2");
    twoBlocks += good.mid(good.indexOf("slotParts1")).replace("slotParts1 = 1 2", "slotParts2 = 0 2");
    struct Case {
        const char* what;
        QByteArray text;
        int result;
        int line;
    };
    const Case cases[] = {
        {"cut short", twoBlocks.left(twoBlocks.size() - 30), kyStgFile::FormatError, 0},
        {"a huge node count", QByteArray(twoBlocks).replace("numStencilNodes = 18", "numStencilNodes = 1999999999"),
         kyStgFile::FormatError, 0},
        {"no NumQuadrangles key", QByteArray(twoBlocks).replace("NumQuadrangles", "Quadrangles"),
         kyStgFile::FormatError, 0},
        {"a first line that fails", "method\r\n" + twoBlocks.mid(twoBlocks.indexOf("numSlots")), kyStgFile::FormatError,
         1},
        {"a reset point naming a part beyond the parts",
         QByteArray(twoBlocks).replace("numPoints = 0 : pivotPart slotPart x y z Nx Ny Nz",
                                       "numPoints = 1\r\npoint = 7 0 1 2 3"),
         kyStgFile::FormatError, 4},
        {"a block without master point", QByteArray(twoBlocks).replace("nodeID", "node"), kyStgFile::NoMasterPoint, 5},
    };
    scene.resetPoints = {kyResetPoint()};
    const QByteArray stencils = kyStencil::fileContent(scene.stencils);
    const QVector<float> gaps = initialGaps(scene);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(o.dir + "/bad.stg", c.text);
        int line = 0;
        EXPECT_EQ(scene.resetGapWithStencil(o.dir + "/bad.stg", &line), c.result);
        if (c.line > 0) {
            EXPECT_EQ(line, c.line);
        } else {
            EXPECT_GT(line, 0);
        }
        EXPECT_EQ(kyStencil::fileContent(scene.stencils), stencils);
        EXPECT_EQ(scene.stencilFlags.size(), 1);
        EXPECT_EQ(scene.resetPoints.size(), 1);
        EXPECT_EQ(initialGaps(scene), gaps);
    }
    EXPECT_EQ(scene.resetGapWithStencil(o.dir + "/none.stg"), kyStgFile::CannotOpen);
    writeFile(o.dir + "/two.stg", twoBlocks);
    EXPECT_EQ(scene.resetGapWithStencil(o.dir + "/two.stg"), 0);
    EXPECT_EQ(scene.stencils.size(), 3);
}

namespace {

// The rotation by angle about the unit axis, in double (Rodrigues).
kyV3d rotated(const kyV3d& p, const kyV3d& centre, const kyV3d& axis, double angle)
{
    const double x = p.x - centre.x, y = p.y - centre.y, z = p.z - centre.z;
    const double kx = axis.x, ky = axis.y, kz = axis.z;
    const double c = std::cos(angle), s = std::sin(angle);
    const double dot = kx * x + ky * y + kz * z;
    const double cx = ky * z - kz * y, cy = kz * x - kx * z, cz = kx * y - ky * x;
    return kyV3d(float(x * c + cx * s + kx * dot * (1 - c) + centre.x),
                 float(y * c + cy * s + ky * dot * (1 - c) + centre.y),
                 float(z * c + cz * s + kz * dot * (1 - c) + centre.z));
}

// The node of part 1 at grid column i and row j of a generated project.
int pivotNode(const kyNetScene& scene, const kyGenProject& gen, int i, int j)
{
    return scene.complexNodeIndex(1, gen.nodeId(1, j * gen.nx() + i));
}

// The first gap record, from the top layer pair down, of the net's
// sub-areas of id 0 that joins the nodes with these ids: its initial gap and
// its nodes' displacements along their normals, as the scene holds them.
bool pairOfNet(const kyNetScene& scene, int net, int id1, int id2, float& gap, double& dA, double& dB)
{
    const kyCalcNet* n = scene.netSet ? scene.netSet->netByIndex(net) : nullptr;
    for (int i = 0; n && i < n->subAreaCount(); ++i) {
        const kySubArea& s = scene.subAreas.at(n->subAreaIndex(i));
        for (int j = s.gaps.size() - 1; s.id == 0 && j >= 0; --j) {
            const kyComplexNode& a = scene.complexNodes.at(s.gaps.at(j).node1);
            const kyComplexNode& b = scene.complexNodes.at(s.gaps.at(j).node2);
            if (a.nodeId == id1 && b.nodeId == id2) {
                gap = s.gaps.at(j).initialGap;
                dA = double(a.normal.dot(a.displacement));
                dB = double(b.normal.dot(b.displacement));
                return true;
            }
        }
    }
    return false;
}

} // namespace

// The three-point reset on a stack of three plates, part 1 the pivot part
// between the slot parts 0 and 2. Points already on their targets change
// nothing; points moved off them by a rigid motion of the pivot part give
// the gaps of that motion undone: a shift along the normal moves the gap
// from one side to the other, a turn (either way) changes the gaps by the
// turn of each node, computed here independently.
TEST(ThreePointReset, MovesThePivotPartRigidly)
{
    Opened o = openGenerated("three-point", {"--grid=9x7", "--plates=3"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    const int nodes[3] = {pivotNode(scene, *o.gen, 1, 1), pivotNode(scene, *o.gen, 7, 2), pivotNode(scene, *o.gen, 3, 5)};
    const int slotPart[3] = {0, 2, 0};
    kyV3d targets[3];
    for (int k = 0; k < 3; ++k) {
        ASSERT_GE(nodes[k], 0);
        targets[k] = slotPart[k] == 0 ? scene.pointAcrossGap(nodes[k], 1, 0, 1.0f)
                                   : scene.pointAcrossGap(nodes[k], 1, 2, -1.0f);
        ASSERT_NE(targets[k], kyV3d());
    }
    const kyV3d C = targets[0];
    const kyV3d n = scene.complexNodes.at(nodes[0]).normal;
    const QVector<kySubArea> original = scene.subAreas;

    struct Motion {
        const char* what;
        std::function<kyV3d(const kyV3d&)> undo; // where a point of the moved part stands
        std::function<kyV3d(const kyV3d&)> reset; // the motion the reset applies
    };
    const kyV3d axis = kyV3d(0.3f, 0.8f, 0.52f).unit();
    const Motion motions[] = {
        {"on target", [](const kyV3d& p) { return p; }, [](const kyV3d& p) { return p; }},
        {"shifted along the normal", [n](const kyV3d& p) { return p - n * 0.05f; },
         [n](const kyV3d& p) { return p + n * 0.05f; }},
        {"turned one way", [&](const kyV3d& p) { return rotated(p, C, axis, -0.004); },
         [&](const kyV3d& p) { return rotated(p, C, axis, 0.004); }},
        {"turned the other way", [&](const kyV3d& p) { return rotated(p, C, axis, 0.004); },
         [&](const kyV3d& p) { return rotated(p, C, axis, -0.004); }},
    };
    for (const Motion& m : motions) {
        SCOPED_TRACE(m.what);
        scene.subAreas = original;
        scene.resetPoints.clear();
        for (int k = 0; k < 3; ++k) {
            kyResetPoint r;
            r.node = nodes[k];
            r.pivotPart = 1;
            r.slotPart = slotPart[k];
            r.position = m.undo(targets[k]);
            r.normal = scene.complexNodes.at(nodes[k]).normal;
            scene.resetPoints.append(r);
        }
        scene.setCalcOutdated(false);
        scene.resetGapBy3Points(0, 3);
        EXPECT_FALSE(scene.calcOutdated) << "method 0 does nothing";
        scene.resetGapBy3Points(1, 2);
        EXPECT_FALSE(scene.calcOutdated) << "two point lines do nothing";
        scene.resetGapBy3Points(1, 3);
        EXPECT_TRUE(scene.calcOutdated);
        int checked = 0;
        for (int i = 0; i < scene.subAreas.size(); ++i) {
            const kySubArea& before = original.at(i);
            const kySubArea& after = scene.subAreas.at(i);
            ASSERT_EQ(after.layerCount(), 3);
            const kyComplexNode& N = scene.complexNodes.at(after.nodeAt(1));
            const kyV3d A = N.position + N.normal * before.gaps.at(0).initialGap;
            const kyV3d B = N.position - N.normal * before.gaps.at(1).initialGap;
            const kyV3d Z = m.reset(N.position);
            EXPECT_NEAR(after.gaps.at(0).initialGap, N.normal.dot(A - Z), 2e-4f) << i;
            EXPECT_NEAR(after.gaps.at(1).initialGap, N.normal.dot(Z - B), 2e-4f) << i;
            EXPECT_EQ(after.gaps.at(0).gap, -1.0f);
            ++checked;
        }
        EXPECT_EQ(checked, 9 * 7);
    }

    // Through a stencil file of method 1 with three point lines.
    scene.subAreas = original;
    QByteArray file = "method = 1\r\nnumSlots = 1\r\nnumPoints = 3\r\n";
    for (int k = 0; k < 3; ++k) {
        const kyV3d p = targets[k] - n * 0.05f;
        file += "point = 1 " + QByteArray::number(slotPart[k]) + " " + QByteArray::number(p.x, 'g', 9) + " "
                + QByteArray::number(p.y, 'g', 9) + " " + QByteArray::number(p.z, 'g', 9) + "\r\n";
    }
    file += "slotParts1 = 0 1\r\nnumStencilNodes = 4 : n nodeID x y z GAP name\r\n"
            "1 1 0 0 0 0.2 A\r\n2 1 60 0 0 0.2 A\r\n3 1 60 60 0 0.2 B\r\n4 1 0 60 0 0.2 B\r\n"
            "NumQuadrangles = 1\r\n1 2 3 4\r\n";
    writeFile(o.dir + "/reset.stg", file);
    ASSERT_EQ(scene.resetGapWithStencil(o.dir + "/reset.stg"), 0);
    ASSERT_EQ(scene.resetPoints.size(), 3);
    EXPECT_EQ(scene.resetPoints.at(1).node, nodes[1]);
    for (int i = 0; i < scene.subAreas.size(); ++i) {
        EXPECT_NEAR(scene.subAreas.at(i).gaps.at(0).initialGap, original.at(i).gaps.at(0).initialGap - 0.05f, 2e-5f);
        EXPECT_NEAR(scene.subAreas.at(i).gaps.at(1).initialGap, original.at(i).gaps.at(1).initialGap + 0.05f, 2e-5f);
    }

    // One slot part only: nothing changes.
    scene.subAreas = original;
    for (kyResetPoint& r : scene.resetPoints)
        r.slotPart = 0;
    scene.resetGapBy3Points(1, 3);
    for (int i = 0; i < scene.subAreas.size(); ++i)
        EXPECT_EQ(scene.subAreas.at(i).gaps.at(0).initialGap, original.at(i).gaps.at(0).initialGap);
}

// The initial-gap files: copies of the nets' files whose pairs carry the
// current initial gaps (with the default net's displacements while its
// results are current, without them once they are out of date), unknown
// pairs and other lines as they stood; all files or none.
TEST(InitialGapFiles, CopiesTheNetFilesWithTheCurrentGaps)
{
    Opened o = openGenerated("initgap-files", {"--grid=5x4", "--nets=2"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    // Different gaps in every sub-area of both nets, calculated.
    for (int i = 0; i < scene.subAreas.size(); ++i)
        scene.subAreas[i].gaps[0].initialGap = 0.001f * i;
    scene.setCalcOutdated(true);
    ASSERT_TRUE(scene.getCalcNetSet()->computeNets()) << scene.getCalcNetSet()->lastMessage.toStdString();
    ASSERT_TRUE(scene.getCalcNetSet()->resultsCurrent(0));
    scene.complexNodes[scene.subAreas.at(3).nodeAt(0)].displacement = kyV3d(0, 0, -0.25f);

    // Out of date: the default net's rows are written as the other nets'
    // are, without the displacements of an earlier calculation.
    {
        scene.calcOutdated = true;
        const QString stale = kytest::freshDir("initgap-files-stale") + "/";
        ASSERT_TRUE(scene.writeInitialGapFiles(stale, "BestFit"));
        int data = 0;
        for (const QByteArray& line : kytest::readBytes(stale + "BestFit_initgap0.dat").split('\n')) {
            if (line.trimmed().isEmpty() || line.contains("SubAreaId") || line.contains("PartId"))
                continue;
            ++data;
            EXPECT_EQ(line.simplified().split(' ').size(), 3) << line.constData();
        }
        EXPECT_GT(data, 0);
        scene.calcOutdated = false;
    }

    const QString out = kytest::freshDir("initgap-files-out") + "/";
    ASSERT_TRUE(scene.writeInitialGapFiles(out, "BestFit"));
    for (int net = 0; net < 2; ++net) {
        SCOPED_TRACE(net);
        const QList<QByteArray> lines = kytest::readBytes(out + "BestFit_initgap" + QByteArray::number(net) + ".dat")
                                            .split('\n');
        int data = 0;
        for (QByteArray line : lines) {
            if (line.isEmpty())
                continue;
            ASSERT_TRUE(line.endsWith('\r'));
            line.chop(1);
            const QList<QByteArray> v = line.simplified().split(' ');
            if (line.contains("SubAreaId") || line.contains("PartId"))
                continue;
            ++data;
            ASSERT_EQ(v.size(), net == 0 ? 5 : 3) << line.constData();
            float gap = 0.0f;
            double dA = 0.0, dB = 0.0;
            ASSERT_TRUE(pairOfNet(scene, net, v.at(0).toInt(), v.at(1).toInt(), gap, dA, dB));
            // The gap is an input: written to read back exactly (six
            // digits where six do).
            EXPECT_EQ(v.last(), kyShortestFloatText(gap).toLatin1());
            EXPECT_EQ(v.last().toFloat(), gap);
            if (net == 0) {
                EXPECT_EQ(v.at(2), QByteArray::number(dA, 'g', 6));
                EXPECT_EQ(v.at(3), QByteArray::number(dB, 'g', 6));
            }
        }
        EXPECT_EQ(data, int(o.gen->netGrid(net).size()));
    }
    EXPECT_TRUE(kytest::readBytes(out + "BestFit_initgap0.dat").contains("  0.25  "));

    // Reopened from the written files: the same initial gaps, and the
    // calculation still outdated although the rows carry displacements.
    for (int net = 0; net < 2; ++net) {
        const QString name = "/proj_initgap" + QString::number(net) + ".dat";
        QFile::remove(o.dir + name);
        ASSERT_TRUE(QFile::copy(out + "BestFit_initgap" + QString::number(net) + ".dat", o.dir + name));
    }
    kyNetScene reopened(nullptr);
    ASSERT_EQ(reopened.openProject(o.dir + "/proj.kvr"), 0) << errorDetail.toStdString();
    EXPECT_TRUE(reopened.calcOutdated);
    for (int net = 0; net < 2; ++net)
        for (int g : o.gen->netGrid(net)) {
            float was = 0.0f, is = 0.0f;
            double dA = 0.0, dB = 0.0;
            const int id1 = o.gen->nodeId(0, g), id2 = o.gen->nodeId(1, g);
            ASSERT_TRUE(pairOfNet(scene, net, id1, id2, was, dA, dB));
            ASSERT_TRUE(pairOfNet(reopened, net, id1, id2, is, dA, dB));
            EXPECT_NEAR(is, was, 1e-6f) << net << " " << g;
            if (net == 0) {
                EXPECT_NEAR(dA, scene.complexNodes.at(scene.complexNodeIndex(0, id1)).displacement.z * -1.0, 1e-7);
            }
        }

    // A pair the model does not hold, before the first "SubAreaId" line, is
    // copied as it stands; an empty name keeps the sources' names.
    const QString source0 = o.dir + "/proj_initgap0.dat";
    writeFile(source0, "777  778  0.5\r\n" + kytest::readBytes(source0));
    const QString plain = kytest::freshDir("initgap-files-plain") + "/";
    ASSERT_TRUE(scene.writeInitialGapFiles(plain, QString()));
    EXPECT_TRUE(kytest::readBytes(plain + "proj_initgap0.dat").startsWith("777  778  0.5\r\n"));
    EXPECT_TRUE(QFile::exists(plain + "proj_initgap1.dat"));

    // A missing folder, or a data line that does not parse, writes nothing.
    EXPECT_FALSE(scene.writeInitialGapFiles(o.dir + "/BestFit/", "BestFit"));
    const QString bad = kytest::freshDir("initgap-files-bad") + "/";
    writeFile(o.dir + "/proj_initgap1.dat", kytest::readBytes(o.dir + "/proj_initgap1.dat") + "1 x 0.2\r\n");
    setErrorDetail(QString());
    EXPECT_FALSE(scene.writeInitialGapFiles(bad, "BestFit"));
    EXPECT_TRUE(errorDetail.endsWith("proj_initgap1.dat")) << errorDetail.toStdString();
    EXPECT_TRUE(QDir(bad).entryList(QDir::Files).isEmpty());
}

namespace {

// The part and node count of every gravity matrix the two nets hold.
QVector<int> gravitySizes(const kyCalcNet* net0, const kyCalcNet* net1)
{
    QVector<int> sizes;
    for (const kyCalcNet* n : {net0, net1})
        for (const kyGravityMatrix& m : n->gravityMatrices)
            sizes << m.partNumber << m.nodes.size();
    return sizes;
}

} // namespace

// Gravity-load lists on a generated project: the list loads every net's
// matrices and gives the gravity; a refused list changes no net, also when
// the failure comes at a later net.
TEST(GravityList, LoadsEveryNetOrNone)
{
    Opened o = openGenerated("gravity", {"--grid=5x4", "--nets=2"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    kyCalcNet* net0 = scene.getCalcNetSet()->netByIndex(0);
    kyCalcNet* net1 = scene.getCalcNetSet()->netByIndex(1);
    ASSERT_TRUE(net0 && net1);
    net0->gravityMatrices.clear();
    net1->gravityMatrices.clear();
    int code = -1;
    EXPECT_EQ(scene.loadGravityFile(o.dir + "/proj_gravity.dat", &code), kyV3d(0.0f, 0.0f, -9.81f));
    EXPECT_EQ(code, kyGravityList::Ok);
    EXPECT_EQ(net0->gravityMatrices.size(), 2);
    EXPECT_EQ(net1->gravityMatrices.size(), 2);

    net0->gravityMatrices.removeLast();
    net1->gravityMatrices.removeFirst();
    const QVector<int> before = gravitySizes(net0, net1);
    const QByteArray list = kytest::readBytes(o.dir + "/proj_gravity.dat");
    struct Case {
        const char* what;
        QByteArray text;
        int code;
    };
    QByteArray broken = list;
    broken.replace("GravMatrPlate1_1.bnr", "GravMatrMissing_1.bnr");
    const Case cases[] = {
        {"direction 0 0 0", QByteArray(list).replace("Direction = 0 0 -1", "Direction = 0 0 0"),
         kyGravityList::ZeroGravity},
        {"a file of the second net cannot be read", broken, kyGravityList::ReadFailed},
        {"a net short of files", QByteArray(list).replace("GravityMatrix =GravMatrPlate1_1.bnr\r\n", ""),
         kyGravityList::TooFewFiles},
        {"a net that does not exist", list + "GravityMatrix =GravMatrPlate1_2.bnr\r\n", kyGravityList::NoSuchNet},
        {"no .bnr", list + "GravityMatrix =GravMatrPlate1_1.dat\r\n", kyGravityList::NotBnr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(o.dir + "/list.dat", c.text);
        code = -1;
        EXPECT_EQ(scene.loadGravityFile(o.dir + "/list.dat", &code), kyV3d());
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(gravitySizes(net0, net1), before);
    }
    EXPECT_EQ(scene.loadGravityFile(o.dir + "/no-list.dat", &code), kyV3d());
    EXPECT_EQ(code, kyGravityList::CannotOpen);
}

// A "GravityMatrix" line written "key = value" like the list's other lines
// names the file after the blank: the list loads as the one without it.
// A list that cannot be used says so naming the list, the line as it
// stands and the file it looked for with why it cannot be read; no net
// changes.
TEST(GravityList, ALineWithABlankAfterItsEqualsSignReadsAndARefusalNamesLineAndFile)
{
    Opened o = openGenerated("gravity-lines", {"--grid=5x4", "--nets=2"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    headlessServices().setDataPath(o.dir);
    kyCalcNet* net0 = scene.getCalcNetSet()->netByIndex(0);
    kyCalcNet* net1 = scene.getCalcNetSet()->netByIndex(1);
    ASSERT_TRUE(net0 && net1);
    const QByteArray list = kytest::readBytes(o.dir + "/proj_gravity.dat");
    ASSERT_TRUE(list.contains("GravityMatrix =GravMatrPlate1_1.bnr\r\n"));

    net0->gravityMatrices.clear();
    net1->gravityMatrices.clear();
    writeFile(o.dir + "/spaced.dat", QByteArray(list).replace("GravityMatrix =", "GravityMatrix = \t"));
    int code = -1;
    QString why;
    EXPECT_EQ(scene.loadGravityFile(o.dir + "/spaced.dat", &code, &why), kyV3d(0.0f, 0.0f, -9.81f)) << why.toStdString();
    EXPECT_EQ(code, kyGravityList::Ok);
    EXPECT_EQ(net0->gravityMatrices.size(), 2);
    EXPECT_EQ(net1->gravityMatrices.size(), 2);

    const QVector<int> before = gravitySizes(net0, net1);
    writeFile(o.dir + "/short_0.bnr", QByteArray("\x05\x00\x00\x00", 4));
    const QString prefix = QStringLiteral("The gravity-load list list.dat cannot be used: ");
    struct Case {
        const char* what;
        QByteArray text;
        int code;
        QString said; // what follows the prefix, up to where the system's words begin
    };
    const Case cases[] = {
        {"a file that does not exist",
         QByteArray(list).replace("GravityMatrix =GravMatrPlate1_1.bnr", "GravityMatrix = GravMatrMissing_1.bnr"),
         kyGravityList::ReadFailed,
         QStringLiteral("line 6 \"GravityMatrix = GravMatrMissing_1.bnr\", a gravity matrix of net 1: Cannot open "
                        "the file GravMatrMissing_1.bnr: ")},
        {"a file too short for its header",
         QByteArray(list).replace("GravityMatrix =GravMatrPlate0_0.bnr", "GravityMatrix =short_0.bnr"),
         kyGravityList::ReadFailed,
         QStringLiteral("line 3 \"GravityMatrix =short_0.bnr\", a gravity matrix of net 0: the gravity matrix "
                        "short_0.bnr: header is short or wrong")},
        {"no .bnr", list + "GravityMatrix = GravMatrPlate1_1.dat\r\n", kyGravityList::NotBnr,
         QStringLiteral("line 7 \"GravityMatrix = GravMatrPlate1_1.dat\": a gravity matrix is not a .bnr file")},
        {"a net that does not exist", list + "GravityMatrix =GravMatrPlate1_2.bnr\r\n", kyGravityList::NoSuchNet,
         QStringLiteral("line 7 \"GravityMatrix =GravMatrPlate1_2.bnr\": it names net 2, which the project does "
                        "not have")},
        {"a short direction", QByteArray(list).replace("Direction = 0 0 -1", "Direction = 0 -1"),
         kyGravityList::ShortDirection,
         QStringLiteral("line 2 \"Direction = 0 -1\": a \"Direction\" line has fewer than three values")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(o.dir + "/list.dat", c.text);
        code = -1;
        why.clear();
        EXPECT_EQ(scene.loadGravityFile(o.dir + "/list.dat", &code, &why), kyV3d());
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(why.startsWith(prefix + c.said)) << why.toStdString();
        EXPECT_EQ(gravitySizes(net0, net1), before);
    }
}

// The files of the stencil actions (a stencil, a gap data run, a
// gravity-load list, the nets' initial-gap files) replaced by a named pipe
// or a device: each is refused at once, names the file and changes nothing.
// The open of a pipe once waited for a writer; /dev/zero once filled the
// memory.
TEST(StencilGaps, PipesAndDevicesInPlaceOfTheirFilesAreRefused)
{
    Opened o = openGenerated("stencil-hostile", {"--grid=5x4", "--stencil-field"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    ASSERT_EQ(scene.resetGapWithStencil(o.dir + "/" + o.gen->stencilFieldFile(0)), 0);
    headlessServices().setDataPath(o.dir);
    const QString pipe = o.dir + "/pipe.dat";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = o.dir + "/zero.dat";
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QByteArray stencils = kyStencil::fileContent(scene.stencils);
    const QVector<float> gaps = initialGaps(scene);
    for (const QString& path : {pipe, zero}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(scene.resetGapWithStencil(path), kyStgFile::CannotOpen);
        EXPECT_EQ(scene.readStgData(path, nullptr, 0, 0), 1);
        int code = -1;
        QString why;
        EXPECT_EQ(scene.loadGravityFile(path, &code, &why), kyV3d());
        EXPECT_EQ(code, kyGravityList::CannotOpen);
        // Named relative to the data folder it lies in.
        EXPECT_TRUE(why.contains(QStringLiteral("list %1 cannot").arg(QFileInfo(path).fileName()))) << why.toStdString();
        EXPECT_EQ(kyStencil::fileContent(scene.stencils), stencils);
        EXPECT_EQ(initialGaps(scene), gaps);
    }
    // A net's initial-gap file that is a pipe: no file written, the pipe
    // named.
    const QString source = o.dir + "/proj_initgap0.dat";
    ASSERT_TRUE(QFile::remove(source));
    ASSERT_EQ(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
    const QString out = kytest::freshDir("stencil-hostile-out") + "/";
    setErrorDetail(QString());
    EXPECT_FALSE(scene.writeInitialGapFiles(out, "BestFit"));
    EXPECT_EQ(errorDetail, source);
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

// A gap data file run through the stencils, mode 0: one folder of
// initial-gap files per sample, and the stencils' own values back at the
// end; a line of the wrong length ends the run with its message.
TEST(StgData, RunsSamplesAndRestoresTheStencils)
{
    Opened o = openGenerated("stg-data", {"--grid=5x4", "--stencil-field"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    ASSERT_EQ(scene.resetGapWithStencil(o.dir + "/" + o.gen->stencilFieldFile(0)), 0);
    ASSERT_EQ(scene.interpolateGapFromStencils(), 0);
    const QVector<float> own = initialGaps(scene);
    const QByteArray ownStencils = kyStencil::fileContent(scene.stencils);
    headlessServices().setDataPath(o.dir);

    // Two samples: every master 0.1, then every master 0.3.
    const QString folder = kytest::freshDir("stg-data-in") + "/meas.2020";
    QDir().mkpath(folder);
    QByteArray text;
    for (float v : {0.1f, 0.3f}) {
        for (int i = 0; i < 18; ++i)
            text += QByteArray::number(v) + " ";
        text += "\r\n";
    }
    writeFile(folder + "/gaps.run2.txt", text);
    EXPECT_EQ(scene.readStgData(folder + "/gaps.run2.txt", nullptr, 0, 0), 0);
    const QString out = o.dir + "/gaps_TEST/gaps_lin/";
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const QByteArray bin = kytest::readBytes(out + "initGap" + QByteArray::number(k) + ".bin");
        ASSERT_EQ(bin.size(), 4 + scene.subAreas.size() * 8);
        EXPECT_EQ(qFromLittleEndian<qint32>(bin.constData()), scene.subAreas.size());
        EXPECT_NEAR(qFromLittleEndian<float>(bin.constData() + 8), k == 0 ? 0.1f : 0.3f, 1e-6f);
        EXPECT_TRUE(QFile::exists(out + "txt_initGap" + QByteArray::number(k) + "_initgap_net0.dat"));
    }
    EXPECT_EQ(initialGaps(scene), own);
    EXPECT_EQ(kyStencil::fileContent(scene.stencils), ownStencils);

    // One value too many in the first line: refused with the file, the line
    // and the expected form; no folder, no files.
    writeFile(folder + "/long.txt", "0.1 " + text);
    EXPECT_EQ(scene.readStgData(folder + "/long.txt", nullptr, 0, 0), 3);
    EXPECT_EQ(scene.lastReadError, folder + "/long.txt, line 1: 19 values; a line holds one value per master point "
                                            "of the stg template (18)");
    EXPECT_FALSE(QFileInfo::exists(o.dir + "/gaps_TEST/long_lin"));
    EXPECT_EQ(initialGaps(scene), own);

    // A sample file that cannot be written ends the run as a failure,
    // naming the file; the samples before it count, the stencils get their
    // values back.
    writeFile(folder + "/blocked.txt", text);
    ASSERT_TRUE(QDir().mkpath(o.dir + "/gaps_TEST/blocked_lin/initGap1.bin"));
    EXPECT_EQ(scene.readStgData(folder + "/blocked.txt", nullptr, 0, 0), 4);
    EXPECT_TRUE(scene.lastReadError.contains("initGap1.bin")) << scene.lastReadError.toStdString();
    EXPECT_EQ(scene.lastStgDataSamples, 1);
    EXPECT_EQ(initialGaps(scene), own);
    EXPECT_EQ(kyStencil::fileContent(scene.stencils), ownStencils);
    // An output folder that is a link leading out of the data folder: refused,
    // nothing written through it.
    const QString outside = kytest::freshDir("stg-data-outside");
    writeFile(folder + "/linked.txt", text);
    ASSERT_TRUE(QFile::link(outside, o.dir + "/gaps_TEST/linked_lin"));
    EXPECT_EQ(scene.readStgData(folder + "/linked.txt", nullptr, 0, 0), 4);
    EXPECT_FALSE(scene.lastReadError.isEmpty());
    EXPECT_EQ(scene.lastStgDataSamples, 0);
    EXPECT_TRUE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    EXPECT_EQ(scene.readStgData(folder + "/none.txt", nullptr, 0, 0), 1);
    EXPECT_EQ(scene.readStgData(folder + "/gaps.run2.txt", nullptr, -1, 0), 1);
    kyNetScene empty(nullptr);
    EXPECT_EQ(empty.readStgData(folder + "/gaps.run2.txt", nullptr, 0, 0), 5);
}

// The A/B and C/D layouts of the gap data lines: an A/B list four short is
// widened by copying the ends of each half; C/D lines give three C values
// per stencil and then the D values. The modes that group several lines.
TEST(StgData, ABAndCDLayoutsAndModes)
{
    Opened o = openGenerated("stg-layouts", {"--grid=5x4", "--plates=3", "--stencil-field"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    ASSERT_EQ(scene.resetGapWithStencil(o.dir + "/" + o.gen->stencilFieldFile(0)), 0);
    ASSERT_EQ(scene.resetGapWithStencil(o.dir + "/" + o.gen->stencilFieldFile(1)), 0);
    auto masters = [&](int s) {
        QVector<float> v;
        for (int i = 0; i < scene.stencils.at(s)->masterIndices.size(); ++i)
            v << scene.stencils.at(s)->masterPoint(i).value;
        return v;
    };
    QVector<float> w;
    for (int i = 0; i < 14; ++i)
        w << 0.01f * i;
    ASSERT_TRUE(scene.setStgValuesAB(w, 0, 0));
    EXPECT_EQ(masters(0), QVector<float>({w[0], w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[6], w[7], w[7], w[8], w[9],
                                          w[10], w[11], w[12], w[13], w[13]}));
    unattendedPrompts().clearTranscript();
    EXPECT_FALSE(scene.setStgValuesAB(w.mid(0, 13), 0, 4));
    EXPECT_EQ(unattendedPrompts().transcript().last(),
              QStringLiteral("Error: Lines 5 and 6 contain wrong amount of values, please correct the data file"));
    QVector<float> cd;
    for (int i = 0; i < 18; ++i)
        cd << 1.0f + i;
    ASSERT_TRUE(scene.setStgValuesCD(cd, 0, 2));
    EXPECT_EQ(masters(1), cd);
    EXPECT_FALSE(scene.setStgValuesCD(cd.mid(1), 0, 2));
    EXPECT_EQ(unattendedPrompts().transcript().last(),
              QStringLiteral("Error: Lines from 3 to 4 contain wrong amount of values, please correct the data file"));

    // Mode 3 takes four lines a sample (a fifth is left over); mode 4 with
    // files of different lengths stops before any sample.
    headlessServices().setDataPath(o.dir);
    QByteArray line;
    for (int i = 0; i < 9; ++i)
        line += "0.2 ";
    line += "\r\n";
    writeFile(o.dir + "/four.txt", line.repeated(5));
    EXPECT_EQ(scene.readStgData(o.dir + "/four.txt", nullptr, 3, 0), 0);
    EXPECT_EQ(QDir(o.dir + "/gaps_TEST/four_lin").entryList({"*.bin"}, QDir::Files), QStringList({"initGap0.bin"}));
    writeFile(o.dir + "/six.txt", line.repeated(6));
    writeFile(o.dir + "/eight.txt", line.repeated(8));
    unattendedPrompts().queueAnswer(o.dir + "/eight.txt");
    EXPECT_EQ(scene.readStgData(o.dir + "/six.txt", nullptr, 4, 0), 3);
    EXPECT_TRUE(scene.lastReadError.startsWith(
        QStringLiteral("Number of A/B and C/D gaps don't match, please correct the data files")));
    EXPECT_TRUE(scene.lastReadError.contains("\r\nsix.txt: 6 lines, eight.txt: 8 lines")) << scene.lastReadError.toStdString();
    EXPECT_FALSE(QFileInfo::exists(o.dir + "/gaps_TEST/six_lin"));
}

// Before a fastener leaves the current stage (with a positive stiffness),
// the master point named like its hole in the stencil of parts 1 and 2 gets
// 10000 and the gap is interpolated again.
TEST(StencilGaps, RemovingAFastenerMarksItsHolePoint)
{
    Opened o = openGenerated("fastener-stencil", {"--grid=9x7", "--plates=3", "--stencil-field"});
    ASSERT_TRUE(o.scene);
    kyNetScene& scene = *o.scene;
    QByteArray text = kytest::readBytes(o.dir + "/" + o.gen->stencilFieldFile(1));
    const kyStage* stage = scene.currentStagePtr();
    ASSERT_TRUE(stage && stage->termCount() > 0);
    const auto* fastener = static_cast<const kyFixtureTerm*>(stage->termAt(0));
    ASSERT_EQ(fastener->type, kyTERM_FASTENER);
    const QString hole = scene.holeAt(fastener->holeIndex)->name;
    text.replace("\t A3\r\n", "\t " + hole.toLatin1() + "\r\n");
    writeFile(o.dir + "/holes.stg", text);
    ASSERT_EQ(scene.resetGapWithStencil(o.dir + "/holes.stg"), 0);
    const QVector<float> before = initialGaps(scene);

    scene.solveSettings.stiffness = 0.0f;
    scene.removeStageTermAt(1);
    EXPECT_EQ(initialGaps(scene), before) << "no stiffness, no update";
    scene.solveSettings.stiffness = 1.0f;
    ASSERT_TRUE(scene.removeStageTermAt(0));
    const kyStencil* s = scene.stencils.at(0);
    EXPECT_EQ(s->pointAt(2).value, 10000.0f);
    EXPECT_NE(initialGaps(scene), before);
}

#endif // KYLN_HAVE_PROJGEN
