// The XMODEM exports of libserrin.so, called as the sync programs call
// them: a pseudo-terminal or an lrzsz receiver behind socat on the far end.
#include "serial/serrin.h"

#include "clib/xmodem/tests/callbacklog.h"
#include "testsupport/FileBytes.h"
#include "testsupport/LibraryExports.h"
#include "testsupport/LrzszPeer.h"
#include "testsupport/PseudoLine.h"
#include "testsupport/TestFolders.h"
#include "testsupport/ThreadNames.h"
#include "testsupport/XmodemReceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <set>
#include <termios.h>

namespace {

using namespace std::chrono_literals;

// Checks the XMODEM exports from the list of exported symbols, compared as a whole so that an
// extra name fails like a missing one, to complete transfers. SerrinInit has to come first: it
// makes the engine and opens the port, and the other calls work on that engine. Sends and monitors
// then go on in the background and report through callbacks, which the tests collect in
// g_callbacks and wait on. The far end is a pseudo-terminal, played by hand or by XmodemReceiver,
// and in the last test an lrzsz receiver.
TEST(SerrinExports, TheFourteenNamesAreExportedAndNothingElse)
{
    const std::set<std::string> expected = {
        "SerrinInit",   "SerrinTerminate", "MonitorChar",    "XmodemOpen",     "XmodemClose",
        "ComGetData",   "ComSendData",     "SerrinInitRecv", "StopMonitor",    "sendOutHwUpg",
        "FreeXModemBuf", "MonitorComPort", "SerrinInit2",    "SerrinTerminate2",
    };
    EXPECT_EQ(ExportedSymbols(SERRIN_LIBRARY), expected);
}

class XmodemExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_callbacks.Reset();
        config.PointPort(0, line.device());
    }

    void TearDown() override
    {
        // Shuts the engine down while line and config still exist, and before the log is cleared
        // for the next test.
        SerrinTerminate();
        g_callbacks.Reset();
    }

    TestFolders config;
    PseudoLine line;
    // Built from line, so it has to be declared after it: members are initialized in the order of
    // declaration.
    XmodemReceiver receiver{line};
};

TEST_F(XmodemExports, XmodemCallsBeforeSerrinInitAreRefused)
{
    // Each test runs in a process of its own: no object exists yet.
    std::vector<uint8_t> block0(133, 0), data(10, 1);
    uint8_t buffer[8192];
    EXPECT_EQ(MonitorChar('C', block0.data(), data.data(), 10, Record), 0);
    // The arguments are valid ones, so the 0 comes from the missing object and not from the
    // argument check that sendOutHwUpg makes first.
    EXPECT_EQ(sendOutHwUpg(Record, 0, data.data(), 10), 0);
    EXPECT_EQ(XmodemOpen(), 0);
    EXPECT_EQ(XmodemClose(), 0);
    EXPECT_EQ(ComGetData(buffer), 0);
    EXPECT_EQ(MonitorComPort(Record), 0);
    StopMonitor();
    FreeXModemBuf();
    // SerrinTerminate returns 1 whether or not there is an object to shut down.
    EXPECT_EQ(SerrinTerminate(), 1);
    EXPECT_TRUE(g_callbacks.Codes().empty());
}

TEST_F(XmodemExports, BrokenSendArgumentsAreRefused)
{
    // With an engine in place, the refusals below can only be due to the arguments.
    ASSERT_EQ(SerrinInit(0, 0), 1);
    std::vector<uint8_t> data(10, 1);
    const struct {
        const char *what;
        CallBackFun cb;
        uint16_t port;
        const uint8_t *data;
        int32_t length;
    } cases[] = {
        {"port 2", Record, 2, data.data(), 10},
        {"no callback", nullptr, 0, data.data(), 10},
        {"no data", Record, 1, nullptr, 10},
        {"no length", Record, 0, data.data(), 0},
        {"negative length", Record, 0, data.data(), -5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sendOutHwUpg(c.cb, c.port, c.data, c.length), 0) << c.what;
    EXPECT_EQ(MonitorChar('C', nullptr, data.data(), 10, Record), 0) << "'C' needs a header";
    EXPECT_EQ(MonitorComPort(nullptr), 0);
    EXPECT_TRUE(g_callbacks.Codes().empty());
    // A refused call must not put anything on the line either; 100 ms is the time allowed for a
    // stray byte to show up.
    EXPECT_TRUE(line.Receive(1, 100ms).empty());
}

TEST_F(XmodemExports, SpeedFlagSetsTheLine)
{
    const struct {
        uint16_t highSpeed;
        speed_t speed;
    } cases[] = {{0, B57600}, {1, B115200}, {7, B115200}};
    for (const auto &c : cases) {
        // There is no SerrinTerminate between rounds: each SerrinInit shuts the previous engine
        // down, which frees the port for the new one.
        ASSERT_EQ(SerrinInit(0, c.highSpeed), 1);
        termios seen = line.Settings();
        EXPECT_EQ(cfgetospeed(&seen), c.speed) << c.highSpeed;
        EXPECT_EQ(seen.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    }
    // The first argument is ignored, so 1234 has no effect. The loop left the line at 115200, so
    // reading 57600 afterwards shows that this call set the speed.
    ASSERT_EQ(SerrinInitRecv(1234, 0), 1);
    termios seen = line.Settings();
    EXPECT_EQ(cfgetospeed(&seen), static_cast<speed_t>(B57600)) << "SerrinInitRecv";
}

TEST_F(XmodemExports, EachInitEndsThePreviousObjectAndTerminateEndsTheLast)
{
    ASSERT_EQ(SerrinInit(0, 0), 1);
    ASSERT_EQ(SerrinInit(0, 1), 1) << "the first object let go of the port";
    // Exactly one of each: threads left over from the first object would make it two.
    EXPECT_EQ(ThreadsNamed("xmodem worker"), 1);
    EXPECT_EQ(ThreadsNamed("serial reader"), 1);
    EXPECT_EQ(SerrinTerminate(), 1);
    EXPECT_TRUE(WaitForThreadsNamed("xmodem worker", 0));
    EXPECT_TRUE(WaitForThreadsNamed("serial reader", 0));
    EXPECT_EQ(SerrinTerminate(), 1) << "twice";

    // A port that does not open still leaves an object and its worker.
    config.PointPort(5, (config.path() / "no-such-device").string());
    // The engine is replaced before its port is opened, so a failed open returns 0 and still
    // leaves the new object, with its worker, in place.
    EXPECT_EQ(SerrinInit(5, 0), 0);
    EXPECT_EQ(ThreadsNamed("xmodem worker"), 1);
    EXPECT_EQ(SerrinInit(9, 0), 0) << "COM10 does not exist";
    EXPECT_EQ(ThreadsNamed("xmodem worker"), 1);
    EXPECT_EQ(SerrinTerminate(), 1);
    EXPECT_TRUE(WaitForThreadsNamed("xmodem worker", 0));
}

TEST_F(XmodemExports, PortClosesAndOpensAgain)
{
    ASSERT_EQ(SerrinInit(0, 0), 1);
    EXPECT_EQ(XmodemOpen(), 0) << "already open";
    // Closes the port but keeps the engine and its settings, which is why XmodemOpen needs no
    // arguments.
    EXPECT_EQ(XmodemClose(), 1);
    EXPECT_EQ(XmodemClose(), 0) << "already closed";
    EXPECT_EQ(XmodemOpen(), 1);
    // The port works again: a send goes out on it.
    std::vector<uint8_t> data = RandomBytes(200, 3);
    // sendOutHwUpg only checks that its port argument is 0 or 1; the data goes out on the port the
    // engine has open, here COM1.
    ASSERT_GT(sendOutHwUpg(Record, 1, data.data(), 200), 0);
    std::optional<std::vector<uint8_t>> got = receiver.ReceiveFile(true);
    ASSERT_TRUE(got);
    // The file arrives padded to whole blocks, so the tail is cut off before comparing.
    got->resize(200);
    EXPECT_EQ(*got, data);
}

TEST_F(XmodemExports, BytesNoTaskTookComeOutOfComGetData)
{
    ASSERT_EQ(SerrinInit(0, 0), 1);
    line.Send({'h', 'e', 'l', 'l', 'o'});
    std::vector<uint8_t> got;
    uint8_t buffer[8192];
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // ComGetData returns what is there at the moment, perhaps nothing or part of the word, so the
    // pieces are gathered until all five bytes are in or 10 seconds have passed.
    while (got.size() < 5 && std::chrono::steady_clock::now() < deadline) {
        uint16_t count = ComGetData(buffer);
        got.insert(got.end(), buffer, buffer + count);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(got, (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(ComGetData(buffer), 0) << "emptied";
}

// What MonitorComPort's callback was given.
std::mutex g_arrivedLock;
// Holds the latest arrival only: KeepArrival replaces the contents and does not append.
std::vector<uint8_t> g_arrived;

void KeepArrival(int32_t msg, const uint8_t *data, int32_t length)
{
    // The bytes are stored before the log is told, so a test that the log wakes finds them in
    // place.
    if (msg == XMODEM_MSG_DATA) {
        std::lock_guard<std::mutex> hold(g_arrivedLock);
        g_arrived.assign(data, data + length);
    }
    g_callbacks.Take(msg, length);
}

TEST_F(XmodemExports, MonitorComPortHandsOverWhatArrivedThenEnds)
{
    ASSERT_EQ(SerrinInit(0, 0), 1);
    // The callback stays inside XMODEM_MSG_END until the test has armed the
    // next monitor: once the end is reported, the monitor no longer counts.
    std::promise<void> armedAgain;
    std::shared_future<void> armed = armedAgain.get_future().share();
    g_callbacks.SetHook([armed](int32_t code) {
        // Bounded, so a test that fails before it calls set_value cannot hold the callback for
        // ever.
        if (code == XMODEM_MSG_END)
            armed.wait_for(20s);
    });
    ASSERT_EQ(MonitorComPort(KeepArrival), 1);
    EXPECT_EQ(MonitorComPort(KeepArrival), 0) << "armed already";
    const std::vector<uint8_t> sent = {0x18, 'x', 'y'};
    line.Send(sent);
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_END));
    EXPECT_EQ(g_callbacks.Codes(), (std::vector<int32_t>{XMODEM_MSG_DATA, XMODEM_MSG_END}));
    {
        // A CAN is data here; the bytes that came with it follow it.
        std::lock_guard<std::mutex> hold(g_arrivedLock);
        ASSERT_FALSE(g_arrived.empty());
        // How many of the three bytes come with the first arrival depends on timing: 0x18 alone,
        // 0x18 'x' or all three are right, as long as they are the start of what was sent.
        ASSERT_LE(g_arrived.size(), sent.size());
        EXPECT_TRUE(std::equal(g_arrived.begin(), g_arrived.end(), sent.begin()));
    }
    // Armed again once it has ended, while the callback is still in the end.
    EXPECT_EQ(MonitorComPort(KeepArrival), 1);
    // Lets the first end's callback return; StopMonitor then ends the second monitor, which has
    // received no end of its own from the test.
    armedAgain.set_value();
    StopMonitor();
    EXPECT_EQ(MonitorComPort(KeepArrival), 1) << "StopMonitor ended it";
}

TEST_F(XmodemExports, MonitorComPortArmsAgainFromItsEndCallback)
{
    ASSERT_EQ(SerrinInit(0, 0), 1);
    // What MonitorComPort said inside the first end's callback. The hook
    // owns what it touches: it may still run when the test body is over.
    auto rearm = std::make_shared<std::promise<int>>();
    std::future<int> rearmed = rearm->get_future();
    auto first = std::make_shared<std::atomic<bool>>(true);
    g_callbacks.SetHook([rearm, first](int32_t code) {
        // exchange gives true only the first time. A second pass would arm a third monitor and set
        // the promise twice, which throws.
        if (code == XMODEM_MSG_END && first->exchange(false))
            rearm->set_value(MonitorComPort(KeepArrival));
    });
    ASSERT_EQ(MonitorComPort(KeepArrival), 1);
    line.Send({'a'});
    ASSERT_EQ(rearmed.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(rearmed.get(), 1);
    // The monitor armed from the callback is the one that takes the next byte.
    line.Send({'b'});
    // Waits for the second end, since the first is already in the log from 'a'.
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_END, 2));
    {
        std::lock_guard<std::mutex> hold(g_arrivedLock);
        EXPECT_EQ(g_arrived, (std::vector<uint8_t>{'b'}));
    }
    g_callbacks.SetHook(nullptr);
}

TEST_F(XmodemExports, MonitorCharWhileASendRunsChangesNothing)
{
    ASSERT_EQ(SerrinInit(0, 0), 1);
    // An XMODEM-CRC block of 3 + 128 + 2 = 133 bytes: start byte, block number 0, its complement
    // 0xFF, the data and the checksum. The checksum stays zero, as the test only compares the
    // header with what arrives.
    std::vector<uint8_t> header(133, 0);
    header[0] = 0x01;
    header[2] = 0xFF;
    header[3] = 'a';
    std::vector<uint8_t> first = RandomBytes(3000, 1), second = RandomBytes(1500, 2);
    ASSERT_EQ(MonitorChar('C', header.data(), first.data(), 3000, Record), 1);
    // Refused because the first call's task is active from the moment it is armed, even though no
    // byte has gone out yet.
    EXPECT_EQ(MonitorChar('C', header.data(), second.data(), 1500, Record), 0) << "waiting for 'C'";
    receiver.Send('C');
    ASSERT_EQ(line.Receive(133), header);
    receiver.Send({XmodemReceiver::ACK});
    std::optional<std::vector<uint8_t>> got = receiver.ReceiveFile(true);
    ASSERT_TRUE(got);
    // The next MonitorChar would be refused while this send is still active, so its end has to be
    // seen first.
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_FILE_DONE));

    // The next header finds the first call's file, not the refused one's.
    ASSERT_EQ(MonitorChar('C', header.data(), nullptr, 0, Record), 1);
    receiver.Send('C');
    ASSERT_EQ(line.Receive(133), header);
    receiver.Send({XmodemReceiver::ACK});
    got = receiver.ReceiveFile(true);
    ASSERT_TRUE(got);
    got->resize(3000);
    EXPECT_EQ(*got, first);
}

TEST(SerrinUpgradeSend, ThreeThousandBytesReachRxPaddedAndMonitorCharCannotDisturbThem)
{
    g_callbacks.Reset();
    TestFolders config;
    TempFolder folder;
    LrzszPeer peer(folder.path(), "rx -c -b recv.bin");
    // The peer sits on COM2, yet the send below passes port 0: that argument does not choose the
    // port.
    config.PointPort(1, peer.device());
    ASSERT_EQ(SerrinInit(1, 0), 1);
    std::vector<uint8_t> data = RandomBytes(3000, 9), other = RandomBytes(3000, 10);
    std::vector<uint8_t> header(133, 0);
    header[0] = 0x01;
    header[3] = 'x';
    // Tried from inside the callback too, while blocks go out.
    g_callbacks.SetHook([&](int32_t code) {
        if (code == XMODEM_MSG_DATA) {
            // Calling the library from inside its callback works because the exports do not hold
            // the holder's lock while they call the engine.
            EXPECT_EQ(MonitorChar('C', header.data(), other.data(), 3000, Record), 0);
        }
    });
    ASSERT_GT(sendOutHwUpg(Record, 0, data.data(), 3000), 0);
    EXPECT_EQ(MonitorChar('C', header.data(), other.data(), 3000, Record), 0);
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_FILE_DONE)) << peer.Log();
    EXPECT_EQ(peer.WaitForExit(), 0) << peer.Log();
    // The hook refers to header and other by reference, so it is removed before they go out of
    // scope.
    g_callbacks.SetHook(nullptr);
    EXPECT_EQ(SerrinTerminate(), 1);

    std::vector<uint8_t> got = ReadBytes(peer.out() / "recv.bin");
    // 3000 bytes need three blocks of 1024, which makes 3072; the last 72 bytes are 0x1A padding.
    ASSERT_EQ(got.size(), 3072u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + 3000, got.end(), [](uint8_t b) { return b == 0x1A; }));
    std::vector<int32_t> codes = g_callbacks.Codes();
    // The three equal codes in the middle match the three blocks sent.
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 3, 3, 3, 10, 13}));
}

} // namespace
