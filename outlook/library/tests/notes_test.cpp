// The notes table through the exports: notes to the handheld and back, the
// handheld's edits and deletions against what changed in Outlook, and
// blocks that are not notes.
#include "outlook/library/tests/support/MirelleTest.h"

#include "platform/byteorder.h"
#include "testsupport/FileBytes.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// Drives the notes table, number 1, through the library's exports. A test prepares notes in the
// store, starts a run, exchanges blocks with SetToPC, GetFromPC and GetOK, ends the run and then
// compares the notes, the map rows (id, item, group) and the change rows left on disk. The kinds
// are 1 for deleted, 2 for edited and 3 for new, both in the calls and in the change rows. Notes
// that come from Outlook get fresh ids counting up from kFirst.
constexpr uint32_t kFirst = 0x80000001;

class NotesTest : public MirelleTest {
protected:
    fs::path Notes() const { return TableFolder("Note"); }

    // The note a map row of the table names.
    std::optional<MapRowSeen> MapRowOf(uint32_t id) const
    {
        // Tables that are not made yet count as having no rows.
        for (const MapRowSeen &row : MapRows(Notes()).value_or(std::vector<MapRowSeen>{}))
            if (row.id == id)
                return row;
        return std::nullopt;
    }

    // A run in which the handheld gave the note id (a full start on an
    // otherwise empty table), left mapped and acknowledged.
    std::string MappedNote(uint32_t id, const std::string &text, uint16_t group)
    {
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. A failed
        // run therefore shows up as an empty entry id.
        EXPECT_EQ(Start("bob"), 1);
        EXPECT_EQ(SetToPC(1, 3, NoteRecord(id, text, group)), 1);
        End();
        const std::optional<MapRowSeen> row = MapRowOf(id);
        return row ? row->entryId : std::string();
    }

    // The :: is needed: inside the class the plain name would find this method and not the helper.
    void AddChangeRow(uint32_t id, uint16_t kind) { ASSERT_TRUE(::AddChangeRow(Notes(), id, kind)); }
};

} // namespace

TEST_F(NotesTest, ANoteGoesToTheHandheldAndOneComesBack)
{
    NewNote("ab\r\ncd");
    ASSERT_EQ(Start("bob"), 1);
    // Three big-endian lengths come first: id 4, text 6, category 2. Then follow the id, the text
    // with its closing zero and the category. CR LF goes out as a single LF, so "ab", LF, "cd" and
    // the zero make 6 bytes.
    EXPECT_EQ(GetFromPC(1, 3), (Bytes{0x00, 0x04, 0x00, 0x06, 0x00, 0x02, 0x80, 0x00, 0x00, 0x01, 0x61, 0x62, 0x0A,
                                      0x63, 0x64, 0x00, 0x00, 0x01}));
    // The acknowledgement takes the note off the list, so the next get finds nothing. A further
    // GetOK with nothing waiting still gives 1.
    EXPECT_EQ(mirelle->GetOK(1, 3), 1);
    EXPECT_EQ(GetFromPC(1, 3), std::nullopt);
    EXPECT_EQ(mirelle->GetOK(1, 3), 1);

    EXPECT_EQ(SetToPC(1, 3, Bytes(13, 0)), 0);
    // A text of length 4 (a, LF, b, zero) under id 0x10 with category 5; the LF becomes CR LF
    // again in Outlook.
    EXPECT_EQ(SetToPC(1, 3, {0x00, 0x04, 0x00, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00, 0x10, 0x61, 0x0A, 0x62, 0x00,
                             0x00, 0x05}),
              1);
    End();

    const std::optional<MapRowSeen> row = MapRowOf(0x10);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->group, std::optional<uint16_t>(5));
    EXPECT_EQ(NoteBody(row->entryId), "a\r\nb");
    // Compared with an empty vector and not with nullopt: the table has to exist and hold no rows.
    EXPECT_EQ(ChangeRows(Notes()), std::vector<ChangeRowSeen>{});
}

TEST_F(NotesTest, TheNextRunFindsWhatChangedInOutlook)
{
    const std::string first = NewNote("first");
    ASSERT_EQ(Start("bob"), 1);
    End();
    DeleteItem(first);
    const std::string added = NewNote("added");

    ASSERT_EQ(Start("Wei"), 0);
    End();
    // The first note was never fetched or acknowledged, yet its deletion is still noted under its
    // id. Its map row is gone, and the added note takes the next id instead of reusing kFirst.
    EXPECT_EQ(ChangeRows(Notes()), (std::vector<ChangeRowSeen>{{kFirst, 1}, {kFirst + 1, 3}}));
    EXPECT_EQ(MapRows(Notes()), (std::vector<MapRowSeen>{{kFirst + 1, added, 1}}));
    // The counter holds the last id given, 0x80000002, low byte first, unlike the big-endian
    // records.
    EXPECT_EQ(ReadBytes(Notes() / "ID.dat"), (Bytes{0x02, 0x00, 0x00, 0x80}));
}

TEST_F(NotesTest, DeletedNotesGoToTheHandheldAsOneBlock)
{
    const std::string a = NewNote("a"), b = NewNote("b");
    ASSERT_EQ(Start("bob"), 1);
    End();
    DeleteItem(a);
    DeleteItem(b);
    ASSERT_EQ(Start("Wei"), 0);
    const std::optional<Bytes> block = GetFromPC(1, 1);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), 32u);
    // The data starts at byte 24 and is 8 bytes long, two ids of four bytes each, which gives the
    // block size of 32.
    EXPECT_EQ(Bytes(block->begin(), block->begin() + 24),
              (Bytes{0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x20,
                     0x00, 0x01, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x08, 0x00, 0x02}));
    // Sorted first, so the check holds whichever id comes first in the block.
    std::vector<uint32_t> ids = {GetBE32(&(*block)[24]), GetBE32(&(*block)[28])};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{kFirst, kFirst + 1}));
    // One acknowledgement covers the whole block and clears both change rows.
    EXPECT_EQ(mirelle->GetOK(1, 1), 1);
    EXPECT_EQ(GetFromPC(1, 1), std::nullopt);
    End();
    EXPECT_EQ(ChangeRows(Notes()), std::vector<ChangeRowSeen>{});
}

TEST_F(NotesTest, ALongNoteIsCutToItsFieldOnACharacterBoundary)
{
    struct Case {
        std::string body;
        std::string sent;
    };
    const std::string gbk = "\xD6\xD0";  // one two-byte character
    // At most 4095 bytes of text go out before the closing zero. With 4094 letters the two-byte
    // character would end at 4096, so it is dropped whole; with 4093 it ends at 4095 and stays.
    const Case cases[] = {
        {std::string(5000, 'x'), std::string(4095, 'x')},
        {std::string(4094, 'x') + gbk, std::string(4094, 'x')},
        {std::string(4093, 'x') + gbk, std::string(4093, 'x') + gbk},
        {"abc", "abc"},
    };
    for (const Case &c : cases)
        NewNote(c.body);
    ASSERT_EQ(Start("bob"), 1);
    // Counts on the notes being sent in the order they were made.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent.size());
        const std::optional<Bytes> record = GetFromPC(1, 3);
        ASSERT_TRUE(record);
        const size_t length = c.sent.size() + 1;
        EXPECT_EQ(GetBE16(&(*record)[2]), length);
        // The 12 are the three lengths (6), the id (4) and the category (2). An odd text length
        // gets a padding byte: 4095 gives 12 + 4095 + 1 = 4108, and "abc" with its zero gives 12 +
        // 4 = 16.
        EXPECT_EQ(record->size(), 12 + length + (length & 1));
        EXPECT_EQ(std::string(record->begin() + 10, record->begin() + 10 + long(c.sent.size())), c.sent);
        EXPECT_EQ((*record)[10 + c.sent.size()], 0);
        EXPECT_EQ(mirelle->GetOK(1, 3), 1);
    }
}

TEST_F(NotesTest, AHandheldEditOverwritesTheNoteAndItsCategory)
{
    const std::string entryId = MappedNote(0x10, "old", 2);
    ASSERT_EQ(Start("Wei"), 0);
    EXPECT_EQ(SetToPC(1, 2, NoteRecord(0x10, "new\nline", 7)), 1);
    End();
    EXPECT_EQ(NoteBody(entryId), "new\r\nline");
    EXPECT_EQ(MapRows(Notes()), (std::vector<MapRowSeen>{{0x10, entryId, 7}}));
    EXPECT_EQ(NoteEntryIDs(), std::vector<std::string>{entryId});
}

TEST_F(NotesTest, AHandheldEditOfANoteDeletedInOutlookMakesItAgain)
{
    const std::string entryId = MappedNote(0x10, "old", 2);
    DeleteItem(entryId);
    ASSERT_EQ(Start("Wei"), 0);
    // The start has already noted the deletion. The edit makes a new item under the same id 0x10
    // and clears that change row, so the handheld is not told to delete what it just sent.
    EXPECT_EQ(SetToPC(1, 2, NoteRecord(0x10, "kept", 3)), 1);
    End();
    const std::vector<std::string> notes = NoteEntryIDs();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(NoteBody(notes[0]), "kept");
    EXPECT_EQ(MapRows(Notes()), (std::vector<MapRowSeen>{{0x10, notes[0], 3}}));
    EXPECT_EQ(ChangeRows(Notes()), std::vector<ChangeRowSeen>{});
}

TEST_F(NotesTest, ANoteChangedAlikeOnBothSidesIsLeftAsOne)
{
    const std::string entryId = MappedNote(0x10, "old", 2);
    // Marks the note as edited in Outlook although its text is still "old", so the handheld's
    // "old" matches it. Only the category differs, and the handheld's 4 is taken.
    AddChangeRow(0x10, 2);
    ASSERT_EQ(Start("Wei"), 0);
    EXPECT_EQ(SetToPC(1, 2, NoteRecord(0x10, "old", 4)), 1);
    End();
    EXPECT_EQ(ChangeRows(Notes()), std::vector<ChangeRowSeen>{});
    EXPECT_EQ(MapRows(Notes()), (std::vector<MapRowSeen>{{0x10, entryId, 4}}));
    EXPECT_EQ(NoteEntryIDs(), std::vector<std::string>{entryId});
}

TEST_F(NotesTest, ANoteChangedDifferentlyOnBothSidesKeepsBothVersions)
{
    for (uint16_t outlookChange : {2, 3}) {
        SCOPED_TRACE(outlookChange);
        // Each pass begins without tables or notes, so fresh ids start at kFirst again and the
        // final count of two holds.
        fs::remove_all(SyncFolder());
        for (const std::string &note : NoteEntryIDs())
            DeleteItem(note);
        const std::string entryId = MappedNote(0x10, "old", 2);
        AddChangeRow(0x10, outlookChange);
        ASSERT_EQ(Start("Wei"), 0);
        // An Outlook edit (2) lets the new record in, while a note new in Outlook (3) leaves it
        // alone with 0. The edit sent next must bring both passes to the same state; a second
        // split would show as a third note.
        EXPECT_EQ(SetToPC(1, 3, NoteRecord(0x10, "handheld", 6)), outlookChange == 2 ? 1 : 0)
            << "a new record gives way to an id new in Outlook";
        EXPECT_EQ(SetToPC(1, 2, NoteRecord(0x10, "handheld", 6)), 1);
        End();
        // The Outlook note goes back as new under a fresh id; the handheld's
        // version is a note of its own under its id.
        EXPECT_EQ(NoteBody(entryId), "old");
        EXPECT_EQ(ChangeRows(Notes()), (std::vector<ChangeRowSeen>{{kFirst, 3}}));
        const std::optional<MapRowSeen> outlook = MapRowOf(kFirst), handheld = MapRowOf(0x10);
        ASSERT_TRUE(outlook && handheld);
        EXPECT_EQ(outlook->entryId, entryId);
        EXPECT_EQ(outlook->group, std::optional<uint16_t>(2));
        EXPECT_EQ(NoteBody(handheld->entryId), "handheld");
        EXPECT_EQ(handheld->group, std::optional<uint16_t>(6));
        EXPECT_EQ(NoteEntryIDs().size(), 2u);
    }
}

TEST_F(NotesTest, TheHandheldsDeletionsMeetWhatChangedInOutlook)
{
    // 0x11 unchanged in Outlook, 0x12 deleted there, 0x13 edited there; a
    // fourth note, new in Outlook, gets the first fresh id.
    ASSERT_EQ(Start("bob"), 1);
    for (uint32_t id : {0x11, 0x12, 0x13})
        ASSERT_EQ(SetToPC(1, 3, NoteRecord(id, "note " + std::to_string(id), 2)), 1);
    End();
    // Read before the next run, which removes the row of 0x11 and moves the edited note to another
    // id.
    const std::string unchanged = MapRowOf(0x11)->entryId, edited = MapRowOf(0x13)->entryId;
    DeleteItem(MapRowOf(0x12)->entryId);
    AddChangeRow(0x13, 2);
    const std::string added = NewNote("added");

    ASSERT_EQ(Start("Wei"), 0);
    // The start gave the added note kFirst. 0x11 is deleted, 0x12 is already gone and 0x99 is
    // unknown. The edited note and the added one outlive the deletion of their ids: they move to
    // kFirst + 1 and kFirst + 2 and wait as new.
    EXPECT_EQ(SetToPC(1, 1, DeletedIDs(1, {0x11, 0x12, 0x13, kFirst, 0x99})), 1);
    End();
    EXPECT_EQ(NoteEntryIDs(), (std::vector<std::string>{edited, added}))
        << "the unchanged note is deleted in Outlook too";
    EXPECT_EQ(MapRows(Notes()), (std::vector<MapRowSeen>{{kFirst + 1, edited, 1}, {kFirst + 2, added, 1}}));
    EXPECT_EQ(ChangeRows(Notes()), (std::vector<ChangeRowSeen>{{kFirst + 1, 3}, {kFirst + 2, 3}}));
    // The deleted note's file is kept in the store's deleted folder.
    EXPECT_TRUE(fs::exists(store / "deleted" / (unchanged + ".ics")));
}

TEST_F(NotesTest, ChangeRowsWithoutAnItemAreDroppedOnTheWay)
{
    const std::string gone = NewNote("gone"), kept = NewNote("kept");
    ASSERT_EQ(Start("bob"), 1);
    AddChangeRow(0x77, 3);  // no map row: the change-tracking side noted an unmapped id
    fs::remove(store / "notes" / (gone + ".ics"));  // after the start: its map row is still there
    // Neither 0x77 nor the missing note, which had kFirst, stops the call: it passes over both and
    // returns the next note that exists.
    const std::optional<Bytes> record = GetFromPC(1, 3);
    ASSERT_TRUE(record);
    EXPECT_EQ(GetBE32(&(*record)[6]), kFirst + 1);
    EXPECT_EQ(mirelle->GetOK(1, 3), 1);
    EXPECT_EQ(GetFromPC(1, 3), std::nullopt);
    End();
    EXPECT_EQ(ChangeRows(Notes()), std::vector<ChangeRowSeen>{});
}

TEST_F(NotesTest, AFailingOutlookGivesNothingAndChangesNoTable)
{
    ASSERT_EQ(Start("bob"), 1);
    fs::rename(store / "notes", store / "notes.away");
    // A plain file where the notes folder should be makes the store's work on notes fail in the
    // middle of the run.
    WriteFile(store / "notes", "not a folder");
    EXPECT_EQ(SetToPC(1, 3, NoteRecord(0x10, "a", 1)), 0);
    EXPECT_EQ(mirelle->SendAll(1), 0);
    fs::remove(store / "notes");
    fs::rename(store / "notes.away", store / "notes");
    EXPECT_EQ(SetToPC(1, 3, NoteRecord(0x11, "b", 1)), 1) << "the next call works again";
    End();
    // Only 0x11 is mapped; the failed record left no row for 0x10.
    ASSERT_TRUE(MapRows(Notes()));
    EXPECT_EQ(MapRows(Notes())->size(), 1u);
    EXPECT_FALSE(MapRowOf(0x10));
}

TEST_F(NotesTest, BlocksThatAreNoNoteChangeNothing)
{
    const Bytes good = NoteRecord(0x10, "abc", 1);
    // Puts another value into one of the lengths at the front (0 for the id, 2 for the text, 4 for
    // the category) of a fresh copy, so the cases do not affect each other.
    auto withLength = [&](size_t at, uint16_t value) {
        Bytes block = good;
        PutBE16(&block[at], value);
        return block;
    };
    const Bytes blocks[] = {
        Bytes(good.begin(), good.begin() + 13),  // under the smallest note
        withLength(2, 100),                      // a text longer than the block
        withLength(2, 0xFFFF),
        withLength(0, 2),                        // an id of two bytes
        withLength(4, 0),                        // no category
        Bytes(good.begin(), good.end() - 1),     // the category cut off
    };
    ASSERT_EQ(Start("bob"), 1);
    for (const Bytes &block : blocks) {
        SCOPED_TRACE(block.size());
        EXPECT_EQ(SetToPC(1, 2, block), 0);
        EXPECT_EQ(SetToPC(1, 3, block), 0);
    }
    Bytes deletions = DeletedIDs(1, {0x10, 0x11});
    PutBE32(&deletions[14], 0xFFFFFFF0);  // the section's data past the block
    // Unlike a bad note, a bad deletion block is answered with 1, though nothing in it can be
    // carried out.
    EXPECT_EQ(SetToPC(1, 1, deletions), 1);
    PutBE16(&deletions[2], 0xFFFF);       // more descriptors than the block holds
    EXPECT_EQ(SetToPC(1, 1, deletions), 1);
    EXPECT_EQ(SetToPC(1, 1, Bytes(5, 0xFF)), 1);
    End();
    EXPECT_EQ(MapRows(Notes()), std::vector<MapRowSeen>{});
    EXPECT_EQ(NoteEntryIDs(), std::vector<std::string>{});
}
