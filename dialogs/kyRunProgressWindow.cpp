#include "kyRunProgressWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

kyRunProgressWindow::kyRunProgressWindow(const QString& title, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("runProgressWindow"));
    setWindowTitle(title);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(title, this);
    m_text->setObjectName(QStringLiteral("runText"));
    m_text->setMinimumWidth(320);
    layout->addWidget(m_text);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("runBar"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    layout->addWidget(m_bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_stop = new QPushButton(tr("Stop"), this);
    m_stop->setObjectName(QStringLiteral("runStop"));
    m_stop->setToolTip(tr("End the run after the step in hand"));
    buttons->addWidget(m_stop);
    layout->addLayout(buttons);
    connect(m_stop, &QPushButton::clicked, this, &kyRunProgressWindow::requestStop);
}

void kyRunProgressWindow::setProgress(int percent, const QString& text)
{
    // Without a figure the bar shows that the run is busy (it moves while
    // the run keeps the window current).
    if (percent < 0) {
        m_bar->setRange(0, 0);
    } else {
        m_bar->setRange(0, 100);
        m_bar->setValue(percent);
    }
    if (!m_stopRequested && !text.isEmpty() && text != m_text->text()) {
        m_text->setText(text);
        // A longer text (a folder's name, several lines) widens the window
        // rather than being cut off.
        const QSize need = sizeHint();
        if (need.width() > width() || need.height() > height())
            resize(std::max(need.width(), width()), std::max(need.height(), height()));
    }
}

void kyRunProgressWindow::requestStop()
{
    if (m_stopRequested)
        return;
    m_stopRequested = true;
    m_stop->setEnabled(false);
    m_text->setText(tr("Stopping after the step in hand..."));
}

void kyRunProgressWindow::closeEvent(QCloseEvent* event)
{
    // The run closes the window when it ends; the frame's close asks it to.
    requestStop();
    event->ignore();
}

void kyRunProgressWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        requestStop();
        return;
    }
    QDialog::keyPressEvent(event);
}
