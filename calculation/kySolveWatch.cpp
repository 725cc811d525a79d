#include "kySolveWatch.h"

#include "common/kyLongRun.h"
#include "common/kyMainServices.h"

#include <QElapsedTimer>

namespace {

int windowDelay = 500;
// The watch that stands for the solves now (null: none).
kySolveWatch* standing = nullptr;
std::function<qint64()> givenClock;

qint64 now()
{
    if (givenClock)
        return givenClock();
    static QElapsedTimer wall;
    if (!wall.isValid())
        wall.start();
    return wall.elapsed();
}

} // namespace

void kySolveWatch::setClock(std::function<qint64()> clock)
{
    givenClock = std::move(clock);
}

void kySolveWatch::setWindowDelay(int ms)
{
    windowDelay = ms < 0 ? 0 : ms;
}

kySolveWatch::kySolveWatch(const QString& title, bool runOfSolves)
    : m_title(title)
{
    if (standing || runOfSolves || kyLongRun::current() || !mainServices().stopOffered())
        return;
    m_active = true;
    standing = this;
    m_start = now();
    m_scope.reset(new kySolveStop::Scope([this]() { return poll(); }));
}

kySolveWatch::~kySolveWatch()
{
    if (!m_active)
        return;
    m_scope.reset();
    m_run.reset();
    standing = nullptr;
}

void kySolveWatch::setText(const QString& text)
{
    m_text = text;
    m_lastSecond = -1;
}

void kySolveWatch::setStopWords(const QString& words)
{
    m_stopWords = words;
    m_lastSecond = -1;
}

void kySolveWatch::openWithFigures()
{
    m_figures = true;
    if (!m_active || m_run)
        return;
    m_lastSecond = (now() - m_start) / 1000;
    m_run.reset(new kyLongRun(m_title));
    m_run->step(0, 1, line(m_lastSecond));
}

QString kySolveWatch::line(qint64 second) const
{
    return (m_text.isEmpty() ? m_title : m_text) + QStringLiteral(" (%1 s; %2)").arg(second).arg(m_stopWords);
}

bool kySolveWatch::poll()
{
    const qint64 elapsed = now() - m_start;
    if (!m_run && elapsed < windowDelay)
        return false;
    // No figure: the bar shows the solve busy, from the moment the window
    // opens (work with figures of its own shows them; a step never takes
    // the figure back). The line says how long the solve has run, once a
    // second; between those the window is kept current at most every 50 ms.
    const qint64 second = elapsed / 1000;
    if (!m_run || second != m_lastSecond) {
        m_lastSecond = second;
        const QString text = line(second);
        if (!m_run)
            m_run.reset(new kyLongRun(m_title, text));
        if (!(m_figures ? m_run->step(0, 1, text) : m_run->busy(text)))
            return true;
    } else {
        kyLongRun::keepResponsive();
    }
    return m_run->stopRequested();
}
