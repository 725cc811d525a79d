#pragma once
// What the running arrangement engine may touch of an open arrangement
// dialog: its "Iteration number" and "Gap, mm" labels and, in the
// arrange-by-number dialog, its progress bar (0 to 100). The dialogs
// implement it; the engine reaches them only through the progress callbacks.

#include <QString>

class kyArrangeDialogView
{
public:
    virtual ~kyArrangeDialogView() = default;
    virtual void setIterationText(const QString& text) = 0;
    virtual void setGapText(const QString& text) = 0;
    // Nothing in a dialog without a progress bar.
    virtual void setProgressValue(int value) { (void)value; }
};
