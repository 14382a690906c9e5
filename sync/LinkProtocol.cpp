/*
 * Turns the protocol's values into bytes for the line and back. SyncInfo fields are read and
 * written in place at fixed offsets, the limits for incoming blocks come from the modules'
 * schemas, and the three senders go through one helper that counts a partial send as a failure.
 * Nothing is kept between calls.
 */
#include "sync/LinkProtocol.h"

#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMFiles.h"
#include "platform/byteorder.h"
#include "platform/codepage.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

const char *const kTableNames[SYNC_TABLE_COUNT] = {"CATEGORY", "NOTE",  "SCHEDULE", "MONEY",
                                                   "TODO",     "EMAIL", "ADDRESS"};

std::string FieldText(const SyncInfo &info, size_t offset, size_t size)
{
    const char *field = reinterpret_cast<const char *>(info.bytes + offset);
    // A name that fills its 20 bytes has no NUL, so the field's size bounds the search.
    return std::string(field, strnlen(field, size));
}

// The whole-record image of a schema with every field at its maximum: a
// 16-bit length per field, then each value padded to an even length.
uint32_t LargestImage(const PIMModuleFiles &module)
{
    // Two fields of at most 5 and 8 bytes give 2 * 2 for the lengths, then 6 and 8: 18 bytes.
    uint32_t size = 2u * module.wFieldCount;
    for (WORD f = 0; f < module.wFieldCount; ++f)
        size += (module.pSchema[f].wFieldLength + 1u) & ~1u;
    return size;
}

uint32_t LargestRecord(unsigned table)
{
    if (const PIMModuleFiles *module = FindPIMModule(int(table)))
        return LargestImage(*module);
    // Table 0, the categories, has no module of its own and so gets the largest image of modules 1
    // to 6.
    uint32_t largest = 0;
    for (int m = PIM_NOTE; m <= PIM_ADDRESS; ++m)
        largest = std::max(largest, LargestImage(*FindPIMModule(m)));
    return largest;
}

bool SendAll(const LinkSend &send, const uint8_t *data, size_t length)
{
    return send(data, int32_t(length)) == int32_t(length);
}

} // namespace

std::string_view SyncTableName(unsigned table)
{
    return table < SYNC_TABLE_COUNT ? kTableNames[table] : std::string_view();
}

uint16_t SyncInfoVersion(const SyncInfo &info) { return GetLE16(info.bytes); }

int32_t SyncInfoTime(const SyncInfo &info) { return int32_t(GetLE32(info.bytes + SYNC_INFO_TIME_OFFSET)); }

void SetSyncInfoTime(SyncInfo &info, int32_t seconds)
{
    PutLE32(info.bytes + SYNC_INFO_TIME_OFFSET, uint32_t(seconds));
}

std::string SyncInfoName(const SyncInfo &info)
{
    return FieldText(info, SYNC_INFO_NAME_OFFSET, SYNC_INFO_NAME_SIZE);
}

std::string SyncInfoSerial(const SyncInfo &info)
{
    return FieldText(info, SYNC_INFO_SERIAL_OFFSET, SYNC_INFO_SERIAL_SIZE);
}

void SetSyncInfoName(SyncInfo &info, std::string_view cp936)
{
    // A longer name is cut to 20 bytes, and then no NUL follows it in the field; FieldText allows
    // for that.
    size_t kept = std::min(cp936.size(), SYNC_INFO_NAME_SIZE);
    memcpy(info.bytes + SYNC_INFO_NAME_OFFSET, cp936.data(), kept);
    memset(info.bytes + SYNC_INFO_NAME_OFFSET + kept, 0, SYNC_INFO_NAME_SIZE - kept);
}

std::string ShownSyncInfoName(const SyncInfo &info) { return Cp936ToUtf8Lossy(SyncInfoName(info)); }

std::string ShownSyncInfoSerial(const SyncInfo &info) { return Cp936ToUtf8Lossy(SyncInfoSerial(info)); }

RecordLength MaxBlockLength(uint32_t kind, unsigned table)
{
    switch (kind) {
    case DELETED_TABLE:
        return MAX_DELETED_TABLE_LENGTH;
    case EDITED_TABLE:
    case NEW_TABLE:
        return LargestRecord(table);
    default:
        return 0;
    }
}

bool BlockLengthAllowed(uint32_t kind, unsigned table, RecordLength length)
{
    // A kind with no limit of its own has the maximum 0, so every length is refused for it.
    return length != 0 && length <= MaxBlockLength(kind, table);
}

bool SendCommand(const LinkSend &send, uint8_t code)
{
    const uint8_t frame[SYNC_FRAME_SIZE] = {SYNC_FRAME_BYTE, code};
    return SendAll(send, frame, sizeof frame);
}

bool SendLength(const LinkSend &send, RecordLength length)
{
    uint8_t bytes[RECORD_LENGTH_SIZE];
    PutLE32(bytes, length);
    return SendAll(send, bytes, sizeof bytes);
}

bool SendBlock(const LinkSend &send, const uint8_t *data, RecordLength length)
{
    if (length == 0)
        return true;
    // LinkSend takes a signed 32-bit length; a larger one would turn negative in the cast.
    if (length > uint32_t(INT32_MAX))
        return false;
    return SendAll(send, data, length);
}
