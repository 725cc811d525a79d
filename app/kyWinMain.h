#pragma once
// The main window: the hub through which every subsystem reaches the shared
// state of the run (folders, the open project's scene in the 3-D view, the
// undo stack, the script log, the thread count, progress and the calculation
// indicator), its menus, toolbars, status bar and workspace panel, and the
// actions that open, calculate, install fastenings into, show and save a
// project. It is built the same way with or without a display; a batch run
// never shows it, the desktop program shows it through the intro timer.

#include "common/kyMainServices.h"
#include "scripting/kyScriptLog.h"
#include "workspace/kyWorkspaceHost.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QActionGroup;
class QCloseEvent;
class QColor;
class QCursor;
class QIcon;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenuBar;
class QMessageBox;
class QProcess;
class QProgressBar;
class QSplashScreen;
class QTimer;
class QUndoStack;
class kyCalcNetSet;
class kyCamera;
class kyGlWidget;
class kyLeftToolBar;
class kyLoadingSignals;
class kyNetScene;
class kyPXTScriptManager;
class kyPickEdits;
class kyRunProgressWindow;
class kyThroughConnectionTerm;
class kyToolBar;
class kyV3d;
class kyWinWork;

// The cursor of the 3-D view chosen by the fixture and zoom tools; -1 the
// standard arrow.
enum kyCursorType {
    kyCURSOR_ARROW = -1,
    kyCURSOR_FASTENER = 0,
    kyCURSOR_RIVET = 1,
    kyCURSOR_DRILL = 2,
    kyCURSOR_CLAMP = 3,
    kyCURSOR_PROBE = 4,
    kyCURSOR_ZOOM = 5,
    kyCURSOR_PLUS = 6,
    kyCURSOR_MINUS = 7
};

class kyWinMain : public QMainWindow, public kyMainServices, public kyWorkspaceHost
{
    Q_OBJECT
public:
    static constexpr int recentFileCount = 4;
    static constexpr int cursorCount = 8;

    explicit kyWinMain(Qt::WindowFlags flags = Qt::WindowFlags());
    ~kyWinMain() override;

    // Second-stage set-up, called once right after the constructor.
    void setupWindow();
    // The size the window opens with before a stored geometry is restored.
    QSize defaultSize() const;

    // Services of the window (kyMainServices).
    QString dataPath() const override { return dataFolder; }
    QString tempPath() const override { return tempFolder; }
    QString projectFileName() const override { return projectFile; }
    void loadingProgress(int kind, int value) override;
    void loadingProgressNoRepaint(int kind, int value) override;
    void forceRepaint() override;
    void showErrorCodeMessage(int code) override;
    void setCalcState(int state) override;
    kyLoadingSignals* loadingSignals() override;
    kyNetScene* currentScene() const override;
    kyContactModel* currentContactModel() const override;
    QWidget* dialogParent() const override;
    void rebuildStageTree() override;
    void rebuildFastenerTree() override;
    void rebuildHoleTree() override;
    void rebuildProbeTree() override;
    void setViewCursor(int type) override;
    void showSelectionMode(int mode) override;
    void updateView() override;
    int appendScriptStatement(const QString& statement) override { return scriptLog.append(statement); }
    void setScriptLogEnabled(bool on) override { scriptLogEnabled = on; }
    kyGlWidget* viewWidget() const override { return glWidget; }
    void setTempPath(const QString& folder) override;
    int threadCount() const override { return numThreads; }
    void setThreadCount(int count) override;
    void redrawLegend(bool visible) override { onGapScaleVis(visible); }
    QWidget* mainToolBar() const override;
    QWidget* viewToolBar() const override;
    void processPendingEvents(bool input, int maxMs) override;
    void showVerificationPlot() override;
    // Runs an action that solves the project over trial inputs (an
    // arrangement, the random force test, a gap cloud), after which the
    // nodes hold a trial's results. Afterwards the view, the legend, the
    // range editors and the indicator show the calculation of the fixtures
    // installed: calculated again when the results were current before or
    // the action changed the fixtures (an undo step); otherwise the
    // indicator stays as it was (outdated) and the picture as it was.
    void runTrials(const std::function<void()>& action) override;
    void openRunWindow(const QString& title) override;
    void setRunProgress(int percent, const QString& text) override;
    bool runStopRequested() const override;
    void closeRunWindow() override;
    bool stopOffered() const override;
    // What an action did, in the status bar and the session log.
    void reportDone(const kyMessageText& message) override;
    // The progress window of the long run in progress, null when none runs.
    kyRunProgressWindow* runWindow() const;
    // How often the view was asked to repaint (updateView) so far.
    int viewUpdateCount() const { return m_viewUpdates; }

    // What the workspace panel asks of the window (kyWorkspaceHost).
    void editTermByTreeIndex(int id) override;
    void currentStageChanged() override;

    // Shows the widget's changes at once while no event loop runs.
    static void forceRepaint(QWidget* widget);

    // The open driver of every open path: 0, 20 the fixture shapes or library
    // could not be loaded, 28 the script log could not be started, else the
    // code of the project open.
    int openProjectFile(const QString& path);
    // The same, and 2 ("No memory", the scene gone) when the open asked for
    // more memory than is left.
    int openProjectFileOrNoMemory(const QString& path);
    // The open of the script function: a relative path is taken from the
    // current folder. Unsaved changes are asked about as File > Open asks.
    bool openProjectForScript(const QString& path) override;
    // A change that no undo step describes: the undo history starts anew.
    void projectChangedOutsideHistory() override;
    // True when a save in place would write something other than it would
    // have written right after the last open or save (the files are formed
    // and compared; with files that cannot be formed, when undo steps or
    // changes outside the undo history were made since).
    bool projectModified() const;
    // Asks about unsaved changes before the open project is replaced (Yes,
    // No or Cancel), for File > Open, the recent files and a script's open.
    // False when the user cancels or the save fails: the open project stays.
    bool saveChangesBeforeReplacing();
    // Empties the undo stack: the project as it is now is unchanged (an
    // open, a save, a close); notes what a save would write now.
    void startNewHistory();
    // Starts the script log of a project: 0, or the log's error code.
    int startScriptLog(const QString& projectPath);
    void updateRecentFileActions();
    // True when the window may drop the open project: at once when nothing
    // changed since the last open or save, else as the user answers.
    bool confirmCloseProject();
    // Counts every toolbar, menu or workspace action that may change the
    // project outside the undo history as a change (the actions that only
    // read, write files out or act through undo steps do not count); this
    // decides the close question only where the files a save writes cannot
    // be formed.
    void watchProjectEdits();

    // Starts the intro timer: the window shows itself when it fires (the
    // desktop program; a batch run never starts it).
    void startIntro();

    // Shows the histogram of the forces recorded for a hole by the forces
    // test over a gap cloud, with the bars in the given colour; fastener -1
    // for none.
    void showHoleForceHistogram(int hole, int fastener, const QColor& colour) override;

    // The file named by a camera dialog's answer: ".cam" appended unless the
    // name ends in "cam" (any letter case).
    static QString cameraFileName(const QString& name);
    // Reads a camera file into the view's camera and says so in the status
    // bar; false, with one box that names the file and says why and the
    // camera unchanged, when the file cannot be read or is not a camera file
    // (cameraRecordFault). Files older than 13 March 2018 are loaded only
    // after the user agrees.
    bool loadCameraFile(const QString& path);
    // What makes the bytes, and the camera read from them, no camera record:
    // a length other than 97 bytes, a projection flag other than 0 or 1, a
    // value that is not finite or beyond 1e12, a focal length or extent not
    // above 0, an eye on the centre or an up direction along the line of
    // sight. Empty for a camera record.
    static QString cameraRecordFault(const QByteArray& bytes, const kyCamera& camera);
    // Writes the view's camera and says so in the status bar; false, with a
    // box, when the file cannot be written whole.
    bool saveCameraFile(const QString& path);
    // The user manual, beside the executable.
    static QString manualPath();
    // The label of the point explorer for a displayed field.
    static QString pointExploreLabel(int field);
    // The file Help opens (the manual beside the executable).
    QString helpFile;
    // The opener that Help topics started, until it ends (null when none).
    QProcess* helpOpener() const;
    // How long Help topics waits for the opener's answer before it takes a
    // running opener as one that shows the manual itself.
    int helpOpenerPatienceMs = 10000;

    // Range editors of the status bar.
    void setRangeEditors(float minimum, float maximum);
    void setRangeEditorsFromGlobalScale() override;
    void setRangeEditorsFromLocalScale() override;

    // The file names of the three "-save" tables for a path.
    static QStringList resultTableFiles(const QString& path);

    // Failures of the actions, for the batch runner: each failed action adds
    // one message (naming the file); takeFailures hands them over and clears
    // the list.
    QStringList takeFailures();

    // Members other subsystems read or write.
    kyGlWidget* glWidget = nullptr;
    kyToolBar* toolBar = nullptr;
    kyLeftToolBar* leftToolBar = nullptr;
    QMenuBar* mainMenu = nullptr;
    QAction* actionWorkspace = nullptr;
    QAction* actionStatusBar = nullptr;
    QAction* actionRange = nullptr;
    QAction* recentFileActions[recentFileCount] = {};
    QAction* recentSeparator = nullptr;
    QLineEdit* minEdit = nullptr;
    QLineEdit* maxEdit = nullptr;
    QLineEdit* boundEdit = nullptr;
    QLabel* colorBarLabel = nullptr;
    QLabel* boundLabel = nullptr;
    QSplashScreen* splash = nullptr;
    QTimer* introTimer = nullptr;
    bool updatingRangeEditors = false;
    QIcon* appIcon = nullptr;
    QCursor* cursors[cursorCount] = {};
    // The script manager (its engine and natives); its scene follows the
    // open project.
    kyPXTScriptManager* scriptManager = nullptr;
    QUndoStack* undoStack = nullptr;
    // The edits and dialogs that picks ask for (owned; never null).
    kyPickEdits* pickEdits = nullptr;
    QString dataFolder;
    QString tempFolder;
    QString projectFile;
    QString projectFolder;
    QString gapFolder;
    QString bdfFolder;
    kyWinWork* workPanel = nullptr;
    QProgressBar* progressBar = nullptr;
    kyScriptLog scriptLog;
    bool scriptLogEnabled = false;
    int numThreads = 1;
    // The projection last chosen by the projection switch or a camera file.
    bool perspectiveOn = false;

signals:
    void newScene();
    void sceneChanged();

public slots:
    // Project open, save and close.
    void onActionOpenProject(QString path);
    void onActionOpenProject();
    void onActionCloseProject();
    void onActionSaveProject();
    void onActionSaveProjectAs();
    void onOpenRecentFile();

    // Calculation and result display.
    void onActionNoTexture();
    void onActionTextureRainbow();
    void onActionTextureBinary();
    void onActionBallsRainbow();
    void onActionCalculate();
    void onGapScaleVis(bool visible) override;
    void onActionGlobalScale();
    void onActionLocalScale();
    void onActionUserScale();
    void onActionVisualizeDisplacementIndex(int field);
    void onFinishEditMin();
    void onFinishEditMax();
    void onFinishEditBound();

    // Fastening files.
    void onActionSaveCurrentFixinst();
    void onActionSaveCurrentSLV();
    void onActionLoadFastenings(QString path);
    void onActionLoadFastenings();
    void onActionRunFastCommand();
    void onActionSaveFastInExcel();
    void onActionLoadFasteningsForOrder();

    // Result tables.
    void onActionSaveData(QString path);

    // View slots, the colour legend and the status bar.
    void onActionGroupMouseTrig(QAction* action);
    void onActionGroupCamOrientation(QAction* action);
    void onActionSolidWire();
    void onActionSeparateJunction();
    void onStatusBarVis(bool visible);
    void onActionCreateNewStage();
    void onResetHoleNormals();
    void onShowHoleNormals();
    void onShowNetNormals();
    void onInversShowMP();
    void onHideAllTestView();
    void onActionUndo();
    void onActionRedo();
    void onActionCustomize();
    void onActionZoomFit();
    void onActionChangeProjection();

    // Camera files, screenshots, library and help.
    void onTriggeredCameraSave(bool checked);
    void onTriggeredCameraLoad(bool checked);
    void onActionSaveScreenshot();
    void onActionSaveListOfScreenshots();
    void onActionLibrary();
    void onHelpTopics();
    void onAbout();

    // Tool dialog launchers.
    void onActionArrangeByNumber();
    void onActionArrangeByGap();
    void onActionArrangeByProbability();
    void onActionTestFastenersGap();
    void onActionTestFastenersForce();
    void onActionDefaultFasteners();
    void onActionPrintPlot();
    void onActionGenTangGap();
    void onActionEditBalls();
    void onRigidMotionRemove();

    // The end of the intro: shows the window.
    void onSignalTimerIntro();

    // The cluster solver's binary model and gap translation
    // (kyWinMainClusterExport.cpp).
    void onActionExportBinModel();
    void onActionTranslateGaps();
    // A part to leave out of an analysis, asked when the scene has three
    // parts or more; -1 for none.
    int chooseExcludedPartDlg();

    // Force and gap files (kyWinMainDataActions.cpp).
    void onActionLoadForces();
    void onActionLoadForcesFromFile();
    void onActionLoadForcesForDiam();
    void onActionLoadGapFromTxt();
    void onActionSaveInitGapToFile();
    void onActionSaveCurrentGapToFile();
    void onActionLoadGapFromBin();
    void onActionLoadStatisticFromBin();
    void onActionSaveGapToBin();
    void onActionReadTangGap();
    // A folder of initial gaps; empty when cancelled.
    QString chooseGapFolder();

    // Actions of the menus and toolbars (each defined in the kyWinMain<Topic>.cpp of its tool).
    void onActionReportMonitor();
    void onActionRemoveFastenings();
    void onActionCalculateForces();
    void onActionCalculateForcesInNodes();
    void onActionCalculatePressure();
    void onActionExportNet();
    void onActionExportContact();
    void onActionLoadPoints();
    void onActionLoadGrid();
    void onActionExportHoleInd();
    void onActionContactBDF();
    void onActionContactForces();
    void onActionGravityLoad();
    void onActionCompareGaps();
    void onActionReadBestFitPattern();
    void onActionFillBestFitData();
    void onActionResetGapWithBestFitData();
    void onActionSaveCloudOfGaps();
    // Picks in the view.
    void onHighlightHole(int id);
    void onSelectHole(int id);
    // A click of a tool that acts on a hole or a term found none: the status
    // bar says so.
    void onSelectedNothing();
    void onSelectFast(int id);
    void onSelectRect(float x0, float y0, float x1, float y1);
    void onClickGeo(kyV3d& origin, kyV3d& direction);

    // Initial-gap stencils (kyWinMainStencils.cpp): measured gaps of the stg
    // points, the ".stg" templates of the stencils, and the reset of the
    // initial gap from ".stg" files.
    void onActionReadStgData();
    void onActionSaveGapStencil();
    void onActionResetGapWithStencil();

    // Progress, toolbars and cursors.
    kyToolBar* getHorToolBar() { return toolBar; }
    kyLeftToolBar* getVertToolBar() { return leftToolBar; }
    void onLoadingStart();
    void onLoadingStop();
    void onLoadingSet(int value);
    void setPxtCursor(kyCursorType type);

public:
    // The question for the loading mode of the stg data (the buttons of the
    // point kinds present, "Cancel" last); the caller owns it.
    static QMessageBox* createStgLoadingModeBox(QWidget* parent, bool abPoints, bool cdPoints);


protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The entries of the menus and toolbars that have keys.
    QList<QAction*> keyedActions() const;
    // A key with Ctrl, Alt or Meta that is an entry's key: the entry acts
    // (or, switched off, the status bar says so) and true is returned.
    bool triggerActionKey(QKeyEvent* event);
    // The S key: the view's picture as shot.png in the project's folder.
    void writeViewPicture();
    // Whether a key reached the window from the 3-D view or the window
    // itself, not from a tree, an editor or a box that passed it on.
    bool escapeFromView() const;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Watches the whole application for the end of what a user does (a
    // click, a key, a drop) and has the indicator shown anew after it.
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // The measurement file the import writes for the project: the project's
    // folder and base name, "_lower" when the chosen template's path holds
    // "lower" (else "_upper"), then "_left.bfm" when it holds "_left" (else
    // "_right.bfm").
    static QString bestFitOutputName(const QString& projectPath, const QString& chosen);
    // The pattern of a template: its path up to its last "_" (in the file
    // name) and ".bfp"; empty when the file name has no "_".
    static QString bestFitPatternOfTemplate(const QString& chosen);

private:
    // Asks for the loading mode: 0 .. 4, or -1 when cancelled. Unattended,
    // the choice goes through the prompt service's item chooser.
    int askStgLoadingMode(bool abPoints, bool cdPoints);
    // Best-fit steps that report their failures in a message box: a pattern
    // read into the working table (the tables cleared on failure), a
    // measurement read (false also when no record was read), and the fit.
    // The boxes of a file that cannot be read are titled after the action.
    bool readBestFitPatternReported(const QString& title, const QString& pattern);
    bool readBestFitMeasurementsReported(const QString& title, const QString& file, bool lineBreak);
    void generateBestFitGapReported(const QString& measurementFile);
    void createMenus();
    // Enables the window's own menu entries by what the open project holds
    // and checks the FFE order mode entry as the scene has it; runs when a
    // project opens or closes and when one of their menus opens.
    void updateMenuEntries();
    // The FFE order mode of the scene (the calculation is then outdated).
    void setFastenerOrderMode(bool on);
    // The arrangement launchers' check: every hole has a default fastener
    // (the default-fastener dialog runs first when not); false, after the
    // warning, when some hole still has none.
    bool ensureDefaultFastenersForArrangement();
    // Draws the solid flag of the view into the scene's draw flags.
    void applySolidFlag(bool setWireLines);
    // The colour chooser of a test-view colour: a cancelled chooser keeps
    // the colour.
    void chooseColour(QColor& colour, const QString& title);
    void noteFailure(const QString& message);
    // The two bulk-data merges (kyModelExchange::MergeKind) of
    // kyWinMainModelIO.cpp, which holds the model import and export slots.
    void mergeBulkData(int kind);
    // Reads the project's external-solver coupling when the data folder has
    // a "cfem" folder, and says what could not be matched or read
    // (kyWinMainCfem.cpp).
    void readProjectCfem(kyNetScene* scene, const QString& dataFolder);
    // Shows the open failure of the given path in one critical box and
    // notes it: the project, and what is wrong (the error detail, which
    // names the file that failed and its line where there is one); for code
    // 28 (the project is open, its script log could not be started) the
    // title given.
    void reportOpenFailure(int code, const QString& path, const char* code28Title);
    void addRecentFile(const QString& path);
    void removeRecentFile(const QString& path);
    // Writes the open project to its own path; false (and the failure shown
    // and noted) when a file could not be written.
    bool writeProject();
    void setProjectActionsEnabled(bool on);
    // The window without a project, after Close or an open that failed:
    // no undo history, the title without a project, the project actions
    // off (the Calculate action stays on and says there is no project),
    // the panels empty.
    void showNoProject();
    void deleteScene();
    // Runs the calculation when it is outdated; false when a net failed
    // (the failure noted, its text in why).
    bool calculate(QString* why = nullptr);
    // The friction cap of the calculation that just ran in the status bar;
    // with replaced (the calculation solved, or failed) a cap said of the
    // results it replaced goes.
    void sayFrictionCap(const kyCalcNetSet& nets, bool replaced);
    // After a failed Calculate: the result picture cleared, the indicator
    // green and the reason in a box, unless the calculation's own box said
    // it (a box counted since boxesBefore) or a display refresh met the
    // failure shown last with nothing calculated since.
    void showFailedCalculation(const QString& why, int boxesBefore);
    // The display of the shown result field: the parts coloured or the
    // node or hole balls (fields 0 to 11), or the ball display of the force
    // and distance fields, whose range goes to the range editors (0 to 0,
    // the view cleared and the reason said, when there is nothing to draw).
    void showResultDisplay();
    // Fields 14 and 15 shown again with their range and legend, without a
    // calculation.
    void reshowNodeField();
    // The range editors from the range the force or distance display drew.
    void setShownRange();
    // The range editors as the window starts, without a project: 0, 1 and
    // the bound 0.5, in the user's locale's form, all enabled.
    void setStartRangeEditors();
    // Relinks the holes, marks the calculation outdated after a fastening
    // change.
    void afterFasteningChange();
    // Reads a ".slv" list or an installed-fixtures file into the current
    // stage (replaceStage: the stage's terms go first; not for ".slv"). A
    // file that needs more memory than is left is a failure noted.
    void readFasteningFile(const QString& path, bool replaceStage);
    void readFasteningFileOrThrow(const QString& path, bool replaceStage);
    // Runs a change of the current stage's fastenings (a file read, fastener
    // commands) as one undo step named by the text; nothing is pushed when
    // the stage stayed as it was.
    void changeFastenings(const QString& text, const std::function<void()>& change);
    // The fastener command files, in order, up to the first that fails.
    void runFastenerCommandFiles(const QStringList& files);
    // The open dialog of the fastening actions; empty when cancelled.
    QString askFasteningFile();
    // Writes the file whole; a failure is noted and said in a warning box
    // titled title, naming the file.
    bool writeWholeFile(const QString& title, const QString& path, const QByteArray& bytes);
    void reportWriteFailure(const QString& title, const QString& path, const QString& error);
    // What the last fastening file load did, naming the file, for the
    // status bar.
    QString fasteningLoadText(const QString& path) const;
    // The end of a fastening file load from a menu: the failures noted since
    // failuresBefore in one warning box titled title, else what was
    // installed in the status bar.
    void reportFasteningLoad(const QString& title, const QString& path, int failuresBefore);
    // The reader's message of the last fastening file refused (names the
    // file and the line), empty when it gave none.
    QString m_fasteningRefusal;
    void setUserRangeEditors(int field);
    // Places a clamp or probe (kind 2 or 3) at the net node of the current
    // net nearest to the point picked on the part.
    // False when the current net has no node near the point (nothing is
    // placed).
    bool placeClampOrProbe(int kind, int part, const kyV3d& point, const kyV3d& normal);
    // Says in the status bar that a click of the mouse tool (its mode code)
    // met nothing it acts on: "<tool>: <what>".
    void sayToolMissed(int mode, const QString& what);
    // What the status bar says belongs to the state it was said in. A word
    // on the project (an action's outcome, an entry that needs a project, a
    // key without one) goes when the project open changes (an open, a
    // close, an open that failed); a tool's word also with the tool's next
    // click and when the mouse tool changes. A word on the session (the
    // session log, writes left by an earlier run) stays until another
    // replaces it or its time runs out.
    enum class StatusTie { Session, Project, Tool };
    void sayInStatusBar(const QString& text, StatusTie tie, int timeoutMs = 0);
    // The state named changed: the status bar's word goes when it belongs
    // to it (a change of the project takes the tools' words too).
    void withdrawStatus(StatusTie changed);
    QString m_statusText;
    StatusTie m_statusTie = StatusTie::Session;

public:
    // Shared by the picks, the fastening actions and the gap tools.
    // Whether the listed holes (or, with allHoles, every hole) have default
    // fasteners, after the default-fasteners dialog where needed; a negative
    // index answers false without a dialog.
    bool ensureDefaultFasteners(const int* holes, int count, bool allHoles);
    // The library fixture of a kind for the selected holes or for one hole:
    // false when none was chosen. The fastener kind takes the default
    // fasteners (index -1 for the selected holes).
    bool chooseFixtureForSelectedHoles(int& libraryIndex, int kind);
    bool chooseFixtureForHole(int hole, int& libraryIndex, int kind);
    // The group edit of terms of one kind (holes, fixtures, clamps, probes).
    void editTermGroup(const QVector<kyThroughConnectionTerm*>& terms);

private:
    // The single-mode edit of a pick identifier; fromTree for the
    // workspace's edit request (no install, a changed kind kept as chosen).
    void editSinglePick(int id, bool fromTree);
    // The label switches an edit dialog left on its copy of the item, put
    // on the item itself (they change only what the view shows); the copy
    // then keeps the item's.
    void showLabelsChosen(kyThroughConnectionTerm& installed, kyThroughConnectionTerm& edited);
    void setScaleActions(int mode);
    void setTextureActions(int mode);

    // The arrangement tools (kyWinMainArrange.cpp): a result that replaces
    // fixtures of holes pushed as one undoable command.
    static void pushArrangeReplace(kyNetScene& scene, const QVector<int>& emptied, const QVector<int>& installed);
    // Runs an arrangement dialog modally and deletes it.
    void runArrangeDialog(QDialog* dialog);
    // The bodies of Save cloud of current gaps and Save list of
    // screenshots, which their slots run as trials.
    void saveCloudOfGaps();
    void saveListOfScreenshots();
    // Undo (redo false) or Redo of one step, said in the status bar with the
    // state of the results afterwards.
    void stepHistory(bool redo);
    // Shows on the indicator whether the results are current, as the model
    // decides it from what they were calculated for (nothing while a
    // calculation runs). Called after whatever the user did (eventFilter):
    // once the event that ended it has been handled, and again when the
    // window next waits for events (an action may run for long, keeping
    // the events going), so that no edit has to say that the results went
    // out of date.
    void showResultsState();

    // The window's own menu entries, all of which need an open project; the
    // coupling's entries need its external-solver model (the run its
    // finite-element model as well).
    QList<QAction*> m_projectEntries;
    QAction* m_loadCfemPoints = nullptr;
    QAction* m_runCfem = nullptr;
    QAction* m_ffeOrderMode = nullptr;
    kyLoadingSignals* m_loadingSignals = nullptr;
    QPointer<kyRunProgressWindow> m_runWindow;
    int m_viewUpdates = 0;
    QStringList m_failures;
    // The range the force or distance display drew (fields 12 to 15).
    float m_shownMinimum = 0.0f;
    float m_shownMaximum = 0.0f;
    bool m_shownRangeValid = false;
    // Nesting of runTrials.
    int m_trialDepth = 0;
    // The opener Help topics started, until it ends.
    QPointer<QProcess> m_helpOpener;
    // The main toolbar's width in the selection mode that shows the most
    // tools.
    int m_mainBarWidth = 0;
    // A showResultsState is on its way, and one is due when the window
    // next waits for events.
    bool m_resultsStatePosted = false;
    bool m_resultsStateDue = false;
    // The failure the last failed Calculate showed, and in which project.
    QString m_failureShown;
    const kyNetScene* m_failureScene = nullptr;
    // The friction cap the status bar says of the results shown, until a
    // calculation that solves again gives others.
    QString m_capShown;
    bool m_savedAs = false;
    // A change outside the undo history since the last open or save.
    bool m_changedOutsideHistory = false;
    // The digest of the files a save in place would have written right
    // after the last open or save (kyNetScene::saveInPlaceFingerprint).
    QByteArray m_savedFingerprint;
};

// The one main window, null before it exists.
kyWinMain* getWinMain();
