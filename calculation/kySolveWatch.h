#pragma once
// The Stop of a calculation that runs on its own (Calculate, the forces in
// fasteners or in nodes, the pressure), for as long as the object lives:
// the solves' loops ask it between their steps (kySolveStop). Once the
// solves have run longer than a moment, and when someone at the screen can
// press Stop (the services offer it; a batch run has none), the progress
// window of a run opens with the title given, and from then on the loops'
// questions keep it current and tell whether its Stop (or Escape, or its
// close) was pressed; a solve that sees it ends without an answer
// (kyStatusStopped). The window closes when the object goes.
//
// Inside a run of many solves (a gap cloud, an arrangement: a progress
// window or a dialog of their own is open) or inside another watch, the
// watch does nothing: their Stop ends them after the solve in hand, as it
// always did.

#include "solver/kySolveStop.h"

#include <QElapsedTimer>
#include <QString>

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
    // Whether this watch stands for the solves (none is nested around it).
    bool active() const { return m_active; }

    // How long the solves run before the window opens (500 ms; 0 opens it
    // at the first question, for tests).
    static void setWindowDelay(int ms);

private:
    bool poll();

    bool m_active = false;
    QString m_title, m_text;
    QElapsedTimer m_timer;
    qint64 m_lastSecond = -1;
    std::unique_ptr<kyLongRun> m_run;
    std::unique_ptr<kySolveStop::Scope> m_scope;
};
