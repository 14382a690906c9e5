// The handheld simulator against the plain port of libserrin.so: the PC's
// end is the port's RxProc, either answering through the unit assembler and
// the link's senders or following a script of exact bytes. Its XMODEM side
// against the XMODEM engine. Also the units the simulator builds, checked on
// their bytes and against the DM engine.
#include "testsupport/HandheldSim.h"

#include "Pim/Data/PIMSchema.h"
#include "clib/xmodem/tests/callbacklog.h"
#include "clib/xmodem/xmodem.h"
#include "dm/dm.h"
#include "serial/serrin.h"
#include "sync/UnitAssembler.h"
#include "testsupport/HandheldUnits.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// A frame is two bytes on the line: F0 and its code.
std::vector<uint8_t> F(uint8_t code)
{
    return {0xF0, code};
}

std::vector<uint8_t> Bytes(const SyncInfo &info)
{
    return std::vector<uint8_t>(info.bytes, info.bytes + SYNC_INFO_SIZE);
}

// A PC that answers as the link does: ACK to the link request, then the
// SyncInfo sent back with a new time.
struct AssemblingPc {
    std::mutex lock;
    UnitAssembler assembler;
    std::vector<uint8_t> received;
};
// Global because the port's callback is a plain function that gets only the data and its length.
// It outlives a test, so the test that uses it must reset it.
AssemblingPc g_assembling;

void AnswerLikeThePc(const uint8_t *data, int32_t length)
{
    // The lock is held across the send as well. A callback that brings the handheld's reply to the
    // ACK therefore cannot reach the assembler before ExpectSyncInfo has switched it over.
    std::lock_guard<std::mutex> hold(g_assembling.lock);
    g_assembling.received.insert(g_assembling.received.end(), data, data + length);
    UnitAssembler &assembler = g_assembling.assembler;
    AssembledUnit unit = assembler.Feed(data, size_t(length));
    // A unit may arrive in several pieces; nothing is answered until its last byte is in.
    if (unit.status != UnitStatus::Complete)
        return;
    if (unit.unit == LinkUnit::Frame && unit.code == LINK_REQUEST) {
        SendCommand(ComSendData, ACK);
        assembler.ExpectSyncInfo();
    } else if (unit.unit == LinkUnit::SyncInfo) {
        SyncInfo back = assembler.Info();
        SetSyncInfoTime(back, 0x11223344);
        SendBlock(ComSendData, back.bytes, SYNC_INFO_SIZE);
    }
}

// A PC that follows a script: for each step, the exact bytes it must get and
// the bytes it answers with.
struct Step {
    std::vector<uint8_t> expect;
    std::vector<uint8_t> answer;
};

// Bytes wait in pending until they fill the current step, and next counts the steps matched so
// far. The first difference is kept in mismatch and stops the script for good, so later bytes only
// pile up in pending.
struct ScriptedPc {
    std::mutex lock;
    std::vector<Step> steps;
    size_t next = 0;
    std::vector<uint8_t> pending;
    std::string mismatch;

    // To be called before the port is opened, so that no callback runs against the previous
    // script.
    void Load(std::vector<Step> script)
    {
        std::lock_guard<std::mutex> hold(lock);
        steps = std::move(script);
        next = 0;
        pending.clear();
        mismatch.clear();
    }
};
ScriptedPc g_script;

// Takes the bytes in whatever pieces the port delivers. If F0 comes alone for a step that expects
// F0 16, it stays in pending until 16 follows; if one piece covers several steps, they are all
// matched and their answers sent in order.
void FollowScript(const uint8_t *data, int32_t length)
{
    std::vector<std::vector<uint8_t>> answers;
    {
        std::lock_guard<std::mutex> hold(g_script.lock);
        std::vector<uint8_t> &pending = g_script.pending;
        pending.insert(pending.end(), data, data + length);
        while (g_script.mismatch.empty() && g_script.next < g_script.steps.size()) {
            const Step &step = g_script.steps[g_script.next];
            // This check must come before the comparison, which reads as many bytes from pending
            // as the step expects.
            if (pending.size() < step.expect.size())
                break;
            if (!std::equal(step.expect.begin(), step.expect.end(), pending.begin())) {
                g_script.mismatch = "step " + std::to_string(g_script.next + 1) + " got other bytes";
                break;
            }
            pending.erase(pending.begin(), pending.begin() + step.expect.size());
            answers.push_back(step.answer);
            ++g_script.next;
        }
    }
    // The answers go out after the lock is released, so a callback with the handheld's next bytes
    // need not wait for this send to end.
    for (const auto &answer : answers)
        ComSendData(answer.data(), int32_t(answer.size()));
}

class HandheldOnThePlainPort : public ::testing::Test {
protected:
    // Closes the port even when an ASSERT has left the test early. Tests that closed it themselves
    // come here a second time, so the result is not checked.
    void TearDown() override { SerrinTerminate2(); }

    // Every step taken, nothing left over.
    void ExpectScriptDone()
    {
        std::lock_guard<std::mutex> hold(g_script.lock);
        EXPECT_EQ(g_script.mismatch, "");
        EXPECT_EQ(g_script.next, g_script.steps.size()) << "steps taken";
        EXPECT_TRUE(g_script.pending.empty()) << g_script.pending.size() << " bytes beyond the script";
    }

    TestFolders folders;
};

TEST_F(HandheldOnThePlainPort, FrameOutAnswerBackSettingsAndHangUp)
{
    HandheldSim handheld(folders, 2);
    {
        std::lock_guard<std::mutex> hold(g_assembling.lock);
        // The assembler may still be set for a SyncInfo from an earlier run of this test, and the
        // handheld starts with a frame.
        g_assembling.assembler.ExpectFrame();
        g_assembling.received.clear();
    }
    ASSERT_EQ(SerrinInit2(2, 0, AnswerLikeThePc), 1) << "the simulator's line is COM3";

    handheld.SendFrame(LINK_REQUEST);
    ASSERT_TRUE(handheld.ExpectFrame(ACK));
    const SyncInfo mine = HandheldSyncInfo(1, 0, "Ann", "ZK-0042");
    handheld.SendSyncInfo(mine);
    SyncInfo back;
    ASSERT_TRUE(handheld.ExpectSyncInfo(back));

    std::vector<uint8_t> expected = Bytes(mine);
    // The PC's time 0x11223344 lies in bytes 6 to 9, low byte first. All other bytes must come
    // back as they were sent.
    expected[6] = 0x44, expected[7] = 0x33, expected[8] = 0x22, expected[9] = 0x11;
    EXPECT_EQ(Bytes(back), expected);
    {
        std::lock_guard<std::mutex> hold(g_assembling.lock);
        std::vector<uint8_t> sent = F(LINK_REQUEST);
        sent.insert(sent.end(), mine.bytes, mine.bytes + SYNC_INFO_SIZE);
        EXPECT_EQ(g_assembling.received, sent) << "the PC got the handheld's bytes as they were";
    }

    termios line = handheld.Settings();
    EXPECT_EQ(cfgetispeed(&line), speed_t(B57600));
    EXPECT_EQ(cfgetospeed(&line), speed_t(B57600));
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    // The line must pass bytes unchanged. ICRNL would turn 0x0D into 0x0A, IXON would swallow 0x11
    // and 0x13, ISTRIP would cut the top bit off 0xF0, and ICANON would hold data back until a
    // line end.
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.c_iflag & (ICRNL | IXON | ISTRIP), 0u);

    EXPECT_EQ(SerrinTerminate2(), 1);
    EXPECT_TRUE(handheld.ExpectHangUp(1s));
}

// One table's exchange seen from both ends: handheld is what the simulator sends, pc is what it
// must read back, and script is the same traffic as exact bytes on the PC's side.
struct ExchangeCase {
    const char *what;
    unsigned table;
    TableChanges handheld;
    TableChanges pc;
    std::vector<Step> script;
};

std::vector<ExchangeCase> ExchangeCases()
{
    const std::vector<uint8_t> ack = F(ACK);
    // Each block travels after its length in four bytes, low byte first. These two ids make 32
    // bytes, hence the 0x20 in the script; one id makes 28 (0x1C).
    const std::vector<uint8_t> deleted = DeletedIdsBlock(1, {5, 9});
    // 22 bytes (0x16): three 2-byte sizes, 4 for the number, 9 for the text with its NUL, 1 to
    // make that even, and 2 for the last number. "Buy tea" with its NUL is already even, so that
    // record has 20 (0x14).
    const std::vector<uint8_t> edited = RecordImage().Number32(5).Text("Call Ann").Number16(1).bytes();
    const std::vector<uint8_t> added = RecordImage().Number32(12).Text("Buy tea").Number16(2).bytes();
    const std::vector<uint8_t> pcDeleted = DeletedIdsBlock(1, {0x80000004});
    const std::vector<uint8_t> pcAdded = RecordImage().Number32(0x80000007).Text("Plan week").Number16(3).bytes();
    // The first frame's code carries the table in its high digit; the low digit is 6 if deletions
    // follow and 7 if not, so 0x16 and 0x67. A part without changes is sent as its END frame
    // alone. The turn passes at the handheld's NEW_TBL_END: the PC answers with its own first
    // frame instead of an ACK, and from then on each ACK of the handheld draws the PC's next unit.
    return {
        {"both sides have changes of the note table",
         1,
         {deleted, {edited}, {added}},
         {pcDeleted, {}, {pcAdded}},
         {{F(0x16), ack},
          {{0x20, 0, 0, 0}, ack},
          {deleted, ack},
          {F(DELETED_TBL_END), ack},
          {F(EDIT_TBL_BEGIN), ack},
          {{0x16, 0, 0, 0}, ack},
          {edited, ack},
          {F(EDIT_TBL_END), ack},
          {F(NEW_TBL_BEGIN), ack},
          {{0x14, 0, 0, 0}, ack},
          {added, ack},
          {F(NEW_TBL_END), F(DELETED_TBL_BEGIN)},
          {ack, {0x1C, 0, 0, 0}},
          {ack, pcDeleted},
          {ack, F(DELETED_TBL_END)},
          {ack, F(EDIT_TBL_END)},
          {ack, F(NEW_TBL_BEGIN)},
          {ack, {0x16, 0, 0, 0}},
          {ack, pcAdded},
          {ack, F(NEW_TBL_END)},
          {F(TBL_NEXT), ack}}},
        {"no side has changes of the address table",
         6,
         {},
         {},
         {{F(0x67), ack},
          {F(EDIT_TBL_END), ack},
          {F(NEW_TBL_END), F(DELETED_TBL_END)},
          {ack, F(EDIT_TBL_END)},
          {ack, F(NEW_TBL_END)},
          {F(TBL_NEXT), ack}}},
    };
}

TEST_F(HandheldOnThePlainPort, TablesAreExchangedUnitByUnit)
{
    for (const ExchangeCase &c : ExchangeCases()) {
        SCOPED_TRACE(c.what);
        HandheldSim handheld(folders, 0);
        g_script.Load(c.script);
        ASSERT_EQ(SerrinInit2(0, 0, FollowScript), 1);

        // PlayTable must come before TakePcTurn, since the PC's first unit is the answer to the
        // handheld's NEW_TBL_END.
        ASSERT_TRUE(handheld.PlayTable(c.table, c.handheld));
        TableChanges fromPc;
        ASSERT_TRUE(handheld.TakePcTurn(c.table, fromPc));
        EXPECT_EQ(fromPc.deleted, c.pc.deleted);
        EXPECT_EQ(fromPc.edited, c.pc.edited);
        EXPECT_EQ(fromPc.added, c.pc.added);
        // TBL_NEXT takes the place of an ACK to the PC's NEW_TBL_END; the script expects no ACK
        // between them.
        handheld.SendFrame(TBL_NEXT);
        EXPECT_TRUE(handheld.ExpectFrame(ACK));
        // Checked only after the last ACK has arrived. FollowScript counts a step before it sends
        // the answer, so the count is final by now.
        ExpectScriptDone();
        EXPECT_EQ(SerrinTerminate2(), 1);
    }
}

TEST_F(HandheldOnThePlainPort, AWrongAnswerIsReportedWithItsPlace)
{
    HandheldSim handheld(folders, 0);
    // 0x17 opens table 1 without deletions. The second step answers RESEND (F0 0A) where only an
    // ACK lets the table go on.
    g_script.Load({{F(0x17), F(ACK)}, {F(EDIT_TBL_END), F(RESEND)}});
    ASSERT_EQ(SerrinInit2(0, 0, FollowScript), 1);
    ::testing::AssertionResult played = handheld.PlayTable(1, {});
    EXPECT_FALSE(played);
    EXPECT_NE(std::string(played.message()).find("got F0 0A as the answer to EDIT_TBL_END"), std::string::npos)
        << played.message();
}

TEST_F(HandheldOnThePlainPort, APcBlockBeyondWhatAHandheldMaySendIsReported)
{
    HandheldSim handheld(folders, 0);
    // The last answer is only a length, low byte first: 0x00100001, or 1048577, one byte more than
    // 1 MiB. No data follows it, so the simulator has to refuse on the length alone.
    g_script.Load({{F(0x17), F(ACK)},
                   {F(EDIT_TBL_END), F(ACK)},
                   {F(NEW_TBL_END), F(DELETED_TBL_BEGIN)},
                   {F(ACK), {0x01, 0x00, 0x10, 0x00}}});
    ASSERT_EQ(SerrinInit2(0, 0, FollowScript), 1);
    ASSERT_TRUE(handheld.PlayTable(1, {}));
    TableChanges fromPc;
    ::testing::AssertionResult taken = handheld.TakePcTurn(1, fromPc);
    EXPECT_FALSE(taken);
    EXPECT_NE(std::string(taken.message()).find("a block of 1048577 bytes"), std::string::npos) << taken.message();
}

TEST_F(HandheldOnThePlainPort, TheHandheldWaitsForAnAnswerBeforeItSendsAgain)
{
    HandheldSim handheld(folders, 0);
    // With no steps the PC stays silent, and whatever it gets just collects in pending.
    g_script.Load({});
    ASSERT_EQ(SerrinInit2(0, 0, FollowScript), 1);
    handheld.SendFrame(LINK_REQUEST);
    // The failure raised inside SendFrame is the expected result here; the macro catches it, so it
    // does not fail this test. Looking for silence, as the next line does, counts as looking for
    // an answer and allows the next send.
    EXPECT_NONFATAL_FAILURE(handheld.SendFrame(LINK_REQUEST), "before looking for the PC's answer");
    EXPECT_TRUE(handheld.ExpectSilence(100ms));
    handheld.SendFrame(LINK_REQUEST); // the PC's silence was its answer
    EXPECT_TRUE(handheld.ExpectSilence(50ms));
}

TEST_F(HandheldOnThePlainPort, ExpectationsSayWhatCameInstead)
{
    HandheldSim handheld(folders, 0);
    g_script.Load({});
    ASSERT_EQ(SerrinInit2(0, 0, FollowScript), 1);

    const uint8_t cancel[] = {0xF0, 0x09};
    // The test itself plays the PC here and sends through the open port, as the script has no
    // steps.
    ASSERT_EQ(ComSendData(cancel, 2), 2);
    ::testing::AssertionResult frame = handheld.ExpectFrame(ACK);
    EXPECT_FALSE(frame);
    EXPECT_STREQ(frame.message(), "expected F0 01, got F0 09");

    // The line is quiet again because the failed ExpectFrame took the two wrong bytes off it.
    EXPECT_TRUE(handheld.ExpectSilence(100ms));
    const uint8_t stray = 0x55;
    ASSERT_EQ(ComSendData(&stray, 1), 1);
    ::testing::AssertionResult silence = handheld.ExpectSilence(1s);
    EXPECT_FALSE(silence);
    EXPECT_STREQ(silence.message(), "expected silence for 1000 ms, got 55");

    std::vector<uint8_t> bytes;
    EXPECT_FALSE(handheld.ExpectBytes(3, bytes, 50ms));
    EXPECT_FALSE(handheld.ExpectHangUp(50ms)) << "the port is open";

    // These bytes are left unread on purpose: a port that closes after unread data must be
    // reported with that data, not pass as a plain hang-up.
    ASSERT_EQ(ComSendData(cancel, 2), 2);
    EXPECT_EQ(SerrinTerminate2(), 1);
    ::testing::AssertionResult hangUp = handheld.ExpectHangUp(1s);
    EXPECT_FALSE(hangUp);
    EXPECT_STREQ(hangUp.message(), "the PC sent F0 09 before closing its port");
}

// The time takes bytes 6 to 9, low byte first, the first text starts at byte 10 and the second at
// byte 30. Everything not set is zero.
TEST(HandheldUnits, SyncInfoIsLaidOutAsTheHandheldsRecord)
{
    SyncInfo info = HandheldSyncInfo(1, 0x01020304, "Ann", "ZK-0042");
    std::vector<uint8_t> expected(SYNC_INFO_SIZE, 0);
    expected[0] = 0x01;
    expected[6] = 0x04, expected[7] = 0x03, expected[8] = 0x02, expected[9] = 0x01;
    std::copy_n("Ann", 3, expected.begin() + 10);
    std::copy_n("ZK-0042", 7, expected.begin() + 30);
    EXPECT_EQ(Bytes(info), expected);
}

TEST(HandheldUnits, DeletedIdsBlockHasOneSectionOfIds)
{
    // Inside the block numbers are stored high byte first, unlike the length sent ahead of it.
    // Three ids of 4 bytes make 0x0C bytes, starting at offset 24 (0x18) right after their count
    // 3, which brings the whole block to 36 (0x24).
    const std::vector<uint8_t> expected = {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x24,
                                           0x00, 0x01, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x03,
                                           0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x09, 0x80, 0x00, 0x00, 0x04};
    EXPECT_EQ(DeletedIdsBlock(1, {5, 9, 0x80000004}), expected);
}

TEST(HandheldUnits, RecordImagesAreTheEnginesWholeRecordImages)
{
    TempFolder folder;
    const std::string file = folder.file("Note.dm");
    DMInitial();
    ASSERT_EQ(DMDBCreate(file.c_str(), NoteDMField, WORD(std::size(NoteDMField))), 0);
    DMCS *db = DMDBOpen(file.c_str());
    ASSERT_NE(db, nullptr);

    // An odd-length text and an absent field.
    const std::vector<uint8_t> image = RecordImage().Number32(0x0A0B0C0D).Text("Call Ann").Bytes({}).bytes();
    // The sizes 4, 9 and 0 come first, each in two bytes, high byte first. The text's 9 includes
    // its NUL; the last zero is padding, not counted in that size, which takes the image from 19
    // bytes to 20.
    EXPECT_EQ(image, (std::vector<uint8_t>{0x00, 0x04, 0x00, 0x09, 0x00, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 'C', 'a',
                                           'l', 'l', ' ', 'A', 'n', 'n', 0x00, 0x00}));
    // The image is written into the record appended here, and the seek below goes back to it
    // before the reads.
    ASSERT_GE(DMAppend(db), 0);
    ASSERT_GE(_DMWrite_68k_Image(db, image.data(), DWORD(image.size())), 0);
    ASSERT_EQ(DMFlush(db), 1);
    ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);

    char text[16] = {};
    // length goes in as the room in the buffer and comes back as the size of the field, so it has
    // to be set again before each read.
    DWORD length = sizeof text;
    ASSERT_GE(DMRead(db, 1, text, &length), 0);
    EXPECT_EQ(length, 9u);
    EXPECT_STREQ(text, "Call Ann");
    uint32_t id = 0;
    length = sizeof id;
    ASSERT_GE(DMRead(db, 0, &id, &length), 0);
    // The engine hands numbers over in the machine's own byte order, although the image holds them
    // high byte first.
    EXPECT_EQ(id, 0x0A0B0C0Du);
    uint16_t group = 0;
    length = sizeof group;
    ASSERT_GE(DMRead(db, 2, &group, &length), 0);
    EXPECT_EQ(length, 0u);

    std::vector<uint8_t> stored(64);
    length = DWORD(stored.size());
    ASSERT_GE(_DMRead_68k(db, DM_NO_FIELD, stored.data(), &length), 0);
    // The length reported leaves out the three 2-byte sizes at the front: 14 here, and 6 + 14
    // gives the 20 bytes of the image.
    stored.resize(6 + length);
    EXPECT_EQ(stored, image);
    DMDBClose(db);
    DMTerminate();
}

TEST(HandheldSimXmodem, TakesTheEnginesBlocksByteForByte)
{
    g_callbacks.Reset();
    TestFolders folders;
    HandheldSim handheld(folders, 0);
    CXmodem engine;
    ASSERT_EQ(engine.OpenPort(false), 1);
    std::vector<uint8_t> data(1000);
    // The values wrap at 256, so the data also contains the bytes XMODEM uses for control, among
    // them the 0x1A used for padding.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    // SendEx returns before the transfer is done; the test then plays the receiver on this same
    // thread.
    ASSERT_GT(engine.SendEx(Record, data.data(), int32_t(data.size()), 1, 5000), 0);

    XmodemReceiver &xmodem = handheld.Xmodem();
    xmodem.Send(XmodemReceiver::CRC_START);
    XmodemReceiver::Frame block = xmodem.ReadFrame(true);
    ASSERT_TRUE(block.complete);
    // 0x02 starts a block of 1024 bytes, and block number 1 is followed by its complement 0xFE.
    // The 1000 data bytes are filled up with 24 of 0x1A, and the CRC at the end covers the filling
    // too.
    std::vector<uint8_t> expected = {0x02, 0x01, 0xFE};
    expected.insert(expected.end(), data.begin(), data.end());
    expected.insert(expected.end(), 24, 0x1A);
    expected.insert(expected.end(), {0x99, 0x9C});
    EXPECT_EQ(block.bytes, expected);
    EXPECT_TRUE(block.checkGood);
    xmodem.Send(XmodemReceiver::ACK);
    // All the data fitted into one block, so its ACK is followed at once by the end of the
    // transfer.
    EXPECT_EQ(xmodem.ReadFrame(true).kind, XmodemReceiver::EOT);
    xmodem.Send(XmodemReceiver::ACK);
    // The port may be closed only after the engine has reported the file done; closing sooner
    // could cut off its handling of the last ACK.
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_FILE_DONE));

    EXPECT_EQ(engine.ClosePort(false), 1);
    EXPECT_TRUE(handheld.ExpectHangUp(1s));
}

} // namespace
