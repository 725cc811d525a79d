// The main window's construction, set-up and services: folders, progress,
// forced repaint, error box, cursors and the calculation indicator.

#include "kyWinMain.h"

#include "kyPickEdits.h"
#include "kyStatusMessage.h"

#include "arrangement/kyArrangeInstaller.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyErrorTexts.h"
#include "common/kyLoadingSignals.h"
#include "common/kyLongRun.h"
#include "common/kyPendingWrites.h"
#include "common/kyPromptService.h"
#include "common/kySaveTransaction.h"
#include "common/kyServicesFolders.h"
#include "common/kySessionLog.h"
#include "commands/kyCommandAddFFEToSet.h"
#include "commands/kyCommandSelectSet.h"
#include "scripting/kyPXTScriptManager.h"
#include "dialogs/kyRunProgressWindow.h"
#include "dialogs/kyWinDialogDefaultFasteners.h"
#include "gaps/kyCfemModel.h"
#include "view3d/kyGlWidget.h"
#include "common/kyIconTable.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"
#include "workspace/kyWinWork.h"

#include <QAction>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QSplashScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <omp.h>

#include <algorithm>

namespace {

const char* const cursorImages[kyWinMain::cursorCount] = {
    ":cur_fastener.png", ":cur_rivet.png", ":cur_drill.png", ":cur_clamp.png",
    ":cur_probe.png",    ":cur_zoom.png",  ":cur_plus.png",  ":cur_minus.png"};

// The thread count a run starts with: OMP_NUM_THREADS when it holds a
// positive number, else 1.
int initialThreadCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("OMP_NUM_THREADS", &ok);
    return ok && n > 0 ? n : 1;
}

// Room left on each side of the main toolbar in its row.
constexpr int toolBarMargin = 8;

} // namespace

kyWinMain::kyWinMain(Qt::WindowFlags flags)
    : QMainWindow(nullptr, flags)
{
    numThreads = initialThreadCount();
    helpFile = manualPath();
    registerWinMain(this, this);
    pickEdits = new kyPickEdits(this);
}

kyWinMain::~kyWinMain()
{
    if (qApp)
        qApp->removeEventFilter(this);
    kySaveTransaction::setWaitShown(false);
    sessionLog.setUnwritableNotice(nullptr);
    kyPendingWrites::setLeftNotice(nullptr);
    // A range editor with the focus ends its edit when the base class hides
    // the window, after this class is gone: its slot must not run then.
    for (QLineEdit* edit : {minEdit, maxEdit, boundEdit})
        if (edit)
            disconnect(edit, nullptr, this, nullptr);
    // The scene goes first, while the window's services still answer it.
    if (glWidget)
        glWidget->setScene(nullptr);
    delete glWidget;
    glWidget = nullptr;
    delete scriptManager;
    scriptManager = nullptr;
    kyCommandAddFFEToSet::installArrangementsOn(nullptr);
    delete undoStack;
    undoStack = nullptr;
    delete pickEdits;
    pickEdits = nullptr;
    delete toolBar;
    toolBar = nullptr;
    delete leftToolBar;
    leftToolBar = nullptr;
    delete workPanel;
    workPanel = nullptr;
    delete mainMenu;
    mainMenu = nullptr;
    delete splash;
    splash = nullptr;
    if (progressBar) {
        statusBar()->removeWidget(progressBar);
        delete progressBar;
        progressBar = nullptr;
    }
    delete appIcon;
    appIcon = nullptr;
    for (QCursor*& c : cursors) {
        delete c;
        c = nullptr;
    }
    registerWinMain(nullptr, nullptr);
}

void kyWinMain::setupWindow()
{
    // A save that waits for another save of its folders says so in the
    // window, which keeps repainting, and can be stopped there (a batch
    // run turns this off again: nobody is there to see or stop it).
    kySaveTransaction::setWaitShown(true);
    // The indicator follows what the user does, whatever it changed.
    qApp->installEventFilter(this);
    if (QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance())
        connect(events, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (!m_resultsStateDue)
                return;
            m_resultsStateDue = false;
            showResultsState();
        });
    setWindowTitle(tr("KYLN Simulator"));
    appIcon = new QIcon(QPixmap(QStringLiteral(":velmar_sim.png")));
    setWindowIcon(*appIcon);
    move(32, 32);

    QSettings* settings = appSettings();
    tempFolder = settings->value(tr("Temp path")).toString();
    if (tempFolder.isEmpty())
        tempFolder = QDir::homePath() + QStringLiteral("/kyln");
    publishServicesFolders();
    if (!QDir(tempFolder).exists())
        QDir().mkpath(tempFolder);
    sessionLog.setFolder(tempFolder);
    // A log that cannot be opened or written whole is said in the status bar
    // (once; the log says it on standard error too), below what the bar
    // says at that moment, so that the outcome of the action that wrote the
    // entry stays in sight with it. Nothing waits for a click.
    sessionLog.setUnwritableNotice([this](const QString& text) {
        QMetaObject::invokeMethod(
            this,
            [this, text]() {
                const QString shown = statusBar()->currentMessage();
                sayInStatusBar(shown.isEmpty() ? text : shown + QLatin1Char('\n') + text, StatusTie::Session);
            },
            Qt::QueuedConnection);
    });
    // So is what the clean-up of interrupted writes left (a record or a
    // journal of another user, one that is no record): the session log has
    // the whole list.
    kyPendingWrites::setLeftNotice([this](const QString& text) {
        QMetaObject::invokeMethod(
            this,
            [this, text]() {
                // Paths inside the project by their place in it, so that the
                // reason fits.
                QString shown = text;
                const QString folder = QDir::cleanPath(projectFolder);
                if (!projectFolder.isEmpty() && folder != QLatin1String("/"))
                    shown.replace(folder + QLatin1Char('/'), QString());
                sayInStatusBar(shown, StatusTie::Session);
            },
            Qt::QueuedConnection);
    });
    // A ".slv" install on holes without a default fastener asks with the
    // default-fastener dialog (answered unattended in a batch run).
    kyWinDialogDefaultFasteners::installAsSceneRunner();

    glWidget = new kyGlWidget(this);
    setCentralWidget(glWidget);
    glWidget->setBackgroundColor(QColor(200, 200, 255));

    scriptManager = new kyPXTScriptManager;
    undoStack = new QUndoStack;
    // A complete arrangement is installed as one undo step.
    kyCommandAddFFEToSet::installArrangementsOn(undoStack);
    kyArrangeInstaller::setHook(&kyWinMain::pushArrangeReplace);

    toolBar = new kyToolBar(this);
    addToolBar(Qt::TopToolBarArea, toolBar);
    // The analysis tools and then the result boxes with Calculate follow,
    // each in the row before where the screen is wide enough for that row
    // with the main toolbar in the selection mode that shows the most tools
    // (the window opens that wide), else in a row of its own: every entry is
    // in sight at the size the window opens with, also on a small screen.
    m_mainBarWidth = toolBar->widestWidth();
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int room = screen ? screen->availableGeometry().width() - x() : 0;
        int row = m_mainBarWidth + 2 * toolBarMargin;
        for (QToolBar* bar : {toolBar->analysisBar(), toolBar->resultBar()}) {
            const int width = bar->sizeHint().width() + 2 * toolBarMargin;
            if (!screen || row + width > room) {
                addToolBarBreak(Qt::TopToolBarArea);
                row = 0;
            }
            addToolBar(Qt::TopToolBarArea, bar);
            row += width;
        }
    }
    connect(undoStack, &QUndoStack::canUndoChanged, toolBar->action(kyToolBar::Undo), &QAction::setEnabled);
    connect(undoStack, &QUndoStack::canRedoChanged, toolBar->action(kyToolBar::Redo), &QAction::setEnabled);
    // Every step done, undone or redone changes the project: the view shows
    // it at once.
    connect(undoStack, &QUndoStack::indexChanged, this, [this](int) { updateView(); });
    // Calculate stays on once a project was opened, also after it closed or
    // an open failed: pressed with no project open, it says so.
    connect(toolBar->calculateAction(), &QAction::triggered, this, [this] {
        if (!currentScene())
            prompts().information(this, tr("Calculate"),
                                  tr("No project is open: there is nothing to calculate. Open a project with File > "
                                     "Open project."));
    });
    // Their keys work while the toolbar is hidden too.
    addAction(toolBar->action(kyToolBar::Undo));
    addAction(toolBar->action(kyToolBar::Redo));
    // Select All and Unselect All in the group modes: the selection edit
    // of the picks.
    toolBar->selectSetHandler = [this](const QVector<int>& indices, int mode, bool select) {
        pickEdits->selectSet(indices, mode, select);
    };
    leftToolBar = new kyLeftToolBar(this);
    addToolBar(Qt::LeftToolBarArea, leftToolBar);
    // Its display tools follow below it where the window at the height it
    // opens with holds both, else in a column of their own beside it.
    {
        // Both parts, the rows of the main toolbars, the menu and the status
        // bar.
        const int rows = 1 + int(toolBarBreak(toolBar->analysisBar())) + int(toolBarBreak(toolBar->resultBar()));
        const int both = leftToolBar->sizeHint().height() + leftToolBar->displayBar()->sizeHint().height()
                         + toolBar->sizeHint().height() * rows + 120;
        if (both > defaultSize().height())
            addToolBarBreak(Qt::LeftToolBarArea);
    }
    addToolBar(Qt::LeftToolBarArea, leftToolBar->displayBar());

    dataFolder = settings->value(tr("Data path")).toString();
    if (dataFolder.isEmpty())
        dataFolder = QDir::currentPath();
    publishServicesFolders();

    createMenus();
    mainMenu->setContextMenuPolicy(Qt::NoContextMenu);
    projectFolder.clear();

    introTimer = new QTimer(this);
    introTimer->setSingleShot(true);
    introTimer->setInterval(1500);
    connect(introTimer, &QTimer::timeout, this, &kyWinMain::onSignalTimerIntro);
    splash = new QSplashScreen(QPixmap(QStringLiteral(":/q480.png")));

    auto makeEdit = [this](void (kyWinMain::*slot)()) {
        auto* edit = new QLineEdit(this);
        edit->setMaximumWidth(64);
        edit->setAlignment(Qt::AlignLeft);
        connect(edit, &QLineEdit::editingFinished, this, slot);
        return edit;
    };
    minEdit = makeEdit(&kyWinMain::onFinishEditMin);
    colorBarLabel = new QLabel(this);
    colorBarLabel->setPixmap(iconPixmap32(61));
    maxEdit = makeEdit(&kyWinMain::onFinishEditMax);
    boundLabel = new QLabel(tr("Bound"), this);
    boundLabel->setAutoFillBackground(true);
    QPalette palette = boundLabel->palette();
    palette.setColor(QPalette::Window, QColor(0, 255, 128));
    boundLabel->setPalette(palette);
    boundEdit = makeEdit(&kyWinMain::onFinishEditBound);
    setStartRangeEditors();
    statusBar()->addPermanentWidget(minEdit, 0);
    statusBar()->addPermanentWidget(colorBarLabel, 0);
    statusBar()->addPermanentWidget(maxEdit, 0);
    statusBar()->addPermanentWidget(boundLabel, 0);
    statusBar()->addPermanentWidget(boundEdit, 0);
    // The messages left of the range editors, whole however long.
    new kyStatusMessage(statusBar());

    workPanel = new kyWinWork(this);
    workPanel->move(360, 24);
    workPanel->resize(100, 200);
    addDockWidget(Qt::LeftDockWidgetArea, workPanel);
    workPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    workPanel->treesReady = false;
    watchProjectEdits();

    connect(actionWorkspace, &QAction::toggled, workPanel, &QWidget::setVisible);
    connect(actionRange, &QAction::toggled, this, &kyWinMain::onGapScaleVis);
    connect(actionStatusBar, &QAction::toggled, this, &kyWinMain::onStatusBarVis);
    connect(glWidget, &kyGlWidget::highlightNode, this, &kyWinMain::onHighlightHole);
    connect(glWidget, &kyGlWidget::selectNode, this, &kyWinMain::onSelectHole);
    connect(glWidget, &kyGlWidget::selectedNothing, this, &kyWinMain::onSelectedNothing);
    connect(glWidget, &kyGlWidget::selectFast, this, &kyWinMain::onSelectFast);
    connect(glWidget, &kyGlWidget::selectRect, this, &kyWinMain::onSelectRect);
    connect(glWidget, &kyGlWidget::clickGeo, this, &kyWinMain::onClickGeo);
    // A word on what a tool met goes when another tool is taken.
    for (int mode = 0; mode < kyToolBar::modeCount; ++mode)
        if (QAction* tool = toolBar->modeAction(mode))
            connect(tool, &QAction::toggled, this, [this] { withdrawStatus(StatusTie::Tool); });

    glWidget->setClickMode(12);
    for (int i = 0; i < cursorCount; ++i) {
        QPixmap pixmap(32, 32);
        pixmap.load(QString::fromLatin1(cursorImages[i]));
        cursors[i] = new QCursor(pixmap, 0, 0);
    }
    glWidget->reverseWheel = settings->value(tr("CameraReverseWheel5"), false).toBool();
    int k = settings->value(tr("pxt_CameraMouseWheelKoef5"), 12).toInt();
    if (k < 3 || k > 100)
        k = 12;
    glWidget->setWheelZoomCoefficient(k);
    setFocusPolicy(Qt::StrongFocus);
    // A click into the view takes the keys from a tree or editor, so that
    // the view's keys (Escape among them) act after it.
    glWidget->setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        glWidget->setMaximumSize(screen->geometry().size());
    resize(defaultSize());
}

QSize kyWinMain::defaultSize() const
{
    // Room for every entry of the main toolbars in their rows as the window
    // set them up, and for the view, as far as the screen allows.
    QSize size(1024, 720);
    if (toolBar) {
        // The rows as setupWindow() broke them.
        int row = std::max(m_mainBarWidth, toolBar->sizeHint().width()) + 2 * toolBarMargin;
        int widest = 0;
        for (QToolBar* bar : {toolBar->analysisBar(), toolBar->resultBar()}) {
            if (toolBarBreak(bar)) {
                widest = std::max(widest, row);
                row = 0;
            }
            row += bar->sizeHint().width() + 2 * toolBarMargin;
        }
        size.setWidth(std::max(size.width(), std::max(widest, row)));
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        size = size.boundedTo(QSize(room.right() + 1 - x(), room.bottom() + 1 - y()));
    }
    return size;
}

void kyWinMain::createMenus()
{
    mainMenu = new QMenuBar(this);
    setMenuBar(mainMenu);
    auto tb = [this](kyToolBar::ActionId id) { return toolBar->action(id); };
    auto vb = [this](kyLeftToolBar::ActionId id) { return leftToolBar->action(id); };

    QMenu* file = mainMenu->addMenu(tr("&File"));
    file->addAction(tb(kyToolBar::OpenProject));
    file->addAction(tb(kyToolBar::CloseProject));
    file->addAction(tb(kyToolBar::SaveProject));
    file->addAction(tb(kyToolBar::SaveProjectAs));
    file->addSeparator();
    file->addAction(tb(kyToolBar::ExportNet));
    file->addAction(tb(kyToolBar::ExportContact));
    file->addAction(tb(kyToolBar::ExportBinModel));
    file->addSeparator();
    file->addAction(tb(kyToolBar::ReportMonitor));
    recentSeparator = file->addSeparator();
    for (QAction*& action : recentFileActions) {
        action = new QAction(this);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &kyWinMain::onOpenRecentFile);
        file->addAction(action);
    }
    updateRecentFileActions();
    file->addSeparator();
    QAction* exitAction = file->addAction(tr("&Exit"));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    QMenu* view = mainMenu->addMenu(tr("&View"));
    actionWorkspace = view->addAction(tr("Workspace"));
    actionWorkspace->setCheckable(true);
    actionWorkspace->setChecked(true);
    actionStatusBar = view->addAction(tr("Status bar"));
    actionStatusBar->setCheckable(true);
    actionStatusBar->setChecked(true);
    actionRange = view->addAction(tr("Range"));
    actionRange->setCheckable(true);
    actionRange->setChecked(false);
    QMenu* viewPoint = view->addMenu(tr("View point"));
    for (kyLeftToolBar::ActionId id :
         {kyLeftToolBar::CameraIsometric, kyLeftToolBar::CameraFront, kyLeftToolBar::CameraBack,
          kyLeftToolBar::CameraTop, kyLeftToolBar::CameraBottom, kyLeftToolBar::CameraLeft, kyLeftToolBar::CameraRight})
        viewPoint->addAction(vb(id));
    QMenu* control = view->addMenu(tr("Control type"));
    control->addAction(vb(kyLeftToolBar::CameraRotate));
    control->addAction(vb(kyLeftToolBar::CameraPan));
    view->addSeparator();
    view->addAction(tb(kyToolBar::SolidWire));
    view->addAction(tb(kyToolBar::SeparateJunction));
    view->addAction(tb(kyToolBar::LightOnOff));
    view->addSeparator();
    view->addAction(vb(kyLeftToolBar::CameraSave));
    view->addAction(vb(kyLeftToolBar::CameraLoad));
    view->addSeparator();
    // The window's own entries: each an action of the window or of the view
    // toolbar that no button reaches, enabled by updateMenuEntries().
    auto own = [this](QMenu* menu, const QString& text, const QString& tip, auto receiver, auto slot) {
        QAction* a = menu->addAction(text);
        a->setStatusTip(tip);
        connect(a, &QAction::triggered, receiver, slot);
        m_projectEntries.append(a);
        return a;
    };
    own(view, tr("Reset hole normals"), tr("Give every hole the normal of the net at its position"), this,
        &kyWinMain::onResetHoleNormals);
    own(view, tr("Invert monitor points"),
        tr("Write the current monitor values into the monitor tree and invert the check of every monitor point"), this,
        &kyWinMain::onInversShowMP);
    own(view, tr("Hide all test views"), tr("Remove the normals, trial nodes and measurement points shown"), this,
        &kyWinMain::onHideAllTestView);

    QMenu* gap = mainMenu->addMenu(tr("&Gap"));
    gap->addAction(tb(kyToolBar::LoadGapFromBin));
    gap->addAction(tb(kyToolBar::LoadGapFromTxt));
    gap->addSeparator();
    gap->addAction(tb(kyToolBar::SaveGapToBin));
    gap->addAction(tb(kyToolBar::SaveInitGapToTxt));
    gap->addSeparator();
    gap->addAction(tb(kyToolBar::SaveCurrentGapToTxt));
    gap->addAction(tb(kyToolBar::SaveCloudOfGaps));
    gap->addSeparator();
    gap->addAction(tb(kyToolBar::CompareGaps));
    gap->addSeparator();
    gap->addAction(tb(kyToolBar::ResetStgTemplate));
    gap->addAction(tb(kyToolBar::SaveStgTemplate));
    gap->addAction(tb(kyToolBar::ReadStgData));
    gap->addSeparator();
    own(gap, tr("Load Best Fit pattern"),
        tr("Read a Best Fit pattern (.bfp) and its measurements (.bfm) and generate the Best Fit gap (.bfg)"), this,
        &kyWinMain::onActionReadBestFitPattern);
    own(gap, tr("Import Best Fit measurements"),
        tr("Make a Best Fit measurement file (.bfm) from a template and the measurement exports of the project's "
           "BestFit folder, and generate the Best Fit gap"),
        this, &kyWinMain::onActionFillBestFitData);
    own(gap, tr("Reset Init gap with Best Fit gap"), tr("Reset the initial gap from a Best Fit gap file (.bfg)"),
        this, &kyWinMain::onActionResetGapWithBestFitData);
    gap->addSeparator();
    gap->addAction(tb(kyToolBar::LoadStatistics));
    gap->addSeparator();
    gap->addAction(tb(kyToolBar::TranslateGaps));
    gap->addSeparator();
    gap->addAction(tb(kyToolBar::LoadTangGap));
    gap->addAction(tb(kyToolBar::GenerateTangGap));

    QMenu* fastening = mainMenu->addMenu(tr("&Fastening"));
    for (kyToolBar::ActionId id : {kyToolBar::FasteningLibrary, kyToolBar::DefaultFasteners,
                                   kyToolBar::RemoveFastenings, kyToolBar::LoadFastenings})
        fastening->addAction(tb(id));
    own(fastening, tr("Load fastenings for order"),
        tr("Replace the fastenings of the current stage by those of a file (a .slv list installs the default "
           "fasteners of its holes in its order)"),
        this, &kyWinMain::onActionLoadFasteningsForOrder);
    fastening->addAction(tb(kyToolBar::RunFastCommand));
    fastening->addSeparator();
    for (kyToolBar::ActionId id : {kyToolBar::SaveCurrentFixinst, kyToolBar::SaveCurrentSlv, kyToolBar::ExportFastInExcel})
        fastening->addAction(tb(id));
    fastening->addSeparator();
    for (kyToolBar::ActionId id : {kyToolBar::LoadForces, kyToolBar::LoadForcesFromFile, kyToolBar::LoadForcesForDiam})
        fastening->addAction(tb(id));

    QMenu* tools = mainMenu->addMenu(tr("&Tools"));
    for (kyToolBar::ActionId id : {kyToolBar::SaveScreenshot, kyToolBar::SaveListOfScreenshots,
                                   kyToolBar::PlotStatistics, kyToolBar::Customize})
        tools->addAction(tb(id));
    tools->addSeparator();
    tools->addAction(tb(kyToolBar::LoadGravity));
    tools->addAction(tb(kyToolBar::LoadGrid));
    tools->addSeparator();
    tools->addAction(tb(kyToolBar::ExportHoleIndices));
    tools->addSeparator();
    tools->addAction(tb(kyToolBar::AddContactMpc));
    tools->addAction(tb(kyToolBar::AddContactForces));
    tools->addSeparator();
    m_loadCfemPoints = own(tools, tr("Load CFEM points"),
                           tr("Read the measurement points of the external-solver coupling (.xyz) and project them "
                              "onto its model"),
                           this, &kyWinMain::onActionLoadPoints);
    m_runCfem = own(tools, tr("Run CFEM"),
                    tr("Run the external finite-element solver on the coupled model (the calculation first when it "
                       "is outdated)"),
                    leftToolBar, &kyLeftToolBar::onActionRunCFEM);
    tools->addSeparator();
    m_ffeOrderMode = own(tools, tr("FFE order mode"),
                         tr("Verify arrangement for gap cloud verifies the order of an arrangement file; the 3-D "
                            "calculation records the slip of the current fastener"),
                         this, &kyWinMain::setFastenerOrderMode);
    m_ffeOrderMode->setCheckable(true);

    for (QMenu* menu : {view, gap, fastening, tools})
        connect(menu, &QMenu::aboutToShow, this, &kyWinMain::updateMenuEntries);
    connect(this, &kyWinMain::newScene, this, &kyWinMain::updateMenuEntries);
    updateMenuEntries();

    QMenu* help = mainMenu->addMenu(tr("&Help"));
    connect(help->addAction(tr("Help topics")), &QAction::triggered, this, &kyWinMain::onHelpTopics);
    connect(help->addAction(tr("&About")), &QAction::triggered, this, &kyWinMain::onAbout);

    // Until a project is open the Gap and Fastening menus are off.
    for (kyToolBar::ActionId id :
         {kyToolBar::LoadGapFromBin, kyToolBar::LoadGapFromTxt, kyToolBar::SaveGapToBin, kyToolBar::SaveInitGapToTxt,
          kyToolBar::SaveCurrentGapToTxt, kyToolBar::SaveCloudOfGaps, kyToolBar::CompareGaps,
          kyToolBar::ResetStgTemplate, kyToolBar::SaveStgTemplate, kyToolBar::ReadStgData, kyToolBar::LoadStatistics,
          kyToolBar::TranslateGaps, kyToolBar::LoadTangGap, kyToolBar::GenerateTangGap, kyToolBar::FasteningLibrary,
          kyToolBar::DefaultFasteners, kyToolBar::RemoveFastenings, kyToolBar::LoadForces,
          kyToolBar::LoadForcesFromFile, kyToolBar::LoadForcesForDiam, kyToolBar::SaveCurrentFixinst,
          kyToolBar::SaveCurrentSlv})
        tb(id)->setEnabled(false);
}

void kyWinMain::updateMenuEntries()
{
    if (!m_ffeOrderMode) // before the menus exist
        return;
    const kyNetScene* scene = currentScene();
    for (QAction* a : m_projectEntries)
        a->setEnabled(scene != nullptr);
    const kyCfemModel* cfem = scene ? scene->cfemModel : nullptr;
    m_loadCfemPoints->setEnabled(cfem != nullptr);
    m_runCfem->setEnabled(cfem && cfem->bdfModel);
    m_ffeOrderMode->setChecked(scene && scene->solveSettings.fastenerOrderMode);
}

void kyWinMain::setFastenerOrderMode(bool on)
{
    if (kyNetScene* scene = currentScene()) {
        scene->solveSettings.fastenerOrderMode = on;
        // The results' fingerprint lays out the mode (and, with it, the
        // stage's history): switched back, the results are current again.
        scene->showCalcState();
    }
    updateMenuEntries();
}

void kyWinMain::startIntro()
{
    if (introTimer)
        introTimer->start();
}

void kyWinMain::onSignalTimerIntro()
{
    if (!splash)
        return;
    splash->finish(this);
    delete splash;
    splash = nullptr;
    show();
    QSettings* settings = appSettings();
    restoreGeometry(settings->value(tr("pxt_geo_winMain5")).toByteArray());
    restoreState(settings->value(tr("pxt_lay_winMain5")).toByteArray(), 0);
}

void kyWinMain::closeEvent(QCloseEvent* event)
{
    if (!confirmCloseProject()) {
        event->ignore();
        return;
    }
    QSettings* settings = appSettings();
    settings->setValue(tr("pxt_geo_winMain5"), saveGeometry());
    settings->setValue(tr("pxt_lay_winMain5"), saveState(0));
    settings->sync();
    event->accept();
    // A long run that kept the window current while the close came stops
    // after the step in hand: its files are left whole and its end is
    // said in the log (no box can be shown once the loops are told to end).
    const bool running = kyLongRun::current() != nullptr;
    if (m_runWindow)
        m_runWindow->requestStop();
    sessionLog.writeLine(running ? QStringLiteral("Main window closed; the run in progress stops after the step in hand")
                                 : QStringLiteral("Main window closed"));
    // The program ends here with code 0: the desktop's event loop (and any
    // modal loop running inside it) returns, and main deletes the window.
    if (thread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

// ---------------------------------------------------------------------------
// Services.

void kyWinMain::loadingProgress(int kind, int value)
{
    // Inside a long run its window shows the one figure of the whole run.
    if (kyLongRun::current()) {
        if (kind == 2)
            kyLongRun::progressWithinStep(value / 256.0);
        return;
    }
    loadingProgressNoRepaint(kind, value);
    if (kind == 2)
        forceRepaint(this);
}

void kyWinMain::loadingProgressNoRepaint(int kind, int value)
{
    if (kyLongRun::current()) {
        if (kind == 2)
            kyLongRun::progressWithinStep(value / 256.0);
        return;
    }
    switch (kind) {
    case 0:
        onLoadingStart();
        break;
    case 1:
        onLoadingStop();
        break;
    case 2:
        onLoadingSet(value);
        break;
    default:
        break;
    }
}

void kyWinMain::forceRepaint()
{
    forceRepaint(this);
}

void kyWinMain::forceRepaint(QWidget* widget)
{
    if (!widget)
        return;
    // Without a visible window there is nothing on screen to bring up to
    // date; the event processing still runs so that timers fall due.
    if (widget->isVisible()) {
        widget->update();
        widget->repaint();
        QShowEvent show;
        QCoreApplication::sendEvent(widget, &show);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
}

void kyWinMain::processPendingEvents(bool input, int maxMs)
{
    // The window is told that it is shown (not spontaneously), as the
    // arrangement dialogs' progress always did, so that it brings its
    // contents up to date before the events are processed.
    QShowEvent show;
    QCoreApplication::sendEvent(this, &show);
    kyMainServices::processPendingEvents(input, maxMs);
}

void kyWinMain::openRunWindow(const QString& title)
{
    delete m_runWindow;
    // Over the dialog that started the run, when one is open, so that it
    // stands above it and takes its clicks.
    QWidget* parent = QApplication::activeModalWidget();
    m_runWindow = new kyRunProgressWindow(title, parent ? parent : this);
    m_runWindow->show();
    m_runWindow->raise();
}

void kyWinMain::setRunProgress(int percent, const QString& text)
{
    if (m_runWindow)
        m_runWindow->setProgress(percent, text);
}

kyRunProgressWindow* kyWinMain::runWindow() const
{
    return m_runWindow;
}

bool kyWinMain::runStopRequested() const
{
    return m_runWindow && m_runWindow->stopRequested();
}

bool kyWinMain::stopOffered() const
{
    // A batch run never shows the window: nobody is there to press Stop.
    return isVisible();
}

void kyWinMain::closeRunWindow()
{
    delete m_runWindow;
    m_runWindow = nullptr;
}

void kyWinMain::showErrorCodeMessage(int code)
{
    prompts().critical(this, tr("Error log"), errorCodeText(code), kyPromptService::Ok,
                       kyPromptService::NoButton);
}

void kyWinMain::setCalcState(int state)
{
    if (!toolBar)
        return;
    toolBar->setCalcState(state);
    // Solves hold the event loop: the button shows the running state now,
    // not when the solves are over. A window that composes a 3-D view puts
    // off a repaint asked for within one frame of its last drawing to the
    // event loop; the drawing it posted for that is delivered here.
    QWidget* button = toolBar->calculateButton();
    if (state == 2 && button && button->isVisible()) {
        button->repaint();
        QCoreApplication::sendPostedEvents(button->window(), QEvent::UpdateRequest);
    }
}

void kyWinMain::showResultsState()
{
    kyNetScene* scene = currentScene();
    if (!scene || !toolBar || toolBar->calcState() == 2)
        return;
    const kyCalcNetSet* nets = scene->getCalcNetSet();
    if (nets && nets->inSolveRun())
        return;
    const int state = scene->resultsCurrent() ? 0 : 1;
    if (toolBar->calcState() != state)
        setCalcState(state);
}

bool kyWinMain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::Drop:
        // After the event has done what it does, and once more when the
        // window waits again (a nested dialog shows it when it closes).
        m_resultsStateDue = true;
        if (!m_resultsStatePosted) {
            m_resultsStatePosted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_resultsStatePosted = false;
                    showResultsState();
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

kyLoadingSignals* kyWinMain::loadingSignals()
{
    if (!m_loadingSignals) {
        m_loadingSignals = new kyLoadingSignals(this);
        connect(m_loadingSignals, &kyLoadingSignals::sigLoadingStart, this, &kyWinMain::onLoadingStart);
        connect(m_loadingSignals, &kyLoadingSignals::sigLoadingStop, this, &kyWinMain::onLoadingStop);
        connect(m_loadingSignals, &kyLoadingSignals::sigLoadingSet, this, &kyWinMain::onLoadingSet);
    }
    return m_loadingSignals;
}

kyNetScene* kyWinMain::currentScene() const
{
    return glWidget ? qobject_cast<kyNetScene*>(glWidget->scene()) : nullptr;
}

kyContactModel* kyWinMain::currentContactModel() const
{
    return currentScene();
}

QWidget* kyWinMain::dialogParent() const
{
    return const_cast<kyWinMain*>(this);
}

void kyWinMain::rebuildStageTree()
{
    if (workPanel)
        workPanel->rebuildStageTree();
}

void kyWinMain::rebuildFastenerTree()
{
    if (workPanel)
        workPanel->rebuildFastenerTree();
}

void kyWinMain::rebuildHoleTree()
{
    if (workPanel)
        workPanel->rebuildHoleTree();
}

void kyWinMain::rebuildProbeTree()
{
    if (workPanel)
        workPanel->rebuildProbeTree();
}

void kyWinMain::setViewCursor(int type)
{
    setPxtCursor(kyCursorType(type));
}

void kyWinMain::showSelectionMode(int mode)
{
    if (toolBar)
        toolBar->onActionSelectionMode(mode);
}

void kyWinMain::updateView()
{
    ++m_viewUpdates;
    if (glWidget)
        glWidget->update();
}

void kyWinMain::setTempPath(const QString& folder)
{
    tempFolder = folder;
    publishServicesFolders();
}

void kyWinMain::setThreadCount(int count)
{
    numThreads = count;
    if (count > 0)
        omp_set_num_threads(count);
}

QWidget* kyWinMain::mainToolBar() const
{
    return toolBar;
}

QWidget* kyWinMain::viewToolBar() const
{
    return leftToolBar;
}

void kyWinMain::onLoadingStart()
{
    if (progressBar)
        return;
    progressBar = new QProgressBar;
    progressBar->setRange(0, 255);
    progressBar->setTextVisible(true);
    progressBar->setOrientation(Qt::Horizontal);
    progressBar->setValue(0);
    statusBar()->addPermanentWidget(progressBar, 0);
}

void kyWinMain::onLoadingStop()
{
    if (!progressBar)
        return;
    statusBar()->removeWidget(progressBar);
    delete progressBar;
    progressBar = nullptr;
}

void kyWinMain::onLoadingSet(int value)
{
    if (progressBar)
        progressBar->setValue(value);
}

void kyWinMain::setPxtCursor(kyCursorType type)
{
    if (!glWidget)
        return;
    if (type == kyCURSOR_ARROW)
        glWidget->setCursor(Qt::ArrowCursor);
    else if (type >= 0 && type < cursorCount && cursors[type])
        glWidget->setCursor(*cursors[type]);
}

QStringList kyWinMain::takeFailures()
{
    QStringList out;
    out.swap(m_failures);
    return out;
}

void kyWinMain::noteFailure(const QString& message)
{
    m_failures.append(message);
    sessionLog.writeLine(message);
}

void kyWinMain::reportDone(const kyMessageText& message)
{
    sayInStatusBar(message.shown(), StatusTie::Project, 15000);
    sessionLog.writeLine(message.logged());
}

void kyWinMain::sayInStatusBar(const QString& text, StatusTie tie, int timeoutMs)
{
    statusBar()->showMessage(text, timeoutMs);
    m_statusText = text;
    m_statusTie = tie;
}

void kyWinMain::withdrawStatus(StatusTie changed)
{
    // A word said since (a status tip, another message) or gone with its
    // time is not ours to take.
    if (m_statusText.isEmpty() || statusBar()->currentMessage() != m_statusText)
        return;
    const bool goes = m_statusTie == changed || (changed == StatusTie::Project && m_statusTie == StatusTie::Tool);
    if (!goes)
        return;
    statusBar()->clearMessage();
    m_statusText.clear();
}
