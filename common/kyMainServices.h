#pragma once
// The services of the main window that the lower subsystems use: the data and
// temp folders, progress, forced repaint, the error box, the calculation
// indicator, the view widget's loading signals and its current scene.
//
// The main window implements this interface and registers itself; without a
// window (tests, runs with no screen) a headless implementation stands in, so
// callers always get a usable object from mainServices(). getWinMain() tells
// whether a real window exists and may return null.

#include "common/kyMessageText.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class kyContactModel;
class kyGlWidget;
class kyLoadingSignals;
class kyNetScene;
class kyWinMain;

class kyMainServices
{
public:
    virtual ~kyMainServices() = default;

    // The data folder (the project's folder while a project is open).
    virtual QString dataPath() const = 0;
    // The temp folder of this run (session log, scripts).
    virtual QString tempPath() const = 0;
    // Progress of long operations: kind 0 adds the progress bar (range 0..255),
    // 1 removes it, 2 sets its value and repaints; other kinds do nothing.
    virtual void loadingProgress(int kind, int value) = 0;
    // As loadingProgress, but kind 2 never repaints.
    virtual void loadingProgressNoRepaint(int kind, int value) { loadingProgress(kind, value); }
    // The file name (without folder) of the project last opened; empty
    // without a window.
    virtual QString projectFileName() const { return QString(); }
    // Repaints the window at once while a long operation runs.
    virtual void forceRepaint() = 0;
    // Shows errorCodeText(code) in the "Error log" box.
    virtual void showErrorCodeMessage(int code) = 0;
    // Calculation indicator: 0 up to date, 1 inputs changed, 2 running.
    virtual void setCalcState(int state) = 0;
    // The view widget's loading signals (never null).
    virtual kyLoadingSignals* loadingSignals() = 0;
    // The open assembly scene, null while no project is open.
    virtual kyNetScene* currentScene() const = 0;
    // The contact model of the open project (the scene's), null while no
    // project is open.
    virtual kyContactModel* currentContactModel() const = 0;
    // Parent widget for modal prompts (null without a window).
    virtual QWidget* dialogParent() const = 0;
    // Rebuild the workspace panel's stage tree and fastener tree (after the
    // stages or fixtures changed as a whole). Nothing to do without a window.
    virtual void rebuildStageTree() {}
    virtual void rebuildFastenerTree() {}
    // The cursor of the 3-D view: -1 the standard arrow, 0 .. 7 the main
    // window's cursors of the fixture and selection tools. Nothing to do
    // without a window.
    virtual void setViewCursor(int type) { (void)type; }
    // The hole tree and the probe tree of the workspace panel.
    virtual void rebuildHoleTree() {}
    virtual void rebuildProbeTree() {}
    // Redraws the 3-D view at its next paint.
    virtual void updateView() {}
    // The toolbar's selection-mode controls and the view's cursor follow the
    // scene's selection mode.
    virtual void showSelectionMode(int mode) { (void)mode; }

    // The script log of the open project: appends one statement line; 0, 2
    // while no log is started, 3 when the file cannot be written.
    virtual int appendScriptStatement(const QString& statement)
    {
        (void)statement;
        return 2;
    }
    // The open of the script function "OpenKvr": opens the project (a
    // relative path from the current folder) with the window's open driver,
    // which reports its own failures. False when nothing was opened (a
    // failure, or the user kept the open project); nothing without a window.
    virtual bool openProjectForScript(const QString& path)
    {
        (void)path;
        return false;
    }
    // The project changed in a way that no undo step describes (a script,
    // a stage action): the undo history starts anew from here and the
    // project counts as changed.
    virtual void projectChangedOutsideHistory() {}
    // Whether every project opened from now on starts a script log.
    virtual void setScriptLogEnabled(bool on) { (void)on; }

    // What the settings dialogs change in the window.
    // The 3-D view widget, null without a window.
    virtual kyGlWidget* viewWidget() const { return nullptr; }
    // Makes the folder the temp folder of the run (the session log is left
    // as it is).
    virtual void setTempPath(const QString& folder) = 0;
    // The thread count of the calculation; setting it also sets the OpenMP
    // thread count at once.
    virtual int threadCount() const = 0;
    virtual void setThreadCount(int count) = 0;
    // Redraws the colour legend (shown or hidden) with its tick values.
    virtual void redrawLegend(bool visible) { (void)visible; }
    // The main toolbar and the view toolbar, null when the window has none.
    virtual QWidget* mainToolBar() const { return nullptr; }
    virtual QWidget* viewToolBar() const { return nullptr; }

    // Lets the window keep up while long work runs on the main thread:
    // processes pending events for at most maxMs milliseconds, the user's
    // input among them when input is set (for the Stop of a modal dialog or
    // progress window; the modality keeps it from the rest of the window).
    // Without a window the events due (timers, posted events) are processed.
    virtual void processPendingEvents(bool input, int maxMs);

    // The progress window of long runs (kyLongRun): opened with a title when
    // the outermost run begins, its figure (0 to 100; -1: busy, no figure
    // known) and a line of text set
    // as the run goes, asked whether Stop was pressed since it opened, and
    // closed when the run ends. Without a window nothing is shown and no
    // Stop is pressed.
    virtual void openRunWindow(const QString& title) { (void)title; }
    virtual void setRunProgress(int percent, const QString& text)
    {
        (void)percent;
        (void)text;
    }
    virtual bool runStopRequested() const { return false; }
    virtual void closeRunWindow() {}
    // Whether someone at the screen can press a Stop: a calculation that
    // runs long then opens the progress window of a run, whose Stop ends
    // the solve in hand (kySolveWatch). False without a shown window (a
    // batch run has no Stop).
    virtual bool stopOffered() const { return false; }

    // The verification plot of the data folder's results file in the result
    // plot dialog, run modally; nothing without a window.
    virtual void showVerificationPlot() {}

    // Runs an action that solves the project over trial inputs (a gap cloud
    // verified, forces over a cloud), after which the nodes hold a trial's
    // results: the window then shows the calculation of the fixtures
    // installed, as after an arrangement. Without a window the action just
    // runs.
    virtual void runTrials(const std::function<void()>& action) { action(); }

    // What an action did, said where the user looks without stopping the
    // work: the window's status bar (its numbers in the user's locale's
    // form) and the session log (in the C form); without a window the
    // session log alone.
    virtual void reportDone(const kyMessageText& message);
};

// The one main window, null before it exists (and in headless runs).
kyWinMain* getWinMain();
// Called by the main window when it is set up and when it goes away.
void registerWinMain(kyWinMain* window, kyMainServices* services);

// The services in force: the main window's, or the headless ones.
kyMainServices& mainServices();

// The progress callback handed to long numeric operations.
void loadingProgressWithRepaint(int kind, int value);
// The error box of the main window.
void showErrorCodeMessage(int code);

// A file or folder as messages name it: relative to the data folder when it
// lies inside it, else the whole path (native separators either way); a
// name too long to read in a message is shortened (shownName).
QString shownPath(const QString& path);
// A name (a path, a command's value) as a message shows it: whole up to
// 1024 characters; a longer one keeps its start and its end, with the
// number of characters left out between them ("/tmp/aaa[... 1047552
// characters ...]aaa.txt"), so that one message line stays readable and
// still names the file.
QString shownName(const QString& name);
// Files as messages name them: one by its shownPath; more as their count
// and the folder they share ("12 files in gaps_TEST/x/"), or their count
// and the first.
QString shownFileCount(const QStringList& paths);
// Up to four files by their shownPath, joined by the separator; more as
// shownFileCount gives them.
QString shownFiles(const QStringList& paths, const QString& separator = QStringLiteral(", "));
