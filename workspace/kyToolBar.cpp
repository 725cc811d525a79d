#include "kyToolBar.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>

namespace {

struct CalcStateLook {
    const char* icon;
    const char* style;
};

const CalcStateLook calcLooks[3] = {
    {":tb_calc_grey.png", "background-color: rgb(196, 196, 196);"},
    {":tb_calc_green.png", "background-color: rgb(181, 230, 29);"},
    {":tb_calc_red.png", "background-color: rgb(255, 174, 201);"},
};

} // namespace

kyToolBar::kyToolBar(QWidget* parent)
    : QToolBar(parent)
{
    m_calcAction = new QAction(tr("Calculate "), this);
    m_calcAction->setStatusTip(tr("Gap calculations for current arrangement"));
    m_calcAction->setCheckable(false);
    m_calcAction->setEnabled(false);

    m_calcButton = new QToolButton(this);
    m_calcButton->resize(152, 24);
    m_calcButton->setText(tr("Calculate "));
    m_calcButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_calcButton->setStatusTip(tr("Calculate Gap for current arrangement"));
    m_calcButton->setDefaultAction(m_calcAction);
    m_calcButton->setStyleSheet(QString::fromLatin1(calcLooks[1].style));
    addSeparator();
    addWidget(m_calcButton);
    setCalcState(1);
}

void kyToolBar::setCalcState(int state)
{
    if (state < 0 || state > 2)
        return;
    QPixmap pixmap(32, 32);
    pixmap.load(QString::fromLatin1(calcLooks[state].icon));
    m_calcButton->setStyleSheet(QString::fromLatin1(calcLooks[state].style));
    m_calcAction->setIcon(QIcon(pixmap));
    m_state = state;
}

void kyToolBar::disableProjectActions()
{
    m_calcAction->setEnabled(false);
}

void kyToolBar::onNewScene()
{
    m_calcAction->setEnabled(true);
}
