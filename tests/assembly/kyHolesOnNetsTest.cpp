// Point location on the nets of opened generated projects, the holes placed
// on those nets (stack parts, frames, sub-areas per net) and the hole gaps.

#ifdef KYLN_HAVE_PROJGEN

#include "kyTestEnv.h"
#include "kyOpenedProject.h"
#include "kySceneInvariants.h"

#include <gtest/gtest.h>

#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "common/kyErrorTexts.h"
#include "common/kyGeometry.h"
#include "common/kyRandom.h"
#include "common/kySessionLog.h"
#include "tools/projgen/kyGenOptions.h"
#include "tools/projgen/kyGenProject.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

struct Opened {
    std::unique_ptr<kyGenProject> gen;
    std::unique_ptr<kyNetScene> scene;
    QJsonObject manifest;
};

Opened openGenerated(const QString& tag, const QStringList& args)
{
    Opened o;
    kyGenOptions opt;
    QString outDir, error;
    QStringList all = args;
    all << QStringLiteral("--gap-files=0") << kytest::freshDir(tag);
    if (!opt.parse(all, &outDir, &error)) {
        ADD_FAILURE() << error.toStdString();
        return o;
    }
    o.gen = std::make_unique<kyGenProject>(opt);
    if (!o.gen->build(&error) || !o.gen->write(outDir, &error)) {
        ADD_FAILURE() << error.toStdString();
        o.gen.reset();
        return o;
    }
    o.scene = std::make_unique<kyNetScene>(nullptr);
    setErrorDetail(QString());
    const int code = o.scene->openProject(outDir + "/proj.kvr");
    if (code != 0) {
        ADD_FAILURE() << "open " << code << " " << errorDetail.toStdString();
        o.scene.reset();
    }
    QFile f(outDir + "/manifest.json");
    if (f.open(QIODevice::ReadOnly))
        o.manifest = QJsonDocument::fromJson(f.readAll()).object();
    return o;
}

kyV3d blend(const kyV3d c[4], float u, float v)
{
    return c[0] * ((1 - u) * (1 - v)) + c[1] * (u * (1 - v)) + c[2] * (u * v) + c[3] * ((1 - u) * v);
}

bool corners(const kyNetScene& s, const kyCalcQuad* q, kyV3d c[4])
{
    for (int k = 0; k < 4; ++k) {
        const int n = q->cornerNode(k);
        if (n < 0 || n >= s.complexNodes.size())
            return false;
        c[k] = s.complexNodes.at(n).position;
    }
    return true;
}

// The first quadrangle of the part, in list order, whose local coordinates
// of the point lie in the unit square.
int bruteForceQuad(const kyNetScene& s, const kyCalcNet& net, int part, const kyV3d& p)
{
    for (int i = 0; i < net.quads.size(); ++i) {
        const kyCalcQuad* q = net.quads.at(i);
        kyV3d c[4];
        if (q->partId != part || !corners(s, q, c))
            continue;
        float u = 0, v = 0;
        quadLocalCoords(c, p, u, v);
        if (u >= 0 && u <= 1 && v >= 0 && v <= 1)
            return i;
    }
    return -1;
}

// Position of the contact node of the part at a generator grid index.
kyV3d gridPosition(const Opened& o, int part, int grid)
{
    const int n = o.scene->complexNodeIndex(part, o.gen->nodeId(part, grid));
    EXPECT_GE(n, 0);
    return n >= 0 ? o.scene->complexNodes.at(n).position : kyV3d();
}

// The distance from p to a quadrangle by brute force: the nearest of its
// bilinear points on a fine grid of (u, v), its edges sampled finer still.
float bruteForceDistance(const kyV3d c[4], const kyV3d& p)
{
    float best = 3.4e38f;
    const int edge = 600, inner = 40;
    for (int i = 0; i <= edge; ++i) {
        const float t = float(i) / float(edge);
        for (const kyV3d& q : {blend(c, t, 0), blend(c, 1, t), blend(c, t, 1), blend(c, 0, t)})
            best = std::min(best, (p - q).length());
    }
    for (int i = 1; i < inner; ++i)
        for (int j = 1; j < inner; ++j)
            best = std::min(best, (p - blend(c, float(i) / inner, float(j) / inner)).length());
    return best;
}

} // namespace

TEST(PointLocation, QuadrangleAndGapAtRandomPointsAgreeWithBruteForceAndTheGeneratedGaps)
{
    for (const QStringList& args : {QStringList{}, QStringList{"--plates=3", "--nets=2"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Opened o = openGenerated("pointloc", args);
        ASSERT_TRUE(o.scene);
        const kyNetScene& s = *o.scene;
        const kyCalcNet& net = *s.getCalcNetSet()->defaultNet();
        const int nx = o.gen->nx(), ny = o.gen->ny();
        kySrand(17);
        for (int trial = 0; trial < 200; ++trial) {
            const int part = trial % o.gen->plates();
            const int i = kyRand() % (nx - 1), j = kyRand() % (ny - 1);
            const float a = 0.02f + 0.96f * float(kyRand() % 1000) / 1000.0f;
            const float b = 0.02f + 0.96f * float(kyRand() % 1000) / 1000.0f;
            const int g[4] = {j * nx + i, j * nx + i + 1, (j + 1) * nx + i + 1, (j + 1) * nx + i};
            kyV3d c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = gridPosition(o, part, g[k]);
            const kyV3d p = blend(c, a, b);

            kyCalcQuad* found = nullptr;
            const int index = s.findNetQuadrangleAtPoint(part, {}, 0, p, &found);
            ASSERT_GE(index, 0) << trial;
            EXPECT_EQ(index, bruteForceQuad(s, net, part, p)) << trial;
            EXPECT_EQ(found, net.quads.at(index));

            // The gap to the part above, interpolated in the cell, equals the
            // generated field blended at the same local coordinates.
            if (part + 1 < o.gen->plates()) {
                float value = 0;
                ASSERT_TRUE(s.findGapAtPoint(part, {part + 1}, p, kyFIELD_INIT_GAP, &value, -1)) << trial;
                float e[4];
                for (int k = 0; k < 4; ++k)
                    e[k] = o.gen->initialGap(part, g[k]);
                const float expected = (e[0] + (e[1] - e[0]) * a) * (1 - b) + (e[3] + (e[2] - e[3]) * a) * b;
                EXPECT_NEAR(value, expected, 1e-4f) << trial;
            }
        }
        // Far beyond every tolerance box: nothing, and no value.
        kyCalcQuad* found = net.quads.at(0);
        EXPECT_EQ(s.findNetQuadrangleAtPoint(0, {}, 0, kyV3d(1e6f, 1e6f, 1e6f), &found), -1);
        EXPECT_EQ(found, nullptr);
        float value = 0;
        EXPECT_FALSE(s.findGapAtPoint(0, {1}, kyV3d(1e6f, 1e6f, 1e6f), kyFIELD_GAP, &value, -1));
        EXPECT_EQ(value, -1e10f);
    }
}

// Points beyond each corner of each quadrangle of a net (off the net, or over
// a neighbour) and beside its edges next to the corner, a little off the
// surface, on the nets as generated and on the same nets sheared and slightly
// warped: the quadrangle found is the nearest one of the part.
TEST(PointLocation, PointsBeyondTheCornersOfTheQuadranglesGetTheNearestQuadrangle)
{
    for (const QStringList& args : {QStringList{}, QStringList{"--plates=3", "--nets=2", "--grid=7x5"}}) {
        Opened o = openGenerated("netcorners", args);
        ASSERT_TRUE(o.scene);
        kyNetScene& s = *o.scene;
        for (bool deformed : {false, true}) {
            SCOPED_TRACE(args.join(' ').toStdString() + (deformed ? " deformed" : ""));
            if (deformed)
                for (kyComplexNode& n : s.complexNodes) {
                    const kyV3d p = n.position;
                    n.position = kyV3d(p.x + 0.3f * p.y, p.y - 0.15f * p.x, p.z + 4e-4f * (p.x - 50) * (p.y - 40));
                }
            const kyCalcNetSet* set = s.getCalcNetSet();
            int offNet = 0;
            for (int k = 0; k <= set->netCount(); ++k) {
                const kyCalcNet* net = set->netByIndex(k);
                ASSERT_TRUE(net);
                for (int part = 0; part < o.gen->plates(); ++part) {
                    QVector<const kyCalcQuad*> quads;
                    for (const kyCalcQuad* q : net->quads)
                        if (q->partId == part)
                            quads.append(q);
                    for (const kyCalcQuad* q : quads) {
                        kyV3d c[4];
                        ASSERT_TRUE(corners(s, q, c));
                        for (int at = 0; at < 4; ++at) {
                            const kyV3d& corner = c[at];
                            const kyV3d outA = (corner - c[(at + 1) % 4]).unit();
                            const kyV3d outB = (corner - c[(at + 3) % 4]).unit();
                            const kyV3d normal = outA.cross(outB).unit();
                            const float offsets[][2] = {{0.3f, 0.2f}, {1.6f, 0.5f}, {0.5f, 2.4f}, {4, 4},
                                                        {6, 1}, {2, 6}, {-2.5f, 1.5f}, {1.2f, -3}};
                            for (const auto& ab : offsets)
                                for (float h : {0.0f, 0.6f, -0.45f}) {
                                    const kyV3d p = corner + outA * ab[0] + outB * ab[1] + normal * h;
                                    kyCalcQuad* found = nullptr;
                                    const int index = s.findNetQuadrangleAtPoint(part, {}, net->index(), p, &found);
                                    ASSERT_GE(index, 0) << ab[0] << ", " << ab[1];
                                    ASSERT_EQ(found, net->quads.at(index));
                                    float nearest = 3.4e38f;
                                    for (const kyCalcQuad* other : quads) {
                                        kyV3d oc[4];
                                        ASSERT_TRUE(corners(s, other, oc));
                                        nearest = std::min(nearest, bruteForceDistance(oc, p));
                                    }
                                    kyV3d fc[4];
                                    ASSERT_TRUE(corners(s, found, fc));
                                    EXPECT_LE(bruteForceDistance(fc, p), nearest + 1e-3f)
                                        << "net " << k << ", part " << part << ", quadrangle " << q->id
                                        << ", corner " << at << ": " << ab[0] << ", " << ab[1] << " at " << h;
                                    offNet += nearest > std::fabs(h) + 0.01f;
                                }
                        }
                    }
                }
            }
            // Most of the points lie off the net.
            EXPECT_GT(offNet, 100);
        }
    }
}

TEST(PointLocation, CellOfAPointAtAGridNodeAndLocalCoordinates)
{
    Opened o = openGenerated("cell", {});
    ASSERT_TRUE(o.scene);
    const kyNetScene& s = *o.scene;
    const kyCalcNet& net = *s.getCalcNetSet()->defaultNet();
    const kyCalcQuad* q = net.quads.at(0);
    ASSERT_GE(q->redCount, 2);
    ASSERT_GE(q->blueCount, 2);
    // A point on a grid node lies in the first cell (columns outer, rows
    // inner) that has the node as a corner.
    const int node = q->nodes.at(1 + q->redCount);
    const kyV3d p = s.complexNodes.at(node).position;
    int cornerIds[4];
    kyV3d positions[4];
    ASSERT_TRUE(s.findQuadCellAtPoint(p, q, cornerIds, positions));
    EXPECT_EQ(cornerIds[2], node);
    // Local coordinates in a rectangle.
    const kyV3d rect[4] = {kyV3d(0, 0, 0), kyV3d(4, 0, 0), kyV3d(4, 2, 0), kyV3d(0, 2, 0)};
    float u = 0, v = 0;
    EXPECT_TRUE(kyNetScene::quadCellLocalCoords(rect, kyV3d(1, 1.5f, 0.3f), &u, &v));
    EXPECT_NEAR(u, 0.25f, 1e-6f);
    EXPECT_NEAR(v, 0.75f, 1e-6f);
}

TEST(HolesOnNets, HolesLieOnTheNetsWithTheirStackAndASubAreaInEveryNet)
{
    for (const QStringList& args : {QStringList{}, QStringList{"--plates=3"}, QStringList{"--nets=3"},
                                    QStringList{"--plates=3", "--fixed=2"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Opened o = openGenerated("holes", args);
        ASSERT_TRUE(o.scene);
        const kyNetScene& s = *o.scene;
        const kyCalcNetSet* set = s.getCalcNetSet();
        const int plates = o.gen->plates();
        ASSERT_EQ(s.holes.size(), o.manifest["holes"].toInt());
        ASSERT_EQ(int(o.gen->holes().size()), s.holes.size());
        for (int h = 0; h < s.holes.size(); ++h) {
            SCOPED_TRACE(h);
            const kyHoleTerm* hole = s.holes.at(h);
            EXPECT_GE(set->defaultNet()->quadById(hole->pivotCellIndex) ? 1 : 0, 1);
            QVector<int> parts;
            for (int p = 0; p < plates; ++p)
                parts.append(p);
            EXPECT_EQ(hole->partIndices, parts);
            ASSERT_EQ(hole->startPositions.size(), plates);
            EXPECT_EQ(hole->endPositions.size(), plates);
            EXPECT_EQ(hole->partTransforms.size(), plates);
            EXPECT_NEAR(hole->normal.length(), 1.0f, 1e-4f);
            EXPECT_EQ(hole->subAreaIndex, s.subAreaRecordWithParts(parts));
            // One sub-area per net, of that net, holding the whole stack at
            // the hole.
            ASSERT_EQ(hole->netLocations.size(), set->netCount() + 1);
            for (int j = 0; j <= set->netCount(); ++j) {
                const int sa = hole->netLocations.at(j);
                ASSERT_GE(sa, 0) << j;
                const kySubArea& sub = s.subAreas.at(sa);
                EXPECT_EQ(sub.net, set->netByIndex(j)) << j;
                EXPECT_EQ(sub.parts, parts) << j;
                // On the full grid of the default net the node is next to the
                // hole (further nets may be coarser).
                const kyV3d at = s.complexNodes.at(sub.nodes.at(0)).position;
                if (j == 0) {
                    EXPECT_LT((at - hole->startPositions.at(0)).length(), float(o.gen->options().spacing));
                }
            }
        }
    }
}

TEST(HolesOnNets, HoleGapsAreTheGeneratedInitialGapsSummedOverTheStack)
{
    for (const QStringList& args : {QStringList{}, QStringList{"--plates=3"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Opened o = openGenerated("holegaps", args);
        ASSERT_TRUE(o.scene);
        kyNetScene& s = *o.scene;
        // As after a solve that left the initial gaps unchanged.
        for (kySubArea& sub : s.subAreas)
            for (kyLayerGap& g : sub.gaps)
                g.gap = g.initialGap;
        s.updateHoleGaps();
        const int nx = o.gen->nx();
        for (int h = 0; h < s.holes.size(); ++h) {
            const kyGenHole& g = o.gen->holes().at(size_t(h));
            float expected = 0;
            for (int pair = 0; pair + 1 < o.gen->plates(); ++pair) {
                float v = 0;
                if (g.atNode) {
                    v = o.gen->initialGap(pair, g.node);
                } else {
                    const int c = g.cellJ * nx + g.cellI;
                    v = 0.25f * (o.gen->initialGap(pair, c) + o.gen->initialGap(pair, c + 1)
                                 + o.gen->initialGap(pair, c + nx) + o.gen->initialGap(pair, c + nx + 1));
                }
                expected += std::max(0.0f, v);
            }
            EXPECT_NEAR(s.holes.at(h)->gap, expected, 1e-4f) << h;
        }
    }
}

TEST(HolesOnNets, AHoleWithoutASubAreaInOneNetKeepsTheLaterNetsInPlace)
{
    Opened o = openGenerated("placeholder", {"--nets=3"});
    ASSERT_TRUE(o.scene);
    kyNetScene& s = *o.scene;
    ASSERT_FALSE(s.holes.isEmpty());
    kyHoleTerm* hole = s.holes.first();
    ASSERT_EQ(hole->netLocations.size(), 3);
    const QVector<int> before = hole->netLocations;
    // The hole's sub-area in net 1 loses a layer, so it no longer fits.
    s.subAreas[before.at(1)].nodes.removeLast();
    for (kyHoleTerm* h : s.holes)
        h->netLocations.clear();
    s.assignHoleSubAreas();
    EXPECT_EQ(hole->netLocations, QVector<int>({before.at(0), -1, before.at(2)}));
}

TEST(HolesOnNets, HolesBesideTheNetAreKeptWithinTheToleranceAndDeletedWithTheHint)
{
    // Per tolerance: how many of the two moved holes are deleted.
    const struct {
        float tolerance;
        int deleted;
    } cases[] = {{1.0f, 0}, {0.0f, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tolerance);
        Opened o = openGenerated("outside", {});
        ASSERT_TRUE(o.scene);
        kyNetScene& s = *o.scene;
        // As during the open, before the stages are read: no fixture holds a hole.
        qDeleteAll(s.stages);
        s.stages.clear();
        s.currentStage = -1;
        const int before = s.holes.size();
        ASSERT_GE(before, 3);
        // 0.5 beyond the corner of the grid, in the plane of part 0.
        const kyV3d corner = gridPosition(o, 0, 0);
        kyV3d out = corner - gridPosition(o, 0, 1);
        out.normalize();
        kyHoleTerm* a = s.holes.at(0);
        kyHoleTerm* b = s.holes.at(2);
        a->name = QStringLiteral("HA");
        b->name = QStringLiteral("HB");
        a->pivotPosition = corner + out * 0.5f;
        b->pivotPosition = corner + out * 0.5f;
        kyHoleTerm* kept = s.holes.at(1);
        s.quadTolerance = kyV3d(c.tolerance, c.tolerance, c.tolerance);
        const QString logDir = kytest::freshDir("outside-log");
        sessionLog.setFolder(logDir);
        EXPECT_EQ(s.deleteHolesOutsideNets(), c.deleted);
        EXPECT_EQ(s.holes.size(), before - c.deleted);
        EXPECT_TRUE(s.holes.contains(kept));
        QFile f(sessionLog.getFilePath());
        const QString log = f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
        const int ia = log.indexOf("Hole HA is deleted, coord = ");
        const int ib = log.indexOf("Hole HB is deleted, coord = ");
        const int hint = log.indexOf("To restore deleted holes you can increase QuadTolerance");
        if (c.deleted == 0) {
            EXPECT_EQ(hint, -1);
            EXPECT_TRUE(s.holes.contains(a) && s.holes.contains(b));
        } else {
            EXPECT_GE(ia, 0);
            EXPECT_GT(ib, ia);
            EXPECT_GT(hint, ib);
        }
    }
}

TEST(HolesOnNets, AHoleDefinedOnTheMiddlePartIsCarriedThroughTheWholeStack)
{
    Opened o = openGenerated("stack", {"--plates=3"});
    ASSERT_TRUE(o.scene);
    kyNetScene& s = *o.scene;
    ASSERT_FALSE(s.holes.isEmpty());
    EXPECT_FALSE(s.holesNeedStackPositions());
    kyHoleTerm* hole = s.holes.first();
    ASSERT_EQ(hole->partIndices, QVector<int>({0, 1, 2}));
    const QVector<kyV3d> placed = hole->startPositions;
    // The hole as defined on part 1 only.
    hole->partIndices = {1};
    hole->startPositions = {placed.at(1)};
    hole->endPositions = {placed.at(1)};
    hole->partTransforms.resize(1);
    hole->pivotPartIndex = 1;
    // Placed again, now on a quadrangle of part 1 (no fixture may hold a
    // hole while they are placed).
    qDeleteAll(s.stages);
    s.stages.clear();
    s.currentStage = -1;
    ASSERT_EQ(s.deleteHolesOutsideNets(), 0);
    const kyCalcQuad* q = s.getCalcNetSet()->defaultNet()->quadById(hole->pivotCellIndex);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->partId, 1);
    EXPECT_TRUE(s.holesNeedStackPositions());
    s.computeHoleStackPositions();
    ASSERT_EQ(hole->partIndices.size(), 3);
    EXPECT_EQ(hole->partIndices.first(), 1);
    EXPECT_EQ(hole->partTransforms.size(), 3);
    EXPECT_EQ(hole->subAreaIndex, s.subAreaRecordWithParts({0, 1, 2}));
    s.sortHoleParts();
    EXPECT_EQ(hole->partIndices, QVector<int>({0, 1, 2}));
    ASSERT_EQ(hole->startPositions.size(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_LT((hole->startPositions.at(k) - placed.at(k)).length(), 1e-3f) << k;
        EXPECT_LT((hole->endPositions.at(k) - placed.at(k)).length(), 1e-3f) << k;
    }
}


// Moves the hole far off its parts (a hole-set edit may put it anywhere)
// and saves the project: the next open deletes it.
static void moveOffThePartsAndSave(kyNetScene& s, int hole, const QString& path)
{
    kyHoleTerm* moved = s.holes.at(hole);
    for (int k = 0; k < moved->startPositions.size(); ++k) {
        moved->startPositions[k] += kyV3d(1000.0f, 1000.0f, 50.0f);
        moved->endPositions[k] = moved->startPositions[k];
    }
    ASSERT_EQ(s.saveProject(path, 0), 0) << errorDetail.toStdString();
}

// A hole moved off its parts (a hole-set edit may put it anywhere) is saved
// as it stands and deleted by the next open; the stages read afterwards name
// holes by their positions in the saved definitions, so the fixture of a
// later hole stays in that hole and the fixture of the deleted hole goes.
TEST(HolesOnNets, AHoleDeletedByTheOpenTakesItsFixtureAlongAndTheOthersKeepTheirHoles)
{
    kytest::OpenedProject o;
    ASSERT_TRUE(o.open("holegone", {"--plates=3"}));
    kyNetScene& s = *o.scene;
    const int n = s.holes.size();
    ASSERT_GE(n, 3);
    ASSERT_FALSE(s.fixtureLibrary.prototypes.isEmpty());
    s.currentStagePtr()->clearTerms();
    s.relinkHolesToStage();
    ASSERT_TRUE(s.installFixtureInHole(s.fixtureLibrary.termAt(0), 1));
    ASSERT_TRUE(s.installFixtureInHole(s.fixtureLibrary.termAt(0), n - 1));
    const QString lastName = s.holes.at(n - 1)->name;
    ASSERT_NO_FATAL_FAILURE(moveOffThePartsAndSave(s, 1, o.path));

    std::unique_ptr<kyNetScene> back = kytest::openProject(o.path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->holes.size(), n - 1);
    EXPECT_EQ(kytest::checkInvariants(*back), "");
    EXPECT_TRUE(back->holesDeletedAtOpen.isEmpty());
    const kyStage* stage = back->currentStagePtr();
    ASSERT_TRUE(stage);
    int fixtures = 0;
    for (const kyThroughConnectionTerm* t : stage->terms())
        if (t->isHoleFixture()) {
            ++fixtures;
            const int h = static_cast<const kyFixtureTerm*>(t)->holeIndex;
            EXPECT_EQ(h, n - 2);
            EXPECT_EQ(back->holes.value(h) ? back->holes.value(h)->name : QString(), lastName);
        }
    EXPECT_EQ(fixtures, 1);
}

// An installed-fixtures file written before an open deleted a hole (moved
// off its parts) names holes by the numbers of that time: each fixture goes
// into the hole at the position the file records for it, the fixture of the
// deleted hole is dropped with a line that names it, and nothing goes into
// another hole. A block that records no position keeps its hole number; a
// file that fails to read changes nothing and writes no line.
TEST(HolesOnNets, FixturesReadAfterAnOpenThatDeletedAHoleFindTheirHolesByPosition)
{
    kytest::OpenedProject o;
    ASSERT_TRUE(o.open("holegonefile", {"--plates=3", "--gap-files=0"}));
    kyNetScene& s = *o.scene;
    const int n = s.holes.size();
    ASSERT_GE(n, 4);
    s.currentStagePtr()->clearTerms();
    s.relinkHolesToStage();
    const int last = n - 1;
    for (int h : {1, 2, last})
        ASSERT_TRUE(s.installFixtureInHole(s.fixtureLibrary.termAt(0), h));
    const QString names[3] = {s.holes.at(1)->name, s.holes.at(2)->name, s.holes.at(last)->name};
    const QString file = QFileInfo(o.path).absolutePath() + "/before.dat";
    ASSERT_TRUE(s.writeInstalledFixtures(file));
    ASSERT_NO_FATAL_FAILURE(moveOffThePartsAndSave(s, 1, o.path));
    std::unique_ptr<kyNetScene> back = kytest::openProject(o.path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->holes.size(), n - 1);
    const QByteArray good = kytest::readBytes(file);

    // Load fastenings for an order: the stage holds the file's fixtures only.
    auto holeNames = [&back]() {
        QStringList out;
        for (const kyThroughConnectionTerm* t : back->currentStagePtr()->terms())
            if (t->isHoleFixture()) {
                const kyHoleTerm* hole = back->holes.value(static_cast<const kyFixtureTerm*>(t)->holeIndex);
                out << (hole && hole->installedFixture == t ? hole->name : QStringLiteral("(unlinked)"));
            }
        return out;
    };
    auto logOf = [](const std::function<void()>& action) {
        sessionLog.setFolder(kytest::freshDir("holegonefile-log"));
        action();
        return QString::fromLatin1(kytest::readBytes(sessionLog.getFilePath()));
    };
    QString log = logOf([&] { ASSERT_TRUE(back->readInstalledFixtures(file, true)); });
    EXPECT_EQ(holeNames(), QStringList({names[1], names[2]}));
    EXPECT_EQ(back->lastFasteningLoad.installed, 2);
    EXPECT_EQ(back->lastFasteningLoad.moved, 2);
    EXPECT_EQ(back->lastFasteningLoad.gone, 1);
    EXPECT_EQ(back->lastFasteningLoad.dropped, 0);
    EXPECT_TRUE(log.contains(QRegularExpression("FFE #0 \\(\\S+\\) sat in hole #1 at [-0-9.e ]+; no hole is there now. "
                                                "It is dropped.")))
        << log.toStdString();
    EXPECT_TRUE(log.contains("named hole #" + QString::number(last) + "; its hole at ")) << log.toStdString();
    EXPECT_TRUE(log.contains("is now hole #" + QString::number(last - 1) + " (" + names[2] + ")")) << log.toStdString();
    EXPECT_EQ(kytest::checkInvariants(*back), "");

    // Blocks that record no position (hand-made, or of an old program)
    // keep their numbers.
    QString plain = QString::fromLatin1(good);
    plain.replace(QRegularExpression("pivotPosition=[^\\r]*"), "pivotPosition=0, 0, 0");
    plain.replace(QRegularExpression("pos(Start|End)=[^\\r]*"), "pos\\1=0, 0, 0");
    kytest::writeBytes(file, plain.toLatin1());
    ASSERT_TRUE(back->readInstalledFixtures(file, true));
    QStringList byNumber;
    for (int h : {1, 2})
        byNumber << back->holes.at(h)->name;
    EXPECT_EQ(holeNames(), byNumber) << "fixture " << last << " names no hole now";
    EXPECT_EQ(back->lastFasteningLoad.dropped, 1);

    // A file that fails after its good blocks: nothing changes, and the
    // log says nothing of fixtures it did not install.
    const QStringList before = holeNames();
    kytest::writeBytes(file, QByteArray(good).replace("numFixtures=3", "numFixtures=4") + "type=SCREW\r\n");
    log = logOf([&] { EXPECT_FALSE(back->readInstalledFixtures(file, true)); });
    EXPECT_EQ(holeNames(), before);
    EXPECT_FALSE(log.contains("FFE #")) << log.toStdString();
}

#endif
