// Long runs: one figure from 0 to 100 for the outermost run, nested runs
// (and progress reported without knowing of runs) filling the share of the
// outer step in hand, Stop seen by the outermost run only, and one progress
// window per outermost run.

#include "common/kyHeadlessServices.h"
#include "common/kyLongRun.h"

#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

struct Records {
    Records() { headlessServices().clearRecords(); }
    ~Records() { headlessServices().setRunStop(nullptr); }
    const QVector<int>& figures() const { return headlessServices().runFigures(); }
};

} // namespace

TEST(LongRun, NestedRunsFillTheStepInHandAndTheFigureOnlyRises)
{
    Records r;
    kyHeadlessServices& h = headlessServices();
    {
        kyLongRun outer(QStringLiteral("Outer"));
        EXPECT_EQ(kyLongRun::current(), &outer);
        EXPECT_TRUE(h.runWindowOpen());
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(outer.step(i, 4, QStringLiteral("Run %1").arg(i + 1)));
            EXPECT_EQ(outer.percent(), 25 * i);
            if (i == 1) {
                // A nested run of two steps inside the outer step 25..50.
                kyLongRun inner(QStringLiteral("Inner"));
                EXPECT_TRUE(inner.nested());
                EXPECT_TRUE(inner.step(1, 2));
                EXPECT_EQ(outer.percent(), 37);
                // The status-bar figure of code that knows no runs (0..256).
                h.loadingProgress(2, 128);
                EXPECT_EQ(outer.percent(), 43);
            }
            if (i == 2) {
                // A figure that goes back is not shown.
                kyLongRun::progressWithinStep(0.5);
                EXPECT_EQ(outer.percent(), 62);
                kyLongRun inner(QStringLiteral("Inner"));
                EXPECT_TRUE(inner.step(0, 1));
                EXPECT_EQ(outer.percent(), 62);
            }
        }
        EXPECT_EQ(outer.percent(), 75) << "the last step begins at three quarters";
        outer.step(4, 4);
        EXPECT_EQ(outer.percent(), 100);
    }
    EXPECT_EQ(kyLongRun::current(), nullptr);
    EXPECT_FALSE(h.runWindowOpen());
    EXPECT_EQ(h.runTitles(), QStringList{QStringLiteral("Outer")}) << "a nested run opens no window";
    ASSERT_FALSE(r.figures().isEmpty());
    EXPECT_EQ(r.figures().first(), 0);
    EXPECT_EQ(r.figures().last(), 100);
    EXPECT_TRUE(std::is_sorted(r.figures().begin(), r.figures().end()));
    EXPECT_TRUE(h.runTexts().contains(QStringLiteral("Run 4")));
}

TEST(LongRun, StopEndsTheOutermostRunOnlyAndEventsArriveBetweenSteps)
{
    Records r;
    int asked = 0;
    headlessServices().setRunStop([&asked] { return ++asked > 2; });
    kyLongRun outer(QStringLiteral("Stoppable"));
    bool delivered = false;
    QTimer::singleShot(0, [&delivered] { delivered = true; });
    EXPECT_TRUE(outer.step(0, 10));
    EXPECT_TRUE(delivered) << "the window's events are processed between the steps";
    EXPECT_TRUE(outer.step(1, 10));
    {
        // Stop is pressed by now, but the run in hand finishes its members.
        kyLongRun inner(QStringLiteral("Members"));
        EXPECT_FALSE(inner.stopRequested());
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(inner.step(k, 3));
    }
    EXPECT_TRUE(outer.stopRequested());
    EXPECT_FALSE(outer.step(2, 10));
}
