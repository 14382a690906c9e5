// The unit assembler fed chunk by chunk: one table of cases, each a unit the
// link waits for and the chunks that arrive, with what each chunk yields.
#include "sync/UnitAssembler.h"

#include "Pim/Data/ModifyLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string_view>
#include <utility>

namespace {

// Values count up from first, so a lost, repeated or shifted byte shows when contents are
// compared. The type is one byte wide, so a run that passes 255 goes on at 0.
std::vector<uint8_t> Run(size_t count, uint8_t first)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// head is taken by value because it is appended to, so joining onto kInfo leaves kInfo as it was.
std::vector<uint8_t> Join(std::vector<uint8_t> head, const std::vector<uint8_t> &tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The range must lie inside bytes: Part(kInfo, 50, 12) ends exactly at the 62nd byte.
std::vector<uint8_t> Part(const std::vector<uint8_t> &bytes, size_t from, size_t count)
{
    return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + count);
}

// Holds 1 to 62, one value per position, and must be SYNC_INFO_SIZE long. It does not start with
// F0, since that would make its first chunk a command under AwaitSyncInfo. Like the other
// constants here it has to be defined above kCases, which copies it while the file's globals are
// initialized in order.
const std::vector<uint8_t> kInfo = Run(62, 1);

// What one Feed must give. Which fields count depends on status and unit: after NeedMore nothing
// but the status is compared, so the default unit of kMore means nothing.
struct Outcome {
    UnitStatus status;
    LinkUnit unit = LinkUnit::Frame;
    // Empty in a Frame outcome is an expectation of its own: the frame is complete but carries no
    // code.
    std::optional<uint8_t> code = {};
    uint32_t length = 0;
    std::vector<uint8_t> content = {}; // a complete block or SyncInfo
    // A table-opening frame: the table it names and its command.
    std::optional<std::pair<std::string_view, uint8_t>> opening = {};
};

// The chunk goes in with a single Feed call, so where one step ends and the next begins is part of
// what is tested.
struct Step {
    std::vector<uint8_t> chunk;
    Outcome outcome;
};

// await runs once, before the first chunk, and the steps then share one assembler. A later step
// therefore also proves what an earlier one left behind, and that the same unit is still awaited
// after one is complete or refused.
struct Case {
    const char *what;
    std::function<void(UnitAssembler &)> await;
    std::vector<Step> steps;
};

const Outcome kMore = {UnitStatus::NeedMore};

Outcome Frame(std::optional<uint8_t> code)
{
    return {UnitStatus::Complete, LinkUnit::Frame, code};
}

Outcome Opening(uint8_t code, std::string_view table, uint8_t command)
{
    Outcome frame = Frame(code);
    frame.opening = {{table, command}};
    return frame;
}

Outcome Length(uint32_t length)
{
    return {UnitStatus::Complete, LinkUnit::RecordLength, {}, length};
}

// A refused length is still reported with the value read, so these cases check the decoding as
// well as the limit.
Outcome RefusedLength(uint32_t length)
{
    return {UnitStatus::Refused, LinkUnit::RecordLength, {}, length};
}

Outcome Block(std::vector<uint8_t> content)
{
    return {UnitStatus::Complete, LinkUnit::Block, {}, 0, content};
}

Outcome Info(std::vector<uint8_t> content)
{
    return {UnitStatus::Complete, LinkUnit::SyncInfo, {}, 0, content};
}

const Outcome kTooLong = {UnitStatus::TooLong, LinkUnit::SyncInfo};
const Outcome kRefusedBlock = {UnitStatus::Refused, LinkUnit::Block};

// ExpectSyncInfo without an argument lets a command frame come ahead of the SyncInfo; with
// SyncInfoOnly an F0 at the start is content.
auto AwaitFrame = [](UnitAssembler &a) { a.ExpectFrame(); };
auto AwaitSyncInfo = [](UnitAssembler &a) { a.ExpectSyncInfo(); };
auto AwaitSyncInfoOnly = [](UnitAssembler &a) { a.ExpectSyncInfo(SyncInfoWait::SyncInfoOnly); };

std::function<void(UnitAssembler &)> AwaitLength(uint32_t kind, unsigned table)
{
    // Captures by value, because the function runs when the test reaches the case, long after kind
    // and table have gone out of scope.
    return [=](UnitAssembler &a) { a.ExpectRecordLength(kind, table); };
}

std::function<void(UnitAssembler &)> AwaitBlock(uint32_t kind, unsigned table, uint32_t length)
{
    return [=](UnitAssembler &a) { a.ExpectBlock(kind, table, length); };
}

// Lengths are little-endian: F4 01 00 00 is 244 + 1 * 256 = 500, and 0C 10 00 00 is 12 + 16 * 256
// = 4108. Limits are tested in pairs, the largest length accepted and that length plus one. Steps
// after a finished unit show that surplus bytes are gone: if the second F0 of F0 01 F0 05 were
// kept, the lone 05 would complete a frame instead of giving NeedMore. F0 starts a command just
// while no SyncInfo byte is gathered; after 30 bytes it is the 31st, and 30 + 1 + 31 makes 62.
const Case kCases[] = {
    {"F0 then 00 in two chunks act once", AwaitFrame, {{{0xF0}, kMore}, {{0x00}, Frame(0x00)}}},
    {"two frames in one chunk act once; the second is dropped",
     AwaitFrame,
     {{{0xF0, 0x01, 0xF0, 0x05}, Frame(0x01)}, {{0x05}, kMore}, {{0xF0}, Frame(std::nullopt)}}},
    {"a chunk that completes a frame without F0 carries no code",
     AwaitFrame,
     {{{0x01}, kMore}, {{0xF0}, Frame(std::nullopt)}, {{0x00, 0xF0, 0x01}, Frame(std::nullopt)}}},
    {"0x66 opens ADDRESS with DELETED_TBL_BEGIN, 0x17 NOTE with DELETED_TBL_END",
     AwaitFrame,
     {{{0xF0, 0x66}, Opening(0x66, "ADDRESS", DELETED_TBL_BEGIN)}, {{0xF0, 0x17}, Opening(0x17, "NOTE", DELETED_TBL_END)}}},
    {"F4 01 00 00 is 500", AwaitLength(DELETED_TABLE, 6), {{{0xF4, 0x01}, kMore}, {{0x00, 0x00}, Length(500)}}},
    {"bytes after a complete length are dropped",
     AwaitLength(DELETED_TABLE, 6),
     {{{0xF4, 0x01, 0x00, 0x00, 0xAA, 0xBB}, Length(500)}, {{0x01, 0x00, 0x00}, kMore}, {{0x00}, Length(1)}}},
    {"a Note record: FF FF FF FF and 0 refused, 4108 accepted, 4109 refused",
     AwaitLength(EDITED_TABLE, 1),
     {{{0xFF, 0xFF, 0xFF, 0xFF}, RefusedLength(0xFFFFFFFF)},
      {{0x00, 0x00, 0x00, 0x00}, RefusedLength(0)},
      {{0x0C, 0x10, 0x00, 0x00}, Length(4108)},
      {{0x0D, 0x10, 0x00, 0x00}, RefusedLength(4109)}}},
    {"a new Address record: 6220 accepted, 6221 refused",
     AwaitLength(NEW_TABLE, 6),
     {{{0x4C, 0x18, 0x00, 0x00}, Length(6220)}, {{0x4D, 0x18, 0x00, 0x00}, RefusedLength(6221)}}},
    {"a record of a table with no module: up to the largest module's image",
     AwaitLength(EDITED_TABLE, 9),
     {{{0x82, 0x40, 0x00, 0x00}, Length(16514)}, {{0x83, 0x40, 0x00, 0x00}, RefusedLength(16515)}}},
    {"a DeletedTable: 1 MiB accepted, one byte more refused",
     AwaitLength(DELETED_TABLE, 1),
     {{{0x00, 0x00, 0x10, 0x00}, Length(1u << 20)}, {{0x01, 0x00, 0x10, 0x00}, RefusedLength((1u << 20) + 1)}}},
    {"a block is complete at its announced length; what follows is dropped",
     AwaitBlock(EDITED_TABLE, 1, 5),
     {{{1, 2}, kMore}, {{3, 4, 5, 6, 7}, Block({1, 2, 3, 4, 5})}, {{8, 9, 10, 11}, kMore}, {{12}, Block({8, 9, 10, 11, 12})}}},
    {"a block of a length not allowed is refused, nothing allocated",
     AwaitBlock(NEW_TABLE, 1, 0xFFFFFFFF),
     {{{1, 2, 3}, kRefusedBlock}, {{4}, kRefusedBlock}}},
    {"a block of length 0 is refused", AwaitBlock(DELETED_TABLE, 1, 0), {{{1}, kRefusedBlock}}},
    {"a SyncInfo in chunks of 10, 40 and 12 is whole",
     AwaitSyncInfo,
     {{Part(kInfo, 0, 10), kMore}, {Part(kInfo, 10, 40), kMore}, {Part(kInfo, 50, 12), Info(kInfo)}}},
    {"63 bytes of SyncInfo are too long, and all of it is dropped",
     AwaitSyncInfo,
     {{Join(kInfo, {0x63}), kTooLong}, {kInfo, Info(kInfo)}}},
    {"a SyncInfo that grows past 62 over two chunks is too long",
     AwaitSyncInfo,
     {{Part(kInfo, 0, 30), kMore}, {Join(Part(kInfo, 30, 32), {0x00}), kTooLong}, {kInfo, Info(kInfo)}}},
    {"30 bytes of SyncInfo, then a chunk starting with F0, make a whole SyncInfo",
     AwaitSyncInfo,
     {{Part(kInfo, 0, 30), kMore}, {Join({0xF0}, Part(kInfo, 31, 31)), Info(Join(Join(Part(kInfo, 0, 30), {0xF0}), Part(kInfo, 31, 31)))}}},
    {"before the SyncInfo a chunk starting with F0 is a command",
     AwaitSyncInfo,
     {{{0xF0, 0x00}, Frame(0x00)}, {{0xF0}, kMore}, {{0x09}, Frame(0x09)}, {kInfo, Info(kInfo)}}},
    {"a SyncInfo that starts with F0 is the SyncInfo's when no command may come ahead",
     AwaitSyncInfoOnly,
     {{Join({0xF0, 0x00}, Part(kInfo, 2, 30)), kMore},
      {Part(kInfo, 32, 30), Info(Join(Join({0xF0, 0x00}, Part(kInfo, 2, 30)), Part(kInfo, 32, 30)))}}},
    {"and a lone F0 00 waits for the rest of it",
     AwaitSyncInfoOnly,
     {{{0xF0, 0x00}, kMore}, {Join(Part(kInfo, 2, 60), {0x01}), kTooLong}, {kInfo, Info(kInfo)}}},
};

TEST(UnitAssembler, ChunksYieldTheUnitsOfTheTable)
{
    for (const Case &c : kCases) {
        // The cases share the same assertions, so the two traces are what names the case and the
        // chunk in a failure.
        SCOPED_TRACE(c.what);
        UnitAssembler assembler;
        c.await(assembler);
        for (size_t s = 0; s < c.steps.size(); ++s) {
            SCOPED_TRACE("chunk " + std::to_string(s + 1));
            const Outcome &want = c.steps[s].outcome;
            AssembledUnit got = assembler.Feed(c.steps[s].chunk.data(), c.steps[s].chunk.size());
            // Fatal on purpose: with the wrong status the other fields have no meaning. It leaves
            // the whole test, so the cases after this one do not run.
            ASSERT_EQ(got.status, want.status);
            if (want.status == UnitStatus::NeedMore)
                continue;
            // Holds for Complete, Refused and TooLong alike, as just NeedMore has left the loop
            // body by now.
            EXPECT_EQ(assembler.Gathered(), 0u) << "a unit that is done leaves nothing gathered";
            EXPECT_EQ(got.unit, want.unit);
            if (want.unit == LinkUnit::Frame) {
                EXPECT_EQ(got.code, want.code);
                // The check of got.code guards the dereference, since the EXPECT_EQ above reports
                // a missing code but goes on. Table and command are worked out from the code by
                // free functions; the assembler itself delivers the code alone.
                if (want.opening && got.code) {
                    EXPECT_EQ(SyncTableName(OpeningTable(*got.code)), want.opening->first);
                    EXPECT_EQ(OpeningCommand(*got.code), want.opening->second);
                }
            } else if (want.unit == LinkUnit::RecordLength) {
                EXPECT_EQ(got.length, want.length);
            } else if (want.status == UnitStatus::Complete && want.unit == LinkUnit::Block) {
                // The content is read from the assembler, not from got. A refused block or an
                // overlong SyncInfo enters neither this branch nor the next, so status and unit
                // are all that is checked for it.
                EXPECT_EQ(assembler.Block(), want.content);
            } else if (want.status == UnitStatus::Complete) {
                const uint8_t *info = assembler.Info().bytes;
                EXPECT_EQ(std::vector<uint8_t>(info, info + SYNC_INFO_SIZE), want.content);
            }
        }
    }
}

// Restart drops the bytes but keeps the expectation: the block is completed afterwards without a
// second ExpectBlock.
TEST(UnitAssembler, RestartDropsThePartOfARecordGathered)
{
    UnitAssembler assembler;
    assembler.ExpectBlock(NEW_TABLE, 4, 5);
    const uint8_t first[] = {1, 2, 3};
    EXPECT_EQ(assembler.Feed(first, 3).status, UnitStatus::NeedMore);
    EXPECT_EQ(assembler.Gathered(), 3u);

    assembler.Restart();
    EXPECT_EQ(assembler.Gathered(), 0u);
    // Five new bytes are needed to tell the cases apart by content. Had 1, 2, 3 stayed, the block
    // would be complete too, but as 1, 2, 3, 4, 5.
    const uint8_t again[] = {4, 5, 6, 7, 8};
    EXPECT_EQ(assembler.Feed(again, 5).status, UnitStatus::Complete);
    EXPECT_EQ(assembler.Block(), (std::vector<uint8_t>{4, 5, 6, 7, 8}));
}

// Naming the awaited unit again starts it afresh, even when it is the same unit as before. The
// first Feed comes before any Expect call.
TEST(UnitAssembler, AwaitingAnotherUnitDropsWhatWasGathered)
{
    UnitAssembler assembler;
    const uint8_t frameStart[] = {0xF0};
    const uint8_t code[] = {0x01};
    EXPECT_EQ(assembler.Feed(frameStart, 1).status, UnitStatus::NeedMore);
    // With the F0 kept, the 01 that follows would complete the frame F0 01; alone it is one byte
    // of two.
    assembler.ExpectFrame();
    EXPECT_EQ(assembler.Feed(code, 1).status, UnitStatus::NeedMore) << "the F0 was dropped";

    // A frame begun while the SyncInfo was awaited does not linger either.
    assembler.ExpectSyncInfo();
    EXPECT_EQ(assembler.Feed(frameStart, 1).status, UnitStatus::NeedMore);
    // Without this second call the F0 would still be an open command frame, and the first byte of
    // kInfo would complete it. The check of the unit below tells the two apart.
    assembler.ExpectSyncInfo();
    AssembledUnit info = assembler.Feed(kInfo.data(), kInfo.size());
    EXPECT_EQ(info.status, UnitStatus::Complete);
    EXPECT_EQ(info.unit, LinkUnit::SyncInfo);
    EXPECT_EQ(assembler.Expected(), LinkUnit::SyncInfo);
}

// A null pointer is allowed when the size is 0. The two bytes gathered before it must still count,
// so that 0C 10 and 00 00 together give 4108, a length allowed for this table.
TEST(UnitAssembler, AnEmptyChunkChangesNothing)
{
    UnitAssembler assembler;
    assembler.ExpectRecordLength(EDITED_TABLE, 1);
    const uint8_t half[] = {0x0C, 0x10};
    assembler.Feed(half, 2);
    EXPECT_EQ(assembler.Feed(nullptr, 0).status, UnitStatus::NeedMore);
    EXPECT_EQ(assembler.Gathered(), 2u);
    const uint8_t rest[] = {0x00, 0x00};
    EXPECT_EQ(assembler.Feed(rest, 2).length, 4108u);
}

} // namespace
