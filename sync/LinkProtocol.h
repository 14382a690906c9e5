// The link protocol between the handheld and the PC on the serial cable: the
// command frame (0xF0, code), the RecordLength (4 bytes, little-endian) and
// the raw blocks (SyncInfo, DeletedTable, SyncRecord), strictly one unit in
// flight at a time. This unit holds the codes, the table names, the SyncInfo
// layout, the largest blocks the PC accepts, and the three ways the PC sends.
// No state, no threads: callers on any thread.
#ifndef SYNC_LINKPROTOCOL_H
#define SYNC_LINKPROTOCOL_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The first byte of every command frame.
inline constexpr uint8_t SYNC_FRAME_BYTE = 0xF0;
inline constexpr size_t SYNC_FRAME_SIZE = 2;

// The byte count in front of every DeletedTable and SyncRecord, in both
// directions: 4 bytes on the line, least significant first.
using RecordLength = uint32_t;
inline constexpr size_t RECORD_LENGTH_SIZE = 4;

// Codes of the command frame.
enum SyncCommand : uint8_t {
    LINK_REQUEST = 0x00,
    ACK = 1,
    EDIT_TBL_BEGIN = 2,
    EDIT_TBL_END = 3,
    NEW_TBL_BEGIN = 4,
    NEW_TBL_END = 5,
    DELETED_TBL_BEGIN = 6,
    DELETED_TBL_END = 7,
    TBL_NEXT = 8,
    SYNC_CANCEL = 9,
    RESEND = 10,
    SEND_ALL = 11,
    PACK = 12,
    AP_INIT_FAIL = 13,
    LINK_REQUEST_HIGH_SPEED = 0x77,
    // Sent only by the Outlook sync program: its answer to the SyncInfo for
    // a sync of changes, its answer when everything is exchanged, and the
    // word that keeps the handheld waiting while Outlook starts.
    UNIT_ID_ACK = 51,
    SEND_ALL_REQUEST = 53,
    PC_BUSY = 153,
};

// The table-opening frame carries the table in the high nibble of its code
// and the command (DELETED_TBL_BEGIN, DELETED_TBL_END, RESEND, AP_INIT_FAIL)
// in the low nibble.
inline unsigned OpeningTable(uint8_t code) { return code >> 4; }
inline uint8_t OpeningCommand(uint8_t code) { return code & 0x0F; }
inline uint8_t OpeningCode(unsigned table, uint8_t command) { return uint8_t((table << 4) | (command & 0x0F)); }

// SyncTable numbers 0 to 6: categories, notes, schedule, expenses, to-dos,
// e-mail, addresses (1 to 6 are the PIM module numbers).
inline constexpr unsigned SYNC_TABLE_COUNT = 7;

// The name the PC shows and logs for a table ("CATEGORY" ... "ADDRESS");
// empty for a number that names no table.
std::string_view SyncTableName(unsigned table);

// The handheld's unit record: 62 bytes, numbers little-endian.
//   0  u16  version of the handheld's sync application
//   2  4    the handheld's own, returned unchanged (nothing here touches it)
//   6  i32  time of the last completed sync, seconds since 1970 UTC; 0: never
//   10 20   user name, code page 936, NUL-padded
//   30 32   serial number of the handheld, NUL-padded
inline constexpr size_t SYNC_INFO_SIZE = 62;
inline constexpr size_t SYNC_INFO_TIME_OFFSET = 6;
inline constexpr size_t SYNC_INFO_NAME_OFFSET = 10;
inline constexpr size_t SYNC_INFO_NAME_SIZE = 20;
inline constexpr size_t SYNC_INFO_SERIAL_OFFSET = 30;
inline constexpr size_t SYNC_INFO_SERIAL_SIZE = 32;
// The one version of the handheld's application the PC works with.
inline constexpr uint16_t SYNC_APP_VERSION = 1;

struct SyncInfo {
    uint8_t bytes[SYNC_INFO_SIZE] = {};
};

uint16_t SyncInfoVersion(const SyncInfo &info);
int32_t SyncInfoTime(const SyncInfo &info);
void SetSyncInfoTime(SyncInfo &info, int32_t seconds);
// The stored bytes up to the first NUL, never more than the field holds.
std::string SyncInfoName(const SyncInfo &info);
std::string SyncInfoSerial(const SyncInfo &info);
// Stores at most 20 bytes of the name and NUL-pads the rest of the field.
void SetSyncInfoName(SyncInfo &info, std::string_view cp936);
// Name and serial as UTF-8 for trace lines and windows; bytes that do not
// decode show as U+FFFD.
std::string ShownSyncInfoName(const SyncInfo &info);
std::string ShownSyncInfoSerial(const SyncInfo &info);

// The largest DeletedTable the PC takes.
inline constexpr RecordLength MAX_DELETED_TABLE_LENGTH = 1u << 20;

// The largest block of a kind (DELETED_TABLE, EDITED_TABLE or NEW_TABLE of
// Pim/Data/ModifyLog.h) the PC takes for a table: a record is at most the
// whole-record image of the table's schema with every field full (a 16-bit
// length per field, each value padded to even); a table with no module takes
// the largest of these. 0 for any other kind.
RecordLength MaxBlockLength(uint32_t kind, unsigned table);

// A RecordLength the PC takes: not 0 and not above MaxBlockLength.
bool BlockLengthAllowed(uint32_t kind, unsigned table, RecordLength length);

// How the PC puts bytes on the line: ComSendData's shape, which returns
// length when every byte went out and 0 when the port failed or is closed.
using LinkSend = std::function<int32_t(const void *data, int32_t length)>;

// Each sends one unit and is true when all of it went out.
// SendCommand: 0xF0 then the code.
bool SendCommand(const LinkSend &send, uint8_t code);
// SendLength: the block's length, least significant byte first.
bool SendLength(const LinkSend &send, RecordLength length);
// SendBlock: the bytes as they are. An empty block sends nothing and is
// true; a block too large for one send is false and sends nothing.
bool SendBlock(const LinkSend &send, const uint8_t *data, RecordLength length);

#endif
