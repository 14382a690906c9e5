// The desktop's write lock as the sync program sees it: the "PIMinModify"
// lock file, probed here with flock(1) from another process.
#include "Pim/Frame/PIMModifyLock.h"

#include "Pim/Main/tests/LorvaneFixture.h"
#include "platform/namedlock.h"

#include <QProcess>
#include <QSignalSpy>

namespace {

class ModifyLockTest : public LorvaneFixture {
protected:
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so the shell cannot go on holding the lock into the next
        // test. Waiting for its end matters because the lock is free only once the process is
        // gone.
        if (holder) {
            holder->kill();
            holder->waitForFinished(5000);
        }
    }

    // Built with the same functions from platform/namedlock.h that name the lock, not written out,
    // so the probe follows a change of folder or naming.
    static QString LockFile() { return QString::fromStdString((LockFolder() / LockFileName("PIMinModify")).string()); }

    // flock -n on the lock file: 0 when it was free, 1 when it is held.
    static int Probe() { return QProcess::execute("flock", {"-n", LockFile(), "true"}); }

    std::unique_ptr<QProcess> holder;
};

TEST_F(ModifyLockTest, AHeldLockIsSeenByOtherProgramsUntilItIsReleased)
{
    {
        PIMModifyLock lock(nullptr);
        EXPECT_TRUE(lock.Held());
        EXPECT_TRUE(IsPIMModifyLockHeld());
        EXPECT_EQ(Probe(), 1);
    }
    EXPECT_FALSE(IsPIMModifyLockHeld());
    EXPECT_EQ(Probe(), 0);
    EXPECT_TRUE(script.Shown().empty());
}

TEST_F(ModifyLockTest, LocksNestAndTheLastReleaseFreesTheLockOnce)
{
    QSignalSpy released(&PIMModifyLockWatch::Instance(), &PIMModifyLockWatch::Released);
    {
        PIMModifyLock outer(nullptr);
        {
            PIMModifyLock inner(nullptr);
            EXPECT_TRUE(inner.Held());
        }
        EXPECT_TRUE(IsPIMModifyLockHeld());
        EXPECT_EQ(Probe(), 1);
        // The inner lock is gone, but the outer one still counts: no signal yet, and other
        // processes still find the file locked.
        EXPECT_EQ(released.count(), 0);
    }
    EXPECT_EQ(Probe(), 0);
    EXPECT_EQ(released.count(), 1);
}

TEST_F(ModifyLockTest, WhileSyncingItRefusesWithTheMessageAndHoldsNothing)
{
    Syncing = true;
    QSignalSpy released(&PIMModifyLockWatch::Instance(), &PIMModifyLockWatch::Released);
    {
        PIMModifyLock lock(nullptr);
        EXPECT_FALSE(lock.Held());
        EXPECT_FALSE(IsPIMModifyLockHeld());
        EXPECT_EQ(Probe(), 0);
    }
    // A refused lock took nothing, so its end must not announce a release.
    EXPECT_EQ(released.count(), 0);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, strings.Text(STR_SYNC_IN_PROGRESS));
    EXPECT_EQ(script.Shown()[0].caption, strings.Text(STR_PRODUCT_NAME));
    EXPECT_EQ(script.Shown()[0].icon, MessageIcon::Warning);
}

TEST_F(ModifyLockTest, WhileAnotherProgramHoldsItTheLockRefusesAfterItsWait)
{
    ASSERT_FALSE(LockFolder().empty());
    holder = std::make_unique<QProcess>();
    // A shell that holds the lock until it is ended.
    holder->start("sh", {"-c", "exec 9>>\"$0\" && flock 9 && echo held && read line", LockFile()});
    // The first output proves that the shell has the lock; without this wait the test could take
    // it first.
    ASSERT_TRUE(holder->waitForReadyRead(10000));
    {
        PIMModifyLock lock(nullptr);
        EXPECT_FALSE(lock.Held());
        EXPECT_FALSE(IsPIMModifyLockHeld());
    }
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, strings.Text(STR_SYNC_IN_PROGRESS));

    // The shell's death closes descriptor 9, and the system drops the lock with it.
    holder->kill();
    holder->waitForFinished(5000);
    PIMModifyLock lock(nullptr);
    EXPECT_TRUE(lock.Held());
}

} // namespace
