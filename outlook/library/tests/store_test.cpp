// The sync store of the four tables through the exports: what each table's
// module chooses (items that count, index style, start scan without an id
// map, the counter send-all writes, deletions of ids new in Outlook) and
// the rule that gives fresh ids.
#include "outlook/library/tests/support/MirelleTest.h"

#include "Pim/Data/DMSession.h"
#include "platform/byteorder.h"
#include "testsupport/FileBytes.h"

#include <map>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFirst = 0x80000001;

struct Table {
    uint16_t number;
    const char *folder;
};
const Table kTables[] = {{1, "Note"}, {2, "Schedule"}, {4, "Todo"}, {6, "Address"}};

const char kEvent[] = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:e1\r\n"
                      "DTSTAMP:20020101T000000Z\r\nDTSTART:20020514T100000\r\nDTEND:20020514T110000\r\n"
                      "SUMMARY:Meet\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
const char kGroupCard[] = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Team\r\nN:Team;;;;\r\n"
                          "X-ADDRESSBOOKSERVER-KIND:group\r\nEND:VCARD\r\n";

class StoreTest : public MirelleTest {
protected:
    // One item that counts in each folder, and a distribution list among
    // the contacts; the EntryID of each table's item.
    std::map<uint16_t, std::string> OneItemEach()
    {
        std::map<uint16_t, std::string> entryIds;
        entryIds[1] = NewNote("note");
        WriteFile(store / "calendar" / "E1.ics", kEvent);
        entryIds[2] = "E1";
        EXPECT_EQ(RunOutlookStore({"new", "task", "Subject=task"}, folders.path()), 0);
        entryIds[4] = fs::directory_iterator(store / "tasks")->path().stem().string();
        WriteFile(store / "contacts" / "G1.vcf", kGroupCard);
        EXPECT_EQ(RunOutlookStore({"new", "contact", "LastName=Li"}, folders.path()), 0);
        for (const auto &entry : fs::directory_iterator(store / "contacts"))
            if (entry.path().stem() != "G1")
                entryIds[6] = entry.path().stem().string();
        return entryIds;
    }

    bool Exists(const char *table, const char *file) const { return fs::exists(TableFolder(table) / file); }

    // Files the turns use for the rebuilt indexes while they run.
    bool TurnIndexesLeft() const
    {
        for (const Table &table : kTables)
            for (const char *file : {"TurnMap.ndx", "TurnPDAID.ndx", "TurnModify.ndx"})
                if (Exists(table.folder, file))
                    return true;
        return false;
    }

    // How many change rows of a kind ModifyTable.ndx finds, when it is
    // keyed on Modify; nothing when it cannot be opened.
    std::optional<int> KindsInChangeIndex(const char *table, uint16_t kind) const
    {
        const fs::path folder = TableFolder(table);
        DMInitial();
        DMCS *changes = DMDBOpenWithNDX((folder / "ModifyTable.dm").c_str(), (folder / "ModifyTable.ndx").c_str());
        if (!changes)
            return std::nullopt;
        const int count = DMSearchCount(changes, &kind, sizeof kind);
        DMDBClose(changes);
        DMTerminate();
        return count;
    }
};

} // namespace

TEST_F(StoreTest, OnlyNotesAndTheCalendarAreScannedWithoutAnIdMap)
{
    const std::map<uint16_t, std::string> entryIds = OneItemEach();
    ASSERT_EQ(Start("Wei"), 0);
    End();
    for (uint16_t table : {1, 2}) {
        const char *folder = table == 1 ? "Note" : "Schedule";
        SCOPED_TRACE(folder);
        EXPECT_EQ(MapRows(TableFolder(folder)), (std::vector<MapRowSeen>{{kFirst, entryIds.at(table), 1}}));
        EXPECT_EQ(ChangeRows(TableFolder(folder)), (std::vector<ChangeRowSeen>{{kFirst, 3}}));
    }
    for (const char *folder : {"Todo", "Address"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(Exists(folder, "MapID.dm"));
        EXPECT_FALSE(Exists(folder, "ModifyTable.dm"));
        EXPECT_FALSE(Exists(folder, "ID.dat"));
    }
}

TEST_F(StoreTest, SendAllMapsTheItemsThatCountAndTheDeletionOfANewIdFollowsTheTable)
{
    const std::map<uint16_t, std::string> entryIds = OneItemEach();
    ASSERT_EQ(Start("bob"), 1);
    for (const Table &table : kTables)
        EXPECT_EQ(SetToPC(table.number, 1, DeletedIDs(table.number, {kFirst})), 1) << table.folder;
    End();
    for (const Table &table : kTables) {
        SCOPED_TRACE(table.folder);
        EXPECT_EQ(ReadBytes(TableFolder(table.folder) / "ID.dat"),
                  (table.number == 6 ? Bytes{0x01, 0x00, 0x00, 0x80} : Bytes{0x02, 0x00, 0x00, 0x80}));
        // The contacts leave an id new in Outlook alone; the others send the
        // item back as new under a fresh id.
        const uint32_t id = table.number == 6 ? kFirst : kFirst + 1;
        EXPECT_EQ(MapRows(TableFolder(table.folder)),
                  (std::vector<MapRowSeen>{{id, entryIds.at(table.number), 1}}));
        EXPECT_EQ(ChangeRows(TableFolder(table.folder)), (std::vector<ChangeRowSeen>{{id, 3}}));
    }
}

TEST_F(StoreTest, IndexFilesAreLeftAsEachStyleLeavesThem)
{
    OneItemEach();
    ASSERT_EQ(Start("bob"), 1);
    for (const Table &table : kTables)
        ASSERT_EQ(SetToPC(table.number, 1, DeletedIDs(table.number, {0x42})), 1);
    End();
    EXPECT_FALSE(TurnIndexesLeft());
    for (const char *kept : {"Note", "Schedule"}) {
        SCOPED_TRACE(kept);
        for (const char *file : {"Map.ndx", "PDAID.ndx", "Modify.ndx"})
            EXPECT_TRUE(Exists(kept, file)) << file;
        EXPECT_FALSE(Exists(kept, "ModifyTable.ndx"));
    }
    for (const char *rebuilt : {"Todo", "Address"}) {
        SCOPED_TRACE(rebuilt);
        for (const char *file : {"Map.ndx", "ModifyTable.ndx", "PDAID.ndx", "Modify.ndx"})
            EXPECT_FALSE(Exists(rebuilt, file)) << file << ": set-to-PC of deletions leaves none";
    }

    ASSERT_EQ(Start("Wei"), 0);  // the start scans now run for every table
    ASSERT_TRUE(GetFromPC(6, 1) == std::nullopt);
    ASSERT_EQ(mirelle->GetOK(4, 1), 1);
    End();
    EXPECT_FALSE(TurnIndexesLeft());
    EXPECT_TRUE(Exists("Address", "Map.ndx"));
    EXPECT_EQ(KindsInChangeIndex("Address", 3), 1) << "get-from-PC leaves it keyed on Modify";
    EXPECT_TRUE(Exists("Todo", "Map.ndx")) << "the start scan left it, and get-OK keeps it";
    EXPECT_EQ(KindsInChangeIndex("Todo", 3), 1) << "get-OK leaves it keyed on Modify";
}

TEST_F(StoreTest, ALostCounterNeverGivesAnIdTwice)
{
    const std::string a = NewNote("a"), b = NewNote("b"), c = NewNote("c");
    ASSERT_EQ(Start("bob"), 1);
    End();
    ASSERT_EQ(ReadBytes(TableFolder("Note") / "ID.dat"), (Bytes{0x03, 0x00, 0x00, 0x80}));

    // The counter gone, and the highest mapped id now only in a deleted row.
    fs::remove(TableFolder("Note") / "ID.dat");
    DeleteItem(c);
    const std::string d = NewNote("d");
    ASSERT_EQ(Start("Wei"), 0);
    End();
    EXPECT_EQ(MapRows(TableFolder("Note")),
              (std::vector<MapRowSeen>{{kFirst, a, 1}, {kFirst + 1, b, 1}, {kFirst + 3, d, 1}}));
    EXPECT_EQ(ReadBytes(TableFolder("Note") / "ID.dat"), (Bytes{0x04, 0x00, 0x00, 0x80}));

    // A counter without bit 31, or a short one, counts as none.
    struct Case {
        Bytes counter;
        uint32_t next;
    };
    const Case cases[] = {{{0x05, 0x00, 0x00, 0x00}, kFirst + 4}, {{0x09, 0x00}, kFirst + 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.counter.size());
        WriteBytes(TableFolder("Note") / "ID.dat", c.counter);
        const std::string next = NewNote("next");
        ASSERT_EQ(Start("Wei"), 0);
        End();
        const std::vector<MapRowSeen> rows = MapRows(TableFolder("Note")).value_or(std::vector<MapRowSeen>{});
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back(), (MapRowSeen{c.next, next, 1}));
        EXPECT_EQ(GetLE32(ReadBytes(TableFolder("Note") / "ID.dat").data()), c.next);
    }
}

// Another program leaves a mapped item's file as the store cannot read it:
// the item is not gone, so no deletion goes to the handheld; once the file
// reads again, the item keeps its id.
TEST_F(StoreTest, AnItemWhoseFileCannotBeReadIsKeptNotDeleted)
{
    const std::map<uint16_t, std::string> entryIds = OneItemEach();
    ASSERT_EQ(Start("bob"), 1);
    End();
    std::map<uint16_t, std::vector<MapRowSeen>> maps;
    std::map<uint16_t, std::vector<ChangeRowSeen>> changes;
    std::map<uint16_t, std::pair<fs::path, std::string>> files;
    for (const Table &table : kTables) {
        maps[table.number] = MapRows(TableFolder(table.folder)).value();
        changes[table.number] = ChangeRows(TableFolder(table.folder)).value();
        for (const char *folder : {"notes", "calendar", "tasks", "contacts"})
            for (const auto &entry : fs::directory_iterator(store / folder))
                if (entry.path().stem() == entryIds.at(table.number))
                    files[table.number] = {entry.path(), ReadFile(entry.path())};
        ASSERT_FALSE(files[table.number].first.empty()) << table.folder;
        WriteFile(files[table.number].first, "no item at all\r\n");
    }

    for (const bool readable : {false, true}) {
        SCOPED_TRACE(readable ? "read again" : "unreadable");
        ASSERT_EQ(Start("Wei"), 0);
        End();
        for (const Table &table : kTables) {
            SCOPED_TRACE(table.folder);
            EXPECT_EQ(MapRows(TableFolder(table.folder)), maps[table.number]);
            EXPECT_EQ(ChangeRows(TableFolder(table.folder)), changes[table.number]);
            WriteFile(files[table.number].first, files[table.number].second);
        }
    }
}
