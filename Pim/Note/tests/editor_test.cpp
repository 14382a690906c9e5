// New, Edit and Delete through the notes frame and its editor, in the
// desktop's window: what the table, the change log and ID.dat hold after
// each, and every save or delete that must change nothing.
#include "Pim/Note/ModifyNote.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Frame/PIMModifyLock.h"
#include "Pim/Note/tests/NoteFixture.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Log = std::vector<std::pair<uint32_t, uint32_t>>;

// Compares the log as pairs of entry type and record id, and drives the editor with real key
// presses so that its own input handling takes part in each save.
class NoteEditorTest : public NoteFixture {
protected:
    Log LogPairs() const
    {
        Log pairs;
        for (const ModifyEntry &row : LogRows())
            pairs.emplace_back(row.ModifyType, row.UID);
        return pairs;
    }

    // Types text into the editor and presses OK.
    static void TypeAndSave(TModifyNoteForm *dialog, const QString &text)
    {
        // The first key typed replaces the selection. An empty text would type nothing and leave
        // the old one standing.
        dialog->NoteMemo->selectAll();
        const QStringList lines = text.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Line breaks are sent as the Return key: "y\nz" becomes y, Return, z.
            if (i > 0)
                QTest::keyClick(dialog->NoteMemo, Qt::Key_Return);
            QTest::keyClicks(dialog->NoteMemo, lines[i]);
        }
        Click(dialog, "OK");
    }

    // The warning that a note was not saved, the last box shown.
    void ExpectNotSavedWarning()
    {
        ASSERT_FALSE(script.Shown().empty());
        const ShownDialog &shown = script.Shown().back();
        EXPECT_EQ(shown.text, strings.Text(STR_NOTE_NOT_SAVED));
        EXPECT_EQ(shown.caption, strings.Text(STR_NOTE_NOT_SAVED_CAPTION));
        EXPECT_EQ(shown.icon, MessageIcon::Warning);
    }

    // Runs New (or Edit), types text, presses OK and expects the warning
    // with the dialog still open and its text as typed.
    void ExpectRefusedSave(QAction *action, const QString &text)
    {
        // Both are taken inside the callback, straight after OK, while the dialog is still there
        // to be looked at.
        bool stillOpen = false;
        QString kept;
        WithEditor(action, [&](TModifyNoteForm *dialog) {
            TypeAndSave(dialog, text);
            stillOpen = dialog->isVisible();
            kept = dialog->NoteMemo->toPlainText();
        });
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(kept, text);
        ExpectNotSavedWarning();
    }
};

// Follows one note made on the desktop through its whole life, with the log checked after each
// step.
TEST_F(NoteEditorTest, AddEditAndDeleteInAnEmptyFolder)
{
    OpenNotes();
    WithEditor(form->New, [](TModifyNoteForm *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "New Note");
        EXPECT_FALSE(dialog->OK->isEnabled());
        EXPECT_EQ(dialog->GroupBox->currentText(), "Unfiled");
        TypeAndSave(dialog, "x");
    });
    ASSERT_EQ(Notes().size(), 1u);
    // With no note and no ID.dat to go by, the first id is 0x80000001.
    EXPECT_EQ(Notes()[0].id, 0x80000001u);
    EXPECT_EQ(Notes()[0].text, "x");
    EXPECT_EQ(Notes()[0].group, GROUP_UNFILED);
    EXPECT_EQ(LogPairs(), (Log{{NEW_TABLE, 0x80000001u}}));
    EXPECT_EQ(ReadBytes(NoteFile(ID_FILE_NAME)), (Bytes{0x01, 0x00, 0x00, 0x80, 0x01, 0x01}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"x|Unfiled"}));
    EXPECT_EQ(frame->NoteView->SelectedRow(), 0);

    Press(0);
    WithEditor(form->Edit, [](TModifyNoteForm *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Edit Note");
        EXPECT_EQ(dialog->NoteMemo->toPlainText(), "x");
        // The editor's box has no "All", so its entries sit one lower than in the frame's box.
        // Entry 0 is stored as slot id 2, checked below.
        dialog->GroupBox->setCurrentIndex(0);  // Business
        TypeAndSave(dialog, "y\nz");
    });
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].text, "y\nz");
    EXPECT_EQ(Notes()[0].group, 2);
    // The note is still logged as new, so the edit adds no entry of its own.
    EXPECT_EQ(LogPairs(), (Log{{NEW_TABLE, 0x80000001u}}));

    Press(0);
    // The answer must be set before the trigger, because the question comes up while Delete runs.
    script.Answer(MessageAnswer::Yes);
    form->Delete->trigger();
    const ShownDialog &question = script.Shown().back();
    EXPECT_EQ(question.text, strings.Text(STR_NOTE_DELETE_QUESTION));
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_EQ(question.defaultButton, 1);
    EXPECT_TRUE(Notes().empty());
    // Deleting a note that is logged as new takes its entry out and leaves no deletion behind.
    EXPECT_TRUE(LogPairs().empty());
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(frame->Delete->isEnabled());
}

// A note with no log entry yet gets one when edited, and the deletion then replaces that entry:
// 0x10 is logged once throughout, first as edited, then as deleted.
TEST_F(NoteEditorTest, AHandheldNoteIsLoggedAsEditedThenDeleted)
{
    StoreNotes({{0x10, "from the handheld", 2}, {0x11, "other", 2}});
    OpenNotes();
    Press(0);
    WithEditor(form->Edit, [](TModifyNoteForm *dialog) {
        EXPECT_EQ(dialog->GroupBox->currentText(), "Business");
        TypeAndSave(dialog, "changed");
    });
    EXPECT_EQ(LogPairs(), (Log{{EDITED_TABLE, 0x10u}}));
    // The note written stays selected.
    EXPECT_EQ(frame->NoteView->SelectedRow(), 0);

    // Answering No must leave both notes. The selection survives too, as the second Delete runs
    // without a new press.
    script.Answer(MessageAnswer::No);
    form->Delete->trigger();
    EXPECT_EQ(Notes().size(), 2u);

    script.Answer(MessageAnswer::Yes);
    form->Delete->trigger();
    EXPECT_EQ(LogPairs(), (Log{{DELETED_TABLE, 0x10u}}));
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].id, 0x11u);
    // The selection has moved on to the note that is left.
    EXPECT_EQ(frame->NoteView->SelectedRow(), 0);
}

TEST_F(NoteEditorTest, WithoutASelectionEditAndDeleteSaySo)
{
    StoreNotes({{0x10, "a", 1}});
    OpenNotes();
    // The first fill selects a note by itself, so the selection has to be cleared by a press below
    // the rows.
    Press(-1);
    frame->Edit->trigger();
    frame->Delete->trigger();
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[0].text, strings.Text(STR_NOTE_NONE_SELECTED));
    EXPECT_EQ(script.Shown()[0].caption, strings.Text(STR_NOTE_CANNOT_EDIT_CAPTION));
    EXPECT_EQ(script.Shown()[1].caption, strings.Text(STR_NOTE_CANNOT_DELETE_CAPTION));
    EXPECT_EQ(script.Shown()[1].icon, MessageIcon::Error);
    EXPECT_EQ(Notes().size(), 1u);
}

// The new id must pass both the counter in ID.dat and the highest id in the table. Here the table
// is ahead with 0x80000010, so the note gets 0x80000011 and the counter is moved up to it.
TEST_F(NoteEditorTest, TheNewIdIsAboveTheCounterAndEveryIdInTheTable)
{
    StoreNotes({{0x7, "handheld", 1}, {0x80000010u, "pc", 1}});
    WriteBytes(NoteFile(ID_FILE_NAME), {0x03, 0x00, 0x00, 0x80, 0x01, 0x01});
    OpenNotes();
    WithEditor(form->New, [](TModifyNoteForm *dialog) { TypeAndSave(dialog, "new"); });
    ASSERT_EQ(Notes().size(), 3u);
    EXPECT_EQ(Notes()[2].id, 0x80000011u);
    EXPECT_EQ(ReadBytes(NoteFile(ID_FILE_NAME)), (Bytes{0x11, 0x00, 0x00, 0x80, 0x01, 0x01}));
}

// One more than 0xFFFFFFFF would wrap round to 0 in 32 bits, so New is refused. The refusal must
// come before any write: no log entry, no ID.dat and the same table bytes.
TEST_F(NoteEditorTest, NoIdIsLeftAboveTheHighestPossibleOne)
{
    StoreNotes({{0xFFFFFFFFu, "last", 1}});
    OpenNotes();
    // Taken after the frame has opened, so that only what the save does can make a difference.
    const Bytes table = ReadBytes(NoteFile("Note.dat"));
    ExpectRefusedSave(form->New, "more");
    EXPECT_EQ(Notes().size(), 1u);
    EXPECT_TRUE(LogPairs().empty());
    EXPECT_FALSE(fs::exists(NoteFile(ID_FILE_NAME)));
    EXPECT_EQ(ReadBytes(NoteFile("Note.dat")), table);
}

// A lone space is stored as an empty text, whose single byte is the NUL.
TEST_F(NoteEditorTest, ABlankNoteIsStoredAsOneNul)
{
    OpenNotes();
    WithEditor(form->New, [](TModifyNoteForm *dialog) { TypeAndSave(dialog, " "); });
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].text, "");
    EXPECT_EQ(Notes()[0].contentLength, 1u);
}

// The limit is 4,095 bytes and a character may not be split. "ab" and 2,046 characters of two
// bytes make 4,094; one more would need 4,096, so the last byte stays unused.
TEST_F(NoteEditorTest, APasteIsCutAfterTheLastWholeCharacterThatFits)
{
    OpenNotes();
    WithEditor(form->New, [](TModifyNoteForm *dialog) {
        QString text = "ab";
        text += QString(2100, QChar(0x554A));  // 啊, two bytes each
        dialog->NoteMemo->insertPlainText(text);
        EXPECT_EQ(dialog->NoteMemo->toPlainText().size(), 2 + 2046);
        Click(dialog, "OK");
    });
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].text.size(), 4094u);
    // The bytes b0 a1 are the pasted character in code page 936.
    EXPECT_EQ(Notes()[0].text.substr(0, 4), "ab\xb0\xa1");
}

TEST_F(NoteEditorTest, CharactersCodePage936CannotHoldAreTakenOut)
{
    OpenNotes();
    WithEditor(form->New, [](TModifyNoteForm *dialog) {
        QTest::keyClicks(dialog->NoteMemo, "a");
        // An emoji and a Thai letter stand between the Latin ones. The literal is broken before
        // "c" and "d" because both are hex digits and would otherwise be read as part of the
        // escape ahead of them.
        dialog->NoteMemo->insertPlainText(QString::fromUtf8("b\xF0\x9F\x98\x80" "c\xE0\xB8\x81" "d"));
        EXPECT_EQ(dialog->NoteMemo->toPlainText(), "abcd");
        Click(dialog, "OK");
    });
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].text, "abcd");
}

// The editor shows the lone CR as a line break, so its text is not byte for byte the stored one.
// Pressing OK alone must not count as a change, or the CR would be lost and an edit logged.
TEST_F(NoteEditorTest, AnUnchangedLoneCrNoteIsNotRewritten)
{
    StoreNotes({{0x10, "a\rb", 1}});
    OpenNotes();
    const Bytes table = ReadBytes(NoteFile("Note.dat"));
    Press(0);
    WithEditor(form->Edit, [](TModifyNoteForm *dialog) { Click(dialog, "OK"); });
    EXPECT_EQ(ReadBytes(NoteFile("Note.dat")), table);
    EXPECT_TRUE(LogPairs().empty());
    EXPECT_EQ(frame->NoteView->SelectedRow(), 0);
}

// 4,096 bytes are one more than NOTE_TEXT_MAX, so this text could not be saved as a new one. Left
// as it is, nothing has to be written, and OK closes the dialog without the warning.
TEST_F(NoteEditorTest, AFullTextWithoutNulIsKeptWhenOnlyOKIsPressed)
{
    StoreNotes({{0x10, std::string(4096, 'x'), 1}});
    OpenNotes();
    const Bytes table = ReadBytes(NoteFile("Note.dat"));
    Press(0);
    WithEditor(form->Edit, [](TModifyNoteForm *dialog) {
        EXPECT_EQ(dialog->NoteMemo->toPlainText().size(), 4096);
        Click(dialog, "OK");
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_EQ(ReadBytes(NoteFile("Note.dat")), table);
}

// Slot 9 has no entry in the box, which therefore shows no choice. Saving with nothing chosen must
// keep the stored id 9 and not fall back to a default.
TEST_F(NoteEditorTest, ANoteOfAFreeSlotKeepsItsCategory)
{
    StoreNotes({{0x10, "free", 9}});
    OpenNotes();
    Press(0);
    WithEditor(form->Edit, [](TModifyNoteForm *dialog) {
        EXPECT_EQ(dialog->GroupBox->currentIndex(), -1);
        TypeAndSave(dialog, "still free");
    });
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].text, "still free");
    EXPECT_EQ(Notes()[0].group, 9);
}

// Both boxes hold two entries named "Same", so only the slot id can tell which one is meant. Entry
// 2 of the frame's box is entry 1 of the editor's, and the note must land in slot 3.
TEST_F(NoteEditorTest, TheEditorsBoxKeepsSlotsOfOneNameApart)
{
    StoreGroups(NoteFolder(), {{1, "Misc"}, {2, "Same"}, {3, "Same"}});
    OpenNotes();
    Pick(2);  // the second "Same": slot 3
    WithEditor(form->New, [](TModifyNoteForm *dialog) {
        EXPECT_EQ(dialog->GroupBox->count(), 3);
        EXPECT_EQ(dialog->GroupBox->currentIndex(), 1);
        TypeAndSave(dialog, "in three");
    });
    // A new note takes the category shown in the frame, and this entry stands for slot 1 whatever
    // the table calls it.
    Pick(3);  // the default category
    WithEditor(form->New, [](TModifyNoteForm *dialog) { TypeAndSave(dialog, "in one"); });
    ASSERT_EQ(Notes().size(), 2u);
    EXPECT_EQ(Notes()[0].group, 3);
    EXPECT_EQ(Notes()[1].group, 1);
}

// The log is prepared so that each command meets an entry it cannot go with. New would take id
// 0x80000001, which is already logged as new, and note 0x10 is already logged as deleted, so
// neither its edit nor its deletion can be logged.
TEST_F(NoteEditorTest, ARefusedLogEntryLeavesTableLogAndCounterAsTheyWere)
{
    StoreNotes({{0x10, "kept", 1}});
    StoreLogRows({{NEW_TABLE, 0x80000001u}, {DELETED_TABLE, 0x10u}});
    OpenNotes();
    const Bytes table = ReadBytes(NoteFile("Note.dat"));
    const Bytes log = ReadBytes(NoteFile("Modify.dat"));

    ExpectRefusedSave(form->New, "refused");
    // The id was not used, so the counter must not be written either.
    EXPECT_FALSE(fs::exists(NoteFile(ID_FILE_NAME)));

    Press(0);
    ExpectRefusedSave(form->Edit, "changed");

    // Pressed again so that Delete surely has its row after the refused edit.
    Press(0);
    script.Answer(MessageAnswer::Yes);
    form->Delete->trigger();
    const ShownDialog &shown = script.Shown().back();
    EXPECT_EQ(shown.text, strings.Text(STR_RECORD_NOT_DELETED));
    EXPECT_EQ(shown.text.toStdString(),
              "The record could not be deleted: its deletion could not be written to the change log.");
    EXPECT_EQ(shown.caption, strings.Text(STR_NOTE_CANNOT_DELETE_CAPTION));
    EXPECT_EQ(shown.icon, MessageIcon::Error);

    // Compared byte for byte after all three refusals, so that a write later undone or an entry
    // added by the way would show.
    EXPECT_EQ(ReadBytes(NoteFile("Note.dat")), table);
    EXPECT_EQ(ReadBytes(NoteFile("Modify.dat")), log);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"kept|Unfiled"}));
}

// Fills the table up to DM_MAX_RECORD. New must find out that there is no room before it logs, or
// the log would name a note that does not exist. That neither Modify.dm nor ID.dat has been made
// shows the order.
TEST_F(NoteEditorTest, AFullTableRefusesNewBeforeLogging)
{
    fs::create_directories(NoteFolder());
    {
        // The inner block ends the session before the frame opens the same table.
        DMSession session;
        ASSERT_EQ(session.Open(NoteFile("Note.dm"), {}, NoteDMField), DMOpenResult::Opened);
        const uint16_t group = 1;
        for (uint32_t id = 1; id <= DM_MAX_RECORD; ++id) {
            ASSERT_GE(DMAppend(session.Handle()), 0);
            ASSERT_GE(DMWrite(session.Handle(), 0, &id, 4), 0);
            // CONTENT is left unwritten; these records only have to take up room.
            ASSERT_GE(DMWrite(session.Handle(), 2, &group, 2), 0);
            ASSERT_GE(DMFlush(session.Handle()), 0);
        }
    }
    OpenNotes();
    EXPECT_EQ(frame->NoteView->model()->rowCount(), int(DM_MAX_RECORD));
    ExpectRefusedSave(form->New, "one too many");
    EXPECT_FALSE(fs::exists(NoteFile(MODIFY_DM_NAME)));
    EXPECT_FALSE(fs::exists(NoteFile(ID_FILE_NAME)));
}

// While Syncing is set, each of the three commands must stop at a message. Yes is made ready for
// Delete, so a question that did get through would be answered and the note lost, which the count
// would show.
TEST_F(NoteEditorTest, NothingChangesWhileASyncRuns)
{
    StoreNotes({{0x10, "a", 1}});
    OpenNotes();
    Syncing = true;
    Press(0);
    frame->New->trigger();
    frame->Edit->trigger();
    script.Answer(MessageAnswer::Yes);
    frame->Delete->trigger();
    Syncing = false;
    // At least one box for each command; the last must be the one about the sync.
    ASSERT_GE(script.Shown().size(), 3u);
    EXPECT_EQ(script.Shown().back().text, strings.Text(STR_SYNC_IN_PROGRESS));
    EXPECT_EQ(Notes().size(), 1u);
    EXPECT_TRUE(LogPairs().empty());
}

} // namespace
