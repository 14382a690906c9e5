// The PC's side of the link protocol (sync/LinkProtocol.h) in the cable sync
// programs: one state per unit the PC waits for, one transition function fed
// the received chunks (RxChar), the one-second ticks (ConnectTimerTimer) and
// the end of each pause (PauseTimerTimer). A run starts with the handheld's
// link request and ends with its second PACK, a cancel, or the time-out
// routine (60 silent ticks, an unknown table command, a block the PC cannot
// take or store, a table it cannot re-key).
//
// It reaches the world through two narrow interfaces: LinkHost (the port,
// the window, the timers, the desktop's locks and messages) and LinkData (a
// sync data layer and Quaylink.ini). No Qt here, so tests drive it with
// scripted chunks, ticks and timers without a line or a clock.
//
// Two programs run it (LinkVariant): Tidewell with the desktop's files, and
// TidewellOutlook, whose data layer is the Outlook sync library. Where the
// Outlook program differs, the transition branches on the variant:
//   - at the link request it asks its data layer (LinkData::LinkRequested)
//     and reads Quaylink.ini; it never probes the desktop and takes no run
//     lock;
//   - in state 25 every byte is the SyncInfo's; the SyncInfo is answered
//     with UNIT_ID_ACK or SEND_ALL_REQUEST, and a start whose store cannot
//     be reached (StartResult::Unreachable) ends the run unanswered;
//   - while SyncStart or SendAll runs (the busy mark), each tick sends
//     PC_BUSY and counts nothing, so a slow start does not time the run out;
//   - states 27 and 45 ignore RESEND and any other command, and abandon a
//     table above 6; state 21 acknowledges without a pause; state 13 logs
//     once per frame; there is no count of new records;
//   - a table the data layer fails at (LinkData gives Failed) is named with
//     what failed in Quaylink.log and in the status bar as well;
//   - every end of a run (second PACK, cancel, time-out, failed start, the
//     window closing or the port opening again during a run) broadcasts
//     "Hey Man, sync is stop." then "Hay Man, it's OK"; the data layer's run
//     is ended only when SyncStart was called (after a refused version too,
//     at the second PACK); a run that ends with the line still open waits
//     in RUN_ENDED, deaf to the line, until the host has closed the port
//     (CLOSE_PORT_AFTER_RUN, then PortClosed); the second PACK's status
//     is shown once the data layer's end has settled the run's own writes
//     (LinkData::SyncEndTelling), so an edit of the store made after the
//     window says the run is complete counts for the next run.
//
// It never waits inside a transition: where the link pauses to keep the
// handheld's pace (after SyncStart, and after the ACK of a new record's
// length), the transition ends in a pause state and the host's one-shot
// pause timer (LinkHost::StartPauseTimer) goes on with the run.
//
// Threads: one thread owns it (the main thread in the program) and makes
// every call. A call into the host or the data layer may wait modally (the
// version message, the user dialog inside SyncStart, a slow store) and so
// run events: a chunk that reaches RxChar meanwhile, or during a pause, is
// kept and handled after the current one, in order, and ticks meanwhile are
// not counted (only PC_BUSY goes out under the busy mark), so RxChar is
// never re-entered and a box left open does not time the run out. Ticks
// during a pause are counted like any others. A run ended meanwhile (the
// window closed, the port opened again) is not taken up again when the
// call returns.
#ifndef SYNC_LINKSTATEMACHINE_H
#define SYNC_LINKSTATEMACHINE_H

#include "Pim/Users/UserList.h"
#include "sync/DataResults.h"
#include "sync/LinkProtocol.h"
#include "sync/UnitAssembler.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// Work the window runs 50 ms later, outside the handler that asks for it.
enum DeferredAction {
    SHOW_SYNC_PANEL = 1,      // the "Now Syncing" panel in place of the port controls
    HIDE_SYNC_PANEL = 2,      // the port controls back
    SWITCH_TO_HIGH_SPEED = 3, // the port closed and opened again at 115200 baud
    CLOSE_PORT_AFTER_RUN = 5, // the port closed, then "Hay Man, it's OK"
    CANCEL_DOWNLOAD = 6,      // a cancelled download ended and reported
};

// The link states; the number is what the PC waits for next.
enum LinkState {
    LINK_IDLE = 0,               // a link request (between runs)
    WAIT_SYNC_INFO = 25,         // the handheld's SyncInfo
    WAIT_TABLE = 27,             // a table-opening frame, incremental run
    WAIT_TABLE_SEND_ALL = 45,    // a table-opening frame, full run
    WAIT_TBL_NEXT_AFTER_FAIL = 49, // TBL_NEXT after AP_INIT_FAIL
    WAIT_DELETED_LENGTH = 14,    // the length of the handheld's DeletedTable
    WAIT_DELETED_BLOCK = 40,     // the handheld's DeletedTable
    WAIT_DELETED_END = 15,       // DELETED_TBL_END
    WAIT_EDIT = 16,              // EDIT_TBL_BEGIN or EDIT_TBL_END
    WAIT_EDIT_LENGTH = 17,       // an edited record's length
    WAIT_EDIT_RECORD = 18,       // an edited record
    WAIT_NEW = 20,               // NEW_TBL_BEGIN or NEW_TBL_END
    WAIT_NEW_LENGTH = 21,        // a new record's length
    WAIT_NEW_RECORD = 22,        // a new record
    PC_DELETED_BEGIN_SENT = 3,   // ACK of the PC's DELETED_TBL_BEGIN
    PC_DELETED_LENGTH_SENT = 4,  // ACK of the PC's DeletedTable length
    PC_DELETED_SENT = 41,        // ACK of the PC's DeletedTable
    PC_DELETED_END_SENT = 5,     // ACK of the PC's DELETED_TBL_END (or RESEND)
    PC_EDIT_SENT = 43,           // ACK of the PC's edited record (or RESEND)
    PC_EDIT_BEGIN_SENT = 6,      // ACK of EDIT_TBL_BEGIN
    PC_EDIT_LENGTH_SENT = 7,     // ACK of the edited record's length
    PC_EDIT_END_SENT = 9,        // ACK of EDIT_TBL_END (or RESEND)
    PC_NEW_SENT = 42,            // ACK of the PC's new record (or RESEND)
    PC_NEW_BEGIN_SENT = 10,      // ACK of NEW_TBL_BEGIN
    PC_NEW_LENGTH_SENT = 11,     // ACK of the new record's length
    PC_NEW_END_SENT = 13,        // TBL_NEXT, SYNC_CANCEL or PACK
    PACK_SENT = 47,              // the second PACK (or RESEND)
    VERSION_MISMATCH = 51,       // PACK after a refused version (or RESEND)
    START_REFUSED = 52,          // PACK after a run with no user (or RESEND)
    PAUSE_BEFORE_ANSWER = 53,    // the pause timer, then the answer to the SyncInfo
    PAUSE_BEFORE_NEW_RECORD = 54, // the pause timer, then the new record (state 22)
    RUN_ENDED = 99,              // nothing: the run is over and the port about to close (Outlook)
};

// The program the machine serves.
enum class LinkVariant {
    Desktop, // Tidewell: the desktop's files
    Outlook, // TidewellOutlook: the Outlook sync library
};

// What the status bar says at the steps of a run; the host words it.
enum class LinkStatus {
    Ready,           // an unknown table command ended the run
    PacketSent,      // the SyncInfo went back at the first PACK
    Complete,        // the second PACK ended the run
    VersionMismatch, // the second PACK ended a run of a refused version
    Cancelled,       // the handheld cancelled, or the run had no user
    TimedOut,        // silence, or a unit the PC could not take
    StartFailed,     // the store could not be reached
    Failed,          // the data layer failed at a table (Outlook; the table and what failed follow)
};

// The port, the window and the desktop, as the link uses them.
class LinkHost {
public:
    virtual ~LinkHost() = default;
    // Bytes out on the port; the count written, 0 when it failed.
    virtual int32_t Send(const void *data, int32_t length) = 0;
    // Closes the port now.
    virtual void ClosePort() = 0;
    virtual void Trace(const std::string &line) = 0;
    virtual void ClearTrace() = 0;
    virtual void SetStatus(const std::string &text) = 0;
    // An entry of Quaylink.log for the table.
    virtual void WriteLog(unsigned table, const std::string &message) = 0;
    virtual void StoreDeferredAction(DeferredAction action) = 0;
    // The menu and port controls back as at the end of a download.
    virtual void RestoreControls() = 0;
    // The one-second ticks on or off.
    virtual void SetConnectTimer(bool on) = 0;
    // The run's animation; stopped, it shows its first picture.
    virtual void SetAnimation(bool on) = 0;
    // A message to every program of the user.
    virtual void Broadcast(const char *text) = 0;
    // The version message, shown until the user confirms it.
    virtual void ShowVersionMessage(const std::string &text) = 0;
    // BaudRate in the settings: 0 after a high-speed link request, else 1.
    virtual void WriteBaudRate(int value) = 0;
    // False while the desktop holds "PIMinModify". Asked only by the
    // Desktop variant, as are the run lock's calls.
    virtual bool DesktopIdle() { return true; }
    // The run lock "Zelkor_tideWell": waited for at most 500 ms, the run goes
    // on either way; releasing a lock not held does nothing.
    virtual void TakeRunLock() {}
    virtual void ReleaseRunLock() {}
    // The program's words: a table's name in the trace's banner, and the
    // status texts. By default the cable sync program's English.
    virtual std::string TableName(unsigned table);
    virtual std::string StatusText(LinkStatus status);
    // Starts the one-shot pause timer (again, when it runs): once duration
    // has passed, on the machine's thread, the host calls PauseTimerTimer.
    virtual void StartPauseTimer(std::chrono::milliseconds duration) = 0;
    // Seconds since 1970-01-01 00:00 UTC.
    virtual int32_t Now() = 0;
};

// A sync data layer as the link uses it, and Quaylink.ini. The calls and
// their arguments are sync/Function.h's, in the order the states give; the
// results are sync/DataResults.h's (the link acts on Failed, on Nothing from
// SyncGetFromPC and on the start's result; the Outlook variant ignores
// SendAll's). folder is the user folder as SyncStart reported it, empty
// before it (the Outlook variant reads Quaylink.ini at the link request).
// The cable sync program's is FunctionLinkData (sync/FunctionLinkData.h).
class LinkData {
public:
    virtual ~LinkData() = default;
    // A link request is being accepted: what the data layer did then, for
    // the trace; empty when it did nothing.
    virtual std::string LinkRequested() = 0;
    virtual StartResult SyncStart(uint8_t syncInfo[SYNC_INFO_SIZE], char folder[USER_PATH_SIZE]) = 0;
    virtual CallResult SendAll(uint16_t table) = 0;
    virtual CallResult SyncSetToPC(uint32_t length, const uint8_t *block, uint16_t table, uint32_t kind) = 0;
    // Done: *block holds *length bytes, the data layer's until its next call.
    virtual CallResult SyncGetFromPC(uint32_t *length, const uint8_t **block, uint16_t table, uint32_t kind) = 0;
    virtual CallResult SyncGetOK(uint16_t table, uint32_t kind) = 0;
    virtual bool SyncEnd() = 0;
    // SyncEnd, calling settled once on the caller's thread, before it
    // returns, as soon as the run writes nothing more and others may write
    // the store again (in the middle of the end where the data layer can
    // tell; by default once it is over).
    virtual bool SyncEndTelling(const std::function<void()> &settled)
    {
        const bool ended = SyncEnd();
        settled();
        return ended;
    }
    // 0 when there is no Quaylink.ini or it cannot be read.
    virtual int32_t ReadLastSyncTime(const std::string &folder) = 0;
    virtual bool WriteLastSyncTime(const std::string &folder, int32_t seconds) = 0;
};

// What a run exchanges, from SyncStart's result and the stored last-sync time.
enum class RunScope {
    NoRun,       // no user for the handheld: nothing is stored
    Changes,     // each side's changes since the last sync
    Everything,  // every record again: SEND_ALL answers the SyncInfo and each TBL_NEXT
};

class LinkStateMachine {
public:
    // Seconds of silence after which a run is abandoned.
    static constexpr int TIME_OUT_LIMIT = 60;
    // While a record of the handheld is being received, RESEND after every
    // so many silent seconds.
    static constexpr int RESEND_INTERVAL = 10;

    // Both outlive the machine.
    LinkStateMachine(LinkHost &host, LinkData &data, LinkVariant variant = LinkVariant::Desktop);

    // A received chunk (of any length: every one, even empty, counts as
    // something heard).
    void RxChar(const uint8_t *data, int length);
    // One second has passed.
    void ConnectTimerTimer();
    // The pause timer has run out: the run goes on from its pause state (a
    // timer of a pause the run has left does nothing).
    void PauseTimerTimer();
    // The port has been opened: state 0, no silence counted. A run the port
    // was closed under is ended without a word to the line.
    void PortOpened();
    // The host has closed the port after a run (CLOSE_PORT_AFTER_RUN): a run
    // that waited for it in RUN_ENDED is over, state 0.
    void PortClosed();
    // The window closes: the run lock is let go and the data layer's run
    // ended (Outlook: the run, if any, ends as every run does).
    void FormClose();

    LinkVariant Variant() const { return m_variant; }
    LinkState State() const { return m_state; }
    unsigned Table() const { return m_table; }
    int IdleSeconds() const { return m_idleSeconds; }
    // Bytes gathered of the unit awaited.
    size_t Gathered() const { return m_rx.Gathered(); }
    // New records received from the handheld since the program started.
    long NewRecordCount() const { return m_newRecords; }

    // SyncStart or SendAll runs (Outlook's busy mark).
    bool Busy() const { return m_busy; }

    // The way of the PC's edited or new records: states, codes and traces
    // of one kind.
    struct PcRecordPath;

private:
    bool Outlook() const { return m_variant == LinkVariant::Outlook; }
    // Handles the chunks kept, in order, until none is left or a pause begins.
    void HandleKeptChunks();
    void Handle(const uint8_t *data, int length);
    void Enter(LinkState state);
    // Ends the transition in a pause state; the pause timer goes on.
    void Pause(LinkState state, std::chrono::milliseconds duration);
    bool Paused() const { return m_state == PAUSE_BEFORE_ANSWER || m_state == PAUSE_BEFORE_NEW_RECORD; }
    void Command(uint8_t code);

    void LinkRequest(uint8_t code);
    void SyncInfoChunk(const AssembledUnit &unit);
    void UnitRecord();
    // After the pause that follows SyncStart: the re-key the handheld asks
    // for, and the answer.
    void AnswerUnitRecord();
    void TableOpening(const AssembledUnit &unit);
    void LengthArrived(const AssembledUnit &unit, uint32_t kind, LinkState next);
    void BlockArrived(uint32_t kind);
    void OfferDeletedTable();
    // A frame in a state of the PC's edited or new records.
    void PcRecordCommand(const PcRecordPath &path, uint8_t code);
    void OfferRecord(const PcRecordPath &path);
    void Resend(const char *trace);
    void Pack();

    void EndOfRun(LinkStatus status);
    void UserCancel();
    void TimeOutRoutine();
    // The Outlook variant's ends of a run (see the top of this file).
    void EndOutlookRun(LinkStatus status);
    void CancelOutlookRun();
    void TimeOutOutlookRun(const std::string &status);
    void FailedStart();
    // The Outlook variant's start, and its answer after the pause.
    void StartOutlookRun();
    void AnswerOutlookRun();
    // The run abandoned as at a time-out, after a trace that says why.
    void Abandon(const std::string &why);
    // The data layer could not do what the run needs of a table: the run
    // is abandoned, the handheld unanswered, so it keeps what it sent.
    void DataFailed(unsigned table, const std::string &what);

    void ShowSyncBanner(unsigned table);
    void Send(uint8_t code);
    void SendLength();
    void SendBuffer();
    void SendSyncInfo();
    // After a block has gone out (Outlook).
    void TraceSent(size_t bytes);
    void Trace(const std::string &line) { m_host.Trace(line); }
    void ForgetRun();
    // What every end of a run does for the window, the lock and the data layer.
    void LetRunGo();

    LinkHost &m_host;
    LinkData &m_data;
    LinkVariant m_variant;
    LinkSend m_send;
    LinkState m_state = LINK_IDLE;
    UnitAssembler m_rx;
    unsigned m_table = 0;
    int m_idleSeconds = 0;
    long m_newRecords = 0;
    // The length announced for the block being received.
    RecordLength m_recordLength = 0;
    RunScope m_scope = RunScope::Changes;
    // Outlook: the last-sync time read at the link request; SyncStart has
    // been called and its run not ended (the sync-started mark); SyncStart
    // or SendAll runs (the busy mark).
    int32_t m_storedTime = 0;
    bool m_started = false;
    bool m_busy = false;
    SyncInfo m_info;
    std::string m_folder;
    // The last block the PC sent in this run, for RESEND.
    std::vector<uint8_t> m_sendBuffer;
    // Chunks not handled yet: they came while one was being handled, or
    // during a pause.
    bool m_handling = false;
    std::deque<std::vector<uint8_t>> m_pending;
};

#endif
