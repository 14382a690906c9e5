// Record blocks in the .dat: placement of new blocks, rewriting in place,
// shrinking, growing into a free tail, growing the last block, moving a
// record to the end, and the space a deleted record leaves.
#include "dm/dm.h"
#include "dm/dmint.h"
#include "dm/tests/support/dmcheck.h"
#include "dm/tests/support/dmfields.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs appends, rewrites and deletes through the engine on small two-field databases, then reads
// the files back to see where the record blocks lie. Add builds records, Write or DMDelete changes
// one, and Disk pictures the files before and after. The expected numbers rest on one model:
// blocks follow each other without gaps, a block may end in an unused tail, lWasteBytes sums those
// tails, and wPreNth and wNextNth link the blocks in file order. Rewrites and deletes act on the
// current record, so a seek comes first. TearDown closes the database and checks its files again.
const DMField kFields[] = {MakeField("A", DM_FIELD_TYPE_CHAR, 200), MakeField("B", DM_FIELD_TYPE_CHAR, 200)};
// The values follow, each padded to an even length: Add(10, 2) makes a block of 8 + 10 + 2 = 20
// bytes, Add(3, 0) one of 8 + 4 = 12.
const uint32_t kFixed = 4 + 2 * 2; // DMRBH and length table

class BlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DMInitial(), 0);
        path = dir.file("b.dm");
        ASSERT_EQ(DMDBCreate(path.c_str(), kFields, 2), 0);
        db = DMDBOpen(path.c_str());
        ASSERT_NE(db, nullptr);
    }
    void TearDown() override
    {
        // The close comes before the check, so that the check sees the files as the engine finally
        // leaves them. A test that swaps the handle must leave an open one in db.
        EXPECT_EQ(DMDBClose(db), 0);
        ExpectSound();
    }

    void ExpectSound()
    {
        std::vector<std::string> violations = CheckDMDatabase(path);
        EXPECT_TRUE(violations.empty()) << JoinViolations(violations);
    }

    // Appends records whose field A holds a-bytes and field B b-bytes.
    void Add(size_t a, size_t b)
    {
        // The record number picks the fill letters, 'a' + n for field A and 'A' + n for field B,
        // so a later read shows which record the bytes came from, even after a delete has
        // renumbered it. A failed ASSERT here leaves only this helper, not the calling test.
        long n = DMAppend(db);
        ASSERT_GE(n, 0);
        ASSERT_EQ(DMWrite(db, 0, std::string(a, char('a' + n)).data(), DWORD(a)), n);
        ASSERT_EQ(DMWrite(db, 1, std::string(b, char('A' + n)).data(), DWORD(b)), n);
        ASSERT_EQ(DMFlush(db), n + 1);
    }

    // Rewrites one field of a stored record and leaves that record current. There is no DMFlush
    // here: the tests read the files straight afterwards and expect the change in them.
    void Write(long record, WORD field, size_t length, char fill)
    {
        ASSERT_EQ(DMSeek(db, record, DMSEEK_SET), record);
        ASSERT_EQ(DMWrite(db, field, std::string(length, fill).data(), DWORD(length)), record);
    }

    std::string Field(long record, WORD field)
    {
        // The buffer is larger than the 200 bytes a field is declared with. DMRead takes its
        // capacity in length and hands back the value's length, which bounds the returned string.
        char buffer[256];
        DWORD length = sizeof buffer;
        EXPECT_EQ(DMSeek(db, record, DMSEEK_SET), record);
        EXPECT_EQ(DMRead(db, field, buffer, &length), record);
        return std::string(buffer, length);
    }

    // Reads the files by path, not through db, so the result also shows what the engine has really
    // written while the database is open. A picture taken earlier keeps its old numbers.
    DiskDatabase Disk() { return ReadDiskDatabase(path); }

    TempFolder dir;
    std::string path;
    DMCS *db = nullptr;
};

TEST_F(BlockTest, NewBlocksGoToTheEndWithoutTail)
{
    Add(3, 0);
    Add(20, 7);
    DiskDatabase disk = Disk();
    ASSERT_EQ(disk.entries.size(), 2u);
    // One CHAR value of 3 bytes: 4 + 2 x 2 + 4 bytes.
    EXPECT_EQ(disk.entries[0].dwBlockSize, kFixed + 4);
    EXPECT_EQ(disk.entries[1].dwOffset, kFixed + 4);
    EXPECT_EQ(disk.entries[1].dwBlockSize, kFixed + 20 + 8);
    // The ends of the chain point at themselves: the first block in the file names its own record
    // as predecessor, the last one its own as successor.
    EXPECT_EQ(disk.entries[0].wPreNth, 0);
    EXPECT_EQ(disk.entries[0].wNextNth, 1);
    EXPECT_EQ(disk.entries[1].wPreNth, 0);
    EXPECT_EQ(disk.entries[1].wNextNth, 1);
    EXPECT_EQ(disk.wLastNth, 1);
    EXPECT_EQ(disk.lWasteBytes, 0);
    // The block: magic, big-endian lengths, values with a zero pad byte.
    const std::vector<uint8_t> block0 = {'Z', 'K', 'M', 'C', 0, 3, 0, 0, 'a', 'a', 'a', 0};
    EXPECT_EQ(std::vector<uint8_t>(disk.dat.begin(), disk.dat.begin() + 12), block0);
}

TEST_F(BlockTest, SamePaddedLengthRewritesInPlace)
{
    Add(3, 2);
    Add(3, 2);
    DiskDatabase before = Disk();
    // Lengths 3 and 4 both take 4 bytes once padded, so field B and the block size need not
    // change.
    Write(0, 0, 4, 'x');
    DiskDatabase after = Disk();
    EXPECT_EQ(after.entries[0].dwBlockSize, before.entries[0].dwBlockSize);
    EXPECT_EQ(after.lWasteBytes, 0);
    EXPECT_EQ(after.dat.size(), before.dat.size());
    EXPECT_EQ(Field(0, 0), "xxxx");
    EXPECT_EQ(Field(0, 1), "AA");
}

TEST_F(BlockTest, ShrinkingAMiddleRecordLeavesATail)
{
    Add(20, 6);
    Add(20, 6);
    Add(20, 6);
    DiskDatabase before = Disk();
    // The block has 8 + 20 + 6 = 34 bytes and now needs 8 + 10 + 6 = 24. It keeps its size,
    // because the next block starts right behind it, and the 10 bytes left over count as waste.
    Write(1, 0, 10, 'm');
    DiskDatabase after = Disk();
    EXPECT_EQ(after.entries[1].dwBlockSize, before.entries[1].dwBlockSize);
    EXPECT_EQ(after.lWasteBytes, 10);
    EXPECT_EQ(after.dat.size(), before.dat.size());
    // Field B moved up behind the shorter A.
    uint32_t at = after.entries[1].dwOffset + kFixed + 10;
    EXPECT_EQ(std::string(after.dat.begin() + at, after.dat.begin() + at + 6), "BBBBBB");
    EXPECT_EQ(Field(1, 1), "BBBBBB");
    ExpectSound();
    // Growing again within the tail takes it back.
    Write(1, 0, 16, 'n');
    // 8 + 16 + 6 = 30 of the 34 bytes are in use again, which leaves 4.
    EXPECT_EQ(Disk().lWasteBytes, 4);
    EXPECT_EQ(Disk().dat.size(), before.dat.size());
}

TEST_F(BlockTest, LastBlockGrowsInPlaceOverItsTail)
{
    Add(10, 0);
    Add(14, 0);
    Write(1, 0, 10, 's'); // a 4-byte tail
    DiskDatabase before = Disk();
    EXPECT_EQ(before.lWasteBytes, 4);
    // The record needs 8 + 16 = 24 bytes and its block has 22. The tail gives 4 of the 6 extra
    // bytes and the file grows by the other 2, which works in place only because no block follows.
    Write(1, 0, 16, 'g'); // 6 more padded bytes
    DiskDatabase after = Disk();
    EXPECT_EQ(after.entries[1].dwBlockSize, before.entries[1].dwBlockSize + 2);
    EXPECT_EQ(after.dat.size(), before.dat.size() + 2);
    EXPECT_EQ(after.lWasteBytes, 0);
    EXPECT_EQ(after.entries[1].dwOffset, before.entries[1].dwOffset);
}

TEST_F(BlockTest, MiddleRecordOutgrowingItsBlockMovesToTheEnd)
{
    Add(10, 2);
    Add(10, 2);
    Add(10, 2);
    DiskDatabase before = Disk();
    uint32_t oldUsed = kFixed + 10 + 2;
    // The record needs 8 + 30 + 2 = 40 bytes and its block has 20, with record 2 right behind it.
    // It goes to offset 60, the old end of the file.
    Write(1, 0, 30, 'w');
    DiskDatabase after = Disk();
    EXPECT_EQ(after.entries[1].dwOffset, before.dat.size());
    EXPECT_EQ(after.entries[1].dwBlockSize, kFixed + 30 + 2);
    EXPECT_EQ(after.dat.size(), before.dat.size() + kFixed + 32);
    EXPECT_EQ(after.wLastNth, 1);
    // The block in front takes over the space left behind, 20 + 20 = 40 bytes, so the blocks still
    // cover the file without a gap. The file order is now 0, 2, 1, which the links below spell
    // out.
    EXPECT_EQ(after.entries[0].dwBlockSize, before.entries[0].dwBlockSize + before.entries[1].dwBlockSize);
    EXPECT_EQ(after.entries[0].wNextNth, 2);
    EXPECT_EQ(after.entries[2].wPreNth, 0);
    EXPECT_EQ(after.entries[2].wNextNth, 1);
    EXPECT_EQ(after.entries[1].wPreNth, 2);
    EXPECT_EQ(after.entries[1].wNextNth, 1);
    EXPECT_EQ(after.lWasteBytes, int32_t(oldUsed));
    EXPECT_EQ(Field(1, 0), std::string(30, 'w'));
    EXPECT_EQ(Field(1, 1), "BB");
    EXPECT_EQ(Field(0, 1), "AA");
}

TEST_F(BlockTest, FirstRecordOutgrowingItsBlockHandsOffsetZeroToTheNext)
{
    Add(10, 2);
    Add(6, 4);
    Add(2, 2);
    DiskDatabase before = Disk();
    // No block stands in front of record 0 to take over its 20 bytes. Record 1 takes them instead
    // and moves to offset 0, since a block's magic and values stand at its start; its block
    // becomes 20 + 18 = 38 bytes.
    Write(0, 1, 40, 'f');
    DiskDatabase after = Disk();
    EXPECT_EQ(after.entries[1].dwOffset, 0u);
    EXPECT_EQ(after.entries[1].wPreNth, 1);
    EXPECT_EQ(after.entries[1].dwBlockSize, before.entries[0].dwBlockSize + before.entries[1].dwBlockSize);
    EXPECT_EQ(after.entries[0].dwOffset, before.dat.size());
    EXPECT_EQ(after.wLastNth, 0);
    EXPECT_EQ(Field(1, 0), "bbbbbb");
    EXPECT_EQ(Field(1, 1), "BBBB");
    EXPECT_EQ(Field(0, 0), std::string(10, 'a'));
    EXPECT_EQ(Field(0, 1), std::string(40, 'f'));
}

TEST_F(BlockTest, DeletingTheFirstOfThreeBlocks)
{
    Add(10, 2);
    Add(6, 4);
    Add(2, 2);
    DiskDatabase before = Disk();
    ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    ASSERT_EQ(DMDelete(db), 0);
    DiskDatabase after = Disk();
    ASSERT_EQ(after.wRecords, 2);
    // Without an index the records behind move down: the old record 1 is 0.
    EXPECT_EQ(after.entries[0].dwOffset, 0u);
    // The first block's 20 bytes join the 18 of the next one, whose contents move to the front.
    // The file keeps its 50 bytes, and the 20 freed ones count as waste.
    EXPECT_EQ(after.entries[0].dwBlockSize, before.entries[0].dwBlockSize + before.entries[1].dwBlockSize);
    EXPECT_EQ(after.entries[0].wPreNth, 0);
    EXPECT_EQ(std::vector<uint8_t>(after.dat.begin(), after.dat.begin() + 4),
              (std::vector<uint8_t>{'Z', 'K', 'M', 'C'}));
    EXPECT_EQ(after.lWasteBytes, int32_t(kFixed + 10 + 2));
    EXPECT_EQ(after.dat.size(), before.dat.size());
    EXPECT_EQ(Field(0, 0), "bbbbbb");
    EXPECT_EQ(Field(1, 0), "cc");
}

TEST_F(BlockTest, DeletingTheLastBlockGivesItsSpaceToThePrevious)
{
    Add(10, 2);
    Add(6, 4);
    DiskDatabase before = Disk();
    ASSERT_EQ(DMSeek(db, 1, DMSEEK_SET), 1);
    ASSERT_EQ(DMDelete(db), 0);
    DiskDatabase after = Disk();
    ASSERT_EQ(after.wRecords, 1);
    EXPECT_EQ(after.wLastNth, 0);
    EXPECT_EQ(after.entries[0].wNextNth, 0);
    // Blocks of 20 and 18 bytes become one of 38, the length of the whole file, with the 18 freed
    // bytes as its tail.
    EXPECT_EQ(after.entries[0].dwBlockSize, before.dat.size());
    EXPECT_EQ(after.lWasteBytes, int32_t(kFixed + 6 + 4));
}

TEST_F(BlockTest, DeletingTheOnlyRecordEmptiesBothTables)
{
    Add(10, 2);
    Write(0, 0, 2, 'x'); // leave some waste behind
    EXPECT_EQ(Disk().lWasteBytes, 8);
    ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    ASSERT_EQ(DMDelete(db), 0);
    DiskDatabase after = Disk();
    // With no block left there is nothing to hold a tail, so the waste count returns to 0 and the
    // .dat is cut to nothing. The .dm keeps its 32-byte header and two 32-byte field descriptions.
    EXPECT_EQ(after.wRecords, 0);
    EXPECT_EQ(after.lWasteBytes, 0);
    EXPECT_TRUE(after.dat.empty());
    EXPECT_EQ(after.dm.size(), 32u + 2 * 32);
    EXPECT_EQ(DMGetRecordCount(db), 0);
    // The next record starts the .dat again.
    Add(4, 4);
    EXPECT_EQ(Disk().entries[0].dwOffset, 0u);
}

TEST_F(BlockTest, DeleteWithoutIndexMovesLaterRecordsDown)
{
    // Record i gets i + 2 letters, from "aa" to "eeeeee", so both length and letter tell the
    // records apart after renumbering.
    for (int i = 0; i < 5; ++i)
        Add(size_t(2 + i), 0);
    ASSERT_EQ(DMSeek(db, 2, DMSEEK_SET), 2);
    ASSERT_EQ(DMDelete(db), 0);
    EXPECT_EQ(DMGetRecordCount(db), 4);
    EXPECT_EQ(Field(2, 0), "ddddd"); // former record 3
    EXPECT_EQ(Field(3, 0), "eeeeee");
    ExpectSound();
    ASSERT_EQ(DMSeek(db, 3, DMSEEK_SET), 3);
    ASSERT_EQ(DMDelete(db), 0);
    EXPECT_EQ(Field(0, 0), "aa");
    EXPECT_EQ(Field(1, 0), "bbb");
    EXPECT_EQ(Field(2, 0), "ddddd");
}

TEST_F(BlockTest, DeleteWithAnIndexMovesTheLastRecordIntoTheGap)
{
    for (int i = 0; i < 5; ++i)
        Add(size_t(2 + i), 0);
    // DMCreateNDX works on the files by path, so the handle is closed first and the database
    // reopened together with its index. TearDown closes the new handle.
    ASSERT_EQ(DMDBClose(db), 0);
    std::string ndx = dir.file("b.ndx");
    ASSERT_EQ(DMCreateNDX(path.c_str(), ndx.c_str(), 0), 0);
    db = DMDBOpenWithNDX(path.c_str(), ndx.c_str());
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(DMSeek(db, 2, DMSEEK_SET), 2);
    ASSERT_EQ(DMDelete(db), 0);
    EXPECT_EQ(Field(2, 0), "eeeeee"); // former record 4
    EXPECT_EQ(Field(3, 0), "ddddd");  // keeps its number
    DiskDatabase after = Disk();
    // Only the number changed: the block of "eeeeee" is still the last in the file, so wLastNth
    // has to follow from 4 to 2.
    EXPECT_EQ(after.wLastNth, 2);
    ExpectSound();
    // Deleting the last record renumbers nothing.
    ASSERT_EQ(DMSeek(db, 3, DMSEEK_SET), 3);
    ASSERT_EQ(DMDelete(db), 0);
    EXPECT_EQ(Field(0, 0), "aa");
    EXPECT_EQ(Field(1, 0), "bbb");
    EXPECT_EQ(Field(2, 0), "eeeeee");
    // The first block's record moves into a gap and names itself first.
    ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    // Record 2, "eeeeee", takes number 0, while "bbb" keeps number 1 and now starts the file.
    // Deleting "bbb" next leaves one block, whose links and wLastNth must all name record 0.
    ASSERT_EQ(DMDelete(db), 0);
    ASSERT_EQ(DMSeek(db, 1, DMSEEK_SET), 1);
    ASSERT_EQ(DMDelete(db), 0);
    EXPECT_EQ(Field(0, 0), "eeeeee");
    after = Disk();
    EXPECT_EQ(after.entries[0].wPreNth, 0);
    EXPECT_EQ(after.entries[0].wNextNth, 0);
    EXPECT_EQ(after.wLastNth, 0);
}

TEST_F(BlockTest, WholeImageThatGrowsMovesTheBlock)
{
    Add(4, 4);
    Add(4, 4);
    ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    // The image holds the two lengths in host order, then the values padded to even length,
    // without the magic: 4 + 50 + 2 bytes. The 1-byte value is 'j' at 54, and byte 55 is its pad.
    std::vector<uint8_t> image(4 + 50 + 2);
    WORD lengths[2] = {50, 1};
    memcpy(image.data(), lengths, 4);
    memset(image.data() + 4, 'i', 50);
    image[54] = 'j';
    ASSERT_EQ(DMWrite(db, DM_NO_FIELD, image.data(), DWORD(image.size())), 0);
    DiskDatabase after = Disk();
    EXPECT_EQ(after.wLastNth, 0);
    EXPECT_EQ(after.entries[1].dwOffset, 0u);
    // The new block needs 8 + 50 + 2 = 60 bytes against the old 16, so record 0 moves behind
    // record 1, and its old 16 bytes become the tail of record 1's block.
    EXPECT_EQ(after.entries[0].dwBlockSize, kFixed + 52);
    EXPECT_EQ(after.lWasteBytes, int32_t(kFixed + 8));
    EXPECT_EQ(Field(0, 0), std::string(50, 'i'));
    EXPECT_EQ(Field(0, 1), "j");
}

TEST_F(BlockTest, RecordTableInFileOrder)
{
    Add(10, 2);
    Add(6, 4);
    Add(2, 2);
    Write(0, 1, 40, 'f'); // record 0 moves to the end; record 1 now starts the file
    DMRBI *rbi = nullptr;
    ASSERT_EQ(DMReadRBI(db, &rbi), 0);
    WORD *order = nullptr;
    DWORD *sizes = nullptr;
    DWORD largest = 0;
    ASSERT_EQ(DMSortRBIByOffset(db, rbi, &order, &sizes, &largest), 0);
    DiskDatabase disk = Disk();
    // order and sizes run by place in the file, while rbi stays in record order. The sizes are 38,
    // 12 and 58, the first one including the space record 0 left.
    const WORD expected[] = {1, 2, 0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(order[k], expected[k]) << k;
        EXPECT_EQ(sizes[k], disk.entries[expected[k]].dwBlockSize) << k;
        EXPECT_EQ(rbi[k].dwOffset, disk.entries[k].dwOffset) << k;
    }
    EXPECT_EQ(largest, kFixed + 10 + 40);
    // The two arrays belong to the caller, as does the table from DMReadRBI, which stays in use
    // until the damage check below is done.
    free(order);
    free(sizes);

    // Blocks that do not tile the file are damage, reported to the caller.
    rbi[2].dwOffset += 2;
    // Record 2 now starts at 40, though the block before it ends at 38. On failure the output
    // pointer is set to null, so the pointer freed above does not linger in order.
    EXPECT_EQ(DMSortRBIByOffset(db, rbi, &order, &sizes, &largest), DMERR_BAD_FILE);
    EXPECT_EQ(order, nullptr);
    free(rbi);
    std::vector<uint8_t> dm = ReadFileBytes(path);
    // Past the 32-byte header, two 32-byte field descriptions and record 0's 12-byte entry, offset
    // 11 is the low byte of the big-endian size: 38 becomes 39. The bit is cleared again below,
    // because TearDown still closes and checks this database.
    dm[32 + 2 * 32 + 12 + 11] |= 1; // record 1's block size made odd
    WriteFileBytes(path, dm);
    EXPECT_EQ(DMReadRBI(db, &rbi), DMERR_BAD_FILE);
    EXPECT_EQ(rbi, nullptr);
    dm[32 + 2 * 32 + 12 + 11] &= 0xFE;
    WriteFileBytes(path, dm);
}

// Pad bytes carry no meaning, so whatever a caller leaves in them, the same
// operations write the same files.
TEST_F(BlockTest, PadBytesAreWrittenAsZero)
{
    // Holds the time still, so that it cannot make the two runs differ.
    FixedClock clock(2024, 6, 1, 12, 0, 0);
    std::vector<std::vector<uint8_t>> files;
    for (uint8_t pad : {0x00, 0xA5}) {
        std::string other = dir.file("pad" + std::to_string(pad) + ".dm");
        ASSERT_EQ(DMDBCreate(other.c_str(), kFields, 2), 0);
        DMCS *h = DMDBOpen(other.c_str());
        ASSERT_NE(h, nullptr);
        std::vector<uint8_t> image = {3, 0, 1, 0, 'a', 'b', 'c', pad, 'z', pad};
        ASSERT_EQ(DMAppend(h), 0);
        ASSERT_EQ(DMWrite(h, DM_NO_FIELD, image.data(), DWORD(image.size())), 0);
        ASSERT_EQ(DMFlush(h), 1);
        ASSERT_EQ(DMSeek(h, 0, DMSEEK_SET), 0);
        image[0] = 5;
        // Field A grows from "abc" to "abcde". The new letters go in before the pad byte, which
        // stays behind the now 5-byte value, so the second write carries caller-chosen pad bytes
        // too.
        image.insert(image.begin() + 7, {'d', 'e'});
        ASSERT_EQ(DMWrite(h, DM_NO_FIELD, image.data(), DWORD(image.size())), 0);
        ASSERT_EQ(DMDBClose(h), 0);
        std::vector<uint8_t> bytes = ReadFileBytes(other);
        std::vector<uint8_t> dat = ReadFileBytes(DatPathOf(other));
        bytes.insert(bytes.end(), dat.begin(), dat.end());
        files.push_back(bytes);
    }
    EXPECT_EQ(files[0], files[1]);
}

} // namespace
