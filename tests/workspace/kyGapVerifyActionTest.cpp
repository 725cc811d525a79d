// The progress of a verification run: folder k of n moves the one figure of
// the long run through its share, and Stop ends the run after the member in
// hand.

#include "arrangement/kyGapCloudVerifier.h"
#include "assembly/kyNetScene.h"
#include "common/kyHeadlessServices.h"
#include "common/kyLongRun.h"
#include "workspace/kyGapVerifyAction.h"

#include <gtest/gtest.h>

TEST(GapVerifyAction, OneFigureOverTheFoldersAndStop)
{
    kyHeadlessServices& h = headlessServices();
    h.clearRecords();
    kyNetScene scene(nullptr);
    kyGapCloudVerifier v(scene, QStringLiteral("."));
    bool stop = false;
    h.setRunStop([&stop] { return stop; });
    {
        kyLongRun run(QStringLiteral("Verification"));
        int folder = 0;
        kyGapVerifyAction::attach(v, run, folder, 2);
        ASSERT_TRUE(v.progress);
        ASSERT_TRUE(v.fastenersChanged);
        EXPECT_TRUE(v.progress(128));
        EXPECT_EQ(run.percent(), 25) << "half of the first of two folders";
        folder = 1;
        EXPECT_TRUE(v.progress(0));
        EXPECT_EQ(run.percent(), 50);
        stop = true;
        EXPECT_FALSE(v.progress(64)) << "Stop ends the run";
    }
    h.setRunStop(nullptr);
    EXPECT_EQ(h.runTitles(), QStringList{QStringLiteral("Verification")});
    EXPECT_FALSE(h.runWindowOpen());
}
