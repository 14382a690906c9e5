// Tidewell started as the desktop and the user start it: one instance, a
// second start bringing the first forward, the desktop's request to close.
#include "sync/MainForm.h"

#include "platform/broadcast.h"
#include "platform/namedlock.h"
#include "platform/registry.h"
#include "platform/windowpresence.h"
#include "sync/SyncLocks.h"
#include "sync/SyncMessages.h"
#include "sync/TidewellSettings.h"
#include "sync/tests/TidewellTestSupport.h"
#include "testsupport/ProgramWait.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

using StartTest = TidewellTest;

TEST_F(StartTest, SecondStartBringsTheFirstWindowForwardAndEnds)
{
    // The first instance is this test: its lock and its window.
    NamedLock instance(INSTANCE_LOCK_NAME);
    ASSERT_TRUE(instance.TryLock());
    TForm1 first;
    first.showMinimized();
    ASSERT_TRUE(first.isMinimized());

    QProcess *second = Start("Tidewell", {});
    // The event loop runs meanwhile, so the first window can answer. Timed
    // from the moment it comes forward, not from the start, whose length is
    // the machine's load: the second start ends on the answer to its call,
    // long before the call's 5-second time-out would end it.
    QElapsedTimer sinceRaised;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!sinceRaised.isValid() && !first.isMinimized())
                sinceRaised.start();
            return second->state() == QProcess::NotRunning;
        },
        20000));
    ASSERT_TRUE(sinceRaised.isValid()) << "the first window never came forward";
#ifndef __SANITIZE_ADDRESS__
    // Sanitizer builds end a program several times slower.
    EXPECT_LT(sinceRaised.elapsed(), 4000);
#endif
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(first.isMinimized());
    EXPECT_TRUE(first.isVisible());
}

TEST_F(StartTest, ProgramRunsAloneUntilTheDesktopClosesIt)
{
    MessageSubscription stopped(MsgSyncStopped);
    QSignalSpy told(&stopped, &MessageSubscription::Received);
    QProcess *program = Start("Tidewell", {});
    QSignalSpy programEnded(program, &QProcess::finished);
    ASSERT_TRUE(QTest::qWaitFor([] { return IsWindowOpen(QUAYLINK_TITLE); }, kProgramWaitMs));
    EXPECT_TRUE(IsNamedLockHeld(INSTANCE_LOCK_NAME));

    QProcess *second = Start("Tidewell", {});
    QSignalSpy secondEnded(second, &QProcess::finished);
    ASSERT_TRUE(secondEnded.wait(kProgramWaitMs));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(program->state(), QProcess::Running);

    ASSERT_TRUE(BroadcastMessage(MSG_CLOSE_YOURSELF));
    ASSERT_TRUE(programEnded.wait(kProgramWaitMs));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_TRUE(told.count() == 1 || told.wait(kProgramWaitMs)) << "Hey Man, sync is stop. went out";
    EXPECT_FALSE(IsWindowOpen(QUAYLINK_TITLE));
    EXPECT_FALSE(IsNamedLockHeld(INSTANCE_LOCK_NAME));
    EXPECT_EQ(RegistryReadInt(TIDEWELL_KEY, "COMPort"), 1);
}

} // namespace
