#pragma once
// The state through which a running arrangement reaches the open arrangement
// dialog and learns that Stop was pressed, and the two progress callbacks.
// Main thread only.

class kyArrangeDialogView;

// Set by the Stop buttons; cleared when a run starts and when an arrangement
// dialog is constructed.
extern bool arrangeStopRequested;
// The arrange-by-number and arrange-by-gap dialogs while they exist, else
// null; each dialog sets its pointer when built and clears it when destroyed.
extern kyArrangeDialogView* currentArrangeNumberDialog;
extern kyArrangeDialogView* currentArrangeGapDialog;

// Lets the window repaint and deliver Stop (pending events for at most
// 50 ms), shows the iteration and the gap in the open dialogs; false when
// Stop was requested.
bool arrangeProgress(int iteration, float gap);
// At the start of a step: the by-number dialog's progress bar to 0 and the
// two labels, without processing events; nothing when no project is open.
void arrangeShowIteration(int iteration, float gap);
// The by-number dialog's progress bar, when that dialog exists.
void arrangeSetProgressBar(int value);
