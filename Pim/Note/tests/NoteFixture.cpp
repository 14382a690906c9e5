/*
 * Puts notes and log rows straight into bob's Note folder, reads them back, and works the notes
 * frame as a person would. Storing and reading open the table in a session of their own and bypass
 * the frame, so tests can compare what the frame shows with what the files hold. OpenNotes must
 * come before Rows, BoxEntries, Press and Pick, which use the frame it finds.
 */
#include "Pim/Note/tests/NoteFixture.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"


namespace fs = std::filesystem;

NoteFixture::NoteFixture() = default;

fs::path NoteFixture::NoteFolder() const
{
    return data / "bob" / "Note";
}

void NoteFixture::StoreNotes(const std::vector<StoredNote> &notes)
{
    fs::create_directories(NoteFolder());
    DMSession session;
    ASSERT_EQ(session.Open(NoteFile("Note.dm"), {}, NoteDMField), DMOpenResult::Opened);
    for (const StoredNote &note : notes) {
        ASSERT_GE(DMAppend(session.Handle()), 0);
        ASSERT_GE(DMWrite(session.Handle(), 0, &note.id, 4), 0);
        // Written as it is: a test may store a text of 4,096 bytes without NUL.
        const std::string content = note.text.size() < 4096 ? note.text + '\0' : note.text;
        // The size is passed, NUL included, so "x" is stored as two bytes and an empty text as
        // one.
        ASSERT_GE(DMWrite(session.Handle(), 1, content.data(), DWORD(content.size())), 0);
        ASSERT_GE(DMWrite(session.Handle(), 2, &note.group, 2), 0);
        ASSERT_GE(DMFlush(session.Handle()), 0);
    }
    ASSERT_EQ(session.Close(), DMCloseResult::Closed);
}

std::vector<StoredNote> NoteFixture::Notes() const
{
    std::vector<StoredNote> notes;
    DMSession session;
    // A table that cannot be opened reads as no notes.
    if (session.Open(NoteFile("Note.dm")) != DMOpenResult::Opened)
        return notes;
    for (long i = 0; i < DMGetRecordCount(session.Handle()); ++i) {
        EXPECT_GE(DMSeek(session.Handle(), i, DMSEEK_SET), 0);
        StoredNote note{};
        DWORD length = 4;
        DMRead(session.Handle(), 0, &note.id, &length);
        std::string content(4096, '\0');
        // The length goes in as the room in the buffer and comes back as the bytes the field held.
        length = 4096;
        DMRead(session.Handle(), 1, content.data(), &length);
        note.contentLength = length;
        // Without a NUL, find gives npos and the length decides: 4,096 bytes of 'x' come back
        // whole.
        note.text = content.substr(0, std::min<size_t>(content.find('\0'), length));
        length = 2;
        DMRead(session.Handle(), 2, &note.group, &length);
        notes.push_back(note);
    }
    return notes;
}

std::vector<ModifyEntry> NoteFixture::LogRows() const
{
    return ReadLogRows(NoteFolder());
}

void NoteFixture::StoreLogRows(const std::vector<ModifyEntry> &rows)
{
    ::StoreLogRows(NoteFolder(), rows);
}

TNote &NoteFixture::OpenNotes()
{
    TPIMForm &window = OpenForm(PIM_NOTE);
    frame = qobject_cast<TNote *>(window.Frame(PIM_NOTE));
    EXPECT_NE(frame, nullptr);
    return *frame;
}

std::vector<std::string> NoteFixture::Rows() const
{
    return ListRows(frame->NoteView);
}

std::vector<std::string> NoteFixture::BoxEntries() const
{
    return BoxTexts(frame->NoteGroupBox);
}

void NoteFixture::Press(int row)
{
    PressRow(frame->NoteView, row);
}

void NoteFixture::Pick(int index)
{
    PickEntry(frame->NoteGroupBox, index);
}

void NoteFixture::WithEditor(QAction *action, std::function<void(TModifyNoteForm *)> act)
{
    RunDialog<TModifyNoteForm>(action, act);
}
