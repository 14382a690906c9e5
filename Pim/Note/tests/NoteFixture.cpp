#include "Pim/Note/tests/NoteFixture.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Main/tests/ListFrameDriver.h"

#include <QTreeWidget>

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
    if (session.Open(NoteFile("Note.dm")) != DMOpenResult::Opened)
        return notes;
    for (long i = 0; i < DMGetRecordCount(session.Handle()); ++i) {
        EXPECT_GE(DMSeek(session.Handle(), i, DMSEEK_SET), 0);
        StoredNote note{};
        DWORD length = 4;
        DMRead(session.Handle(), 0, &note.id, &length);
        std::string content(4096, '\0');
        length = 4096;
        DMRead(session.Handle(), 1, content.data(), &length);
        note.contentLength = length;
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
    AppendLogRows(NoteFolder(), rows);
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
    std::vector<std::string> rows;
    for (int i = 0; i < frame->NoteView->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = frame->NoteView->topLevelItem(i);
        rows.push_back((item->text(0) + "|" + item->text(1)).toStdString());
    }
    return rows;
}

std::vector<std::string> NoteFixture::BoxEntries() const
{
    std::vector<std::string> entries;
    for (int i = 0; i < frame->NoteGroupBox->count(); ++i)
        entries.push_back(frame->NoteGroupBox->itemText(i).toStdString());
    return entries;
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
    AnswerEditor<TModifyNoteForm>(action, act);
}
