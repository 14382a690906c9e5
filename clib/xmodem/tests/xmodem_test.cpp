// The XMODEM engine on a pseudo-terminal, byte for byte: the receiver of
// testsupport/ plays the handheld's end of the cable.
#include "clib/xmodem/xmodem.h"

#include "clib/uart/ttydevice.h"
#include "clib/xmodem/tests/callbacklog.h"
#include "testsupport/PseudoLine.h"
#include "testsupport/TestFolders.h"
#include "testsupport/ThreadNames.h"
#include "testsupport/XmodemReceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <termios.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Byte i is i * step modulo 256. An odd step runs through all 256 values before it repeats, so two
// payloads with different steps can be told apart. With step 3 the second 128-byte block starts at
// 128 * 3 = 384, which is 128 modulo 256, and so differs from the first.
std::vector<uint8_t> Pattern(size_t count, unsigned step = 1)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((i * step) & 0xFF);
    return bytes;
}

// The two CAN bytes the engine is expected to put on the line when a send that has begun
// transmitting is aborted or given up after too many NAKs.
const std::vector<uint8_t> kCancel = {0x18, 0x18};

// A second callback, to tell which one the engine calls.
CallbackLog g_later;

void RecordLater(int32_t msg, const uint8_t *, int32_t length)
{
    g_later.Take(msg, length);
}

// A header block as a caller builds it; its last two bytes are no CRC, to
// show that the engine sends the block as it is given.
std::vector<uint8_t> Block0(const char *name)
{
    // Zero-filled, so the name ends in a NUL without one being copied, and an empty name leaves
    // the whole data part zero, which is the header that ends a batch.
    std::vector<uint8_t> block(XMODEM_BLOCK0_SIZE, 0);
    block[0] = 0x01;
    // Block number 0 and its complement, 0xFF - 0; the data part starts behind them at index 3.
    block[1] = 0x00;
    block[2] = 0xFF;
    // The name must stay below 128 bytes: the data part is indexes 3 to 130, and a longer name
    // would run into the two bytes set below.
    for (size_t i = 0; name[i]; ++i)
        block[3 + i] = static_cast<uint8_t>(name[i]);
    block[131] = 0x12;
    block[132] = 0x34;
    return block;
}

// Runs one engine on COM1 against a pseudo-terminal whose far end the test plays, through receiver
// for protocol frames or through line for raw bytes. Callbacks land in the global g_callbacks, so
// a test that runs several sends resets it between them, or a wait would be met by a code of the
// previous send.
class XmodemEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_callbacks.Reset();
        // Has to come before Start, because OpenPort looks up the device behind COM1.
        config.PointPort(0, line.device());
        Start(SERRIN_XMODEM_PROFILE);
    }

    void TearDown() override
    {
        // The engine goes first: a callback still running after the reset would leave its code in
        // the log of the next test.
        Stop();
        g_callbacks.Reset();
    }

    // Hooks read the pointer on the worker: it changes only once the worker
    // has ended.
    void Stop()
    {
        // No engine exists yet when SetUp calls Start, which begins with Stop.
        if (engine)
            engine->Shutdown();
        engine.reset();
    }

    // Replaces the engine by a new one on the same line. An engine that has been shut down refuses
    // OpenPort, so a test that shuts one down needs this before its next case.
    void Start(const XmodemProfile &profile)
    {
        Stop();
        engine = std::make_unique<CXmodem>(profile);
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(engine->OpenPort(false), 1);
    }

    // The receiver acknowledges what is left of a started send, which
    // reports to log; data, when given, gets the blocks' data.
    void FinishFile(bool crc, std::vector<uint8_t> *data = nullptr, CallbackLog &log = g_callbacks)
    {
        // Each round reads one frame and acknowledges it, up to and including the EOT. A block
        // that the test has already read must be acknowledged before the call, since the loop
        // starts by waiting for the next frame.
        for (;;) {
            XmodemReceiver::Frame frame = receiver.ReadFrame(crc);
            ASSERT_NE(frame.kind, 0) << "the sender went silent";
            // Sent before the checksum result is looked at: a damaged block fails the test instead
            // of being asked for again.
            receiver.Send(XmodemReceiver::ACK);
            if (frame.kind == XmodemReceiver::EOT)
                break;
            ASSERT_TRUE(frame.checkGood);
            // The padding of the last block is included, so callers cut the result to the file's
            // length before they compare.
            if (data)
                data->insert(data->end(), frame.data.begin(), frame.data.end());
        }
        ASSERT_TRUE(log.WaitForCode(XMODEM_MSG_FILE_DONE));
    }

    TestFolders config;
    PseudoLine line;
    // Built from line, which therefore has to be declared above it.
    XmodemReceiver receiver{line};
    std::unique_ptr<CXmodem> engine;
};

TEST_F(XmodemEngine, ThousandBytesAfterCGoOutAsOneCrcBlockThenEot)
{
    std::vector<uint8_t> data = Pattern(1000);
    // The fourth argument picks the block size (1 for 1024 bytes, 0 for 128), the fifth is how
    // many milliseconds the receiver has to start the send. The result is the task number, 1 for
    // the first task of an engine and 0 for a refusal.
    ASSERT_EQ(engine->SendEx(Record, data.data(), 1000, 1, 5000), 1);
    receiver.Send('C');
    std::vector<uint8_t> expected = {0x02, 0x01, 0xFE};
    expected.insert(expected.end(), data.begin(), data.end());
    // 1000 bytes leave 24 of the 1024 to fill, and the filler is 0x1A. With 3 bytes in front and
    // the CRC, high byte first, behind, the frame is 3 + 1024 + 2 = 1029 bytes.
    expected.insert(expected.end(), 24, 0x1A);
    expected.insert(expected.end(), {0x99, 0x9C});
    EXPECT_EQ(line.Receive(1029), expected);

    receiver.Send(XmodemReceiver::ACK);
    EXPECT_EQ(line.Receive(1), std::vector<uint8_t>{0x04});
    receiver.Send(XmodemReceiver::ACK);
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_FILE_DONE));
    // The numbers used throughout these tests: 0 is BEGIN, 3 DATA, 6 REMOTE_CANCEL, 7 TIMEOUT, 8
    // the end after too many NAKs, 9 USER_CANCEL, 10 END and 13 FILE_DONE, which follows END when
    // a file went through.
    EXPECT_EQ(g_callbacks.Codes(), (std::vector<int32_t>{0, 3, 10, 13}));
    {
        // The vectors are read directly here, so the log's mutex must be held. Codes() and
        // WaitForCode() take the same mutex and must not be called inside this scope.
        std::lock_guard<std::mutex> hold(g_callbacks.lock);
        EXPECT_EQ(g_callbacks.lengths[1], 1024) << "DATA";
        EXPECT_EQ(g_callbacks.threads[0], std::this_thread::get_id()) << "BEGIN comes on the caller's thread";
        for (size_t i = 1; i < g_callbacks.threadNames.size(); ++i)
            EXPECT_EQ(g_callbacks.threadNames[i], "xmodem worker") << "the rest on the worker";
    }
    EXPECT_TRUE(line.Receive(1, 100ms).empty()) << "nothing after the end";
}

TEST_F(XmodemEngine, StartedByNakEveryBlockCarriesTheSum)
{
    std::vector<uint8_t> data = Pattern(3000, 7);
    ASSERT_GT(engine->SendEx(Record, data.data(), 3000, 1, 5000), 0);
    // False selects the one-byte sum, which the receiver asks for by starting with NAK instead of
    // 'C'.
    std::optional<std::vector<uint8_t>> got = receiver.ReceiveFile(false);
    ASSERT_TRUE(got);
    // Three blocks of 1024 bytes: 3000 bytes of data and 72 of filler.
    ASSERT_EQ(got->size(), 3072u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got->begin()));
    EXPECT_TRUE(std::all_of(got->begin() + 3000, got->end(), [](uint8_t b) { return b == 0x1A; }));
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_FILE_DONE));
    std::vector<int32_t> codes = g_callbacks.Codes();
    EXPECT_EQ(std::vector<int32_t>(codes.end() - 2, codes.end()), (std::vector<int32_t>{10, 13}));
}

TEST_F(XmodemEngine, NakToEverythingSendsBlockOneEightTimesThenCancels)
{
    std::vector<uint8_t> data = Pattern(1000);
    ASSERT_GT(engine->SendEx(Record, data.data(), 1000, 1, 5000), 0);
    // This NAK starts the send; the eight in the loop answer the eight copies of block 1. The
    // eighth of those brings the cancel instead of a ninth copy.
    receiver.Send(XmodemReceiver::NAK);
    for (int sent = 1; sent <= 8; ++sent) {
        SCOPED_TRACE(sent);
        XmodemReceiver::Frame frame = receiver.ReadFrame(false);
        ASSERT_EQ(frame.kind, XmodemReceiver::STX);
        EXPECT_EQ(frame.number, 1);
        EXPECT_TRUE(frame.checkGood);
        receiver.Send(XmodemReceiver::NAK);
    }
    EXPECT_EQ(line.Receive(2), kCancel);
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_END));
    std::vector<int32_t> codes = g_callbacks.Codes();
    // There is no 3: a block that goes out in answer to a NAK, the first one included, is not
    // reported as DATA.
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 8, 10}));
    EXPECT_TRUE(line.Receive(1, 100ms).empty());
}

TEST_F(XmodemEngine, SmallBlocksNumberOnFrom255To0)
{
    // 300 blocks of 128 bytes make 38400 bytes with nothing to pad, so the received file can be
    // compared whole.
    std::vector<uint8_t> data = Pattern(300 * 128, 3);
    ASSERT_GT(engine->SendEx(Record, data.data(), static_cast<int32_t>(data.size()), 0, 5000), 0);
    std::vector<uint8_t> numbers;
    std::optional<std::vector<uint8_t>> got = receiver.ReceiveFile(true, &numbers);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, data);
    ASSERT_EQ(numbers.size(), 300u);
    // Numbers start at 1 and are kept modulo 256: index 254 carries 255, index 255 carries 0, and
    // the last block, the 300th, carries 44.
    for (size_t i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], static_cast<uint8_t>(i + 1)) << i;
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_FILE_DONE));
    // Taken after WaitForCode has returned, because that call locks the same mutex.
    std::lock_guard<std::mutex> hold(g_callbacks.lock);
    EXPECT_EQ(std::count(g_callbacks.codes.begin(), g_callbacks.codes.end(), XMODEM_MSG_DATA), 300);
    for (size_t i = 0; i < g_callbacks.codes.size(); ++i) {
        if (g_callbacks.codes[i] == XMODEM_MSG_DATA) {
            ASSERT_EQ(g_callbacks.lengths[i], 1024) << "also for 128-byte blocks";
        }
    }
}

TEST_F(XmodemEngine, AnAckBeforeTheStartIsNoStart)
{
    std::vector<uint8_t> data = Pattern(2000);
    ASSERT_GT(engine->SendEx(Record, data.data(), 2000, 1, 5000), 0);
    // An ACK taken as the answer to block 1 would make the engine go on to block 2. It has to be
    // passed over, and the 'C' behind it has to start the send at block 1.
    receiver.Send({XmodemReceiver::ACK, 'C'});
    XmodemReceiver::Frame frame = receiver.ReadFrame(true);
    ASSERT_EQ(frame.kind, XmodemReceiver::STX);
    EXPECT_EQ(frame.number, 1) << "block 1 is not skipped";
    EXPECT_TRUE(frame.checkGood);
    // Block 1 was read by hand, so it is acknowledged by hand; FinishFile then takes block 2 and
    // the EOT.
    receiver.Send(XmodemReceiver::ACK);
    FinishFile(true);
}

TEST_F(XmodemEngine, EveryByteOfAChunkAtTheStartIsRead)
{
    // In each row the byte that counts is the last of a chunk sent in one go, behind bytes that
    // mean nothing before the start. An engine that looked at the first byte alone would time out.
    // The NAK row has no 3, as a block sent on a NAK is not reported as DATA.
    const struct {
        const char *what;
        std::vector<uint8_t> chunk;
        bool started; // block 1 goes out, then the caller aborts
        bool crc;
        std::vector<int32_t> codes;
    } cases[] = {
        {"noise, then 'C'", {0x55, 0x00, 'C'}, true, true, {0, 3, 9, 10}},
        {"an ACK, then NAK", {XmodemReceiver::ACK, XmodemReceiver::NAK}, true, false, {0, 9, 10}},
        {"noise, then CAN", {0x55, XmodemReceiver::CAN}, false, false, {0, 6, 10}},
    };
    std::vector<uint8_t> data = Pattern(2000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_callbacks.Reset();
        ASSERT_GT(engine->SendEx(Record, data.data(), 2000, 1, 5000), 0);
        receiver.Send(c.chunk);
        if (c.started) {
            XmodemReceiver::Frame frame = receiver.ReadFrame(c.crc);
            ASSERT_EQ(frame.kind, XmodemReceiver::STX);
            EXPECT_EQ(frame.number, 1);
            EXPECT_TRUE(frame.checkGood) << (c.crc ? "CRC-16" : "sum");
            // Block 1 is still unanswered here, so the abort meets a send in progress and has to
            // put the two CAN bytes on the line.
            EXPECT_EQ(engine->Abort(), 1);
        }
        ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_END));
        EXPECT_EQ(g_callbacks.Codes(), c.codes);
        // Asks for one byte more than the cancel has, so that a third byte would show; when none
        // comes, the call returns after 100 ms with what it has.
        EXPECT_EQ(line.Receive(3, 100ms), c.started ? kCancel : std::vector<uint8_t>{});
    }
}

TEST_F(XmodemEngine, SilenceEndsTheTaskAtItsDeadline)
{
    XmodemProfile quick = SERRIN_XMODEM_PROFILE;
    // Shortens the wait for an answer to a block, which is 20000 ms in the standard profile.
    quick.blockAnswerMs = 300;
    Start(quick);
    std::vector<uint8_t> data = Pattern(1000);

    // Nobody starts.
    auto start = Clock::now();
    // The 200 ms are the wait for the receiver's start, a limit separate from blockAnswerMs.
    ASSERT_GT(engine->SendEx(Record, data.data(), 1000, 1, 200), 0);
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_END));
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_EQ(g_callbacks.Codes(), (std::vector<int32_t>{0, 7, 10}));
    // A time-out before the start leaves the line silent: no CAN goes to a receiver that has not
    // spoken.
    EXPECT_TRUE(line.Receive(1, 50ms).empty());

    // Nobody answers block 1.
    g_callbacks.Reset();
    ASSERT_GT(engine->SendEx(Record, data.data(), 1000, 1, 5000), 0);
    receiver.Send('C');
    ASSERT_EQ(receiver.ReadFrame(true).kind, XmodemReceiver::STX);
    // Taken once the block has been read, a little after the engine began to wait. The lower bound
    // below is therefore 250 ms and not the full 300.
    start = Clock::now();
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_END));
    EXPECT_GE(Clock::now() - start, 250ms);
    EXPECT_EQ(g_callbacks.Codes(), (std::vector<int32_t>{0, 3, 7, 10}));
}

TEST_F(XmodemEngine, KeepAliveFromTheReceiverMovesTheDeadline)
{
    std::vector<uint8_t> data = Pattern(1000);
    auto start = Clock::now();
    ASSERT_GT(engine->SendEx(Record, data.data(), 1000, 1, 500), 0);
    receiver.Send('!');
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_TIMEOUT));
    // Without the extension the task would end after about 500 ms, so passing 3000 ms shows that
    // the '!' was honoured.
    EXPECT_GE(Clock::now() - start, 3000ms) << "'!' asks for 3333 ms more";
}

TEST_F(XmodemEngine, CancelFromEitherSideEndsTheSend)
{
    // The line column holds what the engine itself sends after the block: nothing when the
    // receiver cancelled, two CAN bytes when the caller did.
    const struct {
        const char *what;
        bool receiverCancels;
        std::vector<uint8_t> line;
        int32_t code;
    } cases[] = {
        {"the receiver sends CAN", true, {}, XMODEM_MSG_REMOTE_CANCEL},
        {"the caller aborts", false, kCancel, XMODEM_MSG_USER_CANCEL},
    };
    std::vector<uint8_t> data = Pattern(3000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_callbacks.Reset();
        ASSERT_GT(engine->SendEx(Record, data.data(), 3000, 1, 5000), 0);
        receiver.Send('C');
        ASSERT_EQ(receiver.ReadFrame(true).kind, XmodemReceiver::STX);
        if (c.receiverCancels)
            receiver.Send(XmodemReceiver::CAN);
        else
            EXPECT_EQ(engine->Abort(), 1);
        ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_END));
        EXPECT_EQ(g_callbacks.Codes(), (std::vector<int32_t>{0, 3, c.code, 10}));
        // One byte more than expected is asked for, so an unwanted CAN is caught in the first row
        // too.
        EXPECT_EQ(line.Receive(c.line.size() + 1, 100ms), c.line);
    }
    EXPECT_EQ(engine->Abort(), 0) << "no task";
}

TEST_F(XmodemEngine, OneTaskAtATime)
{
    std::vector<uint8_t> data = Pattern(1000);
    ASSERT_GT(engine->SendEx(Record, data.data(), 1000, 1, 5000), 0);
    // The captured text is compared whole, so it also shows that Monitor and MonitorChar refuse
    // without a report while SendEx writes one.
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine->SendEx(Record, data.data(), 1000, 1, 5000), 0);
    EXPECT_EQ(engine->Monitor('C', Record, [](uint8_t) {}), 0);
    EXPECT_EQ(engine->MonitorChar('C', Block0("a").data(), data.data(), 1000, Record), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "serrin: SendEx Failure: a task is active\n");
    engine->EndMonitor();
    EXPECT_EQ(engine->Abort(), 0) << "ended with no callback";
    // Just the BEGIN of the first send: neither the three refused calls nor EndMonitor may add a
    // code.
    EXPECT_EQ(g_callbacks.Codes(), std::vector<int32_t>{0});
    int second = engine->SendEx(Record, data.data(), 1000, 1, 5000);
    EXPECT_GT(second, 1) << "task numbers count on";

    // Broken arguments are reported and refused.
    engine->EndMonitor();
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine->SendEx(nullptr, data.data(), 1000, 1, 5000), 0);
    EXPECT_EQ(engine->SendEx(Record, nullptr, 1000, 1, 5000), 0);
    EXPECT_EQ(engine->SendEx(Record, data.data(), 0, 1, 5000), 0);
    EXPECT_EQ(engine->MonitorChar('C', nullptr, data.data(), 1000, Record), 0);
    std::string report = testing::internal::GetCapturedStderr();
    // One line for each of the four refused calls.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 4) << report;
    // rfind with position 0 is a prefix test. The source line that ends the message is left out,
    // so edits to the engine do not break the comparison.
    EXPECT_EQ(report.rfind("serrin: Assertion failed: cb && data && 0 < length, file xmodem.cpp, line ", 0), 0u)
        << report;
}

TEST_F(XmodemEngine, HeaderGoesOutAsGivenAndAckWithCStartsTheFileAtOnce)
{
    std::vector<uint8_t> block0 = Block0("app.zlk");
    std::vector<uint8_t> data = Pattern(1500, 5);
    // Arms a flow: the engine waits for 'C', sends the header, and after its ACK and another 'C'
    // sends the file as a normal send.
    ASSERT_EQ(engine->MonitorChar('C', block0.data(), data.data(), 1500, Record), 1);
    data.assign(data.size(), 0); // the engine keeps its own copy
    receiver.Send('C');
    // The whole block must match, its false CRC included; an engine that computed its own would
    // fail here.
    EXPECT_EQ(line.Receive(XMODEM_BLOCK0_SIZE), block0);

    // Receivers acknowledge the header and ask for the file in one breath.
    auto start = Clock::now();
    // Both bytes go in one chunk. The 'C' must survive the handling of the ACK, or the file would
    // wait for a 'C' that this receiver does not repeat.
    receiver.Send({XmodemReceiver::ACK, 'C'});
    XmodemReceiver::Frame frame = receiver.ReadFrame(true);
    ASSERT_EQ(frame.kind, XmodemReceiver::STX);
    EXPECT_LT(Clock::now() - start, 2s) << "not after the receiver's next 'C'";
    EXPECT_EQ(frame.number, 1);
    EXPECT_TRUE(frame.checkGood);
    EXPECT_EQ(frame.data, Pattern(1024, 5));
    receiver.Send(XmodemReceiver::ACK);
    FinishFile(true);
    // 1500 bytes take two blocks, hence two DATA codes. The header adds none, and BEGIN comes for
    // the file, not for the header.
    EXPECT_EQ(g_callbacks.Codes(), (std::vector<int32_t>{0, 3, 3, 10, 13}));
    std::lock_guard<std::mutex> hold(g_callbacks.lock);
    EXPECT_NE(g_callbacks.threads[0], std::this_thread::get_id()) << "BEGIN of the flow comes on the worker";
}

TEST_F(XmodemEngine, TheNextHeaderGoesOutOnTheCThatCameWithTheLastAck)
{
    std::vector<uint8_t> first = Block0("one.bin"), last = Block0("");
    std::vector<uint8_t> data = Pattern(100);
    // As the sync program chains its files: the next header is armed from
    // inside FILE_DONE.
    g_callbacks.SetHook([&](int32_t code) {
        // The closing header has no file behind it, so data is null with length 0.
        if (code == XMODEM_MSG_FILE_DONE)
            engine->MonitorChar('C', last.data(), nullptr, 0, Record);
    });
    ASSERT_EQ(engine->MonitorChar('C', first.data(), data.data(), 100, Record), 1);
    receiver.Send('C');
    EXPECT_EQ(line.Receive(XMODEM_BLOCK0_SIZE), first);
    receiver.Send({XmodemReceiver::ACK, 'C'});
    ASSERT_EQ(receiver.ReadFrame(true).kind, XmodemReceiver::STX);
    receiver.Send(XmodemReceiver::ACK);
    ASSERT_EQ(receiver.ReadFrame(true).kind, XmodemReceiver::EOT);
    // The receiver's 'C' for the next header comes right behind its ACK.
    receiver.Send({XmodemReceiver::ACK, 'C'});
    EXPECT_EQ(line.Receive(XMODEM_BLOCK0_SIZE), last);
}

TEST_F(XmodemEngine, NakOfTheHeaderSendsItAgainUntilTheNinth)
{
    std::vector<uint8_t> block0 = Block0("app.zlk");
    std::vector<uint8_t> data = Pattern(100);

    // One NAK: the header again, then the file.
    ASSERT_EQ(engine->MonitorChar('C', block0.data(), data.data(), 100, Record), 1);
    receiver.Send('C');
    EXPECT_EQ(line.Receive(XMODEM_BLOCK0_SIZE), block0);
    receiver.Send(XmodemReceiver::NAK);
    EXPECT_EQ(line.Receive(XMODEM_BLOCK0_SIZE), block0);
    receiver.Send({XmodemReceiver::ACK, 'C'});
    ASSERT_EQ(receiver.ReadFrame(true).number, 1);
    receiver.Send(XmodemReceiver::ACK);
    FinishFile(true);

    // Nine: CAN, and the flow ends.
    g_callbacks.Reset();
    ASSERT_EQ(engine->MonitorChar('C', block0.data(), data.data(), 100, Record), 1);
    receiver.Send('C');
    // The header is allowed nine transmissions, one more than a data block: the ninth NAK brings
    // the cancel.
    for (int sent = 1; sent <= 9; ++sent) {
        SCOPED_TRACE(sent);
        EXPECT_EQ(line.Receive(XMODEM_BLOCK0_SIZE), block0);
        receiver.Send(XmodemReceiver::NAK);
    }
    EXPECT_EQ(line.Receive(2), kCancel);
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_END));
    // Neither BEGIN nor DATA: the flow failed on its header, before the file's send had begun.
    EXPECT_EQ(g_callbacks.Codes(), (std::vector<int32_t>{8, 10}));
    // A result of 1 means the monitor was accepted, which a task still active would prevent.
    EXPECT_EQ(engine->Monitor('x', Record, [](uint8_t) {}), 1) << "the engine is idle again";
}

TEST_F(XmodemEngine, EmptyHeaderEndsTheBatchAndReleasesThePort)
{
    std::vector<uint8_t> last = Block0("");
    ASSERT_EQ(engine->MonitorChar('C', last.data(), nullptr, 0, Record), 1);
    receiver.Send('C');
    ASSERT_EQ(line.Receive(XMODEM_BLOCK0_SIZE), last);
    auto sent = Clock::now();
    receiver.Send(XmodemReceiver::ACK);

    // Another opener gets the device once the engine has let it go.
    int fd = -1;
    // TtyOpen fails as long as the engine holds the device exclusively, so the first success marks
    // the release. The bound of one second keeps a port that stays open from hanging the test.
    while (fd < 0 && Clock::now() - sent < 1s) {
        fd = TtyOpen(line.device().c_str(), 57600, 8, 1);
        if (fd < 0)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_GE(fd, 0) << "the port was not closed within a second";
    if (fd >= 0)
        TtyClose(fd);
    // The worker may still be running when the device is free, so its end is waited for before the
    // log is read.
    EXPECT_TRUE(WaitForThreadsNamed("xmodem worker", 0));
    EXPECT_EQ(g_callbacks.Codes(), std::vector<int32_t>{}) << "no XMODEM_MSG_END after the batch";
    EXPECT_EQ(engine->MonitorChar('C', last.data(), nullptr, 0, Record), 0) << "shut down";
}

TEST_F(XmodemEngine, MonitorTakesItsCharacterOrNakAndHandsOverTheRest)
{
    // A trigger ends the monitor whether it is the character asked for or a NAK; -1 takes whatever
    // byte comes first. Bytes in front of the trigger are dropped, and those behind it must be
    // found in the FIFO.
    const struct {
        const char *what;
        int character;
        std::vector<uint8_t> bytes;
        uint8_t trigger;
        size_t left; // bytes after the trigger, left for the next task
    } cases[] = {
        {"its character", '#', {0x30, '#', 0x31}, '#', 1},
        {"a NAK", '#', {0x30, 0x15, 0x31, 0x32}, 0x15, 2},
        {"any byte", -1, {0x7E, 0x31}, 0x7E, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::mutex lock;
        std::condition_variable ran;
        std::optional<uint8_t> seen;
        std::thread::id thread;
        // The function captures locals of this round by reference and runs on another thread, so
        // the round has to wait until it has run.
        ASSERT_EQ(engine->Monitor(c.character, Record, [&](uint8_t trigger) {
            std::lock_guard<std::mutex> hold(lock);
            seen = trigger;
            thread = std::this_thread::get_id();
            ran.notify_all();
        }), 1);
        line.Send(c.bytes);
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(ran.wait_for(hold, 10s, [&] { return seen.has_value(); }));
        EXPECT_EQ(*seen, c.trigger);
        EXPECT_NE(thread, std::this_thread::get_id());
        hold.unlock();
        // The bytes behind the trigger wait in the FIFO.
        std::vector<uint8_t> fifo(FIFO_SIZE);
        std::vector<uint8_t> rest;
        auto deadline = Clock::now() + 10s;
        // Polled, because the bytes behind the trigger may reach the FIFO later than the trigger
        // itself.
        while (rest.size() < c.left && Clock::now() < deadline) {
            int32_t got = engine->ReadFifo(fifo.data());
            rest.insert(rest.end(), fifo.begin(), fifo.begin() + got);
            if (rest.size() < c.left)
                std::this_thread::sleep_for(5ms);
        }
        // The expected rest is the tail of what was sent: for the NAK row, left is 2 and the tail
        // is 0x31, 0x32. The 0x30 in front must not turn up.
        EXPECT_EQ(rest, std::vector<uint8_t>(c.bytes.end() - static_cast<std::ptrdiff_t>(c.left), c.bytes.end()));
    }
    // A monitor that meets its trigger reports through its function alone; Record is not called.
    EXPECT_EQ(g_callbacks.Codes(), std::vector<int32_t>{});
}

TEST_F(XmodemEngine, CanEndsAMonitorOnTheReaderThreadWhoseCallbackMayShutDown)
{
    const struct {
        const char *what;
        bool shutDown; // the callback shuts the engine down at REMOTE_CANCEL
        std::vector<int32_t> codes;
    } cases[] = {
        {"reported as it arrives", false, {XMODEM_MSG_REMOTE_CANCEL, XMODEM_MSG_END}},
        {"no END once the callback has shut the engine down", true, {XMODEM_MSG_REMOTE_CANCEL}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_callbacks.Reset();
        // A new engine for each row, as the one before may have been shut down.
        Start(SERRIN_XMODEM_PROFILE);
        // Written on the reader thread and read by the test's thread.
        std::atomic<bool> returned{false};
        if (c.shutDown) {
            g_callbacks.SetHook([&](int32_t code) {
                if (code == XMODEM_MSG_REMOTE_CANCEL) {
                    // Runs on the reader's own thread, which cannot join itself: the thread ends
                    // once this callback has returned.
                    engine->Shutdown();
                    returned = true;
                }
            });
        }
        ASSERT_EQ(engine->Monitor('#', Record, [](uint8_t) { ADD_FAILURE() << "ran on CAN"; }), 1);
        receiver.Send(XmodemReceiver::CAN);
        ASSERT_TRUE(g_callbacks.WaitForCode(c.codes.back()));
        if (c.shutDown) {
            // This wait has to come before returned is read: the reader thread ends only after the
            // callback, so once it is gone the flag has its final value.
            EXPECT_TRUE(WaitForThreadsNamed("serial reader", 0)) << "the port is closed";
            EXPECT_TRUE(WaitForThreadsNamed("xmodem worker", 0));
            EXPECT_TRUE(returned);
            EXPECT_EQ(engine->Monitor('#', Record, [](uint8_t) {}), 0) << "shut down";
        } else {
            EXPECT_EQ(engine->Monitor('#', Record, [](uint8_t) {}), 1) << "idle again";
            engine->EndMonitor();
        }
        EXPECT_EQ(g_callbacks.Codes(), c.codes);
        for (const std::string &name : g_callbacks.ThreadNames())
            EXPECT_EQ(name, "serial reader");
        EXPECT_TRUE(line.Receive(1, 100ms).empty()) << "a monitor sends no CAN back";
        // The hook refers to returned, which goes out of scope with this round.
        g_callbacks.SetHook(nullptr);
    }
}

TEST_F(XmodemEngine, MonitorCharDuringASendKeepsNewCopiesForTheNextHeader)
{
    g_later.Reset();
    std::vector<uint8_t> header = Block0("one.bin"), nextHeader = Block0("two.bin");
    std::vector<uint8_t> first = Pattern(3000, 3), second = Pattern(1500, 7);
    ASSERT_EQ(engine->MonitorChar('C', header.data(), first.data(), 3000, Record), 1);
    receiver.Send('C');
    ASSERT_EQ(line.Receive(XMODEM_BLOCK0_SIZE), header);
    receiver.Send({XmodemReceiver::ACK, 'C'});
    XmodemReceiver::Frame frame = receiver.ReadFrame(true);
    ASSERT_EQ(frame.kind, XmodemReceiver::STX);
    // Block 1 is kept here because FinishFile appends only the blocks it reads itself.
    std::vector<uint8_t> got = frame.data;

    // Refused while the send runs, yet its copies replace the flow's.
    EXPECT_EQ(engine->MonitorChar('C', nextHeader.data(), second.data(), 1500, RecordLater), 0);
    // Wiping the caller's buffer shows later that the refused call took a copy and did not keep
    // the pointer.
    second.assign(second.size(), 0);
    receiver.Send(XmodemReceiver::ACK);
    FinishFile(true, &got);
    // Cuts the filler off: three blocks bring 3072 bytes, of which 3000 are the file.
    got.resize(first.size());
    EXPECT_EQ(got, first) << "the running send keeps its own data";
    EXPECT_EQ(g_later.Codes(), std::vector<int32_t>{}) << "and its own callback";

    // The next header and file come from the copies of the refused call.
    ASSERT_EQ(engine->MonitorChar('C', nextHeader.data(), nullptr, 0, RecordLater), 1);
    receiver.Send('C');
    ASSERT_EQ(line.Receive(XMODEM_BLOCK0_SIZE), nextHeader);
    receiver.Send({XmodemReceiver::ACK, 'C'});
    got.clear();
    // This time block 1 has not been read yet, so FinishFile collects the whole file. The codes go
    // to g_later, since the flow was armed with RecordLater.
    FinishFile(true, &got, g_later);
    got.resize(1500);
    EXPECT_EQ(got, Pattern(1500, 7));
    EXPECT_EQ(g_later.Codes(), (std::vector<int32_t>{0, 3, 3, 10, 13}));
}

TEST_F(XmodemEngine, OtherMonitoredCharacterStartsTheFileWithoutHeader)
{
    std::vector<uint8_t> data = Pattern(700, 9);
    // With no header to send, the 'G' leads straight to the file's send. That send then waits for
    // the receiver's own start, the 'C' from ReceiveFile.
    ASSERT_EQ(engine->MonitorChar('G', nullptr, data.data(), 700, Record), 1);
    line.Send({'G'});
    // Waited for so that the receiver's 'C' meets a send that has begun, not the monitor.
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_BEGIN));
    std::optional<std::vector<uint8_t>> got = receiver.ReceiveFile(true);
    ASSERT_TRUE(got);
    // The 700 bytes arrive padded to a full block, so only the front is compared. This form of
    // std::equal needs got to be at least as long as data.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got->begin()));
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_FILE_DONE));
}

TEST_F(XmodemEngine, ABurstOfNoiseIsBoundedAndHarmless)
{
    // Far more than the FIFO holds, of a byte that means nothing.
    std::vector<uint8_t> noise(100000, 0x55);
    line.Send(noise);
    std::vector<uint8_t> fifo(FIFO_SIZE);
    int32_t got = engine->ReadFifo(fifo.data());
    // FIFO_SIZE - 1 bytes are as much as a full FIFO gives back.
    EXPECT_EQ(got, FIFO_SIZE - 1) << "full, the excess dropped";

    // A send after the burst has to find its start and its ACKs as usual, with nothing left over
    // from the dropped bytes.
    std::vector<uint8_t> data = Pattern(2000);
    ASSERT_GT(engine->SendEx(Record, data.data(), 2000, 1, 5000), 0);
    std::optional<std::vector<uint8_t>> file = receiver.ReceiveFile(true);
    ASSERT_TRUE(file);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file->begin()));
}

TEST_F(XmodemEngine, ShutdownFromAnotherThreadCancelsAndCallsBackNoMore)
{
    std::vector<uint8_t> data = Pattern(5000);
    ASSERT_GT(engine->SendEx(Record, data.data(), 5000, 1, 5000), 0);
    receiver.Send('C');
    ASSERT_EQ(receiver.ReadFrame(true).kind, XmodemReceiver::STX);
    // Called while block 1 is unanswered, so it has to cancel the send: USER_CANCEL and END in the
    // log, two CAN bytes on the line.
    engine->Shutdown();
    // Read without a wait on purpose: a code that came after Shutdown returned would be missing
    // here, or would make the last comparison of this test fail.
    std::vector<int32_t> codes = g_callbacks.Codes();
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 3, 9, 10})) << "all of them before Shutdown returned";
    EXPECT_EQ(line.Receive(3, 100ms), kCancel);
    // Counted at once and not waited for: called from a thread that is not the engine's own,
    // Shutdown must have ended both threads by the time it returns.
    EXPECT_EQ(ThreadsNamed("xmodem worker"), 0);
    EXPECT_EQ(ThreadsNamed("serial reader"), 0);

    // The port is closed: nothing more reaches the line, no task starts.
    const uint8_t byte = 0x42;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(engine->WriteRaw(&byte, 1));
    EXPECT_EQ(engine->SendEx(Record, data.data(), 5000, 1, 5000), 0);
    EXPECT_EQ(engine->OpenPort(false), 0);
    std::string report = testing::internal::GetCapturedStderr();
    // Searched for and not compared whole, because the capture also covers the WriteRaw and
    // OpenPort calls.
    EXPECT_NE(report.find("SendEx Failure: the XMODEM engine has been shut down"), std::string::npos) << report;
    // A second Shutdown must be harmless: no further CAN and no further code.
    engine->Shutdown();
    EXPECT_TRUE(line.Receive(1, 100ms).empty());
    EXPECT_EQ(g_callbacks.Codes(), codes);
}

TEST_F(XmodemEngine, ShutdownFromInsideACallbackReturnsAndTheWorkerEnds)
{
    // The codes stop at the one whose callback shuts down, with no USER_CANCEL or END after it.
    // CAN goes out only in the first row, where a block had been sent; in the others the receiver
    // had not started anything.
    const struct {
        const char *what;
        int32_t code;      // the callback that shuts down
        bool answer;       // the receiver starts the send
        std::vector<uint8_t> cancel;
        std::vector<int32_t> codes;
    } cases[] = {
        {"in the middle of a send", XMODEM_MSG_DATA, true, kCancel, {0, 3}},
        {"at a time-out, as the sync program does", XMODEM_MSG_TIMEOUT, false, {}, {0, 7}},
        {"at the start", XMODEM_MSG_BEGIN, false, {}, {0}},
    };
    std::vector<uint8_t> data = Pattern(5000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_callbacks.Reset();
        Start(SERRIN_XMODEM_PROFILE);
        std::atomic<bool> returned{false};
        g_callbacks.SetHook([&](int32_t code) {
            if (code == c.code) {
                engine->Shutdown();
                returned = true;
            }
        });
        // The result is not checked, because in the last row the hook shuts the engine down inside
        // this call: BEGIN comes on the caller's thread. The 200 ms let the time-out row end
        // quickly, and the first row has to send its 'C' within them.
        engine->SendEx(Record, data.data(), 5000, 1, 200);
        if (c.answer) {
            receiver.Send('C');
            ASSERT_EQ(receiver.ReadFrame(true).kind, XmodemReceiver::STX);
        }
        ASSERT_TRUE(g_callbacks.WaitForCode(c.code));
        // The worker ends after its callback has returned, so returned is final once this wait is
        // over. In the BEGIN row the hook has already finished inside SendEx.
        EXPECT_TRUE(WaitForThreadsNamed("xmodem worker", 0));
        EXPECT_TRUE(returned);
        EXPECT_EQ(ThreadsNamed("serial reader"), 0) << "the port is closed";
        EXPECT_EQ(line.Receive(c.cancel.size() + 1, 100ms), c.cancel);
        EXPECT_EQ(g_callbacks.Codes(), c.codes) << "no callback once Shutdown has returned";
        g_callbacks.SetHook(nullptr);
    }
}

TEST_F(XmodemEngine, PortSettingsAreCheckedAndSetTheCharacterTimeOut)
{
    // The order of the rows matters: a refused call must leave the settings as they were, so the
    // six refused rows expect 2712, the time-out of the last accepted row, 9600 baud. Ports 0 and
    // 7 are taken, -1 and 8 are not.
    const struct {
        int port, baud, dataBits, stopBits;
        bool taken;
        int charTimeoutMs;
    } cases[] = {
        {0, 57600, 8, 1, true, 1284},  {7, 115200, 7, 2, true, 1141}, {0, 9600, 8, 1, true, 2712},
        {8, 57600, 8, 1, false, 2712}, {-1, 57600, 8, 1, false, 2712}, {0, 57600, 6, 1, false, 2712},
        {0, 57600, 8, 3, false, 2712}, {0, 230400, 8, 1, false, 2712}, {0, 0, 8, 1, false, 2712},
    };
    testing::internal::CaptureStderr();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.port << " " << c.baud << " " << c.dataBits << " " << c.stopBits);
        EXPECT_EQ(engine->SetPortSettings(c.port, c.baud, c.dataBits, c.stopBits), c.taken);
        EXPECT_EQ(engine->CharTimeoutMs(), c.charTimeoutMs);
        EXPECT_EQ(engine->BlockAnswerMs(), 20000);
    }
    std::string report = testing::internal::GetCapturedStderr();
    // One line for each of the six refused rows; the three accepted ones report nothing.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 6) << report;
}

TEST_F(XmodemEngine, NewSettingsWaitForTheNextOpening)
{
    PseudoLine other;
    config.PointPort(2, other.device());
    // Accepted while COM1 is open, and without touching it: the send that follows still runs on
    // the old line.
    ASSERT_TRUE(engine->SetPortSettings(2, 115200, 8, 1));
    std::vector<uint8_t> data = Pattern(300);
    ASSERT_GT(engine->SendEx(Record, data.data(), 300, 1, 5000), 0);
    XmodemReceiver first(line);
    ASSERT_TRUE(first.ReceiveFile(true)) << "still on COM1";
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_FILE_DONE));
    // Otherwise the last wait of this test would be met at once by the FILE_DONE of the first
    // file.
    g_callbacks.Reset();

    EXPECT_EQ(engine->ClosePort(false), 1);
    // The second call finds the port closed and says so with 0.
    EXPECT_EQ(engine->ClosePort(false), 0);
    ASSERT_EQ(engine->OpenPort(false), 1);
    termios seen;
    // The slave side shows the line settings the engine applied, so the new rate can be read from
    // outside the engine.
    ASSERT_EQ(tcgetattr(other.slave(), &seen), 0);
    EXPECT_EQ(cfgetospeed(&seen), static_cast<speed_t>(B115200));
    XmodemReceiver third(other);
    ASSERT_GT(engine->SendEx(Record, data.data(), 300, 1, 5000), 0);
    ASSERT_TRUE(third.ReceiveFile(true)) << "now on COM3";
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_FILE_DONE));
}

TEST(XmodemEngines, TwoEnginesOnTwoPortsEachSeeOnlyTheirOwnBytes)
{
    g_callbacks.Reset();
    TestFolders config;
    PseudoLine lineA, lineB;
    config.PointPort(0, lineA.device());
    config.PointPort(2, lineB.device());
    // Declared after the lines, so both engines are destroyed before the devices they use. Engine
    // a gets no settings and opens COM1, which is the default.
    CXmodem a, b;
    ASSERT_TRUE(b.SetPortSettings(2, 57600, 8, 1));
    ASSERT_EQ(a.OpenPort(false), 1);
    ASSERT_EQ(b.OpenPort(false), 1);

    std::vector<uint8_t> dataA = Pattern(5000, 3), dataB = Pattern(4000, 11);
    std::optional<std::vector<uint8_t>> gotA, gotB;
    ASSERT_GT(a.SendEx(Record, dataA.data(), 5000, 1, 5000), 0);
    // The two sends differ in block size, check and data, so bytes that crossed over would spoil a
    // file: a sends 5 blocks of 1024 with CRC, b sends 32 of 128 with the sum.
    ASSERT_GT(b.SendEx(Record, dataB.data(), 4000, 0, 5000), 0);
    // The receivers have to run side by side: one after the other, the second could miss its
    // sender's 5000 ms start limit. gotB is read only after the join.
    std::thread receiveB([&] { gotB = XmodemReceiver(lineB).ReceiveFile(false); });
    gotA = XmodemReceiver(lineA).ReceiveFile(true);
    receiveB.join();
    ASSERT_TRUE(gotA);
    ASSERT_TRUE(gotB);
    EXPECT_TRUE(std::equal(dataA.begin(), dataA.end(), gotA->begin()));
    EXPECT_TRUE(std::equal(dataB.begin(), dataB.end(), gotB->begin()));
    // Both engines report to the same log, so two FILE_DONE codes are needed before both are known
    // to be idle.
    EXPECT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_FILE_DONE, 2));

    // Idle, each FIFO holds its own port's bytes alone.
    lineA.Send({'1'});
    lineB.Send({'2'});
    std::vector<uint8_t> fifo(FIFO_SIZE), restA, restB;
    auto deadline = Clock::now() + 10s;
    // Goes on until both sides have something, or 10 seconds are over. A byte on the wrong side
    // would then show in the comparisons below.
    while ((restA.empty() || restB.empty()) && Clock::now() < deadline) {
        int32_t got = a.ReadFifo(fifo.data());
        restA.insert(restA.end(), fifo.begin(), fifo.begin() + got);
        got = b.ReadFifo(fifo.data());
        restB.insert(restB.end(), fifo.begin(), fifo.begin() + got);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(restA, std::vector<uint8_t>{'1'});
    EXPECT_EQ(restB, std::vector<uint8_t>{'2'});
}

} // namespace
