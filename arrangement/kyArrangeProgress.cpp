#include "kyArrangeProgress.h"

#include "arrangement/kyArrangeDialogView.h"
#include "common/kyMainServices.h"

bool arrangeStopRequested = false;
kyArrangeDialogView* currentArrangeNumberDialog = nullptr;
kyArrangeDialogView* currentArrangeGapDialog = nullptr;

namespace {

void showLabels(int iteration, float gap)
{
    const QString it = QString::number(iteration);
    const QString g = QString::number(double(gap), 'g', 4);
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
    if (currentArrangeNumberDialog)
        currentArrangeNumberDialog->setProgressValue(0);
    showLabels(iteration, gap);
}

void arrangeSetProgressBar(int value)
{
    if (currentArrangeNumberDialog)
        currentArrangeNumberDialog->setProgressValue(value);
}
