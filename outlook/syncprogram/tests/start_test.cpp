// TidewellOutlook started as the user and the desktop start it: it refuses
// to run without Outlook; one sync program at a time, this one or Tidewell,
// a second start bringing this program's window forward; the desktop's
// request to close.
#include "outlook/syncprogram/MainForm.h"

#include "outlook/syncprogram/Startup.h"
#include "outlook/syncprogram/tests/OutlookSyncTestSupport.h"
#include "platform/broadcast.h"
#include "platform/namedlock.h"
#include "platform/registry.h"
#include "platform/windowpresence.h"
#include "sync/SyncLocks.h"
#include "sync/SyncMessages.h"
#include "sync/TidewellSettings.h"
#include "testsupport/ProgramWait.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using StartTest = OutlookSyncTest;

const char kQuaylinkTitle[] = "Quaylink";

TEST_F(StartTest, WithoutOutlookTheProgramSaysSoAndEnds)
{
    ASSERT_TRUE(RegistryRemoveKey(OUTLOOK_INSTALLED_KEY));
    EXPECT_EQ(TidewellOutlookMain(), 0);
    ASSERT_EQ(Boxes(), std::vector<QString>{"未安装Outlook 2000"});
    EXPECT_EQ(script.Shown()[0].caption, "错误");
    EXPECT_EQ(script.Shown()[0].icon, MessageIcon::Error);
    EXPECT_FALSE(RegistryReadInt(TIDEWELL_KEY, "COMPort")) << "the window's close never ran";
    EXPECT_FALSE(IsNamedLockHeld(INSTANCE_LOCK_NAME));
}

TEST_F(StartTest, WithOutlookTheWindowComesUp)
{
    TForm1 form;
    EXPECT_FALSE(form.Terminated);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(StartTest, SecondStartBringsTheFirstWindowForwardAndEnds)
{
    NamedLock instance(INSTANCE_LOCK_NAME);
    ASSERT_TRUE(instance.TryLock());
    TForm1 first;
    first.showMinimized();
    ASSERT_TRUE(first.isMinimized());

    QProcess *second = Start("TidewellOutlook");
    QSignalSpy ended(second, &QProcess::finished);
    // The event loop runs meanwhile, so the first window can answer.
    ASSERT_TRUE(ended.wait(kProgramWaitMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(first.isMinimized());
    EXPECT_TRUE(first.isVisible());
}

// Tidewell and TidewellOutlook: whichever runs, the other's start ends at
// once with 0, and the one running goes on until the desktop closes it.
TEST_F(StartTest, OneSyncProgramAtATime)
{
    const struct {
        const char *running, *title, *second;
    } cases[] = {{"Tidewell", kQuaylinkTitle, "TidewellOutlook"}, {"TidewellOutlook", SYNC_PROGRAM_TITLE, "Tidewell"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.running);
        QProcess *program = Start(c.running);
        QSignalSpy programEnded(program, &QProcess::finished);
        ASSERT_TRUE(QTest::qWaitFor([&] { return IsWindowOpen(c.title); }, kProgramWaitMs));

        for (const char *start : {"TidewellOutlook", c.second}) {
            QProcess *second = Start(start);
            QSignalSpy secondEnded(second, &QProcess::finished);
            ASSERT_TRUE(secondEnded.wait(kProgramWaitMs)) << start;
            EXPECT_EQ(second->exitStatus(), QProcess::NormalExit) << start;
            EXPECT_EQ(second->exitCode(), 0) << start;
        }
        EXPECT_EQ(program->state(), QProcess::Running);

        ASSERT_TRUE(BroadcastMessage(MSG_CLOSE_YOURSELF));
        ASSERT_TRUE(programEnded.wait(kProgramWaitMs));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
        EXPECT_FALSE(IsWindowOpen(c.title));
        EXPECT_TRUE(QTest::qWaitFor([] { return !IsNamedLockHeld(INSTANCE_LOCK_NAME); }, kProgramWaitMs));
    }
}

} // namespace
