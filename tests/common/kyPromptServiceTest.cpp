#include "kyTestEnv.h"

#include "common/kyHeadlessServices.h"
#include "common/kyLoadingSignals.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using P = kyPromptService;

TEST(Prompts, UnattendedAnswersWithTheDefaultButton)
{
    // Without a given default, Ok or Yes goes before No, and No before Cancel: No | Cancel answers
    // No. Cancel comes out only where it is the default.
    const struct {
        int buttons, def, expected;
    } cases[] = {
        {P::Ok, P::NoButton, P::Ok},
        {P::Yes | P::No, P::NoButton, P::Yes},
        {P::Yes | P::No, P::No, P::No},
        {P::Ok | P::Cancel, P::NoButton, P::Ok},
        {P::No | P::Cancel, P::NoButton, P::No},
        {P::Yes | P::No | P::Cancel, P::Cancel, P::Cancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unattendedPrompts().question(nullptr, "t", "q", c.buttons, c.def), c.expected);
}

TEST(Prompts, UnattendedLogsTheTextAndUsesQueuedAnswers)
{
    const QString dir = kytest::freshDir("prompt-log");
    // Set before the first prompt, because the file read at the end must hold that prompt's line.
    sessionLog.setFolder(dir);
    kyUnattendedPrompts& p = unattendedPrompts();
    p.clearTranscript();
    EXPECT_TRUE(kyPromptService::isUnattended());

    EXPECT_EQ(prompts().question(nullptr, "Relative matrix", "Build it now?"), P::Yes);
    // A queued answer serves one call, whichever accessor asks: the second openFileName() below
    // finds the queue empty and returns an empty name.
    p.queueAnswer(int(P::No));
    EXPECT_EQ(prompts().question(nullptr, "Relative matrix", "Build it now?"), P::No);
    p.queueAnswer(QString("/tmp/a.kvr"));
    EXPECT_EQ(prompts().openFileName(nullptr, "Open project", "/tmp", "*.kvr"), "/tmp/a.kvr");
    EXPECT_EQ(prompts().openFileName(nullptr, "Open project", "/tmp", "*.kvr"), QString());
    bool ok = false;
    EXPECT_EQ(prompts().integer(nullptr, "Count", "Fasteners", 7, 1, 100, 1, &ok), 7);
    EXPECT_TRUE(ok);
    // An invalid QVariant still takes a place in the queue and means cancel, while an empty queue
    // let integer() return its initial 7 with ok set.
    p.queueAnswer(QVariant());
    prompts().text(nullptr, "Name", "Stage", "s1", &ok);
    EXPECT_FALSE(ok) << "an invalid queued answer cancels";

    ASSERT_GE(p.transcript().size(), 2);
    EXPECT_EQ(p.transcript().first(), "Relative matrix: Build it now?");
    QFile f(sessionLog.getFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("[question] Relative matrix: Build it now?\r\n"));
}

TEST(MainServices, HeadlessStandsInWithoutAWindow)
{
    EXPECT_EQ(getWinMain(), nullptr);
    kyHeadlessServices& h = headlessServices();
    EXPECT_EQ(&mainServices(), &h);
    h.clearRecords();
    loadingProgressWithRepaint(0, 0);
    EXPECT_TRUE(h.progressShown());
    loadingProgressWithRepaint(2, 232);
    EXPECT_EQ(h.progressValue(), 232);
    loadingProgressWithRepaint(7, 9); // unknown kinds do nothing
    EXPECT_EQ(h.progressValue(), 232);
    loadingProgressWithRepaint(1, 0);
    EXPECT_FALSE(h.progressShown());
    showErrorCodeMessage(108);
    ASSERT_EQ(h.errorCodes().size(), 1);
    EXPECT_EQ(h.errorCodes().first(), 108);
    EXPECT_EQ(h.currentScene(), nullptr);

    QSignalSpy spy(h.loadingSignals(), &kyLoadingSignals::sigAddLogString);
    emit h.loadingSignals()->sigAddLogString("Incorrect line in BDF file ", kyLOG_INFO);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.first().at(1).value<kyLogType>(), kyLOG_INFO);
}
