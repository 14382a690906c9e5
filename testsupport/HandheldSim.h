// A handheld on the far end of the cable, for the tests of the sync
// programs: a pseudo-terminal whose slave is the device of a COM port of the
// test's folders, speaking the link protocol unit by unit.
//
// It keeps no slave descriptor of its own, so when the PC closes its port
// the line reports the hang-up; the line's settings stay readable.
//
// Lockstep, as the handheld: after it has sent a unit it sends nothing more
// until the test has looked for the PC's answer (any Expect or Receive); a
// send before that is a test failure. The bytes of one unit go out in one
// write, so how chunks fall is the assembler tests' business, not these.
//
// Expectations return a gtest AssertionResult that says what came instead:
//   ASSERT_TRUE(handheld.ExpectFrame(ACK));
// Used from the test's thread only.
#ifndef TESTSUPPORT_HANDHELDSIM_H
#define TESTSUPPORT_HANDHELDSIM_H

#include "sync/LinkProtocol.h"
#include "testsupport/PseudoLine.h"
#include "testsupport/TestFolders.h"
#include "testsupport/XmodemReceiver.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <termios.h>
#include <vector>

// One side's changes of a table: its DeletedTable (empty: none), its edited
// and its new records as whole-record images, in the order sent.
struct TableChanges {
    std::vector<uint8_t> deleted;
    std::vector<std::vector<uint8_t>> edited;
    std::vector<std::vector<uint8_t>> added;
};

// One unit that crossed the line: sent by the handheld, or read by it from
// the PC (what arrived of what it looked for).
struct LineUnit {
    bool fromHandheld;
    std::vector<uint8_t> bytes;
};

class HandheldSim {
public:
    // How long an answer of the PC may take unless a test says otherwise.
    static constexpr std::chrono::milliseconds kAnswerTime{10000};

    // Names the line as COM(comIndex + 1) in the folders' registry file.
    HandheldSim(TestFolders &folders, int comIndex);

    const std::string &device() const { return m_line.device(); }
    // The settings the PC gave the line.
    termios Settings() const { return m_line.Settings(); }

    void SendFrame(uint8_t code);
    void SendLength(uint32_t length);
    void SendSyncInfo(const SyncInfo &info);
    void SendRaw(const std::vector<uint8_t> &bytes);

    // What the PC sent: count bytes, or fewer when they do not come in time.
    std::vector<uint8_t> Receive(size_t count, std::chrono::milliseconds within = kAnswerTime);
    // Exactly count bytes within the time.
    ::testing::AssertionResult ExpectBytes(size_t count, std::vector<uint8_t> &bytes,
                                           std::chrono::milliseconds within = kAnswerTime);
    // Exactly these bytes within the time.
    ::testing::AssertionResult ExpectBytes(const std::vector<uint8_t> &expected,
                                           std::chrono::milliseconds within = kAnswerTime);
    ::testing::AssertionResult ExpectFrame(uint8_t code, std::chrono::milliseconds within = kAnswerTime);
    ::testing::AssertionResult ExpectSyncInfo(SyncInfo &info, std::chrono::milliseconds within = kAnswerTime);
    // Nothing at all for that long (a port that closes meanwhile says nothing).
    ::testing::AssertionResult ExpectSilence(std::chrono::milliseconds duration);
    // The PC closes its port within the time, having sent nothing more. A
    // port the PC has not opened yet counts as closed.
    ::testing::AssertionResult ExpectHangUp(std::chrono::milliseconds within = kAnswerTime);

    // The handheld's side of a table, every unit answered by the PC's ACK:
    // the table-opening frame (DELETED_TBL_BEGIN with the DeletedTable and
    // DELETED_TBL_END, or DELETED_TBL_END alone), each edited record after
    // EDIT_TBL_BEGIN, EDIT_TBL_END, each new record after NEW_TBL_BEGIN, and
    // NEW_TBL_END, which hands the turn to the PC.
    ::testing::AssertionResult PlayTable(unsigned table, const TableChanges &changes);
    // The PC's turn of that table: every unit acknowledged, its DeletedTable
    // and records collected until its NEW_TBL_END. A length the PC could not
    // take from a handheld either (MaxBlockLength) is a failure.
    ::testing::AssertionResult TakePcTurn(unsigned table, TableChanges &changes);

    // Every unit sent and every non-empty answer read, in order.
    const std::vector<LineUnit> &Transcript() const { return m_transcript; }

    // The receiving end of an XMODEM transfer on this line, as the handheld
    // takes a download: it sends 'C', NAK, ACK or CAN and reads the PC's
    // blocks byte for byte. It keeps the transfer's own pace, outside the
    // link's lockstep above.
    XmodemReceiver &Xmodem() { return m_xmodem; }

private:
    void Send(const std::vector<uint8_t> &bytes);
    ::testing::AssertionResult SendAnswered(const std::vector<uint8_t> &unit, const std::string &what);
    ::testing::AssertionResult ExpectBlock(uint32_t kind, unsigned table, std::vector<uint8_t> &block);
    ::testing::AssertionResult TakeRecords(uint8_t begin, uint8_t end, uint32_t kind, unsigned table,
                                           std::vector<std::vector<uint8_t>> &records);

    PseudoLine m_line;
    XmodemReceiver m_xmodem{m_line};
    bool m_answerDue = false;
    std::vector<LineUnit> m_transcript;
};

#endif
