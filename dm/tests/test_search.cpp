// Key search over one database with duplicates, absent values and texts
// that agree in their first 16 bytes: what each call finds, counts and
// ranks, the code it stores, which calls move the current record, and the
// refusals with what they leave current.
#include "dm/dm.h"
#include "dm/tests/support/dmcheck.h"
#include "dm/tests/support/dmfields.h"
#include "dm/tests/support/ndxfixture.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Masters, in the order the indexes are loaded.
enum Master : WORD { BY_NAME = 0, BY_GROUP = 1, BY_ID = 2 };

// Turns a string into exactly its own characters. Searching for the five bytes of "Smith" this way
// also finds Smithson, while the six-byte key made with Str("Smith") finds only the whole name.
Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Records 0 to 9: name, group, id. Record 3 has no name, record 8 no group.
// The name and group indexes take the id as their second key field, so
// records with the same name or group lie in the order of their ids.
const std::vector<Record> kRecords = {
    {Str("Smith"), U16(2), U32(10)},
    {Str("Smithson"), U16(1), U32(5)},
    {Str("Brown"), U16(2), U32(7)},
    {std::nullopt, U16(2), U32(3)},
    {Str("Smith"), U16(3), U32(1)},
    {Str("ABCDEFGHIJKLMNOPQRST"), U16(1), U32(8)},
    {Str("ABCDEFGHIJKLMNOPxyz"), U16(2), U32(2)},
    {Str("Smith"), U16(2), U32(4)},
    {Str("Zed"), std::nullopt, U32(6)},
    {Str("Adams"), U16(5), U32(0x80000001u)},
};

// Gives each test its own database in its own folder, closed and reopened once so that the indexes
// are built from stored records and then loaded together. The first index in the list is the
// master after opening, so a test that sets no master searches by name.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DMInitial(), 0);
        const DMField fields[3] = {MakeField("Name", DM_FIELD_TYPE_CHAR, 40),
                                   MakeField("Group", DM_FIELD_TYPE_USHORT, 2),
                                   MakeField("Id", DM_FIELD_TYPE_ULONG, 4)};
        ASSERT_EQ(DMDBCreate(dmPath.c_str(), fields, 3), 0);
        h = DMDBOpen(dmPath.c_str());
        ASSERT_NE(h, nullptr);
        for (const Record &r : records)
            ASSERT_GE(AppendRecord(h, r), 0);
        ASSERT_EQ(DMDBClose(h), 0);
        // Cleared at once because a failed assertion below leaves SetUp early, and TearDown would
        // otherwise close the same handle a second time.
        h = nullptr;
        ASSERT_EQ(DMCreateNDX2(dmPath.c_str(), ndx[BY_NAME].c_str(), 0, 2), 0);
        ASSERT_EQ(DMCreateNDX2(dmPath.c_str(), ndx[BY_GROUP].c_str(), 1, 2), 0);
        ASSERT_EQ(DMCreateNDX(dmPath.c_str(), ndx[BY_ID].c_str(), 2), 0);
        // The order here must match the Master values, since DMSetMasterNDX is given those values
        // as positions in this list.
        const char *names[3] = {ndx[0].c_str(), ndx[1].c_str(), ndx[2].c_str()};
        h = DMDBOpenWithNDXs(dmPath.c_str(), names, 3);
        ASSERT_NE(h, nullptr) << DMGetLastError();
    }

    void TearDown() override
    {
        // The handle is null when SetUp stopped early or when a test failed between closing one
        // database and opening the next.
        if (h) {
            EXPECT_EQ(DMDBClose(h), 0);
        }
    }

    // The id of the current record, 0 when there is none.
    uint32_t CurrentId()
    {
        uint32_t id = 0;
        DWORD dwLength = sizeof id;
        // A failed read also gives 0. That cannot be mistaken for a fixture record, because none
        // of the ids in kRecords is 0.
        return DMRead(h, 2, &id, &dwLength) >= 0 ? id : 0;
    }

    // Takes the expected id from the table in memory and not from the database, so it knows
    // nothing of later writes, appends or deletes. n must be a valid index into records.
    uint32_t IdOf(long n) const
    {
        uint32_t id = 0;
        std::memcpy(&id, records[size_t(n)][2]->data(), sizeof id);
        return id;
    }

    // Makes record n current; ExpectCurrentUnchanged checks later that it
    // still is, with the master positioned on its entry.
    void MakeCurrent(long n)
    {
        // A failed assertion leaves only this helper, not the calling test, and current then keeps
        // its earlier value.
        ASSERT_EQ(DMSeek(h, n, DMSEEK_SET), n);
        current = n;
    }

    void ExpectCurrentUnchanged()
    {
        // The id is read before the seek below, so that the seek cannot influence what this line
        // sees.
        EXPECT_EQ(CurrentId(), IdOf(current));
        // A step of 0 reports the record under the master's own position. This catches a call that
        // left the record alone but moved the index.
        EXPECT_EQ(DMSeekWithNDX(h, 0, DMSEEK_CUR), current) << "the master keeps its position";
    }

    // Must stay declared before the paths, since members are initialised in declaration order and
    // the paths are made by calling dir.file.
    TempFolder dir;
    std::string dmPath = dir.file("search.dm");
    std::string ndx[3] = {dir.file("name.ndx"), dir.file("group.ndx"), dir.file("id.ndx")};
    std::vector<Record> records = kRecords;
    DMCS *h = nullptr;
    // Stays -1 until MakeCurrent succeeds. ExpectCurrentUnchanged uses it as an index into
    // records, so MakeCurrent has to come first.
    long current = -1;
};

// --- what a key finds -------------------------------------------------------

struct SearchCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits only.
    const char *name;
    Master master;
    Bytes key;
    // Handed to the calls as it stands and not derived from key, so that a case can state a length
    // larger than the field's width: the group is 2 bytes wide, and KeyLongerThanItsNumber passes
    // 8.
    long keyLength;
    // Holds record numbers, and a record's index in this list is its expected rank. An empty list
    // means that the key is not found.
    std::vector<long> run; // the matches in master order
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const SearchCase &c, std::ostream *os) { *os << c.name; }

// Runs each test once per SearchCase. The helpers search whichever index is master at the time, so
// a test must select c.master before using them.
class SearchTableTest : public SearchTest, public ::testing::WithParamInterface<SearchCase> {
protected:
    long First() { return DMSearchFirst(h, key.data(), c.keyLength); }
    long Last() { return DMSearchLast(h, key.data(), c.keyLength); }
    long Next() { return DMSearchNext(h, key.data(), c.keyLength); }

    // Declared before key, which is initialised from it.
    const SearchCase &c = GetParam();
    Bytes key = c.key;
};

TEST_P(SearchTableTest, FindsCountsAndRanksTheRunWithoutMoving)
{
    ASSERT_EQ(DMSetMasterNDX(h, c.master), 0);
    // Follows the choice of master, so that the index being searched is the one whose position is
    // checked at the end. Record 8 lies outside each run in the table except that of
    // LastPresentName, so a search that made its match current would show up.
    MakeCurrent(8);
    const long count = long(c.run.size());

    EXPECT_EQ(First(), count ? c.run.front() : DMERR_NOT_FOUND);
    EXPECT_EQ(DMGetLastError(), count ? 0 : DMERR_NOT_FOUND);
    EXPECT_EQ(Last(), count ? c.run.back() : DMERR_NOT_FOUND);
    EXPECT_EQ(DMGetLastError(), count ? 0 : DMERR_NOT_FOUND);
    // The count is 0 both when nothing matches and when the call is refused, so the last error has
    // to be checked to tell the two apart.
    EXPECT_EQ(DMSearchCount(h, key.data(), c.keyLength), WORD(count));
    EXPECT_EQ(DMGetLastError(), count ? 0 : DMERR_NOT_FOUND);
    // Ranks start at 0: for WholeName, with the run 4, 7, 0, record 7 has rank 1.
    for (long i = 0; i < count; ++i)
        EXPECT_EQ(DMSearchNthOfRecord(h, c.run[size_t(i)], key.data(), c.keyLength), i);
    for (long n = 0; n < long(records.size()); ++n) {
        // A record outside the run must be reported as not found and not given the rank it would
        // have had. For WholeName, that includes Smithson, which directly follows the run.
        if (std::find(c.run.begin(), c.run.end(), n) == c.run.end()) {
            EXPECT_EQ(DMSearchNthOfRecord(h, n, key.data(), c.keyLength), DMERR_NOT_FOUND) << "record " << n;
        }
    }
    ExpectCurrentUnchanged();
}

TEST_P(SearchTableTest, SeekWithKeyMakesEachMatchCurrentFromEitherEnd)
{
    ASSERT_EQ(DMSetMasterNDX(h, c.master), 0);
    const long count = long(c.run.size());
    for (long i = 0; i < count; ++i) {
        // DMSEEK_SET counts forward from the first match, and DMSEEK_END below counts back from
        // the last with zero or negative numbers. In the run 4, 7, 0, both 1 from the start and -1
        // from the end give record 7, while 0 from the end gives record 0.
        ASSERT_EQ(DMSeekWithKey(h, i, DMSEEK_SET, key.data(), c.keyLength), c.run[size_t(i)]);
        EXPECT_EQ(DMGetLastError(), 0);
        EXPECT_EQ(CurrentId(), IdOf(c.run[size_t(i)]));
        // Every index is positioned on the match, the master and the others.
        EXPECT_EQ(DMSeekWithNDX(h, 0, DMSEEK_CUR), c.run[size_t(i)]);
        // Any index but the master will do here. The id index serves unless it is the master
        // itself.
        const WORD other = c.master == BY_ID ? BY_NAME : BY_ID;
        ASSERT_EQ(DMSetMasterNDX(h, other), 0);
        EXPECT_EQ(DMSeekWithNDX(h, 0, DMSEEK_CUR), c.run[size_t(i)]);
        // The key is looked up in the master, so the case's own index must be restored before the
        // next seek by key.
        ASSERT_EQ(DMSetMasterNDX(h, c.master), 0);
        ASSERT_EQ(DMSeekWithKey(h, -i, DMSEEK_END, key.data(), c.keyLength), c.run[size_t(count - 1 - i)]);
    }
    MakeCurrent(8);
    // The valid steps are 0 to count - 1, so count is the first one past the run, and -count is
    // the same from the other end. With an empty run both are 0, and the answer is still
    // DMERR_NO_RECORD, whereas DMSeekFirstKey reports DMERR_NOT_FOUND.
    EXPECT_EQ(DMSeekWithKey(h, count, DMSEEK_SET, key.data(), c.keyLength), DMERR_NO_RECORD);
    EXPECT_EQ(DMGetLastError(), DMERR_NO_RECORD);
    EXPECT_EQ(DMSeekWithKey(h, -count, DMSEEK_END, key.data(), c.keyLength), DMERR_NO_RECORD);
    ExpectCurrentUnchanged();
}

TEST_P(SearchTableTest, SeekFirstThenNextVisitsTheRunInMasterOrder)
{
    ASSERT_EQ(DMSetMasterNDX(h, c.master), 0);
    MakeCurrent(8);
    std::vector<long> visited;
    long n = DMSeekFirstKey(h, key.data(), c.keyLength);
    if (c.run.empty()) {
        EXPECT_EQ(n, DMERR_NOT_FOUND);
        ExpectCurrentUnchanged();
        return;
    }
    // Each round records the current match, looks ahead and then moves. In the last round both the
    // look-ahead and the seek give DMERR_NOT_FOUND, a negative code, which ends the loop.
    while (n >= 0) {
        visited.push_back(n);
        // Looking ahead finds what the next seek will make current.
        const long ahead = Next();
        n = DMSeekNextKey(h, key.data(), c.keyLength);
        EXPECT_EQ(ahead, n);
    }
    EXPECT_EQ(n, DMERR_NOT_FOUND);
    EXPECT_EQ(DMGetLastError(), DMERR_NOT_FOUND);
    EXPECT_EQ(visited, c.run);
    EXPECT_EQ(CurrentId(), IdOf(c.run.back())) << "the last match stays current";

    EXPECT_EQ(DMSeekLastKey(h, key.data(), c.keyLength), c.run.back());
    EXPECT_EQ(DMSeekNextKey(h, key.data(), c.keyLength), DMERR_NOT_FOUND);
}

// Each run follows from sorting kRecords by the master's key. GroupOfTwo finds record 1 with id 5,
// then record 5 with id 8. Records 5 and 6 agree in their first 16 bytes, so their ids 8 and 2
// decide and the run is 6, 5, although the full texts would sort the other way. 0x0200 and
// 0x01000000 are the existing values 2 and 1 with their bytes swapped, and must not match.
INSTANTIATE_TEST_SUITE_P(
    Keys, SearchTableTest,
    ::testing::Values(
        // Names: the three Smiths lie in id order 1, 4, 10.
        SearchCase{"WholeName", BY_NAME, Str("Smith"), 6, {4, 7, 0}},
        SearchCase{"NamePrefixAlsoMatchesLongerNames", BY_NAME, Text("Smith"), 5, {4, 7, 0, 1}},
        SearchCase{"ShortPrefix", BY_NAME, Text("Sm"), 2, {4, 7, 0, 1}},
        SearchCase{"SingleName", BY_NAME, Str("Brown"), 6, {2}},
        SearchCase{"FirstName", BY_NAME, Str("ABCDEFGHIJKLMNOPQRST"), 21, {6, 5}},
        SearchCase{"LastPresentName", BY_NAME, Str("Zed"), 4, {8}},
        // Only the first 16 bytes count, whatever the key's length.
        SearchCase{"TextsAgreeingIn16Bytes", BY_NAME, Text("ABCDEFGHIJKLMNOPzzzz"), 20, {6, 5}},
        SearchCase{"Sixteen", BY_NAME, Text("ABCDEFGHIJKLMNOP"), 16, {6, 5}},
        SearchCase{"AbsentName", BY_NAME, Str("Smithy"), 7, {}},
        SearchCase{"BeforeEveryName", BY_NAME, Str("AAA"), 4, {}},
        SearchCase{"AfterEveryName", BY_NAME, Str("zzz"), 4, {}},
        // The record without a name never matches, not even the empty text.
        SearchCase{"EmptyText", BY_NAME, Str(""), 1, {}},
        // Groups: group 2 in id order 2, 3, 4, 7, 10.
        SearchCase{"GroupOfFive", BY_GROUP, U16(2), 2, {6, 3, 7, 2, 0}},
        SearchCase{"GroupOfTwo", BY_GROUP, U16(1), 2, {1, 5}},
        // The highest group is followed only by the record without a group.
        SearchCase{"HighestGroup", BY_GROUP, U16(5), 2, {9}},
        SearchCase{"KeyLongerThanItsNumber", BY_GROUP, U16(3), 8, {4}},
        SearchCase{"AbsentGroup", BY_GROUP, U16(4), 2, {}},
        SearchCase{"GroupZero", BY_GROUP, U16(0), 2, {}},
        SearchCase{"GroupAboveAll", BY_GROUP, U16(0xFFFF), 2, {}},
        SearchCase{"GroupKeyInHostOrder", BY_GROUP, U16(0x0200), 2, {}},
        // Ids compare as unsigned numbers given in host order.
        SearchCase{"Id", BY_ID, U32(7), 4, {2}},
        SearchCase{"IdWithBit31", BY_ID, U32(0x80000001u), 4, {9}},
        SearchCase{"AbsentId", BY_ID, U32(0x01000000u), 4, {}}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

// --- refusals ---------------------------------------------------------------

TEST_F(SearchTest, SearchNextNeedsAPositionAndStopsAtTheRunsEnd)
{
    const Bytes smith = Str("Smith");
    EXPECT_EQ(DMSearchNext(h, smith.data(), 6), DMERR_NOT_FOUND) << "no current record";
    EXPECT_EQ(DMGetLastError(), DMERR_NOT_FOUND);
    // From a record outside the run: the next match after its entry.
    MakeCurrent(2); // Brown lies before every Smith
    EXPECT_EQ(DMSearchNext(h, smith.data(), 6), 4);
    MakeCurrent(0); // the last Smith
    // The next entry in the index is Smithson, which the six-byte key does not match.
    EXPECT_EQ(DMSearchNext(h, smith.data(), 6), DMERR_NOT_FOUND);
    ExpectCurrentUnchanged();
    // A seek to the last match lets navigation go on past the run.
    EXPECT_EQ(DMSeekWithKey(h, 0, DMSEEK_END, smith.data(), 6), 0);
    // Plain navigation ignores the key, so from the last Smith it reaches Smithson, record 1.
    EXPECT_EQ(DMNextWithNDX(h), 1);
}

TEST_F(SearchTest, SeekWithKeyRefusalsLeaveTheCurrentRecord)
{
    const Bytes smith = Str("Smith");
    struct Refusal {
        long nth;
        BYTE mode;
        long expected;
    };
    // Three Smiths allow 0 to 2 from the start and -2 to 0 from the end. A wrong mode or a step of
    // the wrong sign is a bad parameter, while a step of the right sign that goes too far, such as
    // 3 or -3, means there is no such record.
    const Refusal refusals[] = {
        {0, DMSEEK_CUR, DMERR_BAD_PARAM}, {1, DMSEEK_CUR, DMERR_BAD_PARAM}, {0, 3, DMERR_BAD_PARAM},
        {-1, DMSEEK_SET, DMERR_BAD_PARAM}, {1, DMSEEK_END, DMERR_BAD_PARAM}, {3, DMSEEK_SET, DMERR_NO_RECORD},
        {-3, DMSEEK_END, DMERR_NO_RECORD},
    };
    MakeCurrent(5);
    for (const Refusal &r : refusals) {
        SCOPED_TRACE("nth " + std::to_string(r.nth) + " mode " + std::to_string(r.mode));
        EXPECT_EQ(DMSeekWithKey(h, r.nth, r.mode, smith.data(), 6), r.expected);
        EXPECT_EQ(DMGetLastError(), r.expected);
        ExpectCurrentUnchanged();
    }
    EXPECT_EQ(DMSeekWithKey(h, 0, DMSEEK_SET, smith.data(), 0), DMERR_BAD_PARAM);
    EXPECT_EQ(DMSeekWithKey(h, 0, DMSEEK_SET, nullptr, 6), DMERR_BAD_PARAM);
    ExpectCurrentUnchanged();
}

TEST_F(SearchTest, NthOfRecordRefusesRecordsOutOfRangeAndOtherKeys)
{
    const Bytes smith = Str("Smith");
    EXPECT_EQ(DMSearchNthOfRecord(h, -1, smith.data(), 6), DMERR_BAD_PARAM);
    // The ten records are numbered 0 to 9, so 10 is the first number out of range.
    EXPECT_EQ(DMSearchNthOfRecord(h, 10, smith.data(), 6), DMERR_BAD_PARAM);
    EXPECT_EQ(DMSearchNthOfRecord(h, 11, smith.data(), 6), DMERR_BAD_PARAM);
    EXPECT_EQ(DMSearchNthOfRecord(h, 3, smith.data(), 6), DMERR_NOT_FOUND) << "a record without a name";
    EXPECT_EQ(DMGetLastError(), DMERR_NOT_FOUND);
    EXPECT_EQ(DMSearchNthOfRecord(h, 0, smith.data(), 0), DMERR_BAD_PARAM);
    EXPECT_EQ(DMSearchNthOfRecord(h, 0, nullptr, 6), DMERR_BAD_PARAM);
}

TEST_F(SearchTest, BadKeysAndHandlesAreRefusedByEveryCall)
{
    const Bytes smith = Str("Smith");
    for (long keyLength : {0L, -1L}) {
        SCOPED_TRACE("key length " + std::to_string(keyLength));
        EXPECT_EQ(DMSearchFirst(h, smith.data(), keyLength), DMERR_BAD_PARAM);
        EXPECT_EQ(DMSearchLast(h, smith.data(), keyLength), DMERR_BAD_PARAM);
        EXPECT_EQ(DMSearchNext(h, smith.data(), keyLength), DMERR_BAD_PARAM);
        EXPECT_EQ(DMSeekFirstKey(h, smith.data(), keyLength), DMERR_BAD_PARAM);
        EXPECT_EQ(DMSearchCount(h, smith.data(), keyLength), 0);
        EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
    }
    EXPECT_EQ(DMSearchFirst(h, nullptr, 6), DMERR_BAD_PARAM);
    EXPECT_EQ(DMSearchCount(h, nullptr, 6), 0);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);

    EXPECT_EQ(DMSearchFirst(nullptr, smith.data(), 6), DMERR_BAD_PARAM);
    EXPECT_EQ(DMSearchNthOfRecord(nullptr, 0, smith.data(), 6), DMERR_BAD_PARAM);
    EXPECT_EQ(DMSeekWithKey(nullptr, 0, DMSEEK_SET, smith.data(), 6), DMERR_BAD_PARAM);
    EXPECT_EQ(DMSeekLastKey(nullptr, smith.data(), 6), DMERR_BAD_PARAM);
    // The error code is kept even without a handle, so a caller can still learn why the count is
    // 0.
    EXPECT_EQ(DMSearchCount(nullptr, smith.data(), 6), 0);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
}

TEST_F(SearchTest, NumberKeyShorterThanItsFieldIsRefused)
{
    // Exactly as many key bytes as the caller has: none beyond them is read.
    MakeCurrent(4);
    for (Master master : {BY_GROUP, BY_ID}) {
        // Record 4 was made current only once, before the loop. The check at the end therefore
        // also relies on that seek having positioned both indexes.
        ASSERT_EQ(DMSetMasterNDX(h, master), 0);
        // A number is compared whole, so a shorter key is an error and not a prefix as it is for
        // text. Group is tried with 1 byte, and id with 1, 2 and 3.
        const long width = master == BY_GROUP ? 2 : 4;
        for (long keyLength = 1; keyLength < width; ++keyLength) {
            SCOPED_TRACE("master " + std::to_string(master) + " key length " + std::to_string(keyLength));
            // A heap block of exactly this size lets a memory checker report a read beyond the
            // key. The empty parentheses set its bytes to zero.
            std::unique_ptr<uint8_t[]> key(new uint8_t[size_t(keyLength)]());
            EXPECT_EQ(DMSearchFirst(h, key.get(), keyLength), DMERR_BAD_PARAM);
            EXPECT_EQ(DMSearchLast(h, key.get(), keyLength), DMERR_BAD_PARAM);
            EXPECT_EQ(DMSearchNext(h, key.get(), keyLength), DMERR_BAD_PARAM);
            EXPECT_EQ(DMSearchCount(h, key.get(), keyLength), 0);
            EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
            // Record 4 exists, so the refusal can only come from the key length.
            EXPECT_EQ(DMSearchNthOfRecord(h, 4, key.get(), keyLength), DMERR_BAD_PARAM);
            EXPECT_EQ(DMSeekWithKey(h, 0, DMSEEK_SET, key.get(), keyLength), DMERR_BAD_PARAM);
            EXPECT_EQ(DMSeekFirstKey(h, key.get(), keyLength), DMERR_BAD_PARAM);
            ExpectCurrentUnchanged();
        }
    }
}

TEST_F(SearchTest, DatabaseOpenedWithoutIndexHasNoSearch)
{
    ASSERT_EQ(DMDBClose(h), 0);
    h = DMDBOpen(dmPath.c_str());
    ASSERT_NE(h, nullptr);
    MakeCurrent(1);
    const Bytes smith = Str("Smith");
    EXPECT_EQ(DMSearchFirst(h, smith.data(), 6), DMERR_NO_NDX);
    EXPECT_EQ(DMSearchLast(h, smith.data(), 6), DMERR_NO_NDX);
    EXPECT_EQ(DMSearchNext(h, smith.data(), 6), DMERR_NO_NDX);
    EXPECT_EQ(DMSearchNthOfRecord(h, 0, smith.data(), 6), DMERR_NO_NDX);
    EXPECT_EQ(DMSeekWithKey(h, 0, DMSEEK_SET, smith.data(), 6), DMERR_NO_NDX);
    EXPECT_EQ(DMSeekNextKey(h, smith.data(), 6), DMERR_NO_NDX);
    EXPECT_EQ(DMGetLastError(), DMERR_NO_NDX);
    // The count answers a missing index with DMERR_BAD_PARAM, unlike the calls above, which give
    // DMERR_NO_NDX.
    EXPECT_EQ(DMSearchCount(h, smith.data(), 6), 0);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
    // ExpectCurrentUnchanged cannot be used here, because it asks the master index for its
    // position and none is loaded.
    EXPECT_EQ(CurrentId(), IdOf(1));
}

TEST_F(SearchTest, EmptyIndexFindsNothing)
{
    ASSERT_EQ(DMDBClose(h), 0);
    // Several assertions come before the next open, and TearDown must not close the old handle
    // again if one of them fails.
    h = nullptr;
    const std::string emptyDm = dir.file("empty.dm"), emptyNdx = dir.file("empty.ndx");
    const DMField field = MakeField("Name", DM_FIELD_TYPE_CHAR, 40);
    ASSERT_EQ(DMDBCreate(emptyDm.c_str(), &field, 1), 0);
    ASSERT_EQ(DMCreateNDX(emptyDm.c_str(), emptyNdx.c_str(), 0), 0);
    h = DMDBOpenWithNDX(emptyDm.c_str(), emptyNdx.c_str());
    ASSERT_NE(h, nullptr);
    const Bytes smith = Str("Smith");
    EXPECT_EQ(DMSearchFirst(h, smith.data(), 6), DMERR_NOT_FOUND);
    EXPECT_EQ(DMSearchLast(h, smith.data(), 6), DMERR_NOT_FOUND);
    EXPECT_EQ(DMSearchCount(h, smith.data(), 6), 0);
    EXPECT_EQ(DMGetLastError(), DMERR_NOT_FOUND);
    EXPECT_EQ(DMSeekWithKey(h, 0, DMSEEK_SET, smith.data(), 6), DMERR_NO_RECORD);
    EXPECT_EQ(DMSeekWithKey(h, 0, DMSEEK_END, smith.data(), 6), DMERR_NO_RECORD);
    // In an empty database record number 0 gets a code of its own, DMERR_EMPTY, while 1 is refused
    // as out of range.
    EXPECT_EQ(DMSearchNthOfRecord(h, 0, smith.data(), 6), DMERR_EMPTY);
    EXPECT_EQ(DMSearchNthOfRecord(h, 1, smith.data(), 6), DMERR_BAD_PARAM);
}

TEST_F(SearchTest, KeySeekReportsAFoundRecordThatCannotBeRead)
{
    // The block of record 4, the first Smith, loses its magic while open.
    const DiskDatabase db = ReadDiskDatabase(dmPath);
    Bytes dat = db.dat;
    // Flipping all the bits of the block's first byte guarantees a value different from the stored
    // one.
    dat[db.entries[4].dwOffset] ^= 0xFF;
    WriteFileBytes(DatPathOf(dmPath), dat);

    const Bytes smith = Str("Smith");
    EXPECT_EQ(DMSearchFirst(h, smith.data(), 6), 4) << "the search itself reads no record";
    EXPECT_EQ(DMSeekFirstKey(h, smith.data(), 6), DMERR_BAD_FILE);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_FILE);
    // The last Smith is record 0, whose block is untouched, so the handle remains usable after the
    // failed seek.
    EXPECT_EQ(DMSeekLastKey(h, smith.data(), 6), 0);
}

// --- searches follow the index through record changes -----------------------

TEST_F(SearchTest, SearchesSeeWritesAppendsAndDeletes)
{
    const Bytes smith = Str("Smith");
    // Record 2 becomes a Smith with id 7: between ids 4 and 10.
    MakeCurrent(2);
    ASSERT_GE(DMWrite(h, 0, smith.data(), 6), 0);
    EXPECT_EQ(DMSearchCount(h, smith.data(), 6), 4);
    // The Smiths are now records 4, 7, 2, 0 with ids 1, 4, 7, 10, which gives record 2 the rank 2.
    EXPECT_EQ(DMSearchNthOfRecord(h, 2, smith.data(), 6), 2);
    // DMSearchNext follows the written record's new place.
    EXPECT_EQ(DMSearchNext(h, smith.data(), 6), 0);

    // Id 0 sorts before id 1, so the new record becomes the first Smith although it has the
    // highest record number.
    ASSERT_EQ(AppendRecord(h, {Str("Smith"), U16(9), U32(0)}), 10);
    EXPECT_EQ(DMSearchFirst(h, smith.data(), 6), 10);

    // Deleting record 4 gives its number to the last record, 10.
    MakeCurrent(4);
    ASSERT_EQ(DMDelete(h), 0);
    // The first match is again number 4, but it is now the appended record with id 0. Five Smiths
    // less the deleted one leave the count of 4 checked below.
    EXPECT_EQ(DMSeekWithKey(h, 0, DMSEEK_SET, smith.data(), 6), 4);
    EXPECT_EQ(DMSeekWithKey(h, 0, DMSEEK_END, smith.data(), 6), 0);
    EXPECT_EQ(DMSearchCount(h, smith.data(), 6), 4);
}

} // namespace
