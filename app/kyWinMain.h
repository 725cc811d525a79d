#pragma once
// The main window: the hub through which every subsystem reaches the shared
// state of the run (folders, the open project's scene in the 3-D view, the
// undo stack, the script log, the thread count, progress and the calculation
// indicator), and the actions that open, calculate, install fastenings into
// and save a project. It is built the same way with or without a display;
// a batch run never shows it.

#include "common/kyMainServices.h"
#include "scripting/kyScriptLog.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

class QAction;
class QCursor;
class QIcon;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QUndoStack;
class kyGlWidget;
class kyLoadingSignals;
class kyNetScene;
class kyToolBar;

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

class kyWinMain : public QMainWindow, public kyMainServices
{
    Q_OBJECT
public:
    static constexpr int recentFileCount = 4;
    static constexpr int cursorCount = 8;

    explicit kyWinMain(Qt::WindowFlags flags = Qt::WindowFlags());
    ~kyWinMain() override;

    // Second-stage set-up, called once right after the constructor.
    void setupWindow();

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
    QWidget* dialogParent() const override;

    // Shows the widget's changes at once while no event loop runs.
    static void forceRepaint(QWidget* widget);

    // The open driver of every open path: 0, 20 the fixture shapes or library
    // could not be loaded, 28 the script log could not be started, else the
    // code of the project open.
    int openProjectFile(const QString& path);
    // The open of the script function: a relative path is taken from the
    // current folder.
    void openProjectForScript(const QString& path);
    // Starts the script log of a project: 0, or the log's error code.
    int startScriptLog(const QString& projectPath);
    void updateRecentFileActions();
    // True when the window may drop the open project.
    bool confirmCloseProject();

    // Range editors of the status bar.
    void setRangeEditors(float minimum, float maximum);
    void setRangeEditorsFromGlobalScale();
    void setRangeEditorsFromLocalScale();

    // The file names of the three "-save" tables for a path.
    static QStringList resultTableFiles(const QString& path);

    // Failures of the actions, for the batch runner: each failed action adds
    // one message (naming the file); takeFailures hands them over and clears
    // the list.
    QStringList takeFailures();

    // Members other subsystems read or write.
    kyGlWidget* glWidget = nullptr;
    kyToolBar* toolBar = nullptr;
    QAction* actionRange = nullptr;
    QAction* recentFileActions[recentFileCount] = {};
    QAction* recentSeparator = nullptr;
    QLineEdit* minEdit = nullptr;
    QLineEdit* maxEdit = nullptr;
    QLineEdit* boundEdit = nullptr;
    QLabel* colorBarLabel = nullptr;
    QLabel* boundLabel = nullptr;
    bool updatingRangeEditors = false;
    QIcon* appIcon = nullptr;
    QCursor* cursors[cursorCount] = {};
    QUndoStack* undoStack = nullptr;
    QString dataFolder;
    QString tempFolder;
    QString projectFile;
    QString projectFolder;
    QString gapFolder;
    QString bdfFolder;
    QProgressBar* progressBar = nullptr;
    kyScriptLog scriptLog;
    bool scriptLogEnabled = false;
    int numThreads = 1;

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
    void onGapScaleVis(bool visible);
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

    // Initial-gap stencils (kyWinMainStencils.cpp): measured gaps of the stg
    // points, the ".stg" templates of the stencils, and the reset of the
    // initial gap from ".stg" files.
    void onActionReadStgData();
    void onActionSaveGapStencil();
    void onActionResetGapWithStencil();

    // Progress, toolbars and cursors.
    kyToolBar* getHorToolBar() { return toolBar; }
    void onLoadingStart();
    void onLoadingStop();
    void onLoadingSet(int value);
    void setPxtCursor(kyCursorType type);

public:
    // The question for the loading mode of the stg data (the buttons of the
    // point kinds present, "Cancel" last); the caller owns it.
    static QMessageBox* createStgLoadingModeBox(QWidget* parent, bool abPoints, bool cdPoints);

private:
    // Asks for the loading mode: 0 .. 4, or -1 when cancelled. Unattended,
    // the choice goes through the prompt service's item chooser.
    int askStgLoadingMode(bool abPoints, bool cdPoints);
    void noteFailure(const QString& message);
    // Shows the open failure of the given path in a critical box.
    void reportOpenFailure(int code, const QString& path, const char* code20Text, const char* code28Title,
                           const char* code28Text);
    void addRecentFile(const QString& path);
    void removeRecentFile(const QString& path);
    void setProjectActionsEnabled(bool on);
    void deleteScene();
    // Runs the calculation when it is outdated; false when a net failed.
    bool calculate();
    // Relinks the holes, marks the calculation outdated after a fastening
    // change.
    void afterFasteningChange();
    // Reads a ".slv" list or an installed-fixtures file into the current
    // stage (replaceStage: the stage's terms go first; not for ".slv").
    void readFasteningFile(const QString& path, bool replaceStage);
    // The open dialog of the fastening actions; empty when cancelled.
    QString askFasteningFile();
    // Writes a whole text file; false (and a failure noted) when it fails.
    bool writeWholeFile(const QString& path, const QByteArray& bytes);
    void setUserRangeEditors(int field);
    void setScaleActions(int mode);

    kyLoadingSignals* m_loadingSignals = nullptr;
    QStringList m_failures;
    float m_shownMinimum = 0.0f;
    float m_shownMaximum = 0.0f;
    bool m_savedAs = false;
};

// The one main window, null before it exists.
kyWinMain* getWinMain();
