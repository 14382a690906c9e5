/*
 * Tests how a new, edited or deleted record is folded into the change log of a module folder. Most
 * tests build a log with MakeLog or by earlier calls, make one or more Log...Record calls, then
 * reopen the log with LogRows and compare its rows. The calls take just a folder and an id and
 * keep no open handle between them, so all state passes through the Modify files on disk. Each
 * test works in a TempFolder of its own. Beside the folding rules, the tests cover packing, a
 * leftover index file and logs that cannot be created or opened.
 */
#include "Pim/Data/ModifyLog.h"

#include "Pim/Data/PIMSchema.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;  // (ModifyType, UID)

std::string LogPath(const TempFolder &folder)
{
    return (folder / "Modify.dm").string();
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves just this helper, so the
// calling test still runs on.
void MakeLog(const TempFolder &folder, const Rows &rows)
{
    std::string dm = LogPath(folder);
    ASSERT_EQ(DMDBCreate(dm.c_str(), ModifyTableField, 2), 0);
    DMCS *log = DMDBOpen(dm.c_str());
    ASSERT_NE(log, nullptr);
    // The pair is copied, which gives plain 4-byte variables whose addresses can go to DMWrite.
    // The append comes first because the two writes fill the row it made, with no seek between.
    for (auto [type, uid] : rows) {
        ASSERT_GE(DMAppend(log), 0);
        ASSERT_GE(DMWrite(log, 0, &type, 4), 0);
        ASSERT_GE(DMWrite(log, 1, &uid, 4), 0);
        ASSERT_GE(DMFlush(log), 0);
    }
    ASSERT_EQ(DMDBClose(log), 0);
}

// The rows of the log in a fixed order (a deletion may reorder them).
Rows LogRows(const TempFolder &folder)
{
    Rows rows;
    std::string dm = LogPath(folder);
    DMCS *log = DMDBOpen(dm.c_str());
    EXPECT_NE(log, nullptr);
    // An ASSERT cannot be used in a function that returns a value. The EXPECT above has already
    // marked the test as failed, so an empty result cannot pass for an empty log.
    if (!log)
        return rows;
    for (long i = 0; i < DMGetRecordCount(log); ++i) {
        ModifyEntry entry{};
        EXPECT_EQ(DMSeek(log, i, DMSEEK_SET), i);
        EXPECT_GE(ReadModifyEntry(log, entry), 0);
        rows.emplace_back(entry.ModifyType, entry.UID);
    }
    DMDBClose(log);
    // Callers must give their expected rows in the same order: by ModifyType first, then by UID.
    std::sort(rows.begin(), rows.end());
    return rows;
}

Rows Sorted(Rows rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

using LogCall = int (*)(const std::filesystem::path &, uint32_t);

struct FoldCase {
    const char *what;
    LogCall call;
    Rows before;  // rows of id 5 beside the rows of other ids
    // 1 when the call accepts the change, even if the row stays as it was (editing a NEW row); 0
    // when it refuses, and then the rows are unchanged.
    int result;
    Rows after;
};

const uint32_t kId = 5;
// One row of each kind under other ids, one of them with the top bit set. They must survive every
// case, which shows that a call touches rows of its own id alone.
const Rows kOthers = {{EDITED_TABLE, 7}, {NEW_TABLE, 0x80000001u}, {DELETED_TABLE, 9}};

void PrintTo(const FoldCase &c, std::ostream *os)
{
    *os << c.what;
}

class FoldingRule : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldingRule, FoldsTheChangeIntoTheRow)
{
    const FoldCase &c = GetParam();
    TempFolder folder;
    Rows before = kOthers;
    before.insert(before.end(), c.before.begin(), c.before.end());
    MakeLog(folder, before);

    EXPECT_EQ(c.call(folder.path(), kId), c.result) << c.what;

    Rows after = kOthers;
    after.insert(after.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(LogRows(folder), Sorted(after)) << c.what;
    // The index file must be gone after the call, whether it returned 1 or 0.
    EXPECT_FALSE(std::filesystem::exists(folder / "Modify.ndx")) << c.what;
}

const Rows kNone = {};
const Rows kNew = {{NEW_TABLE, kId}};
const Rows kEdited = {{EDITED_TABLE, kId}};
const Rows kDeleted = {{DELETED_TABLE, kId}};
const Rows kSeveral = {{EDITED_TABLE, kId}, {NEW_TABLE, kId}};

// A new record is accepted only if its id has no row. An edit adds a row or leaves a NEW or EDITED
// one standing. A deletion removes a NEW row, turns EDITED into DELETED and adds a DELETED row
// where there was none. A DELETED row refuses all three calls, and so does an id with several
// rows.
INSTANTIATE_TEST_SUITE_P(
    Table, FoldingRule,
    testing::Values(FoldCase{"new, no row", LogNewRecord, kNone, 1, kNew},
                    FoldCase{"new, NEW", LogNewRecord, kNew, 0, kNew},
                    FoldCase{"new, EDITED", LogNewRecord, kEdited, 0, kEdited},
                    FoldCase{"new, DELETED", LogNewRecord, kDeleted, 0, kDeleted},
                    FoldCase{"new, several rows", LogNewRecord, kSeveral, 0, kSeveral},
                    FoldCase{"edited, no row", LogEditedRecord, kNone, 1, kEdited},
                    FoldCase{"edited, NEW stays new", LogEditedRecord, kNew, 1, kNew},
                    FoldCase{"edited, EDITED", LogEditedRecord, kEdited, 1, kEdited},
                    FoldCase{"edited, DELETED", LogEditedRecord, kDeleted, 0, kDeleted},
                    FoldCase{"edited, several rows", LogEditedRecord, kSeveral, 0, kSeveral},
                    FoldCase{"deleted, no row", LogDeletedRecord, kNone, 1, kDeleted},
                    FoldCase{"deleted, NEW row removed", LogDeletedRecord, kNew, 1, kNone},
                    FoldCase{"deleted, EDITED becomes DELETED", LogDeletedRecord, kEdited, 1, kDeleted},
                    FoldCase{"deleted, DELETED", LogDeletedRecord, kDeleted, 0, kDeleted},
                    FoldCase{"deleted, several rows", LogDeletedRecord, kSeveral, 0, kSeveral}));

// The first call has to create the log itself. The edit leaves the row NEW, so the deletion
// removes it, and the log files stay behind with no rows. The id has its top bit set and must come
// back unchanged.
TEST(ChangeLog, NewEditDeleteInEmptyFolderLeavesNoRow)
{
    TempFolder folder;
    EXPECT_EQ(LogNewRecord(folder.path(), 0x80000001u), 1);
    EXPECT_EQ(LogEditedRecord(folder.path(), 0x80000001u), 1);
    EXPECT_EQ(LogRows(folder), (Rows{{NEW_TABLE, 0x80000001u}}));
    EXPECT_EQ(LogDeletedRecord(folder.path(), 0x80000001u), 1);

    EXPECT_TRUE(LogRows(folder).empty());
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"Modify.dat", "Modify.dm"}));
}

TEST(ChangeLog, EditTwiceThenDelete)
{
    TempFolder folder;
    EXPECT_EQ(LogEditedRecord(folder.path(), 12), 1);
    EXPECT_EQ(LogEditedRecord(folder.path(), 12), 1);
    EXPECT_EQ(LogRows(folder), (Rows{{EDITED_TABLE, 12}}));
    EXPECT_EQ(LogDeletedRecord(folder.path(), 12), 1);
    EXPECT_EQ(LogRows(folder), (Rows{{DELETED_TABLE, 12}}));
    EXPECT_EQ(LogDeletedRecord(folder.path(), 12), 0);
    EXPECT_EQ(LogRows(folder), (Rows{{DELETED_TABLE, 12}}));
}

TEST(ChangeLog, RemovingANewRowPacksTheLog)
{
    TempFolder folder;
    // Rows deleted earlier without a pack leave more than a whole cluster of
    // dead space inside the block of the row before them.
    Rows rows = {{EDITED_TABLE, 7}};
    for (uint32_t uid = 1000; uid < 2000; ++uid)
        rows.emplace_back(EDITED_TABLE, uid);
    // This is the last of 1002 rows, and the one that the call under test must remove.
    rows.emplace_back(NEW_TABLE, kId);
    MakeLog(folder, rows);
    std::string dm = LogPath(folder);
    DMCS *log = DMDBOpen(dm.c_str());
    ASSERT_NE(log, nullptr);
    // Deleting at position 1 keeps the row of id 7 at position 0. After 1000 rounds two rows are
    // left, the second being the NEW row of kId.
    while (DMGetRecordCount(log) > 2) {
        ASSERT_GE(DMSeek(log, 1, DMSEEK_SET), 0);
        ASSERT_EQ(DMDelete(log), 0);
    }
    ASSERT_EQ(DMDBClose(log), 0);
    // Measured after the close and before the call, so that the difference is the work of
    // LogDeletedRecord.
    auto unpacked = std::filesystem::file_size(folder / "Modify.dat");

    EXPECT_EQ(LogDeletedRecord(folder.path(), kId), 1);
    EXPECT_EQ(LogRows(folder), (Rows{{EDITED_TABLE, 7}}));
    // The file must shrink by at least 8192 bytes. Adding on the left avoids an unsigned
    // subtraction that would wrap if the file had grown.
    EXPECT_LE(std::filesystem::file_size(folder / "Modify.dat") + 8192, unpacked);
}

TEST(ChangeLog, StaleIndexOfAnInterruptedCallIsReplaced)
{
    TempFolder folder;
    MakeLog(folder, {{NEW_TABLE, 3}});
    WriteBytes(folder / "Modify.ndx", {'N', 'X', 1, 2, 3});
    // The answer 0 shows that the row of id 3 was found in spite of the leftover index; id 4 then
    // has no row and is added.
    EXPECT_EQ(LogNewRecord(folder.path(), 3), 0);
    EXPECT_EQ(LogNewRecord(folder.path(), 4), 1);
    EXPECT_EQ(LogRows(folder), (Rows{{NEW_TABLE, 3}, {NEW_TABLE, 4}}));
    EXPECT_FALSE(std::filesystem::exists(folder / "Modify.ndx"));
}

// A log is created inside an existing folder, but the folder itself is not: each call gives 0 and
// "Note" does not appear.
TEST(ChangeLog, RefusesWhenTheLogCannotBeCreated)
{
    TempFolder folder;
    std::filesystem::path missing = folder / "Note";
    EXPECT_EQ(LogNewRecord(missing, 1), 0);
    EXPECT_EQ(LogEditedRecord(missing, 1), 0);
    EXPECT_EQ(LogDeletedRecord(missing, 1), 0);
    EXPECT_TRUE(FolderEntries(folder.path()).empty());
}

// A log that exists but cannot be opened is not replaced by a fresh one, although a call in an
// empty folder does create a log.
TEST(ChangeLog, RefusesDamagedLogAndLeavesItAsItWas)
{
    TempFolder folder;
    const std::vector<uint8_t> damaged = {'X', 'Y', 0, 2, 0, 0, 0, 0};
    WriteBytes(folder / "Modify.dm", damaged);
    WriteBytes(folder / "Modify.dat", {});
    EXPECT_EQ(LogNewRecord(folder.path(), 1), 0);
    EXPECT_EQ(LogEditedRecord(folder.path(), 1), 0);
    EXPECT_EQ(LogDeletedRecord(folder.path(), 1), 0);
    EXPECT_EQ(ReadBytes(folder / "Modify.dm"), damaged);
    EXPECT_FALSE(std::filesystem::exists(folder / "Modify.ndx"));
}

}  // namespace
