// Damaged copies of the fuzz target's seed databases, each held against the
// independent reader of the format: the engine refuses to open a database
// whose header or block index is damaged; it opens one whose damage lies in
// record blocks, in counts or in field types, and then every record either
// reads back whole, byte for byte what the reader finds, or its read fails
// with the damage code; an index file is loaded only when the reader finds
// it sound, and then walks in its order.
#include "dm/dm.h"
#include "dm/tests/support/dmcheck.h"
#include "platform/byteorder.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One seed of the fuzz corpus: a database, its index on fields 0 and 1.
struct Seed {
    std::string name;
    Bytes dm, ndx, dat;
};

std::vector<Seed> ReadSeeds()
{
    std::vector<Seed> seeds;
    for (const auto &entry : std::filesystem::directory_iterator(DM_FUZZ_CORPUS)) {
        const Bytes input = ReadFileBytes(entry.path().string());
        const size_t dmLength = GetLE16(&input[0]), ndxLength = GetLE16(&input[2]);
        const auto at = input.begin() + 5;
        seeds.push_back({entry.path().filename().string(), Bytes(at, at + long(dmLength)),
                         Bytes(at + long(dmLength), at + long(dmLength + ndxLength)),
                         Bytes(at + long(dmLength + ndxLength), input.end())});
    }
    std::sort(seeds.begin(), seeds.end(), [](const Seed &a, const Seed &b) { return a.name < b.name; });
    return seeds;
}

// One damaged copy: what was done to which seed, and the three files.
struct DamagedCopy {
    std::string what;
    Bytes dm, ndx, dat;
};

enum Part { DM, NDX, DAT };
const char *const kPartNames[] = {".dm", ".ndx", ".dat"};

Bytes &PartOf(DamagedCopy &copy, Part part) { return part == DM ? copy.dm : part == NDX ? copy.ndx : copy.dat; }

// The table of damage: cuts at the places where the parts of each file
// meet, single and double bit flips and runs of random bytes anywhere, and
// index files whose record numbers are each record once but out of order.
std::vector<DamagedCopy> DamagedCopies(const Seed &seed)
{
    std::vector<DamagedCopy> copies;
    std::mt19937 rng(uint32_t(std::hash<std::string>()(seed.name)));
    auto add = [&](const std::string &what, const std::function<void(DamagedCopy &)> &damage) {
        DamagedCopy copy{seed.name + ": " + what, seed.dm, seed.ndx, seed.dat};
        damage(copy);
        copies.push_back(std::move(copy));
    };
    const size_t fields = GetBE16(&seed.dm[2]);
    const size_t table = 32 + 32 * fields;
    const size_t dmCuts[] = {0, 20, 31, 32, table - 1, table, table + 5, seed.dm.size() - 12, seed.dm.size() - 1};
    for (size_t cut : dmCuts)
        if (cut < seed.dm.size())
            add(".dm cut to " + std::to_string(cut), [cut](DamagedCopy &c) { c.dm.resize(cut); });
    for (size_t cut : {size_t(0), seed.dat.size() / 2, seed.dat.size() - 1, seed.dat.size() - 2})
        if (cut < seed.dat.size())
            add(".dat cut to " + std::to_string(cut), [cut](DamagedCopy &c) { c.dat.resize(cut); });
    add(".dat grown by 6 bytes", [](DamagedCopy &c) { c.dat.resize(c.dat.size() + 6, 0x5A); });
    add(".dm grown by one entry", [](DamagedCopy &c) { c.dm.resize(c.dm.size() + 12, 0); });
    add(".ndx cut by two bytes", [](DamagedCopy &c) { c.ndx.resize(std::max<size_t>(c.ndx.size(), 2) - 2); });

    for (Part part : {DM, DM, DM, DAT, NDX})
        for (int flip = 0; flip < 12; ++flip) {
            const size_t size = part == DM ? seed.dm.size() : part == NDX ? seed.ndx.size() : seed.dat.size();
            if (size == 0)
                continue;
            // Most of the .dm flips land in the header and the block index.
            const size_t at = part == DM && flip % 2 ? (flip < 6 ? rng() % 32 : table + rng() % (size - table + 1))
                                                      : rng() % size;
            if (at >= size)
                continue;
            const uint8_t bits = uint8_t(1u << (rng() % 8) | (flip % 3 == 0 ? 1u << (rng() % 8) : 0u));
            add(std::string(kPartNames[part]) + " byte " + std::to_string(at) + " ^ " + std::to_string(bits),
                [part, at, bits](DamagedCopy &c) { PartOf(c, part)[at] ^= bits; });
        }
    for (Part part : {DM, DAT})
        for (int run = 0; run < 3; ++run) {
            const size_t size = part == DM ? seed.dm.size() : seed.dat.size();
            if (size < 8)
                continue;
            const size_t at = part == DM && run == 0 ? table : rng() % (size - 7);
            const uint32_t noise = rng();
            add(std::string("random bytes at ") + kPartNames[part] + " " + std::to_string(at),
                [part, at, noise](DamagedCopy &c) {
                    std::mt19937 bytes(noise);
                    Bytes &b = PartOf(c, part);
                    for (size_t i = at; i < at + 8 && i < b.size(); ++i)
                        b[i] = uint8_t(bytes());
                });
        }

    const size_t records = GetBE16(&seed.dm[4]);
    const size_t numbers = seed.ndx.size() - 2 * records;
    for (size_t i = 0; i + 1 < records; i += 3)
        add("index positions " + std::to_string(i) + " and " + std::to_string(i + 1) + " swapped",
            [numbers, i](DamagedCopy &c) {
                std::swap(c.ndx[numbers + 2 * i], c.ndx[numbers + 2 * i + 2]);
                std::swap(c.ndx[numbers + 2 * i + 1], c.ndx[numbers + 2 * i + 3]);
            });
    add("index names its key fields the other way round", [](DamagedCopy &c) {
        std::swap(c.ndx[36], c.ndx[38]);
        std::swap(c.ndx[37], c.ndx[39]);
    });
    return copies;
}

class DamagedDatabases : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DMInitial(), 0); }
    void TearDown() override
    {
        DMDBCloseAll();
        DMTerminate();
    }

    void Write(const DamagedCopy &copy)
    {
        WriteFileBytes(m_dm, copy.dm);
        WriteFileBytes(m_ndx, copy.ndx);
        WriteFileBytes(DatPathOf(m_dm), copy.dat);
    }

    // A database the engine opened: every record reads back as the reader
    // finds it in its block, or fails with the damage code when the reader
    // finds that block damaged.
    void ExpectRecordsAsTheReaderFindsThem(DMCS *h, const std::string &what)
    {
        const DiskDatabase disk = ReadDiskDatabase(m_dm);
        ASSERT_EQ(DMGetRecordCount(h), disk.wRecords) << what;
        Bytes image(2 * DM_MAX_FIELD + DM_RECORD_MAX_SIZE);
        for (uint16_t r = 0; r < disk.wRecords; ++r) {
            Bytes expected;
            if (!RecordImage(disk, r, expected)) {
                EXPECT_EQ(DMSeek(h, r, DMSEEK_SET), DMERR_BAD_FILE) << what << ", record " << r;
                continue;
            }
            ASSERT_EQ(DMSeek(h, r, DMSEEK_SET), r) << what << ", record " << r;
            DWORD length = DWORD(image.size());
            ASSERT_EQ(_DMRead_68k(h, DM_NO_FIELD, image.data(), &length), r) << what;
            EXPECT_EQ(Bytes(image.begin(), image.begin() + long(2 * disk.wFields + length)), expected)
                << what << ", record " << r;
        }
    }

    // The name the seeds' index files give their database.
    TempFolder m_folder;
    const std::string m_dm = m_folder.file("s.dm");
    const std::string m_ndx = m_folder.file("s.ndx");
};

TEST_F(DamagedDatabases, EveryDamageIsRefusedOrEveryRecordReadsWhole)
{
    size_t copies = 0, refused = 0;
    for (const Seed &seed : ReadSeeds()) {
        for (const DamagedCopy &copy : DamagedCopies(seed)) {
            ++copies;
            Write(copy);
            const std::vector<Violation> violations = FindViolations(m_dm);
            bool tablesDamaged = false;
            for (const Violation &violation : violations)
                tablesDamaged = tablesDamaged || violation.kind == DamageKind::Tables;

            DMCS *h = DMDBOpen(m_dm.c_str());
            if (!h) {
                ++refused;
                EXPECT_FALSE(violations.empty()) << copy.what << ": a sound database was refused";
                const long code = DMGetLastError();
                EXPECT_TRUE(code == DMERR_BAD_FILE || code == DMERR_BAD_FIELD) << copy.what << ": " << code;
                continue;
            }
            EXPECT_FALSE(tablesDamaged) << copy.what << " was opened:\n" << JoinViolations(CheckDMDatabase(m_dm));
            if (!tablesDamaged)
                ExpectRecordsAsTheReaderFindsThem(h, copy.what);
            EXPECT_EQ(DMDBClose(h), 0) << copy.what;
        }
    }
    // The table reaches both sides of the open.
    EXPECT_GT(refused, 0u);
    EXPECT_LT(refused, copies);
}

TEST_F(DamagedDatabases, AnIndexIsLoadedOnlyWhenItIsSoundAndThenWalksInItsOrder)
{
    size_t loaded = 0, refused = 0;
    for (const Seed &seed : ReadSeeds()) {
        for (const DamagedCopy &copy : DamagedCopies(seed)) {
            Write(copy);
            // What the plain open refuses no index open takes; of the rest,
            // damage that leaves the records readable does not keep a sound
            // index from loading.
            DMCS *plain = DMDBOpen(m_dm.c_str());
            bool soundForIndex = plain != nullptr;
            if (plain)
                DMDBClose(plain);
            soundForIndex = soundForIndex && CheckNDXFile(m_ndx, m_dm).empty();

            DMCS *h = DMDBOpenWithNDX(m_dm.c_str(), m_ndx.c_str());
            if (!soundForIndex) {
                EXPECT_EQ(h, nullptr) << copy.what << ": a damaged index or database was loaded";
                refused += !h;
                if (h)
                    DMDBClose(h);
                continue;
            }
            ASSERT_NE(h, nullptr) << copy.what << ": a sound index was refused with " << DMGetLastError();
            ++loaded;
            const size_t records = DMGetRecordCount(h);
            const size_t numbers = copy.ndx.size() - 2 * records;
            for (size_t p = 0; p < records; ++p) {
                const long expected = GetBE16(&copy.ndx[numbers + 2 * p]);
                EXPECT_EQ(p == 0 ? DMSeekWithNDX(h, 0, DMSEEK_SET) : DMNextWithNDX(h), expected)
                    << copy.what << ", position " << p;
            }
            EXPECT_EQ(DMDBClose(h), 0) << copy.what;
        }
    }
    EXPECT_GT(loaded, 0u);
    EXPECT_GT(refused, 0u);
}

} // namespace
