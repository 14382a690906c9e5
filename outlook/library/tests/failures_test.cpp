// Failures of the store and of the sync folder's tables through the exports:
// told apart from what the rules leave alone for a caller that asks, the
// same 0 as ever for one that does not, and nothing left half made.
#include "outlook/library/tests/support/AddressRecords.h"
#include "outlook/library/tests/support/MirelleTest.h"
#include "outlook/model/Application.h"
#include "outlook/model/ContactItem.h"
#include "outlook/model/Item.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/NoteItem.h"
#include "platform/byteorder.h"
#include "testsupport/FileBytes.h"
#include "testsupport/HandheldUnits.h"

#include <set>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFirst = 0x80000001;
constexpr uint32_t kApart = MIRELLE_FAILURES_APART;

// A table of the tests: where its items and its rows lie, and a record of
// it whose text (a note's body, a contact's last name) is the test's.
struct Table {
    const char *name;
    uint16_t number;
    const char *storeFolder;
    const char *tableFolder;
    Bytes (*record)(uint32_t id, const std::string &text);
};

Bytes NoteOf(uint32_t id, const std::string &text)
{
    return NoteRecord(id, text, 2);
}

Bytes ContactOf(uint32_t id, const std::string &text)
{
    return AddressRecord(id, {{ADDR_LASTNAME, text}});
}

const Table kNotes = {"notes", 1, "notes", "Note", NoteOf};
const Table kContacts = {"contacts", 6, "contacts", "Address", ContactOf};

// A schedule record, 9:00 to 10:00 on 2002-05-14 and no reminder, repeated
// daily until the last day given (years after 1970, month from 0, day).
Bytes DailyUntil(uint32_t id, uint8_t endYear, uint8_t endMonth, uint8_t endDay)
{
    const uint32_t may14 = 0x3CDFE300;
    return RecordImage()
        .Number32(id)
        .Bytes({9})
        .Bytes({0})
        .Bytes({10})
        .Bytes({0})
        .Number32(may14)
        .Bytes({0xFF})
        .Bytes({0xFF})
        .Number32(0xFFFFFFFF)
        .Bytes({1})
        .Bytes({endYear})
        .Bytes({endMonth})
        .Bytes({endDay})
        .Bytes({1})
        .Bytes({0xFF})
        .Bytes({0xFF})
        .Bytes({0xFF})
        .Text("Meet")
        .Bytes({})
        .bytes();
}

class FailuresTest : public MirelleTest {
protected:
    std::shared_ptr<Outlook::Item> Item(const std::string &entryId) const
    {
        return Outlook::Application::Create()->GetNamespace("MAPI")->GetItemFromID(entryId);
    }

    std::string TextOf(const std::string &entryId) const
    {
        std::shared_ptr<Outlook::Item> item = Item(entryId);
        if (auto note = std::dynamic_pointer_cast<Outlook::NoteItem>(item))
            return note->Body();
        if (auto contact = std::dynamic_pointer_cast<Outlook::ContactItem>(item))
            return contact->LastName();
        return "(neither a note nor a contact)";
    }

    // An edit made in Outlook.
    void SetText(const std::string &entryId, const std::string &text) const
    {
        std::shared_ptr<Outlook::Item> item = Item(entryId);
        if (auto note = std::dynamic_pointer_cast<Outlook::NoteItem>(item))
            note->SetBody(text);
        else if (auto contact = std::dynamic_pointer_cast<Outlook::ContactItem>(item))
            contact->SetLastName(text);
        item->Save();
    }

    // What a table keeps between runs: its items, its rows (none while its
    // tables are not made), its id counter (none while it is not a file).
    struct Kept {
        std::map<fs::path, std::string> items;
        std::vector<MapRowSeen> map;
        std::vector<ChangeRowSeen> changes;
        Bytes counter;
    };

    Kept KeptOf(const Table &table) const
    {
        const fs::path rows = TableFolder(table.tableFolder);
        const fs::path counter = rows / "ID.dat";
        return {FilesUnder(store / table.storeFolder), MapRows(rows).value_or(std::vector<MapRowSeen>{}),
                ChangeRows(rows).value_or(std::vector<ChangeRowSeen>{}),
                fs::is_regular_file(counter) ? ReadBytes(counter) : Bytes{}};
    }

    void ExpectKept(const Kept &before, const Table &table) const
    {
        const Kept now = KeptOf(table);
        EXPECT_EQ(now.items, before.items);
        EXPECT_EQ(now.map, before.map);
        EXPECT_EQ(now.changes, before.changes);
        EXPECT_EQ(now.counter, before.counter);
    }

    // The texts of the items a table's rows name.
    std::multiset<std::string> MappedTexts(const Table &table) const
    {
        std::multiset<std::string> texts;
        for (const MapRowSeen &row : MapRows(TableFolder(table.tableFolder)).value_or(std::vector<MapRowSeen>{}))
            texts.insert(TextOf(row.entryId));
        return texts;
    }

    // No item of either table in the store, no sync folder.
    void Empty() const
    {
        fs::remove_all(SyncFolder());
        for (const Table *table : {&kNotes, &kContacts})
            for (const auto &file : fs::directory_iterator(store / table->storeFolder))
                fs::remove(file.path());
    }

    // MySyncGetFromPC's own result.
    uint8_t GetFromPCResult(uint16_t table, uint32_t kind)
    {
        uint32_t length = 0;
        const uint8_t *block = nullptr;
        return mirelle->GetFromPC(&length, &block, table, kind);
    }
};

} // namespace

// A new or an edited record whose item cannot be saved (a file where its
// folder should be, as a read-only folder or a full disk would have it)
// fails: told apart when asked, 0 otherwise, and nothing of it is kept, no
// item, no row, no id. Once the store takes it again, it goes in once.
TEST_F(FailuresTest, ARecordWhoseItemCannotBeSavedFailsAndLeavesNothingBehind)
{
    for (const Table *table : {&kNotes, &kContacts}) {
        for (uint32_t kind : {3u, 2u}) {
            SCOPED_TRACE(testing::Message() << table->name << ", kind " << kind);
            Empty();
            std::string mapped;
            if (kind == 2) {
                mapped = MappedItem(table->number, table->tableFolder, table->record(0x10, "old"));
                ASSERT_FALSE(mapped.empty());
            }
            const Kept before = KeptOf(*table);
            ASSERT_EQ(Start("Wei"), 0);
            {
                const FileInPlaceOf refused(store / table->storeFolder);
                EXPECT_EQ(SetToPC(table->number, kind | kApart, table->record(0x10, "new")), MIRELLE_FAILED);
                EXPECT_EQ(SetToPC(table->number, kind, table->record(0x10, "new")), 0)
                    << "a caller that knows only 1 and 0 gets 0 as before";
            }
            End();
            ExpectKept(before, *table);

            ASSERT_EQ(Start("Wei"), 0);
            EXPECT_EQ(SetToPC(table->number, kind | kApart, table->record(0x10, "new")), 1);
            End();
            const std::vector<MapRowSeen> rows =
                MapRows(TableFolder(table->tableFolder)).value_or(std::vector<MapRowSeen>{});
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].id, 0x10u);
            if (kind == 2) {
                EXPECT_EQ(rows[0].entryId, mapped) << "the edit reaches the item it was made on";
            }
            EXPECT_EQ(TextOf(rows[0].entryId), "new");
            EXPECT_EQ(FilesUnder(store / table->storeFolder).size(), 1u);
        }
    }
}

// A record changed on both sides keeps both versions under a fresh id. An id
// counter that cannot be written (a folder where ID.dat should be) fails the
// record before any item is made or changed; once it can be, both versions
// are kept as ever.
TEST_F(FailuresTest, AFreshIdThatCannotBeWrittenLeavesNoItemBehind)
{
    for (const Table *table : {&kNotes, &kContacts}) {
        SCOPED_TRACE(table->name);
        Empty();
        const std::string entryId = MappedItem(table->number, table->tableFolder, table->record(0x10, "old"));
        ASSERT_FALSE(entryId.empty());
        SetText(entryId, "outlook");
        ASSERT_TRUE(AddChangeRow(TableFolder(table->tableFolder), 0x10, 2));
        const fs::path counter = TableFolder(table->tableFolder) / "ID.dat";
        fs::remove(counter);
        fs::create_directories(counter / "in the way");
        const Kept before = KeptOf(*table);

        ASSERT_EQ(Start("Wei"), 0);
        EXPECT_EQ(SetToPC(table->number, 2 | kApart, table->record(0x10, "handheld")), MIRELLE_FAILED);
        End();
        ExpectKept(before, *table);
        EXPECT_EQ(TextOf(entryId), "outlook");

        fs::remove_all(counter);
        ASSERT_EQ(Start("Wei"), 0);
        EXPECT_EQ(SetToPC(table->number, 2 | kApart, table->record(0x10, "handheld")), 1);
        End();
        EXPECT_EQ(MappedTexts(*table), (std::multiset<std::string>{"handheld", "outlook"}));
        EXPECT_EQ(FilesUnder(store / table->storeFolder).size(), 2u);
    }
}

// The PC's side of a table whose rows cannot be opened (a file where the
// table's folder should be): every get-from-PC and get-OK fails, told apart
// from nothing to send when asked; the rows stay for when they can be.
TEST_F(FailuresTest, ThePCsSideOfATableThatCannotBeOpenedFails)
{
    NewNote("waiting");
    ASSERT_EQ(Start("bob"), 1);
    {
        const FileInPlaceOf refused(TableFolder("Note"));
        for (uint32_t kind : {1u, 2u, 3u}) {
            SCOPED_TRACE(kind);
            EXPECT_EQ(GetFromPCResult(1, kind | kApart), MIRELLE_FAILED);
            EXPECT_EQ(GetFromPCResult(1, kind), 0);
            EXPECT_EQ(mirelle->GetOK(1, kind | kApart), MIRELLE_FAILED);
            EXPECT_EQ(mirelle->GetOK(1, kind), 0);
        }
    }
    const std::optional<Bytes> record = GetFromPC(1, 3 | kApart);
    ASSERT_TRUE(record) << "the new row stayed";
    EXPECT_EQ(GetBE32(&(*record)[6]), kFirst);
    EXPECT_EQ(mirelle->GetOK(1, 3 | kApart), 1);
    EXPECT_EQ(GetFromPCResult(1, 3 | kApart), 0);
    End();
    EXPECT_EQ(ChangeRows(TableFolder("Note")), std::vector<ChangeRowSeen>{});
}

// Asked for failures apart, what the rules leave alone, and a value Outlook
// refuses, are still 0: the handheld's block is taken and the run goes on.
TEST_F(FailuresTest, WhatTheRulesLeaveAloneIsNoFailure)
{
    const Bytes note = NoteRecord(0x10, "a", 1);
    EXPECT_EQ(SetToPC(1, 3 | kApart, note), 0) << "outside a run";
    NewNote("new in Outlook");
    ASSERT_EQ(Start("bob"), 1);
    const struct {
        const char *name;
        uint16_t table;
        uint32_t kind;
        Bytes block;
    } cases[] = {
        {"no bytes", 1, 3, {}},
        {"a block shorter than a note", 1, 3, Bytes(13, 0)},
        {"a table the library does not serve", 3, 3, note},
        {"no kind", 1, 0, note},
        {"a new note whose id went to a note new in Outlook", 1, 3, NoteRecord(kFirst, "a", 1)},
        {"a repeat that ends on 31 June", 2, 3, DailyUntil(0x11, 32, 5, 31)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetToPC(c.table, c.kind | kApart, c.block), 0);
    }
    EXPECT_EQ(GetFromPCResult(1, 1 | kApart), 0) << "nothing deleted";
    EXPECT_EQ(GetFromPCResult(1, 2 | kApart), 0) << "nothing edited";
    EXPECT_EQ(GetFromPCResult(3, 3 | kApart), 0) << "a table the library does not serve";
    EXPECT_EQ(SetToPC(2, 3 | kApart, DailyUntil(0x12, 32, 5, 30)), 1) << "a repeat that ends on a day";
    End();
    EXPECT_EQ(ChangeRows(TableFolder("Note")), (std::vector<ChangeRowSeen>{{kFirst, 3}}));
    EXPECT_EQ(CalendarEntryIDs().size(), 1u);
}
