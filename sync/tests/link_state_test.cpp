// The link state machine on its own: scripted chunks and ticks in, the bytes
// it sends, the states it takes and what it asks of the window and the data
// layer out. No line, no clock, no files.
#include "sync/LinkStateMachine.h"

#include "Pim/Data/ModifyLog.h"
#include "sync/SyncMessages.h"
#include "testsupport/HandheldUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A command travels as two bytes, the frame byte and the code. For a table's opening the code also
// carries the table, so Frame(0x17) opens table 1 with DELETED_TBL_END.
Bytes Frame(uint8_t code) { return {SYNC_FRAME_BYTE, code}; }

Bytes Length(uint32_t length)
{
    // A length is four bare bytes, lowest first, without a frame byte: 8 is sent as 08 00 00 00.
    return {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
}

Bytes Filled(size_t size, uint8_t value = 0x11) { return Bytes(size, value); }

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Both times are other than 0, because 0 on either side changes how a run goes: a stored 0 asks
// the handheld to send everything, and a handheld 0 has the PC's tables re-keyed.
const int32_t kHandheldTime = 1000;
const int32_t kStoredTime = 5000;
// The fake clock stands still at this value, so the time in the SyncInfo sent back and the time
// stored can be compared exactly.
const int32_t kNow = 0x665F1A2B;

Bytes InfoBytes(const SyncInfo &info) { return Bytes(info.bytes, info.bytes + SYNC_INFO_SIZE); }

std::string ReadFile(const std::filesystem::path &path)
{
    // Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives
    // an empty text, so the comparison fails instead of the read throwing.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Version 1 is the one the machine accepts. Globals of one file are built from top to bottom, so
// this must stay above the paths and rows that copy its bytes.
const SyncInfo kInfo = HandheldSyncInfo(1, kHandheldTime, "Ann", "SN-1");

// Every call of a fake, in order, when a test keeps the journal.
using Journal = std::vector<std::string>;

std::string Hex(const uint8_t *bytes, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        // Room for a space, two digits and the NUL. The first byte gets no space, so an ACK frame
        // reads "F0 01".
        char byte[4];
        snprintf(byte, sizeof byte, "%s%02X", i ? " " : "", bytes[i]);
        text += byte;
    }
    return text;
}

// What the machine asked of the window, in order; bytes sent apart.
class FakeHost : public LinkHost {
public:
    int32_t Send(const void *data, int32_t length) override
    {
        const uint8_t *bytes = static_cast<const uint8_t *>(data);
        // Sends are joined into one run of bytes, so tests compare what went out and not how it
        // was divided into calls; the journal keeps the division. The whole length is reported as
        // taken, so sending does not fail in these tests.
        sent.insert(sent.end(), bytes, bytes + length);
        Note("send " + Hex(bytes, size_t(length)));
        return length;
    }
    void ClosePort() override
    {
        // Only noted: the fake does not tell the machine that the port has closed. A test that
        // needs this calls PortClosed itself.
        events.push_back("close port");
        Note(events.back());
    }
    void Trace(const std::string &line) override
    {
        // Trace lines are kept apart from events, so that tests can compare the whole event list
        // without naming each trace line.
        traces.push_back(line);
        Note("trace " + line);
    }
    void ClearTrace() override
    {
        traces.clear();
        Note("clear trace");
    }
    void SetStatus(const std::string &text) override
    {
        // Only the latest text is kept, so tests see the status a run ends with. The journal has
        // the earlier ones as well.
        status = text;
        Note("status " + text);
    }
    void WriteLog(unsigned table, const std::string &message) override
    {
        events.push_back("log " + std::to_string(table) + " " + message);
        Note(events.back());
    }
    void StoreDeferredAction(DeferredAction action) override
    {
        events.push_back("action " + std::to_string(action));
        Note(events.back());
    }
    void RestoreControls() override
    {
        events.push_back("controls back");
        Note(events.back());
    }
    void SetConnectTimer(bool on) override
    {
        // Remembers the setting and starts nothing: seconds pass only when a test calls
        // ConnectTimerTimer, even if the timer is off here.
        connectTimer = on;
        Note(on ? "connect timer on" : "connect timer off");
    }
    void SetAnimation(bool on) override
    {
        animation = on;
        Note(on ? "animation on" : "animation off");
    }
    void Broadcast(const char *text) override
    {
        events.push_back(std::string("broadcast ") + text);
        Note(events.back());
    }
    void ShowVersionMessage(const std::string &text) override
    {
        events.push_back("message " + text);
        Note(events.back());
        // Runs inside the call, as chunks and ticks can arrive while a message box is open. The
        // machine is then entered a second time before its first call has returned.
        if (whileMessageShown)
            whileMessageShown();
    }
    bool DesktopIdle() override
    {
        Note("desktop idle?");
        return desktopIdle;
    }
    void WriteBaudRate(int value) override
    {
        baudRate = value;
        Note("BaudRate " + std::to_string(value));
    }
    void TakeRunLock() override
    {
        runLock = true;
        Note("take run lock");
    }
    void ReleaseRunLock() override
    {
        runLock = false;
        Note("release run lock");
    }
    // The pause timer runs out at once, unless the test holds it to end it
    // itself (link->PauseTimerTimer()).
    void StartPauseTimer(std::chrono::milliseconds duration) override
    {
        waits.push_back(int(duration.count()));
        Note("wait " + std::to_string(duration.count()));
        // The timer runs out inside the machine's own call, so the machine must already be in its
        // pause state when it starts the timer. Without link set, no pause would end by itself,
        // which is why each test with its own host sets it.
        if (!holdPause && link)
            link->PauseTimerTimer();
    }
    int32_t Now() override { return kNow; }

    // Compares whole entries, not parts of them, so a test has to give the text exactly.
    bool Has(const std::string &event) const { return std::count(events.begin(), events.end(), event) > 0; }
    bool Traced(const std::string &line) const { return std::count(traces.begin(), traces.end(), line) > 0; }
    // Hands over the bytes and empties the store, so the next comparison sees only what was sent
    // after this one.
    Bytes TakeSent() { return std::exchange(sent, {}); }

    Bytes sent;
    std::vector<std::string> events;
    std::vector<std::string> traces;
    std::string status;
    std::vector<int> waits;
    bool connectTimer = false;
    bool animation = false;
    bool desktopIdle = true;
    bool runLock = false;
    // -1 stands for never written: a run writes 1 for an ordinary link request and 0 for a
    // high-speed one.
    int baudRate = -1;
    std::function<void()> whileMessageShown;
    // Null keeps no journal. A test can point the host and the data layer at the same journal to
    // see their calls in one order, and can switch it off for a while.
    Journal *journal = nullptr;
    // The machine whose pause timer this is.
    LinkStateMachine *link = nullptr;
    bool holdPause = false;

private:
    void Note(const std::string &line)
    {
        if (journal)
            journal->push_back(line);
    }
};

// A data layer with scripted answers; each call is noted.
class FakeData : public LinkData {
public:
    // Notes a call, and in the journal what it gave.
    void Called(const std::string &call, const std::string &gave = {})
    {
        // The call goes into both lists, the result only into the journal, so tests that compare
        // calls do not depend on what was answered.
        calls.push_back(call);
        if (journal)
            journal->push_back("data " + call + (gave.empty() ? "" : " -> " + gave));
    }

    // Counted apart: the desktop's data layer does nothing then.
    std::string LinkRequested() override
    {
        // Not put into calls, so a run's list of calls begins with the work on the store,
        // whichever variant is tested.
        ++linkRequests;
        return linkRequestTrace;
    }
    StartResult SyncStart(uint8_t syncInfo[SYNC_INFO_SIZE], char folder[USER_PATH_SIZE]) override
    {
        Called("SyncStart", std::to_string(startResult));
        startInfo.assign(syncInfo, syncInfo + SYNC_INFO_SIZE);
        // Runs after the call is noted and before it returns, so whatever a test does here reaches
        // the machine while it is still waiting for the start.
        if (whileStarting)
            whileStarting();
        // The folder is filled in only when the start succeeds. Its name then appears in the calls
        // that read and write the last sync time, such as "ReadLastSyncTime Ann".
        if (startResult >= 0)
            strcpy(folder, "Ann");
        // The scripted number is cast as it is, so a test can give results such as 2 or -2
        // directly.
        return StartResult(startResult);
    }
    CallResult SendAll(uint16_t table) override
    {
        Called("SendAll " + std::to_string(table));
        if (whileSendingAll)
            whileSendingAll();
        // Only the chosen table fails. Tables 1 to 6 are the ones re-keyed, so the default 0
        // matches none of them.
        return table == failingSendAll ? CallResult::Failed : CallResult::Done;
    }
    CallResult SyncSetToPC(uint32_t length, const uint8_t *block, uint16_t table, uint32_t kind) override
    {
        Called("SyncSetToPC " + std::to_string(table) + " " + std::to_string(kind), Hex(block, length));
        // The block is copied, so a test can still compare it after the machine has reused its
        // buffer. It is kept even when the scripted result says that storing failed.
        stored.emplace_back(block, block + length);
        return CallResult(setResult);
    }
    CallResult SyncGetFromPC(uint32_t *length, const uint8_t **block, uint16_t table, uint32_t kind) override
    {
        Called("SyncGetFromPC " + std::to_string(table) + " " + std::to_string(kind));
        if (getResult < 0)
            return CallResult(getResult);
        // The queue depends on the kind alone, so its records are offered to whichever table asks
        // first. The front record is handed out without being removed: a second read gives the
        // same one, and the pointer stays good until SyncGetOK takes it off.
        std::deque<Bytes> &queue = pc[kind];
        if (queue.empty()) {
            *length = 0;
            return CallResult::Nothing;
        }
        *length = uint32_t(queue.front().size());
        *block = queue.front().data();
        return CallResult::Done;
    }
    CallResult SyncGetOK(uint16_t table, uint32_t kind) override
    {
        Called("SyncGetOK " + std::to_string(table) + " " + std::to_string(kind));
        // A scripted failure leaves the queue as it was, so the record still counts as not
        // delivered.
        if (okResult < 0)
            return CallResult(okResult);
        // This is the step that removes a record, and it comes after the handheld's ACK. An empty
        // queue is no error.
        if (!pc[kind].empty())
            pc[kind].pop_front();
        return CallResult::Done;
    }
    bool SyncEnd() override
    {
        Called("SyncEnd");
        return true;
    }
    int32_t ReadLastSyncTime(const std::string &folder) override
    {
        // The folder is part of the text, so a read made before a folder is known shows as
        // "ReadLastSyncTime " with nothing after it.
        Called("ReadLastSyncTime " + folder, std::to_string(storedTime));
        return storedTime;
    }
    bool WriteLastSyncTime(const std::string &folder, int32_t seconds) override
    {
        Called("WriteLastSyncTime " + folder + " " + std::to_string(seconds));
        return true;
    }

    int linkRequests = 0;
    std::string linkRequestTrace;
    // What happens while a slow store starts or re-keys.
    std::function<void()> whileStarting;
    std::function<void()> whileSendingAll;
    int startResult = 0;
    int32_t storedTime = kStoredTime;
    // 1 is a record stored, 0 a damaged one that is acknowledged all the same, and -1 one that
    // could not be stored, which ends the run.
    int setResult = 1;
    int getResult = 0;
    int okResult = 1;
    // The table whose re-key fails; 0: none.
    uint16_t failingSendAll = 0;
    // The PC's blocks per kind (DELETED_TABLE, EDITED_TABLE, NEW_TABLE).
    std::map<uint32_t, std::deque<Bytes>> pc;
    std::vector<std::string> calls;
    Bytes startInfo;
    // The blocks the handheld sent, one entry for each store call, so a record handed over twice
    // or in parts can be told from a whole one.
    std::vector<Bytes> stored;
    Journal *journal = nullptr;
};

template <LinkVariant variant>
class LinkTest : public ::testing::Test {
protected:
    // Connects the pause timer to the machine. Without it a run would stay in the pause after its
    // SyncInfo.
    LinkTest() { host.link = &link; }

    // One call is one chunk as the port would deliver it. The division matters: two frames in a
    // single chunk do not count as two units.
    void Feed(const Bytes &chunk) { link.RxChar(chunk.data(), int(chunk.size())); }
    void Feed(const std::vector<Bytes> &chunks)
    {
        for (const Bytes &chunk : chunks)
            Feed(chunk);
    }
    // One tick is one second of silence as the machine counts it, so a test can let a minute pass
    // at once.
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            link.ConnectTimerTimer();
    }

    // The machine keeps using both fakes, so they are declared before it: members are built in
    // this order and destroyed in the reverse one.
    FakeHost host;
    FakeData data;
    LinkStateMachine link{host, data, variant};
};

using LinkStateTest = LinkTest<LinkVariant::Desktop>;
using OutlookLinkTest = LinkTest<LinkVariant::Outlook>;

// The handheld's units up to each state of a NOTE table.
const std::vector<Bytes> kTo25 = {Frame(LINK_REQUEST)};
// Ends in WAIT_TABLE, with version 1 accepted and the store started.
const std::vector<Bytes> kTo27 = {Frame(LINK_REQUEST), InfoBytes(kInfo)};
// The path is taken by value, so adding units to it leaves the constant it was made from
// unchanged. An empty list gives a plain copy.
std::vector<Bytes> Then(std::vector<Bytes> path, std::initializer_list<Bytes> more)
{
    path.insert(path.end(), more);
    return path;
}
// 0x17 is table 1 with DELETED_TBL_END: the handheld has no deletions, so the machine goes
// straight to WAIT_EDIT.
const std::vector<Bytes> kTo16 = Then(kTo27, {Frame(0x17)});
// 0x16 is table 1 with DELETED_TBL_BEGIN, so a length has to follow, then a block of exactly that
// many bytes: here 10, then 10 bytes.
const std::vector<Bytes> kTo14 = Then(kTo27, {Frame(0x16)});
const std::vector<Bytes> kTo40 = Then(kTo14, {Length(10)});
const std::vector<Bytes> kTo15 = Then(kTo40, {Filled(10)});
// 0x1D is table 1 with AP_INIT_FAIL, 13: the handheld could not open the table, and the machine
// waits for TBL_NEXT.
const std::vector<Bytes> kTo49 = Then(kTo27, {Frame(0x1D)});
const std::vector<Bytes> kTo17 = Then(kTo16, {Frame(EDIT_TBL_BEGIN)});
const std::vector<Bytes> kTo18 = Then(kTo17, {Length(8)});
const std::vector<Bytes> kTo20 = Then(kTo16, {Frame(EDIT_TBL_END)});
const std::vector<Bytes> kTo21 = Then(kTo20, {Frame(NEW_TBL_BEGIN)});
const std::vector<Bytes> kTo22 = Then(kTo21, {Length(8)});
// From here the PC sends. What it has sent at this point depends on the fake's queues:
// DELETED_TBL_BEGIN with deletions waiting, DELETED_TBL_END without.
const std::vector<Bytes> kToPcTurn = Then(kTo20, {Frame(NEW_TBL_END)});
// Two ACKs finish the PC's turn only when it has no changes: the first brings EDIT_TBL_END, the
// second NEW_TBL_END. With records waiting, the same units stop in the middle of sending one.
const std::vector<Bytes> kTo13 = Then(kToPcTurn, {Frame(ACK), Frame(ACK)});
const std::vector<Bytes> kTo47 = Then(kTo13, {Frame(PACK)});

// The three blocks differ in length and in filler, so a block or a length of the wrong kind cannot
// be taken for the right one: deletions are announced as 12, the edited record as 6, the new one
// as 4.
const Bytes kPcDeleted = Filled(12, 0xDD);
const Bytes kPcEdited = Filled(6, 0xEE);
const Bytes kPcNew = Filled(4, 0xAA);

// One row is one unit given to a fresh machine that path has brought to the state under test. An
// empty answer means that nothing may be sent, and a next state equal to the old one that the unit
// did not move the machine.
struct Transition {
    const char *name;
    std::vector<Bytes> path;
    // The PC's changes of the table: a DeletedTable, an edited, a new record.
    bool deleted, edited, added;
    Bytes input;
    LinkState next;
    Bytes answer;
};

// Rows can be read as a walk through a run. With one edited record on the PC, the ACKs after
// kToPcTurn bring EDIT_TBL_BEGIN, the length 6, the record, and then EDIT_TBL_END, since no other
// record waits. A RESEND repeats the last block, not the last command, and stays in the same
// state.
const Transition kTransitions[] = {
    {"link request", {}, false, false, false, Frame(LINK_REQUEST), WAIT_SYNC_INFO, Frame(ACK)},
    {"high-speed link request", {}, false, false, false, Frame(LINK_REQUEST_HIGH_SPEED), WAIT_SYNC_INFO, Frame(ACK)},
    {"idle drops other codes", {}, false, false, false, Frame(ACK), LINK_IDLE, {}},
    {"idle drops a non-frame", {}, false, false, false, {0x00, 0x00}, LINK_IDLE, {}},
    {"repeated link request", kTo25, false, false, false, Frame(LINK_REQUEST), WAIT_SYNC_INFO, Frame(ACK)},
    {"other code before the SyncInfo", kTo25, false, false, false, Frame(PACK), WAIT_SYNC_INFO, {}},
    {"incremental SyncInfo", kTo25, false, false, false, InfoBytes(kInfo), WAIT_TABLE, Frame(ACK)},
    {"SyncInfo too long", kTo25, false, false, false, Filled(63), WAIT_SYNC_INFO, Frame(RESEND)},
    {"SyncInfo short", kTo25, false, false, false, Filled(61), WAIT_SYNC_INFO, {}},
    {"cancel before the SyncInfo", kTo25, false, false, false, Frame(SYNC_CANCEL), LINK_IDLE, {}},
    {"table with deletions", kTo27, false, false, false, Frame(0x16), WAIT_DELETED_LENGTH, Frame(ACK)},
    {"table without deletions", kTo27, false, false, false, Frame(0x17), WAIT_EDIT, Frame(ACK)},
    {"resend opening", kTo27, false, false, false, Frame(0x1A), WAIT_TABLE, {}},
    {"handheld table init failed", kTo27, false, false, false, Frame(0x1D), WAIT_TBL_NEXT_AFTER_FAIL, Frame(ACK)},
    {"unknown table command", kTo27, false, false, false, Frame(0x62), LINK_IDLE, {}},
    {"table number 7", kTo27, false, false, false, Frame(0x77), LINK_IDLE, {}},
    {"opening without 0xF0", kTo27, false, false, false, {0xFF, 0xFF}, LINK_IDLE, {}},
    {"next table after init failure", kTo49, false, false, false, Frame(TBL_NEXT), PC_NEW_END_SENT,
     Frame(NEW_TBL_END)},
    {"deleted length", kTo14, false, false, false, Length(10), WAIT_DELETED_BLOCK, Frame(ACK)},
    {"deleted length 0", kTo14, false, false, false, Length(0), LINK_IDLE, {}},
    {"deleted length too large", kTo14, false, false, false, {0xFF, 0xFF, 0xFF, 0xFF}, LINK_IDLE, {}},
    {"deleted block", kTo40, false, false, false, Filled(10), WAIT_DELETED_END, Frame(ACK)},
    {"deleted end", kTo15, false, false, false, Frame(DELETED_TBL_END), WAIT_EDIT, Frame(ACK)},
    {"edited begin", kTo16, false, false, false, Frame(EDIT_TBL_BEGIN), WAIT_EDIT_LENGTH, Frame(ACK)},
    {"edited end", kTo16, false, false, false, Frame(EDIT_TBL_END), WAIT_NEW, Frame(ACK)},
    {"new begin out of turn", kTo16, false, false, false, Frame(NEW_TBL_BEGIN), WAIT_EDIT, {}},
    {"resend while receiving", kTo16, false, false, false, Frame(RESEND), WAIT_EDIT, {}},
    {"edited length", kTo17, false, false, false, Length(8), WAIT_EDIT_RECORD, Frame(ACK)},
    {"edited record", kTo18, false, false, false, Filled(8), WAIT_EDIT, Frame(ACK)},
    {"edited record in part", kTo18, false, false, false, Filled(5), WAIT_EDIT_RECORD, {}},
    {"new begin", kTo20, false, false, false, Frame(NEW_TBL_BEGIN), WAIT_NEW_LENGTH, Frame(ACK)},
    {"new length", kTo21, false, false, false, Length(8), WAIT_NEW_RECORD, Frame(ACK)},
    {"new record", kTo22, false, false, false, Filled(8), WAIT_NEW, Frame(ACK)},
    {"PC turn, no deletions", kTo20, false, false, false, Frame(NEW_TBL_END), PC_DELETED_END_SENT,
     Frame(DELETED_TBL_END)},
    {"PC turn with deletions", kTo20, true, false, false, Frame(NEW_TBL_END), PC_DELETED_BEGIN_SENT,
     Frame(DELETED_TBL_BEGIN)},
    {"PC deleted length", Then(kToPcTurn, {}), true, false, false, Frame(ACK), PC_DELETED_LENGTH_SENT, Length(12)},
    {"PC deleted block", Then(kToPcTurn, {Frame(ACK)}), true, false, false, Frame(ACK), PC_DELETED_SENT, kPcDeleted},
    {"PC deleted end", Then(kToPcTurn, {Frame(ACK), Frame(ACK)}), true, false, false, Frame(ACK),
     PC_DELETED_END_SENT, Frame(DELETED_TBL_END)},
    {"no PC edits", kToPcTurn, false, false, false, Frame(ACK), PC_EDIT_END_SENT, Frame(EDIT_TBL_END)},
    {"resend before any block", kToPcTurn, false, false, false, Frame(RESEND), PC_DELETED_END_SENT, {}},
    {"resend of the DeletedTable", Then(kToPcTurn, {Frame(ACK), Frame(ACK), Frame(ACK)}), true, false, false,
     Frame(RESEND), PC_DELETED_END_SENT, kPcDeleted},
    {"PC edit", kToPcTurn, false, true, false, Frame(ACK), PC_EDIT_BEGIN_SENT, Frame(EDIT_TBL_BEGIN)},
    {"PC edit length", Then(kToPcTurn, {Frame(ACK)}), false, true, false, Frame(ACK), PC_EDIT_LENGTH_SENT, Length(6)},
    {"PC edit record", Then(kToPcTurn, {Frame(ACK), Frame(ACK)}), false, true, false, Frame(ACK), PC_EDIT_SENT,
     kPcEdited},
    {"PC edit resent", Then(kToPcTurn, {Frame(ACK), Frame(ACK), Frame(ACK)}), false, true, false, Frame(RESEND),
     PC_EDIT_SENT, kPcEdited},
    {"PC edit acknowledged", Then(kToPcTurn, {Frame(ACK), Frame(ACK), Frame(ACK)}), false, true, false, Frame(ACK),
     PC_EDIT_END_SENT, Frame(EDIT_TBL_END)},
    {"no PC new records", Then(kToPcTurn, {Frame(ACK)}), false, false, false, Frame(ACK), PC_NEW_END_SENT,
     Frame(NEW_TBL_END)},
    {"PC new", Then(kToPcTurn, {Frame(ACK)}), false, false, true, Frame(ACK), PC_NEW_BEGIN_SENT,
     Frame(NEW_TBL_BEGIN)},
    {"PC new length", Then(kToPcTurn, {Frame(ACK), Frame(ACK)}), false, false, true, Frame(ACK),
     PC_NEW_LENGTH_SENT, Length(4)},
    {"PC new record", Then(kToPcTurn, {Frame(ACK), Frame(ACK), Frame(ACK)}), false, false, true, Frame(ACK),
     PC_NEW_SENT, kPcNew},
    {"PC new resent", Then(kToPcTurn, {Frame(ACK), Frame(ACK), Frame(ACK), Frame(ACK)}), false, false, true,
     Frame(RESEND), PC_NEW_SENT, kPcNew},
    {"PC new acknowledged", Then(kToPcTurn, {Frame(ACK), Frame(ACK), Frame(ACK), Frame(ACK)}), false, false, true,
     Frame(ACK), PC_NEW_END_SENT, Frame(NEW_TBL_END)},
    {"resend after the PC's turn", kTo13, false, false, false, Frame(RESEND), PC_NEW_END_SENT, {}},
    {"next table", kTo13, false, false, false, Frame(TBL_NEXT), WAIT_TABLE, Frame(ACK)},
    {"handheld cancel", kTo13, false, false, false, Frame(SYNC_CANCEL), LINK_IDLE, {}},
    {"first PACK", kTo13, false, false, false, Frame(PACK), PACK_SENT,
     [] {
         // The handheld gets its own SyncInfo back with only the time replaced by the PC's clock;
         // version, name and serial must return as they came.
         SyncInfo back = kInfo;
         SetSyncInfoTime(back, kNow);
         return InfoBytes(back);
     }()},
    {"resend of the SyncInfo", kTo47, false, false, false, Frame(RESEND), PACK_SENT,
     [] {
         // A RESEND at this point repeats the SyncInfo with the new time, the same bytes as the
         // first PACK brought.
         SyncInfo back = kInfo;
         SetSyncInfoTime(back, kNow);
         return InfoBytes(back);
     }()},
    {"second PACK", kTo47, false, false, false, Frame(PACK), LINK_IDLE, {}},
    {"cancel out of turn", kTo47, false, false, false, Frame(SYNC_CANCEL), PACK_SENT, {}},
};

// The Outlook program's machine where it answers otherwise, on the same
// paths (its data layer's start gives 0 and the stored time is not 0).
const Transition kOutlookTransitions[] = {
    {"link request", {}, false, false, false, Frame(LINK_REQUEST), WAIT_SYNC_INFO, Frame(ACK)},
    {"high-speed link request", {}, false, false, false, Frame(LINK_REQUEST_HIGH_SPEED), WAIT_SYNC_INFO, Frame(ACK)},
    {"a link request again is SyncInfo data", kTo25, false, false, false, Frame(LINK_REQUEST), WAIT_SYNC_INFO, {}},
    {"a cancel before the SyncInfo is SyncInfo data", kTo25, false, false, false, Frame(SYNC_CANCEL),
     WAIT_SYNC_INFO, {}},
    {"incremental SyncInfo", kTo25, false, false, false, InfoBytes(kInfo), WAIT_TABLE, Frame(UNIT_ID_ACK)},
    {"SyncInfo too long", kTo25, false, false, false, Filled(63), WAIT_SYNC_INFO, Frame(RESEND)},
    {"table with deletions", kTo27, false, false, false, Frame(0x16), WAIT_DELETED_LENGTH, Frame(ACK)},
    {"resend opening", kTo27, false, false, false, Frame(0x1A), WAIT_TABLE, {}},
    {"unknown table command", kTo27, false, false, false, Frame(0x62), WAIT_TABLE, {}},
    {"opening without 0xF0", kTo27, false, false, false, {0xFF, 0xFF}, WAIT_TABLE, {}},
    {"table number 7", kTo27, false, false, false, Frame(0x77), LINK_IDLE, {}},
    {"table number 15", kTo27, false, false, false, Frame(0xF6), LINK_IDLE, {}},
    {"handheld table init failed", kTo27, false, false, false, Frame(0x1D), WAIT_TBL_NEXT_AFTER_FAIL, Frame(ACK)},
    {"deleted length too large", kTo14, false, false, false, {0xFF, 0xFF, 0xFF, 0xFF}, LINK_IDLE, {}},
    {"deleted block", kTo40, false, false, false, Filled(10), WAIT_DELETED_END, Frame(ACK)},
    {"new length, no pause", kTo21, false, false, false, Length(8), WAIT_NEW_RECORD, Frame(ACK)},
    {"new record", kTo22, false, false, false, Filled(8), WAIT_NEW, Frame(ACK)},
    {"PC edit resent", Then(kToPcTurn, {Frame(ACK), Frame(ACK), Frame(ACK)}), false, true, false, Frame(RESEND),
     PC_EDIT_SENT, kPcEdited},
    {"next table", kTo13, false, false, false, Frame(TBL_NEXT), WAIT_TABLE, Frame(ACK)},
    {"handheld cancel", kTo13, false, false, false, Frame(SYNC_CANCEL), RUN_ENDED, {}},
    {"first PACK", kTo13, false, false, false, Frame(PACK), PACK_SENT,
     [] {
         // The Outlook variant returns the SyncInfo in the same way, with only the time changed.
         SyncInfo back = kInfo;
         SetSyncInfoTime(back, kNow);
         return InfoBytes(back);
     }()},
    {"second PACK", kTo47, false, false, false, Frame(PACK), RUN_ENDED, {}},
    {"nothing after the run's end", Then(kTo47, {Frame(PACK)}), false, false, false, Frame(LINK_REQUEST), RUN_ENDED,
     {}},
};

void ExpectTransitions(const Transition *rows, size_t count, LinkVariant variant)
{
    // Each row gets its own fakes and machine, so a row that fails leaves nothing behind for the
    // next one.
    for (const Transition &t : std::vector<Transition>(rows, rows + count)) {
        SCOPED_TRACE(t.name);
        FakeHost rowHost;
        FakeData rowData;
        if (t.deleted)
            rowData.pc[DELETED_TABLE].push_back(kPcDeleted);
        if (t.edited)
            rowData.pc[EDITED_TABLE].push_back(kPcEdited);
        if (t.added)
            rowData.pc[NEW_TABLE].push_back(kPcNew);
        LinkStateMachine row(rowHost, rowData, variant);
        rowHost.link = &row;
        for (const Bytes &chunk : t.path)
            row.RxChar(chunk.data(), int(chunk.size()));
        // Drops the answers to the path, so that only the answer to the row's own unit is
        // compared. The state reached by the path is not checked here; a wrong one shows as a
        // wrong next state or answer.
        rowHost.TakeSent();
        row.RxChar(t.input.data(), int(t.input.size()));
        EXPECT_EQ(row.State(), t.next);
        EXPECT_EQ(rowHost.TakeSent(), t.answer);
    }
}

TEST_F(LinkStateTest, EachStateAnswersItsUnitsAsTheTableSays)
{
    // The rows build their own machines; the fixture's is not used.
    ExpectTransitions(kTransitions, std::size(kTransitions), LinkVariant::Desktop);
}

TEST_F(LinkStateTest, TheOutlookVariantAnswersAsItsRowsSay)
{
    ExpectTransitions(kOutlookTransitions, std::size(kOutlookTransitions), LinkVariant::Outlook);
}

// The pauses: the unit that starts one is answered as the table says and
// leaves the machine in the pause state; what arrives meanwhile is kept, not
// handled; the pause timer goes on with the run, then with what was kept,
// in order, up to the next pause.
struct PauseRow {
    const char *name;
    std::vector<Bytes> path;  // the pause timer runs out at once on the way
    Bytes start;              // the unit that starts the pause held here
    LinkState paused;
    Bytes answer;             // to start
    std::vector<Bytes> meanwhile;
    LinkState next;           // once the timer has run out
    Bytes answerAfter;
};

// In the last row the kept record, NEW_TBL_BEGIN and the length 6 are each acknowledged once the
// timer runs out, which makes three ACKs. That length starts the next pause, so the machine is
// paused again and the 6 bytes are still kept.
const PauseRow kPauses[] = {
    {"the answer to the SyncInfo waits", kTo25, InfoBytes(kInfo), PAUSE_BEFORE_ANSWER, {}, {}, WAIT_TABLE,
     Frame(ACK)},
    {"a table opened meanwhile is kept", kTo25, InfoBytes(kInfo), PAUSE_BEFORE_ANSWER, {}, {Frame(0x17)}, WAIT_EDIT,
     Concat({Frame(ACK), Frame(ACK)})},
    {"a new record's length is acknowledged first", kTo21, Length(8), PAUSE_BEFORE_NEW_RECORD, Frame(ACK), {},
     WAIT_NEW_RECORD, {}},
    {"the record sent meanwhile is kept", kTo21, Length(8), PAUSE_BEFORE_NEW_RECORD, Frame(ACK), {Filled(8)},
     WAIT_NEW, Frame(ACK)},
    {"and in parts", kTo21, Length(8), PAUSE_BEFORE_NEW_RECORD, Frame(ACK), {Filled(3), Filled(5)}, WAIT_NEW,
     Frame(ACK)},
    {"what is kept goes on to the next pause", kTo21, Length(8), PAUSE_BEFORE_NEW_RECORD, Frame(ACK),
     {Filled(8), Frame(NEW_TBL_BEGIN), Length(6), Filled(6)}, PAUSE_BEFORE_NEW_RECORD,
     Concat({Frame(ACK), Frame(ACK), Frame(ACK)})},
};

TEST_F(LinkStateTest, PausesKeepWhatComesUntilTheirTimer)
{
    for (const PauseRow &p : kPauses) {
        SCOPED_TRACE(p.name);
        FakeHost rowHost;
        FakeData rowData;
        LinkStateMachine row(rowHost, rowData);
        rowHost.link = &row;
        for (const Bytes &chunk : p.path)
            row.RxChar(chunk.data(), int(chunk.size()));
        rowHost.TakeSent();
        // Held only after the path has been fed, because the path passes through a pause of its
        // own that must end by itself.
        rowHost.holdPause = true;
        rowHost.waits.clear();
        row.RxChar(p.start.data(), int(p.start.size()));
        EXPECT_EQ(row.State(), p.paused);
        EXPECT_EQ(rowHost.TakeSent(), p.answer);
        // Exactly one timer is started: 200 ms before the answer to the SyncInfo, 100 ms before a
        // new record.
        EXPECT_EQ(rowHost.waits, std::vector<int>{p.paused == PAUSE_BEFORE_ANSWER ? 200 : 100});
        const size_t stored = rowData.stored.size();
        // Counted after the starting unit, which may itself have called the data layer. From here
        // to the timer the number must not grow.
        const size_t calls = rowData.calls.size();
        for (const Bytes &chunk : p.meanwhile)
            row.RxChar(chunk.data(), int(chunk.size()));
        // Whatever arrived during the pause may not move the machine, bring an answer or reach the
        // data layer.
        EXPECT_EQ(row.State(), p.paused);
        EXPECT_EQ(rowHost.TakeSent(), Bytes{});
        EXPECT_EQ(rowData.calls.size(), calls);
        row.PauseTimerTimer();
        EXPECT_EQ(row.State(), p.next);
        EXPECT_EQ(rowHost.TakeSent(), p.answerAfter);
        // Each record kept is stored once, whole.
        for (size_t i = stored; i < rowData.stored.size(); ++i)
            EXPECT_EQ(rowData.stored[i].size(), i == stored ? 8u : 6u);
    }
}

// A timer of a pause the run has left, or when there is no pause, does
// nothing; a run timed out during a pause drops what was kept for it.
TEST_F(LinkStateTest, PauseTimerOutsideAPauseDoesNothing)
{
    // Ends in WAIT_NEW_LENGTH. The length then starts a held pause, and the 8-byte record sent
    // with it is kept unhandled.
    Feed(kTo21);
    host.holdPause = true;
    Feed({Length(8), Filled(8)});
    // The silence is counted during a pause too, so a pause whose timer never came would still end
    // in a time-out.
    Ticks(LinkStateMachine::TIME_OUT_LIMIT);
    EXPECT_EQ(link.State(), LINK_IDLE);
    EXPECT_TRUE(host.Has("close port"));
    host.TakeSent();
    // This timer belongs to a pause that the time-out has already ended. It may not bring the kept
    // record back, so nothing has been stored afterwards.
    link.PauseTimerTimer();
    EXPECT_EQ(link.State(), LINK_IDLE);
    EXPECT_EQ(host.TakeSent(), Bytes{});
    EXPECT_TRUE(data.stored.empty());

    // The second half starts a new run on the same machine and calls the timer where there is no
    // pause; the run stays as it is.
    host.holdPause = false;
    Feed(kTo16);
    host.TakeSent();
    link.PauseTimerTimer();
    EXPECT_EQ(link.State(), WAIT_EDIT);
    EXPECT_EQ(host.TakeSent(), Bytes{});
}

// The handheld never synced: every table is re-keyed before the answer. A
// table that cannot be leaves the handheld unanswered: the run is
// abandoned, no later table is touched.
TEST_F(LinkStateTest, ATableThatCannotBeReKeyedAbandonsTheRun)
{
    data.failingSendAll = 4;
    Feed(Frame(LINK_REQUEST));
    host.TakeSent();
    // The time 0 marks a handheld that never synced, which is what starts the re-keying.
    Feed(InfoBytes(HandheldSyncInfo(1, 0, "Ann", "SN-1")));
    EXPECT_EQ(host.TakeSent(), Bytes{});
    EXPECT_EQ(link.State(), LINK_IDLE);
    EXPECT_TRUE(host.Has("close port"));
    EXPECT_TRUE(host.Traced("TODO: the table could not be re-keyed"));
    EXPECT_EQ(host.status, "Quaylink Timeout.");
    // Tables are re-keyed in rising order, so a failure at 4 must leave 5 without a call.
    EXPECT_EQ(std::count(data.calls.begin(), data.calls.end(), "SendAll 5"), 0);
    // The store was started, so it has to be ended even though the run was given up.
    EXPECT_EQ(data.calls.back(), "SyncEnd");
    EXPECT_FALSE(host.runLock);
    EXPECT_FALSE(host.connectTimer);
}

TEST_F(LinkStateTest, RunWithoutChangesPassesItsStatesAndEndsCleanly)
{
    // The shortest full run: one table with no changes on either side. The first PACK brings the
    // SyncInfo back and the second ends the run.
    const std::pair<Bytes, LinkState> steps[] = {
        {Frame(LINK_REQUEST), WAIT_SYNC_INFO}, {InfoBytes(kInfo), WAIT_TABLE}, {Frame(0x17), WAIT_EDIT},
        {Frame(EDIT_TBL_END), WAIT_NEW},       {Frame(NEW_TBL_END), PC_DELETED_END_SENT},
        {Frame(ACK), PC_EDIT_END_SENT},        {Frame(ACK), PC_NEW_END_SENT},
        {Frame(PACK), PACK_SENT},              {Frame(PACK), LINK_IDLE}};
    for (const auto &[chunk, state] : steps) {
        Feed(chunk);
        EXPECT_EQ(link.State(), state);
    }
    // The table number outlives the run; ending it does not reset it.
    EXPECT_EQ(link.Table(), 1u);
    EXPECT_EQ(host.baudRate, 1);
    // Each kind is asked for once, deletions first, then edited and new records. There is no
    // SyncGetOK because nothing was sent that could be acknowledged. The new sync time is written
    // before the store's run ends.
    EXPECT_EQ(data.calls, (std::vector<std::string>{"SyncStart", "ReadLastSyncTime Ann", "SyncGetFromPC 1 1",
                                                    "SyncGetFromPC 1 2", "SyncGetFromPC 1 3",
                                                    "WriteLastSyncTime Ann " + std::to_string(kNow), "SyncEnd"}));
    EXPECT_EQ(host.events,
              (std::vector<std::string>{"broadcast " + std::string(MsgSyncStarted), "action 1", "log 1 begin to sync...",
                                        "log 1 Quaylink succeed!!\n", "controls back",
                                        "broadcast " + std::string(MsgSyncStopped),
                                        "action 5"}));
    // Only the pause before the SyncInfo's answer: without new records there is no 100 ms one.
    EXPECT_EQ(host.waits, std::vector<int>{200});
    EXPECT_EQ(host.status, "Quaylink Complete!!!");
    EXPECT_FALSE(host.runLock);
    EXPECT_FALSE(host.connectTimer);
    EXPECT_FALSE(host.animation);
    EXPECT_TRUE(host.Traced("Now syncing NOTE"));
    EXPECT_TRUE(host.Traced("bNeedSendAll = false"));
}

TEST_F(LinkStateTest, HighSpeedRequestSwitchesAfterTheAck)
{
    Feed(Frame(LINK_REQUEST_HIGH_SPEED));
    EXPECT_EQ(host.TakeSent(), Frame(ACK));
    // 0 is written for high speed where the ordinary request writes 1. The rest of the link's
    // start, timer and animation, is the same.
    EXPECT_EQ(host.baudRate, 0);
    EXPECT_TRUE(host.Has("action 3"));
    EXPECT_TRUE(host.connectTimer);
    EXPECT_TRUE(host.animation);
}

TEST_F(LinkStateTest, BusyDesktopRefusesTheLink)
{
    host.desktopIdle = false;
    Feed(Frame(LINK_REQUEST));
    // The refusal is a SYNC_CANCEL instead of the ACK. No speed is written and no start is
    // broadcast, since no run has begun.
    EXPECT_EQ(host.TakeSent(), Frame(SYNC_CANCEL));
    EXPECT_EQ(link.State(), LINK_IDLE);
    EXPECT_EQ(host.events, std::vector<std::string>{"action 5"});
    EXPECT_EQ(host.baudRate, -1);
}

// What a run of one NOTE table without changes shows of the send-all
// decision: the answer to the SyncInfo, the answer to TBL_NEXT, and the
// tables re-keyed, in order.
struct Decision {
    Bytes answer, next;
    std::vector<std::string> reKeys;
};

// Runs its own machine through one table and returns only what depends on the decision, so the
// same run serves both variants. The last ACK leaves it in PC_NEW_END_SENT, where TBL_NEXT is
// accepted.
Decision DecisionOf(LinkVariant variant, int start, int32_t stored, int32_t handheld, uint16_t failingSendAll = 0)
{
    FakeHost host;
    FakeData data;
    data.startResult = start;
    data.storedTime = stored;
    data.failingSendAll = failingSendAll;
    LinkStateMachine link(host, data, variant);
    host.link = &link;
    const std::vector<Bytes> run = {Frame(LINK_REQUEST), InfoBytes(HandheldSyncInfo(1, handheld, "Ann", "S")),
                                    Frame(0x17), Frame(EDIT_TBL_END), Frame(NEW_TBL_END), Frame(ACK), Frame(ACK)};
    for (const Bytes &chunk : run)
        link.RxChar(chunk.data(), int(chunk.size()));
    Decision seen;
    const Bytes sent = host.TakeSent();
    // The first two bytes sent are the ACK to the link request, so the answer to the SyncInfo is
    // the third and fourth. If the machine sent less, the answer stays empty and the comparison
    // fails.
    if (sent.size() >= 4)
        seen.answer.assign(sent.begin() + 2, sent.begin() + 4);
    const Bytes next = Frame(TBL_NEXT);
    link.RxChar(next.data(), int(next.size()));
    seen.next = host.TakeSent();
    // Picks the re-key calls out of the others and keeps their order.
    std::copy_if(data.calls.begin(), data.calls.end(), std::back_inserter(seen.reKeys),
                 [](const std::string &call) { return call.rfind("SendAll", 0) == 0; });
    return seen;
}

// Table 0 is not among them: only the six tables that hold records are re-keyed.
const std::vector<std::string> kAllTablesReKeyed = {"SendAll 1", "SendAll 2", "SendAll 3",
                                                    "SendAll 4", "SendAll 5", "SendAll 6"};

// The answer to the SyncInfo and to TBL_NEXT, and the tables re-keyed, by
// SyncStart's result, the stored time and the handheld's time.
TEST_F(LinkStateTest, SendAllDecision)
{
    // SEND_ALL is answered when the start gives 1 or the stored time is 0. Re-keying depends only
    // on the handheld's time being 0, so {0, stored, 0} re-keys and still answers ACK, while {1,
    // 0, 0} does both. A start result of 2 counts like 0.
    const struct {
        int start;
        int32_t stored;
        int32_t handheld;
        uint8_t answer;
        bool reKeyed;
    } cases[] = {
        {0, kStoredTime, kHandheldTime, ACK, false},  {1, kStoredTime, kHandheldTime, SEND_ALL, false},
        {0, 0, kHandheldTime, SEND_ALL, false},       {0, kStoredTime, 0, ACK, true},
        {1, 0, 0, SEND_ALL, true},                    {2, kStoredTime, kHandheldTime, ACK, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.stored << " " << c.handheld);
        const Decision seen = DecisionOf(LinkVariant::Desktop, c.start, c.stored, c.handheld);
        EXPECT_EQ(seen.answer, Frame(c.answer));
        // The decision holds for the whole run: the answer to TBL_NEXT repeats the one given to
        // the SyncInfo.
        EXPECT_EQ(seen.next, Frame(c.answer));
        EXPECT_EQ(seen.reKeys, c.reKeyed ? kAllTablesReKeyed : std::vector<std::string>{});
    }
}

TEST_F(LinkStateTest, NoUserForTheHandheldCancelsAndStoresNothing)
{
    data.startResult = -1;
    Feed(kTo27);
    // The ACK belongs to the link request; the SYNC_CANCEL is the answer to the SyncInfo.
    EXPECT_EQ(host.TakeSent(), Concat({Frame(ACK), Frame(SYNC_CANCEL)}));
    EXPECT_EQ(link.State(), START_REFUSED);
    // A table opened after the refusal is ignored and brings no answer, so the handheld cannot go
    // on with the run.
    Feed(Frame(0x17));
    EXPECT_EQ(host.TakeSent(), Bytes{});
    // RESEND still works here and returns the SyncInfo as it came, without a new time.
    Feed(Frame(RESEND));
    EXPECT_EQ(host.TakeSent(), Bytes(data.startInfo));
    Feed(Frame(PACK));
    EXPECT_EQ(link.State(), LINK_IDLE);
    EXPECT_EQ(host.status, "Quaylink has been canceld by user ...");
    // Neither the last sync time nor any table is touched. SyncEnd is called all the same, once
    // the PACK arrives.
    EXPECT_EQ(data.calls, (std::vector<std::string>{"SyncStart", "SyncEnd"}));
    EXPECT_TRUE(host.Has("action 5"));
    EXPECT_FALSE(host.runLock);
}

// The texts themselves are checked on the window (tidewell_run_test).
TEST_F(LinkStateTest, VersionMismatchShowsItsMessageAndEndsAtPack)
{
    std::vector<std::string> messages;
    // One version above the accepted 1 and one below it.
    for (const uint16_t version : {2, 0}) {
        SCOPED_TRACE(version);
        FakeHost rowHost;
        FakeData rowData;
        LinkStateMachine row(rowHost, rowData);
        rowHost.link = &row;
        const SyncInfo info = HandheldSyncInfo(version, kHandheldTime, "Ann", "SN-1");
        const std::vector<Bytes> units = {Frame(LINK_REQUEST), InfoBytes(info)};
        for (const Bytes &chunk : units)
            row.RxChar(chunk.data(), int(chunk.size()));
        // The first two are the broadcast and the action of the link's start, so the message is
        // the third.
        ASSERT_EQ(rowHost.events.size(), 3u);
        // Finding the text at position 0 means that the message starts with it; the rest depends
        // on the version.
        EXPECT_EQ(rowHost.events[2].rfind("message The version of ", 0), 0u) << rowHost.events[2];
        messages.push_back(rowHost.events[2]);
        EXPECT_EQ(rowHost.TakeSent(), Concat({Frame(ACK), Frame(SYNC_CANCEL)}));
        EXPECT_EQ(row.State(), VERSION_MISMATCH);
        const Bytes resend = Frame(RESEND), pack = Frame(PACK);
        row.RxChar(resend.data(), 2);
        // The SyncInfo goes back unchanged, with the handheld's own time.
        EXPECT_EQ(rowHost.TakeSent(), InfoBytes(info));
        row.RxChar(pack.data(), 2);
        EXPECT_EQ(row.State(), LINK_IDLE);
        EXPECT_EQ(rowHost.status, "Quaylink Abort dut to mismatch version.");
        // The version is checked before the store is started, so there is no SyncStart, only the
        // end at the PACK.
        EXPECT_EQ(rowData.calls, std::vector<std::string>{"SyncEnd"});
    }
    ASSERT_EQ(messages.size(), 2u);
    // A version that is too new and one that is too old must not show the same text.
    EXPECT_NE(messages[0], messages[1]);
}

TEST_F(LinkStateTest, ChunksAndTicksWhileTheMessageIsOpenWaitTheirTurn)
{
    // Both calls enter the machine while it is still showing the message: a RESEND, and more ticks
    // than a time-out needs.
    host.whileMessageShown = [this] {
        Feed(Frame(RESEND));
        Ticks(LinkStateMachine::TIME_OUT_LIMIT + 5);
    };
    Feed(Frame(LINK_REQUEST));
    host.TakeSent();
    const SyncInfo info = HandheldSyncInfo(2, kHandheldTime, "Ann", "SN-1");
    Feed(InfoBytes(info));
    // The cancel first, then the SyncInfo the RESEND asked for; no time-out.
    EXPECT_EQ(host.TakeSent(), Concat({Frame(SYNC_CANCEL), InfoBytes(info)}));
    // The ticks counted for nothing, or the run would have timed out and closed the port behind
    // the open message.
    EXPECT_EQ(link.State(), VERSION_MISMATCH);
    EXPECT_FALSE(host.Has("close port"));
    EXPECT_EQ(link.IdleSeconds(), 0);
}

TEST_F(LinkStateTest, SilenceInsideARecordAsksForItAgainAndStoresItOnce)
{
    Feed(kTo18);
    host.TakeSent();
    // Five of the record's eight bytes, and then silence.
    Feed(Filled(5, 0x01));
    Ticks(9);
    EXPECT_EQ(host.TakeSent(), Bytes{});
    // The tenth silent second asks for the record again; nine are not enough.
    Ticks(1);
    EXPECT_EQ(host.TakeSent(), Frame(RESEND));
    EXPECT_TRUE(host.Traced("Ask resend..."));
    // The whole record comes again, and the five bytes received before must be dropped. Kept, they
    // would be joined to the new ones and the stored block would not match.
    const Bytes record = {1, 2, 3, 4, 5, 6, 7, 8};
    Feed(record);
    EXPECT_EQ(host.TakeSent(), Frame(ACK));
    EXPECT_EQ(link.State(), WAIT_EDIT);
    ASSERT_EQ(data.stored.size(), 1u);
    EXPECT_EQ(data.stored[0], record);
}

TEST_F(LinkStateTest, SilenceOutsideARecordAsksForNothing)
{
    Feed(kTo16);
    host.TakeSent();
    // Twice the time after which a record is asked for again. The machine waits for a command
    // here, with no record begun, so it sends nothing.
    Ticks(20);
    EXPECT_EQ(host.TakeSent(), Bytes{});
    EXPECT_EQ(link.State(), WAIT_EDIT);
}

TEST_F(LinkStateTest, SixtySilentSecondsAbandonTheRun)
{
    // Here the record's length is known but none of its bytes have come, and that is enough for
    // the RESENDs.
    Feed(kTo22);
    host.TakeSent();
    host.events.clear();
    // One second short of the limit the run still waits, although five RESENDs have gone
    // unanswered.
    Ticks(LinkStateMachine::TIME_OUT_LIMIT - 1);
    EXPECT_EQ(link.State(), WAIT_NEW_RECORD);
    Ticks(1);
    EXPECT_EQ(link.State(), LINK_IDLE);
    // Nothing but the resends of the 10th to the 50th second.
    EXPECT_EQ(host.TakeSent(),
              Concat({Frame(RESEND), Frame(RESEND), Frame(RESEND), Frame(RESEND), Frame(RESEND)}));
    // The events were cleared before the ticks, so this is what giving up a run does and in which
    // order: the port is closed last.
    EXPECT_EQ(host.events, (std::vector<std::string>{"action 2", "broadcast " + std::string(MsgSyncOK),
                                                     "broadcast " + std::string(MsgSyncStopped), "close port"}));
    EXPECT_EQ(host.status, "Quaylink Timeout.");
    EXPECT_TRUE(host.Traced("Quaylink Time Out, return to base."));
    EXPECT_EQ(data.calls.back(), "SyncEnd");
    EXPECT_FALSE(host.runLock);
    EXPECT_FALSE(host.connectTimer);
}

TEST_F(LinkStateTest, AChunkSetsTheSilenceBackToZero)
{
    Feed(kTo16);
    Ticks(59);
    // Even an empty chunk counts as a sign of life. With 59 seconds on each side of it, 118 silent
    // seconds in all, the run does not end.
    Feed(Bytes{});
    EXPECT_EQ(link.IdleSeconds(), 0);
    Ticks(59);
    EXPECT_EQ(link.State(), WAIT_EDIT);
}

TEST_F(LinkStateTest, RecordThePcCannotStoreIsNotAcknowledged)
{
    // The ACK would tell the handheld that its change has arrived. Without it the change must stay
    // unanswered, and the run ends.
    data.setResult = -1;
    Feed(kTo18);
    host.TakeSent();
    Feed(Filled(8));
    EXPECT_EQ(host.TakeSent(), Bytes{});
    EXPECT_EQ(link.State(), LINK_IDLE);
    EXPECT_TRUE(host.Has("close port"));
    EXPECT_TRUE(host.Traced("NOTE: the handheld's change could not be stored"));
}

TEST_F(LinkStateTest, DamagedRecordIsAcknowledgedAndTheRunGoesOn)
{
    // A damaged record is not a failure of the store: it is acknowledged like a stored one, and
    // the next may follow.
    data.setResult = 0;
    Feed(kTo18);
    host.TakeSent();
    Feed(Filled(8));
    EXPECT_EQ(host.TakeSent(), Frame(ACK));
    EXPECT_EQ(link.State(), WAIT_EDIT);
}

TEST_F(LinkStateTest, FailedReadsOfThePcSideAbandonTheRun)
{
    // The first case fails at the first read, when NEW_TBL_END starts the PC's turn. In the
    // second, three ACKs bring the begin, the length and the record; the fourth has the record
    // taken off the change log, and that call fails.
    const struct {
        const char *name;
        int get, ok;
        std::vector<Bytes> extra;
    } cases[] = {
        {"read", -1, 1, {}},
        {"acknowledge", 0, -1, {Frame(ACK), Frame(ACK), Frame(ACK), Frame(ACK)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost rowHost;
        FakeData rowData;
        rowData.getResult = c.get;
        rowData.okResult = c.ok;
        rowData.pc[EDITED_TABLE].push_back(kPcEdited);
        LinkStateMachine row(rowHost, rowData);
        rowHost.link = &row;
        for (const Bytes &chunk : Then(kToPcTurn, {}))
            row.RxChar(chunk.data(), int(chunk.size()));
        for (const Bytes &chunk : c.extra)
            row.RxChar(chunk.data(), int(chunk.size()));
        EXPECT_EQ(row.State(), LINK_IDLE);
        EXPECT_TRUE(rowHost.Has("close port"));
    }
}

TEST_F(LinkStateTest, UnitsInOddChunks)
{
    // A frame split over two chunks; a SyncInfo in chunks of 10, 40 and 12.
    Feed({Bytes{SYNC_FRAME_BYTE}, Bytes{LINK_REQUEST}});
    EXPECT_EQ(link.State(), WAIT_SYNC_INFO);
    // 62 bytes in all. After 10 and after 50 the SyncInfo is not complete, so the machine goes on
    // waiting and traces it.
    const Bytes info = InfoBytes(kInfo);
    Feed({Bytes(info.begin(), info.begin() + 10), Bytes(info.begin() + 10, info.begin() + 50)});
    EXPECT_TRUE(host.Traced("Wait for packetLen..."));
    Feed(Bytes(info.begin() + 50, info.end()));
    EXPECT_EQ(link.State(), WAIT_TABLE);
    // The data layer gets the parts joined in their order, not the last chunk alone.
    EXPECT_EQ(data.startInfo, info);
    // Two frames in one chunk: only the first counts.
    host.TakeSent();
    // Had both frames counted, the state would be WAIT_NEW and two ACKs would have gone out.
    Feed(Concat({Frame(0x17), Frame(EDIT_TBL_END)}));
    EXPECT_EQ(link.State(), WAIT_EDIT);
    EXPECT_EQ(host.TakeSent(), Frame(ACK));
}

TEST_F(LinkStateTest, HandheldCancelAfterThePcsTurn)
{
    Feed(kTo13);
    // Cleared so that the list below holds only what the cancel does. The table had already been
    // exchanged, which is why the log gets its succeed line in a cancelled run.
    host.events.clear();
    Feed(Frame(SYNC_CANCEL));
    EXPECT_EQ(host.events, (std::vector<std::string>{"log 1 Quaylink succeed!!\n",
                                                     "broadcast " + std::string(MsgSyncStopped), "action 2",
                                                     "action 5"}));
    EXPECT_EQ(host.status, "Quaylink has been canceld by user ...");
    EXPECT_EQ(data.calls.back(), "SyncEnd");
}

TEST_F(LinkStateTest, ManyNewRecordsAddTraceLines)
{
    Feed(kTo20);
    // Each record takes three units, and each length passes through a 100 ms pause that the fake
    // ends at once.
    for (int record = 1; record <= 159; ++record)
        Feed({Frame(NEW_TBL_BEGIN), Length(8), Filled(8)});
    EXPECT_EQ(link.NewRecordCount(), 159);
    EXPECT_TRUE(host.Traced("159 th record get OK..."));
    EXPECT_TRUE(host.Traced("Length coming"));
    EXPECT_TRUE(host.Traced("record length :8 "));
    EXPECT_TRUE(host.Traced("now calling SyncSetToPC"));
    EXPECT_TRUE(host.Traced("SyncSetToPC OK..."));
    // The extra lines come only for a few of the 159 records: the one around the store call a
    // single time, "Length coming" 8 times. The counts keep them from spreading to each record.
    EXPECT_EQ(std::count(host.traces.begin(), host.traces.end(), "now calling SyncSetToPC"), 1);
    EXPECT_EQ(std::count(host.traces.begin(), host.traces.end(), "Length coming"), 8);
}

TEST_F(LinkStateTest, ALinkRequestEmptiesTheTrace)
{
    // Half a frame leaves a trace line. The second half completes the link request, which clears
    // the trace before its own line is written.
    Feed(Bytes{SYNC_FRAME_BYTE});
    EXPECT_TRUE(host.Traced("packet Length = 1"));
    Feed(Bytes{LINK_REQUEST});
    EXPECT_FALSE(host.Traced("packet Length = 1"));
    EXPECT_TRUE(host.Traced("LINK_REQUEST ACK"));
}

// Whole runs through the machine alone, every call it makes of the window
// and of the data layer in order (the bytes it sends among them), against
// the recording of the same runs made from an earlier build of the machine
// (tests/data/link_run_journal.txt): a run of both sides' changes with a
// full exchange, a RESEND of each kind, silence inside a record, many new
// records and a table the handheld could not open; a run that times out; a
// version mismatch; a link request while the desktop is busy.
TEST_F(LinkStateTest, WholeRunsAskWhatTheyAskedBefore)
{
    // One journal for both fakes, so the order between a call to the window and one to the data
    // layer is checked as well.
    Journal journal;
    host.journal = &journal;
    data.journal = &journal;
    data.pc[DELETED_TABLE] = {kPcDeleted};
    data.pc[EDITED_TABLE] = {kPcEdited, Filled(10, 0xEF)};
    data.pc[NEW_TABLE] = {kPcNew};
    // The time 0 makes the run re-key the tables, so those calls are in the recording too.
    const SyncInfo neverSynced = HandheldSyncInfo(1, 0, "Ann", "SN-1");
    const Bytes info = InfoBytes(neverSynced);

    Feed({Bytes{SYNC_FRAME_BYTE}, Bytes{LINK_REQUEST_HIGH_SPEED}});
    Feed({Bytes(info.begin(), info.begin() + 10), Bytes(info.begin() + 10, info.end())});
    Feed({Frame(0x16), Length(10), Filled(10), Frame(DELETED_TBL_END), Frame(EDIT_TBL_BEGIN), Length(8)});
    // Three bytes of an 8-byte record, then silence as long as the resend interval. The whole
    // record follows with another filler, so the journal shows which bytes were stored.
    Feed(Filled(3));
    Ticks(LinkStateMachine::RESEND_INTERVAL);
    Feed({Filled(8, 0x12), Frame(EDIT_TBL_END), Frame(NEW_TBL_BEGIN), Length(8), Filled(8, 0x22), Frame(NEW_TBL_END)});
    // The PC's deletions, two edited records (the first asked for again),
    // one new record.
    Feed({Frame(ACK), Frame(ACK), Frame(ACK), Frame(RESEND), Frame(ACK), Frame(ACK), Frame(ACK), Frame(RESEND),
          Frame(ACK), Frame(ACK), Frame(ACK), Frame(ACK), Frame(ACK), Frame(ACK), Frame(ACK), Frame(ACK),
          Frame(ACK), Frame(TBL_NEXT)});
    // 0x67 opens table 6 without deletions, and its edited records end at once, ready for the many
    // new ones.
    Feed({Frame(0x67), Frame(EDIT_TBL_END)});
    // Switched off while 155 records pass, to keep the recording short. The machine itself goes on
    // as before.
    host.journal = data.journal = nullptr;
    for (int record = 1; record <= 155; ++record)
        Feed({Frame(NEW_TBL_BEGIN), Length(6), Filled(6)});
    host.journal = &journal;
    data.journal = &journal;
    // The filler is the record's number, so the four records can be told apart in the journal: the
    // first is filled with 9C, 156.
    for (int record = 156; record <= 159; ++record)
        Feed({Frame(NEW_TBL_BEGIN), Length(6), Filled(6, uint8_t(record))});
    // 0x2D is table 2 with AP_INIT_FAIL, the table the handheld could not open. TBL_NEXT then
    // brings the PC's NEW_TBL_END, and the two PACKs, with a RESEND between them, close the run.
    Feed({Frame(NEW_TBL_END), Frame(ACK), Frame(ACK), Frame(TBL_NEXT), Frame(0x2D), Frame(TBL_NEXT), Frame(PACK),
          Frame(RESEND), Frame(PACK)});

    // A line of the test's own, not of a fake. The recording holds these lines too, so their
    // wording is part of the comparison.
    journal.push_back("-- a run that times out");
    Feed({Frame(LINK_REQUEST), InfoBytes(kInfo), Frame(0x17)});
    Ticks(LinkStateMachine::TIME_OUT_LIMIT);

    journal.push_back("-- a version mismatch");
    Feed({Frame(LINK_REQUEST), InfoBytes(HandheldSyncInfo(2, kHandheldTime, "Ann", "SN-1")), Frame(RESEND),
          Frame(PACK)});

    journal.push_back("-- the desktop busy");
    host.desktopIdle = false;
    Feed(Frame(LINK_REQUEST));

    std::string text;
    for (const std::string &line : journal)
        text += line + "\n";
    // The recording needs bare newlines, as it is read unchanged. A deliberate change to the order
    // or wording of any recorded call needs a new recording along with it.
    EXPECT_EQ(text, ReadFile(std::filesystem::path(TIDEWELL_TEST_DATA) / "link_run_journal.txt"));
}

TEST_F(LinkStateTest, WindowClosingLetsTheRunGo)
{
    Feed(kTo27);
    EXPECT_TRUE(host.runLock);
    // Closing in the middle of a run has to release the run lock and end the store's run, since no
    // further unit will do it.
    link.FormClose();
    EXPECT_FALSE(host.runLock);
    EXPECT_EQ(data.calls.back(), "SyncEnd");
}

// The Outlook program's machine.

TEST_F(OutlookLinkTest, TheLinkRequestAsksTheStoreAndReadsTheLastSyncAtOnce)
{
    data.linkRequestTrace = "Call fMyGetOutlook";
    // The Desktop variant refuses a link in this case; the Outlook one does not look at it and
    // acknowledges.
    host.desktopIdle = false;
    Feed(Frame(LINK_REQUEST));
    EXPECT_EQ(host.TakeSent(), Frame(ACK));
    EXPECT_EQ(link.State(), WAIT_SYNC_INFO);
    EXPECT_EQ(data.linkRequests, 1);
    // The time is read at the link request, before the start has given a folder, so the folder is
    // empty in the call.
    EXPECT_EQ(data.calls, std::vector<std::string>{"ReadLastSyncTime "});
    EXPECT_TRUE(host.Traced("Call fMyGetOutlook"));
    EXPECT_TRUE(host.Traced("PC sync total: 5000"));
    EXPECT_EQ(host.events, std::vector<std::string>{"broadcast " + std::string(MsgSyncStarted)});
    EXPECT_TRUE(host.connectTimer);
    EXPECT_TRUE(host.animation);
    EXPECT_EQ(host.baudRate, 1);

    Feed(InfoBytes(kInfo));
    EXPECT_EQ(host.TakeSent(), Frame(UNIT_ID_ACK));
    // The time read at the link request is used for the decision; it is not read again after the
    // start.
    EXPECT_EQ(data.calls, (std::vector<std::string>{"ReadLastSyncTime ", "SyncStart"}));
    EXPECT_FALSE(host.runLock);
    EXPECT_TRUE(host.connectTimer) << "the timer keeps running through the start";
    EXPECT_FALSE(host.Has("action 1")) << "the animation shows the panel";
}

TEST_F(OutlookLinkTest, HighSpeedRequestSwitchesLater)
{
    Feed(Frame(LINK_REQUEST_HIGH_SPEED));
    EXPECT_EQ(host.TakeSent(), Frame(ACK));
    EXPECT_EQ(host.baudRate, 0);
    EXPECT_TRUE(host.Has("action 3"));
}

// The answer to the SyncInfo and to TBL_NEXT, and the tables re-keyed, by
// the start's result, the time read at the link request and the handheld's.
// What the store gives for a re-key is not looked at.
TEST_F(OutlookLinkTest, SendAllDecision)
{
    // The same six cases as for the Desktop variant, with other codes for the first answer:
    // UNIT_ID_ACK for ACK and SEND_ALL_REQUEST for SEND_ALL. TBL_NEXT is answered with the plain
    // codes.
    const struct {
        int start;
        int32_t stored;
        int32_t handheld;
        uint8_t answer, next;
        bool reKeyed;
    } cases[] = {
        {0, kStoredTime, kHandheldTime, UNIT_ID_ACK, ACK, false},
        {1, kStoredTime, kHandheldTime, SEND_ALL_REQUEST, SEND_ALL, false},
        {0, 0, kHandheldTime, SEND_ALL_REQUEST, SEND_ALL, false},
        {0, kStoredTime, 0, UNIT_ID_ACK, ACK, true},
        {1, 0, 0, SEND_ALL_REQUEST, SEND_ALL, true},
        {2, kStoredTime, kHandheldTime, UNIT_ID_ACK, ACK, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.stored << " " << c.handheld);
        // The last argument makes re-keying table 2 fail. The expected lists still hold all six
        // tables, so the failure must not stop the run.
        const Decision seen = DecisionOf(LinkVariant::Outlook, c.start, c.stored, c.handheld, 2);
        EXPECT_EQ(seen.answer, Frame(c.answer));
        EXPECT_EQ(seen.next, Frame(c.next));
        EXPECT_EQ(seen.reKeys, c.reKeyed ? kAllTablesReKeyed : std::vector<std::string>{});
    }
}

// While the store starts or re-keys, each tick keeps the handheld waiting
// and counts nothing; a chunk that comes meanwhile waits its turn.
TEST_F(OutlookLinkTest, ASlowStoreKeepsTheHandheldWaiting)
{
    Feed(Frame(LINK_REQUEST));
    host.TakeSent();
    // Called from inside SyncStart, so the machine is entered again while it waits for the store.
    // The ticks would be more than enough for a time-out if they counted.
    data.whileStarting = [this] {
        EXPECT_TRUE(link.Busy());
        Ticks(LinkStateMachine::TIME_OUT_LIMIT + 10);
        // The opening of table 1 arrives too early. It has to be kept and answered only after the
        // SyncInfo's own answer.
        Feed(Frame(0x17));
    };
    // The handheld's time 0 has six tables re-keyed, so two ticks each make twelve more PC_BUSY
    // frames.
    data.whileSendingAll = [this] { Ticks(2); };
    Feed(InfoBytes(HandheldSyncInfo(1, 0, "Ann", "SN-1")));
    Bytes expected;
    for (int i = 0; i < LinkStateMachine::TIME_OUT_LIMIT + 10; ++i)
        expected = Concat({expected, Frame(PC_BUSY)});
    for (int i = 0; i < 2 * 6; ++i)
        expected = Concat({expected, Frame(PC_BUSY)});
    // Only after the last PC_BUSY come the answer to the SyncInfo and then the ACK to the table
    // opened meanwhile.
    expected = Concat({expected, Frame(UNIT_ID_ACK), Frame(ACK)});
    EXPECT_EQ(host.TakeSent(), expected);
    EXPECT_EQ(link.State(), WAIT_EDIT);
    EXPECT_FALSE(link.Busy());
    EXPECT_EQ(link.IdleSeconds(), 0);
    // Once the store is done the silence counts again.
    Ticks(LinkStateMachine::TIME_OUT_LIMIT);
    EXPECT_EQ(link.State(), LINK_IDLE);
    EXPECT_EQ(host.TakeSent(), Bytes{});
}

TEST_F(OutlookLinkTest, AStoreThatCannotBeReachedEndsTheRunUnanswered)
{
    // Unlike -1, which refuses the handheld with a SYNC_CANCEL, -2 brings no answer.
    data.startResult = -2;
    Feed(Frame(LINK_REQUEST));
    host.TakeSent();
    host.events.clear();
    Feed(InfoBytes(kInfo));
    EXPECT_EQ(host.TakeSent(), Bytes{});
    EXPECT_EQ(link.State(), RUN_ENDED);
    EXPECT_TRUE(host.Traced("syncstart return -2, terminating..."));
    // The start did not succeed, so there is no run in the store to end.
    EXPECT_EQ(data.calls, (std::vector<std::string>{"ReadLastSyncTime ", "SyncStart"})) << "no SyncEnd";
    EXPECT_EQ(host.events, (std::vector<std::string>{"action 2", "broadcast " + std::string(MsgSyncStopped),
                                                     "broadcast " + std::string(MsgSyncOK), "action 5"}));
    EXPECT_EQ(host.status, " ");
    EXPECT_FALSE(host.connectTimer);
    EXPECT_FALSE(host.animation);
    // Deaf until the port has closed.
    Feed(Frame(LINK_REQUEST));
    EXPECT_EQ(host.TakeSent(), Bytes{});
    // The end of the run leaves the machine in RUN_ENDED, where even a link request is ignored.
    // Only the report that the port has closed takes it back to idle.
    link.PortClosed();
    EXPECT_EQ(link.State(), LINK_IDLE);
    Feed(Frame(LINK_REQUEST));
    EXPECT_EQ(host.TakeSent(), Frame(ACK));
    // The second link request asks the store afresh; nothing is carried over from the failed run.
    EXPECT_EQ(data.linkRequests, 2);
}

TEST_F(OutlookLinkTest, TheSecondPackEndsTheStoresRunThenThePortCloses)
{
    Feed(kTo47);
    // The run up to here has left its own events and calls; without clearing them the lists below
    // would not show the second PACK alone.
    host.events.clear();
    data.calls.clear();
    Feed(Frame(PACK));
    EXPECT_EQ(link.State(), RUN_ENDED);
    EXPECT_EQ(data.calls, std::vector<std::string>{"SyncEnd"});
    EXPECT_EQ(host.events, (std::vector<std::string>{"controls back", "broadcast " + std::string(MsgSyncStopped),
                                                     "action 2", "broadcast " + std::string(MsgSyncOK),
                                                     "action 5"}));
    EXPECT_EQ(host.status, "Quaylink Complete!!!");
    EXPECT_TRUE(host.Traced("bNeedSendAll = false"));
    EXPECT_FALSE(host.connectTimer);
    EXPECT_FALSE(host.animation);
    // Closing the window after the end must not call SyncEnd a second time.
    link.FormClose();
    EXPECT_EQ(data.calls, std::vector<std::string>{"SyncEnd"}) << "an ended run is not ended again";
}

// The store's run is ended at the PACK even when it never started.
TEST_F(OutlookLinkTest, ARefusedVersionEndsAtPackWithTheStoresEnd)
{
    Feed({Frame(LINK_REQUEST), InfoBytes(HandheldSyncInfo(2, kHandheldTime, "Ann", "SN-1"))});
    EXPECT_EQ(host.TakeSent(), Concat({Frame(ACK), Frame(SYNC_CANCEL)}));
    EXPECT_EQ(link.State(), VERSION_MISMATCH);
    Feed(Frame(PACK));
    EXPECT_EQ(link.State(), RUN_ENDED);
    // No SyncStart: the version is refused before it. The last sync time was already read at the
    // link request.
    EXPECT_EQ(data.calls, (std::vector<std::string>{"ReadLastSyncTime ", "SyncEnd"}));
    EXPECT_EQ(host.status, "Quaylink Abort dut to mismatch version.");
    EXPECT_FALSE(host.Has("controls back"));
}

TEST_F(OutlookLinkTest, HandheldCancelEndsTheRunAndThePortCloses)
{
    Feed(kTo13);
    host.events.clear();
    Feed(Frame(SYNC_CANCEL));
    EXPECT_EQ(link.State(), RUN_ENDED);
    // The Desktop variant's list with one entry more: MsgSyncOK goes out before the final action.
    EXPECT_EQ(host.events, (std::vector<std::string>{"log 1 Quaylink succeed!!\n",
                                                     "broadcast " + std::string(MsgSyncStopped), "action 2",
                                                     "broadcast " + std::string(MsgSyncOK), "action 5"}));
    EXPECT_EQ(data.calls.back(), "SyncEnd");
    EXPECT_EQ(host.status, "Quaylink has been canceld by user ...");
    EXPECT_TRUE(host.Traced("User Cancel, let's quit"));
}

// 60 silent seconds: the store's run ends when it began, the port closes at
// once, and both messages go out.
TEST_F(OutlookLinkTest, SixtySilentSecondsEndTheRun)
{
    // In the first case the store was asked nothing but the link request's questions, so no
    // SyncEnd may follow. In the second the start has succeeded, and the store's run has to be
    // ended.
    const struct {
        const char *name;
        std::vector<Bytes> path;
        bool started;
    } cases[] = {{"before the SyncInfo", kTo25, false}, {"in a table", kTo16, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost rowHost;
        FakeData rowData;
        LinkStateMachine row(rowHost, rowData, LinkVariant::Outlook);
        rowHost.link = &row;
        for (const Bytes &chunk : c.path)
            row.RxChar(chunk.data(), int(chunk.size()));
        rowHost.events.clear();
        rowData.calls.clear();
        for (int i = 0; i < LinkStateMachine::TIME_OUT_LIMIT; ++i)
            row.ConnectTimerTimer();
        EXPECT_EQ(row.State(), LINK_IDLE);
        EXPECT_EQ(rowData.calls, c.started ? std::vector<std::string>{"SyncEnd"} : std::vector<std::string>{});
        // The same events in both cases: what the window is told does not depend on whether the
        // store had begun.
        EXPECT_EQ(rowHost.events, (std::vector<std::string>{"broadcast " + std::string(MsgSyncStopped), "action 2",
                                                            "broadcast " + std::string(MsgSyncOK), "close port"}));
        EXPECT_EQ(rowHost.status, "Quaylink Timeout.");
        EXPECT_FALSE(rowHost.connectTimer);
    }
}

// What the store fails at ends the run unanswered, so the handheld keeps
// what it sent and the PC's rows stay; Quaylink.log and the status bar name
// the table and what failed.
TEST_F(OutlookLinkTest, WhatTheStoreFailsAtEndsTheRunUnansweredAndNamed)
{
    // Each row fails one kind of call and gives the unit that reaches it. The record's last byte
    // brings the store call, NEW_TBL_END the first read of the PC's changes, and the fourth ACK of
    // the PC's turn the removal of the record just sent.
    const struct {
        const char *name;
        int set, get, ok;
        std::vector<Bytes> path;
        Bytes last;
        const char *what;
    } cases[] = {
        {"a new record", -1, 0, 1, kTo22, Filled(8), "the handheld's change could not be stored"},
        {"the PC's deletions", 1, -1, 1, kTo20, Frame(NEW_TBL_END), "the PC's deletions could not be read"},
        {"the PC's record taken", 1, 0, -1, Then(kToPcTurn, {Frame(ACK), Frame(ACK), Frame(ACK)}), Frame(ACK),
         "the change log could not be updated"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost rowHost;
        FakeData rowData;
        rowData.setResult = c.set;
        rowData.getResult = c.get;
        rowData.okResult = c.ok;
        // Needed by the third row only; the other two fail before an edited record is read.
        rowData.pc[EDITED_TABLE].push_back(kPcEdited);
        LinkStateMachine row(rowHost, rowData, LinkVariant::Outlook);
        rowHost.link = &row;
        for (const Bytes &chunk : c.path)
            row.RxChar(chunk.data(), int(chunk.size()));
        rowHost.TakeSent();
        rowHost.events.clear();
        row.RxChar(c.last.data(), int(c.last.size()));
        EXPECT_EQ(rowHost.TakeSent(), Bytes{});
        EXPECT_EQ(row.State(), LINK_IDLE);
        // The failure is logged first, then the run is ended. The text is the same in the log, the
        // status and the trace, and the latter two also name the table, NOTE.
        EXPECT_EQ(rowHost.events, (std::vector<std::string>{"log 1 " + std::string(c.what),
                                                            "broadcast " + std::string(MsgSyncStopped), "action 2",
                                                            "broadcast " + std::string(MsgSyncOK), "close port"}));
        EXPECT_EQ(rowHost.status, "Quaylink Failed: NOTE " + std::string(c.what));
        EXPECT_TRUE(rowHost.Traced("NOTE: " + std::string(c.what)));
        EXPECT_EQ(rowData.calls.back(), "SyncEnd");
        EXPECT_FALSE(rowHost.connectTimer);
    }
}

// The window closes while the store is still starting: the start's answer
// goes nowhere, and the store's run is ended after it.
TEST_F(OutlookLinkTest, ClosingDuringTheStartEndsTheRunAfterIt)
{
    Feed(Frame(LINK_REQUEST));
    host.TakeSent();
    host.events.clear();
    // The window closes inside SyncStart. The machine cannot end the store's run at that moment
    // and has to remember it until the call returns.
    data.whileStarting = [this] { link.FormClose(); };
    Feed(InfoBytes(kInfo));
    EXPECT_EQ(host.TakeSent(), Bytes{});
    EXPECT_EQ(link.State(), RUN_ENDED);
    // SyncEnd comes after SyncStart and exactly once, although the start itself succeeded and
    // would otherwise have led to an answer.
    EXPECT_EQ(data.calls, (std::vector<std::string>{"ReadLastSyncTime ", "SyncStart", "SyncEnd"}));
    EXPECT_EQ(host.events, (std::vector<std::string>{"broadcast " + std::string(MsgSyncStopped),
                                                     "broadcast " + std::string(MsgSyncOK)}));
    EXPECT_TRUE(host.waits.empty()) << "no pause after a start that returned to nothing";
}

TEST_F(OutlookLinkTest, ClosingBetweenRunsEndsNothing)
{
    // The first close comes before any run. A whole run afterwards must still work, which the next
    // two lines feed to its second PACK.
    link.FormClose();
    Feed(kTo16);
    Feed({Frame(EDIT_TBL_END), Frame(NEW_TBL_END), Frame(ACK), Frame(ACK), Frame(PACK), Frame(PACK)});
    data.calls.clear();
    host.events.clear();
    // The second close comes after the run has ended by itself, so neither the store nor the
    // window may hear of it again.
    link.FormClose();
    EXPECT_TRUE(data.calls.empty());
    EXPECT_TRUE(host.events.empty());
}

// A port opened again in the middle of a run ends it as every end does.
TEST_F(OutlookLinkTest, OpeningThePortAgainEndsARun)
{
    Feed(kTo16);
    host.events.clear();
    data.calls.clear();
    link.PortOpened();
    // Idle and not RUN_ENDED: the port is open again, so the next link request has to be taken.
    EXPECT_EQ(link.State(), LINK_IDLE);
    EXPECT_EQ(data.calls, std::vector<std::string>{"SyncEnd"});
    EXPECT_EQ(host.events, (std::vector<std::string>{"broadcast " + std::string(MsgSyncStopped),
                                                     "broadcast " + std::string(MsgSyncOK)}));
}

// The opening frame is handled first, then logged; RESEND and other
// commands leave the handheld to open the table; the succeed line goes to
// the log once per frame, however it comes.
TEST_F(OutlookLinkTest, TablesOpenAndCloseAsTheOutlookProgramLogsThem)
{
    Feed(kTo27);
    host.events.clear();
    // 0x4A is table 4 with RESEND. The table number is taken and logged, but the machine stays in
    // WAIT_TABLE, so the 0x17 that follows can open table 1.
    Feed(Frame(0x4A));
    EXPECT_FALSE(host.Traced("PDA ask resend..."));
    EXPECT_EQ(link.Table(), 4u);
    Feed(Frame(0x17));
    EXPECT_EQ(host.events, (std::vector<std::string>{"log 4 begin to sync...", "log 1 begin to sync..."}));
    Feed({Frame(EDIT_TBL_END), Frame(NEW_TBL_END), Frame(ACK), Frame(ACK)});
    host.events.clear();
    // The frame comes in two chunks. The succeed line may be written only when the frame is
    // complete, not once for each chunk.
    Feed({Bytes{SYNC_FRAME_BYTE}, Bytes{TBL_NEXT}});
    EXPECT_EQ(host.events, std::vector<std::string>{"log 1 Quaylink succeed!!\n"});
    EXPECT_EQ(link.State(), WAIT_TABLE);
}

// The Outlook program's own trace lines around the records of both sides.
TEST_F(OutlookLinkTest, RecordsLeaveTheirTraces)
{
    data.pc[EDITED_TABLE].push_back(kPcEdited);
    Feed(kTo17);
    Feed(Length(8));
    host.traces.clear();
    // The traces give the bytes collected so far, not the size of the chunk: 3 after the first, 8
    // after the second. The record is handled only then.
    Feed(Filled(3));
    Feed(Filled(5));
    EXPECT_EQ(host.traces, (std::vector<std::string>{"Record Length = 8", "packet Length = 3", "Record Length = 8",
                                                     "packet Length = 8", "Clear Buffer...",
                                                     "Handle Edited record...OK"}));
    Feed({Frame(EDIT_TBL_END), Frame(NEW_TBL_BEGIN), Length(6)});
    host.traces.clear();
    Feed(Filled(2));
    Feed(Filled(4));
    EXPECT_EQ(host.traces, (std::vector<std::string>{"need length : 6", "Got length : 2", "need length : 6",
                                                     "Got length : 6", "Clear Buffer...", "Handle NEW record...OK"}));
    EXPECT_EQ(link.NewRecordCount(), 0) << "no count of new records";
    host.traces.clear();
    // The three ACKs answer DELETED_TBL_END, the begin and the length, so the last thing sent is
    // the 6-byte edited record.
    Feed({Frame(NEW_TBL_END), Frame(ACK), Frame(ACK), Frame(ACK)});
    EXPECT_TRUE(host.Traced("Cominge length is 2"));
    EXPECT_TRUE(host.Traced("6 bytes has been sent"));
    host.traces.clear();
    // The ACK of the record takes it off the change log. No other edited record waits, so
    // EDIT_TBL_END follows at once.
    Feed(Frame(ACK));
    EXPECT_EQ(host.traces, (std::vector<std::string>{"Call fMySyncGetOK, EDITED_TABLE", "Clear Buffer...",
                                                     "EDIT_TBL_END sent"}));
}

TEST_F(OutlookLinkTest, TheBannerTakesTheHostsTableNames)
{
    // FakeHost leaves TableName to its base class, which is what the other tests use. Only this
    // host gives names of its own.
    struct NamingHost : FakeHost {
        std::string TableName(unsigned table) override { return "table " + std::to_string(table); }
    } namingHost;
    // The fixture's machine is tied to the fixture's host, so the test needs one of its own; the
    // data layer can be shared.
    LinkStateMachine outlook(namingHost, data, LinkVariant::Outlook);
    namingHost.link = &outlook;
    for (const Bytes &chunk : Then(kTo27, {Frame(0x66)}))
        outlook.RxChar(chunk.data(), int(chunk.size()));
    EXPECT_TRUE(namingHost.Traced("Now syncing table 6"));
}

} // namespace
