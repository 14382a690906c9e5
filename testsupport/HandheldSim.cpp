/*
 * Plays the handheld at the far end of a serial line, so a test can run the PC's side against it.
 * Sending goes through Send, which sets m_answerDue, and receiving clears it again; together they
 * hold the test to one unit sent, then a look at the answer. PlayTable sends the handheld's
 * changes of a table and TakePcTurn collects the PC's. They belong in that order: the answer to
 * PlayTable's last frame is left unread, and it is the first frame TakePcTurn receives.
 */
#include "testsupport/HandheldSim.h"

#include "Pim/Data/ModifyLog.h"
#include "platform/byteorder.h"

#include <cstdio>

namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

std::vector<uint8_t> Frame(uint8_t code)
{
    return {0xF0, code};
}

// Least significant byte first: 500 becomes F4 01 00 00.
std::vector<uint8_t> LengthBytes(size_t length)
{
    std::vector<uint8_t> bytes(4);
    PutLE32(bytes.data(), uint32_t(length));
    return bytes;
}

// Bytes for a message: hex, the first 32 of a long run.
std::string Hex(const std::vector<uint8_t> &bytes)
{
    if (bytes.empty())
        return "nothing";
    std::string text;
    for (size_t i = 0; i < bytes.size() && i < 32; ++i) {
        // Room for a space, two digits and the terminator.
        char byte[4];
        snprintf(byte, sizeof byte, "%s%02X", i ? " " : "", bytes[i]);
        text += byte;
    }
    if (bytes.size() > 32)
        text += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

} // namespace

HandheldSim::HandheldSim(TestFolders &folders, int comIndex)
{
    m_line.CloseSlave();
    folders.PointPort(comIndex, m_line.device());
}

// Sending twice without a look at the answer is a test failure, but not a fatal one: the bytes
// still go out and enter the transcript.
void HandheldSim::Send(const std::vector<uint8_t> &bytes)
{
    if (m_answerDue)
        ADD_FAILURE() << "the handheld sends " << Hex(bytes) << " before looking for the PC's answer";
    m_line.Send(bytes);
    m_transcript.push_back({true, bytes});
    m_answerDue = true;
}

void HandheldSim::SendFrame(uint8_t code)
{
    Send(Frame(code));
}

void HandheldSim::SendLength(uint32_t length)
{
    Send(LengthBytes(length));
}

void HandheldSim::SendSyncInfo(const SyncInfo &info)
{
    Send(std::vector<uint8_t>(info.bytes, info.bytes + SYNC_INFO_SIZE));
}

void HandheldSim::SendRaw(const std::vector<uint8_t> &bytes)
{
    Send(bytes);
}

// May return fewer bytes than count when the time runs out. The flag is cleared before reading
// because the look itself is what counts, so a Send may follow even if nothing came.
std::vector<uint8_t> HandheldSim::Receive(size_t count, std::chrono::milliseconds within)
{
    m_answerDue = false;
    std::vector<uint8_t> bytes = m_line.Receive(count, within);
    if (!bytes.empty())
        m_transcript.push_back({false, bytes});
    return bytes;
}

// bytes receives whatever came, also on failure, when it is shorter than count.
AssertionResult HandheldSim::ExpectBytes(size_t count, std::vector<uint8_t> &bytes, std::chrono::milliseconds within)
{
    bytes = Receive(count, within);
    if (bytes.size() == count)
        return AssertionSuccess();
    return AssertionFailure() << "expected " << count << " bytes within " << within.count() << " ms, got "
                              << Hex(bytes);
}

// Asks for no more bytes than expected, so a check that nothing follows needs ExpectSilence.
AssertionResult HandheldSim::ExpectBytes(const std::vector<uint8_t> &expected, std::chrono::milliseconds within)
{
    std::vector<uint8_t> got = Receive(expected.size(), within);
    if (got == expected)
        return AssertionSuccess();
    return AssertionFailure() << "expected " << Hex(expected) << ", got " << Hex(got);
}

AssertionResult HandheldSim::ExpectFrame(uint8_t code, std::chrono::milliseconds within)
{
    return ExpectBytes(Frame(code), within);
}

// info is written on success alone; after a short answer it keeps its old content.
AssertionResult HandheldSim::ExpectSyncInfo(SyncInfo &info, std::chrono::milliseconds within)
{
    std::vector<uint8_t> bytes;
    AssertionResult got = ExpectBytes(SYNC_INFO_SIZE, bytes, within);
    if (got)
        std::copy(bytes.begin(), bytes.end(), info.bytes);
    return got;
}

// One byte is enough to break the silence, so one is all it asks for.
AssertionResult HandheldSim::ExpectSilence(std::chrono::milliseconds duration)
{
    std::vector<uint8_t> got = Receive(1, duration);
    if (got.empty())
        return AssertionSuccess();
    return AssertionFailure() << "expected silence for " << duration.count() << " ms, got " << Hex(got);
}

// Succeeds just when the port closes and nothing came before that. Bytes that did arrive go into
// the transcript and the message, whether or not the port closed.
AssertionResult HandheldSim::ExpectHangUp(std::chrono::milliseconds within)
{
    m_answerDue = false;
    std::vector<uint8_t> arrived;
    bool closed = m_line.AwaitHangUp(within, arrived);
    if (!arrived.empty())
        m_transcript.push_back({false, arrived});
    if (closed && arrived.empty())
        return AssertionSuccess();
    if (!closed)
        return AssertionFailure() << "the port was still open after " << within.count() << " ms (it sent "
                                  << Hex(arrived) << ")";
    return AssertionFailure() << "the PC sent " << Hex(arrived) << " before closing its port";
}

// Takes the ACK off the line before the next unit goes out; what names the unit in the failure
// message.
AssertionResult HandheldSim::SendAnswered(const std::vector<uint8_t> &unit, const std::string &what)
{
    Send(unit);
    AssertionResult answer = ExpectFrame(ACK);
    if (!answer)
        answer << " as the answer to " << what;
    return answer;
}

// Lists the units first, then sends them one by one and stops at the first without an ACK. A table
// with a DeletedTable, two edited records and no new one takes 4 + 2 * 3 + 1 = 11 acknowledged
// units and then NEW_TBL_END. A table with no changes takes three frames in all.
AssertionResult HandheldSim::PlayTable(unsigned table, const TableChanges &changes)
{
    const bool deleted = !changes.deleted.empty();
    std::vector<std::pair<std::vector<uint8_t>, std::string>> units;
    // The opening code names the table and carries the first command. With nothing deleted that
    // command is already DELETED_TBL_END, so no separate end frame follows.
    units.emplace_back(Frame(OpeningCode(table, deleted ? DELETED_TBL_BEGIN : DELETED_TBL_END)),
                       "the table-opening frame");
    if (deleted) {
        units.emplace_back(LengthBytes(changes.deleted.size()), "the DeletedTable's length");
        units.emplace_back(changes.deleted, "the DeletedTable");
        units.emplace_back(Frame(DELETED_TBL_END), "DELETED_TBL_END");
    }
    auto records = [&](const std::vector<std::vector<uint8_t>> &list, uint8_t begin, const char *name) {
        for (size_t i = 0; i < list.size(); ++i) {
            std::string which = std::string(name) + " record " + std::to_string(i + 1);
            units.emplace_back(Frame(begin), "the frame before " + which);
            units.emplace_back(LengthBytes(list[i].size()), "the length of " + which);
            units.emplace_back(list[i], which);
        }
    };
    records(changes.edited, EDIT_TBL_BEGIN, "edited");
    units.emplace_back(Frame(EDIT_TBL_END), "EDIT_TBL_END");
    records(changes.added, NEW_TBL_BEGIN, "new");
    for (const auto &[unit, what] : units)
        if (AssertionResult answered = SendAnswered(unit, what); !answered)
            return answered;
    // The PC answers this one with its own turn.
    SendFrame(NEW_TBL_END);
    return AssertionSuccess();
}

// Takes a length and then the block, with an ACK after each. The length is checked before its ACK,
// so one that is not allowed is neither acknowledged nor waited for.
AssertionResult HandheldSim::ExpectBlock(uint32_t kind, unsigned table, std::vector<uint8_t> &block)
{
    std::vector<uint8_t> bytes;
    if (AssertionResult got = ExpectBytes(RECORD_LENGTH_SIZE, bytes); !got)
        return got << " for a RecordLength";
    uint32_t length = GetLE32(bytes.data());
    if (!BlockLengthAllowed(kind, table, length))
        return AssertionFailure() << "the PC announced a block of " << length << " bytes";
    SendFrame(ACK);
    if (AssertionResult got = ExpectBytes(length, block); !got)
        return got << " for the block";
    SendFrame(ACK);
    return AssertionSuccess();
}

// Collects records until the end frame comes, which may be at once. The end frame is not
// acknowledged here; that is left to the caller.
AssertionResult HandheldSim::TakeRecords(uint8_t begin, uint8_t end, uint32_t kind, unsigned table,
                                         std::vector<std::vector<uint8_t>> &records)
{
    for (;;) {
        std::vector<uint8_t> frame = Receive(SYNC_FRAME_SIZE);
        if (frame == Frame(end))
            return AssertionSuccess();
        if (frame != Frame(begin))
            return AssertionFailure() << "expected " << Hex(Frame(begin)) << " or " << Hex(Frame(end)) << ", got "
                                      << Hex(frame);
        SendFrame(ACK);
        // Added before it is filled, so that records.size() in the failure message is the number
        // of the record that failed, counted from 1.
        records.emplace_back();
        if (AssertionResult got = ExpectBlock(kind, table, records.back()); !got)
            return got << " (record " << records.size() << ")";
    }
}

AssertionResult HandheldSim::TakePcTurn(unsigned table, TableChanges &changes)
{
    // Cleared so that an object used for an earlier table does not keep its records.
    changes = TableChanges();
    std::vector<uint8_t> frame = Receive(SYNC_FRAME_SIZE);
    // Unlike the handheld's opening frame, the PC's first frame is the bare command and does not
    // name the table.
    if (frame == Frame(DELETED_TBL_BEGIN)) {
        SendFrame(ACK);
        if (AssertionResult got = ExpectBlock(DELETED_TABLE, table, changes.deleted); !got)
            return got << " (the DeletedTable)";
        if (AssertionResult got = ExpectFrame(DELETED_TBL_END); !got)
            return got << " after the DeletedTable";
    } else if (frame != Frame(DELETED_TBL_END)) {
        return AssertionFailure() << "expected DELETED_TBL_BEGIN or DELETED_TBL_END, got " << Hex(frame);
    }
    // Answers DELETED_TBL_END, whether it was the first frame or came after the DeletedTable.
    SendFrame(ACK);
    if (AssertionResult got = TakeRecords(EDIT_TBL_BEGIN, EDIT_TBL_END, EDITED_TABLE, table, changes.edited); !got)
        return got << " (edited records)";
    // Answers EDIT_TBL_END, on which TakeRecords returned. The NEW_TBL_END that ends the turn gets
    // no ACK from this method.
    SendFrame(ACK);
    if (AssertionResult got = TakeRecords(NEW_TBL_BEGIN, NEW_TBL_END, NEW_TABLE, table, changes.added); !got)
        return got << " (new records)";
    return AssertionSuccess();
}
