// The main window's construction, set-up and services: folders, progress,
// forced repaint, error box, cursors and the calculation indicator.

#include "kyWinMain.h"

#include "assembly/kyNetScene.h"
#include "common/kyErrorTexts.h"
#include "common/kyLoadingSignals.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QSettings>
#include <QShowEvent>
#include <QStatusBar>
#include <QUndoStack>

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

} // namespace

kyWinMain::kyWinMain(Qt::WindowFlags flags)
    : QMainWindow(nullptr, flags)
{
    numThreads = initialThreadCount();
    registerWinMain(this, this);
}

kyWinMain::~kyWinMain()
{
    // The scene goes first, while the window's services still answer it.
    if (glWidget)
        glWidget->setScene(nullptr);
    delete glWidget;
    glWidget = nullptr;
    delete undoStack;
    undoStack = nullptr;
    delete toolBar;
    toolBar = nullptr;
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
    setWindowTitle(tr("KYLN Simulator"));
    appIcon = new QIcon(QPixmap(QStringLiteral(":velmar_sim.png")));
    setWindowIcon(*appIcon);
    move(32, 32);
    resize(1024, 600);

    QSettings* settings = appSettings();
    tempFolder = settings->value(tr("Temp path")).toString();
    if (tempFolder.isEmpty())
        tempFolder = QDir::homePath() + QStringLiteral("/kyln");
    if (!QDir(tempFolder).exists())
        QDir().mkpath(tempFolder);
    sessionLog.setFolder(tempFolder);

    glWidget = new kyGlWidget(this);
    setCentralWidget(glWidget);
    glWidget->setBackgroundColor(QColor(200, 200, 255));

    undoStack = new QUndoStack;

    toolBar = new kyToolBar(this);
    addToolBar(Qt::TopToolBarArea, toolBar);
    connect(toolBar->calculateAction(), &QAction::triggered, this, &kyWinMain::onActionCalculate);
    connect(this, &kyWinMain::newScene, toolBar, &kyToolBar::onNewScene);

    dataFolder = settings->value(tr("Data path")).toString();
    if (dataFolder.isEmpty())
        dataFolder = QDir::currentPath();

    // The recent-project entries and the legend switch; the menus that show
    // them are built with the rest of the desktop window.
    recentSeparator = new QAction(this);
    recentSeparator->setSeparator(true);
    for (QAction*& action : recentFileActions) {
        action = new QAction(this);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &kyWinMain::onOpenRecentFile);
    }
    updateRecentFileActions();
    actionRange = new QAction(tr("Range"), this);
    actionRange->setCheckable(true);
    actionRange->setChecked(false);
    connect(actionRange, &QAction::toggled, this, &kyWinMain::onGapScaleVis);

    auto makeEdit = [this](double value, void (kyWinMain::*slot)()) {
        auto* edit = new QLineEdit(QString::number(value, 'g', 6), this);
        edit->setMaximumWidth(64);
        edit->setAlignment(Qt::AlignLeft);
        connect(edit, &QLineEdit::editingFinished, this, slot);
        return edit;
    };
    minEdit = makeEdit(0.0, &kyWinMain::onFinishEditMin);
    colorBarLabel = new QLabel(this);
    maxEdit = makeEdit(1.0, &kyWinMain::onFinishEditMax);
    boundLabel = new QLabel(tr("Bound"), this);
    boundLabel->setAutoFillBackground(true);
    QPalette palette = boundLabel->palette();
    palette.setColor(QPalette::Window, QColor(0, 255, 128));
    boundLabel->setPalette(palette);
    boundEdit = makeEdit(0.5, &kyWinMain::onFinishEditBound);
    statusBar()->addPermanentWidget(minEdit, 0);
    statusBar()->addPermanentWidget(colorBarLabel, 0);
    statusBar()->addPermanentWidget(maxEdit, 0);
    statusBar()->addPermanentWidget(boundLabel, 0);
    statusBar()->addPermanentWidget(boundEdit, 0);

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
    setContextMenuPolicy(Qt::NoContextMenu);
}

// ---------------------------------------------------------------------------
// Services.

void kyWinMain::loadingProgress(int kind, int value)
{
    loadingProgressNoRepaint(kind, value);
    if (kind == 2)
        forceRepaint(this);
}

void kyWinMain::loadingProgressNoRepaint(int kind, int value)
{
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

void kyWinMain::showErrorCodeMessage(int code)
{
    prompts().critical(this, tr("Error log"), errorCodeText(code), kyPromptService::Ok,
                       kyPromptService::NoButton);
}

void kyWinMain::setCalcState(int state)
{
    if (toolBar)
        toolBar->setCalcState(state);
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

QWidget* kyWinMain::dialogParent() const
{
    return const_cast<kyWinMain*>(this);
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
