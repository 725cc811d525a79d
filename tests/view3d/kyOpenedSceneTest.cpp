// Opened projects in the view: display meshes and vertex maps, result
// colouring from the nets, ball displays, picking and screenshots, without a
// context (suite OpenedScene) and drawn in a real OpenGL context (OpenedSceneGl).

#ifdef KYLN_HAVE_PROJGEN

#include "kyGenTestSupport.h"
#include "kyTestEnv.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyNetGeodesic.h"
#include "common/kyColorScale.h"
#include "common/kyErrorTexts.h"
#include "common/kyHeadlessServices.h"
#include "common/kyPromptService.h"
#include "tools/projgen/kyGenOptions.h"
#include "tools/projgen/kyGenProject.h"
#include "view3d/kyCamera.h"
#include "view3d/kyGlSphere.h"
#include "view3d/kyGlStl.h"
#include "view3d/kyGlWidget.h"
#include "view3d/kyMonitorLabelChecks.h"
#include "view3d/kyMonitorPointBase.h"
#include "gaps/kyStencil.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QOpenGLContext>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace {

QString generate(const QString& tag, const QStringList& args = {})
{
    QString dir;
    return kytest::generateProject(tag, args, dir) ? dir + "/proj.kvr" : QString();
}

// Opens the project into a scene of the view (may be null); the solver caches
// go to a fresh folder.
std::unique_ptr<kyNetScene> openScene(const QString& path, kyGlWidget* view = nullptr)
{
    headlessServices().setDataPath(kytest::freshDir("data"));
    auto scene = std::make_unique<kyNetScene>(view);
    setErrorDetail(QString());
    const int code = scene->openProject(path);
    EXPECT_EQ(code, 0) << errorDetail.toStdString();
    if (code != 0)
        return nullptr;
    scene->prepareDrawing();
    return scene;
}

// The view's camera on an 800 x 600 viewport, fitted to the scene.
kyCamera& fitCamera(kyGlWidget& view, const kyNetScene& scene)
{
    kyCamera& camera = view.camera();
    camera.setActiveViewport(0, 0, 800, 600);
    camera.viewportWidth = 800;
    camera.viewportHeight = 600;
    camera.windowHeight = 600;
    const kyBox3d& b = scene.sceneBox;
    camera.fitToBox(kyV3dDouble(b.min.x, b.min.y, b.min.z), kyV3dDouble(b.max.x, b.max.y, b.max.z));
    return camera;
}

// Every gap record of every sub-area holds the same current gap.
void setUniformGap(kyNetScene& scene, float gap)
{
    for (kySubArea& s : scene.subAreas)
        for (kyLayerGap& g : s.gaps)
            g.gap = gap;
}

uint32_t secondaryColour(const kyGlGeo& g, int vertex)
{
    const float* c = g.secondaryColors + 3 * vertex;
    return 0xff000000u | (uint32_t(std::lround(c[0] * 255)) << 16)
           | (uint32_t(std::lround(c[1] * 255)) << 8) | uint32_t(std::lround(c[2] * 255));
}

uint32_t materialArgb(const kyGlGeo& g)
{
    return 0xff000000u | (uint32_t(std::lround(g.materialColor[0] * 255)) << 16)
           | (uint32_t(std::lround(g.materialColor[1] * 255)) << 8)
           | uint32_t(std::lround(g.materialColor[2] * 255));
}

inline kyV3d toView(const kyV3d& p)
{
    return kyV3d(p.y, p.z, p.x);
}

// A ray straight down the model z axis through the model point (x, y).
void downRay(const kyV3d& p, kyV3d& origin, kyV3d& direction)
{
    origin = toView(kyV3d(p.x, p.y, p.z + 200.0f));
    direction = toView(kyV3d(0.0f, 0.0f, -1.0f));
}

// The unattended prompts with an empty queue and transcript, emptied again
// at the end.
struct QueuedPrompts {
    kyUnattendedPrompts& prompts = unattendedPrompts();
    QueuedPrompts()
    {
        prompts.clearAnswers();
        prompts.clearTranscript();
    }
    ~QueuedPrompts()
    {
        prompts.clearAnswers();
        prompts.clearTranscript();
    }
};

} // namespace

TEST(OpenedScene, DisplayMeshesAndContactVertexMaps)
{
    const QString path = generate("maps");
    auto scene = openScene(path);
    ASSERT_TRUE(scene);
    ASSERT_TRUE(scene->sceneBox.isValid());
    EXPECT_TRUE(scene->fixtureModelsLoaded);
    for (int p = 0; p < 2; ++p) {
        kyGlStl* mesh = scene->partMeshes[p];
        ASSERT_TRUE(mesh);
        ASSERT_GT(mesh->secondaryTriangleCount, 0);
        EXPECT_GT(mesh->triangleCount, 0) << "the plate has facets outside its contact face";
        EXPECT_EQ(secondaryColour(*mesh, 0), scene->partColour(p));
        EXPECT_GT(mesh->pickTriangleCount(), 0);
        // The map of every net is over the contact vertices 3t + k.
        const kyCalcNet* net = scene->getCalcNetSet()->defaultNet();
        ASSERT_GT(net->partVertexMaps.size(), p);
        EXPECT_EQ(net->partVertexMaps.at(p).size(), mesh->secondaryVertexCount);
    }
    // The value through the map equals the value found by searching the
    // nets, at every contact vertex (a map over other vertices, or in the
    // other frame, names wrong quadrangles here).
    kyGlStl* mesh = scene->partMeshes[0];
    int mapped = 0;
    for (int v = 0; v < mesh->secondaryVertexCount; ++v) {
        const kyV3d& s = mesh->secondaryPositions[v];
        const kyV3d model(s.z, s.x, s.y);
        float viaMap = 0.0f, viaSearch = 0.0f;
        const bool a = scene->findGapAtPoint(0, {1}, model, kyFIELD_INIT_GAP, &viaMap, v);
        const bool b = scene->findGapAtPoint(0, {1}, model, kyFIELD_INIT_GAP, &viaSearch, -1);
        ASSERT_EQ(a, b) << "vertex " << v;
        if (a) {
            EXPECT_NEAR(viaMap, viaSearch, 1e-5f) << "vertex " << v;
            mapped += scene->getCalcNetSet()->defaultNet()->partVertexMaps.at(0).at(v) >= 0;
        }
    }
    EXPECT_GT(mapped, mesh->secondaryVertexCount / 4);
}

TEST(OpenedScene, UniformGapGivesTheTableColours)
{
    auto scene = openScene(generate("uniform"));
    ASSERT_TRUE(scene);
    setUniformGap(*scene, 0.3f);
    scene->addPartDisplayItem(0, 1);
    scene->displayedField = kyFIELD_GAP;
    scene->scaleMode = kySCALE_USER;
    struct Case {
        const char* what;
        kyTextureMode mode;
        float lo, hi, threshold;
        uint32_t expected;
    };
    const Case cases[] = {
        {"rainbow in range", kyTEXTURE_RAINBOW, 0.0f, 1.0f, 0.04f, colorScaleArgb(0.3f)},
        {"above the user maximum", kyTEXTURE_RAINBOW, 0.0f, 0.2f, 0.04f, colorScaleArgb(1.0f)},
        {"below the user minimum", kyTEXTURE_RAINBOW, 0.5f, 2.0f, 0.04f, colorScaleArgb(0.0f)},
        {"empty range widened: blue", kyTEXTURE_RAINBOW, 0.3f, 0.3f, 0.04f, colorScaleArgb(0.0f)},
        {"binary at the threshold", kyTEXTURE_BINARY, 0.0f, 1.0f, 0.3f, 0xffffb54au},
        {"binary below the threshold", kyTEXTURE_BINARY, 0.0f, 1.0f, 0.3001f, 0xffff00ffu},
        {"no texture: part colour", kyTEXTURE_NONE, 0.0f, 1.0f, 0.04f, scene->partColour(0)},
    };
    kyGlStl* mesh = scene->partMeshes[0];
    QVector<float> ownPressures;
    for (const kyThroughConnectionTerm* t : scene->currentStagePtr()->terms())
        if (const auto* f = dynamic_cast<const kyFixtureTerm*>(t))
            ownPressures.append(f->pressure);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->paintPartsPlainColour();
        scene->textureMode = c.mode;
        scene->userMinimum[kyFIELD_GAP] = c.lo;
        scene->userMaximum[kyFIELD_GAP] = c.hi;
        scene->binaryThreshold[kyFIELD_GAP] = c.threshold;
        scene->recolourParts();
        int hits = 0, others = 0;
        for (int v = 0; v < mesh->secondaryVertexCount; ++v) {
            const uint32_t got = secondaryColour(*mesh, v);
            if (got == c.expected)
                ++hits;
            else if (got != scene->partColour(0))
                ++others;
        }
        EXPECT_EQ(others, 0);
        EXPECT_GT(hits, mesh->secondaryVertexCount / 4);
        // Part 1 has no display list and keeps its plain colour.
        EXPECT_EQ(secondaryColour(*scene->partMeshes[1], 0), scene->partColour(1));
    }
    // The fasteners of the stage carry the displayed value beside their own
    // pressure, which stays as it was read (a save writes it).
    const QVector<kyThroughConnectionTerm*> terms = scene->currentStagePtr()->terms();
    ASSERT_FALSE(terms.isEmpty());
    const auto* fastener = dynamic_cast<const kyFixtureTerm*>(terms.first());
    ASSERT_TRUE(fastener);
    EXPECT_NEAR(fastener->displayedValue, 0.3f, 1e-6f);
    QVector<float> pressures;
    for (const kyThroughConnectionTerm* t : terms)
        if (const auto* f = dynamic_cast<const kyFixtureTerm*>(t))
            pressures.append(f->pressure);
    EXPECT_EQ(pressures, ownPressures);
    // The local scale runs over the shown parts.
    EXPECT_FLOAT_EQ(scene->minOfShownField(), 0.3f);
    EXPECT_FLOAT_EQ(scene->maxOfShownField(), 0.3f);
}

TEST(OpenedScene, PickingFixtureBeatsHoleAndEarlierTermBeatsLater)
{
    auto scene = openScene(generate("pick"));
    ASSERT_TRUE(scene);
    kyStage* stage = scene->currentStagePtr();
    ASSERT_TRUE(stage && stage->termCount() > 0);
    const auto* fastener = dynamic_cast<const kyFixtureTerm*>(stage->termAt(0));
    ASSERT_TRUE(fastener);
    const kyHoleTerm* hole = scene->holeAt(fastener->holeIndex);
    ASSERT_TRUE(hole);
    const kyV3d p = hole->startPositions.first();
    kyV3d o, d;
    downRay(p, o, d);

    int picked = -2;
    ASSERT_TRUE(scene->pickTermAtRay(o, d, picked));
    EXPECT_EQ(picked, 10000) << "the fastener in the hole, not the hole";

    // A clamp at the same place: later in the stage it loses, first it wins.
    kyClampTerm clamp;
    clamp.type = kyTERM_CLAMP;
    clamp.partIndices = hole->partIndices;
    clamp.startPositions = {p};
    clamp.endPositions = {hole->endPositions.last()};
    ASSERT_TRUE(scene->insertTermAt(&clamp, stage->termCount()));
    ASSERT_TRUE(scene->pickTermAtRay(o, d, picked));
    EXPECT_EQ(picked, 10000);
    ASSERT_TRUE(scene->insertTermAt(&clamp, 0));
    ASSERT_TRUE(scene->pickTermAtRay(o, d, picked));
    EXPECT_EQ(picked, 10000) << "the clamp now first in the stage";
    EXPECT_EQ(stage->termAt(0)->type, kyTERM_CLAMP);

    scene->removeStageTermAt(0);
    scene->removeStageTermAt(stage->termCount() - 1);
    // Without its fixture the hole itself is picked.
    const int holeIndex = fastener->holeIndex;
    ASSERT_TRUE(scene->removeStageTermAt(0));
    ASSERT_TRUE(scene->pickTermAtRay(o, d, picked));
    EXPECT_EQ(picked, holeIndex);
    EXPECT_EQ(scene->pickTermAtRay(o, d), holeIndex);

    // Far from everything nothing is picked.
    downRay(kyV3d(-5000.0f, -5000.0f, 0.0f), o, d);
    EXPECT_FALSE(scene->pickTermAtRay(o, d, picked));
    EXPECT_EQ(scene->pickTermAtRay(o, d), -1);

    // Parts: the nearest surface along the ray, the hit handed back in model order.
    downRay(p, o, d);
    kyV3d hit, normal;
    int part = -1;
    ASSERT_TRUE(scene->pickPartAtRay(o, d, hit, part, &normal));
    EXPECT_NEAR(hit.x, p.x, 1e-3f);
    EXPECT_NEAR(hit.y, p.y, 1e-3f);
    EXPECT_NEAR(std::fabs(normal.z), 1.0f, 1e-4f) << "plate faces are normal to model z";
    const float first = hit.z;
    scene->partVisible[part] = false;
    int other = -1;
    ASSERT_TRUE(scene->pickPartAtRay(o, d, hit, other));
    EXPECT_NE(other, part);
    EXPECT_LT(hit.z, first) << "the hidden upper part let the ray through to the lower one";
    scene->partVisible[other] = false;
    EXPECT_FALSE(scene->pickPartAtRay(o, d, hit, other));

    // No current stage: nothing, not even the holes.
    scene->currentStage = -1;
    EXPECT_FALSE(scene->pickTermAtRay(o, d, picked));
}

TEST(OpenedScene, RectangleSelection)
{
    auto scene = openScene(generate("rect"));
    ASSERT_TRUE(scene);
    kyCamera camera;
    camera.setActiveViewport(0, 0, 800, 600);
    camera.viewportWidth = 800;
    camera.viewportHeight = 600;
    camera.windowHeight = 600;
    const kyBox3d& b = scene->sceneBox;
    const kyV3d c = (b.min + b.max) * 0.5f;
    // Looking down the model z axis (view y), model x (view z) to the right.
    camera.lookAt(kyV3dDouble(c.x, c.y + 1000.0, c.z), kyV3dDouble(c.x, c.y, c.z), kyV3dDouble(1, 0, 0));
    camera.fitToBox(kyV3dDouble(b.min.x, b.min.y, b.min.z), kyV3dDouble(b.max.x, b.max.y, b.max.z));

    const kyStage* stage = scene->currentStagePtr();
    ASSERT_TRUE(stage);
    QVector<int> fasteners;
    for (int i = 0; i < stage->termCount(); ++i)
        if (stage->termAt(i)->type == kyTERM_FASTENER || stage->termAt(i)->type == kyTERM_RIVET)
            fasteners.append(i);
    ASSERT_FALSE(fasteners.isEmpty());

    const float all0[2] = {0.0f, 0.0f}, all1[2] = {800.0f, 600.0f};
    QVector<int> out;
    scene->selectionMode = 2;
    ASSERT_TRUE(scene->pickTermsInRect(all0, all1, camera, out));
    EXPECT_EQ(out, fasteners);
    QVector<int> reversed;
    scene->pickTermsInRect(all1, all0, camera, reversed);
    EXPECT_EQ(reversed, out) << "corners given the other way round";

    // The left half of the window holds some fasteners but not all.
    const float half[2] = {400.0f, 600.0f};
    scene->pickTermsInRect(all0, half, camera, out);
    EXPECT_GT(out.size(), 0);
    EXPECT_LT(out.size(), fasteners.size());

    scene->selectionMode = 1;
    scene->pickTermsInRect(all0, all1, camera, out);
    EXPECT_EQ(out.size(), scene->holes.size()) << "every hole's cone lies in the window";
    scene->termsVisible[kyTERM_HOLE] = false;
    scene->pickTermsInRect(all0, all1, camera, out);
    EXPECT_TRUE(out.isEmpty());

    scene->selectionMode = 0;
    ASSERT_TRUE(scene->pickTermsInRect(all0, all1, camera, out));
    EXPECT_TRUE(out.isEmpty());
}

TEST(OpenedScene, ScreenshotNames)
{
    kyNetScene scene(nullptr);
    const QString folder = kytest::freshDir("shots");
    const QString dir = folder + "/screenshots/";
    EXPECT_EQ(scene.screenshotPath(folder, "gap.bin"), dir + "gap_scrsht00.png");
    ASSERT_TRUE(QFileInfo(dir).isDir()) << "the folder is made";
    auto touch = [&](const QString& name) {
        QFile f(dir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    for (int i = 0; i < 7; ++i)
        touch(QString("old%1.png").arg(i));
    touch("notes.txt");
    touch("view.PNG"); // the count is case-sensitive
    EXPECT_EQ(scene.screenshotPath(folder, "gap.bin"), dir + "gap_scrsht07.png");
    for (int i = 7; i < 12; ++i)
        touch(QString("old%1.png").arg(i));
    EXPECT_EQ(scene.screenshotPath(folder, "gap.bin"), dir + "gap_scrsht12.png");
    EXPECT_EQ(scene.screenshotPath(folder, "cloud.BIN.bin"), dir + "cloud_scrsht12.png");
    // A picture of the counted number exists (one was deleted): the next
    // free number, never the existing file.
    touch("gap_scrsht12.png");
    touch("gap_scrsht13.png");
    ASSERT_TRUE(QFile::remove(dir + "old0.png"));
    EXPECT_EQ(scene.screenshotPath(folder, "gap.bin"), dir + "gap_scrsht14.png");

    // Without a name the dialog decides; cancelled, nothing is written.
    QueuedPrompts q;
    q.prompts.queueAnswer(dir + "chosen.bmp");
    EXPECT_EQ(scene.screenshotPath(folder, QString()), dir + "chosen.bmp");
    q.prompts.queueAnswer(QVariant());
    EXPECT_FALSE(scene.saveScreenshot(folder, QString()));
    EXPECT_FALSE(QFile::exists(dir + "chosen.bmp"));
}

TEST(OpenedScene, BallDisplays)
{
    const QString path = generate("balls");
    kyGlWidget view;
    auto scene = openScene(path, &view);
    ASSERT_TRUE(scene && scene->ballSphere);
    setUniformGap(*scene, 0.3f);
    scene->addPartDisplayItem(0, 1);
    scene->textureMode = kyTEXTURE_RAINBOW;
    scene->scaleMode = kySCALE_USER;
    scene->userMinimum[kyFIELD_GAP] = 0.0f;
    scene->userMaximum[kyFIELD_GAP] = 1.0f;
    const float r = scene->ballSphere->radius * 4.0f * scene->ballScale;

    // Node balls: one per node of part 0 in a sub-area, in the gap colour.
    int part0Nodes = 0;
    for (int n : scene->getCalcNetSet()->defaultNet()->nodes)
        part0Nodes += scene->complexNodes.at(n).partIndex == 0 ? 1 : 0;
    scene->updateNodeBalls(true);
    ASSERT_EQ(scene->displayObjects.size(), part0Nodes);
    for (kyGlGeo* g : scene->displayObjects) {
        auto* ball = qobject_cast<kyGlSphere*>(g);
        ASSERT_TRUE(ball);
        EXPECT_EQ(materialArgb(*ball), colorScaleArgb(0.3f));
        EXPECT_FLOAT_EQ(ball->radius, r);
        EXPECT_GT(ball->pickTriangleCount(), 0);
    }
    scene->updateNodeBalls(false);
    EXPECT_TRUE(scene->displayObjects.isEmpty());

    // Hole balls: at every hole, or only at the holes without a term.
    float lo = -1.0f, hi = -1.0f;
    scene->updateHoleBalls(lo, hi, true);
    EXPECT_EQ(scene->displayObjects.size(), scene->holes.size());
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 1.0f);
    int empty = 0;
    for (const kyHoleTerm* h : scene->holes)
        empty += h->installedFixture ? 0 : 1;
    ASSERT_LT(empty, scene->holes.size());
    scene->updateHoleBalls(lo, hi, false);
    EXPECT_EQ(scene->displayObjects.size(), empty);
    scene->textureMode = kyTEXTURE_NONE;
    scene->updateHoleBalls(lo, hi, true);
    EXPECT_TRUE(scene->displayObjects.isEmpty());
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);

    // Hole force balls: only fastened holes, equal forces all blue; the
    // checks warn and leave the lists alone.
    QueuedPrompts q;
    view.ballsFlag = true;
    scene->showHoleForceBalls(QVector<float>(scene->holes.size(), 5.0f));
    const int fastened = scene->holes.size() - empty;
    ASSERT_EQ(scene->displayObjects.size(), fastened);
    for (kyGlGeo* g : scene->displayObjects)
        EXPECT_EQ(materialArgb(*g), colorScaleArgb(0.0f));
    scene->showHoleForceBalls({});
    scene->showHoleForceBalls({1.0f});
    view.ballsFlag = false;
    scene->showHoleForceBalls(QVector<float>(scene->holes.size(), 5.0f));
    EXPECT_EQ(scene->displayObjects.size(), fastened);
    EXPECT_EQ(q.prompts.transcript().size(), 3);
    EXPECT_TRUE(q.prompts.transcript().join("|").contains("The forces are not calculated"));
    EXPECT_TRUE(q.prompts.transcript().join("|").contains("Different number of holes and forces"));
    EXPECT_TRUE(q.prompts.transcript().join("|").contains("Turn on the rainbow balls mode"));

    // Geodesic distance: the answer above the last index takes the last; the
    // start is white, the user maximum clamps, an unreached quadrangle is grey.
    int quads = 0;
    const int part = scene->geodesicPart(&quads);
    ASSERT_GT(quads, 3);
    int asked = -1;
    auto distances = [&](int start, int p) {
        asked = start;
        EXPECT_EQ(p, part);
        QVector<float> out;
        for (int k = 0; k < quads; ++k)
            out << float(k) << 0.0f << 0.0f << (k == 1 ? 3.4e38f : float(k));
        return out;
    };
    scene->scaleMode = kySCALE_USER;
    scene->displayedField = kyFIELD_GEODESIC_DISTANCE;
    scene->userMinimum[kyFIELD_GEODESIC_DISTANCE] = 0.0f;
    scene->userMaximum[kyFIELD_GEODESIC_DISTANCE] = 2.0f;
    q.prompts.queueAnswer(quads + 10);
    scene->showGeodesicDistance(lo, hi, distances);
    EXPECT_EQ(asked, quads - 1);
    ASSERT_EQ(scene->displayObjects.size(), quads);
    EXPECT_EQ(materialArgb(*scene->displayObjects.at(0)), colorScaleArgb(0.0f));
    EXPECT_EQ(materialArgb(*scene->displayObjects.at(1)), 0xff808080u);
    EXPECT_EQ(materialArgb(*scene->displayObjects.at(2)), colorScaleArgb(1.0f));
    EXPECT_EQ(materialArgb(*scene->displayObjects.at(quads - 1)), 0xffffffffu);
    EXPECT_FLOAT_EQ(qobject_cast<kyGlSphere*>(scene->displayObjects.at(0))->radius, 0.4f * r);
    EXPECT_FLOAT_EQ(hi, 2.0f);
    // Cancelled: nothing more happens; no result: a warning.
    q.prompts.queueAnswer(QVariant());
    asked = -1;
    scene->showGeodesicDistance(lo, hi, distances);
    EXPECT_EQ(asked, -1);
    q.prompts.clearTranscript();
    scene->showGeodesicDistance(lo, hi, [](int, int) { return QVector<float>(); });
    EXPECT_TRUE(q.prompts.transcript().join("|").contains("The plot does not work for fixed parts"));
}

// Monitor checks as a test sets them: every check read from the members.
struct TestMonitorChecks : kyMonitorLabelChecks {
    QVector<bool> points = {true, true};
    bool name = true, position = false;
    QVector<int> components;
    bool pointChecked(int i) const override { return points.value(i, false); }
    bool nameChecked(int) const override { return name; }
    bool positionChecked(int) const override { return position; }
    bool componentChecked(int, int c) const override { return components.contains(c); }
};

TEST(OpenedScene, MonitorLabelTextsAndPlaces)
{
    kyGlWidget view;
    auto scene = openScene(generate("monitor"), &view);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->monitorPoints.count(), 2);
    ASSERT_EQ(scene->monitorLabels.size(), 2) << "one label per monitor point";
    kyCamera& camera = fitCamera(view, *scene);
    auto* mp1 = static_cast<kyMonitorPointBase*>(scene->monitorPoints.at(0));
    auto* mp2 = static_cast<kyMonitorPointBase*>(scene->monitorPoints.at(1));
    ASSERT_EQ(mp1->name, QStringLiteral("MP1"));
    ASSERT_EQ(mp1->type, 0);

    // Defaults (the monitor tree as first built): name and the three
    // reaction forces of a node point, no position; at the projected point.
    QString text;
    QRect geometry;
    ASSERT_TRUE(scene->monitorLabel(0, text, geometry));
    EXPECT_EQ(text, QStringLiteral("MP1  Reaction force in global x direction=6  Reaction force in global y "
                                   "direction=7  Reaction force in global z direction=8"));
    const kyV3d v = toView(mp1->position);
    double sx = 0, sy = 0;
    ASSERT_TRUE(camera.projectPoint(kyV3dDouble(v.x, v.y, v.z), sx, sy));
    EXPECT_EQ(geometry.topLeft(), QPoint(int(sx), int(sy)));
    const QRect r = scene->mainFontMetrics().boundingRect(text);
    EXPECT_EQ(geometry.size(), QSize(r.width() + int(std::lround(scene->mainFont().pointSizeF())), r.height()));

    // The checks of the tree: position in model order, one component as 'g'.
    TestMonitorChecks checks;
    scene->monitorLabelChecks = &checks;
    mp1->position = kyV3d(1.5f, -2.25f, 3.0f);
    mp1->values[2] = 0.000123456789f;
    checks.name = false;
    checks.position = true;
    checks.components = {2};
    {
        kytest::LocaleScope c("C");
        const QString pos = QStringLiteral(" Pos=( 1.50 -2.25  3.00)");
        // Inside the view or not, the text depends on the checks only.
        EXPECT_EQ(checks.labelText(*mp1), pos + QStringLiteral("  Translation in global z direction=0.000123457"));
        // The numbers in the user's locale's form, lined up as in C.
        kytest::LocaleScope german("de_DE");
        EXPECT_EQ(checks.labelText(*mp1),
                  QStringLiteral(" Pos=( 1,50 -2,25  3,00)  Translation in global z direction=0,000123457"));
        checks.components.clear();
        EXPECT_EQ(checks.labelText(*mp1), QStringLiteral(" Pos=( 1,50 -2,25  3,00)"))
            << "an unchecked component leaves the label";
    }

    // Labels through the frame step: shown and filled for labelled points,
    // hidden for points that are unchecked, of a hidden type or on a hidden part.
    checks.name = true;
    checks.position = false;
    mp1->position = mp2->position;
    scene->monitorPointsShown = true;
    scene->updateMonitorLabels();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(scene->monitorLabels[i]->isVisibleTo(&view)) << i;
        EXPECT_EQ(scene->monitorLabels[i]->text(), scene->monitorPoints.at(i)->name);
    }
    struct Case {
        const char* what;
        std::function<void()> hide, restore;
    } cases[] = {
        {"unchecked", [&] { checks.points[1] = false; }, [&] { checks.points[1] = true; }},
        {"type hidden", [&] { scene->monitorTypesVisible[0] = false; }, [&] { scene->monitorTypesVisible[0] = true; }},
        {"part hidden", [&] { scene->partVisible[mp2->part] = false; }, [&] { scene->partVisible[mp2->part] = true; }},
        {"out of view", [&] { mp2->position = kyV3d(1e6f, 1e6f, 0.0f); }, [&] { mp2->position = mp1->position; }},
    };
    for (const Case& c : cases) {
        c.hide();
        scene->updateMonitorLabels();
        EXPECT_FALSE(scene->monitorLabels[1]->isVisibleTo(&view)) << c.what;
        c.restore();
        scene->updateMonitorLabels();
        EXPECT_TRUE(scene->monitorLabels[1]->isVisibleTo(&view)) << c.what;
    }
    scene->monitorLabelChecks = nullptr;
}

// With a stiffness the fasteners show the force estimated from the gap at
// their hole, a negative estimate as 0: in the force range that colours
// them and as "F=" in their labels; without one their forceN.
TEST(OpenedScene, FastenerForcesShownAreTheEstimatesWithAStiffness)
{
    kyGlWidget view;
    auto scene = openScene(generate("estimate", {"--grid=5x4"}), &view);
    ASSERT_TRUE(scene);
    fitCamera(view, *scene);
    QVector<kyFixtureTerm*> fasteners;
    for (int i = 0; i < scene->stageTermCount(); ++i) {
        auto* f = dynamic_cast<kyFixtureTerm*>(scene->stageTermAt(i));
        ASSERT_TRUE(f);
        ASSERT_EQ(f->type, kyTERM_FASTENER);
        f->fieldMask = 0x8;
        f->forceN = 40.0f + float(i);
        f->rigidity = 0.25f;
        f->forceAbs = 0.0f;
        fasteners.append(f);
    }
    ASSERT_GE(fasteners.size(), 2);
    setUniformGap(*scene, 0.5f);
    auto labels = [&] {
        scene->updateFasteningInfoLabels();
        QStringList out;
        for (QLabel* l : scene->fasteningInfoLabels)
            out << l->text().trimmed();
        return out;
    };
    float lo = 0.0f, hi = 0.0f;

    scene->solveSettings.stiffness = 0.0f;
    scene->forceRange(lo, hi);
    EXPECT_EQ(lo, 40.0f);
    EXPECT_EQ(hi, 40.0f + float(fasteners.size() - 1));
    EXPECT_TRUE(labels().first().startsWith(QStringLiteral("ForceN="))) << qPrintable(labels().join('|'));

    // ((0.5 - 0.25) x 100 + 0) / 10 = 2.5, rounded to 3; one fastener with
    // a reference gap of 1 estimates -5 and shows 0.
    scene->solveSettings.stiffness = 100.0f;
    fasteners.last()->rigidity = 1.0f;
    scene->forceRange(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 3.0f);
    const QStringList shown = labels();
    ASSERT_EQ(shown.size(), fasteners.size());
    EXPECT_EQ(shown.first(), QStringLiteral("F=3"));
    EXPECT_EQ(shown.last(), QStringLiteral("F=0"));
}

TEST(OpenedScene, GeodesicDistanceOverTheCurrentNet)
{
    auto scene = openScene(generate("geodesic"));
    ASSERT_TRUE(scene);
    int quads = 0;
    const int part = scene->geodesicPart(&quads);
    ASSERT_GT(quads, 3);
    QueuedPrompts q;
    scene->scaleMode = kySCALE_GLOBAL;
    q.prompts.queueAnswer(0);
    float lo = -1.0f, hi = -1.0f;
    scene->showGeodesicDistance(lo, hi);
    ASSERT_EQ(scene->displayObjects.size(), quads) << "one ball per quadrangle of the part";
    EXPECT_EQ(materialArgb(*scene->displayObjects.at(0)), 0xffffffffu) << "the start";
    EXPECT_EQ(lo, 0.0f);
    // The balls sit at the quadrangle centres on the flat contact face, and the
    // largest distance along the net lies between the straight distance to the
    // farthest centre and the path along the grid lines.
    auto centre = [&](int k) {
        const float* m = static_cast<kyGlGeoM*>(scene->displayObjects.at(k))->modelMatrix.m;
        return kyV3d(m[14], m[12], m[13]);
    };
    const kyV3d start = centre(0);
    float straight = 0.0f, manhattan = 0.0f;
    for (int k = 0; k < quads; ++k) {
        const kyV3d c = centre(k);
        EXPECT_NEAR(c.z, start.z, 1e-3f) << k;
        const kyV3d w = toView(c);
        const kyBox3d& b = scene->sceneBox;
        EXPECT_TRUE(w.x >= b.min.x - 1e-3f && w.x <= b.max.x + 1e-3f && w.y >= b.min.y - 1e-3f
                    && w.y <= b.max.y + 1e-3f && w.z >= b.min.z - 1e-3f && w.z <= b.max.z + 1e-3f)
            << k;
        straight = std::max(straight, (c - start).length());
        manhattan = std::max(manhattan, std::fabs(c.x - start.x) + std::fabs(c.y - start.y));
    }
    EXPECT_GT(straight, 0.0f);
    EXPECT_GE(hi, straight * 0.999f);
    EXPECT_LE(hi, manhattan * 1.001f);
    // The same net by hand gives the same largest distance.
    kyNetGeodesic g(scene.get());
    const std::vector<float> d = g.partNodeDistances(0, part);
    ASSERT_EQ(int(d.size()), 4 * quads);
    float farthest = 0.0f;
    for (int k = 0; k < quads; ++k)
        farthest = std::max(farthest, d[4 * k + 3]);
    EXPECT_FLOAT_EQ(hi, farthest);
}

TEST(OpenedScene, HoleMeasureRanges)
{
    auto scene = openScene(generate("measure"));
    ASSERT_TRUE(scene);
    float lo = -1.0f, hi = -1.0f;
    // No display list yet: nothing measured, the range (0, 1e-5).
    scene->holeColouring = 1;
    scene->holeMeasureRange(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 1e-5f);

    scene->addPartDisplayItem(0, 1);
    for (int h = 0; h < scene->holes.size(); ++h)
        scene->holes[h]->shift = kyV3d(0.01f * h, 0.0f, 0.0f);
    // Initial eccentricity |e| at every hole with a sub-area.
    int measured = 0;
    scene->forEachHoleMeasure([&](kyHoleTerm* hole, int, int, float m) {
        EXPECT_FLOAT_EQ(m, hole->shift.length());
        ++measured;
    });
    EXPECT_GE(measured, scene->holes.size());
    scene->holeMeasureRange(lo, hi);
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 0.01f * (scene->holes.size() - 1));
    // Initial tangential gap: only the holes that hold a fastener.
    scene->holeColouring = 2;
    int fastened = 0;
    for (const kyHoleTerm* h : scene->holes)
        fastened += h->installedFixture ? 1 : 0;
    measured = 0;
    scene->forEachHoleMeasure([&](kyHoleTerm* hole, int, int, float m) {
        const auto* f = dynamic_cast<const kyFixtureTerm*>(hole->installedFixture);
        ASSERT_TRUE(f);
        EXPECT_FLOAT_EQ(m, hole->size - f->diameter - hole->shift.length());
        ++measured;
    });
    EXPECT_GE(measured, fastened);
    EXPECT_GT(measured, 0);
}

// ---- drawn in a real context ----

namespace {

QColor pixelAt(const QImage& image, int x, int y)
{
    return QColor::fromRgb(image.pixel(x, y));
}

int colourDistance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// File names and sizes below a folder.
std::map<QString, qint64> folderListing(const QString& dir)
{
    std::map<QString, qint64> out;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out[p] = QFileInfo(p).size();
    }
    return out;
}

bool showView(kyGlWidget& w)
{
    w.resize(640, 480);
    w.setBackgroundColor(QColor(173, 216, 230));
    w.show();
    return QTest::qWaitForWindowExposed(&w, kytest::eventWaitMs) && w.context() && w.context()->isValid();
}

} // namespace

TEST(OpenedSceneGl, GeneratedProjectOpenedFittedAndDrawn)
{
    const QString path = generate("drawn");
    kyGlWidget w;
    if (!showView(w))
        GTEST_SKIP() << "no OpenGL context on this platform";
    auto owned = openScene(path, &w);
    ASSERT_TRUE(owned);
    kyNetScene* scene = owned.release();
    w.setScene(scene);
    // Both plates show the gap against each other; the legend runs 0 .. 1.
    setUniformGap(*scene, 0.5f);
    scene->addPartDisplayItem(0, 1);
    scene->addPartDisplayItem(1, 0);
    scene->textureMode = kyTEXTURE_RAINBOW;
    scene->scaleMode = kySCALE_USER;
    scene->userMinimum[kyFIELD_GAP] = 0.0f;
    scene->userMaximum[kyFIELD_GAP] = 1.0f;
    scene->recolourParts();
    scene->legendShown = true;
    scene->resultLegendLabel->setPixmap(QPixmap::fromImage(scene->legendImage(0.0f, 1.0f, 2)));
    w.gizmoShown = true;
    w.setCameraOrientation(0);
    w.zoomFit();
    // The contact faces lie between the plates: the upper plate (part 1, the
    // view's top) is hidden to show the lower one's.
    scene->partVisible[1] = false;
    // The generated monitor point MP1 sits at the centre: its ball is kept
    // out of this frame's probes.
    scene->monitorTypesVisible[0] = false;

    const QImage image = w.grabImage();
    ASSERT_FALSE(image.isNull());
    const int W = image.width(), H = image.height();
    const QColor background(173, 216, 230);
    EXPECT_LE(colourDistance(pixelAt(image, 2, H - 3), background), 3) << "background at a corner";
    // The centre shows the gap colour (lit: the same hue, not the part's own colour).
    const QColor gap = QColor::fromRgba(colorScaleArgb(0.5f));
    const QColor centre = pixelAt(image, W / 2, H / 2);
    EXPECT_LT(std::abs(centre.hsvHue() - gap.hsvHue()), 12)
        << "centre " << centre.name().toStdString() << " gap " << gap.name().toStdString();
    EXPECT_GT(centre.saturation(), 150);
    int gizmo = 0;
    for (int y = 0; y < 150; y += 3)
        for (int x = W - 150; x < W; x += 3)
            gizmo += colourDistance(pixelAt(image, x, y), background) > 6 ? 1 : 0;
    EXPECT_GT(gizmo, 20) << "the gizmo's corner holds more than background";

    // Hole colouring and result arrows draw over the same frame without
    // disturbing the background.
    scene->holeColouring = 1;
    w.vectorFlag = true;
    scene->displayedField = kyFIELD_DISPL_NORMAL;
    for (kyComplexNode& n : scene->complexNodes)
        n.displacement = n.normal * 0.1f;
    const QImage arrows = w.grabImage();
    EXPECT_LE(colourDistance(pixelAt(arrows, 2, H - 3), background), 3);
    EXPECT_TRUE(scene->holeLegendLabel->isVisibleTo(&w));
    w.vectorFlag = false;
    scene->holeColouring = 3;
    scene->displayedField = kyFIELD_GAP;

    // The screenshot carries the legend at (30, 30), which the frame lacks.
    const QImage shot = scene->screenshotImage();
    ASSERT_EQ(shot.size(), image.size());
    const QImage legend = scene->resultLegendLabel->pixmap(Qt::ReturnByValue).toImage();
    int same = 0, probes = 0;
    for (int y = 0; y < legend.height(); y += 7)
        for (int x = 0; x < legend.width(); x += 7) {
            ++probes;
            same += colourDistance(pixelAt(shot, 30 + x, 30 + y), QColor::fromRgb(legend.pixel(x, y))) <= 3;
        }
    EXPECT_GT(same, probes * 9 / 10) << "the legend image in the screenshot";
    EXPECT_GT(colourDistance(pixelAt(shot, 30 + legend.width() / 2, 30 + legend.height() / 2),
                             pixelAt(image, 30 + legend.width() / 2, 30 + legend.height() / 2)),
              0);

    // Hover picking through the view: the fastener's glyph under the pointer.
    const kyFixtureTerm* fastener = dynamic_cast<const kyFixtureTerm*>(scene->currentStagePtr()->termAt(0));
    ASSERT_TRUE(fastener);
    double sx = 0, sy = 0;
    const kyV3d p = scene->holeAt(fastener->holeIndex)->startPositions.first();
    const kyV3d v = toView(p);
    ASSERT_TRUE(w.camera().projectPoint(kyV3dDouble(v.x, v.y, v.z), sx, sy));
    kyV3d o, d;
    w.pixelToRay(float(sx), float(sy), o, d);
    EXPECT_EQ(scene->pickTermAtRay(o, d), 10000);

    // PNG and BMP by the name's suffix.
    const QString folder = kytest::freshDir("drawnshots");
    QueuedPrompts q;
    q.prompts.queueAnswer(folder + "/view.BMP");
    ASSERT_TRUE(scene->saveScreenshot(folder, QString()));
    QFile bmp(folder + "/view.BMP");
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    EXPECT_EQ(bmp.read(2), QByteArray("BM"));
    ASSERT_TRUE(scene->saveScreenshot(folder, "gap.bin"));
    QFile png(folder + "/screenshots/gap_scrsht00.png");
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    EXPECT_EQ(png.read(4), QByteArray("\x89PNG"));
}

TEST(OpenedSceneGl, MonitorAndStencilPointsDrawn)
{
    const QString path = generate("points");
    kyGlWidget w;
    if (!showView(w))
        GTEST_SKIP() << "no OpenGL context on this platform";
    auto owned = openScene(path, &w);
    ASSERT_TRUE(owned);
    kyNetScene* scene = owned.release();
    w.setScene(scene);
    w.setCameraOrientation(0);
    w.zoomFit();
    ASSERT_EQ(scene->monitorPoints.count(), 2);
    ASSERT_FALSE(scene->stencils.isEmpty());
    ASSERT_EQ(scene->stencilFlags.size(), scene->stencils.size());
    // The markers alone over the background: the parts stay visible (a
    // monitor point is drawn only on a visible part) but their meshes are
    // taken out of the frame, and no glyph or hole cone is drawn.
    kyGlStl* meshes[2] = {scene->partMeshes[0], scene->partMeshes[1]};
    scene->partMeshes[0] = scene->partMeshes[1] = nullptr;
    for (bool& v : scene->termsVisible)
        v = false;
    const QColor background(173, 216, 230);
    auto pixelOf = [&](const QImage& image, const kyV3d& model) {
        const kyV3d v = toView(model);
        double sx = 0, sy = 0;
        EXPECT_TRUE(w.camera().projectPoint(kyV3dDouble(v.x, v.y, v.z), sx, sy));
        return pixelAt(image, int(sx), int(sy));
    };
    auto hueNear = [](const QColor& c, int hue) {
        const int d = std::abs(c.hsvHue() - hue);
        return c.hsvSaturation() > 80 && std::min(d, 360 - d) < 30;
    };

    // Monitor points: magenta balls, gone with their type; the labels show.
    const kyV3d mp1 = scene->monitorPoints.at(0)->position;
    scene->monitorPointsShown = true;
    QImage image = w.grabImage();
    EXPECT_TRUE(hueNear(pixelOf(image, mp1), 300)) << pixelOf(image, mp1).name().toStdString();
    EXPECT_TRUE(scene->monitorLabels[0]->isVisibleTo(&w));
    EXPECT_TRUE(scene->monitorLabels[0]->text().startsWith("MP1  Reaction force in global x direction="));
    scene->monitorTypesVisible[0] = false;
    image = w.grabImage();
    EXPECT_LE(colourDistance(pixelOf(image, mp1), background), 6);
    EXPECT_FALSE(scene->monitorLabels[0]->isVisibleTo(&w));

    // Stencil points of a flagged stencil: masters magenta, slaves green.
    const kyStencil& stencil = *scene->stencils.at(0);
    ASSERT_FALSE(stencil.masterIndices.isEmpty());
    ASSERT_FALSE(stencil.slaveIndices.isEmpty());
    const kyStgPoint m = stencil.masterPoint(0);
    const kyStgPoint sl = stencil.pointAt(stencil.slaveIndices.first() - 1);
    const kyV3d master(m.x, m.y, m.z), slave(sl.x, sl.y, sl.z);
    image = w.grabImage();
    EXPECT_LE(colourDistance(pixelOf(image, slave), background), 6) << "no flag, no stencil points";
    scene->stencilFlags[0] = true;
    const float radius = scene->ballSphere->radius;
    image = w.grabImage();
    EXPECT_TRUE(hueNear(pixelOf(image, master), 300)) << pixelOf(image, master).name().toStdString();
    EXPECT_TRUE(hueNear(pixelOf(image, slave), 140)) << pixelOf(image, slave).name().toStdString();
    EXPECT_EQ(scene->ballSphere->radius, radius) << "the sphere's radius is restored";

    scene->partMeshes[0] = meshes[0];
    scene->partMeshes[1] = meshes[1];
}

TEST(OpenedSceneGl, ExampleProjectScreenshot)
{
    const QString example = kytest::sourceDir() + "/examples/lapjoint";
    const auto before = folderListing(example);
    kyGlWidget w;
    if (!showView(w))
        GTEST_SKIP() << "no OpenGL context on this platform";
    auto owned = openScene(example + "/proj.kvr", &w);
    ASSERT_TRUE(owned);
    kyNetScene* scene = owned.release();
    w.setScene(scene);
    // Solve, then colour both plates by the gap between them.
    ASSERT_TRUE(scene->getCalcNetSet()->computeNets()) << scene->getCalcNetSet()->lastMessage.toStdString();
    scene->addPartDisplayItem(0, 1);
    scene->addPartDisplayItem(1, 0);
    scene->textureMode = kyTEXTURE_RAINBOW;
    scene->scaleMode = kySCALE_LOCAL;
    scene->recolourParts();
    float lo = 0.0f, hi = 0.0f;
    scene->localFieldRange(kyFIELD_GAP, lo, hi);
    EXPECT_LT(lo, hi) << "the solved gap varies over the plates";
    scene->legendShown = true;
    scene->resultLegendLabel->setPixmap(QPixmap::fromImage(scene->legendImage(lo, hi, 3)));
    w.gizmoShown = true;
    w.setCameraOrientation(0);
    w.zoomFit();
    scene->partVisible[1] = false; // the upper plate hides the contact face

    const QString folder = kytest::freshDir("lapshots");
    ASSERT_TRUE(scene->saveScreenshot(folder, "lapjoint.bin"));
    const QString shot = folder + "/screenshots/lapjoint_scrsht00.png";
    QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // Several hues of the scale appear on the plates.
    QVector<int> hues;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 200; x < image.width() - 160; x += 4) {
            const QColor c = pixelAt(image, x, y);
            if (c.saturation() > 150 && !hues.contains(c.hsvHue() / 30))
                hues.append(c.hsvHue() / 30);
        }
    EXPECT_GE(hues.size(), 3);
    if (qEnvironmentVariableIsSet("KYLN_KEEP_SHOT"))
        QFile::copy(shot, qEnvironmentVariable("KYLN_KEEP_SHOT"));
    // Opening and drawing the example wrote nothing into its folder.
    EXPECT_EQ(folderListing(example), before);
}

#endif
