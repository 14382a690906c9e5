// Pack: whole clusters of dead space leave the .dat, the pieces around them
// move, blocks keep their data and order, lWasteBytes keeps counting what is
// left; the progress callback, a stop it asks for, damaged files, failed
// writes; and a long random run of record changes and packs against a model.
#include "dm/dm.h"
#include "dm/dmint.h"
#include "dm/tests/support/dmcheck.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const uint32_t C = DM_CLUSTER_SIZE;

void PutBE16(Bytes &b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

void PutBE32(Bytes &b, size_t at, uint32_t v)
{
    PutBE16(b, at, uint16_t(v >> 16));
    PutBE16(b, at + 2, uint16_t(v));
}

// A value whose bytes depend on its record, so data that lands in the wrong
// place shows.
Bytes RecordValue(uint16_t wNth, size_t length)
{
    Bytes b(length);
    for (size_t i = 0; i < length; ++i)
        b[i] = uint8_t(wNth * 37 + i * 7 + 1);
    return b;
}

// One block of a hand-made database of one CHAR field, in file order.
struct FixtureBlock {
    uint16_t wNth;
    size_t valueLength;   // bytes of the record's value
    uint32_t dwBlockSize; // at least the used size, 6 + the padded length
    bool fBadMagic = false;
    uint16_t wClaimedLength = 0; // non-zero: the length table says this instead
};

uint32_t UsedSize(size_t valueLength) { return uint32_t(6 + valueLength + (valueLength & 1)); }

const uint8_t kStamp[16] = {0xD1, 0x03, 0x05, 0x00, 0x00, 0x09, 0x00, 0x07,
                            0x00, 0x0E, 0x00, 0x05, 0x00, 0x02, 0x07, 0xD1};

// Writes the .dm and .dat of a database of one CHAR field (maximum 60000)
// whose blocks lie in the given order; dead bytes are filled with 0xEE and
// lWasteBytes is their sum.
void WriteFixture(const std::string &dmPath, const std::vector<FixtureBlock> &blocks)
{
    const size_t N = blocks.size();
    Bytes dm(32 + 32 + 12 * N, 0);
    Bytes dat;
    int32_t lWaste = 0;
    dm[0] = 'D';
    dm[1] = 'M';
    PutBE16(dm, 2, 1);
    PutBE16(dm, 4, uint16_t(N));
    PutBE16(dm, 6, N ? blocks.back().wNth : 0);
    dm[10] = 1;
    std::copy(kStamp, kStamp + 16, dm.begin() + 16);
    const std::string name = "Data";
    std::copy(name.begin(), name.end(), dm.begin() + 32);
    dm[32 + 29] = DM_FIELD_TYPE_CHAR;
    PutBE16(dm, 32 + 30, 60000);
    for (size_t i = 0; i < N; ++i) {
        const FixtureBlock &b = blocks[i];
        const size_t at = 64 + 12 * size_t(b.wNth);
        PutBE16(dm, at, blocks[i == 0 ? 0 : i - 1].wNth);
        PutBE16(dm, at + 2, blocks[i + 1 == N ? i : i + 1].wNth);
        PutBE32(dm, at + 4, uint32_t(dat.size()));
        PutBE32(dm, at + 8, b.dwBlockSize);
        Bytes block(b.dwBlockSize, 0xEE);
        PutBE32(block, 0, b.fBadMagic ? 0x5A4B4D44 : DMRBH_MAGIC);
        PutBE16(block, 4, b.wClaimedLength ? b.wClaimedLength : uint16_t(b.valueLength));
        Bytes value = RecordValue(b.wNth, b.valueLength);
        std::copy(value.begin(), value.end(), block.begin() + 6);
        dat.insert(dat.end(), block.begin(), block.end());
        lWaste += int32_t(b.dwBlockSize - UsedSize(b.valueLength));
    }
    PutBE32(dm, 12, uint32_t(lWaste));
    WriteFileBytes(dmPath, dm);
    WriteFileBytes(DatPathOf(dmPath), dat);
}

// The value of field 0 of record n, read through the engine.
Bytes ReadValue(DMCS *h, long n, WORD wField = 0)
{
    if (DMSeek(h, n, DMSEEK_SET) != n)
        return {};
    Bytes b(65536);
    DWORD dwLength = DWORD(b.size());
    if (DMRead(h, wField, b.data(), &dwLength) < 0)
        return {};
    b.resize(dwLength);
    return b;
}

class PackTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DMInitial(), 0); }
    void TearDown() override
    {
        if (h) {
            EXPECT_EQ(DMDBClose(h), 0);
        }
    }

    void Open()
    {
        h = DMDBOpen(dmPath.c_str());
        ASSERT_NE(h, nullptr) << DMGetLastError();
    }

    void Close()
    {
        ASSERT_EQ(DMDBClose(h), 0);
        h = nullptr;
    }

    void ExpectSound()
    {
        const std::vector<std::string> v = CheckDMDatabase(dmPath);
        EXPECT_TRUE(v.empty()) << JoinViolations(v);
    }

    TempFolder dir;
    std::string dmPath = dir.file("pack.dm");
    DMCS *h = nullptr;
};

// --- cluster removal, to the byte -------------------------------------------

struct LayoutCase {
    const char *name;
    std::vector<FixtureBlock> blocks;              // file order
    std::vector<std::pair<uint32_t, uint32_t>> expected; // offset and size, same order
    uint32_t datSize;
    int32_t waste;
};

void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

class PackLayoutTest : public PackTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PackLayoutTest, MovesBlocksToTheBytesAndKeepsTheirData)
{
    const LayoutCase &c = GetParam();
    WriteFixture(dmPath, c.blocks);
    ExpectSound();
    const Bytes dmBefore = ReadFileBytes(dmPath);
    const Bytes stampBefore(dmBefore.begin() + 16, dmBefore.begin() + 32);
    Open();

    ASSERT_EQ(DMPack(h), 0);
    EXPECT_EQ(DMGetLastError(), 0);
    EXPECT_EQ(DMGetWasteBytes(h), c.waste);
    EXPECT_EQ(DMGetDATSize(h), long(c.datSize));

    DiskDatabase db = ReadDiskDatabase(dmPath);
    EXPECT_EQ(db.dat.size(), c.datSize);
    EXPECT_EQ(db.lWasteBytes, c.waste);
    for (size_t i = 0; i < c.blocks.size(); ++i) {
        const DiskEntry &e = db.entries[c.blocks[i].wNth];
        EXPECT_EQ(e.dwOffset, c.expected[i].first) << "block " << i;
        EXPECT_EQ(e.dwBlockSize, c.expected[i].second) << "block " << i;
    }
    EXPECT_EQ(Bytes(db.dm.begin() + 16, db.dm.begin() + 32), stampBefore) << "the stamp stays";
    ExpectSound();
    for (const FixtureBlock &b : c.blocks)
        EXPECT_EQ(ReadValue(h, b.wNth), RecordValue(b.wNth, b.valueLength)) << "record " << b.wNth;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PackLayoutTest,
    ::testing::Values(
        // Two records, block 0 with 20,000 dead bytes: the 10 bytes before
        // the first boundary go behind the clusters, two clusters go.
        LayoutCase{"WorkedExample", {{0, 4, 20010}, {1, 4, 10}}, {{0, 3626}, {3626, 10}}, 3636, 3616},
        // The data after the dead space ends with the file, before its
        // cluster does: only the bytes the file holds move.
        LayoutCase{"TailPieceEndsAtEndOfFile", {{0, 7994, 24484}, {1, 4, 10}}, {{0, 8100}, {8100, 10}}, 8110, 100},
        // The same piece taken from two following blocks.
        LayoutCase{"TailPieceSpansTwoBlocks",
                   {{0, 7994, 24484}, {1, 4, 10}, {2, 4994, 5000}},
                   {{0, 8100}, {8100, 10}, {8110, 5000}},
                   13110,
                   100},
        // One whole cluster inside the dead space and too little around it
        // to free another: nothing moves but the tail of the file.
        LayoutCase{"WholeClusterWithoutPiece", {{0, 4, 16390}, {1, 4, 10}}, {{0, 8198}, {8198, 10}}, 8208, 8188},
        LayoutCase{"DeadSpaceBelowOneClusterStays", {{0, 4, 5010}, {1, 4, 10}}, {{0, 5010}, {5010, 10}}, 5020, 5000},
        LayoutCase{"LastBlockLosesItsTail", {{0, 4, 30000}}, {{0, 10}}, 10, 0},
        // A block too large for the read-ahead: headers are read one by one.
        LayoutCase{"HugeBlockWithoutReadAhead",
                   {{0, 4, 400010}, {1, 4, 10}, {2, 4, 20}},
                   {{0, 6794}, {6794, 10}, {6804, 10}},
                   6814,
                   6784},
        // Record numbers differ from file order; the second block's piece
        // before its first boundary moves, as in the worked example.
        LayoutCase{"RecordNumbersOutOfFileOrder",
                   {{2, 4, 20010}, {0, 7994, 24484}, {1, 4, 10}},
                   {{0, 3626}, {3626, 8100}, {11726, 10}},
                   11736,
                   3716}),
    [](const ::testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

// --- a pack with nothing to do ----------------------------------------------

TEST_F(PackTest, BlocksWithoutDeadSpaceLeaveBothFilesAsTheyWere)
{
    WriteFixture(dmPath, {{1, 4, 10}, {0, 101, 108}, {2, 30, 36}});
    const Bytes dmBefore = ReadFileBytes(dmPath), datBefore = ReadFileBytes(DatPathOf(dmPath));
    Open();
    ASSERT_EQ(DMPack(h), 0);
    Close();
    EXPECT_EQ(ReadFileBytes(dmPath), dmBefore);
    EXPECT_EQ(ReadFileBytes(DatPathOf(dmPath)), datBefore);
}

TEST_F(PackTest, EmptyDatabasePacksToNothing)
{
    const DMField field = {"Data", DM_FIELD_TYPE_CHAR, 100};
    ASSERT_EQ(DMDBCreate(dmPath.c_str(), &field, 1), 0);
    const Bytes dmBefore = ReadFileBytes(dmPath);
    Open();
    ASSERT_EQ(DMPack(h), 0);
    EXPECT_EQ(DMGetDATSize(h), 0);
    Close();
    EXPECT_EQ(ReadFileBytes(dmPath), dmBefore);
}

// --- what stays, what goes --------------------------------------------------

TEST_F(PackTest, LeavesNoCurrentRecord)
{
    WriteFixture(dmPath, {{0, 4, 20010}, {1, 4, 10}});
    Open();
    ASSERT_EQ(DMSeek(h, 1, DMSEEK_SET), 1);
    ASSERT_EQ(DMPack(h), 0);
    Bytes b(16);
    DWORD dwLength = DWORD(b.size());
    EXPECT_EQ(DMRead(h, 0, b.data(), &dwLength), DMERR_NO_RECORD);
}

TEST_F(PackTest, IndexFileBuiltBeforeThePackLoadsAfterIt)
{
    WriteFixture(dmPath, {{2, 4, 20010}, {0, 7994, 24484}, {1, 4, 10}});
    const std::string ndxPath = dir.file("pack.ndx");
    ASSERT_EQ(DMCreateNDX(dmPath.c_str(), ndxPath.c_str(), 0), 0);
    Open();
    ASSERT_EQ(DMPack(h), 0);
    Close();

    h = DMDBOpenWithNDX(dmPath.c_str(), ndxPath.c_str());
    ASSERT_NE(h, nullptr) << DMGetLastError();
    // Values of record 0, 1, 2 begin with bytes 1, 38, 75: key order 0, 1, 2.
    EXPECT_EQ(DMSeekWithNDX(h, 0, DMSEEK_SET), 0);
    EXPECT_EQ(DMNextWithNDX(h), 1);
    EXPECT_EQ(DMNextWithNDX(h), 2);
    EXPECT_EQ(ReadValue(h, 0), RecordValue(0, 7994));
}

TEST_F(PackTest, PackWithTheIndexLoadedLeavesTheIndexFileAlone)
{
    WriteFixture(dmPath, {{1, 4, 20010}, {0, 4, 30010}, {2, 4, 10}});
    const std::string ndxPath = dir.file("pack.ndx");
    ASSERT_EQ(DMCreateNDX(dmPath.c_str(), ndxPath.c_str(), 0), 0);
    const Bytes ndxBefore = ReadFileBytes(ndxPath);
    h = DMDBOpenWithNDX(dmPath.c_str(), ndxPath.c_str());
    ASSERT_NE(h, nullptr) << DMGetLastError();
    ASSERT_EQ(DMPack(h), 0);
    EXPECT_EQ(DMSeekWithNDX(h, 2, DMSEEK_SET), 2);
    EXPECT_EQ(ReadValue(h, 2), RecordValue(2, 4));
    Close();
    ExpectSound();
    EXPECT_EQ(ReadFileBytes(ndxPath), ndxBefore);
    h = DMDBOpenWithNDX(dmPath.c_str(), ndxPath.c_str());
    EXPECT_NE(h, nullptr) << DMGetLastError();
}

// --- progress callback ------------------------------------------------------

std::vector<std::pair<long, long>> gCalls;
long gStopAt = -1;
DMCS *gFailAtHandle = nullptr;
long gFailAt = -1;
std::string gDatPath;

void RecordProgress(long lIndex, long lTotal, BOOL *pfContinue)
{
    EXPECT_EQ(*pfContinue, 1);
    gCalls.emplace_back(lIndex, lTotal);
    if (lIndex == gStopAt)
        *pfContinue = 0;
    // From this block on, every write to the .dat fails.
    if (lIndex == gFailAt) {
        int fd = open(gDatPath.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_GE(dup2(fd, gFailAtHandle->fdDAT), 0);
        close(fd);
    }
}

class PackProgressTest : public PackTest {
protected:
    void SetUp() override
    {
        PackTest::SetUp();
        gCalls.clear();
        gStopAt = -1;
        gFailAt = -1;
        gFailAtHandle = nullptr;
    }
};

TEST_F(PackProgressTest, IsCalledOncePerBlockAndServesOnePackOnly)
{
    WriteFixture(dmPath, {{0, 4, 20010}, {2, 4, 10}, {1, 4, 9000}});
    Open();
    ASSERT_EQ(DMSetProgressCallback(h, RecordProgress), 0);
    ASSERT_EQ(DMPack(h), 0);
    const std::vector<std::pair<long, long>> expected = {{0, 3}, {1, 3}, {2, 3}};
    EXPECT_EQ(gCalls, expected);

    gCalls.clear();
    ASSERT_EQ(DMPack(h), 0);
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(PackProgressTest, StopLeavesBothFilesInAgreement)
{
    // Four blocks with two removable clusters each; the stop comes before
    // the third, so two are packed and the rest stays as it was.
    std::vector<FixtureBlock> blocks = {{3, 4, 20010}, {0, 100, 20106}, {1, 40, 20046}, {2, 4, 20010}};
    WriteFixture(dmPath, blocks);
    Open();
    ASSERT_EQ(DMSetProgressCallback(h, RecordProgress), 0);
    gStopAt = 2;
    ASSERT_EQ(DMPack(h), 0);
    EXPECT_EQ(gCalls.size(), 3u);
    Close();

    ExpectSound();
    DiskDatabase db = ReadDiskDatabase(dmPath);
    EXPECT_EQ(db.entries[3].dwBlockSize, 20010u - 2 * C);
    EXPECT_EQ(db.entries[0].dwBlockSize, 20106u - 2 * C);
    EXPECT_EQ(db.entries[1].dwBlockSize, 20046u);
    EXPECT_EQ(db.entries[2].dwBlockSize, 20010u) << "no truncation after a stop";
    EXPECT_EQ(db.lWasteBytes, 4 * 20000 - 4 * int32_t(C));

    Open();
    for (const FixtureBlock &b : blocks)
        EXPECT_EQ(ReadValue(h, b.wNth), RecordValue(b.wNth, b.valueLength)) << "record " << b.wNth;
    ASSERT_EQ(DMPack(h), 0);
    ExpectSound();
    EXPECT_EQ(DMGetWasteBytes(h), 3 * (20000 - 2 * int32_t(C)));
}

TEST_F(PackProgressTest, SettingAndReadingRefuseBadHandlesAndNullCallbacks)
{
    WriteFixture(dmPath, {{0, 4, 20010}, {1, 4, 10}});
    Open();
    ASSERT_EQ(DMGetWasteBytes(h), 20000);
    DMSeek(h, 5, DMSEEK_SET); // stores -2
    EXPECT_EQ(DMSetProgressCallback(h, nullptr), DMERR_BAD_PARAM);
    EXPECT_EQ(DMGetLastError(), DMERR_NO_RECORD) << "a NULL callback stores nothing";
    EXPECT_EQ(DMGetWasteBytes(h), 20000);
    EXPECT_EQ(DMGetDATSize(h), 20020);
    EXPECT_EQ(DMGetLastError(), DMERR_NO_RECORD) << "the getters store nothing on success";

    DMCS *bad = reinterpret_cast<DMCS *>(&gCalls);
    EXPECT_EQ(DMPack(nullptr), DMERR_BAD_PARAM);
    EXPECT_EQ(DMSetProgressCallback(bad, RecordProgress), DMERR_BAD_PARAM);
    DMSeek(h, 5, DMSEEK_SET);
    EXPECT_EQ(DMGetWasteBytes(nullptr), DMERR_BAD_PARAM);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
    DMSeek(h, 5, DMSEEK_SET);
    EXPECT_EQ(DMGetDATSize(bad), DMERR_BAD_PARAM);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
}

// --- damage and failing writes ----------------------------------------------

struct DamageCase {
    const char *name;
    std::vector<FixtureBlock> blocks;
    size_t truncateDatTo; // 0: leave the .dat as written
    int32_t wasteOverride; // -1: the true sum
    bool refusedAtOpen = false; // damage of the block index: no pack gets to it
};

void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.name; }

class PackDamageTest : public PackTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(PackDamageTest, EndsTheCallWithACode)
{
    const DamageCase &c = GetParam();
    WriteFixture(dmPath, c.blocks);
    if (c.truncateDatTo) {
        Bytes dat = ReadFileBytes(DatPathOf(dmPath));
        dat.resize(c.truncateDatTo);
        WriteFileBytes(DatPathOf(dmPath), dat);
    }
    if (c.wasteOverride >= 0) {
        Bytes dm = ReadFileBytes(dmPath);
        PutBE32(dm, 12, uint32_t(c.wasteOverride));
        WriteFileBytes(dmPath, dm);
    }
    if (c.refusedAtOpen) {
        EXPECT_EQ(DMDBOpen(dmPath.c_str()), nullptr);
        EXPECT_EQ(DMGetLastError(), DMERR_BAD_FILE);
        return;
    }
    Open();
    EXPECT_EQ(DMPack(h), DMERR_BAD_FILE);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_FILE);
    EXPECT_GE(DMGetWasteBytes(h), 0);
    Close();

    // Whatever was packed before the damage was met is described by the
    // table: the first block's data is where its entry says.
    DiskDatabase db = ReadDiskDatabase(dmPath);
    const FixtureBlock &first = c.blocks[0];
    const DiskEntry &e = db.entries[first.wNth];
    ASSERT_LE(e.dwOffset + UsedSize(first.valueLength), db.dat.size());
    const Bytes value(db.dat.begin() + e.dwOffset + 6, db.dat.begin() + e.dwOffset + 6 + first.valueLength);
    EXPECT_EQ(value, RecordValue(first.wNth, first.valueLength));
}

INSTANTIATE_TEST_SUITE_P(
    Damage, PackDamageTest,
    ::testing::Values(
        DamageCase{"BlockWithoutMagic", {{0, 4, 20010}, {1, 4, 10, true}, {2, 4, 10}}, 0, -1},
        DamageCase{"UsedSizeAboveBlockSize", {{0, 4, 20010}, {1, 4, 10, false, 40}, {2, 4, 10}}, 0, -1},
        DamageCase{"LastBlockUsedSizeAboveBlockSize", {{0, 4, 10}, {1, 4, 10, false, 40}}, 0, -1},
        DamageCase{"DatShorterThanItsBlocks", {{0, 4, 20010}, {1, 4, 10}}, 20014, -1, true},
        DamageCase{"WasteBelowTheDeadSpace", {{0, 4, 20010}, {1, 4, 10}}, 0, 100},
        DamageCase{"OddBlockSize", {{0, 4, 20011}, {1, 4, 10}}, 0, 20000, true}),
    [](const ::testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

TEST_F(PackTest, RandomDamageEndsInACodeAndNeverInAnAbort)
{
    // Bytes of the block index and of the block heads changed at random:
    // the open refuses the damage it sees, and each pack ends with 0 (damage
    // it has no need to see) or a code, and the handle still closes.
    const std::vector<FixtureBlock> blocks = {{2, 4, 20010}, {0, 7994, 24484}, {1, 40, 20046}, {3, 4, 10}};
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        WriteFixture(dmPath, blocks);
        Bytes dm = ReadFileBytes(dmPath), dat = ReadFileBytes(DatPathOf(dmPath));
        for (int flips = 1 + int(rng() % 3); flips > 0; --flips) {
            if (rng() % 2) {
                dm[64 + rng() % (12 * blocks.size())] ^= uint8_t(1 << (rng() % 8));
            } else {
                const DiskEntry e = ReadDiskDatabase(dmPath).entries[rng() % blocks.size()];
                dat[e.dwOffset + rng() % 6] ^= uint8_t(1 << (rng() % 8));
            }
        }
        WriteFileBytes(dmPath, dm);
        WriteFileBytes(DatPathOf(dmPath), dat);
        h = DMDBOpen(dmPath.c_str());
        const long result = h ? DMPack(h) : DMGetLastError();
        EXPECT_TRUE(result == 0 || result == DMERR_BAD_FILE) << "round " << round << ": " << result;
        if (h)
            Close();
    }
}

TEST_F(PackProgressTest, FailedWriteGivesWriteErrorAndATableThatMatchesTheFile)
{
    // Writes fail from the second block on: the first is packed, the second
    // is left whole, and the .dm says so.
    std::vector<FixtureBlock> blocks = {{0, 4, 20010}, {1, 4, 20010}, {2, 4, 10}};
    WriteFixture(dmPath, blocks);
    gDatPath = DatPathOf(dmPath);
    Open();
    gFailAtHandle = h;
    gFailAt = 1;
    ASSERT_EQ(DMSetProgressCallback(h, RecordProgress), 0);
    EXPECT_EQ(DMPack(h), DMERR_WRITE);
    EXPECT_EQ(DMGetLastError(), DMERR_WRITE);
    Close();

    ExpectSound();
    DiskDatabase db = ReadDiskDatabase(dmPath);
    EXPECT_EQ(db.entries[0].dwBlockSize, 20010u - 2 * C);
    EXPECT_EQ(db.entries[1].dwBlockSize, 20010u);
    Open();
    for (const FixtureBlock &b : blocks)
        EXPECT_EQ(ReadValue(h, b.wNth), RecordValue(b.wNth, b.valueLength)) << "record " << b.wNth;
}

TEST_F(PackProgressTest, FailedTruncationOfTheLastBlockChangesNothing)
{
    WriteFixture(dmPath, {{0, 4, 10}, {1, 4, 5000}});
    const Bytes dmBefore = ReadFileBytes(dmPath), datBefore = ReadFileBytes(DatPathOf(dmPath));
    gDatPath = DatPathOf(dmPath);
    Open();
    gFailAtHandle = h;
    gFailAt = 0;
    ASSERT_EQ(DMSetProgressCallback(h, RecordProgress), 0);
    EXPECT_EQ(DMPack(h), DMERR_WRITE);
    Close();
    EXPECT_EQ(ReadFileBytes(dmPath), dmBefore);
    EXPECT_EQ(ReadFileBytes(DatPathOf(dmPath)), datBefore);
}

// --- a long random run against a model --------------------------------------

// Records of three fields: a USHORT key, a CHAR name, a BINARY blob large
// enough to leave whole clusters of dead space when it shrinks or moves.
struct ModelRecord {
    uint16_t wKey;
    Bytes name;
    Bytes blob;
};

class PackRandomTest : public PackTest {
protected:
    void Create()
    {
        const DMField fields[3] = {{"Key", DM_FIELD_TYPE_USHORT, 2},
                                   {"Name", DM_FIELD_TYPE_CHAR, 40},
                                   {"Blob", DM_FIELD_TYPE_BINARY, 30000}};
        ASSERT_EQ(DMDBCreate(dmPath.c_str(), fields, 3), 0);
        Open();
    }

    Bytes RandomBytes(size_t length)
    {
        Bytes b(length);
        for (uint8_t &x : b)
            x = uint8_t(rng());
        return b;
    }

    size_t RandomBlobLength()
    {
        // Mostly small, often large: large ones leave whole clusters behind.
        switch (rng() % 4) {
        case 0: return 0;
        case 1: return rng() % 200;
        default: return rng() % 24000;
        }
    }

    void WriteRecord(const ModelRecord &r)
    {
        // An empty value is written as a length of 0 from a real pointer.
        static const uint8_t none = 0;
        ASSERT_GE(DMWrite(h, 0, &r.wKey, 2), 0);
        ASSERT_GE(DMWrite(h, 1, r.name.empty() ? &none : r.name.data(), DWORD(r.name.size())), 0);
        ASSERT_GE(DMWrite(h, 2, r.blob.empty() ? &none : r.blob.data(), DWORD(r.blob.size())), 0);
    }

    void ExpectModel()
    {
        ASSERT_EQ(DMGetRecordCount(h), model.size());
        for (size_t n = 0; n < model.size(); ++n) {
            ASSERT_EQ(DMSeek(h, long(n), DMSEEK_SET), long(n));
            uint16_t wKey = 0;
            DWORD dwLength = 2;
            ASSERT_GE(DMRead(h, 0, &wKey, &dwLength), 0);
            EXPECT_EQ(wKey, model[n].wKey) << "record " << n;
            EXPECT_EQ(ReadValue(h, long(n), 1), model[n].name) << "record " << n;
            EXPECT_EQ(ReadValue(h, long(n), 2), model[n].blob) << "record " << n;
        }
    }

    // Closes, builds an index on the key, packs in a fresh session and
    // checks that the index still loads and orders the keys.
    void PackWithIndexBuiltBefore()
    {
        const std::string ndxPath = dir.file("random.ndx");
        Close();
        DMDeleteNDX(ndxPath.c_str());
        ASSERT_EQ(DMCreateNDX(dmPath.c_str(), ndxPath.c_str(), 0), 0);
        Open();
        ASSERT_EQ(DMPack(h), 0);
        Close();
        h = DMDBOpenWithNDX(dmPath.c_str(), ndxPath.c_str());
        ASSERT_NE(h, nullptr) << "index refused after a pack: " << DMGetLastError();
        std::vector<uint16_t> keys, expected;
        for (const ModelRecord &r : model)
            expected.push_back(r.wKey);
        std::sort(expected.begin(), expected.end());
        for (size_t i = 0; i < model.size(); ++i) {
            long n = i == 0 ? DMSeekWithNDX(h, 0, DMSEEK_SET) : DMNextWithNDX(h);
            ASSERT_GE(n, 0);
            keys.push_back(model[size_t(n)].wKey);
        }
        EXPECT_EQ(keys, expected);
        Close();
        ASSERT_EQ(DMDeleteNDX(ndxPath.c_str()), 0);
        Open();
    }

    std::mt19937 rng;
    std::vector<ModelRecord> model;
};

TEST_F(PackRandomTest, RecordChangesAndPacksAgreeWithAModel)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        rng.seed(seed);
        model.clear();
        if (h)
            Close();
        DMDBDelete(dmPath.c_str());
        Create();
        int packs = 0;
        for (int step = 0; step < 300; ++step) {
            const unsigned op = rng() % 100;
            if (op < 30 || model.empty()) {
                ModelRecord r{uint16_t(rng()), RandomBytes(rng() % 41), RandomBytes(RandomBlobLength())};
                ASSERT_EQ(DMAppend(h), long(model.size()));
                WriteRecord(r);
                ASSERT_EQ(DMFlush(h), long(model.size() + 1));
                model.push_back(r);
            } else if (op < 70) {
                const size_t n = rng() % model.size();
                ASSERT_EQ(DMSeek(h, long(n), DMSEEK_SET), long(n));
                ModelRecord &r = model[n];
                if (rng() % 3 == 0)
                    r.name = RandomBytes(rng() % 41);
                else
                    r.blob = RandomBytes(RandomBlobLength());
                WriteRecord(r);
            } else if (op < 88) {
                const size_t n = rng() % model.size();
                ASSERT_EQ(DMSeek(h, long(n), DMSEEK_SET), long(n));
                ASSERT_EQ(DMDelete(h), 0);
                model.erase(model.begin() + long(n));
            } else {
                ++packs;
                if (packs % 4 == 0) {
                    PackWithIndexBuiltBefore();
                } else {
                    ASSERT_EQ(DMPack(h), 0);
                }
                const std::vector<std::string> v = CheckDMDatabase(dmPath);
                ASSERT_TRUE(v.empty()) << "step " << step << ":\n" << JoinViolations(v);
                const DiskDatabase db = ReadDiskDatabase(dmPath);
                EXPECT_EQ(DMGetWasteBytes(h), db.lWasteBytes);
                EXPECT_EQ(DMGetDATSize(h), long(db.dat.size()));
                ExpectModel();
            }
            if (HasFatalFailure() || HasNonfatalFailure())
                return;
        }
        EXPECT_GT(packs, 5);
    }
}

} // namespace
