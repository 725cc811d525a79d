// The steps of a project open around the model build: the part display
// meshes (texture waiting for a GL context, pick triangles, colours, scene
// box), the vertex maps and their rebuild, the workspace tree rebuilds, the
// shown-field extremes and the point-in-quadrangle projection.

#include "kyTestEnv.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "common/kyErrorTexts.h"
#include "common/kyHeadlessServices.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "view3d/kyGlStl.h"

#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

TEST(PointProjection, ProjectsIntoQuad)
{
    // A tilted unit square; points above and below its plane project along
    // its normal.
    const kyV3d c[4] = {kyV3d(0, 0, 0), kyV3d(1, 0, 1), kyV3d(1, 1, 1), kyV3d(0, 1, 0)};
    const kyV3d normal = kyV3d(-1, 0, 1).unit();
    const struct {
        kyV3d p;
        bool inside;
    } cases[] = {
        {kyV3d(0.5f, 0.5f, 0.5f), true},
        {kyV3d(0.5f, 0.5f, 0.5f) + normal * 3.0f, true},
        {kyV3d(0.5f, 0.5f, 0.5f) - normal * 7.0f, true},
        {kyV3d(0.5f, 1.5f, 0.5f), false},
        {kyV3d(1.5f, 0.5f, 1.5f), false},
        {kyV3d(-0.2f, 0.5f, -0.2f) + normal * 2.0f, false},
    };
    for (const auto& c0 : cases)
        EXPECT_EQ(c0.p.projectsIntoQuad(c), c0.inside) << c0.p.x << " " << c0.p.y << " " << c0.p.z;
}

#ifdef KYLN_HAVE_PROJGEN
#include "kyGenTestSupport.h"
#include "tools/projgen/kyGenOptions.h"
#include "tools/projgen/kyGenProject.h"

namespace {

QString generateProject(const QString& tag, const QStringList& args)
{
    QString dir;
    return kytest::generateProject(tag, args, dir) ? dir : QString();
}

std::unique_ptr<kyNetScene> openScene(const QString& path, int expected = 0)
{
    auto scene = std::make_unique<kyNetScene>(nullptr);
    setErrorDetail(QString());
    EXPECT_EQ(scene->openProject(path), expected) << errorDetail.toStdString();
    return scene;
}

} // namespace

TEST(ProjectOpenSteps, PartMeshesAreReadyForDisplayWithoutAContext)
{
    const QString dir = generateProject("open-meshes", {"--grid=5x4", "--plates=3"});
    ASSERT_FALSE(dir.isEmpty());
    auto scene = std::make_unique<kyNetScene>(nullptr);
    scene->partColours[0] = 0xff5dc14bu;
    setErrorDetail(QString());
    ASSERT_EQ(scene->openProject(dir + "/proj.kvr"), 0) << errorDetail.toStdString();
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);

    kyBox3d all;
    all.makeEmpty();
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const kyGlStl* mesh = scene->partMeshes[p];
        ASSERT_TRUE(mesh);
        EXPECT_TRUE(scene->partVisible[p]);
        EXPECT_GT(mesh->secondaryTriangleCount, 0) << "contact facets";
        EXPECT_EQ(mesh->pickTriangleCount(), mesh->triangleCount + mesh->secondaryTriangleCount);
        EXPECT_EQ(mesh->cullMode, 1);
        // A 512 x 512 RGBA texture of the part colour that waits for a
        // context.
        EXPECT_EQ(mesh->texture.width, 512);
        EXPECT_EQ(mesh->texture.height, 512);
        EXPECT_EQ(mesh->texture.format, 0x1908);
        EXPECT_EQ(mesh->texture.wrapMode, 1);
        EXPECT_TRUE(mesh->texture.uploadPending());
        ASSERT_TRUE(mesh->texture.hasPixels());
        const uint32_t c = scene->partColour(p);
        const unsigned char expected[4] = {uchar(c >> 16), uchar(c >> 8), uchar(c), 255};
        for (int texel : {0, 1000, 512 * 512 - 1})
            EXPECT_TRUE(std::equal(expected, expected + 4, mesh->texture.pixels + 4 * texel)) << texel;
        EXPECT_FLOAT_EQ(mesh->materialColor[0], expected[0] / 255.0f);
        EXPECT_FLOAT_EQ(mesh->specularColor[0], 127 / 255.0f);
        all.extend(mesh->box.min);
        all.extend(mesh->box.max);
    }
    EXPECT_EQ(scene->partMeshes[0]->texture.pixels[0], 0x5d);
    EXPECT_EQ(scene->partMeshes[0]->texture.pixels[1], 0xc1);
    EXPECT_EQ(scene->partMeshes[0]->texture.pixels[2], 0x4b);
    EXPECT_EQ(scene->partMeshes[3], nullptr);
    EXPECT_EQ(scene->sceneBox.min, all.min);
    EXPECT_EQ(scene->sceneBox.max, all.max);
}

TEST(ProjectOpenSteps, FailedMeshOrHoleDefinitionsLeaveNoMeshes)
{
    const QString dir = generateProject("open-mesh-fail", {"--tiny"});
    ASSERT_FALSE(dir.isEmpty());
    // A hole-definitions file that cannot be read: code 9, the detail says
    // why (the open's caller shows it; the scene shows no box of its own),
    // and no meshes stay.
    ASSERT_TRUE(QFile::rename(dir + "/proj_fastmap.dat", dir + "/elsewhere.dat"));
    unattendedPrompts().clearTranscript();
    headlessServices().clearRecords();
    auto scene = openScene(dir + "/proj.kvr", 9);
    EXPECT_TRUE(unattendedPrompts().transcript().isEmpty()) << unattendedPrompts().transcript().join('\n').toStdString();
    EXPECT_TRUE(errorDetail.startsWith("Cannot open the file " + shownPath(dir + "/proj_fastmap.dat") + ": "))
        << qPrintable(errorDetail);
    EXPECT_FALSE(headlessServices().progressShown());
    for (int p = 0; p < kyGlScene::maxParts; ++p)
        EXPECT_EQ(scene->partMeshes[p], nullptr);
    EXPECT_EQ(headlessServices().stageTreeRebuilds(), 0);
    ASSERT_TRUE(QFile::rename(dir + "/elsewhere.dat", dir + "/proj_fastmap.dat"));

    // A damaged mesh of part 1: code 1 naming that file and what is wrong.
    QFile::resize(dir + "/plate1.stl", 100);
    auto second = openScene(dir + "/proj.kvr", 1);
    EXPECT_TRUE(errorDetail.startsWith(shownPath(dir + "/plate1.stl") + ": ")) << errorDetail.toStdString();
    EXPECT_GT(errorDetail.size(), shownPath(dir + "/plate1.stl").size() + 10) << errorDetail.toStdString();
    EXPECT_EQ(second->partMeshes[0], nullptr);
}

TEST(ProjectOpenSteps, TreesAreRebuiltOnceAfterTheOpen)
{
    const QString dir = generateProject("open-trees", {"--tiny"});
    ASSERT_FALSE(dir.isEmpty());
    headlessServices().clearRecords();
    auto scene = openScene(dir + "/proj.kvr");
    EXPECT_EQ(headlessServices().stageTreeRebuilds(), 1);
    EXPECT_EQ(headlessServices().fastenerTreeRebuilds(), 1);
}

// Vertex map entry 3t + k of part p names the quadrangle of the net that
// holds contact vertex 3t + k of the part's display mesh (the vertex the
// result colouring passes); a rebuild replaces the maps.
TEST(ProjectOpenSteps, VertexMapsFollowTheContactVertices)
{
    const QString dir = generateProject("open-maps", {"--grid=5x4", "--plates=3", "--nets=2"});
    ASSERT_FALSE(dir.isEmpty());
    auto scene = openScene(dir + "/proj.kvr");
    const kyCalcNetSet* set = scene->getCalcNetSet();
    ASSERT_TRUE(set);
    QVector<QVector<QVector<int>>> before;
    for (int k = 0; k <= set->netCount(); ++k) {
        const kyCalcNet* net = k == 0 ? set->defaultNet() : set->netByIndex(k);
        ASSERT_TRUE(net);
        ASSERT_EQ(net->partVertexMaps.size(), 3) << k;
        before.append(net->partVertexMaps);
        for (int p = 0; p < 3; ++p) {
            const kyGlStl& mesh = *scene->partMeshes[p];
            const QVector<int>& map = net->partVertexMaps.at(p);
            ASSERT_EQ(map.size(), 3 * mesh.secondaryTriangleCount) << k << " " << p;
            // The plane boxes of the part's quadrangles (the generated nets
            // are flat rectangles over x and y).
            struct Box {
                float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
                bool holds(const kyV3d& m, float eps) const
                {
                    return m.x >= x0 - eps && m.x <= x1 + eps && m.y >= y0 - eps && m.y <= y1 + eps;
                }
            };
            QVector<Box> boxes(net->quads.size());
            for (int q = 0; q < net->quads.size(); ++q)
                for (int n : net->quads.at(q)->nodes)
                    if (n >= 0) {
                        const kyV3d& c = scene->complexNodes.at(n).position;
                        boxes[q].x0 = std::min(boxes[q].x0, c.x);
                        boxes[q].x1 = std::max(boxes[q].x1, c.x);
                        boxes[q].y0 = std::min(boxes[q].y0, c.y);
                        boxes[q].y1 = std::max(boxes[q].y1, c.y);
                    }
            int mapped = 0;
            for (int v = 0; v < map.size(); ++v) {
                // The view frame holds a model point (x, y, z) at (y, z, x).
                const kyV3d& s = mesh.secondaryPositions[mesh.secondaryTriangleIndices[v]];
                const kyV3d model(s.z, s.x, s.y);
                if (map.at(v) >= 0) {
                    ++mapped;
                    ASSERT_EQ(net->quads.at(map.at(v))->partId, p);
                    ASSERT_TRUE(boxes.at(map.at(v)).holds(model, 1e-3f))
                        << "net " << k << " part " << p << " vertex " << v;
                } else {
                    // An unmapped vertex lies clearly inside no quadrangle of
                    // the part.
                    for (int q = 0; q < net->quads.size(); ++q)
                        ASSERT_FALSE(net->quads.at(q)->partId == p && boxes.at(q).holds(model, -1e-3f))
                            << "net " << k << " part " << p << " vertex " << v << " quad " << q;
                }
            }
            EXPECT_GT(mapped, 0) << k << " " << p;
        }
    }
    scene->reinterpolateNets();
    for (int k = 0; k <= set->netCount(); ++k) {
        const kyCalcNet* net = k == 0 ? set->defaultNet() : set->netByIndex(k);
        EXPECT_EQ(net->partVertexMaps, before.at(k)) << k;
    }
}

TEST(ProjectOpenSteps, ShownFieldExtremes)
{
    const QString dir = generateProject("open-shown", {"--tiny"});
    ASSERT_FALSE(dir.isEmpty());
    auto scene = openScene(dir + "/proj.kvr");
    scene->displayedField = kyFIELD_INIT_GAP;
    // Part 0 shown relative to part 1 gives the initial gaps of the pairs.
    for (int p = 0; p < kyGlScene::maxParts; ++p)
        scene->partVisible[p] = false;
    EXPECT_EQ(scene->minOfShownField(), 1e9f) << "nothing shown";
    EXPECT_EQ(scene->maxOfShownField(), -100.0f);
    scene->addPartDisplayItem(0, 1);
    // Initial gaps from -0.5 up in steps of 0.25.
    float next = -0.5f;
    for (kySubArea& s : scene->subAreas)
        for (kyLayerGap& g : s.gaps) {
            g.initialGap = next;
            next += 0.25f;
        }
    const float lo = scene->minFieldOfPartInNets(kyFIELD_INIT_GAP, 0, {1});
    const float hi = scene->maxFieldOfPartInNets(kyFIELD_INIT_GAP, 0, {1});
    ASSERT_LT(lo, hi);
    EXPECT_EQ(scene->minOfShownField(), lo);
    EXPECT_EQ(scene->maxOfShownField(), hi);
    // A visible part without a display list counts too, relative to no part.
    scene->partVisible[1] = true;
    EXPECT_EQ(scene->maxOfShownField(), std::max(hi, scene->maxFieldOfPartInNets(kyFIELD_INIT_GAP, 1, {})));
    // Tiny extremes read as 0: every initial gap set to 5e-5.
    for (kySubArea& s : scene->subAreas)
        for (kyLayerGap& g : s.gaps)
            g.initialGap = 0.00005f;
    EXPECT_EQ(scene->minOfShownField(), 0.0f);
    EXPECT_EQ(scene->maxOfShownField(), 0.0f);
}
#endif // KYLN_HAVE_PROJGEN

// The texture of a part opened without a context reaches OpenGL when a
// context first binds it.
#ifdef KYLN_HAVE_PROJGEN
TEST(ProjectOpenStepsGl, PartTextureUploadsOnceAContextExists)
{
    const QString dir = generateProject("open-gl", {"--tiny"});
    ASSERT_FALSE(dir.isEmpty());
    auto scene = openScene(dir + "/proj.kvr");
    kyGlStl* mesh = scene->partMeshes[0];
    ASSERT_TRUE(mesh && mesh->texture.uploadPending());
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        GTEST_SKIP() << "no OpenGL context here";
    EXPECT_TRUE(mesh->texture.bind());
    EXPECT_FALSE(mesh->texture.uploadPending());
    EXPECT_NE(mesh->texture.glName, 0xffffffffu);
    mesh->texture.release();
    context.doneCurrent();
}
#endif
