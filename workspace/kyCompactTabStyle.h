#pragma once
// The style of the workspace panel's tab bar. While compact, the tabs show
// their icons only (the labels stay the tabs' texts and tool tips), so that
// every tab of a narrow panel stays in sight instead of behind scroll
// arrows; otherwise it draws as the application's style does.

#include <QProxyStyle>

class QTabBar;

class kyCompactTabStyle : public QProxyStyle
{
    Q_OBJECT
public:
    kyCompactTabStyle();

    bool isCompact() const { return m_compact; }
    // Makes the bar compact exactly when its tabs with their labels are
    // wider than the given width, and lays the bar out again when that
    // changes.
    void fitTabs(QTabBar* bar, int width);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

private:
    void setCompact(QTabBar* bar, bool on);

    bool m_compact = false;
};
