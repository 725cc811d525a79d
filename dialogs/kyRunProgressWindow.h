#pragma once
// The progress window of a long run: the run's title, a line of text, one
// figure from 0 to 100 (or a bar that shows the run busy, where it has no
// figure to give) and a Stop button. Stop (or closing the window) asks
// the run to end after the step in hand; the window then says so and stays
// until the run closes it. Shown without a modal loop of its own: the run
// keeps the window current while it works.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class kyRunProgressWindow : public QDialog
{
    Q_OBJECT
public:
    kyRunProgressWindow(const QString& title, QWidget* parent);

    // A percent below 0: busy, no figure.
    void setProgress(int percent, const QString& text);
    bool stopRequested() const { return m_stopRequested; }
    QPushButton* stopButton() const { return m_stop; }
    QProgressBar* bar() const { return m_bar; }

public slots:
    void requestStop();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_stop = nullptr;
    bool m_stopRequested = false;
};
