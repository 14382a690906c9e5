// Fuzz target for the link's unit assembler: one input is a little program
// of what the link waits for and the chunks that arrive. Any crash or
// sanitizer report is a finding, and so is a result that breaks the
// assembler's promises (checked below; a broken one aborts).
//
// Input: a sequence of operations, each one byte (op % 6) and its operands:
//   0 ExpectFrame
//   1 ExpectRecordLength  kind byte (% 5), table byte (% 16)
//   2 ExpectBlock         kind byte, table byte, length u16 LE; bit 7 of the
//                         kind byte moves the length next to the DeletedTable's
//                         1 MiB, bit 6 far above every limit
//   3 ExpectSyncInfo
//   4 Restart
//   5 Feed                size byte (+ 1), then that many bytes (fewer at the end)
#include "sync/UnitAssembler.h"

#include "platform/byteorder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct Input {
    const uint8_t *data;
    size_t size;

    uint8_t Byte()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
};

void Check(bool promise)
{
    if (!promise)
        abort();
}

size_t UnitSize(const UnitAssembler &assembler, uint32_t blockLength)
{
    switch (assembler.Expected()) {
    case LinkUnit::Frame:
        return SYNC_FRAME_SIZE;
    case LinkUnit::RecordLength:
        return RECORD_LENGTH_SIZE;
    case LinkUnit::Block:
        return blockLength;
    case LinkUnit::SyncInfo:
        return SYNC_INFO_SIZE;
    }
    return 0;
}

void CheckFeed(const UnitAssembler &assembler, const uint8_t *chunk, size_t size, size_t gatheredBefore,
               uint32_t kind, unsigned table, uint32_t blockLength, const AssembledUnit &result)
{
    LinkUnit expected = assembler.Expected();
    Check(assembler.Gathered() < std::max<size_t>(UnitSize(assembler, blockLength), 1));
    switch (result.status) {
    case UnitStatus::NeedMore:
        return;
    case UnitStatus::TooLong:
        Check(expected == LinkUnit::SyncInfo && assembler.Gathered() == 0);
        return;
    case UnitStatus::Refused:
        Check(expected == LinkUnit::RecordLength || expected == LinkUnit::Block);
        if (expected == LinkUnit::RecordLength)
            Check(!BlockLengthAllowed(kind, table, result.length));
        else
            Check(!BlockLengthAllowed(kind, table, blockLength));
        return;
    case UnitStatus::Complete:
        break;
    }
    Check(assembler.Gathered() == 0);
    Check(result.unit == expected || (expected == LinkUnit::SyncInfo && result.unit == LinkUnit::Frame));
    const bool whole = gatheredBefore == 0;
    switch (result.unit) {
    case LinkUnit::Frame:
        if (whole && size >= 2)
            Check(chunk[0] == SYNC_FRAME_BYTE ? result.code == chunk[1] : !result.code);
        break;
    case LinkUnit::RecordLength:
        Check(BlockLengthAllowed(kind, table, result.length));
        if (whole)
            Check(result.length == GetLE32(chunk));
        break;
    case LinkUnit::Block:
        Check(assembler.Block().size() == blockLength);
        if (whole)
            Check(memcmp(assembler.Block().data(), chunk, blockLength) == 0);
        break;
    case LinkUnit::SyncInfo:
        if (whole)
            Check(size == SYNC_INFO_SIZE && memcmp(assembler.Info().bytes, chunk, SYNC_INFO_SIZE) == 0);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in{data, size};
    UnitAssembler assembler;
    uint32_t kind = 0, blockLength = 0;
    unsigned table = 0;
    while (in.size > 0) {
        switch (in.Byte() % 6) {
        case 0:
            assembler.ExpectFrame();
            break;
        case 1:
            kind = in.Byte() % 5;
            table = in.Byte() % 16;
            assembler.ExpectRecordLength(kind, table);
            break;
        case 2: {
            uint8_t kindByte = in.Byte();
            kind = kindByte % 5;
            table = in.Byte() % 16;
            uint8_t length[2] = {in.Byte(), in.Byte()};
            blockLength = GetLE16(length);
            if (kindByte & 0x80)
                blockLength += MAX_DELETED_TABLE_LENGTH - 0x8000;
            if (kindByte & 0x40)
                blockLength |= 0xFFFF0000;
            assembler.ExpectBlock(kind, table, blockLength);
            break;
        }
        case 3:
            assembler.ExpectSyncInfo();
            break;
        case 4:
            assembler.Restart();
            break;
        default: {
            size_t chunk = std::min<size_t>(size_t(in.Byte()) + 1, in.size);
            size_t before = assembler.Gathered();
            AssembledUnit result = assembler.Feed(in.data, chunk);
            CheckFeed(assembler, in.data, chunk, before, kind, table, blockLength, result);
            in.data += chunk;
            in.size -= chunk;
            break;
        }
        }
    }
    return 0;
}
