// Index files: what a build writes, the key order it gives for every key
// type, its refusals, the loader's refusals of stale, foreign and damaged
// files, the storage-order scan with and without its cache, and failed
// writes that must not leave a file that looks sound.
#include "dm/dmndx.h"
#include "dm/tests/support/dmcheck.h"
#include "dm/tests/support/dmfields.h"
#include "dm/tests/support/failingwrites.h"
#include "dm/tests/support/ndxfixture.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

// These are the field numbers as they appear in the index header, and they have to follow the
// order of kPeople.
enum { NAME, AGE, ID, TEMP, BAL, BLOB };

// One field for each type that can be a key, plus a binary one that cannot.
const DMField kPeople[] = {
    MakeField("NAME", DM_FIELD_TYPE_CHAR, 40),  MakeField("AGE", DM_FIELD_TYPE_USHORT, 2),
    MakeField("ID", DM_FIELD_TYPE_ULONG, 4),    MakeField("TEMP", DM_FIELD_TYPE_SHORT, 2),
    MakeField("BAL", DM_FIELD_TYPE_LONG, 4),    MakeField("BLOB", DM_FIELD_TYPE_BINARY, 8),
};

// The values sit at the points where a wrong comparison shows. 0x80000001 must follow 0x7FFFFFFF
// in ID, while 0x8000 in TEMP is -32768 and comes first. Record 2 has no key values at all, and
// repeated names, ages, temperatures and balances leave ties to be settled.
const Record kRecords[] = {
    {Str("carol"), U16(30), U32(0x80000001), U16(uint16_t(-1)), U32(3)},
    {Str("alice"), U16(40), U32(0x7FFFFFFF), U16(0), U32(uint32_t(-5))},
    {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, Bytes{1, 2, 3}},
    {Str("bob"), U16(30), U32(1), U16(0x8000), U32(INT32_MAX)},
    {Str("alice"), U16(0xFFFF), U32(0xFFFFFFFF), U16(32767), U32(uint32_t(INT32_MIN))},
    {Str("Zed"), U16(1), U32(0), U16(uint16_t(-1)), U32(uint32_t(-5))},
};

class NdxFile : public ::testing::Test {
protected:
    // The people database with kRecords, stamped at a known moment.
    void SetUp() override
    {
        // Lives until SetUp returns, so the create, the appends and the close all see the same
        // moment and the stamp bytes can be written out in a test.
        FixedClock clock(2001, 3, 5, 14, 7, 9);
        ASSERT_EQ(DMDBCreate(m_db.c_str(), kPeople, 6), 0);
        DMCS *h = DMDBOpen(m_db.c_str());
        ASSERT_NE(h, nullptr);
        for (const Record &r : kRecords)
            ASSERT_GE(AppendRecord(h, r), 0);
        ASSERT_EQ(DMDBClose(h), 0);
    }

    // Only builds a path in the test's folder; the file need not exist.
    std::string Ndx(const char *name = "people.ndx") const { return m_dir.file(name); }

    // Opening with the index file: its code (0 when it loads).
    long LoadCode(const std::string &ndx)
    {
        DMCS *h = DMDBOpenWithNDX(m_db.c_str(), ndx.c_str());
        // Read straight after the open, because the close that follows may set a code of its own.
        long lCode = DMGetLastError();
        if (h) {
            EXPECT_EQ(lCode, 0);
            // The handle is closed again here, so repeated calls do not use up the database slots.
            EXPECT_EQ(DMDBClose(h), 0);
        }
        return lCode;
    }

    TempFolder m_dir;
    std::string m_db = m_dir.file("people.dm");
};

TEST_F(NdxFile, HeaderHoldsNameCountFieldsAndTheDatabaseStampBytes)
{
    ASSERT_EQ(DMCreateNDX(m_db.c_str(), Ndx().c_str(), NAME), 0);
    Bytes ndx = ReadFileBytes(Ndx());
    Bytes dm = ReadFileBytes(m_db);
    // The header is 36 bytes plus 2 for each key field, and each of the six records adds a 2-byte
    // number: 36 + 2 + 12 = 50.
    ASSERT_EQ(ndx.size(), 38u + 2 * 6);
    // The two mark bytes are followed by a 16-byte name field, filled up with zeros.
    const Bytes name = {'N', 'X', 'p', 'e', 'o', 'p', 'l', 'e', '.', 'd', 'm', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(ndx.begin(), ndx.begin() + 18), name);
    // Words are stored high byte first: six records, one key field, then a zero word.
    EXPECT_EQ(Bytes(ndx.begin() + 18, ndx.begin() + 24), (Bytes{0, 6, 0, 1, 0, 0}));
    // Six words from seconds up to year: 9, 7, 14, 5, 2, 2001. The month counts from zero, so
    // March is 2, and 2001 is 0x07D1.
    const Bytes stamp = {0x00, 0x09, 0x00, 0x07, 0x00, 0x0E, 0x00, 0x05, 0x00, 0x02, 0x07, 0xD1};
    // The same twelve bytes stand at offset 20 in the database and at 24 in the index; the loader
    // relies on them being equal.
    EXPECT_EQ(Bytes(dm.begin() + 20, dm.begin() + 32), stamp);
    EXPECT_EQ(Bytes(ndx.begin() + 24, ndx.begin() + 36), stamp);
    EXPECT_EQ(Bytes(ndx.begin() + 36, ndx.begin() + 38), (Bytes{0, NAME}));
}

TEST_F(NdxFile, ThreeKeyFieldsStoreTheirNumbersInOrder)
{
    ASSERT_EQ(DMCreateNDX3(m_db.c_str(), Ndx().c_str(), TEMP, BAL, NAME), 0);
    Bytes ndx = ReadFileBytes(Ndx());
    // Two more key fields than in the test above lengthen the header from 38 to 42 bytes.
    ASSERT_EQ(ndx.size(), 42u + 2 * 6);
    EXPECT_EQ(Bytes(ndx.begin() + 20, ndx.begin() + 22), (Bytes{0, 3}));
    // The numbers keep the order of the arguments, here 3, 4, 0, since that order decides which
    // field is compared first.
    EXPECT_EQ(Bytes(ndx.begin() + 36, ndx.begin() + 42), (Bytes{0, TEMP, 0, BAL, 0, NAME}));
}

struct OrderCase {
    const char *name;
    std::vector<WORD> keys;
    // The record numbers in the order the file must list them, 16 bits each as they are stored.
    std::vector<uint16_t> order;
};

class NdxOrder : public NdxFile, public ::testing::WithParamInterface<OrderCase> {};

// Equal keys stay in record-number order; absent keys come last.
TEST_P(NdxOrder, BuildSortsByKeyFields)
{
    const OrderCase &c = GetParam();
    const std::string ndx = Ndx();
    // The number of keys selects the function, so each case has to name one, two or three fields.
    long lResult = c.keys.size() == 1   ? DMCreateNDX(m_db.c_str(), ndx.c_str(), c.keys[0])
                   : c.keys.size() == 2 ? DMCreateNDX2(m_db.c_str(), ndx.c_str(), c.keys[0], c.keys[1])
                                        : DMCreateNDX3(m_db.c_str(), ndx.c_str(), c.keys[0], c.keys[1], c.keys[2]);
    ASSERT_EQ(lResult, 0);
    EXPECT_EQ(DMGetLastError(), 0);
    EXPECT_EQ(NDXRecordNumbers(ndx), c.order);

    DMCS *h = DMDBOpenWithNDX(m_db.c_str(), ndx.c_str());
    ASSERT_NE(h, nullptr);
    // The first check reads the file directly; this one goes through the loader and the stepping
    // calls, which have to agree with it.
    EXPECT_EQ(WalkInKeyOrder(h), std::vector<long>(c.order.begin(), c.order.end()));
    EXPECT_EQ(DMDBClose(h), 0);
}

// Text compares by byte value, so Zed precedes alice. Records 0 and 3 share the age 30: AGE alone
// keeps them as 0 3, while AGE with NAME puts bob, record 3, before carol. In the three-field case
// records 0 and 5 share -1, and the balances 3 and -5 put 5 first.
INSTANTIATE_TEST_SUITE_P(
    EveryKeyType, NdxOrder,
    ::testing::Values(OrderCase{"text", {NAME}, {5, 1, 4, 3, 0, 2}},
                      OrderCase{"ushort", {AGE}, {5, 0, 3, 1, 4, 2}},
                      OrderCase{"ulong", {ID}, {5, 3, 1, 0, 4, 2}},
                      OrderCase{"short", {TEMP}, {3, 0, 5, 1, 4, 2}},
                      OrderCase{"long", {BAL}, {4, 1, 5, 0, 3, 2}},
                      OrderCase{"ushort_text", {AGE, NAME}, {5, 3, 0, 1, 4, 2}},
                      OrderCase{"text_long", {NAME, BAL}, {5, 4, 1, 3, 0, 2}},
                      OrderCase{"short_long_text", {TEMP, BAL, NAME}, {3, 5, 0, 1, 4, 2}}),
    [](const ::testing::TestParamInfo<OrderCase> &info) { return std::string(info.param.name); });

TEST_F(NdxFile, TextsEqualInTheirFirstSixteenBytesAreEqualKeys)
{
    DMCS *h = DMDBOpen(m_db.c_str());
    ASSERT_NE(h, nullptr);
    // The full text would put record 7 before 6, as A precedes Z. Only 16 bytes count, though, so
    // the keys are equal and the lower number goes first.
    ASSERT_EQ(AppendRecord(h, {Str("abcdefghijklmnopZZZZ")}), 6);
    ASSERT_EQ(AppendRecord(h, {Str("abcdefghijklmnopAAAA")}), 7);
    ASSERT_EQ(DMDBClose(h), 0);
    ASSERT_EQ(DMCreateNDX(m_db.c_str(), Ndx().c_str(), NAME), 0);
    // Both new texts come after Zed and before alice, because b precedes l in the second byte.
    EXPECT_EQ(NDXRecordNumbers(Ndx()), (std::vector<uint16_t>{5, 6, 7, 1, 4, 3, 0, 2}));
}

TEST_F(NdxFile, SameDatabaseGivesByteIdenticalFiles)
{
    // Many equal keys, and blocks whose file order differs from record order.
    using Key = std::pair<std::optional<std::string>, std::optional<int>>;
    // The model holds the key values of each record at the index of its record number, starting
    // with the six that SetUp stored.
    std::vector<Key> model = {{"carol", 30}, {"alice", 40}, {std::nullopt, std::nullopt},
                              {"bob", 30},   {"alice", 65535}, {"Zed", 1}};
    DMCS *h = DMDBOpen(m_db.c_str());
    ASSERT_NE(h, nullptr);
    // Two names and four ages give only eight different keys for 200 records, so most of the order
    // rests on how ties are settled.
    for (int i = 0; i < 200; ++i) {
        std::string name = i % 3 ? "same" : "other";
        ASSERT_GE(AppendRecord(h, {Str(name), U16(uint16_t(i % 4))}), 0);
        model.push_back({name, i % 4});
    }
    const std::string grown = "a value long enough to move the block";
    // Record 3 comes from SetUp, the other two from the loop. The longer name no longer fits their
    // blocks, so storage order stops matching record order.
    for (long r : {10L, 3L, 150L}) {
        ASSERT_EQ(DMSeek(h, r, DMSEEK_SET), r);
        Bytes longer = Str(grown);
        ASSERT_EQ(DMWrite(h, NAME, longer.data(), DWORD(longer.size())), r);
        // Only 16 bytes enter the key, so the model keeps just "a value long eno".
        model[r].first = grown.substr(0, 16);
    }
    ASSERT_EQ(DMDBClose(h), 0);

    for (const char *name : {"a.ndx", "b.ndx"})
        ASSERT_EQ(DMCreateNDX2(m_db.c_str(), Ndx(name).c_str(), NAME, AGE), 0);
    // Any dependence on storage order, an unstable sort or unset bytes in the file could make two
    // builds differ.
    EXPECT_EQ(ReadFileBytes(Ndx("a.ndx")), ReadFileBytes(Ndx("b.ndx")));

    // Absent values last; equal keys in record-number order.
    auto before = [](const Key &a, const Key &b) {
        // When the names differ, an absent one loses: with b absent a goes first, and with a
        // absent the result is false. Only equal names, two absent ones included, go on to the
        // age.
        if (a.first != b.first)
            return b.first == std::nullopt || (a.first && *a.first < *b.first);
        return a.second != b.second && (b.second == std::nullopt || (a.second && *a.second < *b.second));
    };
    std::vector<uint16_t> numbers = NDXRecordNumbers(Ndx("a.ndx"));
    ASSERT_EQ(numbers.size(), model.size());
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        const Key &a = model[numbers[i]], &b = model[numbers[i + 1]];
        // Comparing neighbours is enough to prove the whole order.
        EXPECT_FALSE(before(b, a)) << "at " << i;
        // Neither key precedes the other, so they are equal and the record numbers have to rise.
        if (!before(a, b)) {
            EXPECT_LT(numbers[i], numbers[i + 1]) << "equal keys at " << i;
        }
    }
}

TEST_F(NdxFile, EmptyDatabaseIndexIsItsHeaderAlone)
{
    const std::string empty = m_dir.file("empty.dm");
    ASSERT_EQ(DMDBCreate(empty.c_str(), kPeople, 6), 0);
    ASSERT_EQ(DMCreateNDX(empty.c_str(), Ndx("1.ndx").c_str(), NAME), 0);
    ASSERT_EQ(DMCreateNDX2(empty.c_str(), Ndx("2.ndx").c_str(), NAME, AGE), 0);
    ASSERT_EQ(DMCreateNDX3(empty.c_str(), Ndx("3.ndx").c_str(), NAME, AGE, ID), 0);
    // Without records only the header is left, at 36 bytes plus 2 for each of the one, two or
    // three key fields.
    EXPECT_EQ(std::filesystem::file_size(Ndx("1.ndx")), 38u);
    EXPECT_EQ(std::filesystem::file_size(Ndx("2.ndx")), 40u);
    EXPECT_EQ(std::filesystem::file_size(Ndx("3.ndx")), 42u);

    // Keeps the paths alive, since the list below holds only pointers into them.
    std::string names[] = {Ndx("1.ndx"), Ndx("2.ndx"), Ndx("3.ndx")};
    const char *list[] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
    DMCS *h = DMDBOpenWithNDXs(empty.c_str(), list, 3);
    ASSERT_NE(h, nullptr);
    // An empty index still loads, but the two calls report it differently: a seek finds no record
    // at position 0, while a step says that the database is empty.
    EXPECT_EQ(DMSeekWithNDX(h, 0, DMSEEK_SET), DMERR_NO_RECORD);
    EXPECT_EQ(DMNextWithNDX(h), DMERR_EMPTY);
    EXPECT_EQ(DMDBClose(h), 0);
}

struct BuildRefusal {
    const char *name;
    // Receives the path of the good database and of the index to build, so a case can replace
    // either one with something bad.
    std::function<long(const std::string &db, const std::string &ndx)> build;
    long code;
};

class NdxBuildRefusal : public NdxFile, public ::testing::WithParamInterface<BuildRefusal> {};

TEST_P(NdxBuildRefusal, RefusesAndLeavesNoFile)
{
    const BuildRefusal &c = GetParam();
    EXPECT_EQ(c.build(m_db, Ndx()), c.code);
    EXPECT_EQ(DMGetLastError(), c.code);
    // Some refusals come only after the database has been opened and its fields looked at; even
    // then no index file may be left.
    EXPECT_FALSE(std::filesystem::exists(Ndx()));
}

// The missing database keeps a valid ending, so it fails as a file not found with -7 and not as a
// bad name with -1. The fields are numbered 0 to 5, which makes 6 the first one refused. The case
// with a field twice among three puts the pair first and last, so comparing neighbours alone would
// miss it.
INSTANTIATE_TEST_SUITE_P(
    Arguments, NdxBuildRefusal,
    ::testing::Values(
        BuildRefusal{"null_database", [](auto &, auto &n) { return DMCreateNDX(nullptr, n.c_str(), 0); }, -1},
        BuildRefusal{"empty_database_name", [](auto &, auto &n) { return DMCreateNDX("", n.c_str(), 0); }, -1},
        BuildRefusal{"null_index", [](auto &d, auto &) { return DMCreateNDX(d.c_str(), nullptr, 0); }, -1},
        BuildRefusal{"empty_index_name", [](auto &d, auto &) { return DMCreateNDX(d.c_str(), "", 0); }, -1},
        BuildRefusal{"missing_database",
                     [](auto &d, auto &n) { return DMCreateNDX((d + "x.dm").c_str(), n.c_str(), 0); }, -7},
        BuildRefusal{"field_past_the_last", [](auto &d, auto &n) { return DMCreateNDX(d.c_str(), n.c_str(), 6); },
                     -20},
        BuildRefusal{"binary_key", [](auto &d, auto &n) { return DMCreateNDX(d.c_str(), n.c_str(), BLOB); }, -20},
        BuildRefusal{"field_twice", [](auto &d, auto &n) { return DMCreateNDX2(d.c_str(), n.c_str(), AGE, AGE); },
                     -20},
        BuildRefusal{"field_twice_of_three",
                     [](auto &d, auto &n) { return DMCreateNDX3(d.c_str(), n.c_str(), AGE, NAME, AGE); }, -20},
        BuildRefusal{"binary_third", [](auto &d, auto &n) { return DMCreateNDX3(d.c_str(), n.c_str(), AGE, NAME, BLOB); },
                     -20}),
    [](const ::testing::TestParamInfo<BuildRefusal> &info) { return std::string(info.param.name); });

TEST_F(NdxFile, DatabaseFileNameOfFifteenCharactersFitsSixteenDoesNot)
{
    // Twelve letters plus ".dm" make 15 characters, thirteen make 16. The name field in the index
    // has 16 bytes and needs one for the closing zero, so the longer name can be a database but
    // cannot be indexed.
    for (const char *name : {"abcdefghijkl.dm", "abcdefghijklm.dm"})
        ASSERT_EQ(DMDBCreate(m_dir.file(name).c_str(), kPeople, 6), 0);
    EXPECT_EQ(DMCreateNDX(m_dir.file("abcdefghijkl.dm").c_str(), Ndx("15.ndx").c_str(), NAME), 0);
    EXPECT_EQ(DMCreateNDX(m_dir.file("abcdefghijklm.dm").c_str(), Ndx("16.ndx").c_str(), NAME), -1);
    EXPECT_FALSE(std::filesystem::exists(Ndx("16.ndx")));
}

TEST_F(NdxFile, ExistingTargetIsRefusedAndLeftUntouched)
{
    const Bytes mine = {'m', 'i', 'n', 'e'};
    WriteFileBytes(Ndx(), mine);
    // A build does not overwrite: whatever stands at the target has to be deleted first.
    EXPECT_EQ(DMCreateNDX(m_db.c_str(), Ndx().c_str(), NAME), DMERR_CREATE);
    EXPECT_EQ(ReadFileBytes(Ndx()), mine);
    // The deletion goes by name alone; these four bytes are no index and are removed all the same.
    EXPECT_EQ(DMDeleteNDX(Ndx().c_str()), 0);
    EXPECT_EQ(DMCreateNDX(m_db.c_str(), Ndx().c_str(), NAME), 0);
}

TEST_F(NdxFile, DeletingAMissingOrUnnamedFileFails)
{
    EXPECT_EQ(DMDeleteNDX(Ndx("none.ndx").c_str()), -1);
    EXPECT_EQ(DMDeleteNDX(""), -1);
    EXPECT_EQ(DMDeleteNDX(nullptr), -1);
    EXPECT_EQ(DMGetLastError(), -1);
}

TEST_F(NdxFile, BuildNeedsAFreeDatabaseSlot)
{
    std::vector<DMCS *> open;
    // A build opens the database itself, so with every slot taken it has to fail before it creates
    // its file.
    for (int i = 0; i < DM_MAX_DBOPENED; ++i)
        open.push_back(DMDBOpen(m_db.c_str()));
    EXPECT_EQ(DMCreateNDX(m_db.c_str(), Ndx().c_str(), NAME), DMERR_TOO_MANY_DB);
    EXPECT_FALSE(std::filesystem::exists(Ndx()));
    for (DMCS *h : open)
        EXPECT_EQ(DMDBClose(h), 0);
    // The same call works once the slots are free, so the refusal above came from the slots alone.
    EXPECT_EQ(DMCreateNDX(m_db.c_str(), Ndx().c_str(), NAME), 0);
}

// A field type that cannot be a key, as a foreign or damaged .dm may hold.
TEST_F(NdxFile, FieldOfAnUnknownTypeOpensButCannotBeAKey)
{
    // Built while the type is still valid, so that later the loader meets a sound index whose key
    // field has become unusable.
    ASSERT_EQ(DMCreateNDX(m_db.c_str(), Ndx("before.ndx").c_str(), AGE), 0);
    Bytes dm = ReadFileBytes(m_db);
    // The field descriptors follow a 32-byte header and take 32 bytes each, so this is byte 93,
    // inside the descriptor of AGE.
    dm[32 + 32 * AGE + 29] = 9;
    WriteFileBytes(m_db, dm);

    // A plain open accepts the unknown type; only using the field as a key is refused.
    DMCS *h = DMDBOpen(m_db.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DMDBClose(h), 0);
    EXPECT_EQ(DMCreateNDX(m_db.c_str(), Ndx().c_str(), AGE), DMERR_BAD_FIELD);
    EXPECT_FALSE(std::filesystem::exists(Ndx()));
    const Bytes before = ReadFileBytes(Ndx("before.ndx"));
    EXPECT_EQ(LoadCode(Ndx("before.ndx")), DMERR_BAD_FIELD);
    // The refused load must not save anything over the index.
    EXPECT_EQ(ReadFileBytes(Ndx("before.ndx")), before);
}

struct LoadRefusal {
    const char *name;
    // Changes the bytes of a sound index in memory; the test then writes them back to the file.
    std::function<void(Bytes &)> damage;
    long code;
};

class NdxLoadRefusal : public NdxFile, public ::testing::WithParamInterface<LoadRefusal> {};

TEST_P(NdxLoadRefusal, RefusesAndLeavesTheFileUntouched)
{
    const LoadRefusal &c = GetParam();
    // With two key fields the header ends at byte 40, and the offsets in the cases below count on
    // that.
    ASSERT_EQ(DMCreateNDX2(m_db.c_str(), Ndx().c_str(), NAME, AGE), 0);
    Bytes file = ReadFileBytes(Ndx());
    c.damage(file);
    WriteFileBytes(Ndx(), file);
    EXPECT_EQ(LoadCode(Ndx()), c.code);
    // The loader may neither repair nor rewrite a file it refuses.
    EXPECT_EQ(ReadFileBytes(Ndx()), file);
}

// The name takes bytes 2 to 17, the record count 18 and 19, the number of key fields 20 and 21,
// the stamp 24 to 35, the key fields 36 to 39 and the record numbers the rest. A number stored
// twice would also mean a record left out: copying the first entry over the second turns 5 1 into
// 5 5 and loses record 1. With six records, number 6 is the first past the end.
INSTANTIATE_TEST_SUITE_P(
    StaleForeignOrDamaged, NdxLoadRefusal,
    ::testing::Values(
        LoadRefusal{"one_byte_short", [](Bytes &b) { b.pop_back(); }, -12},
        LoadRefusal{"one_byte_long", [](Bytes &b) { b.push_back(0); }, -12},
        LoadRefusal{"shorter_than_a_header", [](Bytes &b) { b.resize(37); }, -12},
        LoadRefusal{"first_byte_changed", [](Bytes &b) { b[0] = 'M'; }, -15},
        LoadRefusal{"other_database_name", [](Bytes &b) { b[2] = 'q'; }, -12},
        LoadRefusal{"name_without_nul", [](Bytes &b) { std::fill(b.begin() + 2, b.begin() + 18, 'a'); }, -12},
        LoadRefusal{"no_key_fields", [](Bytes &b) { b[21] = 0; }, -12},
        LoadRefusal{"four_key_fields", [](Bytes &b) { b[21] = 4; }, -12},
        LoadRefusal{"other_record_count", [](Bytes &b) { b[19] = 5; }, -15},
        LoadRefusal{"other_stamp", [](Bytes &b) { b[25] ^= 1; }, -15},
        LoadRefusal{"key_field_missing", [](Bytes &b) { b[39] = 6; }, -12},
        LoadRefusal{"record_number_twice", [](Bytes &b) { b[42] = b[40], b[43] = b[41]; }, -12},
        LoadRefusal{"record_number_past_the_last", [](Bytes &b) { b[40] = 0, b[41] = 6; }, -12},
        LoadRefusal{"binary_key_field", [](Bytes &b) { b[39] = BLOB; }, -20}),
    [](const ::testing::TestParamInfo<LoadRefusal> &info) { return std::string(info.param.name); });

TEST_F(NdxFile, MissingFileIsRefused)
{
    // A missing index file gets a code of its own, apart from those for damaged and stale files.
    EXPECT_EQ(LoadCode(Ndx("none.ndx")), DMERR_NO_NDX);
}

TEST_F(NdxFile, DatabaseNameMatchesWithoutRegardToCase)
{
    ASSERT_EQ(DMCreateNDX(m_db.c_str(), Ndx().c_str(), NAME), 0);
    std::filesystem::rename(m_db, m_dir.file("PEOPLE.DM"));
    // The database consists of two files, and the .dat has to be renamed along with the .dm for it
    // to open.
    std::filesystem::rename(m_dir.file("people.dat"), m_dir.file("PEOPLE.DAT"));
    // LoadCode opens m_db, so it needs the new path; the index header still holds people.dm in
    // lower case.
    m_db = m_dir.file("PEOPLE.DM");
    EXPECT_EQ(LoadCode(Ndx()), 0);
}

TEST_F(NdxFile, ChangesMadeWithoutTheIndexMakeItStale)
{
    ASSERT_EQ(DMCreateNDX(m_db.c_str(), Ndx("append.ndx").c_str(), NAME), 0);
    ASSERT_EQ(DMCreateNDX(m_db.c_str(), Ndx("write.ndx").c_str(), NAME), 0);
    ASSERT_EQ(DMCreateNDX(m_db.c_str(), Ndx("delete.ndx").c_str(), NAME), 0);
    {
        // One second later than the stamp from SetUp, so a stamp taken in this block cannot equal
        // the one in the index files.
        FixedClock later(2001, 3, 5, 14, 7, 10);
        DMCS *h = DMDBOpen(m_db.c_str());
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(DMSeek(h, 0, DMSEEK_SET), 0);
        Bytes v = Str("dave");
        ASSERT_EQ(DMWrite(h, NAME, v.data(), DWORD(v.size())), 0);
        ASSERT_EQ(DMDBClose(h), 0);
    }
    EXPECT_EQ(LoadCode(Ndx("write.ndx")), DMERR_NDX_BAD_FILE);
    {
        DMCS *h = DMDBOpen(m_db.c_str());
        ASSERT_NE(h, nullptr);
        // This makes seven records, while the index still counts six.
        ASSERT_GE(AppendRecord(h, {Str("erin")}), 0);
        ASSERT_EQ(DMDBClose(h), 0);
    }
    EXPECT_EQ(LoadCode(Ndx("append.ndx")), DMERR_NDX_BAD_FILE);
}

// The scan of a database with a block larger than the cache can hold, and
// blocks stored out of record order.
class NdxScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        // KEY and NUM are the small fields that get indexed; the six BIG fields serve only to make
        // one block huge.
        std::vector<DMField> fields = {MakeField("KEY", DM_FIELD_TYPE_CHAR, 30),
                                       MakeField("NUM", DM_FIELD_TYPE_LONG, 4)};
        for (int i = 0; i < 6; ++i)
            fields.push_back(MakeField(("BIG" + std::to_string(i)).c_str(), DM_FIELD_TYPE_BINARY, 65000));
        ASSERT_EQ(DMDBCreate(m_db.c_str(), fields.data(), WORD(fields.size())), 0);
        DMCS *h = DMDBOpen(m_db.c_str());
        ASSERT_NE(h, nullptr);
        for (int i = 0; i < 40; ++i) {
            // 17 and 40 have no common factor, so the 40 keys are all different and come in mixed
            // order. NUM runs through -2 to 2 and repeats.
            Record r = {Str("key" + std::to_string((i * 17) % 40)), U32(uint32_t(i % 5 - 2))};
            // Only record 20 carries the six large values, 390000 bytes together, so a scan meets
            // small blocks on both sides of it.
            if (i == 20)
                for (int f = 0; f < 6; ++f)
                    r.push_back(Bytes(65000, uint8_t(f)));
            ASSERT_EQ(AppendRecord(h, r), i);
        }
        // Grow two early records out of their blocks: they move to the end.
        for (long r : {0L, 5L}) {
            ASSERT_EQ(DMSeek(h, r, DMSEEK_SET), r);
            Bytes longer = Str("key-grown-" + std::to_string(r) + "-past-its-block");
            ASSERT_EQ(DMWrite(h, 0, longer.data(), DWORD(longer.size())), r);
        }
        ASSERT_EQ(DMDBClose(h), 0);
    }

    // Every entry's record number and key bytes, in entry order.
    static std::vector<std::pair<uint16_t, Bytes>> Entries(DMIndex *pIndex, DWORD dwRecords)
    {
        std::vector<std::pair<uint16_t, Bytes>> out;
        for (DWORD p = 0; p < dwRecords; ++p) {
            // Each entry holds a record number and, for each key field, a length and an offset
            // into that field's own key data.
            const BYTE *e = dm_NDXEntry(pIndex, p);
            Bytes key;
            for (int k = 0; k < pIndex->wFields; ++k) {
                WORD wLength = dm_EntryLength(e, k);
                const BYTE *pb = dm_NDXKeyData(pIndex, k) + dm_EntryOffset(e, k);
                // The length goes in front of the bytes, so two entries that split the same bytes
                // differently between their keys do not compare equal. Keys are at most 16 bytes
                // long, so one byte holds it.
                key.push_back(uint8_t(wLength));
                key.insert(key.end(), pb, pb + wLength);
            }
            out.emplace_back(dm_EntryNth(e), key);
        }
        return out;
    }

    TempFolder m_dir;
    std::string m_db = m_dir.file("scan.dm");
};

TEST_F(NdxScan, SameKeysWithAndWithoutTheCache)
{
    DMCS *h = DMDBOpen(m_db.c_str());
    ASSERT_NE(h, nullptr);
    WORD *pwNthA = nullptr;
    DWORD *pdwSizeA = nullptr;
    DMStorageOrder order = {};
    // Hands back two arrays that the caller has to free, the record numbers and the block sizes,
    // both in storage order.
    ASSERT_EQ(dm_ReadStorageOrder(h, &pwNthA, &pdwSizeA, &order.dwLargestBlockSize), 0);
    order.pwNthA = pwNthA;
    order.pdwBlockSizeA = pdwSizeA;
    ASSERT_GT(order.dwLargestBlockSize, DM_CACHE_SIZE / 2) << "one block must be too large for a cache";
    // Record 0 was moved to the end of the file, so another record has to come first in storage.
    EXPECT_NE(pwNthA[0], 0) << "blocks must lie out of record order";

    // The build's own request gets no cache for this database.
    DWORD dwWanted = 2 * order.dwLargestBlockSize;
    // Since the largest block exceeds half of DM_CACHE_SIZE, twice its size exceeds the limit. No
    // cache comes back and the size is set to 0, which tells the scan to read without one.
    EXPECT_EQ(dm_AllocCache(&dwWanted), nullptr);
    EXPECT_EQ(dwWanted, 0u);

    std::vector<std::vector<std::pair<uint16_t, Bytes>>> results;
    // No cache, one far smaller than the largest block, and the full size, so the scan has to cope
    // with blocks that fit and blocks that do not.
    for (DWORD dwCache : {0u, 4096u, DM_CACHE_SIZE}) {
        // Zeroed memory leaves the members not set here at null or 0 when dm_FreeNDX later
        // releases the structure.
        DMIndex *pIndex = static_cast<DMIndex *>(std::calloc(1, sizeof(DMIndex)));
        pIndex->wFields = 2;
        // NUM comes before KEY, the reverse of their order in the block, so the scan has to place
        // keys by index field and not by field number.
        pIndex->wFieldNo1 = 1;
        pIndex->wFieldNo2 = 0;
        ASSERT_TRUE(dm_NDXAllocForScan(h, pIndex, DMGetRecordCount(h)));
        // Each record gets the entry with its own number and nothing is sorted, so the entries
        // come out in record order however the blocks are stored.
        for (WORD r = 0; r < DMGetRecordCount(h); ++r)
            pIndex->pwSlotA[r] = r;
        Bytes cache(dwCache);
        EXPECT_EQ(dm_ScanKeys(h, &pIndex, 1, &order, dwCache ? cache.data() : nullptr, dwCache), 0) << dwCache;
        // The keys are copied out before dm_FreeNDX releases the memory they lie in.
        results.push_back(Entries(pIndex, DMGetRecordCount(h)));
        dm_FreeNDX(pIndex);
    }
    std::free(pwNthA);
    std::free(pdwSizeA);
    ASSERT_EQ(results[0].size(), 40u);
    // Record 0 has NUM 0 % 5 - 2 = -2, which is FF FF FF FE in four bytes. Its grown KEY is cut to
    // the 16 bytes "key-grown-0-past".
    EXPECT_EQ(results[0][0].second, (Bytes{4, 0xFF, 0xFF, 0xFF, 0xFE, 16, 'k', 'e', 'y', '-', 'g', 'r', 'o',
                                           'w', 'n', '-', '0', '-', 'p', 'a', 's', 't'}));
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
    EXPECT_EQ(DMDBClose(h), 0);
}

TEST_F(NdxScan, BuildWithoutCacheSortsEveryRecord)
{
    const std::string ndx = m_dir.file("scan.ndx");
    ASSERT_EQ(DMCreateNDX(m_db.c_str(), ndx.c_str(), 0), 0);
    DMCS *h = DMDBOpenWithNDX(m_db.c_str(), ndx.c_str());
    ASSERT_NE(h, nullptr);
    std::vector<long> walk = WalkInKeyOrder(h);
    ASSERT_EQ(walk.size(), 40u);
    std::vector<std::string> keys;
    // Reads the stored texts back, so the order is checked against the data and not against the
    // index's own keys.
    for (long r : walk) {
        ASSERT_EQ(DMSeek(h, r, DMSEEK_SET), r);
        Value v = ReadValue(h, 0);
        ASSERT_TRUE(v.has_value());
        keys.emplace_back(v->begin(), v->end());
    }
    // Full texts can be compared although keys stop at 16 bytes, because the two long ones already
    // differ in their eleventh byte, 0 against 5.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(DMDBClose(h), 0);
}

struct DatDamage {
    const char *name;
    uint16_t record;
    size_t at;     // offset inside the record's block
    Bytes bytes;   // written there
};

class NdxDatDamage : public NdxFile, public ::testing::WithParamInterface<DatDamage> {
protected:
    void Damage()
    {
        const DatDamage &c = GetParam();
        // The record's entry gives the start of its block in the .dat file, wherever earlier
        // writes have put it.
        DiskDatabase db = ReadDiskDatabase(m_db);
        std::string dat = DatPathOf(m_db);
        Bytes bytes = ReadFileBytes(dat);
        // Overwrites in place, so the file keeps its length and only the chosen bytes are wrong.
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + db.entries[c.record].dwOffset + c.at);
        WriteFileBytes(dat, bytes);
    }
};

TEST_P(NdxDatDamage, BuildStopsWithACodeAndLeavesNoFile)
{
    Damage();
    // Bytes in the .dat are checked while the keys are collected, so the build fails before an
    // index is left behind.
    EXPECT_EQ(DMCreateNDX2(m_db.c_str(), Ndx().c_str(), NAME, AGE), DMERR_BAD_FILE);
    EXPECT_FALSE(std::filesystem::exists(Ndx()));
}

TEST_P(NdxDatDamage, LoadStopsWithACodeAndLeavesTheFile)
{
    // Built before the damage, so the index itself passes its checks and the load fails only when
    // it reads the keys from the blocks.
    ASSERT_EQ(DMCreateNDX2(m_db.c_str(), Ndx().c_str(), NAME, AGE), 0);
    const Bytes before = ReadFileBytes(Ndx());
    Damage();
    EXPECT_EQ(LoadCode(Ndx()), DMERR_BAD_FILE);
    EXPECT_EQ(ReadFileBytes(Ndx()), before);
}

// Block layout: magic (4), six length words, then the data.
INSTANTIATE_TEST_SUITE_P(
    Blocks, NdxDatDamage,
    ::testing::Values(DatDamage{"block_magic", 3, 0, {'X'}},
                      DatDamage{"text_longer_than_its_field", 1, 4 + 2 * NAME, {0, 41}},
                      DatDamage{"number_key_of_one_byte", 1, 4 + 2 * AGE, {0, 1}},
                      DatDamage{"length_of_other_field_too_long", 4, 4 + 2 * BLOB, {0, 9}}),
    [](const ::testing::TestParamInfo<DatDamage> &info) { return std::string(info.param.name); });

TEST_F(NdxFile, FailedBuildWriteLeavesNoFile)
{
    long lResult;
    {
        // The finished file would take 50 bytes. At 40 the 38-byte header fits and the record
        // numbers do not, so the write breaks off in the middle.
        FileSizeLimit limit(40);
        lResult = DMCreateNDX(m_db.c_str(), Ndx().c_str(), NAME);
    }
    // Checked after the block has ended, when the limit no longer applies.
    EXPECT_EQ(lResult, DMERR_WRITE);
    EXPECT_FALSE(std::filesystem::exists(Ndx()));
}

// A failed save must not leave a file that would load with wrong numbers.
TEST_F(NdxFile, FailedSaveLeavesNoFileThatPassesTheLoadChecks)
{
    DMCS *h = nullptr;
    {
        DMCS *add = DMDBOpen(m_db.c_str());
        ASSERT_NE(add, nullptr);
        // With 106 records the index takes 38 + 212 = 250 bytes, well above the limit set for the
        // close.
        for (int i = 0; i < 100; ++i)
            ASSERT_GE(AppendRecord(add, {Str(std::string("n").append(std::to_string(i)))}), 0);
        ASSERT_EQ(DMDBClose(add), 0);
    }
    ASSERT_EQ(DMCreateNDX(m_db.c_str(), Ndx().c_str(), NAME), 0);
    h = DMDBOpenWithNDX(m_db.c_str(), Ndx().c_str());
    ASSERT_NE(h, nullptr);
    // A one-field write keeps the stamp, so the old file alone would still
    // pass the stamp and count checks.
    ASSERT_EQ(DMSeekWithNDX(h, 0, DMSEEK_SET), 5);
    // Zed was first and zzz is last, so the order in memory no longer matches the file on disk,
    // where record 5 still leads.
    Bytes last = Str("zzz");
    ASSERT_EQ(DMWrite(h, NAME, last.data(), DWORD(last.size())), 5);

    long lClose;
    {
        // Holds the header and 13 of the 106 record numbers, so the save cannot finish.
        FileSizeLimit limit(64);
        lClose = DMDBClose(h);
    }
    EXPECT_EQ(lClose, DMERR_WRITE);
    EXPECT_EQ(DMGetLastError(), DMERR_WRITE);
    // Any refusal will do, whether the file is gone or damaged; only a successful load would be
    // wrong.
    EXPECT_NE(LoadCode(Ndx()), 0);
    EXPECT_TRUE(CheckDMDatabase(m_db).empty()) << JoinViolations(CheckDMDatabase(m_db));
    // Looks for the index name followed by a further dot, which the index file itself does not
    // match.
    for (const auto &entry : std::filesystem::directory_iterator(m_dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("people.ndx."), std::string::npos)
            << "temporary left: " << entry.path();
}

} // namespace
