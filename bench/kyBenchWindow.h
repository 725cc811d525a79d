#pragma once
// What the benchmarks of the desktop window share: the window's parts around
// the 3-D view shown or hidden, and the seconds per repaint of the view.

#include "app/kyWinMain.h"
#include "view3d/kyGlWidget.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenuBar>
#include <QOpenGLContext>
#include <QOpenGLFunctions_1_1>
#include <QStatusBar>
#include <QToolBar>

#include <chrono>

// The colour legend, toolbars, docks (the workspace panel), status bar and
// menu bar shown or hidden.
inline void setWindowSurroundingsShown(kyWinMain& w, bool on)
{
    w.actionRange->setChecked(on);
    for (QToolBar* bar : w.findChildren<QToolBar*>())
        bar->setVisible(on);
    for (QDockWidget* dock : w.findChildren<QDockWidget*>())
        dock->setVisible(on);
    w.statusBar()->setVisible(on);
    w.menuBar()->setVisible(on);
    QApplication::processEvents();
}

// Seconds per repaint of the window's view: an update request of the view
// served by the event loop (the view draws, the window composes it with what
// lies over it), finished; one uncounted frame first.
inline double windowFrameSeconds(kyWinMain& w, int frames)
{
    QOpenGLFunctions_1_1* f = nullptr;
    auto frame = [&] {
        const int drawn = w.glWidget->framesDrawn();
        w.glWidget->update();
        while (w.glWidget->framesDrawn() == drawn)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        QApplication::processEvents();
        w.glWidget->makeCurrent();
        if (!f) {
            f = w.glWidget->context()->versionFunctions<QOpenGLFunctions_1_1>();
            f->initializeOpenGLFunctions();
        }
        f->glFinish();
        w.glWidget->doneCurrent();
    };
    frame();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / frames;
}
