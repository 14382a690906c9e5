#include "sync/LinkStateMachine.h"

#include "Pim/Data/ModifyLog.h"
#include "platform/userfolder.h"
#include "sync/Function.h"
#include "sync/QuaylinkFiles.h"
#include "sync/SyncMessages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

using namespace std::chrono_literals;

// Waits that keep the handheld's pace: after the ACK of a new record's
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

bool IsTableCommand(uint8_t command)
{
    return command == DELETED_TBL_BEGIN || command == DELETED_TBL_END || command == RESEND ||
           command == AP_INIT_FAIL;
}

} // namespace

int FunctionLinkData::SyncStart(uint8_t syncInfo[SYNC_INFO_SIZE], char folder[USER_PATH_SIZE])
{
    return ::SyncStart(syncInfo, folder);
}

int FunctionLinkData::SendAll(uint16_t table) { return ::SendAll(table); }

int FunctionLinkData::SyncSetToPC(uint32_t length, const uint8_t *block, uint16_t table, uint32_t kind)
{
    return ::SyncSetToPC(length, block, table, kind);
}

int FunctionLinkData::SyncGetFromPC(uint32_t *length, const uint8_t **block, uint16_t table, uint32_t kind)
{
    return ::SyncGetFromPC(length, block, table, kind);
}

int FunctionLinkData::SyncGetOK(uint16_t table, uint32_t kind) { return ::SyncGetOK(table, kind); }

bool FunctionLinkData::SyncEnd() { return ::SyncEnd(); }

int32_t FunctionLinkData::ReadLastSyncTime(const std::string &folder)
{
    const std::optional<std::filesystem::path> path = UserFolderPath(folder);
    return path ? ::ReadLastSyncTime(*path) : 0;
}

bool FunctionLinkData::WriteLastSyncTime(const std::string &folder, int32_t seconds)
{
    const std::optional<std::filesystem::path> path = UserFolderPath(folder);
    return path && ::WriteLastSyncTime(*path, seconds);
}

LinkStateMachine::LinkStateMachine(LinkHost &host, LinkData &data)
    : m_host(host), m_data(data), m_send([this](const void *bytes, int32_t length) { return m_host.Send(bytes, length); })
{
    Enter(LINK_IDLE);
}

void LinkStateMachine::RxChar(const uint8_t *data, int length)
{
    m_idleSeconds = 0;
    if (length <= 0)
        return;
    if (m_handling) {
        m_pending.emplace_back(data, data + length);
        return;
    }
    m_handling = true;
    Handle(data, length);
    while (!m_pending.empty()) {
        const std::vector<uint8_t> chunk = std::move(m_pending.front());
        m_pending.pop_front();
        Handle(chunk.data(), int(chunk.size()));
    }
    m_handling = false;
}

void LinkStateMachine::ConnectTimerTimer()
{
    // A box or dialog is open inside the handling of a chunk: the silence is
    // the user's, not the line's.
    if (m_handling)
        return;
    ++m_idleSeconds;
    if (m_idleSeconds >= TIME_OUT_LIMIT) {
        m_handling = true;
        TimeOutRoutine();
        m_handling = false;
        return;
    }
    if (m_idleSeconds % RESEND_INTERVAL == 0 && (m_state == WAIT_EDIT_RECORD || m_state == WAIT_NEW_RECORD)) {
        m_rx.Restart();
        Send(RESEND);
        Trace("Ask resend...");
    }
}

void LinkStateMachine::PortOpened()
{
    if (m_state != LINK_IDLE) {
        m_host.SetAnimation(false);
        LetRunGo();
    }
    Enter(LINK_IDLE);
    m_idleSeconds = 0;
}

void LinkStateMachine::FormClose()
{
    m_host.ReleaseRunLock();
    m_data.SyncEnd();
}

void LinkStateMachine::Enter(LinkState state)
{
    m_state = state;
    switch (state) {
    case WAIT_SYNC_INFO:
        m_rx.ExpectSyncInfo();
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
        // LengthArrived has said how long.
        break;
    default:
        m_rx.ExpectFrame();
        break;
    }
}

void LinkStateMachine::Handle(const uint8_t *data, int length)
{
    const size_t gathered = m_rx.Gathered() + size_t(length);
    switch (m_state) {
    case LINK_IDLE:
        Trace(Format("packet Length = %d", int(gathered)));
        break;
    case WAIT_TABLE:
    case WAIT_TABLE_SEND_ALL:
        Trace(Format("packet Length = %d", int(gathered)));
        Trace("STATE_SEND_ALL_SENT");
        break;
    case PC_NEW_END_SENT:
        m_host.WriteLog(m_table, "Quaylink succeed!!\n");
        break;
    default:
        break;
    }

    const AssembledUnit unit = m_rx.Feed(data, size_t(length));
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
    if (unit.status != UnitStatus::Complete)
        return;
    if (m_state == LINK_IDLE)
        m_host.ClearTrace();
    // A frame that is no command, or a code this state does not expect, is
    // dropped: the PC keeps waiting.
    if (unit.code)
        Command(*unit.code);
}

void LinkStateMachine::Command(uint8_t code)
{
    switch (m_state) {
    case LINK_IDLE:
        if (code == LINK_REQUEST || code == LINK_REQUEST_HIGH_SPEED)
            LinkRequest(code);
        break;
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
            if (m_data.SyncGetOK(uint16_t(m_table), DELETED_TABLE) < 0)
                return Abandon(TableName(m_table) + ": the change log could not be updated");
            Trace("Call SyncGetOK, DELETED_TABLE");
            Send(DELETED_TBL_END);
            Enter(PC_DELETED_END_SENT);
        }
        break;
    case PC_DELETED_END_SENT:
    case PC_EDIT_SENT:
        if (code == ACK)
            AcknowledgedRecord(EDITED_TABLE);
        else if (code == RESEND)
            Resend("Edit record has been resent");
        break;
    case PC_EDIT_BEGIN_SENT:
        if (code == ACK)
            SendRecordLength("Edited record length sent", PC_EDIT_LENGTH_SENT);
        break;
    case PC_EDIT_LENGTH_SENT:
        if (code == ACK)
            SendRecord("STATE_EDIT_REC_CONT_SENT", PC_EDIT_SENT);
        break;
    case PC_EDIT_END_SENT:
    case PC_NEW_SENT:
        if (code == ACK)
            AcknowledgedRecord(NEW_TABLE);
        else if (code == RESEND)
            Resend("New Record has been resent");
        break;
    case PC_NEW_BEGIN_SENT:
        if (code == ACK)
            SendRecordLength("New record length sent", PC_NEW_LENGTH_SENT);
        break;
    case PC_NEW_LENGTH_SENT:
        if (code == ACK)
            SendRecord("STATE_NEW_REC_CONT_SENT ", PC_NEW_SENT);
        break;
    case PC_NEW_END_SENT:
        if (code == TBL_NEXT) {
            Trace("Jump back to start line...");
            if (m_needSendAll == 1) {
                Trace("Call SEND_ALL");
                Trace("bNeedSendAll == true");
                Send(SEND_ALL);
            } else {
                Trace("bNeedSendAll == false");
                Send(ACK);
            }
            m_idleSeconds = 0;
            Enter(WAIT_TABLE);
        } else if (code == SYNC_CANCEL) {
            UserCancel();
        } else if (code == PACK) {
            Pack();
        }
        break;
    case PACK_SENT:
    case VERSION_MISMATCH:
    case START_REFUSED:
        if (code == RESEND) {
            Trace("resend packet...");
            SendSyncInfo();
        } else if (code == PACK) {
            EndOfRun(m_state == PACK_SENT          ? "Quaylink Complete!!!"
                     : m_state == VERSION_MISMATCH ? "Quaylink Abort dut to mismatch version."
                                                   : "Quaylink has been canceld by user ...");
        }
        break;
    default:
        break;
    }
}

void LinkStateMachine::LinkRequest(uint8_t code)
{
    if (!m_host.DesktopIdle()) {
        Send(SYNC_CANCEL);
        m_host.StoreDeferredAction(CLOSE_PORT_AFTER_RUN);
        return;
    }
    ForgetRun();
    m_host.SetAnimation(true);
    m_host.Broadcast(MsgSyncStarted);
    Trace("LINK_REQUEST ACK");
    Send(ACK);
    if (code == LINK_REQUEST_HIGH_SPEED) {
        m_host.StoreDeferredAction(SWITCH_TO_HIGH_SPEED);
        m_host.WriteBaudRate(0);
    } else {
        m_host.WriteBaudRate(1);
    }
    m_host.SetConnectTimer(true);
    Enter(WAIT_SYNC_INFO);
}

void LinkStateMachine::SyncInfoChunk(const AssembledUnit &unit)
{
    if (unit.unit == LinkUnit::Frame) {
        // A command between the link request and the SyncInfo.
        if (unit.status != UnitStatus::Complete || !unit.code)
            return;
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
    m_info = m_rx.Info();
    const uint16_t version = SyncInfoVersion(m_info);
    Trace(Format("PDA APP version #: %d", int(version)));
    Trace(Format("PIM AppVerison is : %d", int(SYNC_APP_VERSION)));
    if (version != SYNC_APP_VERSION) {
        m_host.ShowVersionMessage(version > SYNC_APP_VERSION ? kVersionTooNew : kVersionTooOld);
        Send(SYNC_CANCEL);
        Enter(VERSION_MISMATCH);
        return;
    }
    Trace(Format("Sync TotalNum: %ld", long(SyncInfoTime(m_info))));
    Trace("Serial #: " + ShownSyncInfoSerial(m_info));
    Trace("User #: " + ShownSyncInfoName(m_info));
    m_host.SetConnectTimer(false);
    m_idleSeconds = 0;
    m_host.TakeRunLock();

    char folder[USER_PATH_SIZE] = {};
    m_needSendAll = m_data.SyncStart(m_info.bytes, folder);
    m_host.SetConnectTimer(true);
    if (m_needSendAll < 0) {
        // No desktop user for this handheld: nothing may be stored, so the
        // handheld is told at once and keeps its changes.
        Trace("No desktop user for this handheld, Quaylink canceled");
        Send(SYNC_CANCEL);
        Enter(START_REFUSED);
        return;
    }
    m_folder.assign(folder, strnlen(folder, sizeof folder));
    if (m_needSendAll == 1)
        Trace("syncstart return 1");

    m_host.Wait(kStartPause);
    const int32_t pcTime = m_data.ReadLastSyncTime(m_folder);
    Trace(Format("PC sync total: %ld", long(pcTime)));
    if (SyncInfoTime(m_info) == 0) {
        Trace("PC send all...");
        for (uint16_t table = 1; table < SYNC_TABLE_COUNT; ++table)
            m_data.SendAll(table);
    }
    if (pcTime == 0)
        m_needSendAll = 1;
    if (m_needSendAll != 1) {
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

void LinkStateMachine::TableOpening(const AssembledUnit &unit)
{
    if (unit.status != UnitStatus::Complete)
        return;
    const unsigned table = unit.code ? OpeningTable(*unit.code) : 0;
    const uint8_t command = unit.code ? OpeningCommand(*unit.code) : 0;
    if (!unit.code || table >= SYNC_TABLE_COUNT || !IsTableCommand(command)) {
        Trace(unit.code ? Format("Unknown table command 0x%02X", unsigned(*unit.code)) : "Unknown table command");
        TimeOutRoutine();
        m_host.SetStatus("Ready...");
        return;
    }
    m_table = table;
    ShowSyncBanner(table);
    m_host.WriteLog(table, "begin to sync...");
    switch (command) {
    case DELETED_TBL_BEGIN:
        Trace("STATE_DEL_TBL_CMD_ACK");
        Send(ACK);
        Enter(WAIT_DELETED_LENGTH);
        break;
    case DELETED_TBL_END:
        Trace("STATE_DEL_TBL_END_CMD_ACK");
        Send(ACK);
        Enter(WAIT_EDIT);
        break;
    case RESEND:
        Trace("PDA ask resend...");
        break;
    case AP_INIT_FAIL:
        Trace("AP_INIT_FAIL_ACK");
        Send(ACK);
        Enter(WAIT_TBL_NEXT_AFTER_FAIL);
        break;
    }
}

void LinkStateMachine::LengthArrived(const AssembledUnit &unit, uint32_t kind, LinkState next)
{
    if (unit.status == UnitStatus::Refused)
        return Abandon(Format("%s: record length %lu refused", TableName(m_table).c_str(), static_cast<unsigned long>(unit.length)));
    if (unit.status != UnitStatus::Complete)
        return;
    switch (kind) {
    case DELETED_TABLE:
        Trace("Got DELETE record's length...OK");
        break;
    case EDITED_TABLE:
        Trace("Got edited record's length...OK");
        break;
    default:
        Trace("Got new record's length...OK");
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
    Enter(next);
    m_rx.ExpectBlock(kind, m_table, unit.length);
    if (kind == NEW_TABLE)
        m_host.Wait(kNewRecordPause);
}

void LinkStateMachine::BlockArrived(uint32_t kind)
{
    const std::vector<uint8_t> &block = m_rx.Block();
    const bool detail = kind == NEW_TABLE && m_newRecords > kDetailTraceFrom;
    if (detail) {
        Trace(Format("CurrentRecordLength :%ld ", long(block.size())));
        Trace("now calling SyncSetToPC");
    }
    // A block refused as damaged (0) is acknowledged and lost; one the PC
    // could not store (-1) is not, so the handheld keeps its change.
    if (m_data.SyncSetToPC(uint32_t(block.size()), block.data(), uint16_t(m_table), kind) < 0)
        return Abandon(TableName(m_table) + ": the handheld's change could not be stored");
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
        ++m_newRecords;
        if (detail)
            Trace("SyncSetToPC OK...");
        Trace(Format("%ld th record get OK...", m_newRecords));
        Trace("Handle NEW record...OK");
        Send(ACK);
        Enter(WAIT_NEW);
        break;
    }
}

void LinkStateMachine::OfferDeletedTable()
{
    uint32_t length = 0;
    const uint8_t *block = nullptr;
    const int found = m_data.SyncGetFromPC(&length, &block, uint16_t(m_table), DELETED_TABLE);
    if (found < 0)
        return Abandon(TableName(m_table) + ": the PC's deletions could not be read");
    if (found == 1 && length != 0) {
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

void LinkStateMachine::AcknowledgedRecord(uint32_t kind)
{
    // The ACK is of the record sent last (in states 43 and 42), or of the end
    // frame before the records of this kind.
    if (m_state == PC_EDIT_SENT || m_state == PC_NEW_SENT) {
        const uint32_t sent = m_state == PC_EDIT_SENT ? EDITED_TABLE : NEW_TABLE;
        // A change log that keeps the row would hand the same record out again.
        if (m_data.SyncGetOK(uint16_t(m_table), sent) < 0)
            return Abandon(TableName(m_table) + ": the change log could not be updated");
        Trace(sent == EDITED_TABLE ? "Call SyncGetOK, EDITED_TABLE" : "Call SyncGetOK, NEW_TABLE");
    }
    OfferRecord(kind);
}

void LinkStateMachine::OfferRecord(uint32_t kind)
{
    uint32_t length = 0;
    const uint8_t *block = nullptr;
    const int found = m_data.SyncGetFromPC(&length, &block, uint16_t(m_table), kind);
    if (found < 0)
        return Abandon(TableName(m_table) + ": the PC's records could not be read");
    const bool edited = kind == EDITED_TABLE;
    if (found == 1 && length != 0) {
        m_sendBuffer.assign(block, block + length);
        Trace(edited ? "EDIT_TBL_BEGIN sent" : "STATE_NEW_TBL_SENT");
        Send(edited ? EDIT_TBL_BEGIN : NEW_TBL_BEGIN);
        Enter(edited ? PC_EDIT_BEGIN_SENT : PC_NEW_BEGIN_SENT);
    } else {
        Trace(edited ? "EDIT_TBL_END sent" : "NEW_TBL_END sent");
        Send(edited ? EDIT_TBL_END : NEW_TBL_END);
        Enter(edited ? PC_EDIT_END_SENT : PC_NEW_END_SENT);
    }
}

void LinkStateMachine::SendRecordLength(const char *trace, LinkState next)
{
    SendLength();
    Trace(trace);
    Enter(next);
}

void LinkStateMachine::SendRecord(const char *trace, LinkState next)
{
    SendBuffer();
    Trace(trace);
    Trace(Format("Length is %ld", long(m_sendBuffer.size())));
    Enter(next);
}

void LinkStateMachine::Resend(const char *trace)
{
    SendBuffer();
    Trace(trace);
}

void LinkStateMachine::Pack()
{
    Trace("STATE_PACK_SENT");
    const int32_t now = m_host.Now();
    if (!m_data.WriteLastSyncTime(m_folder, now))
        Trace("Quaylink.ini could not be written");
    SetSyncInfoTime(m_info, now);
    Trace(Format("current time : %ld", long(now)));
    SendSyncInfo();
    m_host.SetStatus("Packet sent...");
    Enter(PACK_SENT);
}

void LinkStateMachine::EndOfRun(const char *text)
{
    if (m_state == PACK_SENT)
        m_host.RestoreControls();
    Trace(text);
    m_host.SetStatus(text);
    Enter(LINK_IDLE);
    m_host.Broadcast(MsgSyncStopped);
    LetRunGo();
    m_host.SetAnimation(false);
    Trace("bNeedSendAll = false");
    m_host.StoreDeferredAction(CLOSE_PORT_AFTER_RUN);
}

void LinkStateMachine::UserCancel()
{
    m_host.SetAnimation(false);
    m_host.Broadcast(MsgSyncStopped);
    Trace("User Cancel, let's quit");
    m_host.StoreDeferredAction(HIDE_SYNC_PANEL);
    LetRunGo();
    m_host.StoreDeferredAction(CLOSE_PORT_AFTER_RUN);
    m_host.SetStatus("Quaylink has been canceld by user ...");
    Enter(LINK_IDLE);
}

void LinkStateMachine::TimeOutRoutine()
{
    m_host.SetAnimation(false);
    Trace("Quaylink Time Out, return to base.");
    m_host.SetStatus("Quaylink Timeout.");
    m_host.StoreDeferredAction(HIDE_SYNC_PANEL);
    m_host.Broadcast(MsgSyncOK);
    m_host.Broadcast(MsgSyncStopped);
    LetRunGo();
    m_host.ClosePort();
    // What came before the port closed belongs to the run abandoned.
    m_pending.clear();
    Enter(LINK_IDLE);
}

void LinkStateMachine::LetRunGo()
{
    m_host.SetConnectTimer(false);
    m_idleSeconds = 0;
    m_data.SyncEnd();
    m_host.ReleaseRunLock();
    ForgetRun();
}

void LinkStateMachine::Abandon(const std::string &why)
{
    Trace(why);
    TimeOutRoutine();
}

void LinkStateMachine::ShowSyncBanner(unsigned table)
{
    Trace("**************************");
    Trace("Now syncing " + TableName(table));
    Trace("**************************");
}

void LinkStateMachine::ForgetRun()
{
    m_info = SyncInfo();
    m_folder.clear();
    m_sendBuffer.clear();
    m_needSendAll = 0;
}

void LinkStateMachine::Send(uint8_t code)
{
    ::SendCommand(m_send, code);
}

void LinkStateMachine::SendLength()
{
    ::SendLength(m_send, RecordLength(m_sendBuffer.size()));
}

void LinkStateMachine::SendBuffer()
{
    ::SendBlock(m_send, m_sendBuffer.data(), RecordLength(m_sendBuffer.size()));
}

void LinkStateMachine::SendSyncInfo()
{
    ::SendBlock(m_send, m_info.bytes, SYNC_INFO_SIZE);
}
