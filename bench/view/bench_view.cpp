// Drawing speed of the 3-D view: a scene of two parts whose contact areas hold
// a grid of n x n contact nodes each is drawn in a shown view (run it under a
// display server, e.g. xvfb-run -a). Prints frames per second and the ratio of
// a full frame to the bare draw of the same triangles from the same client
// arrays (positions only, no state changes), both measured in this run, for
// two grid sizes, so that the per-triangle cost of a frame can be compared.
//
// Then an opened generated project is drawn the same way: its plates coloured
// by the initial gap, its fastener glyphs and hole cones, the gizmo.
//
// Last, the same project opened in the desktop program's main window: a
// repaint of the view with the colour legend, the toolbars, the workspace
// panel and the status bar shown, against the bare scene (legend off and
// everything around the view hidden, the view kept at the same size), the
// two measured alternately several times.
//
//   bench_view [--project=path/proj.kvr] [n ...]
//       n: grid sizes of the hand-built plates (default: 50 100, i.e. 2,500
//       and 10,000 nodes per part); without --project a generated project of
//       30 x 30 nodes per plate is written to a temporary folder and opened (the
//       generator needs minutes for 100 x 100: write that one once with
//       kyln_projgen --grid=100x100 --gap-files=0 --no-reference DIR and pass
//       --project=DIR/proj.kvr).

#include "../kyBenchWindow.h"
#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "common/kyHeadlessServices.h"
#ifdef KYLN_HAVE_PROJGEN
#include "tools/projgen/kyGenOptions.h"
#include "tools/projgen/kyGenProject.h"
#endif
#include "view3d/kyGlStl.h"
#include "view3d/kyGlWidget.h"

#include "common/kyColorScale.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QOpenGLContext>
#include <QOpenGLFunctions_1_1>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A plate at model height h: its top face is a grid of n x n nodes (the contact
// area, secondary set, 3 vertices per triangle as the loader lays it out), its
// bottom face the same grid in the primary set.
kyGlStl* plate(int n, float h, uint32_t colour)
{
    auto* m = new kyGlStl;
    const int quads = (n - 1) * (n - 1);
    kyGlGeoCounts counts;
    counts.vertices = 6 * quads;
    counts.triangles = 2 * quads;
    counts.lines = 6 * quads;
    m->allocate(counts);
    m->allocateSecondary(6 * quads, 2 * quads);
    const float step = 100.0f / float(n - 1);
    int t = 0;
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const float x0 = i * step, x1 = x0 + step, y0 = j * step, y1 = y0 + step;
            // view frame (y, z, x) of the model corners
            const kyV3d c[4] = {kyV3d(y0, h, x0), kyV3d(y0, h, x1), kyV3d(y1, h, x1), kyV3d(y1, h, x0)};
            const int tri[6] = {0, 1, 2, 0, 2, 3};
            for (int k = 0; k < 6; ++k) {
                const int v = 3 * t + k;
                m->secondaryPositions[v] = c[tri[k]];
                m->secondaryNormals[v] = kyV3d(0, 1, 0);
                m->secondaryTriangleIndices[v] = v;
                m->positions[v] = c[tri[5 - k]] - kyV3d(0, 1, 0);
                m->normals[v] = kyV3d(0, -1, 0);
                m->triangleIndices[v] = v;
                const uint32_t g = colorScaleArgb(x0 / 100.0f);
                m->secondaryColors[3 * v] = ((g >> 16) & 0xff) / 255.0f;
                m->secondaryColors[3 * v + 1] = ((g >> 8) & 0xff) / 255.0f;
                m->secondaryColors[3 * v + 2] = (g & 0xff) / 255.0f;
            }
            t += 2;
        }
    m->setVertexColors(QColor::fromRgba(colour));
    for (int i = 0; i < counts.vertices; ++i)
        m->box.extend(m->positions[i]);
    for (int i = 0; i < counts.vertices; ++i)
        m->box.extend(m->secondaryPositions[i]);
    return m;
}

// The view with its frame callable directly (context made current first).
struct BenchView : kyGlWidget {
    using kyGlWidget::paintGL;
};

struct Result {
    double frameSeconds;
    double bareSeconds;
    qint64 triangles;
};

// Frames of the view's scene against the bare draw of the same triangles
// from the same client arrays.
Result timeFrames(BenchView& w, int frames)
{
    kyGlScene* scene = w.scene();
    Result r;
    r.triangles = 0;
    for (kyGlStl* m : scene->partMeshes)
        if (m)
            r.triangles += m->triangleCount + m->secondaryTriangleCount;

    w.makeCurrent();
    QOpenGLFunctions_1_1* f = w.context()->versionFunctions<QOpenGLFunctions_1_1>();
    f->initializeOpenGLFunctions();
    w.paintGL(); // warm up
    f->glFinish();
    auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
        w.paintGL();
        f->glFinish();
    }
    r.frameSeconds = secondsSince(t0) / frames;

    // The same triangles straight from their client arrays, nothing else.
    f->glDisableClientState(GL_NORMAL_ARRAY);
    f->glDisableClientState(GL_COLOR_ARRAY);
    f->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    f->glEnableClientState(GL_VERTEX_ARRAY);
    f->glFinish();
    t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
        f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (kyGlStl* m : scene->partMeshes) {
            if (!m)
                continue;
            f->glVertexPointer(3, GL_FLOAT, 0, m->positions);
            f->glDrawElements(GL_TRIANGLES, 3 * m->triangleCount, GL_UNSIGNED_INT, m->triangleIndices);
            f->glVertexPointer(3, GL_FLOAT, 0, m->secondaryPositions);
            f->glDrawElements(GL_TRIANGLES, 3 * m->secondaryTriangleCount, GL_UNSIGNED_INT,
                              m->secondaryTriangleIndices);
        }
        f->glFinish();
    }
    r.bareSeconds = secondsSince(t0) / frames;
    w.doneCurrent();
    return r;
}

void showOrExit(BenchView& w)
{
    w.resize(800, 600);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w) || !w.context() || !w.context()->isValid()) {
        std::fprintf(stderr, "no OpenGL context: run under a display server (xvfb-run -a)\n");
        std::exit(2);
    }
}

Result measure(int n, int frames)
{
    BenchView w;
    showOrExit(w);
    auto* scene = new kyNetScene(&w);
    scene->project.partCount = 2;
    scene->partMeshes[0] = plate(n, 0.0f, scene->partColours[0]);
    scene->partMeshes[1] = plate(n, -3.0f, scene->partColours[1]);
    kyBox3d box;
    scene->updateBoundingBox(box);
    scene->sceneBox = box;
    w.setScene(scene);
    w.setCameraOrientation(0);
    w.zoomFit();
    w.gizmoShown = true;
    return timeFrames(w, frames);
}

// An opened project: plates coloured by the initial gap against each other,
// the fastener glyphs of the current stage and the hole cones.
bool measureProject(const QString& path, int frames, Result& r, int& nodesPerPart)
{
    BenchView w;
    showOrExit(w);
    auto* scene = new kyNetScene(&w);
    w.setScene(scene);
    const int code = scene->openProject(path);
    if (code != 0) {
        std::fprintf(stderr, "cannot open %s (code %d)\n", qPrintable(path), code);
        return false;
    }
    scene->prepareDrawing();
    for (int p = 0; p < scene->project.partCount; ++p)
        for (int q = 0; q < scene->project.partCount; ++q)
            if (q != p)
                scene->addPartDisplayItem(p, q);
    scene->displayedField = kyFIELD_INIT_GAP;
    scene->textureMode = kyTEXTURE_RAINBOW;
    scene->scaleMode = kySCALE_LOCAL;
    scene->recolourParts();
    w.setCameraOrientation(0);
    w.zoomFit();
    w.gizmoShown = true;
    nodesPerPart = scene->project.partCount > 0 ? scene->complexNodes.size() / scene->project.partCount : 0;
    r = timeFrames(w, frames);
    return true;
}

// The opened project in the main window: (legend and window parts on) and
// (bare scene), alternately, rounds times; the ratios of each round.
bool measureDesktop(const QString& path, int frames, int rounds, std::vector<double>& ratios, double& withSeconds,
                    double& bareSeconds)
{
    kyWinMain w;
    w.setupWindow();
    w.resize(1280, 900);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w) || !w.glWidget->context() || !w.glWidget->context()->isValid())
        return false;
    w.onActionOpenProject(path);
    if (!w.currentScene()) {
        std::fprintf(stderr, "cannot open %s in the main window\n", qPrintable(path));
        return false;
    }
    w.minEdit->setText(QStringLiteral("0"));
    w.maxEdit->setText(QStringLiteral("0.5"));
    setWindowSurroundingsShown(w, true);
    w.glWidget->setFixedSize(w.glWidget->size());
    QApplication::processEvents();
    std::vector<double> with, bare;
    for (int r = 0; r < rounds; ++r) {
        setWindowSurroundingsShown(w, true);
        with.push_back(windowFrameSeconds(w, frames));
        setWindowSurroundingsShown(w, false);
        bare.push_back(windowFrameSeconds(w, frames));
        ratios.push_back(with.back() / bare.back());
    }
    std::sort(with.begin(), with.end());
    std::sort(bare.begin(), bare.end());
    withSeconds = with[with.size() / 2];
    bareSeconds = bare[bare.size() / 2];
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::vector<int> sizes;
    QString project;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith("--project="))
            project = arg.mid(10);
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {50, 100};
    double firstPerTriangle = 0.0;
    for (int n : sizes) {
        if (n < 2)
            continue;
        const Result r = measure(n, 20);
        const double perTriangle = r.frameSeconds / double(r.triangles);
        if (firstPerTriangle == 0.0)
            firstPerTriangle = perTriangle;
        std::printf("{\"nodes_per_part\": %d, \"triangles\": %lld, \"fps\": %.1f, \"bare_fps\": %.1f, "
                    "\"frame_over_bare\": %.2f, \"per_triangle_vs_first\": %.2f}\n",
                    n * n, static_cast<long long>(r.triangles), 1.0 / r.frameSeconds, 1.0 / r.bareSeconds,
                    r.frameSeconds / r.bareSeconds, perTriangle / firstPerTriangle);
    }

    QTemporaryDir temp;
    headlessServices().setDataPath(temp.path());
    if (project.isEmpty()) {
#ifndef KYLN_HAVE_PROJGEN
        return 0; // no generator built: only the hand-built plates
#else
        kyGenOptions opt;
        QString dir, error;
        if (!opt.parse({"--grid=30x30", "--gap-files=0", "--no-reference", temp.path() + "/proj"}, &dir, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        kyGenProject gen(opt);
        if (!gen.build(&error) || !gen.write(dir, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        project = dir + "/proj.kvr";
#endif
    }
    Result r;
    int nodes = 0;
    if (!measureProject(project, 20, r, nodes))
        return 1;
    std::printf("{\"opened_project\": \"%s\", \"nodes_per_part\": %d, \"triangles\": %lld, \"fps\": %.1f, "
                "\"bare_fps\": %.1f, \"frame_over_bare\": %.2f}\n",
                qPrintable(project), nodes, static_cast<long long>(r.triangles), 1.0 / r.frameSeconds,
                1.0 / r.bareSeconds, r.frameSeconds / r.bareSeconds);

    std::vector<double> ratios;
    double withSeconds = 0, bareSeconds = 0;
    if (!measureDesktop(project, 20, 5, ratios, withSeconds, bareSeconds))
        return 1;
    std::sort(ratios.begin(), ratios.end());
    std::printf("{\"desktop_window\": \"%s\", \"nodes_per_part\": %d, \"frame_ms\": %.2f, "
                "\"bare_frame_ms\": %.2f, \"legend_and_toolbars_over_bare\": %.3f, \"rounds_min\": %.3f, "
                "\"rounds_max\": %.3f}\n",
                qPrintable(project), nodes, 1000.0 * withSeconds, 1000.0 * bareSeconds, ratios[ratios.size() / 2],
                ratios.front(), ratios.back());
    return 0;
}
