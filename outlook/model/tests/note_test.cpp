// Notes: VJOURNAL files, the Body's line ends.
#include "outlook/model/NoteItem.h"

#include "outlook/model/Application.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/Store.h"
#include "outlook/model/tests/support/TestStore.h"

#include <gtest/gtest.h>

using namespace Outlook;

namespace {

// Checks that a note's Body uses CR LF in memory and LF in its VJOURNAL file, and that saving
// leaves the other properties alone. The tests plant a file or create a note, change the Body,
// save, and then look at the result by reopening the note, by running a separate iCalendar checker
// or by reading the raw file.
class NoteTest : public StoreTest {
protected:
    std::shared_ptr<NoteItem> Note(const std::string &entryId) { return Open<NoteItem>(entryId); }
};

// The file holds a backslash and n in DESCRIPTION, the iCalendar escape for a line end. CATEGORIES
// and the X- property with its parameter are there to be carried through a rewrite.
const char kJournal[] = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VJOURNAL\r\n"
                        "UID:n1\r\nDTSTAMP:20020514T100000Z\r\nDESCRIPTION:ab\\ncd\r\n"
                        "CATEGORIES:Work\r\nX-OTHER-APP;X-P=1:kept\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n";

} // namespace

TEST_F(NoteTest, ABodyReadsWithCrLfAndIsStoredWithLf)
{
    store.Plant(olFolderNotes, "n1.ics", kJournal);
    auto note = Note("n1");
    EXPECT_EQ(note->Class(), olNote);
    EXPECT_EQ(note->Body(), "ab\r\ncd");

    auto made = Create<NoteItem>(olNoteItem);
    ASSERT_TRUE(made);
    made->SetBody("a\r\nb");
    made->Save();
    const std::filesystem::path file = store.Folder(olFolderNotes) / (made->EntryID() + ".ics");
    ProgramRun read = RunIcsCheck({file});
    ASSERT_EQ(read.exitCode, 0) << read.output;
    // The checker prints the escaped value, so a backslash and n between a and b is the single LF
    // that was stored.
    EXPECT_NE(read.output.find("\nDESCRIPTION=a\\nb\n"), std::string::npos) << read.output;
    EXPECT_EQ(FileContents(file).find('\r' + std::string("b")), std::string::npos);
    EXPECT_EQ(Note(made->EntryID())->Body(), "a\r\nb");
}

TEST_F(NoteTest, ACarriageReturnAloneIsALineEndInTheFile)
{
    auto made = Create<NoteItem>(olNoteItem);
    made->SetBody("a\rb\r\n\r\nc");
    made->Save();
    // The lone CR becomes one line end, while each CR LF pair stays one and is not doubled, so the
    // empty line before c survives.
    EXPECT_EQ(Note(made->EntryID())->Body(), "a\r\nb\r\n\r\nc");
}

TEST_F(NoteTest, WhatTheNoteDoesNotKnowSurvivesARewrite)
{
    store.Plant(olFolderNotes, "n1.ics", kJournal);
    auto note = Note("n1");
    note->SetBody("changed");
    note->Save();
    ProgramRun read = RunIcsCheck({store.Folder(olFolderNotes) / "n1.ics"});
    ASSERT_EQ(read.exitCode, 0) << read.output;
    for (const char *line : {"\nUID=n1\n", "\nCATEGORIES=Work\n", "\nX-OTHER-APP=kept\n", "\nDESCRIPTION=changed\n"})
        EXPECT_NE(read.output.find(line), std::string::npos) << line << read.output;
    // The checker's output shows the value without its parameter, so X-P=1 has to be looked for in
    // the file itself.
    EXPECT_NE(FileContents(store.Folder(olFolderNotes) / "n1.ics").find("X-OTHER-APP;X-P=1:kept"), std::string::npos);
}

TEST_F(NoteTest, AnEmptyBodyWritesNoEmptyProperty)
{
    store.Plant(olFolderNotes, "n1.ics", kJournal);
    auto note = Note("n1");
    note->SetBody("");
    note->Save();
    // Setting an empty Body removes the whole property, and a note without one reads as an empty
    // string.
    EXPECT_EQ(FileContents(store.Folder(olFolderNotes) / "n1.ics").find("DESCRIPTION"), std::string::npos);
    EXPECT_EQ(Note("n1")->Body(), "");
}

TEST_F(NoteTest, EmptyPropertiesOthersWroteReadAsAbsent)
{
    store.Plant(olFolderNotes, "n2.ics",
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VJOURNAL\r\nUID:n2\r\nDTSTAMP:20020514T100000Z\r\n"
                "SUMMARY:\r\nDESCRIPTION:\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n");
    auto note = Note("n2");
    EXPECT_EQ(note->Body(), "");
    note->SetBody("now");
    note->Save();
    // X-LIC-ERROR is what libical puts in place of a property it could not parse, such as one
    // without a value; it must not be written back into the file.
    EXPECT_EQ(FileContents(store.Folder(olFolderNotes) / "n2.ics").find("X-LIC-ERROR"), std::string::npos);
    EXPECT_EQ(Note("n2")->Body(), "now");
}
