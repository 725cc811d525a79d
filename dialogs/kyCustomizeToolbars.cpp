/*
 * Ticks two boxes by the state of the main and view toolbars, then shows or hides a toolbar when
 * its box changes. Signals are connected after the ticks are set, so opening the page moves no
 * toolbar.
 */
#include "kyCustomizeToolbars.h"

#include "common/kyMainServices.h"

kyCustomizeToolbars::kyCustomizeToolbars()
{
    setupUi(this);
    // isVisibleTo the window: the state the toolbar has in its window, also
    // while the window itself is not shown.
    const auto shown = [](const QWidget* bar) {
        // A missing toolbar counts as hidden; one without a parent has no window to ask about, so
        // its own visibility decides.
        return bar && (bar->parentWidget() ? bar->isVisibleTo(bar->parentWidget()) : bar->isVisible());
    };
    m_checkMainToolbar->setChecked(shown(mainServices().mainToolBar()));
    m_checkCameraToolbar->setChecked(shown(mainServices().viewToolBar()));
    connect(m_checkMainToolbar, &QCheckBox::stateChanged, this, &kyCustomizeToolbars::onSignalShowMain);
    connect(m_checkCameraToolbar, &QCheckBox::stateChanged, this, &kyCustomizeToolbars::onSignalShowCamera);
}

void kyCustomizeToolbars::onSignalShowMain(int state)
{
    if (QWidget* bar = mainServices().mainToolBar())
        bar->setVisible(state == Qt::Checked);
}

void kyCustomizeToolbars::onSignalShowCamera(int state)
{
    if (QWidget* bar = mainServices().viewToolBar())
        bar->setVisible(state == Qt::Checked);
}
