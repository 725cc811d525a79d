#include "kyWinWork.h"

#include "scripting/kyDialogScript.h"

#include <QPalette>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>

kyWinWork::kyWinWork(QWidget* parent)
    : QDockWidget(parent)
{
    setMinimumSize(250, 350);
    m_tabs = new QTabWidget(this);
    m_tabs->setMinimumSize(100, 150);
    m_tabs->setTabPosition(QTabWidget::South);
    QPalette palette(Qt::white);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, Qt::white);
    m_tabs->setPalette(palette);
    connect(m_tabs, &QTabWidget::currentChanged, this, &kyWinWork::onTabActivated);

    // The script runner lives on the "Script" tab as a page, not a window;
    // its form has a fixed size, so a narrow or low panel scrolls it.
    m_script = new kyDialogScript(this);
    m_script->setWindowFlags(Qt::Widget);
    m_script->setMinimumSize(m_script->size());
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_script);
    m_scriptPages = new QStackedWidget;
    m_scriptPages->addWidget(scroll);
    m_tabs->addTab(m_scriptPages, tr("Script"));

    setWindowTitle(QStringLiteral(" "));
    setObjectName(tr("Workspace window"));
    setFeatures(QDockWidget::NoDockWidgetFeatures);
}

kyWinWork::~kyWinWork()
{
    clearAll();
}

void kyWinWork::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    // The full width, below the strip that the dock's title bar uses.
    if (m_tabs)
        m_tabs->setGeometry(QRect(QPoint(0, 16), QPoint(event->size().width() - 1, event->size().height() - 1)));
}

void kyWinWork::clearAll()
{
}

void kyWinWork::rebuildGeometryTree()
{
    rebuilding = false;
}

void kyWinWork::rebuildFastenerTree()
{
    rebuilding = false;
}

void kyWinWork::rebuildProbeTree()
{
    rebuilding = false;
}

void kyWinWork::rebuildHoleTree()
{
    rebuilding = false;
}

void kyWinWork::rebuildStageTree()
{
    rebuilding = false;
}

void kyWinWork::rebuildBestFitTree()
{
    rebuilding = false;
}

void kyWinWork::rebuildInitGapTree()
{
    rebuilding = false;
}

void kyWinWork::updateMonitorValues()
{
}

void kyWinWork::invertMonitorChecks()
{
}

void kyWinWork::onTabActivated(int)
{
}

void kyWinWork::onNotifyNewScene()
{
}

void kyWinWork::notifyNewCalcNet()
{
    treesReady = false;
}
