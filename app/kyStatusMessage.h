#pragma once
// The status bar's messages, readable whole: the bar's own message area
// ends at the range editors and cuts a long message off, so the messages
// are shown in this area instead, wrapped over as many lines as they need
// (a path too long for a line is broken where it must be); the bar grows
// with them. It follows the bar's message (showMessage, the status tips,
// the time-outs), so every message reaches it.

#include <QWidget>

class QStatusBar;

class kyStatusMessage : public QWidget
{
    Q_OBJECT

public:
    // Takes the place of the bar's message area: the first of its
    // permanent widgets, stretched over the room the others leave.
    explicit kyStatusMessage(QStatusBar* bar);

    QString text() const { return m_text; }
    // The height the text takes at a width, in pixels.
    int heightFor(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setText(const QString& text);
    // The height of the text at the current width as the minimum height,
    // so that the bar lays itself out around it.
    void fit();

    QString m_text;
};
