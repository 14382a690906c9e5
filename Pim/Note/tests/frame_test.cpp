// The notes frame in the desktop's window: its files, the category box, the
// list and its orders, the preview, and a table changed by another program.
#include "Pim/Note/PIMNote.h"

#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Note/tests/NoteFixture.h"
#include "testsupport/FileBytes.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

namespace fs = std::filesystem;

namespace {

class NoteFrameTest : public NoteFixture {
protected:
    // Changing to another module makes the frame end its work, which deletes the index files and
    // writes Size.dat.
    void Leave() { form->SelectModule(PIM_SCHEDULE); }

    // A table written from the handheld: slot 1 not named as the desktop
    // names it, two slots of one name.
    void StoreHandheldGroups()
    {
        // The name of entry 255 differs from the desktop's as well, yet the box goes on showing
        // "All".
        StoreGroups(NoteFolder(), {{1, "Misc"}, {2, "Same"}, {3, "Same"}, {255, "Every"}});
    }
};

// Going in must make the folder, the table, its index files and the categories; leaving must take
// only the index files away.
TEST_F(NoteFrameTest, FirstEntryMakesTheFolderAndLeavingKeepsOnlyWhatLasts)
{
    ASSERT_FALSE(fs::exists(NoteFolder()));
    TNote &notes = OpenNotes();
    for (const char *name : {"Note.dm", "Note.dat", "Ndx1.Ndx", "Ndx2.Ndx", "Ndx3.Ndx"})
        EXPECT_TRUE(fs::exists(NoteFile(name))) << name;
    EXPECT_EQ(fs::file_size(NoteFile(GROUP_FILE_NAME)), 5120u);
    EXPECT_EQ(BoxEntries(), (std::vector<std::string>{"All", "Business", "Personal", "Unfiled"}));
    EXPECT_EQ(notes.NoteView->model()->rowCount(), 0);
    EXPECT_TRUE(notes.New->isEnabled());
    EXPECT_FALSE(notes.Edit->isEnabled());
    EXPECT_FALSE(notes.Delete->isEnabled());
    EXPECT_FALSE(form->Edit->isEnabled());  // the window's Edit menu item follows
    EXPECT_EQ(notes.NoteView->model()->headerData(0, Qt::Horizontal).toString(), "Content");
    EXPECT_EQ(notes.NoteView->model()->headerData(1, Qt::Horizontal).toString(), "Category");

    Leave();
    for (const char *name : {"Ndx1.Ndx", "Ndx2.Ndx", "Ndx3.Ndx"})
        EXPECT_FALSE(fs::exists(NoteFile(name))) << name;
    // The two column widths come first, then the panel's value. Nothing was resized, so these are
    // the defaults.
    EXPECT_EQ(ReadBytes(NoteFile(SIZE_FILE_NAME)), LE32Bytes({300, 80, 185}));
    EXPECT_FALSE(notes.New->isEnabled());
    EXPECT_TRUE(Assertions().empty());
}

// Three values are read on entry and written on leaving. When the file holds only two, the columns
// still take theirs and the third falls back to 185.
TEST_F(NoteFrameTest, WidthsComeBackAndAShortSizeFileGivesThePanelItsDefault)
{
    fs::create_directories(NoteFolder());
    WriteBytes(NoteFile(SIZE_FILE_NAME), LE32Bytes({250, 120, 210}));
    TNote &notes = OpenNotes();
    EXPECT_EQ(notes.NoteView->header()->sectionSize(0), 250);
    EXPECT_EQ(notes.NoteView->header()->sectionSize(1), 120);
    Leave();
    EXPECT_EQ(ReadBytes(NoteFile(SIZE_FILE_NAME)), LE32Bytes({250, 120, 210}));

    // Written while another module is shown, because the frame reads the file on entry and would
    // overwrite it on leaving.
    WriteBytes(NoteFile(SIZE_FILE_NAME), LE32Bytes({400, 90}));
    form->SelectModule(PIM_NOTE);
    EXPECT_EQ(notes.NoteView->header()->sectionSize(0), 400);
    EXPECT_EQ(notes.NoteView->header()->sectionSize(1), 90);
    Leave();
    EXPECT_EQ(ReadBytes(NoteFile(SIZE_FILE_NAME)), LE32Bytes({400, 90, 185}));
}

// Capital letters sort before small ones, so "Zed" comes first. A caption ends at an LF or a CR
// LF, as in "first" and "line", while a lone CR is no line end and stays in it.
TEST_F(NoteFrameTest, ListShowsFirstLinesAndCategoriesInTextOrder)
{
    StoreNotes({{0x10, "first\nsecond", 2}, {0x11, "a\rb", 3}, {0x12, "Zed", 1}, {0x13, "line\r\nnext", 2}});
    OpenNotes();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Zed|Unfiled", "a\rb|Personal", "first|Business", "line|Business"}));
    // The note stored first is selected on the first fill; the preview waits for a press.
    EXPECT_EQ(frame->NoteView->SelectedRow(), 2);
    EXPECT_EQ(frame->NoteShowMemo->toPlainText(), "");
    EXPECT_TRUE(frame->Edit->isEnabled());
}

// Only a mouse press fills the preview. The Down key moves the selection to row 1, but the number
// line and the memo must go on showing row 0.
TEST_F(NoteFrameTest, APressShowsTheNoteAndArrowKeysLeaveThePreview)
{
    StoreNotes({{1, "alpha\nmore", 2}, {2, "beta", 3}, {3, "gamma", 3}});
    OpenNotes();
    Press(1);
    EXPECT_EQ(frame->ShowNoteNum->text(), "2/3\tPersonal");
    EXPECT_EQ(frame->NoteShowMemo->toPlainText(), "beta");
    Press(0);
    EXPECT_EQ(frame->ShowNoteNum->text(), "1/3\tBusiness");
    EXPECT_EQ(frame->NoteShowMemo->toPlainText(), "alpha\nmore");

    frame->NoteView->setFocus();
    QTest::keyClick(frame->NoteView, Qt::Key_Down);
    EXPECT_EQ(frame->NoteView->SelectedRow(), 1);
    EXPECT_EQ(frame->ShowNoteNum->text(), "1/3\tBusiness");
    EXPECT_EQ(frame->NoteShowMemo->toPlainText(), "alpha\nmore");

    // A press below the rows clears the selection; the preview stays.
    Press(-1);
    EXPECT_EQ(frame->NoteView->SelectedRow(), -1);
    EXPECT_EQ(frame->NoteShowMemo->toPlainText(), "alpha\nmore");
}

// The group order goes by slot id and not by name: slot 1 (d), slot 2 (a and c in text order),
// slot 3 (b). Unfiled therefore leads the rows although it is the last entry of the box.
TEST_F(NoteFrameTest, ACategoryListsItsNotesAndColumnClicksSetTheOrder)
{
    StoreNotes({{1, "b", 3}, {2, "a", 2}, {3, "c", 2}, {4, "d", 1}});
    OpenNotes();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a|Business", "b|Personal", "c|Business", "d|Unfiled"}));
    QHeaderView *header = frame->NoteView->header();
    // A real click a little inside the second header, so that the header's own signal is tested
    // along with the slot.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionPosition(1) + 5, header->height() / 2));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"d|Unfiled", "a|Business", "c|Business", "b|Personal"}));

    Pick(1);  // Business
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a|Business", "c|Business"}));
    Pick(2);  // Personal
    EXPECT_EQ(Rows(), (std::vector<std::string>{"b|Personal"}));
    Press(0);
    EXPECT_EQ(frame->ShowNoteNum->text(), "1/1\tPersonal");

    Pick(3);  // Unfiled
    EXPECT_EQ(Rows(), (std::vector<std::string>{"d|Unfiled"}));
    // Back from one category to all, each note must be listed again.
    Pick(0);
    EXPECT_EQ(Rows().size(), 4u);
}

// The first fill selects the only note and so enables the commands. Picking a category without
// notes must disable them again, as no row is left to act on.
TEST_F(NoteFrameTest, AnEmptyCategoryDisablesEditAndDelete)
{
    StoreNotes({{1, "only", 2}});
    OpenNotes();
    EXPECT_TRUE(frame->Delete->isEnabled());
    Pick(2);  // Personal
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(frame->Edit->isEnabled());
    EXPECT_FALSE(frame->Delete->isEnabled());
}

// Two slots share a name, and slot 1 is "Misc" in the table but "Unfiled" in the box. The rows
// take their names from the table, so the same slot reads differently in the two places.
TEST_F(NoteFrameTest, CategoriesAreToldApartByTheirSlotNotTheirName)
{
    StoreHandheldGroups();
    StoreNotes({{1, "one", 1}, {2, "two", 2}, {3, "three", 3}, {4, "four", 4}});
    OpenNotes();
    EXPECT_EQ(BoxEntries(), (std::vector<std::string>{"All", "Same", "Same", "Unfiled"}));
    // Slot 4 has no name in this table, but its note is still counted among all.
    EXPECT_EQ(Rows().size(), 4u);
    Pick(3);  // the default category, named "Misc" in the table
    EXPECT_EQ(Rows(), (std::vector<std::string>{"one|Misc"}));
    Pick(2);  // the second "Same": slot 3
    EXPECT_EQ(Rows(), (std::vector<std::string>{"three|Same"}));
    Pick(1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"two|Same"}));
}

// Slot 9 is not in use and 300 is far above the others. Both notes must be listed under all with
// an empty category, and the number line then ends at its tab.
TEST_F(NoteFrameTest, ANoteOfAFreeSlotIsListedWithoutCategory)
{
    StoreNotes({{1, "free", 9}, {2, "beyond", 300}});
    OpenNotes();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"beyond|", "free|"}));
    Press(0);
    EXPECT_EQ(frame->ShowNoteNum->text(), "1/2\t");
    EXPECT_EQ(frame->NoteShowMemo->toPlainText(), "beyond");
}

// With 4,096 bytes and no NUL the text ends only where the field does, so the last character must
// be neither cut off nor followed by stray ones.
TEST_F(NoteFrameTest, AFullTextWithoutNulIsShownWhole)
{
    StoreNotes({{1, std::string(4096, 'x'), 1}});
    OpenNotes();
    EXPECT_EQ(frame->NoteView->model()->index(0, 0).data().toString().size(), 4096);
    Press(0);
    EXPECT_EQ(frame->NoteShowMemo->toPlainText(), QString(4096, 'x'));
}

TEST_F(NoteFrameTest, ANoteAddedByAnotherProgramIsListedAtTheNextFill)
{
    StoreNotes({{1, "mine", 1}});
    OpenNotes();
    // The frame is open but is told nothing of this write. The next fill has to notice it and
    // bring the indexes up to date, or the new note would be missing from its category.
    StoreNotes({{2, "theirs", 2}});  // the index files are stale now
    Pick(1);                         // Business
    EXPECT_EQ(Rows(), (std::vector<std::string>{"theirs|Business"}));
    // The press opens the table anew and must reach the added record as well.
    Press(0);
    EXPECT_EQ(frame->NoteShowMemo->toPlainText(), "theirs");
    Pick(0);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_TRUE(Assertions().empty());
}

// A failed fill empties the list and disables the commands without a report, unlike OpenNoteTable,
// which raises an assertion when a command cannot open the table.
TEST_F(NoteFrameTest, ATableThatCannotBeOpenedListsNothingWithoutAnAssertion)
{
    StoreNotes({{1, "mine", 1}});
    OpenNotes();
    EXPECT_EQ(Rows().size(), 1u);
    // The table is spoilt while the frame is showing it, so the failure is met by the refill that
    // Pick starts.
    WriteFile(NoteFile("Note.dm"), "not a table");
    Pick(1);
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(frame->Edit->isEnabled());
    EXPECT_FALSE(frame->Delete->isEnabled());
    EXPECT_TRUE(Assertions().empty());
}

} // namespace
