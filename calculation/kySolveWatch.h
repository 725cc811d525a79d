#pragma once
// The Stop of a calculation that runs on its own (Calculate, the forces in
// fasteners or in nodes, the pressure), for as long as the object lives:
// the solves' loops ask it between their steps, and their long kernels
// between pieces of work (kySolveStop). Once the solves have run longer than
// a moment (500 ms on the watch's clock), and when someone at the screen can
// press Stop (the services offer it; a batch run has none), the first
// question opens the progress window of a run with the title given: no
// timer, no pass of the event loop is needed, however busy the machine.
// From then on the questions keep it current (a busy bar: a solve gives no
// figure; the line says how long it has run) and tell whether its Stop (or
// Escape, or its close) was pressed; a solve that sees it ends without an
// answer (kyStatusStopped). The window closes when the object goes.
//
// Inside a run of many solves (a gap cloud, an arrangement: a progress
// window or a dialog of their own is open) or inside another watch, the
// watch does nothing: their Stop ends them after the solve in hand, as it
// always did.

#include "solver/kySolveStop.h"

#include <QString>

#include <functional>
#include <memory>

class kyLongRun;

class kySolveWatch
{
public:
    // runOfSolves: the solve belongs to a run of many solves.
    kySolveWatch(const QString& title, bool runOfSolves);
    ~kySolveWatch();
    kySolveWatch(const kySolveWatch&) = delete;
    kySolveWatch& operator=(const kySolveWatch&) = delete;

    // The line of text the window shows (set before or while it is shown).
    void setText(const QString& text);
    // What the line says a Stop does ("Stop ends the solve, and nothing is
    // stored" unless set).
    void setStopWords(const QString& words);
    // Work that gives figures of its own (the services' loadingProgress,
    // 0 to 256): the window opens now, at 0, and shows them instead of a
    // busy bar; the line still says how long the work has run. Nothing
    // when the watch is not active.
    void openWithFigures();
    // Whether this watch stands for the solves (none is nested around it).
    bool active() const { return m_active; }

    // How long the solves run before the window opens (500 ms; 0 opens it
    // at the first question, for tests).
    static void setWindowDelay(int ms);
    // The clock the watches read, in milliseconds from any start: a
    // monotonic wall clock, or the one given (a test's, which may move with
    // each question; null puts the wall clock back).
    static void setClock(std::function<qint64()> clock);

private:
    bool poll();
    QString line(qint64 second) const;

    bool m_active = false;
    bool m_figures = false;
    QString m_title, m_text;
    QString m_stopWords = QStringLiteral("Stop ends the solve, and nothing is stored");
    qint64 m_start = 0;
    qint64 m_lastSecond = -1;
    std::unique_ptr<kyLongRun> m_run;
    std::unique_ptr<kySolveStop::Scope> m_scope;
};
