// Gathers the one unit the link waits for from received chunks of any size:
// a command frame, a RecordLength, a block of an announced length, or the
// handheld's SyncInfo. The caller says what it waits for, feeds every chunk
// and acts on what comes back:
//   - a frame is complete at 2 bytes; its code is the second byte when the
//     first is 0xF0, else it has none;
//   - a RecordLength is complete at 4 bytes and is refused when it is 0 or
//     above the largest block its kind and table allow;
//   - a block is complete at its announced length (refused at once when that
//     length is not allowed; nothing is allocated before the check);
//   - the SyncInfo is complete at exactly 62 bytes and too long above; while
//     nothing of it is gathered, a chunk that starts with 0xF0 is a frame,
//     unless the caller takes every byte as the SyncInfo's (SyncInfoOnly).
// A unit takes at most the bytes it still needs: bytes beyond a complete
// unit in the same chunk are dropped, as the handheld sends nothing ahead of
// an answer. After a complete, too long or refused unit the count is back at
// 0 and the same kind of unit is awaited until the caller says otherwise.
//
// One assembler per link; not thread-safe, the caller serialises its calls.
#ifndef SYNC_UNITASSEMBLER_H
#define SYNC_UNITASSEMBLER_H

#include "sync/LinkProtocol.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

enum class LinkUnit { Frame, RecordLength, Block, SyncInfo };

// What may come while the SyncInfo is awaited: a command ahead of it (a
// chunk that starts with 0xF0 before any of its bytes), or its bytes only.
enum class SyncInfoWait { CommandsAhead, SyncInfoOnly };

enum class UnitStatus {
    NeedMore, // what came is kept; the unit waits for more
    Complete, // see AssembledUnit
    TooLong,  // more than 62 bytes of SyncInfo; everything gathered is dropped
    Refused,  // a length that is 0 or above its cap; nothing is kept
};

struct AssembledUnit {
    UnitStatus status = UnitStatus::NeedMore;
    // What completed: the awaited unit, or a frame while the SyncInfo is awaited.
    LinkUnit unit = LinkUnit::Frame;
    // A frame's code; none when its first byte is not 0xF0.
    std::optional<uint8_t> code;
    // A RecordLength's value, complete or refused.
    RecordLength length = 0;
};

class UnitAssembler {
public:
    // Each drops what was gathered and waits for the unit named. kind is a
    // change kind (DELETED_TABLE, EDITED_TABLE, NEW_TABLE), table a SyncTable
    // number; both choose the largest length allowed.
    void ExpectFrame();
    void ExpectRecordLength(uint32_t kind, unsigned table);
    void ExpectBlock(uint32_t kind, unsigned table, RecordLength length);
    void ExpectSyncInfo(SyncInfoWait wait = SyncInfoWait::CommandsAhead);

    // Drops what was gathered of the awaited unit; it starts again with the
    // next byte.
    void Restart();

    // Takes one received chunk.
    AssembledUnit Feed(const uint8_t *data, size_t length);

    LinkUnit Expected() const { return m_expected; }
    // Bytes gathered of the awaited unit (or of a frame inside the SyncInfo wait).
    size_t Gathered() const { return m_count; }

    // The last complete block and SyncInfo: valid until the next call that
    // feeds or changes what is awaited.
    const std::vector<uint8_t> &Block() const { return m_block; }
    const SyncInfo &Info() const { return m_info; }

private:
    AssembledUnit GatherFrame(const uint8_t *data, size_t length);
    AssembledUnit GatherRecordLength(const uint8_t *data, size_t length);
    AssembledUnit GatherBlock(const uint8_t *data, size_t length);
    AssembledUnit GatherSyncInfo(const uint8_t *data, size_t length);
    // Copies what the unit still needs of the chunk; true when it is whole.
    bool Take(uint8_t *unit, size_t size, const uint8_t *data, size_t length);
    void Await(LinkUnit unit);

    LinkUnit m_expected = LinkUnit::Frame;
    uint32_t m_kind = 0;
    unsigned m_table = 0;
    bool m_blockRefused = false;
    bool m_frameInSyncInfo = false;
    SyncInfoWait m_syncInfoWait = SyncInfoWait::CommandsAhead;
    size_t m_count = 0;
    uint8_t m_frame[SYNC_FRAME_SIZE] = {};
    uint8_t m_length[RECORD_LENGTH_SIZE] = {};
    std::vector<uint8_t> m_block;
    SyncInfo m_info;
};

#endif
