/*
 * Runs the PC's side of a sync with the handheld, one state at a time. Chunks from the port queue
 * in m_pending, m_rx assembles them into the unit that m_state expects, and the state's handler
 * calls m_data, answers through m_send and enters the next state. A table goes through the
 * handheld's deletions, edited and new records, then the PC's in the same order; TBL_NEXT opens
 * another table and PACK closes the run. m_handling marks work in progress, so that calls nested
 * in it only queue their bytes. Outlook() picks between two variants that differ in starting,
 * ending and tracing a run.
 */
#include "sync/LinkStateMachine.h"

#include "Pim/Data/ModifyLog.h"
#include "sync/SyncMessages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Pauses that keep the handheld's pace: after the ACK of a new record's
// length, and between SyncStart and the answer to the SyncInfo.
const auto kNewRecordPause = 100ms;
const auto kStartPause = 200ms;

// Above these counts of new records more trace lines appear per record.
const long kLengthTraceFrom = 150;
const long kDetailTraceFrom = 157;

const char kVersionTooNew[] =
    "The version of Zelkor Desktop is too old, please do upgrade or Quaylink can not proceed.";
const char kVersionTooOld[] = "The version of PDA's apps is too old, please do upgrade or Quaylink can not proceed.";

std::string Format(const char *format, ...)
{
    // Longer text is cut to 255 characters; vsnprintf still ends it with a NUL.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string TableName(unsigned table)
{
    return std::string(SyncTableName(table));
}

const char kClearBuffer[] = "Clear Buffer...";

// The commands that may share an opening frame with a table number. The desktop variant gives up
// the run on any other.
bool IsTableCommand(uint8_t command)
{
    return command == DELETED_TBL_BEGIN || command == DELETED_TBL_END || command == RESEND ||
           command == AP_INIT_FAIL;
}

} // namespace

// The PC's edited records, then its new ones, go the same way: the ACK of
// the frame before them (waitFrom) or of the last record sent asks for the
// next record, which goes as begin frame, length and bytes, each after the
// handheld's ACK; no record left ends the kind with its end frame.
struct LinkStateMachine::PcRecordPath {
    uint32_t kind;
    // The end state of the kind before: its ACK asks for the first record here, and there is
    // nothing yet to acknowledge in the change log.
    LinkState waitFrom;
    uint8_t begin, end;
    LinkState beginSent, lengthSent, recordSent, endSent;
    const char *beginTrace, *lengthTrace, *recordTrace, *endTrace, *resendTrace;
    // By LinkVariant.
    const char *acknowledgedTrace[2];
};

namespace {

const LinkStateMachine::PcRecordPath kPcEdited = {
    EDITED_TABLE, PC_DELETED_END_SENT, EDIT_TBL_BEGIN, EDIT_TBL_END,
    PC_EDIT_BEGIN_SENT, PC_EDIT_LENGTH_SENT, PC_EDIT_SENT, PC_EDIT_END_SENT,
    "EDIT_TBL_BEGIN sent", "Edited record length sent", "STATE_EDIT_REC_CONT_SENT", "EDIT_TBL_END sent",
    "Edit record has been resent", {"Call SyncGetOK, EDITED_TABLE", "Call fMySyncGetOK, EDITED_TABLE"}};
// Its waitFrom is the endSent of kPcEdited, which chains the two kinds: the ACK of EDIT_TBL_END
// asks for the first new record.
const LinkStateMachine::PcRecordPath kPcNew = {
    NEW_TABLE, PC_EDIT_END_SENT, NEW_TBL_BEGIN, NEW_TBL_END,
    PC_NEW_BEGIN_SENT, PC_NEW_LENGTH_SENT, PC_NEW_SENT, PC_NEW_END_SENT,
    "STATE_NEW_TBL_SENT", "New record length sent", "STATE_NEW_REC_CONT_SENT ", "NEW_TBL_END sent",
    "New Record has been resent", {"Call SyncGetOK, NEW_TABLE", "Call SyncGetOK, NEW_TABLE"}};

// The way a state of the PC's records belongs to; none for other states.
const LinkStateMachine::PcRecordPath *PcRecordPathOf(LinkState state)
{
    // endSent is not compared. PC_EDIT_END_SENT is found as the waitFrom of kPcNew, and
    // PC_NEW_END_SENT belongs to neither way, so Command's own switch handles it.
    for (const LinkStateMachine::PcRecordPath *path : {&kPcEdited, &kPcNew})
        if (state == path->waitFrom || state == path->beginSent || state == path->lengthSent ||
            state == path->recordSent)
            return path;
    return nullptr;
}

} // namespace

std::string LinkHost::TableName(unsigned table)
{
    // The :: reaches the helper above; without it this member would call itself without end.
    return ::TableName(table);
}

std::string LinkHost::StatusText(LinkStatus status)
{
    switch (status) {
    case LinkStatus::Ready:
        return "Ready...";
    case LinkStatus::PacketSent:
        return "Packet sent...";
    case LinkStatus::Complete:
        return "Quaylink Complete!!!";
    case LinkStatus::VersionMismatch:
        return "Quaylink Abort dut to mismatch version.";
    case LinkStatus::Cancelled:
        return "Quaylink has been canceld by user ...";
    case LinkStatus::TimedOut:
        return "Quaylink Timeout.";
    case LinkStatus::Failed:
        // Only a beginning: DataFailed appends the table's name and what went wrong.
        return "Quaylink Failed: ";
    case LinkStatus::StartFailed:
        break;
    }
    return " ";
}

// m_send reaches the host through this, so it may be used only while this machine lives.
LinkStateMachine::LinkStateMachine(LinkHost &host, LinkData &data, LinkVariant variant)
    : m_host(host), m_data(data), m_variant(variant),
      m_send([this](const void *bytes, int32_t length) { return m_host.Send(bytes, length); })
{
    Enter(LINK_IDLE);
}

// Takes bytes from the port. A chunk is copied to the queue before anything else, so one that
// arrives while another is being handled, or during a pause, keeps its place in the order and is
// handled by the loop already running or when the pause ends.
void LinkStateMachine::RxChar(const uint8_t *data, int length)
{
    // Any call counts as a sign of life, even one that brings no bytes.
    m_idleSeconds = 0;
    if (length <= 0)
        return;
    m_pending.emplace_back(data, data + length);
    if (m_handling)
        return;
    m_handling = true;
    HandleKeptChunks();
    m_handling = false;
}

void LinkStateMachine::HandleKeptChunks()
{
    while (!m_pending.empty() && !Paused()) {
        // The chunk leaves the queue before it is handled, because handling it may end the run and
        // clear m_pending.
        const std::vector<uint8_t> chunk = std::move(m_pending.front());
        m_pending.pop_front();
        Handle(chunk.data(), int(chunk.size()));
    }
}

void LinkStateMachine::PauseTimerTimer()
{
    // A tick that comes after the pause was left, for instance because the port was opened again,
    // must not answer for a run that is gone.
    if (!Paused())
        return;
    // Called from inside a transition (a host that lets no time pass): the
    // handling there goes on with the kept chunks.
    const bool inside = m_handling;
    m_handling = true;
    // The other state that Pause is given is PAUSE_BEFORE_NEW_RECORD, whose record is read next.
    if (m_state == PAUSE_BEFORE_ANSWER)
        AnswerUnitRecord();
    else
        Enter(WAIT_NEW_RECORD);
    if (inside)
        return;
    // The chunks that came during the pause have waited in m_pending, and no new chunk need arrive
    // to set them going.
    HandleKeptChunks();
    m_handling = false;
}

void LinkStateMachine::Pause(LinkState state, std::chrono::milliseconds duration)
{
    // The state comes first: a host that lets no time pass calls PauseTimerTimer from inside
    // StartPauseTimer, which would find no pause and do nothing.
    Enter(state);
    m_host.StartPauseTimer(duration);
}

// One tick of the silence count. The checks go from the store's silence to the user's to the
// line's, and only the last is counted toward the time-out.
void LinkStateMachine::ConnectTimerTimer()
{
    // The store starts or re-keys: the handheld is kept waiting, and the
    // silence is the store's, not the line's.
    if (m_busy) {
        // Tested before m_handling, because the store works inside a handled chunk or pause: in
        // the other order that test would return first and no PC_BUSY would go out.
        Send(PC_BUSY);
        return;
    }
    // A box or dialog is open inside the handling of a chunk: the silence is
    // the user's, not the line's.
    if (m_handling)
        return;
    ++m_idleSeconds;
    if (m_idleSeconds >= TIME_OUT_LIMIT) {
        // Marks the time-out as handling, so that bytes arriving during its calls to the host are
        // queued and then dropped with the run.
        m_handling = true;
        TimeOutRoutine();
        m_handling = false;
        return;
    }
    // Asks again only while an edited or new record is awaited; in other states the silence just
    // runs on to the limit. RESEND does not reset the count, so a handheld that stays silent still
    // times out.
    if (m_idleSeconds % RESEND_INTERVAL == 0 && (m_state == WAIT_EDIT_RECORD || m_state == WAIT_NEW_RECORD)) {
        m_rx.Restart();
        Send(RESEND);
        Trace("Ask resend...");
    }
}

// A port opened in the middle of a run means that run cannot go on, so it is let go before the
// machine returns to LINK_IDLE. In LINK_IDLE and RUN_ENDED there is no run left to let go.
void LinkStateMachine::PortOpened()
{
    if (m_state != LINK_IDLE && m_state != RUN_ENDED) {
        // The old value is put back afterwards: this may be called from inside a handling, which
        // must stay marked until it returns.
        const bool inside = std::exchange(m_handling, true);
        m_host.SetAnimation(false);
        if (Outlook())
            m_host.Broadcast(MsgSyncStopped);
        LetRunGo();
        if (Outlook())
            m_host.Broadcast(MsgSyncOK);
        m_handling = inside;
    }
    // What came before the port opened belongs to no run.
    m_pending.clear();
    Enter(LINK_IDLE);
    m_idleSeconds = 0;
}

void LinkStateMachine::PortClosed()
{
    // Only a run that has ended is waiting for the port to close. A close in the middle of a run
    // leaves the state alone; the time-out or the next PortOpened lets that run go.
    if (m_state != RUN_ENDED)
        return;
    m_pending.clear();
    Enter(LINK_IDLE);
}

void LinkStateMachine::FormClose()
{
    if (!Outlook()) {
        // Done in whatever state the machine is, even with no run open; FunctionLinkData then has
        // nothing to reset.
        m_host.ReleaseRunLock();
        m_data.SyncEnd();
        return;
    }
    // A run that is being ended is in RUN_ENDED already, so its messages are not broadcast a
    // second time from here.
    if (m_state == LINK_IDLE || m_state == RUN_ENDED)
        return;
    // The run is over for good: a call it is inside of returns to nothing.
    Enter(RUN_ENDED);
    const bool inside = std::exchange(m_handling, true);
    m_host.Broadcast(MsgSyncStopped);
    LetRunGo();
    m_host.Broadcast(MsgSyncOK);
    m_handling = inside;
}

// Changes the state and, with it, what m_rx gathers next; the two must not drift apart, or bytes
// would be cut into the wrong units. The length states pass m_table on, so it must be set before
// they are entered.
void LinkStateMachine::Enter(LinkState state)
{
    m_state = state;
    switch (state) {
    case WAIT_SYNC_INFO:
        m_rx.ExpectSyncInfo(Outlook() ? SyncInfoWait::SyncInfoOnly : SyncInfoWait::CommandsAhead);
        break;
    case WAIT_DELETED_LENGTH:
        m_rx.ExpectRecordLength(DELETED_TABLE, m_table);
        break;
    case WAIT_EDIT_LENGTH:
        m_rx.ExpectRecordLength(EDITED_TABLE, m_table);
        break;
    case WAIT_NEW_LENGTH:
        m_rx.ExpectRecordLength(NEW_TABLE, m_table);
        break;
    case WAIT_DELETED_BLOCK:
    case WAIT_EDIT_RECORD:
    case WAIT_NEW_RECORD:
    case PAUSE_BEFORE_NEW_RECORD:
        // LengthArrived has said how long.
        break;
    case PAUSE_BEFORE_ANSWER:
        // Nothing is fed during a pause.
        break;
    // Every other state, RUN_ENDED among them, waits for a two-byte command frame.
    default:
        m_rx.ExpectFrame();
        break;
    }
}

// Feeds one chunk to m_rx and hands the result to the state's handler. The first switch only
// traces and logs, before the bytes are fed; the second acts. A unit that is not complete leaves
// the state as it is, and the next chunk goes on with it.
void LinkStateMachine::Handle(const uint8_t *data, int length)
{
    // Taken before Feed, which changes what is gathered.
    const size_t gathered = m_rx.Gathered() + size_t(length);
    switch (m_state) {
    case LINK_IDLE:
        Trace(Format("packet Length = %d", int(gathered)));
        break;
    case WAIT_SYNC_INFO:
        if (Outlook())
            Trace(Format("packet Length = %d", int(gathered)));
        break;
    case WAIT_TABLE:
    case WAIT_TABLE_SEND_ALL:
        Trace(Format("packet Length = %d", int(gathered)));
        Trace("STATE_SEND_ALL_SENT");
        break;
    // The desktop variant logs this for each chunk that arrives in the state, Outlook only for a
    // complete unit, further down.
    case PC_NEW_END_SENT:
        if (!Outlook())
            m_host.WriteLog(m_table, "Quaylink succeed!!\n");
        break;
    case PC_DELETED_END_SENT:
        if (Outlook())
            Trace(Format("Cominge length is %d", length));
        break;
    case WAIT_EDIT_RECORD:
        if (Outlook()) {
            Trace(Format("Record Length = %d", int(m_recordLength)));
            Trace(Format("packet Length = %d", int(gathered)));
        }
        break;
    case WAIT_NEW_RECORD:
        if (Outlook())
            Trace(Format("need length : %ld", long(m_recordLength)));
        break;
    default:
        break;
    }

    const AssembledUnit unit = m_rx.Feed(data, size_t(length));
    // Bytes beyond the record are not counted: 90 gathered and a chunk of 20 make 110, but for a
    // record of 100 the trace says 100.
    if (m_state == WAIT_NEW_RECORD && Outlook())
        Trace(Format("Got length : %ld", long(std::min<size_t>(gathered, m_recordLength))));
    switch (m_state) {
    case WAIT_SYNC_INFO:
        SyncInfoChunk(unit);
        return;
    case WAIT_DELETED_LENGTH:
        LengthArrived(unit, DELETED_TABLE, WAIT_DELETED_BLOCK);
        return;
    case WAIT_EDIT_LENGTH:
        LengthArrived(unit, EDITED_TABLE, WAIT_EDIT_RECORD);
        return;
    case WAIT_NEW_LENGTH:
        LengthArrived(unit, NEW_TABLE, WAIT_NEW_RECORD);
        return;
    case WAIT_DELETED_BLOCK:
    case WAIT_EDIT_RECORD:
    case WAIT_NEW_RECORD:
        if (unit.status == UnitStatus::Complete)
            BlockArrived(m_state == WAIT_DELETED_BLOCK ? DELETED_TABLE
                         : m_state == WAIT_EDIT_RECORD ? EDITED_TABLE
                                                       : NEW_TABLE);
        return;
    case WAIT_TABLE:
    case WAIT_TABLE_SEND_ALL:
        TableOpening(unit);
        return;
    default:
        break;
    }
    // A frame split over two chunks ends here the first time, and its second byte completes it.
    if (unit.status != UnitStatus::Complete)
        return;
    if (m_state == LINK_IDLE)
        m_host.ClearTrace();
    if (m_state == PC_NEW_END_SENT && Outlook())
        m_host.WriteLog(m_table, "Quaylink succeed!!\n");
    // A frame that is no command, or a code this state does not expect, is
    // dropped: the PC keeps waiting.
    if (unit.code)
        Command(*unit.code);
}

// Acts on one command according to the state. Codes a state has no case for fall through without
// an answer, so a stray frame cannot move the run on.
void LinkStateMachine::Command(uint8_t code)
{
    // Comes before the switch, which has no cases for PC_DELETED_END_SENT and PC_EDIT_END_SENT:
    // those are the waitFrom states of the two ways.
    if (const PcRecordPath *path = PcRecordPathOf(m_state))
        return PcRecordCommand(*path, code);
    switch (m_state) {
    case LINK_IDLE:
        if (code == LINK_REQUEST || code == LINK_REQUEST_HIGH_SPEED)
            LinkRequest(code);
        break;
    // The handheld could not open this table. Answering its TBL_NEXT with NEW_TBL_END puts both
    // sides where a finished table leaves them, so the next table, a cancel or PACK follows in the
    // usual way.
    case WAIT_TBL_NEXT_AFTER_FAIL:
        if (code == TBL_NEXT) {
            Trace("STATE_NEW_TBL_END_SENT");
            Send(NEW_TBL_END);
            Enter(PC_NEW_END_SENT);
        }
        break;
    case WAIT_DELETED_END:
        if (code == DELETED_TBL_END) {
            Trace("STATE_DEL_TBL_END_CMD_ACK");
            Send(ACK);
            Enter(WAIT_EDIT);
        }
        break;
    // Each edited record has its own EDIT_TBL_BEGIN, length and bytes, and BlockArrived comes back
    // here after it. EDIT_TBL_END leaves the loop, at once when there are no edits.
    case WAIT_EDIT:
        if (code == EDIT_TBL_BEGIN) {
            Trace("STATE_EDIT_TBL_CMD_ACK");
            Send(ACK);
            Enter(WAIT_EDIT_LENGTH);
        } else if (code == EDIT_TBL_END) {
            Trace("EDIT_TBL_END ACK");
            Send(ACK);
            Enter(WAIT_NEW);
        }
        break;
    case WAIT_NEW:
        if (code == NEW_TBL_BEGIN) {
            Send(ACK);
            Trace("NEW_TBL_BEGIN command ACK");
            Enter(WAIT_NEW_LENGTH);
        } else if (code == NEW_TBL_END) {
            // NEW_TBL_END gets no ACK of its own: the PC's DELETED_TBL_BEGIN or DELETED_TBL_END is
            // the answer, and from here the PC sends and the handheld acknowledges.
            OfferDeletedTable();
        }
        break;
    case PC_DELETED_BEGIN_SENT:
        if (code == ACK) {
            SendLength();
            Trace("STATE_DEL_REC_LEN_SENT");
            Enter(PC_DELETED_LENGTH_SENT);
        }
        break;
    case PC_DELETED_LENGTH_SENT:
        if (code == ACK) {
            SendBuffer();
            Enter(PC_DELETED_SENT);
        }
        break;
    case PC_DELETED_SENT:
        if (code == ACK) {
            Trace("DELETED_TBL_END sent");
            // Called once the handheld has the block and before DELETED_TBL_END goes out, so a log
            // that cannot be updated stops the run with the table still open.
            if (m_data.SyncGetOK(uint16_t(m_table), DELETED_TABLE) == CallResult::Failed)
                return DataFailed(m_table, "the change log could not be updated");
            Trace("Call SyncGetOK, DELETED_TABLE");
            if (Outlook())
                Trace(kClearBuffer);
            Send(DELETED_TBL_END);
            Enter(PC_DELETED_END_SENT);
        }
        break;
    // The junction between tables: from here the handheld opens another one, cancels or ends the
    // run.
    case PC_NEW_END_SENT:
        if (code == TBL_NEXT) {
            Trace("Jump back to start line...");
            // A run of everything says so again before each table, since the answer to the
            // SyncInfo covered only the first.
            if (m_scope == RunScope::Everything) {
                Trace("Call SEND_ALL");
                Trace("bNeedSendAll == true");
                Send(SEND_ALL);
            } else {
                Trace("bNeedSendAll == false");
                Send(ACK);
            }
            if (!Outlook())
                m_idleSeconds = 0;
            Enter(WAIT_TABLE);
        } else if (code == SYNC_CANCEL) {
            if (Outlook())
                CancelOutlookRun();
            else
                UserCancel();
        } else if (code == PACK) {
            Pack();
        }
        break;
    // The SyncInfo or a SYNC_CANCEL has gone out, and these three states wait for the handheld's
    // PACK to close the run.
    case PACK_SENT:
    case VERSION_MISMATCH:
    case START_REFUSED:
        if (code == RESEND) {
            Trace("resend packet...");
            // m_info still holds what the state calls for: with the new time after Pack, as it
            // came from the handheld in the other two states.
            SendSyncInfo();
        } else if (code == PACK) {
            const LinkStatus status = m_state == PACK_SENT          ? LinkStatus::Complete
                                      : m_state == VERSION_MISMATCH ? LinkStatus::VersionMismatch
                                                                    : LinkStatus::Cancelled;
            if (Outlook())
                EndOutlookRun(status);
            else
                EndOfRun(status);
        }
        break;
    default:
        break;
    }
}

// Takes the PC's records of one kind through their steps. With two edited records the first ACK
// offers record one; the ACK of its bytes clears its row from the log and offers record two; the
// ACK of those bytes finds no row left, and the end frame goes out.
void LinkStateMachine::PcRecordCommand(const PcRecordPath &path, uint8_t code)
{
    if (m_state == path.waitFrom || m_state == path.recordSent) {
        if (code == RESEND)
            return Resend(path.resendTrace);
        if (code != ACK)
            return;
        if (m_state == path.recordSent) {
            // A change log that keeps the row would hand the same record out again.
            if (m_data.SyncGetOK(uint16_t(m_table), path.kind) == CallResult::Failed)
                return DataFailed(m_table, "the change log could not be updated");
            // The variant is the index, so the two texts must stay in the enum's order.
            Trace(path.acknowledgedTrace[size_t(m_variant)]);
            if (Outlook())
                Trace(kClearBuffer);
        }
        return OfferRecord(path);
    }
    // Neither the begin frame nor the length is sent again: here RESEND is dropped like any other
    // code but ACK.
    if (code != ACK)
        return;
    if (m_state == path.beginSent) {
        SendLength();
        Trace(path.lengthTrace);
        Enter(path.lengthSent);
    } else {
        SendBuffer();
        Trace(path.recordTrace);
        Trace(Format("Length is %ld", long(m_sendBuffer.size())));
        Enter(path.recordSent);
    }
}

void LinkStateMachine::LinkRequest(uint8_t code)
{
    // The desktop variant turns the handheld away while the desktop is at work. The state stays
    // LINK_IDLE, and no run has to be let go.
    if (!Outlook() && !m_host.DesktopIdle()) {
        Send(SYNC_CANCEL);
        m_host.StoreDeferredAction(CLOSE_PORT_AFTER_RUN);
        return;
    }
    // Must come before the stored time is read below, since it sets m_storedTime back to 0.
    ForgetRun();
    m_host.SetAnimation(true);
    m_host.Broadcast(MsgSyncStarted);
    if (const std::string done = m_data.LinkRequested(); !done.empty())
        Trace(done);
    if (Outlook()) {
        // Outlook reads its time here, before the handheld is known; the desktop variant waits
        // until SyncStart has given it the user folder.
        m_storedTime = m_data.ReadLastSyncTime(m_folder);
        Trace(Format("PC sync total: %ld", long(m_storedTime)));
    }
    Trace("LINK_REQUEST ACK");
    Send(ACK);
    // The ACK has already been sent when the higher speed is asked for, because the handheld still
    // listens at the speed of its request. WriteBaudRate gets 0 for high speed and 1 for the plain
    // request.
    if (code == LINK_REQUEST_HIGH_SPEED) {
        m_host.StoreDeferredAction(SWITCH_TO_HIGH_SPEED);
        m_host.WriteBaudRate(0);
    } else {
        m_host.WriteBaudRate(1);
    }
    m_host.SetConnectTimer(true);
    Enter(WAIT_SYNC_INFO);
}

// Waits for the SyncInfo. The desktop variant also takes command frames ahead of it, Outlook does
// not. After a SyncInfo that is too long the state stays, and the handheld is asked to send it
// again.
void LinkStateMachine::SyncInfoChunk(const AssembledUnit &unit)
{
    if (Outlook()) {
        if (unit.status == UnitStatus::TooLong) {
            Trace("packetLen too long...");
            Send(RESEND);
            Trace(kClearBuffer);
        } else if (unit.status == UnitStatus::Complete) {
            UnitRecord();
        }
        return;
    }
    if (unit.unit == LinkUnit::Frame) {
        // A command between the link request and the SyncInfo.
        if (unit.status != UnitStatus::Complete || !unit.code)
            return;
        // A repeated request gets another ACK but starts nothing again: the run is already set up.
        if (*unit.code == LINK_REQUEST)
            Send(ACK);
        else if (*unit.code == SYNC_CANCEL)
            UserCancel();
        return;
    }
    m_host.StoreDeferredAction(SHOW_SYNC_PANEL);
    switch (unit.status) {
    case UnitStatus::NeedMore:
        Trace("Wait for packetLen...");
        break;
    case UnitStatus::TooLong:
        Trace("packetLen too long...");
        Send(RESEND);
        break;
    case UnitStatus::Complete:
        UnitRecord();
        break;
    case UnitStatus::Refused:
        break;
    }
}

void LinkStateMachine::UnitRecord()
{
    // Kept whole, because Pack sends these same 62 bytes back with only the time changed.
    m_info = m_rx.Info();
    const uint16_t version = SyncInfoVersion(m_info);
    Trace(Format("PDA APP version #: %d", int(version)));
    Trace(Format("PIM AppVerison is : %d", int(SYNC_APP_VERSION)));
    // Only an equal version goes on. Version 2 shows the text that the desktop is too old, version
    // 0 the one that the handheld's applications are. SyncStart has not been called yet, so
    // nothing was stored.
    if (version != SYNC_APP_VERSION) {
        m_host.ShowVersionMessage(version > SYNC_APP_VERSION ? kVersionTooNew : kVersionTooOld);
        Send(SYNC_CANCEL);
        Enter(VERSION_MISMATCH);
        return;
    }
    Trace(Format("Sync TotalNum: %ld", long(SyncInfoTime(m_info))));
    Trace("Serial #: " + ShownSyncInfoSerial(m_info));
    Trace("User #: " + ShownSyncInfoName(m_info));
    if (Outlook())
        return StartOutlookRun();
    // The timer stands still while SyncStart works and is started again right after, so that this
    // time is not taken for silence on the line.
    m_host.SetConnectTimer(false);
    m_idleSeconds = 0;
    // Taken before SyncStart; LetRunGo gives it back after SyncEnd, so the lock covers the whole
    // run of the data layer.
    m_host.TakeRunLock();

    char folder[USER_PATH_SIZE] = {};
    const StartResult start = m_data.SyncStart(m_info.bytes, folder);
    m_scope = start == StartResult::Everything ? RunScope::Everything
              : start == StartResult::NoRun    ? RunScope::NoRun
                                               : RunScope::Changes;
    m_host.SetConnectTimer(true);
    if (m_scope == RunScope::NoRun) {
        // No desktop user for this handheld: nothing may be stored, so the
        // handheld is told at once and keeps its changes.
        Trace("No desktop user for this handheld, Quaylink canceled");
        Send(SYNC_CANCEL);
        // The lock stays taken here until the handheld's PACK or the time-out leads to LetRunGo.
        Enter(START_REFUSED);
        return;
    }
    // strnlen bounds the search, as a name that fills the array has no NUL.
    m_folder.assign(folder, strnlen(folder, sizeof folder));
    if (m_scope == RunScope::Everything)
        Trace("syncstart return 1");
    // Has to be the last step: a host that lets no time pass runs AnswerUnitRecord inside this
    // call, and that reads m_folder and m_scope.
    Pause(PAUSE_BEFORE_ANSWER, kStartPause);
}

void LinkStateMachine::StartOutlookRun()
{
    // Set before the call, so that a port opened again or a window closed during SyncStart still
    // ends the store's run through LetRunGo.
    m_started = true;
    // While this is set, each tick of the connect timer sends PC_BUSY in place of counting
    // silence.
    m_busy = true;
    char folder[USER_PATH_SIZE] = {};
    const StartResult start = m_data.SyncStart(m_info.bytes, folder);
    m_busy = false;
    // The run was let go while SyncStart was at work. Its result belongs to no run any more, and
    // going on would overwrite the new state.
    if (m_state != WAIT_SYNC_INFO)
        return;
    if (start == StartResult::Unreachable)
        return FailedStart();
    if (start == StartResult::Everything)
        Trace("syncstart return 1");
    m_scope = start == StartResult::Everything ? RunScope::Everything : RunScope::Changes;
    Pause(PAUSE_BEFORE_ANSWER, kStartPause);
}

void LinkStateMachine::AnswerOutlookRun()
{
    if (SyncInfoTime(m_info) == 0) {
        // The handheld has never synced: every table the store serves is
        // re-keyed (what it gives is not looked at), the handheld kept
        // waiting meanwhile.
        for (uint16_t table = 1; table < SYNC_TABLE_COUNT; ++table) {
            m_busy = true;
            m_data.SendAll(table);
            m_busy = false;
            // Checked after every table, since the run may have been let go during the call; the
            // rest must then not be re-keyed, and nothing may be sent.
            if (m_state != PAUSE_BEFORE_ANSWER)
                return;
        }
    }
    // With no time of its own the PC asks for everything, even when the handheld has synced before
    // and SyncStart asked only for changes.
    if (m_storedTime == 0)
        m_scope = RunScope::Everything;
    if (m_scope == RunScope::Everything) {
        Send(SEND_ALL_REQUEST);
        Trace("SEND ALL command...");
        Enter(WAIT_TABLE_SEND_ALL);
    } else {
        Send(UNIT_ID_ACK);
        Trace("STATE_GOT_UNIT_ID_ACK ACK");
        Enter(WAIT_TABLE);
    }
}

void LinkStateMachine::AnswerUnitRecord()
{
    if (Outlook())
        return AnswerOutlookRun();
    const int32_t pcTime = m_data.ReadLastSyncTime(m_folder);
    Trace(Format("PC sync total: %ld", long(pcTime)));
    // The two times are weighed apart. The handheld's 0 re-keys the PC's tables 1 to 6, and the
    // PC's 0 asks the handheld for everything. With 0 on the handheld and 5000 on the PC the
    // tables are re-keyed, yet the answer is a plain ACK unless SyncStart gave Everything.
    if (SyncInfoTime(m_info) == 0) {
        Trace("PC send all...");
        // A table left half re-keyed would miss records the handheld,
        // told to take everything, no longer has.
        for (uint16_t table = 1; table < SYNC_TABLE_COUNT; ++table)
            if (m_data.SendAll(table) != CallResult::Done)
                return DataFailed(table, "the table could not be re-keyed");
    }
    if (pcTime == 0)
        m_scope = RunScope::Everything;
    if (m_scope != RunScope::Everything) {
        Send(ACK);
        m_idleSeconds = 0;
        Trace("STATE_GOT_UNIT_ID_ACK ACK");
        Enter(WAIT_TABLE);
    } else {
        Send(SEND_ALL);
        Trace("SEND ALL command...");
        Enter(WAIT_TABLE_SEND_ALL);
    }
}

// Reads the frame that opens a table and starts its first step. The desktop variant gives up the
// run on a frame it cannot read; Outlook gives it up only for a table number above 6 and otherwise
// goes on waiting.
void LinkStateMachine::TableOpening(const AssembledUnit &unit)
{
    if (unit.status != UnitStatus::Complete)
        return;
    // Code 0x36 splits into table 3, MONEY, and command 6, DELETED_TBL_BEGIN.
    const unsigned table = unit.code ? OpeningTable(*unit.code) : 0;
    const uint8_t command = unit.code ? OpeningCommand(*unit.code) : 0;
    if (Outlook()) {
        // Anything but a table the PC cannot name leaves the handheld to
        // open its table.
        if (unit.code && table >= SYNC_TABLE_COUNT)
            return Abandon(Format("Unknown table %u", table));
    } else if (!unit.code || table >= SYNC_TABLE_COUNT || !IsTableCommand(command)) {
        Trace(unit.code ? Format("Unknown table command 0x%02X", unsigned(*unit.code)) : "Unknown table command");
        TimeOutRoutine();
        // Replaces the time-out text that TimeOutRoutine has just shown.
        m_host.SetStatus(m_host.StatusText(LinkStatus::Ready));
        return;
    }
    if (unit.code) {
        // Set before WAIT_DELETED_LENGTH is entered, because the table decides which lengths m_rx
        // accepts.
        m_table = table;
        ShowSyncBanner(table);
    }
    // The Outlook program logs the opening once it has been answered.
    if (!Outlook())
        m_host.WriteLog(m_table, "begin to sync...");
    // A frame without a code counts as 0, which none of the cases matches.
    switch (unit.code ? command : uint8_t(0)) {
    case DELETED_TBL_BEGIN:
        Trace("STATE_DEL_TBL_CMD_ACK");
        Send(ACK);
        Enter(WAIT_DELETED_LENGTH);
        break;
    // The handheld has no deletions for this table, so its edited records come next.
    case DELETED_TBL_END:
        Trace("STATE_DEL_TBL_END_CMD_ACK");
        Send(ACK);
        Enter(WAIT_EDIT);
        break;
    // Nothing has been sent for this table that could go again; the state stays, and the handheld
    // opens its table once more.
    case RESEND:
        if (!Outlook())
            Trace("PDA ask resend...");
        break;
    case AP_INIT_FAIL:
        Trace("AP_INIT_FAIL_ACK");
        Send(ACK);
        Enter(WAIT_TBL_NEXT_AFTER_FAIL);
        break;
    default:
        break;
    }
    if (Outlook())
        m_host.WriteLog(m_table, "begin to sync...");
}

// Takes the length ahead of a block, acknowledges it and readies m_rx for that many bytes. A
// refused length ends the run, since without it the end of the block cannot be told.
void LinkStateMachine::LengthArrived(const AssembledUnit &unit, uint32_t kind, LinkState next)
{
    if (unit.status == UnitStatus::Refused)
        return Abandon(Format("%s: record length %lu refused", TableName(m_table).c_str(), static_cast<unsigned long>(unit.length)));
    if (unit.status != UnitStatus::Complete)
        return;
    m_recordLength = unit.length;
    switch (kind) {
    case DELETED_TABLE:
        Trace("Got DELETE record's length...OK");
        break;
    case EDITED_TABLE:
        Trace("Got edited record's length...OK");
        break;
    default:
        Trace("Got new record's length...OK");
        if (Outlook())
            break;
        // Counts the new records stored before this one: with 151 stored, the 152nd is the first
        // to be traced this way, and the 159th the first with the further lines below.
        if (m_newRecords > kLengthTraceFrom) {
            Trace("Length coming");
            Trace(Format("record length :%ld ", long(unit.length)));
        }
        if (m_newRecords > kDetailTraceFrom) {
            Trace("STATE_NEW_REC_LEN_ACK");
            Trace(Format("receive length :%ld ", long(unit.length)));
        }
        Trace("Send ACK OK...");
        break;
    }
    Send(ACK);
    // Must come before the pause or the new state: Enter leaves m_rx alone for the block states,
    // so this is what tells it how much to gather.
    m_rx.ExpectBlock(kind, m_table, unit.length);
    // The handheld is given time before its new record is read.
    if (kind == NEW_TABLE && !Outlook())
        return Pause(PAUSE_BEFORE_NEW_RECORD, kNewRecordPause);
    Enter(next);
}

void LinkStateMachine::BlockArrived(uint32_t kind)
{
    const std::vector<uint8_t> &block = m_rx.Block();
    // Worked out before m_newRecords goes up, so that the lines before and after the store call
    // agree on the same record.
    const bool detail = kind == NEW_TABLE && m_newRecords > kDetailTraceFrom;
    if (detail) {
        Trace(Format("CurrentRecordLength :%ld ", long(block.size())));
        Trace("now calling SyncSetToPC");
    }
    // A block refused as damaged (0) is acknowledged and lost; one the PC
    // could not store (-1) is not, so the handheld keeps its change.
    if (m_data.SyncSetToPC(uint32_t(block.size()), block.data(), uint16_t(m_table), kind) == CallResult::Failed)
        return DataFailed(m_table, "the handheld's change could not be stored");
    if (Outlook())
        Trace(kClearBuffer);
    switch (kind) {
    case DELETED_TABLE:
        Trace("Handle deleted record...OK");
        Send(ACK);
        Enter(WAIT_DELETED_END);
        break;
    case EDITED_TABLE:
        Trace("Handle Edited record...OK");
        Send(ACK);
        Enter(WAIT_EDIT);
        break;
    default:
        if (!Outlook()) {
            ++m_newRecords;
            if (detail)
                Trace("SyncSetToPC OK...");
            Trace(Format("%ld th record get OK...", m_newRecords));
        }
        Trace("Handle NEW record...OK");
        Send(ACK);
        Enter(WAIT_NEW);
        break;
    }
}

// Turns from receiving to sending. The data layer's block, when there is one, waits in
// m_sendBuffer for the handheld's two ACKs; with nothing to send the end frame goes out at once.
void LinkStateMachine::OfferDeletedTable()
{
    uint32_t length = 0;
    const uint8_t *block = nullptr;
    const CallResult found = m_data.SyncGetFromPC(&length, &block, uint16_t(m_table), DELETED_TABLE);
    if (found == CallResult::Failed)
        return DataFailed(m_table, "the PC's deletions could not be read");
    if (found == CallResult::Done && length != 0) {
        // A copy, because the data layer replaces its block later, while SendLength and SendBuffer
        // read this one at later ACKs.
        m_sendBuffer.assign(block, block + length);
        Trace("DELETED_TBL_BEGIN sent");
        Send(DELETED_TBL_BEGIN);
        Enter(PC_DELETED_BEGIN_SENT);
    } else {
        Trace("DELETED_TBL_END sent");
        Send(DELETED_TBL_END);
        Enter(PC_DELETED_END_SENT);
    }
}

// Asks the data layer for the next record of the kind. It gives the first row of the log each
// time, so the loop moves on only because SyncGetOK has removed the row sent before.
void LinkStateMachine::OfferRecord(const PcRecordPath &path)
{
    uint32_t length = 0;
    const uint8_t *block = nullptr;
    const CallResult found = m_data.SyncGetFromPC(&length, &block, uint16_t(m_table), path.kind);
    if (found == CallResult::Failed)
        return DataFailed(m_table, "the PC's records could not be read");
    if (found == CallResult::Done && length != 0) {
        m_sendBuffer.assign(block, block + length);
        Trace(path.beginTrace);
        Send(path.begin);
        Enter(path.beginSent);
    } else {
        Trace(path.endTrace);
        Send(path.end);
        Enter(path.endSent);
    }
}

// Sends the block again without changing the state, so the next ACK counts as the answer to this
// sending.
void LinkStateMachine::Resend(const char *trace)
{
    SendBuffer();
    Trace(trace);
}

// Closes the exchange: the same time goes to Quaylink.ini and into the SyncInfo sent back, so that
// both sides remember one moment.
void LinkStateMachine::Pack()
{
    Trace("STATE_PACK_SENT");
    const int32_t now = m_host.Now();
    // A failure is only traced: the records are exchanged by now, and the handheld still gets its
    // new time.
    if (!m_data.WriteLastSyncTime(m_folder, now))
        Trace("Quaylink.ini could not be written");
    SetSyncInfoTime(m_info, now);
    Trace(Format("current time : %ld", long(now)));
    SendSyncInfo();
    m_host.SetStatus(m_host.StatusText(LinkStatus::PacketSent));
    Enter(PACK_SENT);
}

// The desktop variant's end after the second PACK, for a completed run as well as a refused one.
void LinkStateMachine::EndOfRun(LinkStatus status)
{
    // Read before Enter replaces the state; a refused version or start leaves the controls as they
    // are.
    if (m_state == PACK_SENT)
        m_host.RestoreControls();
    const std::string text = m_host.StatusText(status);
    Trace(text);
    m_host.SetStatus(text);
    Enter(LINK_IDLE);
    m_host.Broadcast(MsgSyncStopped);
    LetRunGo();
    m_host.SetAnimation(false);
    Trace("bNeedSendAll = false");
    // The host closes the port later as a deferred action, while TimeOutRoutine closes it at once.
    m_host.StoreDeferredAction(CLOSE_PORT_AFTER_RUN);
}

// The desktop variant's end when the handheld cancels. Nothing is sent back, and no new sync time
// is written on either side.
void LinkStateMachine::UserCancel()
{
    m_host.SetAnimation(false);
    m_host.Broadcast(MsgSyncStopped);
    Trace("User Cancel, let's quit");
    m_host.StoreDeferredAction(HIDE_SYNC_PANEL);
    LetRunGo();
    m_host.StoreDeferredAction(CLOSE_PORT_AFTER_RUN);
    m_host.SetStatus(m_host.StatusText(LinkStatus::Cancelled));
    Enter(LINK_IDLE);
}

// Also the way out for Abandon, DataFailed and an opening frame the desktop variant cannot read,
// not just for silence. Nothing is sent to the handheld.
void LinkStateMachine::TimeOutRoutine()
{
    if (Outlook())
        return TimeOutOutlookRun(m_host.StatusText(LinkStatus::TimedOut));
    m_host.SetAnimation(false);
    Trace("Quaylink Time Out, return to base.");
    m_host.SetStatus(m_host.StatusText(LinkStatus::TimedOut));
    m_host.StoreDeferredAction(HIDE_SYNC_PANEL);
    m_host.Broadcast(MsgSyncOK);
    m_host.Broadcast(MsgSyncStopped);
    LetRunGo();
    m_host.ClosePort();
    // What came before the port closed belongs to the run abandoned.
    m_pending.clear();
    Enter(LINK_IDLE);
}

// Ends the data layer's run and clears what the machine knows of it. The desktop variant calls
// SyncEnd each time, Outlook only for a run marked as started.
void LinkStateMachine::LetRunGo()
{
    m_host.SetConnectTimer(false);
    m_idleSeconds = 0;
    if (!Outlook()) {
        m_data.SyncEnd();
        m_host.ReleaseRunLock();
    } else if (m_started) {
        // Cleared before the call, so that a LetRunGo nested inside SyncEnd does not end the same
        // run twice.
        m_started = false;
        m_data.SyncEnd();
    }
    ForgetRun();
}

// The second PACK: the store's run ends (also after a refused version, where
// it never started), then the port closes.
void LinkStateMachine::EndOutlookRun(LinkStatus status)
{
    if (m_state == PACK_SENT)
        m_host.RestoreControls();
    // Entered before any broadcast: a FormClose or PortOpened called from inside one then sees the
    // run as over and does not end it again.
    Enter(RUN_ENDED);
    m_host.SetConnectTimer(false);
    m_idleSeconds = 0;
    m_host.Broadcast(MsgSyncStopped);
    // SyncEndTelling below ends the store's run, so a later LetRunGo must not call SyncEnd for it.
    m_started = false;
    // The window says the run is over once an edit of the store counts
    // again, not while the store's end still takes the run's own writes
    // (and not over the port opened again meanwhile).
    const std::string text = m_host.StatusText(status);
    m_data.SyncEndTelling([&] {
        if (m_state == RUN_ENDED)
            m_host.SetStatus(text);
    });
    m_host.SetAnimation(false);
    Trace("bNeedSendAll = false");
    m_host.StoreDeferredAction(HIDE_SYNC_PANEL);
    ForgetRun();
    m_host.Broadcast(MsgSyncOK);
    // Unless the port was opened again meanwhile.
    if (m_state == RUN_ENDED)
        m_host.StoreDeferredAction(CLOSE_PORT_AFTER_RUN);
}

void LinkStateMachine::CancelOutlookRun()
{
    // The state stays RUN_ENDED until the port is closed or opened again, and frames that still
    // arrive meanwhile have no effect.
    Enter(RUN_ENDED);
    m_host.Broadcast(MsgSyncStopped);
    Trace("User Cancel, let's quit");
    m_host.SetAnimation(false);
    m_host.StoreDeferredAction(HIDE_SYNC_PANEL);
    LetRunGo();
    m_host.SetStatus(m_host.StatusText(LinkStatus::Cancelled));
    m_host.Broadcast(MsgSyncOK);
    if (m_state == RUN_ENDED)
        m_host.StoreDeferredAction(CLOSE_PORT_AFTER_RUN);
}

// Closes the port at once; nothing goes to the handheld.
void LinkStateMachine::TimeOutOutlookRun(const std::string &status)
{
    Enter(RUN_ENDED);
    m_host.SetAnimation(false);
    m_host.Broadcast(MsgSyncStopped);
    LetRunGo();
    Trace("Quaylink Time Out, return to base.");
    m_host.SetStatus(status);
    m_host.StoreDeferredAction(HIDE_SYNC_PANEL);
    m_host.Broadcast(MsgSyncOK);
    // The port was opened again during the calls above; closing it now would cut off the new
    // connection.
    if (m_state != RUN_ENDED)
        return;
    m_host.ClosePort();
    m_pending.clear();
    Enter(LINK_IDLE);
}

// SyncStart could not reach the store: its run never began, so nothing ends
// it; the handheld hears nothing and the port closes.
void LinkStateMachine::FailedStart()
{
    Trace("syncstart return -2, terminating...");
    // Keeps LetRunGo from calling SyncEnd for a run that never began.
    m_started = false;
    Enter(RUN_ENDED);
    m_host.SetAnimation(false);
    m_host.StoreDeferredAction(HIDE_SYNC_PANEL);
    m_host.Broadcast(MsgSyncStopped);
    LetRunGo();
    m_host.Broadcast(MsgSyncOK);
    m_host.StoreDeferredAction(CLOSE_PORT_AFTER_RUN);
    m_host.SetStatus(m_host.StatusText(LinkStatus::StartFailed));
}

void LinkStateMachine::Abandon(const std::string &why)
{
    Trace(why);
    TimeOutRoutine();
}

// Ends the run when the data layer fails, with no ACK or end frame for the step that failed. The
// desktop variant shows only the time-out text; Outlook logs the reason and shows it, for instance
// "Quaylink Failed: NOTE the PC's records could not be read" with the default table name.
void LinkStateMachine::DataFailed(unsigned table, const std::string &what)
{
    Trace(TableName(table) + ": " + what);
    if (!Outlook())
        return TimeOutRoutine();
    m_host.WriteLog(table, what);
    TimeOutOutlookRun(m_host.StatusText(LinkStatus::Failed) + m_host.TableName(table) + " " + what);
}

void LinkStateMachine::ShowSyncBanner(unsigned table)
{
    Trace("**************************");
    Trace("Now syncing " + m_host.TableName(table));
    Trace("**************************");
}

// Called when a run begins and when it is let go. m_started stays as it is, since it decides
// whether SyncEnd is still due.
void LinkStateMachine::ForgetRun()
{
    m_info = SyncInfo();
    m_folder.clear();
    m_sendBuffer.clear();
    m_scope = RunScope::Changes;
    m_storedTime = 0;
}

// The result is not looked at: a frame that did not go out brings no answer, and the connect timer
// counts that as silence.
void LinkStateMachine::Send(uint8_t code)
{
    ::SendCommand(m_send, code);
}

// Takes the length from the same buffer that SendBuffer sends, so the two agree.
void LinkStateMachine::SendLength()
{
    ::SendLength(m_send, RecordLength(m_sendBuffer.size()));
}

void LinkStateMachine::SendBuffer()
{
    ::SendBlock(m_send, m_sendBuffer.data(), RecordLength(m_sendBuffer.size()));
    TraceSent(m_sendBuffer.size());
}

// No length goes ahead of it, because the SyncInfo has a fixed size of 62 bytes.
void LinkStateMachine::SendSyncInfo()
{
    ::SendBlock(m_send, m_info.bytes, SYNC_INFO_SIZE);
    TraceSent(SYNC_INFO_SIZE);
}

void LinkStateMachine::TraceSent(size_t bytes)
{
    if (Outlook())
        Trace(Format("%ld bytes has been sent", long(bytes)));
}
