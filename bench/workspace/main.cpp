// Speed of a whole rebuild of the workspace panel's trees. A generated
// two-plate project is opened in the desktop program's main window and grown
// to a large plan: holes cloned over the plates up to --holes, fasteners of
// the library installed in free holes up to --fasteners, monitor points
// added up to --monitors. Then, alternately and --rounds times:
//   - one frame of the bare scene: the view's repaint with the legend off,
//     everything around the view hidden and the fixtures and holes not drawn
//     (the plates alone), the view kept at the same size;
//   - one whole rebuild of every tree of the panel (the full refresh and the
//     initial-gap tree), the panel shown on its hole page, with the events it
//     posts (layout, the shown tree's repaint) served; the recolouring of the
//     parts that the full refresh does is counted, the repaint of the view
//     it asks for (a frame of the whole scene) is not.
// Prints the median and the range of rebuild / frame over the rounds; the
// target is a rebuild no dearer than one frame (ratio <= 1).
//
//   bench_workspace [--grid=NXxNY] [--holes N] [--fasteners N] [--monitors N]
//                   [--rounds R] [--frames F] [--rebuilds K] [--breakdown]
//
// --breakdown first prints the milliseconds of each rebuild entry point of
// one rebuild, and of the events it posts.
//
// Run it under a display server (xvfb-run -a).

#include "../kyBenchWindow.h"
#include "app/kyWinMain.h"
#include "assembly/kyFixtureLibrary.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "common/kyHeadlessServices.h"
#include "view3d/kyGlWidget.h"
#include "view3d/kyMonitorPointBase.h"
#include "workspace/kyWinTreeBestFit.h"
#include "workspace/kyWinTreeClump.h"
#include "workspace/kyWinTreeFFE.h"
#include "workspace/kyWinTreeGeometry.h"
#include "workspace/kyWinTreeHole.h"
#include "workspace/kyWinTreeInitGap.h"
#include "workspace/kyWinTreeMonitor.h"
#include "workspace/kyWinTreeOperation.h"
#include "workspace/kyWinTreeProbe.h"
#include "workspace/kyWinWork.h"

#include "kyGenOptions.h"
#include "kyGenProject.h"

#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Holes cloned from the opened ones onto a regular pattern over the plates'
// extent, until there are `count`; the diameter groups and markers rebuilt.
void growHoles(kyNetScene& scene, int count)
{
    const int original = scene.holes.size();
    if (original == 0 || count <= original)
        return;
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    for (const kyHoleTerm* h : scene.holes)
        for (const kyV3d& p : h->startPositions) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int k = original; k < count; ++k) {
        const kyHoleTerm* from = scene.holes.at(k % original);
        auto* h = new kyHoleTerm;
        h->copyFrom(*from);
        h->installedFixture = nullptr;
        h->selected = false;
        h->name = QStringLiteral("H%1").arg(k + 1);
        const kyV3d at = from->startPositions.isEmpty() ? kyV3d() : from->startPositions.first();
        const float x = minX + (maxX - minX) * float(k % side) / float(side);
        const float y = minY + (maxY - minY) * float(k / side) / float(side);
        const kyV3d shift(x - at.x, y - at.y, 0.0f);
        for (kyV3d& p : h->startPositions)
            p = p + shift;
        for (kyV3d& p : h->endPositions)
            p = p + shift;
        // Markers are placed in the view's frame (y, z, x).
        for (kyMatrix4x4& m : h->partTransforms) {
            m.m[12] += shift.y;
            m.m[14] += shift.x;
        }
        scene.holes.append(h);
    }
    scene.diameterGroups.clear();
    scene.diameterGroupsVisible.clear();
    scene.createDiameterGroups();
    scene.createHoleMarkers(scene.holeScale);
}

// Fasteners of the library installed in free holes until the current stage
// holds `count` hole fixtures.
void growFasteners(kyNetScene& scene, int count)
{
    QVector<const kyThroughConnectionTerm*> fasteners;
    for (const kyThroughConnectionTerm* p : scene.fixtureLibrary.prototypes)
        if (p->type == kyTERM_FASTENER)
            fasteners.append(p);
    if (fasteners.isEmpty())
        return;
    auto installed = [&scene] {
        int n = 0;
        for (int t = 0; t < scene.stageTermCount(); ++t)
            n += scene.stageTermAt(t)->isHoleFixture() ? 1 : 0;
        return n;
    };
    int n = installed();
    for (int h = 0; h < scene.holes.size() && n < count; ++h)
        if (!scene.holes[h]->installedFixture && scene.installFixtureInHole(fasteners[h % fasteners.size()], h))
            ++n;
}

// Monitor points of every type (named, placed, with values) until there are
// `count`; labels only for the points the project brought.
void growMonitors(kyNetScene& scene, int count)
{
    for (int k = scene.monitorPoints.count(); k < count; ++k) {
        if (scene.monitorPoints.create(k % 6) != 0)
            return;
        auto* p = static_cast<kyMonitorPointBase*>(scene.monitorPoints.at(scene.monitorPoints.count() - 1));
        p->name = QStringLiteral("MP%1").arg(k + 1);
        p->part = 0;
        p->position = kyV3d(float(k % 50), float(k / 50), 0.0f);
        p->values.resize(p->componentCount);
        for (int c = 0; c < p->componentCount; ++c)
            p->values[c] = 0.001f * float(k + c);
    }
}

int treeItemCount(const QTreeWidget* tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        ++n;
    return n;
}

// Seconds per whole rebuild of the panel's trees with its posted events
// served. The full refresh recolours the parts and asks the view for a
// repaint; the repaint is a frame of the whole scene, not part of the
// rebuild, so the view's updates are held back while the rebuilds are timed
// (the recolouring is counted).
double timeRebuilds(kyWinWork& panel, QWidget* view, int rebuilds)
{
    view->setUpdatesEnabled(false);
    const auto t0 = Clock::now();
    for (int i = 0; i < rebuilds; ++i) {
        panel.rebuildGeometryTree();
        panel.rebuildInitGapTree();
        QApplication::processEvents();
    }
    const double seconds = secondsSince(t0) / rebuilds;
    view->setUpdatesEnabled(true);
    return seconds;
}

// One rebuild taken apart: each rebuild entry point on its own (the full
// refresh includes the fastener, hole, probe, best-fit and stage trees), and
// the posted events served after it.
void printBreakdown(kyWinWork& panel, kyNetScene& scene, QWidget* view)
{
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"fastener_and_clamp", [&] { panel.rebuildFastenerTree(); }},
        {"hole", [&] { panel.rebuildHoleTree(); }},
        {"probe", [&] { panel.rebuildProbeTree(); }},
        {"stage", [&] { panel.rebuildStageTree(); }},
        {"best_fit", [&] { panel.rebuildBestFitTree(); }},
        {"init_gap", [&] { panel.rebuildInitGapTree(); }},
        {"full_refresh", [&] { panel.rebuildGeometryTree(); }},
        {"part_colours_alone", [&] { scene.recolourParts(); }},
        {"events", [&] { QApplication::processEvents(); }},
    };
    view->setUpdatesEnabled(false);
    std::printf("{");
    for (const Step& step : steps) {
        const auto t0 = Clock::now();
        step.run();
        std::printf("\"%s_ms\": %.2f%s", step.name, 1000.0 * secondsSince(t0), &step == &steps[8] ? "" : ", ");
    }
    std::printf("}\n");
    view->setUpdatesEnabled(true);
}

int intArg(const QByteArray& a, const char* key, int& value)
{
    if (!a.startsWith(key))
        return 0;
    value = std::max(1, a.mid(int(qstrlen(key))).toInt());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString grid = QStringLiteral("--grid=40x30");
    int holes = 5000, fasteners = 2000, monitors = 500, rounds = 7, frames = 10, rebuilds = 3;
    bool breakdown = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--breakdown")
            breakdown = true;
        else if (a.startsWith("--grid="))
            grid = QString::fromLatin1(a);
        else if (!(intArg(a, "--holes=", holes) || intArg(a, "--fasteners=", fasteners)
                   || intArg(a, "--monitors=", monitors) || intArg(a, "--rounds=", rounds)
                   || intArg(a, "--frames=", frames) || intArg(a, "--rebuilds=", rebuilds))) {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }

    QTemporaryDir temp;
    headlessServices().setDataPath(temp.path());
    kyGenOptions opt;
    QString dir, error;
    if (!opt.parse({grid, "--gap-files=0", "--no-reference", temp.path() + "/proj"}, &dir, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    kyGenProject gen(opt);
    if (!gen.build(&error) || !gen.write(dir, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    kyWinMain w;
    w.setupWindow();
    w.resize(1280, 900);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w) || !w.glWidget->context() || !w.glWidget->context()->isValid()) {
        std::fprintf(stderr, "no OpenGL context: run under a display server (xvfb-run -a)\n");
        return 2;
    }
    w.onActionOpenProject(dir + "/proj.kvr");
    kyNetScene* scene = w.currentScene();
    if (!scene) {
        std::fprintf(stderr, "cannot open the generated project\n");
        return 1;
    }
    growHoles(*scene, holes);
    growFasteners(*scene, fasteners);
    growMonitors(*scene, monitors);
    kyWinWork& panel = *w.workPanel;
    setWindowSurroundingsShown(w, true);
    panel.tabWidget()->setCurrentWidget(panel.holeTree());
    w.glWidget->setFixedSize(w.glWidget->size());
    timeRebuilds(panel, w.glWidget, 1); // warm up: icons, fonts, the first layout

    int fixtures = 0;
    for (int t = 0; t < scene->stageTermCount(); ++t)
        fixtures += scene->stageTermAt(t)->isHoleFixture() ? 1 : 0;
    int items = 0;
    for (QTreeWidget* tree : std::initializer_list<QTreeWidget*>{
             panel.geometryTree(), panel.initGapTree(), panel.holeTree(), panel.fastenerTree(), panel.clampTree(),
             panel.probeTree(), panel.monitorTree(), panel.stageTree(), panel.bestFitTree()})
        items += treeItemCount(tree);

    if (breakdown)
        printBreakdown(panel, *scene, w.glWidget);

    bool shown[kyGlScene::termKindCount];
    std::vector<double> ratios, frameMs, rebuildMs;
    for (int r = 0; r < rounds; ++r) {
        std::copy(scene->termsVisible, scene->termsVisible + kyGlScene::termKindCount, shown);
        std::fill(scene->termsVisible, scene->termsVisible + kyGlScene::termKindCount, false);
        setWindowSurroundingsShown(w, false);
        const double frame = windowFrameSeconds(w, frames);
        std::copy(shown, shown + kyGlScene::termKindCount, scene->termsVisible);
        setWindowSurroundingsShown(w, true);
        panel.tabWidget()->setCurrentWidget(panel.holeTree());
        QApplication::processEvents();
        const double rebuild = timeRebuilds(panel, w.glWidget, rebuilds);
        frameMs.push_back(1000.0 * frame);
        rebuildMs.push_back(1000.0 * rebuild);
        ratios.push_back(rebuild / frame);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("{\"holes\": %d, \"hole_fixtures\": %d, \"monitor_points\": %d, \"tree_items\": %d, "
                "\"nodes_per_part\": %d, \"rounds\": %d, \"rebuild_ms\": %.2f, \"rebuild_ms_min\": %.2f, "
                "\"rebuild_ms_max\": %.2f, \"bare_frame_ms\": %.2f, \"bare_frame_ms_min\": %.2f, "
                "\"bare_frame_ms_max\": %.2f, \"rebuild_over_frame\": %.3f, \"ratio_min\": %.3f, "
                "\"ratio_max\": %.3f}\n",
                scene->holes.size(), fixtures, scene->monitorPoints.count(), items, gen.nodesPerPart(), rounds,
                median(rebuildMs), *std::min_element(rebuildMs.begin(), rebuildMs.end()),
                *std::max_element(rebuildMs.begin(), rebuildMs.end()), median(frameMs),
                *std::min_element(frameMs.begin(), frameMs.end()), *std::max_element(frameMs.begin(), frameMs.end()),
                median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
