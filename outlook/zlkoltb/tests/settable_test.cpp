// SetTable of libZLKOLTB.so, called as the add-in calls it, on the tables a
// first sync of the Outlook sync library left.
#include "outlook/zlkoltb/tests/support/SyncedStoreTest.h"

#include "platform/suitelibrary.h"
#include "testsupport/FileBytes.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace {

using SetTableFunction = void (*)(int32_t table, int32_t kind, const char *entryId);

// Calls the exported function directly in the test's process, with no host or add-in between, so a
// changed table or a line on standard error comes straight from the call just made. Each test
// starts from two notes and two contacts that are already mapped.
class SetTableTest : public SyncedStoreTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setTable) << zlkoltb.Error();
        SyncItems(2, 2);
    }

    // Declared before setTable, whose initializer needs the library loaded; it also outlives the
    // pointer into it.
    SuiteLibrary zlkoltb{"ZLKOLTB"};
    SetTableFunction setTable = zlkoltb.Export<SetTableFunction>("SetTable");
};

// The capture works on the process's standard error itself, so it catches what the library prints
// with fprintf. Captures cannot be nested.
std::string Captured(const std::function<void()> &action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST_F(SetTableTest, EditsOfAMappedItemLeaveOneEditedRowAndNoIndexFile)
{
    const uint32_t contact = MappedID("Address", contacts[1]);
    const uint32_t note = MappedID("Note", notes[0]);
    ASSERT_NE(contact, 0u);
    ASSERT_NE(note, 0u);
    // Index files the readers left: every reader must build them anew.
    for (const char *index : {"ModifyTable.ndx", "PDAID.ndx", "Modify.ndx"})
        std::ofstream(TableFolder("Note") / index) << "stale";
    // The second call of each pair finds the PDAID in the table and returns without adding a row.
    setTable(6, 2, contacts[1].c_str());
    setTable(6, 2, contacts[1].c_str());
    setTable(1, 2, notes[0].c_str());
    setTable(1, 2, notes[0].c_str());
    EXPECT_EQ(Changes("Address"), (std::vector<ChangeRowSeen>{{contact, 2}}));
    EXPECT_EQ(Changes("Note"), (std::vector<ChangeRowSeen>{{note, 2}}));
    for (const char *index : {"ModifyTable.ndx", "PDAID.ndx", "Modify.ndx"})
        EXPECT_FALSE(std::filesystem::exists(TableFolder("Note") / index)) << index;
}

TEST_F(SetTableTest, AnItemThatHasARowAlreadyGetsNoSecond)
{
    const uint32_t note = MappedID("Note", notes[1]);
    ASSERT_TRUE(AddChangeRow(TableFolder("Note"), note, 3));
    // NoteEdited compares the PDAID alone, so a row of kind 3 blocks the new one and keeps its
    // kind.
    setTable(1, 2, notes[1].c_str());
    EXPECT_EQ(Changes("Note"), (std::vector<ChangeRowSeen>{{note, 3}}));
}

TEST_F(SetTableTest, OtherKindsTablesAndEntryIDsChangeNothing)
{
    const std::string mapped = notes[0];
    const std::string storePart = mapped.substr(0, 16);  // what every EntryID of the store shares
    const std::string overlong(256, 'A');
    // The cases hold bare pointers, so the strings above must be named variables that outlive the
    // loop. Some cases end at SetTable's own checks, such as a wrong kind or a null EntryID;
    // others, such as "not-mapped", get as far as the walk through the map and match no row.
    const struct {
        int32_t table;
        int32_t kind;
        const char *entryId;
    } cases[] = {
        {1, 1, mapped.c_str()},
        {1, 3, mapped.c_str()},
        {1, 0, mapped.c_str()},
        {3, 2, mapped.c_str()},
        {5, 2, mapped.c_str()},
        {0, 2, mapped.c_str()},
        {-1, 2, mapped.c_str()},
        {65536 + 1, 2, mapped.c_str()},  // no table, though its low 16 bits are the notes'
        {1, 2, nullptr},
        {1, 2, ""},
        {1, 2, overlong.c_str()},
        {1, 2, "not-mapped"},
        {1, 2, storePart.c_str()},
        {6, 2, mapped.c_str()},                // a note's EntryID in the address table
    };
    // Taken once for the whole loop, so a case that writes makes the later ones fail too; the
    // first failure printed is the one to look at.
    const std::string before = ChangeTableBytes("Note");
    for (const auto &one : cases) {
        setTable(one.table, one.kind, one.entryId);
        EXPECT_EQ(ChangeTableBytes("Note"), before) << one.table << " " << one.kind << " " << (one.entryId ? one.entryId : "null");
        EXPECT_TRUE(Changes("Address").empty()) << one.table << " " << one.kind;
    }
}

TEST_F(SetTableTest, WhileAnotherProcessHoldsTheRunLockTheReportIsDropped)
{
    {
        // The inner block ends the holder's life, which frees the lock for the call after it.
        RunLockHolder holder;
        ASSERT_TRUE(holder.Held());
        const std::string before = ChangeTableBytes("Note");
        const std::string errors = Captured([&] { setTable(1, 2, notes[0].c_str()); });
        EXPECT_EQ(ChangeTableBytes("Note"), before);
        EXPECT_EQ(errors, "") << "dropped silently";
    }
    // The same call now leaves a row, which shows that only the lock stood in its way.
    setTable(1, 2, notes[0].c_str());
    EXPECT_EQ(Changes("Note"), (std::vector<ChangeRowSeen>{{MappedID("Note", notes[0]), 2}}));
}

TEST_F(SetTableTest, DuringARunOfTheSyncLibraryTheReportIsDropped)
{
    ASSERT_EQ(Start("Wei"), 0);
    const std::string before = ChangeTableBytes("Note");
    // The lock is held by a run in this very process, and SetTable must still fail to take it.
    setTable(1, 2, notes[0].c_str());
    EXPECT_EQ(ChangeTableBytes("Note"), before);
    End();
    setTable(1, 2, notes[0].c_str());
    EXPECT_EQ(Changes("Note").size(), 1u);
}

TEST_F(SetTableTest, AnUnreadableMapDropsTheReportWithALine)
{
    const std::filesystem::path map = TableFolder("Note") / "MapID.dm";
    // With the map unreadable, MappedID throws before the change table is opened, and SetTable
    // turns the exception into its one line.
    WriteBytes(map, RandomBytes(700, 7));
    const std::string before = ChangeTableBytes("Note");
    const std::string errors = Captured([&] { setTable(1, 2, notes[0].c_str()); });
    EXPECT_NE(errors.find("ZLKOLTB: cannot read " + map.string()), std::string::npos) << errors;
    EXPECT_NE(errors.find("the edit of " + notes[0] + " is not noted"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(ChangeTableBytes("Note"), before);
}

TEST_F(SetTableTest, ATableNeverSyncedIsLeftAlone)
{
    // With the folder gone there is no map file, so SetTable returns before it opens, and could
    // create, a change table.
    std::filesystem::remove_all(TableFolder("Todo"));
    setTable(4, 2, "some-task");
    EXPECT_FALSE(std::filesystem::exists(TableFolder("Todo")));
}
