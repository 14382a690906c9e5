// Opening with indexes and moving in key order: the argument checks made
// before anything opens, failed opens that release everything and write
// nothing, the master index, seeks and steps with their results, and the
// index file written anew at close when it went missing.
#include "dm/dmndx.h"
#include "dm/tests/support/dmcheck.h"
#include "dm/tests/support/dmfields.h"
#include "dm/tests/support/ndxfixture.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <sys/stat.h>

namespace {

// These values are positions in kFields, so the two lists must keep the same order.
enum { NAME, NUM };

const DMField kFields[] = {MakeField("NAME", DM_FIELD_TYPE_CHAR, 20), MakeField("NUM", DM_FIELD_TYPE_LONG, 4)};

// Names in storage order; by NAME the order is 3 1 4 0 2, by NUM 2 0 4 1 3.
const char *const kNames[] = {"delta", "bravo", "echo", "alpha", "charlie"};
// The mixed signs make a signed comparison visible: compared as unsigned, -9 and -1 would sort
// after 9 and the order would be 4 1 3 2 0.
const int32_t kNums[] = {-1, 7, -9, 9, 0};

class Navigation : public ::testing::Test {
protected:
    // The records go in and the database is closed before the indexes are built, so both indexes
    // start out matching it.
    void SetUp() override
    {
        ASSERT_EQ(DMDBCreate(m_db.c_str(), kFields, 2), 0);
        DMCS *h = DMDBOpen(m_db.c_str());
        ASSERT_NE(h, nullptr);
        // Checking the returned number against i ties each row of kNames and kNums to its record
        // number, on which every expected order below relies.
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(AppendRecord(h, {Str(kNames[i]), U32(uint32_t(kNums[i]))}), i);
        ASSERT_EQ(DMDBClose(h), 0);
        ASSERT_EQ(DMCreateNDX(m_db.c_str(), m_byName.c_str(), NAME), 0);
        ASSERT_EQ(DMCreateNDX(m_db.c_str(), m_byNum.c_str(), NUM), 0);
        // Same fields but no records: a database that name.ndx was not built for.
        ASSERT_EQ(DMDBCreate(m_dir.file("other.dm").c_str(), kFields, 2), 0);
    }

    // The name index comes first and is therefore the master after opening; number order needs
    // DMSetMasterNDX(h, 1). The result is not checked here because one test expects the open to
    // fail.
    DMCS *OpenBoth()
    {
        const char *list[] = {m_byName.c_str(), m_byNum.c_str()};
        return DMDBOpenWithNDXs(m_db.c_str(), list, 2);
    }

    // All eight database slots can be taken, and no ninth.
    void ExpectEverySlotFree()
    {
        // A slot kept by an earlier failed open shows up here as a null handle before the eighth
        // open succeeds.
        std::vector<DMCS *> open;
        for (int i = 0; i < DM_MAX_DBOPENED; ++i) {
            open.push_back(DMDBOpen(m_db.c_str()));
            EXPECT_NE(open.back(), nullptr) << "slot " << i;
        }
        // This must run while the eight handles are still held, or a slot would be free.
        EXPECT_EQ(DMDBOpen(m_db.c_str()), nullptr);
        EXPECT_EQ(DMGetLastError(), DMERR_TOO_MANY_DB);
        for (DMCS *h : open) {
            // A failed EXPECT does not stop the loop above, so the list can hold null handles.
            if (h) {
                EXPECT_EQ(DMDBClose(h), 0);
            }
        }
    }

    // Must stay declared before the paths: members are initialised in declaration order and the
    // paths below call m_dir.file().
    TempFolder m_dir;
    std::string m_db = m_dir.file("nav.dm");
    std::string m_byName = m_dir.file("name.ndx");
    std::string m_byNum = m_dir.file("num.ndx");
};

TEST_F(Navigation, SixtyFourIndexesAreAcceptedSixtyFiveRefused)
{
    std::vector<const char *> list(DM_MAX_NDXOPENED + 1);
    // Even places get the name index and odd places the number index, so place 63, the last one
    // accepted, is a number index and its walk differs from that of the default master.
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = i % 2 ? m_byNum.c_str() : m_byName.c_str();
    DMCS *h = DMDBOpenWithNDXs(m_db.c_str(), list.data(), DM_MAX_NDXOPENED + 1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);

    h = DMDBOpenWithNDXs(m_db.c_str(), list.data(), DM_MAX_NDXOPENED);
    ASSERT_NE(h, nullptr) << DMGetLastError();
    // The refused open above left DMERR_BAD_PARAM behind; a successful open has to reset it to 0.
    EXPECT_EQ(DMGetLastError(), 0);
    EXPECT_EQ(DMSetMasterNDX(h, DM_MAX_NDXOPENED - 1), 0);
    EXPECT_EQ(WalkInKeyOrder(h), (std::vector<long>{2, 0, 4, 1, 3}));
    EXPECT_EQ(DMDBClose(h), 0);
}

struct BadOpen {
    const char *name;
    const char *db;            // nullptr: the fixture's database
    std::vector<int> list;     // 0 name.ndx, 1 num.ndx, 2 empty name, 3 NULL, 4 missing file
    // A count of its own lets a case contradict its list, such as a count of 1 with no list at all
    // or a count of 0 with one name.
    int count;                 // -1: the list's length
    // Expected from DMGetLastError, since the open itself only returns a null pointer.
    long code;
};

class NavigationBadOpen : public Navigation, public ::testing::WithParamInterface<BadOpen> {};

// Nothing stays open and no file is written.
TEST_P(NavigationBadOpen, RefusesAndReleasesEverything)
{
    const BadOpen &c = GetParam();
    const Bytes name = ReadFileBytes(m_byName), num = ReadFileBytes(m_byNum), dm = ReadFileBytes(m_db);
    // Equal bytes do not prove that nothing was written. A file replaced by an identical copy has
    // another inode, and one rewritten in place has another modification time, so both are
    // compared as well.
    struct stat before;
    ASSERT_EQ(stat(m_byName.c_str(), &before), 0);
    const std::string missing = m_dir.file("missing.ndx");
    std::vector<const char *> list;
    // The list holds bare pointers, so the strings behind them, missing included, have to outlive
    // the open call.
    for (int i : c.list)
        list.push_back(i == 0 ? m_byName.c_str() : i == 1 ? m_byNum.c_str() : i == 2 ? "" : i == 3 ? nullptr : missing.c_str());
    const std::string db = c.db ? m_dir.file(c.db) : m_db;
    WORD count = WORD(c.count < 0 ? list.size() : c.count);

    // An empty vector may return a non-null data(), so the case without a list passes nullptr
    // explicitly.
    EXPECT_EQ(DMDBOpenWithNDXs(db.c_str(), list.empty() ? nullptr : list.data(), count), nullptr);
    EXPECT_EQ(DMGetLastError(), c.code);
    EXPECT_EQ(ReadFileBytes(m_byName), name);
    EXPECT_EQ(ReadFileBytes(m_byNum), num);
    EXPECT_EQ(ReadFileBytes(m_db), dm);
    struct stat after;
    ASSERT_EQ(stat(m_byName.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ExpectEverySlotFree();
}

// In the lists of three the bad entry comes last, so two good ones precede it. The database
// other.dm has no records while name.ndx counts five, yet the code is -12 and not the -15 of a
// wrong count: the name is compared first. Neither none.dm nor nav.db exists, but only the first
// gives -7, because the ending of nav.db is refused before any file is looked for.
INSTANTIATE_TEST_SUITE_P(
    Lists, NavigationBadOpen,
    ::testing::Values(BadOpen{"empty_name_third", nullptr, {0, 1, 2}, -1, -1},
                      BadOpen{"null_name_second", nullptr, {0, 3, 1}, -1, -1},
                      BadOpen{"no_list", nullptr, {}, 1, -1},
                      BadOpen{"count_zero", nullptr, {0}, 0, -1},
                      BadOpen{"missing_file_third", nullptr, {0, 1, 4}, -1, -11},
                      BadOpen{"index_of_another_database", "other.dm", {0}, -1, -12},
                      BadOpen{"missing_database", "none.dm", {0}, -1, -7},
                      BadOpen{"not_a_database_name", "nav.db", {0}, -1, -1}),
    [](const ::testing::TestParamInfo<BadOpen> &info) { return std::string(info.param.name); });

TEST_F(Navigation, StaleSecondIndexLeavesTheFirstUnwritten)
{
    // Made stale through the stamp: the first index must not be saved.
    Bytes num = ReadFileBytes(m_byNum);
    // Byte 25 is the low byte of the first stamp word, so flipping its lowest bit changes the
    // stamp by one and leaves the name, count and record numbers valid.
    num[25] ^= 1;
    WriteFileBytes(m_byNum, num);
    struct stat before, after;
    ASSERT_EQ(stat(m_byName.c_str(), &before), 0);
    EXPECT_EQ(OpenBoth(), nullptr);
    EXPECT_EQ(DMGetLastError(), DMERR_NDX_BAD_FILE);
    ASSERT_EQ(stat(m_byName.c_str(), &after), 0);
    // By the time the second index is refused the first may already be loaded; releasing it must
    // not replace its file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    ExpectEverySlotFree();
}

TEST_F(Navigation, SingleIndexOpenRefusesAnEmptyName)
{
    // The single-index call has to report the same code as the list version for an empty or null
    // name.
    EXPECT_EQ(DMDBOpenWithNDX(m_db.c_str(), ""), nullptr);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
    EXPECT_EQ(DMDBOpenWithNDX(m_db.c_str(), nullptr), nullptr);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
    EXPECT_EQ(DMDBOpenWithNDX(nullptr, m_byName.c_str()), nullptr);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
    ExpectEverySlotFree();
}

TEST_F(Navigation, WalkingPastTheEndGivesMinus23AndClearsThePosition)
{
    DMCS *h = OpenBoth();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DMSeekWithNDX(h, 0, DMSEEK_SET), 3);
    // Position 0 is record 3, alpha; four steps then reach bravo, charlie, delta and echo, the
    // last of the five.
    for (long expected : {1L, 4L, 0L, 2L})
        ASSERT_EQ(DMNextWithNDX(h), expected);
    EXPECT_EQ(DMNextWithNDX(h), DMERR_END_OF_NDX);
    EXPECT_EQ(DMGetLastError(), DMERR_END_OF_NDX);
    EXPECT_EQ(h->pMasterIndex->lIndexRecordPointer, -1);
    // The number index is not the master, yet its position has to be cleared too, or a later
    // change of master would start from an old place.
    EXPECT_EQ(h->DMIndexA[1]->lIndexRecordPointer, -1);
    BYTE buffer[32];
    // Larger than the 20 bytes of NAME, so the read can only fail for want of a current record.
    DWORD length = sizeof buffer;
    EXPECT_EQ(DMRead(h, NAME, buffer, &length), DMERR_NO_RECORD);
    // Stepping back does not re-enter the index at its last row. Once the position is gone, a seek
    // has to set a new one.
    EXPECT_EQ(DMPrevWithNDX(h), DMERR_NO_RECORD);
    EXPECT_EQ(DMDBClose(h), 0);
}

TEST_F(Navigation, WalkingBeforeTheStartGivesMinus24AndClearsThePosition)
{
    DMCS *h = OpenBoth();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DMSeekWithNDX(h, 0, DMSEEK_END), 2);
    // The mirror of the forward walk: from echo at position 4 down to alpha at position 0, after
    // which one more step falls off the start.
    for (long expected : {0L, 4L, 1L, 3L})
        ASSERT_EQ(DMPrevWithNDX(h), expected);
    EXPECT_EQ(DMPrevWithNDX(h), DMERR_BEGIN_OF_NDX);
    EXPECT_EQ(DMGetLastError(), DMERR_BEGIN_OF_NDX);
    EXPECT_EQ(h->pMasterIndex->lIndexRecordPointer, -1);
    EXPECT_EQ(DMNextWithNDX(h), DMERR_NO_RECORD);
    EXPECT_EQ(DMDBClose(h), 0);
}

struct SeekCase {
    const char *name;
    long position;
    BYTE mode;
    // Either a record number, where 0 is a valid success, or a negative error code.
    long result;
};

class NavigationSeek : public Navigation, public ::testing::WithParamInterface<SeekCase> {};

// From record 1 (position 1 in name order); a failure clears the current
// record and every position.
TEST_P(NavigationSeek, ResultAndPositions)
{
    const SeekCase &c = GetParam();
    DMCS *h = OpenBoth();
    ASSERT_NE(h, nullptr);
    // This seeks by record number, not by key position, and still places the indexes: the
    // DMSEEK_CUR cases count from position 1, bravo.
    ASSERT_EQ(DMSeek(h, 1, DMSEEK_SET), 1);
    EXPECT_EQ(DMSeekWithNDX(h, c.position, c.mode), c.result);
    // A success has to leave 0 rather than the record number or an older code.
    EXPECT_EQ(DMGetLastError(), c.result < 0 ? c.result : 0);
    if (c.result < 0) {
        EXPECT_EQ(h->lRecordPointer, -1);
        EXPECT_EQ(h->DMIndexA[0]->lIndexRecordPointer, -1);
        EXPECT_EQ(h->DMIndexA[1]->lIndexRecordPointer, -1);
    } else {
        EXPECT_EQ(h->lRecordPointer, c.result);
        EXPECT_EQ(h->DMIndexA[0]->lIndexRecordPointer, DMGetNDXPosition(h, c.result));
        // DMGetNDXPosition takes no index number and answers for the master, so the master is
        // switched before the second index is compared. Record 2, for example, is at position 4 by
        // name but at 0 by number.
        ASSERT_EQ(DMSetMasterNDX(h, 1), 0);
        EXPECT_EQ(h->DMIndexA[1]->lIndexRecordPointer, DMGetNDXPosition(h, c.result));
    }
    EXPECT_EQ(DMDBClose(h), 0);
}

// From position 1, a DMSEEK_CUR of 2 gives position 3, record 0, and one of 4 gives 5, past the
// end. DMSEEK_END counts from position 4, so -4 gives position 0, record 3. Adding LONG_MAX to
// either start would overflow a long, and a sum that wrapped must not be taken for a position. The
// unknown mode counts as a failed seek as well and clears the positions.
INSTANTIATE_TEST_SUITE_P(
    Modes, NavigationSeek,
    ::testing::Values(SeekCase{"set_first", 0, DMSEEK_SET, 3}, SeekCase{"set_last", 4, DMSEEK_SET, 2},
                      SeekCase{"set_past_the_end", 5, DMSEEK_SET, -2}, SeekCase{"set_negative", -1, DMSEEK_SET, -2},
                      SeekCase{"cur_forward", 2, DMSEEK_CUR, 0}, SeekCase{"cur_back", -1, DMSEEK_CUR, 3},
                      SeekCase{"cur_past_the_end", 4, DMSEEK_CUR, -2}, SeekCase{"end_last", 0, DMSEEK_END, 2},
                      SeekCase{"end_back", -4, DMSEEK_END, 3}, SeekCase{"end_after", 1, DMSEEK_END, -2},
                      SeekCase{"cur_far_past_the_end", LONG_MAX, DMSEEK_CUR, -2},
                      SeekCase{"cur_far_before_the_start", LONG_MIN, DMSEEK_CUR, -2},
                      SeekCase{"end_far_past_the_end", LONG_MAX, DMSEEK_END, -2},
                      SeekCase{"unknown_mode", 0, 3, -1}),
    [](const ::testing::TestParamInfo<SeekCase> &info) { return std::string(info.param.name); });

TEST_F(Navigation, CurrentSeekWithoutAPositionCountsFromMinusOne)
{
    DMCS *h = OpenBoth();
    ASSERT_NE(h, nullptr);
    // Opening selects no record, so the position is -1 and a move of 1 gives position 0, which is
    // alpha, record 3.
    EXPECT_EQ(DMSeekWithNDX(h, 1, DMSEEK_CUR), 3);
    EXPECT_EQ(DMDBClose(h), 0);
}

TEST_F(Navigation, MasterOutOfRangeKeepsTheMaster)
{
    DMCS *h = OpenBoth();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DMSetMasterNDX(h, 1), 0);
    // With two indexes open the valid numbers are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(DMSetMasterNDX(h, 2), DMERR_BAD_PARAM);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
    // Number order shows that index 1 is still the master; a fall back to index 0 would give 3 1 4
    // 0 2.
    EXPECT_EQ(WalkInKeyOrder(h), (std::vector<long>{2, 0, 4, 1, 3}));
    EXPECT_EQ(DMDBClose(h), 0);
}

TEST_F(Navigation, NewMasterStepsFromTheCurrentRecord)
{
    DMCS *h = OpenBoth();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DMSeekWithNDX(h, 1, DMSEEK_SET), 1); // bravo
    // Changing the master keeps the record and takes up its place in the other order: bravo is at
    // position 1 by name and 3 by number.
    ASSERT_EQ(DMSetMasterNDX(h, 1), 0);
    EXPECT_EQ(h->lRecordPointer, 1);
    EXPECT_EQ(DMNextWithNDX(h), 3); // 7 -> 9
    ASSERT_EQ(DMSetMasterNDX(h, 0), 0);
    EXPECT_EQ(DMPrevWithNDX(h), DMERR_BEGIN_OF_NDX); // alpha is first by name
    EXPECT_EQ(DMDBClose(h), 0);
}

TEST_F(Navigation, PositionOfEveryRecordIsItsRowInTheWalk)
{
    DMCS *h = OpenBoth();
    ASSERT_NE(h, nullptr);
    // The current record is set to one whose own row is the last, so any movement caused by the
    // questions below would be noticed.
    ASSERT_EQ(DMSeek(h, 2, DMSEEK_SET), 2);
    std::vector<long> walk = {3, 1, 4, 0, 2};
    for (size_t row = 0; row < walk.size(); ++row)
        EXPECT_EQ(DMGetNDXPosition(h, walk[row]), long(row));
    EXPECT_EQ(h->lRecordPointer, 2) << "asking moves nothing";
    // The five records are numbered 0 to 4, so 5 and -1 are the nearest numbers outside the range.
    EXPECT_EQ(DMGetNDXPosition(h, 5), DMERR_BAD_PARAM);
    EXPECT_EQ(DMGetNDXPosition(h, -1), DMERR_BAD_PARAM);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
    EXPECT_EQ(DMDBClose(h), 0);
}

TEST_F(Navigation, DatabaseWithoutIndexesAnswersMinus11AndKeepsItsRecord)
{
    DMCS *h = DMDBOpen(m_db.c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DMSeek(h, 1, DMSEEK_SET), 1);
    EXPECT_EQ(DMSetMasterNDX(h, 0), DMERR_NO_NDX);
    EXPECT_EQ(DMSeekWithNDX(h, 0, DMSEEK_SET), DMERR_NO_NDX);
    EXPECT_EQ(DMNextWithNDX(h), DMERR_NO_NDX);
    EXPECT_EQ(DMPrevWithNDX(h), DMERR_NO_NDX);
    EXPECT_EQ(DMGetNDXPosition(h, 0), DMERR_NO_NDX);
    EXPECT_EQ(DMGetLastError(), DMERR_NO_NDX);
    // Unlike a failed seek in an open index, a call that finds no index at all leaves the current
    // record alone.
    EXPECT_EQ(h->lRecordPointer, 1);
    EXPECT_EQ(DMDBClose(h), 0);
}

TEST_F(Navigation, InvalidHandleIsRefused)
{
    EXPECT_EQ(DMSetMasterNDX(nullptr, 0), DMERR_BAD_PARAM);
    EXPECT_EQ(DMSeekWithNDX(nullptr, 0, DMSEEK_SET), DMERR_BAD_PARAM);
    EXPECT_EQ(DMNextWithNDX(nullptr), DMERR_BAD_PARAM);
    EXPECT_EQ(DMPrevWithNDX(nullptr), DMERR_BAD_PARAM);
    EXPECT_EQ(DMGetNDXPosition(nullptr, 0), DMERR_BAD_PARAM);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
}

TEST_F(Navigation, StepWhileAnAppendIsPendingDropsIt)
{
    DMCS *h = OpenBoth();
    ASSERT_NE(h, nullptr);
    // The pending record already has the number it would get, 5, though the database still counts
    // five records.
    ASSERT_EQ(DMAppend(h), 5);
    Bytes v = Str("foxtrot");
    ASSERT_EQ(DMWrite(h, NAME, v.data(), DWORD(v.size())), 5);
    // The pending record has no row in the index to step from, so the step fails and the append is
    // given up along with the text written to it.
    EXPECT_EQ(DMNextWithNDX(h), DMERR_NO_RECORD);
    EXPECT_EQ(DMFlush(h), 5);
    // A count of 6 would mean that the flush had still stored the dropped record.
    EXPECT_EQ(DMGetRecordCount(h), 5);
    EXPECT_EQ(DMDBClose(h), 0);
}

TEST_F(Navigation, CloseWritesAnIndexFileThatWasDeletedMeanwhile)
{
    const Bytes before = ReadFileBytes(m_byName);
    DMCS *h = DMDBOpenWithNDX(m_db.c_str(), m_byName.c_str());
    ASSERT_NE(h, nullptr);
    // The index stays loaded in memory after its file is removed, and that copy is what the close
    // writes out.
    ASSERT_EQ(DMDeleteNDX(m_byName.c_str()), 0);
    EXPECT_EQ(DMDBClose(h), 0);
    // Nothing changed while the database was open, so the new file has to match the old one in
    // every byte, stamp included.
    EXPECT_EQ(ReadFileBytes(m_byName), before);
    h = DMDBOpenWithNDX(m_db.c_str(), m_byName.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WalkInKeyOrder(h), (std::vector<long>{3, 1, 4, 0, 2}));
    EXPECT_EQ(DMDBClose(h), 0);
}

TEST_F(Navigation, ChangedDatabaseSavesIndexesThatLoadAgain)
{
    DMCS *h = OpenBoth();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(AppendRecord(h, {Str("aardvark"), U32(100)}), 5);
    // With aardvark added as record 5 the name order is 5 3 1 4 0 2, so position 3 is record 4.
    ASSERT_EQ(DMSeekWithNDX(h, 3, DMSEEK_SET), 4); // charlie
    ASSERT_EQ(DMDelete(h), 0);                     // record 5 becomes 4
    EXPECT_EQ(DMDBClose(h), 0);
    h = OpenBoth();
    ASSERT_NE(h, nullptr) << DMGetLastError();
    // Charlie is gone and aardvark now has number 4, so the saved index must hold the new number
    // and not the old 5.
    EXPECT_EQ(WalkInKeyOrder(h), (std::vector<long>{4, 3, 1, 0, 2}));
    ASSERT_EQ(DMSetMasterNDX(h, 1), 0);
    // By number the values are -9, -1, 7, 9 and 100, the last belonging to the renumbered record.
    EXPECT_EQ(WalkInKeyOrder(h), (std::vector<long>{2, 0, 1, 3, 4}));
    EXPECT_EQ(DMDBClose(h), 0);
    EXPECT_TRUE(CheckDMDatabase(m_db).empty()) << JoinViolations(CheckDMDatabase(m_db));
}

} // namespace
