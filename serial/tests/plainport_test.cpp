// The plain port of libserrin.so through its exports, with a pseudo-terminal
// as the handheld's end of the cable.
#include "serial/serrin.h"

#include "testsupport/PseudoLine.h"
#include "testsupport/TestFolders.h"
#include "testsupport/ThreadNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <numeric>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>

// Drives SerrinInit2, ComSendData and SerrinTerminate2 against a pseudo-terminal and checks both
// directions of the line. Bytes the test sends into the line reach an RxProc on the library's
// reader thread, which stores them in g_received under its lock and wakes the waiting test thread;
// bytes from ComSendData are read back with line.Receive. The fixture clears that shared record
// and points COM1 at a new line before each test, and closes the port afterwards. A test has to
// open the port before it sends, and close it before it opens it again.
extern char **environ;

namespace {

using namespace std::chrono_literals;

// What the RxProcs below were given, for the test thread to wait on.
struct Received {
    // Guards the fields below, which the reader thread fills while the test thread waits on them.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> chunks;
    // Starts true and goes false at the first chunk without its NUL; only Reset makes it true
    // again, so one bad chunk marks the whole run.
    bool everyChunkEndsInNul = true;
    // What CloseInside and AnswerUntilClosed report
    bool closing = false;
    bool rxProcReturned = false;
    bool sawPortGone = false;
    uint16_t terminateResult = 0;

    // The record outlives a single open, so old bytes must go before a new one: with 2 bytes left
    // over, a wait for 3 would end after the first new byte.
    void Reset()
    {
        std::lock_guard<std::mutex> hold(lock);
        bytes.clear();
        chunks.clear();
        everyChunkEndsInNul = true;
        closing = false;
        rxProcReturned = false;
        sawPortGone = false;
        terminateResult = 0;
    }

    // The condition runs with the lock held, so it reads the fields directly and must not call
    // Take or Note, which would lock the same mutex again. False means it still did not hold after
    // 10 seconds.
    template <typename Condition> bool WaitFor(Condition condition)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, 10s, condition);
    }

    // Waits for at least count bytes; the tests then compare the whole vector, so surplus bytes
    // that are already there fail too.
    bool WaitForBytes(size_t count)
    {
        return WaitFor([&] { return bytes.size() >= count; });
    }

    void Take(const uint8_t *data, int32_t length)
    {
        std::lock_guard<std::mutex> hold(lock);
        bytes.insert(bytes.end(), data, data + length);
        chunks.push_back(length);
        // Reads one byte past the chunk on purpose: the library promises a NUL there that length
        // does not count.
        if (data[length] != 0)
            everyChunkEndsInNul = false;
        changed.notify_all();
    }

    // Takes a pointer to member so that one function can set any of the flags under the lock and
    // wake the waiters.
    void Note(bool Received::*flag)
    {
        std::lock_guard<std::mutex> hold(lock);
        this->*flag = true;
        changed.notify_all();
    }
};

Received g_received;

void Collect(const uint8_t *data, int32_t length)
{
    g_received.Take(data, length);
}

// Closes the port from inside the callback, then goes on as a caller would.
void CloseInside(const uint8_t *data, int32_t length)
{
    g_received.Take(data, length);
    // Runs on the reader thread itself. Take has released the lock by now, so nothing of the
    // test's is held during the close.
    uint16_t result = SerrinTerminate2();
    std::lock_guard<std::mutex> hold(g_received.lock);
    // Stored under the same lock as the flag, so a waiter that sees rxProcReturned also sees the
    // result.
    g_received.terminateResult = result;
    g_received.rxProcReturned = true;
    g_received.changed.notify_all();
}

// Still busy when another thread closes the port: it keeps answering on the
// line until the port has been taken away, and only then returns.
void AnswerUntilClosed(const uint8_t *data, int32_t length)
{
    g_received.Take(data, length);
    // Holds the callback here until the test is about to close the port, so the close is sure to
    // meet a running RxProc.
    g_received.WaitFor([] { return g_received.closing; });
    const uint8_t answer = 0x06;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // A result of 0 means the port is gone. The deadline ends the loop if the close waits for this
    // callback without first taking the port away.
    while (ComSendData(&answer, 1) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Leaving the loop before the deadline means ComSendData returned 0; after a timeout
    // sawPortGone stays false and the test fails.
    if (std::chrono::steady_clock::now() < deadline)
        g_received.Note(&Received::sawPortGone);
    g_received.Note(&Received::rxProcReturned);
}

// Byte i is i * step + 3 modulo 256: with step 7 the bytes run 3, 10, 17 and so on to 255 at i =
// 36, then 6. An odd step repeats only after 256 bytes, so lost or swapped bytes show.
std::vector<uint8_t> Pattern(size_t count, unsigned step)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * step + 3);
    return bytes;
}

// The library's reader threads that are running now.
int ReaderThreads()
{
    return ThreadsNamed("serial reader");
}

// Runs the open probe as a second process on COM(port + 1); its exit code.
int ProbeInAnotherProcess(int port)
{
    // A named string, because argv points into its buffer until posix_spawn has returned.
    std::string index = std::to_string(port);
    char *argv[] = {const_cast<char *>(OPEN_PROBE), index.data(), nullptr};
    pid_t child;
    // The child gets this process's current environment. A failed spawn, or a child that does not
    // exit normally, gives -1, which differs from the probe's own codes 0, 1 and 2.
    if (posix_spawn(&child, OPEN_PROBE, nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(SerrinLibrary, ProgramsFindThePlainPortExportsByName)
{
    // RTLD_NOW resolves every function the library needs at once, so an unresolved one fails the
    // load here and not at some later call.
    void *library = dlopen(SERRIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name : {"SerrinInit2", "SerrinTerminate2", "ComSendData"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // The units inside stay inside.
    EXPECT_EQ(dlsym(library, "_Z7TtyOpenPKciii"), nullptr);
    // These are mangled C++ names, so they have to follow any change to the functions' names or
    // parameters.
    EXPECT_EQ(dlsym(library, "_Z16SerialPortDeviceB5cxx11i"), nullptr);
    dlclose(library);
}

class PlainPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_received.Reset();
        config.PointPort(0, line.device());
    }

    void TearDown() override
    {
        // Also runs after a failed ASSERT, and does no harm when the test has closed the port
        // itself. It comes before line and config are destroyed.
        SerrinTerminate2();
    }

    TestFolders config;
    PseudoLine line;
};

TEST_F(PlainPort, EveryByteValuePassesUnchangedBothWays)
{
    ASSERT_EQ(SerrinInit2(0, 0, Collect), 1);
    // All 256 values include the control characters a terminal would translate, drop or act on if
    // the line were not raw.
    std::vector<uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);

    line.Send(all);
    ASSERT_TRUE(g_received.WaitForBytes(all.size()));
    EXPECT_EQ(g_received.bytes, all);

    EXPECT_EQ(ComSendData(all.data(), static_cast<int32_t>(all.size())), 256);
    EXPECT_EQ(line.Receive(all.size()), all);
}

TEST_F(PlainPort, BurstArrivesInChunksThatAddUpEachFollowedByNul)
{
    ASSERT_EQ(SerrinInit2(0, 1, Collect), 1);
    std::vector<uint8_t> burst = Pattern(3000, 7);

    line.Send(burst);
    ASSERT_TRUE(g_received.WaitForBytes(burst.size()));
    EXPECT_EQ(g_received.bytes, burst);
    // How the burst is cut into chunks depends on timing, so only the sum and the sign of the
    // lengths are checked, not their number.
    EXPECT_EQ(std::accumulate(g_received.chunks.begin(), g_received.chunks.end(), 0), 3000);
    for (int32_t length : g_received.chunks)
        EXPECT_GT(length, 0);
    EXPECT_TRUE(g_received.everyChunkEndsInNul);
}

TEST_F(PlainPort, LineIsRawEightNoneOneAtTheAskedSpeed)
{
    // The 2 shows that any nonzero flag asks for the high speed, not just 1.
    const struct {
        uint16_t highSpeed;
        speed_t speed;
    } cases[] = {{0, B57600}, {1, B115200}, {2, B115200}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.highSpeed);
        ASSERT_EQ(SerrinInit2(0, c.highSpeed, Collect), 1);
        termios seen;
        // Settings belong to the terminal and not to a descriptor, so the slave the test holds
        // shows what the library set through its own.
        ASSERT_EQ(tcgetattr(line.slave(), &seen), 0);
        EXPECT_EQ(cfgetispeed(&seen), c.speed);
        EXPECT_EQ(cfgetospeed(&seen), c.speed);
        EXPECT_EQ(seen.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(seen.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << "parity, two stop bits or RTS/CTS";
        EXPECT_EQ(seen.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
        EXPECT_EQ(seen.c_iflag & (IXON | IXOFF | IXANY), 0u) << "XON/XOFF flow control";
        EXPECT_EQ(seen.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | INPCK | IGNBRK | BRKINT), 0u);
        EXPECT_EQ(seen.c_oflag & OPOST, 0u);
        EXPECT_EQ(seen.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
        // Each round must close the port, or the next SerrinInit2 would be refused as a second
        // open.
        EXPECT_EQ(SerrinTerminate2(), 1);
    }
}

TEST_F(PlainPort, SecondOpenOfAnOpenPortFails)
{
    ASSERT_EQ(SerrinInit2(0, 0, Collect), 1);
    EXPECT_EQ(SerrinInit2(0, 0, Collect), 0) << "same process";
    // Exactly 0 is expected, so a probe that could not be started (-1) does not pass as a refusal.
    EXPECT_EQ(ProbeInAnotherProcess(0), 0) << "another process";

    // The refused opens left the first one working.
    line.Send({1, 2, 3});
    ASSERT_TRUE(g_received.WaitForBytes(3));
    EXPECT_EQ(g_received.bytes, (std::vector<uint8_t>{1, 2, 3}));

    // Once closed, the port is free for the other process.
    EXPECT_EQ(SerrinTerminate2(), 1);
    EXPECT_EQ(ProbeInAnotherProcess(0), 1);
}

TEST_F(PlainPort, ClosingFromInsideRxProcEndsTheReaderAndFreesThePort)
{
    ASSERT_EQ(SerrinInit2(0, 0, CloseInside), 1);
    line.Send({0x10, 0x20});
    // Waits for the flag and not for the bytes, since the bytes are recorded before the callback
    // closes the port.
    ASSERT_TRUE(g_received.WaitFor([] { return g_received.rxProcReturned; }));
    EXPECT_EQ(g_received.terminateResult, 1);

    const uint8_t byte = 0x55;
    EXPECT_EQ(ComSendData(&byte, 1), 0) << "the port is closed";
    EXPECT_EQ(SerrinTerminate2(), 1) << "a second close is harmless";
    // Counted without waiting: the reader has to be gone by the time the second close returns.
    EXPECT_EQ(ReaderThreads(), 0) << "the reader that closed its own port has ended";

    // The device was released: it opens again, and only the new reader
    // gets what follows.
    g_received.Reset();
    ASSERT_EQ(SerrinInit2(0, 0, Collect), 1);
    line.Send({0x30, 0x40, 0x50});
    ASSERT_TRUE(g_received.WaitForBytes(3));
    EXPECT_EQ(g_received.bytes, (std::vector<uint8_t>{0x30, 0x40, 0x50}));
}

TEST_F(PlainPort, ClosingFromAnotherThreadWaitsForARunningRxProc)
{
    // The answers the callback sends while it waits must not fill the line.
    std::atomic<bool> draining{true};
    // Reads the far end all the time. Without it the callback's stream of answers could fill the
    // line, and a send would then fail for that reason while the port is still open.
    std::thread drain([&] {
        while (draining.load())
            line.Receive(4096, 20ms);
    });

    ASSERT_EQ(SerrinInit2(0, 0, AnswerUntilClosed), 1);
    line.Send({0x05});
    // The byte is recorded at the start of the callback, so from here on RxProc is known to be
    // running.
    ASSERT_TRUE(g_received.WaitForBytes(1));
    g_received.Note(&Received::closing);
    EXPECT_EQ(SerrinTerminate2(), 1);
    {
        // Checked straight after the close, with no wait: both flags must have been set before
        // SerrinTerminate2 returned.
        std::lock_guard<std::mutex> hold(g_received.lock);
        EXPECT_TRUE(g_received.sawPortGone);
        EXPECT_TRUE(g_received.rxProcReturned) << "SerrinTerminate2 returned while RxProc was still running";
    }
    draining.store(false);
    // The thread uses draining and line by reference, so it has to end before they do.
    drain.join();
}

TEST_F(PlainPort, HangUpStopsTheReaderAndThePortOpensAgain)
{
    ASSERT_EQ(SerrinInit2(0, 0, Collect), 1);
    EXPECT_EQ(ReaderThreads(), 1);

    line.HangUp();
    // The reader ends by itself (no busy loop, no more callbacks).
    EXPECT_TRUE(WaitForThreadsNamed("serial reader", 0));
    const uint8_t byte = 0x7E;
    EXPECT_EQ(ComSendData(&byte, 1), 0);
    EXPECT_EQ(SerrinTerminate2(), 1);
    // The hang-up itself must not reach RxProc as data.
    EXPECT_TRUE(g_received.bytes.empty());

    // The old line's far end is closed for good, so COM1 is pointed at a second pseudo-terminal
    // before the port is opened again.
    PseudoLine fresh;
    config.PointPort(0, fresh.device());
    ASSERT_EQ(SerrinInit2(0, 0, Collect), 1);
    fresh.Send({0x01, 0x02});
    ASSERT_TRUE(g_received.WaitForBytes(2));
    EXPECT_EQ(g_received.bytes, (std::vector<uint8_t>{0x01, 0x02}));
    EXPECT_EQ(ComSendData(&byte, 1), 1);
    EXPECT_EQ(fresh.Receive(1), std::vector<uint8_t>{byte});
    // Closes the port while fresh still exists; TearDown runs only after this body has destroyed
    // it.
    EXPECT_EQ(SerrinTerminate2(), 1);
}

TEST_F(PlainPort, SendersOnTwoThreadsTakeTurnsBlockByBlock)
{
    // Blocks larger than the line's queues, so each send takes many writes.
    const size_t blockSize = 20000;
    const int blocksPerSender = 6;
    ASSERT_EQ(SerrinInit2(0, 1, Collect), 1);

    // Each block is filled with one value of its own: 0x10 to 0x15 from one sender, 0x40 to 0x45
    // from the other, so a block names its sender and its turn.
    auto sender = [&](uint8_t first) {
        for (int b = 0; b < blocksPerSender; ++b) {
            std::vector<uint8_t> block(blockSize, static_cast<uint8_t>(first + b));
            EXPECT_EQ(ComSendData(block.data(), static_cast<int32_t>(block.size())), static_cast<int32_t>(blockSize));
        }
    };
    std::thread one(sender, 0x10);
    std::thread two(sender, 0x40);
    // Reads 2 * 6 * 20000 = 240000 bytes while the senders run; joining them first would leave
    // them stuck on a full line.
    std::vector<uint8_t> stream = line.Receive(2 * blocksPerSender * blockSize, 30s);
    one.join();
    two.join();

    ASSERT_EQ(stream.size(), 2 * blocksPerSender * blockSize);
    std::set<uint8_t> blocks;
    // Steps in whole blocks. If a send let the other one in halfway, a stretch of 20000 bytes
    // would hold two values.
    for (size_t start = 0; start < stream.size(); start += blockSize) {
        uint8_t value = stream[start];
        EXPECT_TRUE(std::all_of(stream.begin() + start, stream.begin() + start + blockSize,
                                [&](uint8_t byte) { return byte == value; }))
            << "block at " << start << " is mixed with another";
        blocks.insert(value);
    }
    // Twelve different values mean that no block was lost or sent twice.
    EXPECT_EQ(blocks.size(), 2u * blocksPerSender);
}

TEST_F(PlainPort, OpeningChecksPortCallbackAndDevice)
{
    const struct {
        const char *what;
        uint16_t port;
        RxProc rxProc;
        const char *device; // nullptr: the test's line
        uint16_t opened;
    } cases[] = {
        {"COM4 is the last plain port", 3, Collect, nullptr, 1},
        {"COM5 is beyond the plain ports", 4, Collect, nullptr, 0},
        {"no RxProc", 0, nullptr, nullptr, 0},
        {"missing device", 0, Collect, "/dev/zelkor-no-such-port", 0},
        {"not a serial device", 0, Collect, "/dev/null", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The device is set even for refused ports, so a refusal of COM5 does not come from a
        // missing entry.
        config.PointPort(c.port, c.device ? c.device : line.device());
        EXPECT_EQ(SerrinInit2(c.port, 0, c.rxProc), c.opened);
        const uint8_t byte = 0x42;
        // opened doubles as the expected count: one byte goes out on an open port, none on a
        // refused one.
        EXPECT_EQ(ComSendData(&byte, 1), c.opened) << "a failed open leaves no port behind";
        EXPECT_EQ(SerrinTerminate2(), 1);
        // Undoes the bad device; otherwise the final open of port 0 would still find /dev/null.
        config.PointPort(c.port, line.device());
    }
    // None of it hurt the line.
    ASSERT_EQ(SerrinInit2(0, 0, Collect), 1);
    line.Send({0x61});
    ASSERT_TRUE(g_received.WaitForBytes(1));
}

TEST_F(PlainPort, BrokenSendsFailAndThePortGoesOn)
{
    const uint8_t bytes[] = {0x11, 0x13, 0x0D};
    EXPECT_EQ(ComSendData(bytes, 3), 0) << "no port open";
    EXPECT_EQ(SerrinTerminate2(), 1);
    EXPECT_EQ(SerrinTerminate2(), 1);

    ASSERT_EQ(SerrinInit2(0, 0, Collect), 1);
    // The broken calls come while a port is open, so their 0 is due to the arguments and not to a
    // closed port.
    EXPECT_EQ(ComSendData(nullptr, 3), 0);
    EXPECT_EQ(ComSendData(bytes, 0), 0);
    EXPECT_EQ(ComSendData(bytes, -1), 0);
    EXPECT_EQ(ComSendData(bytes, 3), 3);
    EXPECT_EQ(line.Receive(3), std::vector<uint8_t>(bytes, bytes + 3));
}

TEST_F(PlainPort, BrokenArgumentsAreReportedAsAssertionsOfTheLibrary)
{
    ASSERT_EQ(SerrinInit2(0, 0, Collect), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ComSendData(nullptr, 3), 0);
    std::string report = testing::internal::GetCapturedStderr();
    // rfind from position 0 matches only at the start, which leaves the line number after the
    // prefix free to change.
    EXPECT_EQ(report.rfind("serrin: Assertion failed: data && 0 < len, file ttyport.cpp, line ", 0), 0u) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
}

TEST_F(PlainPort, SendToAFarEndThatNeverReadsFailsWithinTheDrainLimit)
{
    // At 57600 baud 1024 bytes take 178 ms on the line; the library gives a
    // write twice that and a second (serrin.h) before it gives up.
    const auto limit = 2 * 178ms + 1000ms;
    ASSERT_EQ(SerrinInit2(0, 0, Collect), 1);
    std::vector<uint8_t> block = Pattern(1024, 5);
    size_t sent = 0;
    std::chrono::steady_clock::duration lastSend{};
    // Nobody reads the far end, so sends succeed until the queues are full; the one that then
    // returns 0 is the one whose time is checked.
    for (;;) {
        auto start = std::chrono::steady_clock::now();
        int32_t result = ComSendData(block.data(), static_cast<int32_t>(block.size()));
        lastSend = std::chrono::steady_clock::now() - start;
        if (result == 0)
            break;
        ASSERT_EQ(result, 1024);
        sent += block.size();
        // Stops the loop at 16 MiB in case something takes the bytes without end.
        ASSERT_LT(sent, 16u << 20) << "the line never filled up";
    }
    EXPECT_GT(sent, 0u) << "the line took nothing at all";
    // The limit is 2 * 178 + 1000 = 1356 ms, so the failing send must take at least 1306 ms and
    // less than 3356 ms.
    EXPECT_GE(lastSend, limit - 50ms) << "gave up before the line had its time";
    EXPECT_LT(lastSend, limit + 2s) << "waited well past the limit";

    // Once the far end reads again, the port goes on.
    std::atomic<bool> draining{true};
    std::thread drain([&] {
        while (draining.load())
            line.Receive(4096, 20ms);
    });
    // No new SerrinInit2 comes before this: a send that timed out must leave the port open.
    EXPECT_EQ(ComSendData(block.data(), static_cast<int32_t>(block.size())), 1024);
    draining.store(false);
    drain.join();
}

} // namespace
