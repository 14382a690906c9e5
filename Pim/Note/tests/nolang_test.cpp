// Without the language module every text is empty, the editors' captions
// included: the editor's mode still decides between adding and rewriting.
#include "Pim/Note/tests/NoteFixture.h"

#include "testsupport/FormControls.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using NoLanguageTest = NoteFixture;

TEST_F(NoLanguageTest, NewAddsANoteAndLeavesTheOthersAlone)
{
    StoreNotes({{0x10, "stored", 2}});
    OpenNotes();
    EXPECT_EQ(strings.Text(STR_NOTE_NEW_CAPTION), strings.Text(STR_NOTE_EDIT_CAPTION));
    Press(0);
    WithEditor(form->New, [](TModifyNoteForm *dialog) {
        EXPECT_EQ(dialog->NoteMemo->toPlainText(), "");
        QTest::keyClicks(dialog->NoteMemo, "added");
        Click(dialog, "OK");
    });
    const std::vector<StoredNote> notes = Notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].text, "stored");
    EXPECT_EQ(notes[0].group, 2);
    EXPECT_EQ(notes[1].text, "added");
    ASSERT_EQ(LogRows().size(), 1u);
    EXPECT_EQ(LogRows()[0].ModifyType, uint32_t(NEW_TABLE));
    EXPECT_EQ(LogRows()[0].UID, notes[1].id);
}

} // namespace
