// The progress callbacks of a running arrangement: labels and progress bars
// of the open dialogs, and Stop.

#include "arrangement/kyArrangeDialogView.h"
#include "arrangement/kyArrangeProgress.h"

#include "kyTestEnv.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

class Labels : public kyArrangeDialogView
{
public:
    void setIterationText(const QString& t) override { iteration = t; }
    void setGapText(const QString& t) override { gap = t; }
    void setProgressValue(int v) override { progress = v; }
    QString iteration = QStringLiteral("-"), gap = QStringLiteral("-");
    int progress = -1;
};

} // namespace

TEST(ArrangeProgress, LabelsProgressBarAndStop)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    Labels number, gapDialog;
    // No dialog: nothing written, events processed, the flag reported.
    arrangeStopRequested = false;
    bool delivered = false;
    QTimer::singleShot(0, [&delivered]() { delivered = true; });
    EXPECT_TRUE(arrangeProgress(3, 0.5f));
    EXPECT_TRUE(delivered);

    currentArrangeNumberDialog = &number;
    currentArrangeGapDialog = &gapDialog;
    EXPECT_TRUE(arrangeProgress(12, 0.123456f));
    for (const Labels* d : {&number, &gapDialog}) {
        EXPECT_EQ(d->iteration, QStringLiteral("12"));
        EXPECT_EQ(d->gap, QStringLiteral("0.1235"));
    }
    // Both dialogs show the figure.
    arrangeSetProgressBar(40);
    EXPECT_EQ(number.progress, 40);
    EXPECT_EQ(gapDialog.progress, 40);

    // Stop pressed between two calls (delivered while events are processed)
    // takes effect at the next call.
    QTimer::singleShot(0, []() { arrangeStopRequested = true; });
    EXPECT_FALSE(arrangeProgress(13, 1.0f));
    EXPECT_FALSE(arrangeProgress(14, 1.0f));

    currentArrangeNumberDialog = nullptr;
    currentArrangeGapDialog = nullptr;
    arrangeStopRequested = false;
}
