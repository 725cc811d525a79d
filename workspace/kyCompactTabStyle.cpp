#include "kyCompactTabStyle.h"

#include <QStyleOptionTab>
#include <QTabBar>

#include <algorithm>

kyCompactTabStyle::kyCompactTabStyle()
    : QProxyStyle(nullptr)
{
}

void kyCompactTabStyle::setCompact(QTabBar* bar, bool on)
{
    if (m_compact == on)
        return;
    m_compact = on;
    // Setting the elide mode makes the bar take its tab sizes anew.
    bar->setElideMode(bar->elideMode());
}

void kyCompactTabStyle::fitTabs(QTabBar* bar, int width)
{
    if (!bar)
        return;
    // The bar's size hint is the extent of all its tabs side by side.
    setCompact(bar, false);
    setCompact(bar, bar->sizeHint().width() > width);
}

int kyCompactTabStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // Icons alone need little room around them.
    if (metric == PM_TabBarTabHSpace && m_compact)
        return 6;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize kyCompactTabStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                          const QWidget* widget) const
{
    QSize contents = size;
    if (type == CT_TabBarTab && m_compact)
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option))
            if (!tab->text.isEmpty()) {
                // The bar measured the label, and the gap between icon and
                // label, into the contents: leave them out.
                const int text = tab->fontMetrics.size(Qt::TextShowMnemonic, tab->text).width();
                const int gap = tab->icon.isNull() ? 0 : 4;
                contents.setWidth(std::max(tab->iconSize.width(), contents.width() - text - gap));
            }
    return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

void kyCompactTabStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const
{
    if (element == CE_TabBarTabLabel && m_compact)
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
            QStyleOptionTab iconOnly(*tab);
            iconOnly.text.clear();
            QProxyStyle::drawControl(element, &iconOnly, painter, widget);
            return;
        }
    QProxyStyle::drawControl(element, option, painter, widget);
}
