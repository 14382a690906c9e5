/*
 * Collects received bytes into the awaited unit's own buffer. An Expect call sets the unit through
 * Await, Feed passes each chunk to that unit's Gather method, and Take does the copying and tells
 * when the unit is whole. All units share the one counter m_count, so changing the awaited unit
 * has to reset it.
 */
#include "sync/UnitAssembler.h"

#include "platform/byteorder.h"

#include <algorithm>
#include <cstring>

namespace {

AssembledUnit Result(UnitStatus status, LinkUnit unit)
{
    AssembledUnit result;
    result.status = status;
    result.unit = unit;
    return result;
}

} // namespace

void UnitAssembler::Await(LinkUnit unit)
{
    m_expected = unit;
    m_blockRefused = false;
    Restart();
}

void UnitAssembler::ExpectFrame()
{
    Await(LinkUnit::Frame);
}

void UnitAssembler::ExpectRecordLength(uint32_t kind, unsigned table)
{
    Await(LinkUnit::RecordLength);
    m_kind = kind;
    m_table = table;
}

void UnitAssembler::ExpectBlock(uint32_t kind, unsigned table, RecordLength length)
{
    Await(LinkUnit::Block);
    m_kind = kind;
    m_table = table;
    m_block.clear();
    // Await has just cleared the refusal, so it must run before this line. A refused length leaves
    // the block empty and the refusal set; Restart does not lift it, only the next Expect call
    // does.
    m_blockRefused = !BlockLengthAllowed(kind, table, length);
    if (!m_blockRefused)
        m_block.resize(length);
}

void UnitAssembler::ExpectSyncInfo(SyncInfoWait wait)
{
    Await(LinkUnit::SyncInfo);
    m_syncInfoWait = wait;
}

void UnitAssembler::Restart()
{
    m_count = 0;
    m_frameInSyncInfo = false;
}

AssembledUnit UnitAssembler::Feed(const uint8_t *data, size_t length)
{
    // Lets a caller learn of a refused block with an empty chunk, before any of its bytes arrive.
    if (length == 0)
        return Result(m_blockRefused ? UnitStatus::Refused : UnitStatus::NeedMore, m_expected);
    switch (m_expected) {
    case LinkUnit::Frame:
        return GatherFrame(data, length);
    case LinkUnit::RecordLength:
        return GatherRecordLength(data, length);
    case LinkUnit::Block:
        return GatherBlock(data, length);
    case LinkUnit::SyncInfo:
        return GatherSyncInfo(data, length);
    }
    return Result(UnitStatus::NeedMore, m_expected);
}

// Example for a 4-byte length arriving as 3 bytes and then 2: the first call stores 3 and returns
// false, the second takes 1, drops the other, sets the count back to 0 and returns true.
bool UnitAssembler::Take(uint8_t *unit, size_t size, const uint8_t *data, size_t length)
{
    size_t taken = std::min(size - m_count, length);
    memcpy(unit + m_count, data, taken);
    m_count += taken;
    if (m_count < size)
        return false;
    m_count = 0;
    return true;
}

AssembledUnit UnitAssembler::GatherFrame(const uint8_t *data, size_t length)
{
    if (!Take(m_frame, sizeof m_frame, data, length))
        return Result(UnitStatus::NeedMore, LinkUnit::Frame);
    // The frame ahead of the SyncInfo is over, so the next chunk is judged afresh: another command
    // or the SyncInfo itself.
    m_frameInSyncInfo = false;
    AssembledUnit frame = Result(UnitStatus::Complete, LinkUnit::Frame);
    if (m_frame[0] == SYNC_FRAME_BYTE)
        frame.code = m_frame[1];
    return frame;
}

AssembledUnit UnitAssembler::GatherRecordLength(const uint8_t *data, size_t length)
{
    if (!Take(m_length, sizeof m_length, data, length))
        return Result(UnitStatus::NeedMore, LinkUnit::RecordLength);
    RecordLength value = GetLE32(m_length);
    AssembledUnit result = Result(BlockLengthAllowed(m_kind, m_table, value) ? UnitStatus::Complete
                                                                            : UnitStatus::Refused,
                                  LinkUnit::RecordLength);
    // Set for a refused length too, so the caller can see which value was turned down.
    result.length = value;
    return result;
}

AssembledUnit UnitAssembler::GatherBlock(const uint8_t *data, size_t length)
{
    if (m_blockRefused)
        return Result(UnitStatus::Refused, LinkUnit::Block);
    if (!Take(m_block.data(), m_block.size(), data, length))
        return Result(UnitStatus::NeedMore, LinkUnit::Block);
    return Result(UnitStatus::Complete, LinkUnit::Block);
}

AssembledUnit UnitAssembler::GatherSyncInfo(const uint8_t *data, size_t length)
{
    // A command can stand between the link request and the SyncInfo; once the
    // SyncInfo has begun, a 0xF0 at a chunk's start is one of its bytes.
    if (m_syncInfoWait == SyncInfoWait::CommandsAhead && m_count == 0 && data[0] == SYNC_FRAME_BYTE)
        m_frameInSyncInfo = true;
    // The flag outlasts the chunk: when 0xF0 arrives alone, m_count is 1 and the code byte that
    // follows must still go to the frame, not to the SyncInfo.
    if (m_frameInSyncInfo)
        return GatherFrame(data, length);
    // Take would silently drop the surplus, so the excess is caught first. With 60 of the 62 bytes
    // gathered, a chunk of 3 is too long and nothing of it is kept.
    if (length > SYNC_INFO_SIZE - m_count) {
        m_count = 0;
        return Result(UnitStatus::TooLong, LinkUnit::SyncInfo);
    }
    if (!Take(m_info.bytes, SYNC_INFO_SIZE, data, length))
        return Result(UnitStatus::NeedMore, LinkUnit::SyncInfo);
    return Result(UnitStatus::Complete, LinkUnit::SyncInfo);
}
