#pragma once
// A long run on the main thread (a test repeated many times, a sweep over a
// gap cloud, a series of pictures): one progress figure from 0 to 100 for
// the whole run, a window that keeps repainting while the run works, and a
// Stop that the run looks at between its steps.
//
// The outermost run opens the services' progress window and closes it when
// it ends. A run begun while another is in progress is nested: its figure
// fills the share of the outer run's step in hand, it opens no window, and
// it is never stopped itself, so that Stop ends the outermost run after the
// step in hand (with everything nested in it) is complete. Progress that
// code reports without knowing of runs (the services' loadingProgress with
// its 0..256 figure) moves the innermost run's figure within its step.
// Main thread only.

#include <QString>

class kyLongRun
{
public:
    // With busyText the window opens busy (as busy(busyText) shows it)
    // instead of at a figure of 0.
    explicit kyLongRun(const QString& title, const QString& busyText = QString());
    ~kyLongRun();
    kyLongRun(const kyLongRun&) = delete;
    kyLongRun& operator=(const kyLongRun&) = delete;

    // Step `done` of `total` begins (done == total: the run's work is
    // complete): the figure moves to its place and the window is brought up
    // to date (its pending events processed), with the line of text when one
    // is given. False when Stop was pressed: the caller ends before the
    // step. A nested run always gets true.
    bool step(qint64 done, qint64 total, const QString& text = QString());
    // The run works on with no figure to give (a solve, whose length is not
    // known before it ends): the outermost run's window shows that it is
    // busy instead of a figure, with the line of text when one is given,
    // until a step gives a figure again. Brought up to date and answered as
    // step does.
    bool busy(const QString& text = QString());
    // Whether Stop was pressed (never in a nested run).
    bool stopRequested() const;
    bool nested() const { return m_outer != nullptr; }
    // The figure shown now, 0 to 100.
    int percent() const { return m_shown < 0 ? 0 : m_shown; }

    // The innermost run in progress, or null.
    static kyLongRun* current();
    // Moves the innermost run's figure to the fraction (0 to 1) of its step
    // in hand; nothing when no run is in progress.
    static void progressWithinStep(double fraction);
    // Brings the window up to date when the last time lies 50 ms or more
    // back; cheap enough to be called per solve. The user's input is taken
    // (Stop) while a run is in progress, whose window is modal, or when the
    // caller runs inside a modal dialog of its own (input set).
    static void keepResponsive(bool input = false);

private:
    void show(double position);

    kyLongRun* m_outer = nullptr;
    // This run's share of the outermost figure and its step in hand, as
    // fractions of the whole.
    double m_low = 0.0, m_high = 1.0;
    double m_stepLow = 0.0, m_stepHigh = 1.0;
    int m_shown = -1;
    bool m_busyShown = false; // the window shows "busy" (outermost run)
    QString m_text, m_shownText;
};
