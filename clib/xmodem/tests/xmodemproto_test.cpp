// The XMODEM engine's protocol without a line: its checks, its blocks, the
// sender's transition table and the receive FIFO's bound.
#include "clib/xmodem/xmodemblock.h"
#include "clib/xmodem/xmodemfifo.h"
#include "clib/xmodem/xmodemmsg.h"
#include "clib/xmodem/xmodemsend.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Byte i holds i mod 256, so the run repeats every 256 bytes. With 1024-byte blocks each block
// therefore starts at value 0 again, and a block's place in the data shows in its number and its
// padding rather than in its first bytes.
std::vector<uint8_t> Pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i & 0xFF);
    return bytes;
}

TEST(XmodemCheck, CrcAndSumOfKnownTexts)
{
    // The sum keeps only the low eight bits: "abc" adds up to 97 + 98 + 99 = 294 = 0x126, so 0x26
    // is expected. The empty text and the 128 zero bytes both give 0, which pins the CRC's
    // starting value to zero. The zero row needs the count constructor, since a literal would end
    // at its first null character.
    const struct {
        std::string text;
        uint16_t crc;
        uint8_t sum;
    } cases[] = {
        {"123456789", 0x31C3, 0xDD},
        {"abc", 0x9DD6, 0x26},
        {"", 0x0000, 0x00},
        {std::string(128, '\0'), 0x0000, 0x00},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto *bytes = reinterpret_cast<const uint8_t *>(c.text.data());
        EXPECT_EQ(XmodemCrc16(bytes, c.text.size()), c.crc);
        EXPECT_EQ(XmodemSum8(bytes, c.text.size()), c.sum);
    }
}

TEST(XmodemBlock, LastBlockIsPaddedAndEndsInItsCheck)
{
    std::vector<uint8_t> data = Pattern(1000);
    uint8_t block[XMODEM_BLOCK_MAX];

    // The length is 3 header bytes, 1024 of payload and 2 of CRC, 1029 in all. The last argument
    // selects the CRC; with false the block ends in a one-byte sum.
    ASSERT_EQ(XmodemBuildBlock(block, 1, data.data(), data.size(), 1024, true), 1029u);
    // The header is the start byte for a 1024-byte block, the block number and its complement, 255
    // - 1 = 0xFE.
    std::vector<uint8_t> expected = {0x02, 0x01, 0xFE};
    expected.insert(expected.end(), data.begin(), data.end());
    // 1000 data bytes leave 1024 - 1000 = 24 to fill with 0x1A. The CRC that follows covers this
    // padding and goes out high byte first.
    expected.insert(expected.end(), 24, 0x1A);
    expected.insert(expected.end(), {0x99, 0x9C});
    EXPECT_EQ(std::vector<uint8_t>(block, block + 1029), expected);

    // The same block with the sum: one check byte.
    ASSERT_EQ(XmodemSetCheck(block, 1024, false), 1028u);
    // The sum sits right behind the payload, at 3 + 1024 = 1027, where the CRC's high byte was.
    // Header and payload stay as built; only the check is replaced.
    EXPECT_EQ(block[1027], XmodemSum8(block + 3, 1024));

    // A short 128-byte block numbered 255.
    ASSERT_EQ(XmodemBuildBlock(block, 255, data.data(), 5, 128, false), 132u);
    EXPECT_EQ(block[0], 0x01);
    EXPECT_EQ(block[1], 255);
    EXPECT_EQ(block[2], 0);
    // Five data bytes fill payload offsets 0 to 4, so offset 4 holds the last one, value 4, and
    // padding runs from offset 5 to 127.
    EXPECT_EQ(block[3 + 4], 4);
    EXPECT_EQ(block[3 + 5], 0x1A);
    EXPECT_EQ(block[3 + 127], 0x1A);
}

// What the sender does with one input after a given start, row by row.
struct Row {
    const char *what;
    size_t length;                 // bytes to send, in 1024-byte blocks
    std::vector<SendInput> before; // inputs that lead to the state under test
    SendInput input;
    SendState next;
    SendLine line;
    // -1 stands for no report; otherwise this is one of the XMODEM_MSG_ values.
    int32_t report;
    bool ends;
    bool fileDone;
    SendTimer timer;
    bool crc;
    int retries;
};

// The NAKs go after the inputs in first, so Naks(7, {CrcStart}) is one start followed by seven
// NAKs, while Naks(8) lets the first NAK act as the start.
std::vector<SendInput> Naks(int count, std::vector<SendInput> first = {})
{
    first.insert(first.end(), count, SendInput::Nak);
    return first;
}

TEST(XmodemSend, TransitionTable)
{
    using I = SendInput;
    using S = SendState;
    using L = SendLine;
    using T = SendTimer;
    // Retries count NAKs in a row, including a NAK that starts the transfer. Eight still bring a
    // block and the ninth cancels, whether or not the start was one of them. An ACK sets the count
    // back to 0, but a 'C' after a NAK leaves it at 1. The ends flag belongs to the step that ends
    // the transfer: a later input finds the state Ended and gets an action with ends false and
    // nothing to send.
    const Row rows[] = {
        {"an ACK is no start", 1000, {}, I::Ack, S::WaitStart, L::Nothing, -1, false, false, T::Keep, false, 0},
        {"'C' starts with CRC-16", 1000, {}, I::CrcStart, S::WaitAnswer, L::Block, XMODEM_MSG_DATA, false, false,
         T::BlockAnswer, true, 0},
        {"NAK starts with sums, first retry", 1000, {}, I::Nak, S::WaitAnswer, L::Block, -1, false, false,
         T::BlockAnswer, false, 1},
        {"silence before the start", 1000, {}, I::Deadline, S::Ended, L::Nothing, XMODEM_MSG_TIMEOUT, true, false,
         T::Clear, false, 0},
        {"the receiver cancels", 1000, {}, I::RemoteCancel, S::Ended, L::Nothing, XMODEM_MSG_REMOTE_CANCEL, true,
         false, T::Clear, false, 0},
        {"the caller aborts", 1000, {}, I::Abort, S::Ended, L::Cancel, XMODEM_MSG_USER_CANCEL, true, false,
         T::Clear, false, 0},
        {"ACK brings the next block", 2000, {I::CrcStart}, I::Ack, S::WaitAnswer, L::Block, XMODEM_MSG_DATA, false,
         false, T::BlockAnswer, true, 0},
        {"ACK of the last block brings EOT", 1000, {I::CrcStart}, I::Ack, S::WaitEotAnswer, L::Eot, -1, false,
         false, T::BlockAnswer, true, 0},
        {"a block of exactly 1024 bytes is the last", 1024, {I::CrcStart}, I::Ack, S::WaitEotAnswer, L::Eot, -1,
         false, false, T::BlockAnswer, true, 0},
        {"ACK of EOT ends the file", 1000, {I::CrcStart, I::Ack}, I::Ack, S::Ended, L::Nothing, -1, true, true,
         T::Clear, true, 0},
        {"NAK of EOT sends EOT again", 1000, {I::CrcStart, I::Ack}, I::Nak, S::WaitEotAnswer, L::Eot, -1, false,
         false, T::BlockAnswer, true, 1},
        {"'C' after EOT sends nothing", 1000, {I::CrcStart, I::Ack}, I::CrcStart, S::WaitEotAnswer, L::Nothing, -1,
         false, false, T::Keep, true, 0},
        {"eighth NAK in a row still sends", 1000, Naks(7, {I::CrcStart}), I::Nak, S::WaitAnswer, L::Block, -1, false,
         false, T::BlockAnswer, true, 8},
        {"ninth NAK cancels", 1000, Naks(8, {I::CrcStart}), I::Nak, S::Ended, L::Cancel, XMODEM_MSG_RETRYOVER, true,
         false, T::Clear, true, 9},
        {"ninth NAK counting the start cancels", 1000, Naks(8), I::Nak, S::Ended, L::Cancel, XMODEM_MSG_RETRYOVER,
         true, false, T::Clear, false, 9},
        {"an ACK clears the count", 2000, Naks(8), I::Ack, S::WaitAnswer, L::Block, XMODEM_MSG_DATA, false, false,
         T::BlockAnswer, false, 0},
        {"'C' later switches to CRC-16", 2000, {I::Nak}, I::CrcStart, S::WaitAnswer, L::Block, XMODEM_MSG_DATA,
         false, false, T::BlockAnswer, true, 1},
        {"ended is ended", 1000, {I::Deadline}, I::CrcStart, S::Ended, L::Nothing, -1, false, false, T::Keep, false,
         0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> data = Pattern(row.length);
        XmodemSend send;
        send.Start(data.data(), data.size(), 1024);
        // The actions of these lead-in inputs are dropped, so a row judges only its last step. A
        // wrong lead-in shows up only through the state it leaves behind.
        for (SendInput input : row.before)
            send.Feed(input);
        SendAction action = send.Feed(row.input);
        EXPECT_EQ(send.State(), row.next);
        EXPECT_EQ(action.line, row.line);
        EXPECT_EQ(action.report, row.report);
        EXPECT_EQ(action.ends, row.ends);
        EXPECT_EQ(action.fileDone, row.fileDone);
        EXPECT_EQ(action.timer, row.timer);
        EXPECT_EQ(send.Crc(), row.crc);
        EXPECT_EQ(send.Retries(), row.retries);
    }
}

TEST(XmodemSend, BlocksCarryTheirDataAndTheCheckOfTheMode)
{
    // 2000 bytes make two blocks: 1024 bytes, then 976 with 48 bytes of padding.
    std::vector<uint8_t> data = Pattern(2000);
    XmodemSend send;
    send.Start(data.data(), data.size(), 1024);
    ASSERT_EQ(send.BlockLength(), 1028u) << "built with the sum until the receiver asks";
    send.Feed(SendInput::CrcStart);
    ASSERT_EQ(send.BlockLength(), 1029u);
    EXPECT_EQ(send.Block()[1], 1);
    send.Feed(SendInput::Ack);
    ASSERT_EQ(send.BlockLength(), 1029u);
    const uint8_t *block = send.Block();
    EXPECT_EQ(block[1], 2);
    EXPECT_EQ(block[2], 253);
    EXPECT_TRUE(std::equal(data.begin() + 1024, data.end(), block + 3));
    EXPECT_TRUE(std::all_of(block + 3 + 976, block + 3 + 1024, [](uint8_t b) { return b == 0x1A; }));
    // The CRC is taken over all 1024 payload bytes, padding included, not just the 976 that carry
    // data.
    uint16_t crc = XmodemCrc16(block + 3, 1024);
    EXPECT_EQ(block[1027], crc >> 8);
    EXPECT_EQ(block[1028], crc & 0xFF);
}

TEST(XmodemSend, BlockNumbersWrapFrom255To0)
{
    std::vector<uint8_t> data = Pattern(300 * 128);
    XmodemSend send;
    send.Start(data.data(), data.size(), 128);
    send.Feed(SendInput::CrcStart);
    // Each pass checks the block now waiting for its answer, then acknowledges it, so the 299
    // passes end with block 300 current. The casts follow the wrap: block 256 is expected as
    // number 0 with complement 255, and block 257 as 1 with 254.
    for (int block = 1; block < 300; ++block) {
        ASSERT_EQ(send.Block()[0], 0x01);
        ASSERT_EQ(send.Block()[1], static_cast<uint8_t>(block)) << block;
        ASSERT_EQ(send.Block()[2], static_cast<uint8_t>(255 - block));
        ASSERT_EQ(send.Feed(SendInput::Ack).line, SendLine::Block);
    }
    // This ACK answers block 300, the last, so EOT follows instead of another block.
    EXPECT_EQ(send.Feed(SendInput::Ack).line, SendLine::Eot);
}

// A receive handler as a send task runs it: it takes every byte until the
// receiver's answer, then leaves the rest for after the worker's step.
struct AnswerHandler {
    bool takes = true;
    bool answered = false;
    size_t looked = 0;

    size_t operator()(const uint8_t *bytes, size_t count)
    {
        size_t taken = 0;
        // The answer byte itself counts as taken. Since answered stays set, later calls take
        // nothing, and what follows the answer is left to the FIFO. With takes false the result is
        // 0 from the start.
        while (takes && !answered && taken < count) {
            answered = bytes[taken++] == XMODEM_CRC_START;
            ++looked;
        }
        return taken;
    }
};

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(XmodemFifo, ABurstIsBoundedOnlyByWhatTheTaskLeaves)
{
    // The noise value must differ from XMODEM_CRC_START, or the handler would stop before the end
    // of the burst.
    const std::vector<uint8_t> noise(20000, 0x55), start = {XMODEM_CRC_START};
    // Bytes below 0x40: none of them is the answer.
    std::vector<uint8_t> pattern(20000);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i % 0x40);
    // The FIFO holds at most one byte less than FIFO_SIZE, so longer leftovers are expected cut to
    // this length, keeping their beginning.
    const size_t waitingMax = FIFO_SIZE - 1;
    const struct {
        const char *what;
        std::vector<uint8_t> before; // waiting already, no task looking
        std::vector<uint8_t> chunk;
        bool takes;                  // a task looks at the bytes
        bool answered;
        std::vector<uint8_t> waiting;
    } cases[] = {
        {"a send sees the answer at the end of a chunk larger than the FIFO", {}, Concat({noise, start}), true,
         true, {}},
        {"what follows the answer waits, the oldest kept", {}, Concat({noise, start, pattern}), true, true,
         std::vector<uint8_t>(pattern.begin(), pattern.begin() + waitingMax)},
        {"between tasks the oldest bytes are kept", {}, pattern, false, false,
         std::vector<uint8_t>(pattern.begin(), pattern.begin() + waitingMax)},
        {"a full FIFO between tasks drops what comes", pattern, start, false, false,
         std::vector<uint8_t>(pattern.begin(), pattern.begin() + waitingMax)},
        {"a task takes what waited before the chunk it came with", pattern, Concat({start, pattern}), true, true,
         std::vector<uint8_t>(pattern.begin(), pattern.begin() + waitingMax)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        XmodemFifo fifo;
        // A handler that returns 0 takes nothing, so these bytes stay waiting, up to the bound. A
        // before of 20000 bytes thus leaves the FIFO full.
        fifo.Append(c.before.data(), c.before.size(), [](const uint8_t *, size_t) { return size_t(0); });
        AnswerHandler handler;
        handler.takes = c.takes;
        // std::ref makes the FIFO work on this very handler; with a copy, the answered flag read
        // below could stay false. In the last case the handler first empties the full FIFO and
        // then takes the start byte from the chunk, which makes room for the pattern behind it.
        fifo.Append(c.chunk.data(), c.chunk.size(), std::ref(handler));
        EXPECT_EQ(handler.answered, c.answered);
        // The buffer has room for the largest possible content before MoveOut writes to it, and
        // the returned count then trims it for the comparison.
        std::vector<uint8_t> waiting(FIFO_SIZE);
        waiting.resize(fifo.MoveOut(waiting.data()));
        EXPECT_EQ(waiting, c.waiting);
        EXPECT_EQ(fifo.size(), 0u) << "moved out";
    }
}

} // namespace

