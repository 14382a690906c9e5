/*
 * Exercises named locks between processes and between objects of one process, then the rules for
 * the lock file's name and folder. LockHolder forks a child that holds a lock and reports over a
 * pipe, so the tests wait for a byte or for the child's end and not for a guessed time. The
 * fixture's temporary folder contains the runtime folder in which the lock folder is expected, and
 * the folder tests put their obstacle there before the first lock is tried.
 */
#include "platform/namedlock.h"
#include "testsupport/TestFolders.h"

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child process that takes a lock, says so on a pipe, and then holds it
// until it reads a byte (then releases and exits) or is killed.
class LockHolder {
public:
    // Returns only after the child has reported, so held() is settled from then on: 'y' means that
    // it got the lock, 'n' that it was refused.
    explicit LockHolder(const std::string &name)
    {
        // The child reports on ready; the parent gives its order on go.
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0)
            throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            // Created after the fork, so the lock belongs to the child alone.
            NamedLock lock(name);
            char state = lock.TryLock() ? 'y' : 'n';
            (void)!write(ready[1], &state, 1);
            // The child has its own copy of go's write end, so the parent closing its end would
            // not wake this read; it takes a byte or a kill.
            char c;
            (void)!read(go[0], &c, 1);
            // Must come before the 'r' is sent: whoever reads that byte relies on the lock being
            // free. The _exit below runs no destructors that could do it instead.
            lock.Release();
            (void)!write(ready[1], "r", 1);
            // Leaves without unwinding or exit handlers, so the child does not run the test
            // program's own cleanup a second time.
            _exit(0);
        }
        // With this copy closed, the read below gets end of file if the child dies early, and
        // m_held stays false.
        close(ready[1]);
        close(go[0]);
        m_ready = ready[0];
        m_go = go[1];
        char state = 0;
        m_held = read(m_ready, &state, 1) == 1 && state == 'y';
    }
    ~LockHolder()
    {
        Kill();
        close(m_ready);
        close(m_go);
    }
    bool held() const { return m_held; }
    // Asks the child to release and waits until it has.
    void Release()
    {
        (void)!write(m_go, "g", 1);
        char c;
        ASSERT_EQ(read(m_ready, &c, 1), 1);
        ASSERT_EQ(c, 'r');
    }
    // Asks the child to release but does not wait.
    void ReleaseSoon() { (void)!write(m_go, "g", 1); }
    void Kill()
    {
        if (m_pid <= 0)
            return;
        // SIGKILL cannot be caught, so the child has no chance to release. After waitpid the
        // process is gone, and m_pid = -1 turns the destructor's second call into a no-op.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_ready = -1;
    int m_go = -1;
    bool m_held = false;
};

} // namespace

using NamedLockTest = UserFoldersTest;

TEST_F(NamedLockTest, LockHeldElsewhereIsSeenAndRefused)
{
    LockHolder holder("DoDAV");
    ASSERT_TRUE(holder.held());
    EXPECT_TRUE(IsNamedLockHeld("DoDAV"));
    EXPECT_FALSE(IsNamedLockHeld("tideWell"));

    NamedLock lock("DoDAV");
    EXPECT_FALSE(lock.TryLock());
    EXPECT_FALSE(lock.TryLock(std::chrono::milliseconds(50)));
    EXPECT_FALSE(lock.Held());

    holder.Release();
    EXPECT_FALSE(IsNamedLockHeld("DoDAV"));
    EXPECT_TRUE(lock.TryLock());
    // A lock held by the asking process counts as held too.
    EXPECT_TRUE(IsNamedLockHeld("DoDAV"));
}

TEST_F(NamedLockTest, HolderThatDiesFreesTheLock)
{
    LockHolder holder("tideWell");
    ASSERT_TRUE(holder.held());
    holder.Kill();
    EXPECT_FALSE(IsNamedLockHeld("tideWell"));
    NamedLock lock("tideWell");
    EXPECT_TRUE(lock.TryLock());
}

TEST_F(NamedLockTest, WaitWithinTheTimeLimitGetsAReleasedLock)
{
    LockHolder holder("PIMinModify");
    ASSERT_TRUE(holder.held());
    // The child may let go before or during the wait below; both must succeed. The 10 seconds are
    // only an upper bound.
    holder.ReleaseSoon();
    NamedLock lock("PIMinModify");
    EXPECT_TRUE(lock.TryLock(std::chrono::seconds(10)));
}

TEST_F(NamedLockTest, TwoLocksOfOneNameInOneProcessExcludeEachOther)
{
    NamedLock first("Zelkor_tideWell");
    NamedLock second("Zelkor_tideWell");
    ASSERT_TRUE(first.TryLock());
    EXPECT_TRUE(first.TryLock());  // already held: still held
    // Exclusion has to work between objects as well. An fcntl record lock would let the second one
    // in, because such locks belong to the process.
    EXPECT_FALSE(second.TryLock());
    first.Release();
    EXPECT_FALSE(first.Held());
    EXPECT_TRUE(second.TryLock());
}

TEST_F(NamedLockTest, LockEndsWithItsObject)
{
    {
        NamedLock lock("DoDAV");
        ASSERT_TRUE(lock.TryLock());
    }
    EXPECT_FALSE(IsNamedLockHeld("DoDAV"));
}

TEST_F(NamedLockTest, NamesBecomeSafeFileNames)
{
    // Escaped bytes become % and two hex digits, "/" giving %2F. The % itself becomes %25, so
    // "a/b" and a name spelled "a%2Fb" cannot end in the same file.
    const struct {
        std::string name;
        std::string file;
    } cases[] = {
        {"DoDAV", "DoDAV.lock"},
        {"Zelkor_tideWell", "Zelkor_tideWell.lock"},
        {"..", "%2E%2E.lock"},
        {"../x", "%2E%2E%2Fx.lock"},
        {"a/b", "a%2Fb.lock"},
        {"Sync Program", "Sync%20Program.lock"},
        {"a%b", "a%25b.lock"},
        {"\xD6\xD0", "%D6%D0.lock"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LockFileName(c.name), c.file);

    NamedLock lock("../escape");
    ASSERT_TRUE(lock.TryLock());
    EXPECT_TRUE(std::filesystem::exists(LockFolder() / "%2E%2E%2Fescape.lock"));
    // Where the file would land if ".." were taken as a path.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "runtime" / "escape.lock"));
}

TEST_F(NamedLockTest, LongNamesAreHashedIntoFileNamesThatFit)
{
    // A window title of 34 Chinese characters: 102 bytes of UTF-8, 306
    // escaped, more than a file name may hold.
    std::string title;
    for (int i = 0; i < 34; ++i)
        title += "\xE4\xB8\xAD";
    const std::string other = title + "\xE6\x96\x87"; // the same beginning, one more character
    // 250 characters and ".lock" make exactly 255, the limit checked below; one more no longer
    // fits.
    const std::string longest(250, 'a');                // as long as a name may stay as it is
    for (const std::string &name : {title, other, longest, longest + "a"})
        EXPECT_LE(LockFileName(name).size(), 255u) << name.size();
    EXPECT_EQ(LockFileName(longest), longest + ".lock");
    EXPECT_NE(LockFileName(longest + "a"), LockFileName(longest + "b"));
    // The two differ only in their last character, so merely cutting long names short would merge
    // them.
    EXPECT_NE(LockFileName(title), LockFileName(other));
    EXPECT_EQ(LockFileName(title), LockFileName(title)) << "the same name always becomes the same file";

    LockHolder holder(title);
    ASSERT_TRUE(holder.held());
    EXPECT_TRUE(IsNamedLockHeld(title));
    NamedLock mine(title);
    EXPECT_FALSE(mine.TryLock());
    NamedLock another(other);
    EXPECT_TRUE(another.TryLock()) << "a different long name is a different lock";
    holder.Release();
    EXPECT_TRUE(mine.TryLock());
}

TEST_F(NamedLockTest, EmptyNameIsRefused)
{
    NamedLock lock("");
    EXPECT_FALSE(lock.TryLock());
    EXPECT_FALSE(IsNamedLockHeld(""));
}

TEST_F(NamedLockTest, FolderIsPrivate)
{
    ASSERT_EQ(LockFolder(), folder.path() / "runtime" / "zelkor");
    struct stat info;
    ASSERT_EQ(stat(LockFolder().c_str(), &info), 0);
    // The mask keeps the set-id and sticky bits too, so the mode must be 0700 exactly.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(NamedLockTest, FolderOpenToOthersIsRefused)
{
    std::filesystem::path lockFolder = folder.path() / "runtime" / "zelkor";
    ASSERT_EQ(mkdir(lockFolder.c_str(), 0755), 0);
    // The umask may narrow the mode given to mkdir; chmod makes sure that the folder really is
    // open to others.
    ASSERT_EQ(chmod(lockFolder.c_str(), 0755), 0);
    EXPECT_TRUE(LockFolder().empty());
    NamedLock lock("DoDAV");
    EXPECT_FALSE(lock.TryLock());
}

TEST_F(NamedLockTest, LinkInPlaceOfTheFolderIsRefused)
{
    std::filesystem::path elsewhere = folder.path() / "elsewhere";
    // Private like a proper lock folder, so that the link is the only ground for refusal.
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    std::filesystem::create_directory_symlink(elsewhere, folder.path() / "runtime" / "zelkor");
    EXPECT_TRUE(LockFolder().empty());
    NamedLock lock("DoDAV");
    EXPECT_FALSE(lock.TryLock());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(NamedLockTest, LinkInPlaceOfALockFileIsNotFollowed)
{
    std::filesystem::path target = folder.path() / "target";
    // This call also creates the folder that the link is put into.
    ASSERT_FALSE(LockFolder().empty());
    // The target does not exist, so creating a file through the link would make it appear.
    std::filesystem::create_symlink(target, LockFolder() / "DoDAV.lock");
    NamedLock lock("DoDAV");
    EXPECT_FALSE(lock.TryLock());
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(NamedLockTest, WithoutRuntimeFolderVariableTheTmpFolderIsUsed)
{
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(LockFolder(), "/tmp/zelkor-" + std::to_string(getuid()));
}
