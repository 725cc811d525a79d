#pragma once
// The state through which a running arrangement reaches the open arrangement
// dialog and learns that Stop was pressed, and the progress callbacks; the
// window is reached through the main services only. Main thread only.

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
// At the start of a step: the dialogs' progress bars to 0 and the two
// labels, without processing events; nothing when no project is open.
void arrangeShowIteration(int iteration, float gap);
// At the end of a run: the gap it reports (the one its message names, or
// that of the arrangement it returns) in the open dialogs' "Gap, mm"; the
// iteration and the bar stay as they are.
void arrangeShowGap(float gap);
// The progress bar (0 to 100) of the open arrangement dialog, which is
// brought up to date at once.
void arrangeSetProgressBar(int value);
// Lets the window repaint between two solves of a run (at most every 50 ms),
// the open arrangement dialog taking its Stop; cheap enough per solve.
void arrangeKeepResponsive();
