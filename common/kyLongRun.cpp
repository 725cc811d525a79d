#include "kyLongRun.h"

#include "kyMainServices.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {

kyLongRun* innermost = nullptr;
QElapsedTimer lastPoll;
bool polling = false;

// Processes the pending events once; an event that reports progress in turn
// does not process events again.
void poll(bool input)
{
    if (polling)
        return;
    polling = true;
    lastPoll.restart();
    mainServices().processPendingEvents(input, 20);
    polling = false;
}

double clamp01(double v)
{
    return std::isfinite(v) ? std::min(1.0, std::max(0.0, v)) : 0.0;
}

} // namespace

kyLongRun::kyLongRun(const QString& title, const QString& busyText)
    : m_outer(innermost)
{
    if (m_outer) {
        m_low = m_outer->m_stepLow;
        m_high = m_outer->m_stepHigh;
    } else {
        lastPoll.invalidate();
        mainServices().openRunWindow(title);
    }
    m_stepLow = m_low;
    m_stepHigh = m_high;
    innermost = this;
    if (!m_outer && !busyText.isNull()) {
        // Busy from the start: the window never shows a figure of 0 first.
        m_text = busyText;
        m_busyShown = true;
        m_shownText = busyText;
        mainServices().setRunProgress(-1, busyText);
    } else {
        show(m_low);
    }
    // The window appears before the run's first step.
    if (!m_outer)
        mainServices().processPendingEvents(false, 20);
}

kyLongRun::~kyLongRun()
{
    innermost = m_outer;
    if (m_outer) {
        show(m_high);
    } else {
        mainServices().closeRunWindow();
        // The run may have changed what the view shows.
        mainServices().updateView();
    }
}

kyLongRun* kyLongRun::current()
{
    return innermost;
}

bool kyLongRun::step(qint64 done, qint64 total, const QString& text)
{
    const double span = m_high - m_low;
    if (total > 0) {
        m_stepLow = m_low + span * clamp01(double(done) / double(total));
        m_stepHigh = m_low + span * clamp01(double(done + 1) / double(total));
    } else {
        m_stepLow = m_low;
        m_stepHigh = m_high;
    }
    if (!text.isNull())
        m_text = text;
    show(m_stepLow);
    // Steps are coarse: the window is brought up to date at each one, so
    // that a Stop pressed meanwhile is seen before the next step begins.
    poll(true);
    return nested() || !stopRequested();
}

bool kyLongRun::busy(const QString& text)
{
    if (!nested()) {
        if (!text.isNull())
            m_text = text;
        if (!m_busyShown || m_text != m_shownText) {
            m_busyShown = true;
            m_shownText = m_text;
            mainServices().setRunProgress(-1, m_text);
        }
    }
    poll(true);
    return nested() || !stopRequested();
}

bool kyLongRun::stopRequested() const
{
    return !nested() && mainServices().runStopRequested();
}

void kyLongRun::progressWithinStep(double fraction)
{
    if (!innermost)
        return;
    innermost->show(innermost->m_stepLow + (innermost->m_stepHigh - innermost->m_stepLow) * clamp01(fraction));
    keepResponsive();
}

void kyLongRun::keepResponsive(bool input)
{
    if (lastPoll.isValid() && lastPoll.elapsed() < 50)
        return;
    poll(input || innermost != nullptr);
}

void kyLongRun::show(double position)
{
    kyLongRun* root = this;
    while (root->m_outer)
        root = root->m_outer;
    // The figure never goes back, whatever a nested run reports.
    const int p = std::max(root->m_shown, int(std::floor(100.0 * clamp01(position) + 1e-9)));
    if (p == root->m_shown && root->m_text == root->m_shownText && !root->m_busyShown)
        return;
    root->m_busyShown = false;
    root->m_shown = p;
    root->m_shownText = root->m_text;
    mainServices().setRunProgress(p, root->m_text);
}
