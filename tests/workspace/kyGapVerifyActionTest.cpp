// The progress window of a verification run: its value follows the run and
// its Stop button ends it.

#include "arrangement/kyGapCloudVerifier.h"
#include "assembly/kyNetScene.h"
#include "workspace/kyGapVerifyAction.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

TEST(GapVerifyAction, ProgressWindowAndStop)
{
    QWidget window;
    window.resize(500, 300);
    window.show();
    kyNetScene scene(nullptr);
    kyGapCloudVerifier v(scene, QStringLiteral("."));
    kyGapVerifyAction::attach(v, &window);
    ASSERT_TRUE(v.progress);
    EXPECT_TRUE(v.progress(128));
    auto* dialog = window.findChild<QProgressDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->value(), 128);
    EXPECT_TRUE(dialog->isVisible());
    if (!qEnvironmentVariableIsEmpty("KYLN_SHOTS"))
        dialog->grab().save(qEnvironmentVariable("KYLN_SHOTS") + QStringLiteral("/verifyProgress.png"));
    auto* stop = dialog->findChild<QPushButton*>();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_FALSE(v.progress(160));

    // Without a window nothing is shown and nothing stops the run.
    kyGapCloudVerifier headless(scene, QStringLiteral("."));
    kyGapVerifyAction::attach(headless, nullptr);
    EXPECT_FALSE(headless.progress);
}
