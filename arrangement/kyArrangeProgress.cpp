#include "kyArrangeProgress.h"

#include "arrangement/kyArrangeDialogView.h"
#include "common/kyLongRun.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"

bool arrangeStopRequested = false;
kyArrangeDialogView* currentArrangeNumberDialog = nullptr;
kyArrangeDialogView* currentArrangeGapDialog = nullptr;

namespace {

// The gap in the user's locale's form, as the dialog's fields show numbers.
QString gapText(float gap)
{
    return kyShownNumber(double(gap), 'g', 4);
}

void showLabels(int iteration, float gap)
{
    const QString it = QString::number(iteration);
    const QString g = gapText(gap);
    for (kyArrangeDialogView* d : {currentArrangeNumberDialog, currentArrangeGapDialog})
        if (d) {
            d->setIterationText(it);
            d->setGapText(g);
        }
}

} // namespace

bool arrangeProgress(int iteration, float gap)
{
    mainServices().processPendingEvents(true, 50);
    showLabels(iteration, gap);
    return !arrangeStopRequested;
}

void arrangeShowIteration(int iteration, float gap)
{
    if (!mainServices().currentScene())
        return;
    for (kyArrangeDialogView* d : {currentArrangeNumberDialog, currentArrangeGapDialog})
        if (d)
            d->setProgressValue(0);
    showLabels(iteration, gap);
}

void arrangeShowGap(float gap)
{
    for (kyArrangeDialogView* d : {currentArrangeNumberDialog, currentArrangeGapDialog})
        if (d)
            d->setGapText(gapText(gap));
}

void arrangeSetProgressBar(int value)
{
    static int shown = -1;
    const bool dialog = currentArrangeNumberDialog || currentArrangeGapDialog;
    for (kyArrangeDialogView* d : {currentArrangeNumberDialog, currentArrangeGapDialog})
        if (d)
            d->setProgressValue(value);
    // A new figure is painted at once (at most about a hundred times a
    // cycle); an unchanged one waits for the next chance.
    if (dialog && value != shown) {
        shown = value;
        mainServices().processPendingEvents(true, 20);
    } else {
        arrangeKeepResponsive();
    }
}

void arrangeKeepResponsive()
{
    // The user's input only reaches an open arrangement dialog, which is
    // modal with everything but Stop disabled while it runs.
    kyLongRun::keepResponsive(currentArrangeNumberDialog || currentArrangeGapDialog);
}
