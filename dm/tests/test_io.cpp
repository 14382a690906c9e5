// How the engine reaches its files: the writes of one change go to the
// kernel in one call where io_uring works (and ZELKOR_DM_NO_IO_URING does
// not keep them apart), by itself only where the file system takes them
// without waiting; a walk of the records in storage order reads the .dat
// ahead in a window that every change drops, and a child process after fork
// uses the engine as its parent does. The system calls are counted by the
// kernel's own record of the process (/proc/self/io).
#include "dm/dm.h"
#include "dm/tests/support/dmcheck.h"
#include "dm/tests/support/dmfields.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <liburing.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Read and write system calls the process has made.
struct Calls {
    long reads = 0, writes = 0;
};

Calls CallsSoFar()
{
    char text[1024] = {};
    int fd = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && read(fd, text, sizeof text - 1) < 0)
        text[0] = 0;
    if (fd >= 0)
        close(fd);
    Calls calls;
    if (const char *at = std::strstr(text, "syscr: "))
        calls.reads = std::atol(at + 7);
    if (const char *at = std::strstr(text, "syscw: "))
        calls.writes = std::atol(at + 7);
    return calls;
}

// The calls made since it was made, without the one read that took its
// start (the kernel counts a read once it is done).
class CallsSince {
public:
    CallsSince() : m_start(CallsSoFar()) {}
    Calls Now() const
    {
        const Calls now = CallsSoFar();
        return {now.reads - m_start.reads - 1, now.writes - m_start.writes};
    }

private:
    Calls m_start;
};

// Whether this process may use io_uring at all, as the engine finds out.
bool IoUringWorksHere()
{
    struct io_uring ring;
    if (io_uring_queue_init(4, &ring, 0) != 0)
        return false;
    io_uring_queue_exit(&ring);
    return true;
}

bool Forced()
{
    const char *value = std::getenv("ZELKOR_DM_NO_IO_URING");
    return value && *value && std::strcmp(value, "0") != 0;
}

// Whether the file system of folder takes a buffered write through io_uring
// without waiting (a write that asks not to wait is done, not refused).
bool TakesWritesAtOnce(const std::string &folder)
{
    const std::string path = folder + "/probe";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    struct io_uring ring;
    if (fd < 0 || io_uring_queue_init(4, &ring, 0) != 0)
        return false;
    char bytes[64] = {};
    struct iovec piece = {bytes, sizeof bytes};
    bool taken = false;
    // XFS refuses a write now and then; ext4 and tmpfs refuse every one.
    for (int i = 0; i < 8 && !taken; ++i) {
        struct io_uring_sqe *entry = io_uring_get_sqe(&ring);
        io_uring_prep_writev(entry, fd, &piece, 1, uint64_t(i) * sizeof bytes);
        entry->rw_flags = RWF_NOWAIT;
        struct io_uring_cqe *done = nullptr;
        if (io_uring_submit_and_wait(&ring, 1) == 1 && io_uring_wait_cqe(&ring, &done) == 0) {
            taken = done->res == int(sizeof bytes);
            io_uring_cqe_seen(&ring, done);
        }
    }
    io_uring_queue_exit(&ring);
    close(fd);
    unlink(path.c_str());
    return taken;
}

// An environment variable set or unset while it lives (the engine reads
// them at each open).
class ScopedVariable {
public:
    ScopedVariable(const char *name, const char *value) : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    std::optional<std::string> m_old;
};

const DMField kFields[] = {MakeField("ID", DM_FIELD_TYPE_ULONG, 4), MakeField("TEXT", DM_FIELD_TYPE_CHAR, 200)};

class IoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DMInitial(), 0);
        ASSERT_EQ(DMDBCreate(m_dm.c_str(), kFields, 2), 0);
    }
    void TearDown() override
    {
        DMDBCloseAll();
        DMTerminate();
        const std::vector<std::string> v = CheckDMDatabase(m_dm);
        EXPECT_TRUE(v.empty()) << JoinViolations(v);
    }

    static std::string TextOf(uint32_t id) { return "record " + std::to_string(id) + std::string(id % 60, '.'); }

    void Append(DMCS *h, uint32_t id)
    {
        const std::string text = TextOf(id);
        ASSERT_GE(DMAppend(h), 0);
        ASSERT_GE(DMWrite(h, 0, &id, 4), 0);
        ASSERT_GE(DMWrite(h, 1, text.c_str(), DWORD(text.size() + 1)), 0);
        ASSERT_GE(DMFlush(h), 1);
    }

    // The database opened, holding records 0 to count - 1 (id n, TextOf(n)).
    DMCS *OpenHolding(uint32_t count)
    {
        DMCS *h = DMDBOpen(m_dm.c_str());
        EXPECT_NE(h, nullptr);
        for (uint32_t id = 0; h && id < count; ++id)
            Append(h, id);
        return h;
    }

    // Record n read back: its id and text.
    static std::pair<uint32_t, std::string> Read(DMCS *h, long n)
    {
        uint32_t id = 0;
        char text[201] = {};
        DWORD length = 4;
        EXPECT_EQ(DMSeek(h, n, DMSEEK_SET), n);
        EXPECT_EQ(DMRead(h, 0, &id, &length), n);
        length = sizeof text;
        EXPECT_EQ(DMRead(h, 1, text, &length), n);
        return {id, text};
    }

    TempFolder m_folder;
    const std::string m_dm = m_folder.file("io.dm");
};

TEST_F(IoTest, AnAppendGoesToTheKernelInOneCallWhereIoUringWorks)
{
    const ScopedVariable onAnyFileSystem("ZELKOR_DM_IO_URING_WORKERS", "1");
    DMCS *h = DMDBOpen(m_dm.c_str());
    ASSERT_NE(h, nullptr);
    Append(h, 0); // the ring is made by the first change
    const CallsSince since;
    for (uint32_t id = 1; id <= 100; ++id)
        Append(h, id);
    const Calls made = since.Now();
    // Each append writes its block, its entries and its header: in one
    // io_uring call, which the kernel does not count among its writes, or
    // in three pwritev calls.
    const bool together = IoUringWorksHere() && !Forced();
    EXPECT_EQ(made.writes, together ? 0 : 300);
    EXPECT_EQ(made.reads, 0);
    EXPECT_EQ(DMDBClose(h), 0);
}

TEST_F(IoTest, ByItselfTheEngineUsesTheRingOnlyWhereTheFileSystemTakesWritesAtOnce)
{
    const ScopedVariable ring("ZELKOR_DM_NO_IO_URING", nullptr);
    const ScopedVariable atOnce("ZELKOR_DM_IO_URING_WORKERS", nullptr);
    DMCS *h = DMDBOpen(m_dm.c_str());
    ASSERT_NE(h, nullptr);
    // A file system that refuses the ring's writes shows it in the first
    // few changes; each of them still writes whole, by pwritev.
    for (uint32_t id = 0; id < 10; ++id)
        Append(h, id);
    const CallsSince since;
    for (uint32_t id = 10; id < 110; ++id)
        Append(h, id);
    const Calls made = since.Now();
    if (IoUringWorksHere() && TakesWritesAtOnce(m_folder.path().string()))
        // Three pwritev for each change the file system happens to refuse.
        EXPECT_LE(made.writes, 30);
    else
        EXPECT_EQ(made.writes, 300);
    EXPECT_EQ(made.reads, 0);
    for (long n = 0; n < 110; ++n)
        ASSERT_EQ(Read(h, n), std::make_pair(uint32_t(n), TextOf(uint32_t(n))));
    EXPECT_EQ(DMDBClose(h), 0);
}

TEST_F(IoTest, AWalkInStorageOrderReadsAheadAndEveryChangeDropsTheWindow)
{
    DMCS *h = OpenHolding(2000);
    ASSERT_NE(h, nullptr);
    const CallsSince walk;
    for (long n = 0; n < 2000; ++n)
        ASSERT_EQ(Read(h, n), std::make_pair(uint32_t(n), TextOf(uint32_t(n))));
    // Blocks of 60 to 120 bytes: a window of 64 KiB holds hundreds of them.
    EXPECT_LE(walk.Now().reads, 2000 / 32);

    // A change in the middle of a walk: what is read next is what the files
    // hold, not what the window held. The record grows out of its block and
    // moves to the end; the one behind it shrinks in place.
    ASSERT_EQ(Read(h, 500).first, 500u);
    const std::string longer(150, 'L');
    ASSERT_EQ(DMWrite(h, 1, longer.c_str(), DWORD(longer.size() + 1)), 500);
    ASSERT_EQ(DMSeek(h, 501, DMSEEK_SET), 501);
    ASSERT_EQ(DMWrite(h, 1, "s", 2), 501);
    for (long n = 498; n < 504; ++n) {
        const std::string text = n == 500 ? longer : n == 501 ? "s" : TextOf(uint32_t(n));
        EXPECT_EQ(Read(h, n), std::make_pair(uint32_t(n), text)) << n;
    }
    // A delete and a pack change the .dat under the window too.
    ASSERT_EQ(DMSeek(h, 0, DMSEEK_SET), 0);
    ASSERT_EQ(DMDelete(h), 0);
    ASSERT_EQ(DMPack(h), 0);
    for (long n = 0; n < 1999; ++n) {
        const uint32_t id = uint32_t(n + 1);
        const std::string text = id == 500 ? longer : id == 501 ? "s" : TextOf(id);
        ASSERT_EQ(Read(h, n), std::make_pair(id, text)) << n;
    }
    EXPECT_EQ(DMDBClose(h), 0);
}

TEST_F(IoTest, AReadOutOfStorageOrderReadsOnlyItsBlock)
{
    DMCS *h = OpenHolding(300);
    ASSERT_NE(h, nullptr);
    const CallsSince since;
    for (long n = 299; n >= 0; n -= 3)
        ASSERT_EQ(Read(h, n).first, uint32_t(n));
    // One read each, of the block alone: a window for every seek would be
    // read and thrown away.
    EXPECT_EQ(since.Now().reads, 100);
    EXPECT_EQ(DMDBClose(h), 0);
}

TEST_F(IoTest, AChildAfterForkWritesThroughItsOwnRing)
{
    DMCS *h = OpenHolding(10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DMDBClose(h), 0);

    const std::string child = m_folder.file("child.dm");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The parent's ring is its own; whatever goes wrong here ends the child.
        int result = DMDBCreate(child.c_str(), kFields, 2) == 0 ? 0 : 1;
        DMCS *c = DMDBOpen(child.c_str());
        for (uint32_t id = 0; c && id < 50 && result == 0; ++id) {
            const std::string text = TextOf(id);
            result = DMAppend(c) >= 0 && DMWrite(c, 0, &id, 4) >= 0 &&
                             DMWrite(c, 1, text.c_str(), DWORD(text.size() + 1)) >= 0 && DMFlush(c) > 0
                         ? 0
                         : 2;
        }
        _exit(c && DMDBClose(c) == 0 ? result : 3);
    }
    // The parent goes on with its ring meanwhile.
    h = DMDBOpen(m_dm.c_str());
    ASSERT_NE(h, nullptr);
    for (uint32_t id = 10; id < 60; ++id)
        Append(h, id);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (long n = 0; n < 60; ++n)
        ASSERT_EQ(Read(h, n), std::make_pair(uint32_t(n), TextOf(uint32_t(n))));
    EXPECT_EQ(DMDBClose(h), 0);

    const std::vector<std::string> v = CheckDMDatabase(child);
    EXPECT_TRUE(v.empty()) << JoinViolations(v);
    DMCS *c = DMDBOpen(child.c_str());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(DMGetRecordCount(c), 50);
    for (long n = 0; n < 50; ++n)
        ASSERT_EQ(Read(c, n), std::make_pair(uint32_t(n), TextOf(uint32_t(n))));
    EXPECT_EQ(DMDBClose(c), 0);
}

} // namespace
