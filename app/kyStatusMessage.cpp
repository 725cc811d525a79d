/*
 * Shows the status bar's current message wrapped over as many lines as its width needs, and grows
 * or shrinks the bar to match. The bar's messageChanged signal drives setText, which stores the
 * text and calls fit; a resize calls fit too, since a new width wraps differently. Measuring and
 * painting go through the same shownText and layOut with the same margins, so the height reserved
 * is the height drawn.
 */
#include "kyStatusMessage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QStatusBar>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr int kMargin = 2;

QTextOption wrapping()
{
    QTextOption option;
    // A single word wider than the line, such as a long path, is broken inside the word instead of
    // being cut off.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The message as lines: its own line breaks kept, carriage returns dropped.
QString shownText(const QString& text)
{
    QString shown = text;
    shown.remove(QLatin1Char('\r'));
    // QTextLayout starts a new line at a line separator, not at '\n'.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return shown;
}

// Lays the text out at a width; the height it takes.
qreal layOut(QTextLayout& layout, qreal width)
{
    layout.setTextOption(wrapping());
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

} // namespace

kyStatusMessage::kyStatusMessage(QStatusBar* bar)
    : QWidget(bar)
{
    setObjectName(QStringLiteral("statusMessage"));
    // Ignored horizontally, so a long message cannot widen the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->insertPermanentWidget(0, this, 1);
    connect(bar, &QStatusBar::messageChanged, this, &kyStatusMessage::setText);
    // The signal reports only later changes; a message already showing is fetched here.
    setText(bar->currentMessage());
}

int kyStatusMessage::heightFor(int width) const
{
    if (m_text.isEmpty())
        return fontMetrics().height();
    QTextLayout layout(shownText(m_text), font());
    // The width is kept at 1 or more: a widget 3 wide would otherwise give 3 - 4 = -1. Rounding up
    // keeps the last line whole.
    return int(std::ceil(layOut(layout, std::max(1, width - 2 * kMargin))));
}

QSize kyStatusMessage::sizeHint() const
{
    return QSize(100, heightFor(width()));
}

QSize kyStatusMessage::minimumSizeHint() const
{
    return QSize(10, fontMetrics().height());
}

void kyStatusMessage::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    fit();
    update();
}

void kyStatusMessage::fit()
{
    const int h = heightFor(width());
    // Ends the cycle: a new minimum height can cause a resize, which calls fit again.
    if (h == minimumHeight())
        return;
    setMinimumHeight(h);
    // The bar lays itself out again on a layout request (taller or lower);
    // then the window is told to give the bar its new height.
    if (QWidget* bar = parentWidget()) {
        QCoreApplication::postEvent(bar, new QEvent(QEvent::LayoutRequest));
        QMetaObject::invokeMethod(bar, &QWidget::updateGeometry, Qt::QueuedConnection);
    }
}

void kyStatusMessage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fit();
}

void kyStatusMessage::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    QTextLayout layout(shownText(m_text), font());
    const qreal h = layOut(layout, std::max(1, width() - 2 * kMargin));
    // Centred vertically: 40 high with 16 of text starts at 12. Text taller than the widget starts
    // at 0, so its first line stays visible.
    layout.draw(&painter, QPointF(kMargin, std::max(0.0, (height() - h) / 2.0)));
}
