// New, Edit and Delete through the to-do frame and its editor, in the
// desktop's window: what the table, the change log and ID.dat hold after
// each, and every save or delete that must change nothing.
#include "Pim/Todo/ModifyTodo.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Frame/PIMModifyLock.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Frame/SlotComboBox.h"
#include "Pim/Todo/TodoTable.h"
#include "Pim/Todo/tests/TodoFixture.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Log = std::vector<std::pair<uint32_t, uint32_t>>;

// Adds the NUL as a character; appending the literal "\0" would add nothing, since a C string ends
// at its first NUL.
std::string Nul(const std::string &text)
{
    return text + '\0';
}

const std::string kNoDueDate = Nul("    -     ");

// Type and ClickDay are static so that editor callbacks without a capture can call them.
// ExpectWarning reads the fixture's script and strings, so callbacks using it capture by
// reference.
class TodoEditorTest : public TodoFixture {
protected:
    static void Type(QPlainTextEdit *memo, const QString &text)
    {
        // With the old text selected, the first key typed replaces it. The text arrives as key
        // presses, the way a person enters it, not through a setter.
        memo->setFocus();
        memo->selectAll();
        QTest::keyClicks(memo, text);
    }

    // The warning of a failed save, the last box shown.
    void ExpectWarning(int caption, int text)
    {
        // Stops here when no box was shown, as back() of an empty list is undefined.
        ASSERT_FALSE(script.Shown().empty());
        const ShownDialog &shown = script.Shown().back();
        EXPECT_EQ(shown.text, strings.Text(text));
        EXPECT_EQ(shown.caption, strings.Text(caption));
        EXPECT_EQ(shown.icon, MessageIcon::Warning);
    }

    // Presses the calendar's cell of day (its first one on the page shown).
    static void ClickDay(QCalendarWidget *calendar, int day)
    {
        // The calendar has no call for pressing a day, so its inner table is looked up and
        // clicked. Row 0 holds the weekday names. The page can begin with the last days of the
        // month before, so a high day number may meet that month's cell first; a low one such as 6
        // meets the shown month's.
        auto *view = calendar->findChild<QTableView *>();
        ASSERT_NE(view, nullptr);
        for (int row = 1; row < view->model()->rowCount(); ++row)
            for (int column = 0; column < view->model()->columnCount(); ++column) {
                const QModelIndex cell = view->model()->index(row, column);
                if (cell.data().toInt() == day) {
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
                    return;
                }
            }
        FAIL() << "no cell for day " << day;
    }
};

// The callback checks the blank editor while it is open; the table, log, ID.dat and list are
// checked after it has closed.
TEST_F(TodoEditorTest, ANewToDoStartsBlankAndIsStoredWithTheFirstId)
{
    OpenTodos();
    WithEditor(form->New, [](TModifyTodoForm *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "New To-do");
        EXPECT_EQ(dialog->TodoPageControl->currentWidget(), dialog->GeneralTodo);
        EXPECT_TRUE(dialog->P3->isChecked());
        EXPECT_EQ(dialog->StatusBox->count(), 5);
        EXPECT_EQ(dialog->StatusBox->currentIndex(), 0);
        EXPECT_EQ(dialog->StatusBox->currentText(), "Not Started");
        EXPECT_TRUE(dialog->NoneRadioButton->isChecked());
        EXPECT_EQ(dialog->MonthCalendar->selectedDate(), QDate::currentDate());
        EXPECT_EQ(dialog->MonthCalendar->minimumDate(), QDate(1971, 1, 1));
        EXPECT_EQ(dialog->MonthCalendar->maximumDate(), QDate(2036, 12, 31));
        EXPECT_EQ(dialog->GroupBox->currentText(), "Unfiled");
        // Neither button can be pressed while both texts are empty; the first typing enables OK.
        EXPECT_FALSE(dialog->OK->isEnabled());
        EXPECT_FALSE(dialog->New->isEnabled());
        Type(dialog->ContentMemo, "buy milk");
        EXPECT_TRUE(dialog->OK->isEnabled());
        Click(dialog, "OK");
    });
    const std::vector<StoredTodo> todos = Todos();
    ASSERT_EQ(todos.size(), 1u);
    // With no ID.dat and no to-dos, ids start at 0x80000001.
    EXPECT_EQ(todos[0].id, 0x80000001u);
    EXPECT_EQ(todos[0].content, Nul("buy milk"));
    EXPECT_EQ(todos[0].note, Nul(""));
    // Status number 0 is stored as the first letter of "TPCSD".
    EXPECT_EQ(todos[0].status, Nul("T"));
    EXPECT_EQ(todos[0].priority, Nul("3"));
    EXPECT_EQ(todos[0].group, GROUP_UNFILED);
    EXPECT_EQ(todos[0].dueDate, kNoDueDate);
    EXPECT_EQ(LogPairs(), (Log{{NEW_TABLE, 0x80000001u}}));
    // The first four bytes are the id just given, 0x80000001, lowest byte first.
    EXPECT_EQ(ReadBytes(TodoFile(ID_FILE_NAME)), (Bytes{0x01, 0x00, 0x00, 0x80, 0x01, 0x01}));
    // The list is refilled after the save and the new to-do is the selected row.
    EXPECT_EQ(frame->TodoView->SelectedRow(), 0);
    EXPECT_EQ(frame->TodoView->model()->index(0, TODO_COLUMN_CONTENT).data().toString(), "buy milk");
}

TEST_F(TodoEditorTest, EveryFieldIsStoredAsChosen)
{
    OpenTodos();
    Pick(1);  // Business, slot 3
    WithEditor(form->New, [](TModifyTodoForm *dialog) {
        // A new to-do starts in the category picked in the frame's box, not in Unfiled as when
        // none was picked.
        EXPECT_EQ(dialog->GroupBox->currentText(), "Business");
        QTest::mouseClick(dialog->P1, Qt::LeftButton);
        EXPECT_FALSE(dialog->P3->isChecked());
        Type(dialog->ContentMemo, "call");
        // Number 3 counts from 0 in "TPCSD", so the table must hold "S".
        dialog->StatusBox->setCurrentIndex(3);
        // Setting the date from code turns the page to June 2001 but leaves None checked; it takes
        // a person's click to give the to-do a due date.
        dialog->MonthCalendar->setSelectedDate(QDate(2001, 6, 6));
        EXPECT_TRUE(dialog->NoneRadioButton->isChecked());
        // A click on the date already shown still chooses it.
        ClickDay(dialog->MonthCalendar, 6);
        EXPECT_TRUE(dialog->DateRadioButton->isChecked());
        EXPECT_FALSE(dialog->NoneRadioButton->isChecked());
        dialog->TodoPageControl->setCurrentWidget(dialog->NoteTodo);
        Type(dialog->NoteMemo, "first");
        // Return in the note is stored as a single LF, as the expected "first\nsecond" shows.
        QTest::keyClick(dialog->NoteMemo, Qt::Key_Return);
        QTest::keyClicks(dialog->NoteMemo, "second");
        Click(dialog, "OK");
    });
    const std::vector<StoredTodo> todos = Todos();
    ASSERT_EQ(todos.size(), 1u);
    EXPECT_EQ(todos[0].priority, Nul("1"));
    EXPECT_EQ(todos[0].status, Nul("S"));
    // The slot number of the category is stored, not its place in the box: entry 1 was picked, 3
    // is stored.
    EXPECT_EQ(todos[0].group, 3);
    EXPECT_EQ(todos[0].dueDate, Nul("2001/06/06"));
    EXPECT_EQ(todos[0].note, Nul("first\nsecond"));
}

// The counter says 0x80000003 but the table already holds 0x80000010, so the next id is one above
// the larger, 0x80000011. ID.dat then catches up with it. Going by the counter alone would in time
// give out an id already in use.
TEST_F(TodoEditorTest, TheNewIdIsAboveTheCounterAndEveryIdInTheTable)
{
    StoreTodos({{0x7, "handheld", "T", 1, "1", "    -     ", ""}, {0x80000010u, "pc", "T", 1, "1", "    -     ", ""}});
    WriteBytes(TodoFile(ID_FILE_NAME), {0x03, 0x00, 0x00, 0x80, 0x01, 0x01});
    OpenTodos();
    WithEditor(form->New, [](TModifyTodoForm *dialog) {
        Type(dialog->ContentMemo, "new");
        Click(dialog, "OK");
    });
    ASSERT_EQ(Todos().size(), 3u);
    // The new to-do was appended, so it is the third record, after the two stored above.
    EXPECT_EQ(Todos()[2].id, 0x80000011u);
    EXPECT_EQ(ReadBytes(TodoFile(ID_FILE_NAME)), (Bytes{0x11, 0x00, 0x00, 0x80, 0x01, 0x01}));
}

TEST_F(TodoEditorTest, NewFromTheKeyboardSavesTheEditAndStartsTheNextToDo)
{
    StoreTodos({{0x10, "old", "T", 2, "2", "    -     ", ""}});
    OpenTodos();
    Press(0);
    // One run of the editor makes two saves: New stores the edit and blanks the fields for another
    // to-do without closing, then OK stores that one.
    WithEditor(form->Edit, [](TModifyTodoForm *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Edit To-do");
        EXPECT_EQ(dialog->ContentMemo->toPlainText(), "old");
        EXPECT_EQ(dialog->GroupBox->currentText(), "Personal");
        EXPECT_TRUE(dialog->New->isEnabled());
        // New lies beyond the right edge, shown to Qt yet unseen.
        EXPECT_EQ(dialog->size(), QSize(412, 442));
        EXPECT_EQ(dialog->New->x(), 424);
        EXPECT_TRUE(dialog->New->isVisible());
        Type(dialog->ContentMemo, "edited");
        // The walk through the tab order ends after 40 presses, so a New button the keyboard
        // cannot reach fails the ASSERT below instead of looping for ever.
        for (int i = 0; i < 40 && dialog->focusWidget() != dialog->New; ++i)
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(dialog->focusWidget(), dialog->New);
        QTest::keyClick(dialog->New, Qt::Key_Space);
        EXPECT_TRUE(dialog->isVisible());
        // The editor opened for an edit has changed to its new mode, so the next save must append
        // and not write over record 0x10.
        EXPECT_EQ(dialog->GetMode(), TModifyTodoForm::NEW_TODO);
        EXPECT_EQ(dialog->ContentMemo->toPlainText(), "");
        EXPECT_EQ(dialog->StatusBox->currentIndex(), 0);
        EXPECT_TRUE(dialog->P3->isChecked());
        Type(dialog->ContentMemo, "next");
        Click(dialog, "OK");
    });
    std::vector<StoredTodo> todos = Todos();
    ASSERT_EQ(todos.size(), 2u);
    EXPECT_EQ(todos[0].content, Nul("edited"));
    EXPECT_EQ(todos[1].content, Nul("next"));
    EXPECT_EQ(todos[1].group, 2);  // the category box keeps its choice
    // The log has the two saves in the order they were made. The new id is taken from the table,
    // as its value is not the point here.
    EXPECT_EQ(LogPairs(), (Log{{EDITED_TABLE, 0x10u}, {NEW_TABLE, todos[1].id}}));

    // Cancel after New still refills the list.
    Press(0);
    // New has already stored "again" when Cancel is pressed, so Cancel drops only the blank to-do
    // that followed. The list must still be refilled, or it would go on showing "edited".
    WithEditor(form->Edit, [](TModifyTodoForm *dialog) {
        Type(dialog->ContentMemo, "again");
        QTest::mouseClick(dialog->New, Qt::LeftButton);
        Click(dialog, "Cancel");
    });
    EXPECT_EQ(Column(TODO_COLUMN_CONTENT), (std::vector<std::string>{"again", "next"}));
    EXPECT_EQ(Todos().size(), 2u);
}

TEST_F(TodoEditorTest, AnEmptyTextWithANoteIsSavedAndABlankTextIsEmptied)
{
    OpenTodos();
    // A note alone is enough to enable OK; the text may stay empty.
    WithEditor(form->New, [](TModifyTodoForm *dialog) {
        Type(dialog->NoteMemo, "only a note");
        EXPECT_TRUE(dialog->OK->isEnabled());
        Click(dialog, "OK");
    });
    WithEditor(form->New, [](TModifyTodoForm *dialog) {
        // A text of one space counts as blank and is emptied before it is stored.
        Type(dialog->ContentMemo, " ");
        Type(dialog->NoteMemo, "n");
        Click(dialog, "OK");
    });
    const std::vector<StoredTodo> todos = Todos();
    ASSERT_EQ(todos.size(), 2u);
    // An empty text is stored as one NUL byte, not as no bytes.
    EXPECT_EQ(todos[0].content, std::string(1, '\0'));
    EXPECT_EQ(todos[0].note, Nul("only a note"));
    EXPECT_EQ(todos[1].content, std::string(1, '\0'));
}

TEST_F(TodoEditorTest, AnUnchangedToDoIsNeitherWrittenNorLogged)
{
    // The texts hold CR line ends, which the edit boxes do not give back as CR. The editor must
    // not take that difference for a change, or opening a to-do and pressing OK would rewrite it.
    StoreTodos({{0x10, "a\rb", "P", 2, "4", "2001/06/06", "x\ry"}});
    OpenTodos();
    // Taken after the frame has opened, so that the comparison covers the editor's OK alone.
    const Bytes table = ReadBytes(TodoFile("Todo.dat"));
    Press(0);
    WithEditor(form->Edit, [](TModifyTodoForm *dialog) {
        EXPECT_EQ(dialog->StatusBox->currentIndex(), 1);
        EXPECT_TRUE(dialog->P4->isChecked());
        EXPECT_TRUE(dialog->DateRadioButton->isChecked());
        EXPECT_EQ(dialog->MonthCalendar->selectedDate(), QDate(2001, 6, 6));
        Click(dialog, "OK");
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_EQ(ReadBytes(TodoFile("Todo.dat")), table);
    // An entry here would report an edit that never took place.
    EXPECT_TRUE(LogPairs().empty());
    EXPECT_EQ(frame->TodoView->SelectedRow(), 0);
}

TEST_F(TodoEditorTest, FullTextsWithoutNulAreKeptWhenOnlyTheStatusChanges)
{
    StoreTodos({{0x10, std::string(4096, 'x'), "T", 1, "1", "    -     ", std::string(4096, 'y')}});
    OpenTodos();
    Press(0);
    WithEditor(form->Edit, [](TModifyTodoForm *dialog) {
        // The limit on what can be typed or pasted does not cut a stored text when it is loaded:
        // all 4,096 characters are shown.
        EXPECT_EQ(dialog->ContentMemo->toPlainText().size(), 4096);
        EXPECT_EQ(dialog->NoteMemo->toPlainText().size(), 4096);
        dialog->StatusBox->setCurrentIndex(2);
        Click(dialog, "OK");
    });
    ASSERT_EQ(Todos().size(), 1u);
    EXPECT_EQ(Todos()[0].content, std::string(4096, 'x'));
    EXPECT_EQ(Todos()[0].note, std::string(4096, 'y'));
    EXPECT_EQ(Todos()[0].status, Nul("C"));
    EXPECT_EQ(LogPairs(), (Log{{EDITED_TABLE, 0x10u}}));
}

// The limit counts stored bytes, not characters. After "ab" 4,093 of the 4,095 bytes are left,
// room for 2,046 characters of two bytes (4,092). The one byte over stays unused, as half a
// character cannot be stored.
TEST_F(TodoEditorTest, APasteIsCutAfterTheLastWholeCharacterThatFits)
{
    OpenTodos();
    WithEditor(form->New, [](TModifyTodoForm *dialog) {
        QString text = "ab";
        text += QString(2100, QChar(0x554A));  // two bytes each
        dialog->ContentMemo->insertPlainText(text);
        EXPECT_EQ(dialog->ContentMemo->toPlainText().size(), 2 + 2046);
        // With one byte to a character the limit is met exactly: 5,000 are cut to 4,095.
        dialog->NoteMemo->insertPlainText(QString(5000, 'n'));
        EXPECT_EQ(dialog->NoteMemo->toPlainText().size(), 4095);
        Click(dialog, "OK");
    });
    ASSERT_EQ(Todos().size(), 1u);
    EXPECT_EQ(Todos()[0].content.size(), 4095u);  // 4,094 bytes and the NUL
    EXPECT_EQ(Todos()[0].note, Nul(std::string(4095, 'n')));
}

// "X" is none of the letters in "TPCSD", so no status is selected. Saving stays barred, even after
// typing, until the person chooses one; the editor does not put a default in place of the unknown
// letter.
TEST_F(TodoEditorTest, AnUnknownStatusMustBeChosenBeforeASave)
{
    StoreTodos({{0x10, "odd", "X", 1, "1", "    -     ", ""}});
    OpenTodos();
    Press(0);
    WithEditor(form->Edit, [](TModifyTodoForm *dialog) {
        EXPECT_EQ(dialog->StatusBox->currentIndex(), -1);
        EXPECT_FALSE(dialog->OK->isEnabled());
        EXPECT_FALSE(dialog->New->isEnabled());
        Type(dialog->ContentMemo, "odder");
        EXPECT_FALSE(dialog->OK->isEnabled());
        // Number 4 is the last letter, "D".
        dialog->StatusBox->setCurrentIndex(4);
        EXPECT_TRUE(dialog->OK->isEnabled());
        EXPECT_TRUE(dialog->New->isEnabled());
        Click(dialog, "OK");
    });
    EXPECT_EQ(Todos()[0].status, Nul("D"));
}

// OK is pressed without touching a field, yet each case is written and logged once, because the
// form the editor would store differs from the stored one. This is the opposite of the unchanged
// to-do, whose fields already have the editor's forms.
TEST_F(TodoEditorTest, StoredFormsTheEditorDoesNotKeepAreNormalisedWhenSaved)
{
    // The first two fields are stored beforehand, dated is whether the editor then shows a due
    // date, and the last two are the bytes expected after OK.
    struct Case {
        std::string priority, dueDate;
        bool dated;
        std::string savedPriority, savedDueDate;
    };
    const Case cases[] = {
        {"9", "    -     ", false, Nul("3"), kNoDueDate},    // P3 down
        {"2", "-", false, Nul("2"), kNoDueDate},             // the short form of no due date
        {"2", "2001/02/30", false, Nul("2"), kNoDueDate},    // no such day
        {"2", "1970/12/31", false, Nul("2"), kNoDueDate},    // before the calendar's first day
        {"2", "garbage", false, Nul("2"), kNoDueDate},
    };
    for (const Case &c : cases) {
        // Takes the table, log and ID.dat of the case before away, so that the log holds exactly
        // one entry in each round.
        fs::remove_all(TodoFolder());
        StoreTodos({{0x10, "t", "T", 1, c.priority, c.dueDate, ""}});
        OpenTodos();
        Press(0);
        WithEditor(form->Edit, [&](TModifyTodoForm *dialog) {
            EXPECT_EQ(dialog->DateRadioButton->isChecked(), c.dated) << c.dueDate;
            // Without a usable due date the calendar stands on today, though that date is not
            // stored.
            EXPECT_EQ(dialog->MonthCalendar->selectedDate(), QDate::currentDate()) << c.dueDate;
            Click(dialog, "OK");
        });
        ASSERT_EQ(Todos().size(), 1u);
        EXPECT_EQ(Todos()[0].priority, c.savedPriority) << c.priority;
        EXPECT_EQ(Todos()[0].dueDate, c.savedDueDate) << c.dueDate;
        EXPECT_EQ(LogPairs(), (Log{{EDITED_TABLE, 0x10u}})) << c.priority << c.dueDate;
        // The window is closed before the next round, which removes the folder and opens the
        // to-dos anew.
        ASSERT_TRUE(CloseForm());
    }
}

// Group 9 has no entry in the category box, so nothing is selected there. The save must then write
// the 9 back and not a number made from the box's index of -1.
TEST_F(TodoEditorTest, WithNoCategorySelectedTheStoredOneIsKept)
{
    StoreTodos({{0x10, "free", "T", 9, "1", "    -     ", ""}});
    OpenTodos();
    Press(0);
    WithEditor(form->Edit, [](TModifyTodoForm *dialog) {
        EXPECT_EQ(dialog->GroupBox->currentIndex(), -1);
        Type(dialog->ContentMemo, "still free");
        Click(dialog, "OK");
    });
    ASSERT_EQ(Todos().size(), 1u);
    EXPECT_EQ(Todos()[0].content, Nul("still free"));
    EXPECT_EQ(Todos()[0].group, 9);
}

TEST_F(TodoEditorTest, ARefusedLogEntryChangesNothingAndWarnsAsTheButtonSays)
{
    StoreTodos({{0x10, "kept", "T", 1, "1", "    -     ", ""}});
    // The log already names 0x80000001, the id a new to-do would get, as new, and 0x10 as deleted.
    // With these rows in place the entries for New, Edit and Delete are all refused.
    StoreLogRows(TodoFolder(), {{NEW_TABLE, 0x80000001u}, {DELETED_TABLE, 0x10u}});
    OpenTodos();
    // Both snapshots are taken after the log rows are stored and the frame is open, so the
    // comparison at the end covers the three refused changes alone.
    const Bytes table = ReadBytes(TodoFile("Todo.dat"));
    const Bytes log = ReadBytes(TodoFile("Modify.dat"));

    WithEditor(form->New, [&](TModifyTodoForm *dialog) {
        Type(dialog->ContentMemo, "refused");
        Click(dialog, "OK");
        // The editor stays open after a failed save, so the typed text is not lost.
        EXPECT_TRUE(dialog->isVisible());
        ExpectWarning(STR_TODO_NOT_SAVED_CAPTION, STR_TODO_NOT_SAVED);
        // The New button fails for the same reason but shows its own caption and text. The fields
        // must not be blanked, since nothing was stored.
        QTest::mouseClick(dialog->New, Qt::LeftButton);
        EXPECT_EQ(dialog->ContentMemo->toPlainText(), "refused");
        ExpectWarning(STR_NOTE_NOT_SAVED_CAPTION, STR_NOTE_NOT_SAVED);
    });
    // The id was never used, so the counter file must not have been made.
    EXPECT_FALSE(fs::exists(TodoFile(ID_FILE_NAME)));

    Press(0);
    WithEditor(form->Edit, [&](TModifyTodoForm *dialog) {
        Type(dialog->ContentMemo, "changed");
        Click(dialog, "OK");
        EXPECT_TRUE(dialog->isVisible());
        ExpectWarning(STR_TODO_NOT_SAVED_CAPTION, STR_TODO_NOT_SAVED);
    });

    Press(0);
    // The answer is set before the trigger, because the question is asked and answered inside it.
    // The error box comes after the question and is therefore the last one shown.
    script.Answer(MessageAnswer::Yes);
    form->Delete->trigger();
    const ShownDialog &shown = script.Shown().back();
    EXPECT_EQ(shown.text, strings.Text(STR_RECORD_NOT_DELETED));
    EXPECT_EQ(shown.caption, strings.Text(STR_TODO_CANNOT_DELETE_CAPTION));
    EXPECT_EQ(shown.icon, MessageIcon::Error);

    EXPECT_EQ(ReadBytes(TodoFile("Todo.dat")), table);
    EXPECT_EQ(ReadBytes(TodoFile("Modify.dat")), log);
    // The refused delete leaves the row in the list too.
    EXPECT_EQ(Column(TODO_COLUMN_CONTENT), (std::vector<std::string>{"kept"}));
}

// One above 0xFFFFFFFF would wrap to 0 in 32 bits, so the save is refused instead. Nothing may be
// left behind: no record, no log entry and no ID.dat.
TEST_F(TodoEditorTest, NoIdIsLeftAboveTheHighestPossibleOne)
{
    StoreTodos({{0xFFFFFFFFu, "last", "T", 1, "1", "    -     ", ""}});
    OpenTodos();
    const Bytes table = ReadBytes(TodoFile("Todo.dat"));
    WithEditor(form->New, [&](TModifyTodoForm *dialog) {
        Type(dialog->ContentMemo, "more");
        Click(dialog, "OK");
        EXPECT_TRUE(dialog->isVisible());
        ExpectWarning(STR_TODO_NOT_SAVED_CAPTION, STR_TODO_NOT_SAVED);
    });
    EXPECT_EQ(Todos().size(), 1u);
    EXPECT_TRUE(LogPairs().empty());
    EXPECT_FALSE(fs::exists(TodoFile(ID_FILE_NAME)));
    EXPECT_EQ(ReadBytes(TodoFile("Todo.dat")), table);
}

TEST_F(TodoEditorTest, AFullTableRefusesNewBeforeLogging)
{
    fs::create_directories(TodoFolder());
    {
        DMSession session;
        ASSERT_EQ(session.Open(TodoFile("Todo.dm"), {}, TodoDMField), DMOpenResult::Opened);
        const uint16_t group = 1;
        // Fills the table to its last possible record. Only the id and the category are written,
        // which is enough for the list to show every row.
        for (uint32_t id = 1; id <= DM_MAX_RECORD; ++id) {
            ASSERT_GE(DMAppend(session.Handle()), 0);
            ASSERT_GE(DMWrite(session.Handle(), TODO_UNIQUEID, &id, 4), 0);
            ASSERT_GE(DMWrite(session.Handle(), TODO_GROUP, &group, 2), 0);
            ASSERT_GE(DMFlush(session.Handle()), 0);
        }
    }
    OpenTodos();
    EXPECT_EQ(frame->TodoView->model()->rowCount(), int(DM_MAX_RECORD));
    WithEditor(form->New, [&](TModifyTodoForm *dialog) {
        Type(dialog->ContentMemo, "one too many");
        QTest::mouseClick(dialog->New, Qt::LeftButton);
        ExpectWarning(STR_NOTE_NOT_SAVED_CAPTION, STR_NOTE_NOT_SAVED);
    });
    // A change is logged before it is stored, so a full table has to be noticed earlier still;
    // otherwise the log would name a to-do that was never added. That the log file does not even
    // exist shows nothing was tried.
    EXPECT_FALSE(fs::exists(TodoFile(MODIFY_DM_NAME)));
    EXPECT_FALSE(fs::exists(TodoFile(ID_FILE_NAME)));
}

TEST_F(TodoEditorTest, DeleteAsksThenLogsAndSelectsByPosition)
{
    StoreTodos({{0x10, "a", "T", 1, "1", "    -     ", ""}, {0x11, "b", "T", 1, "2", "    -     ", ""}});
    OpenTodos();
    Press(1);
    // No comes first: the box is checked and both to-dos must still be there before the same
    // delete is answered with Yes.
    script.Answer(MessageAnswer::No);
    form->Delete->trigger();
    const ShownDialog &question = script.Shown().back();
    EXPECT_EQ(question.text, strings.Text(STR_TODO_DELETE_QUESTION));
    EXPECT_EQ(question.caption, strings.Text(STR_TODO_DELETE_CAPTION));
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_EQ(question.icon, MessageIcon::Question);
    EXPECT_EQ(question.defaultButton, 1);
    EXPECT_EQ(Todos().size(), 2u);

    script.Answer(MessageAnswer::Yes);
    form->Delete->trigger();
    EXPECT_EQ(LogPairs(), (Log{{DELETED_TABLE, 0x11u}}));
    EXPECT_EQ(Column(TODO_COLUMN_CONTENT), (std::vector<std::string>{"a"}));
    // Row 1 was the last row and is gone, so the selection moves up to row 0. The next delete
    // relies on that, as no row is pressed before it.
    EXPECT_EQ(frame->TodoView->SelectedRow(), 0);

    script.Answer(MessageAnswer::Yes);
    form->Delete->trigger();
    EXPECT_TRUE(Todos().empty());
    // With the last to-do deleted there is nothing to act on, and both actions go off.
    EXPECT_FALSE(frame->Edit->isEnabled());
    EXPECT_FALSE(frame->Delete->isEnabled());
}

TEST_F(TodoEditorTest, WithoutASelectionEditAndDeleteSaySo)
{
    StoreTodos({{0x10, "a", "T", 1, "1", "    -     ", ""}});
    OpenTodos();
    // Row -1 leaves no row selected. The actions stay enabled all the same, since triggering a
    // disabled QAction does nothing and no box would appear.
    Press(-1);
    frame->Edit->trigger();
    frame->Delete->trigger();
    // An ASSERT, because the lines below index both boxes.
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[0].text, strings.Text(STR_TODO_NONE_SELECTED));
    EXPECT_EQ(script.Shown()[0].caption, strings.Text(STR_TODO_CANNOT_EDIT_CAPTION));
    EXPECT_EQ(script.Shown()[1].caption, strings.Text(STR_TODO_CANNOT_DELETE_CAPTION));
    EXPECT_EQ(script.Shown()[1].icon, MessageIcon::Error);
    EXPECT_EQ(Todos().size(), 1u);
}

TEST_F(TodoEditorTest, NothingChangesWhileASyncRuns)
{
    StoreTodos({{0x10, "a", "T", 1, "1", "    -     ", ""}});
    OpenTodos();
    Syncing = true;
    Press(0);
    frame->New->trigger();
    frame->Edit->trigger();
    // Yes is ready in case the delete asks, so that it is the running sync and not a declined
    // question that keeps the to-do.
    script.Answer(MessageAnswer::Yes);
    frame->Delete->trigger();
    // Put back before the checks, because a failed ASSERT leaves the test at once and would leave
    // the flag set.
    Syncing = false;
    ASSERT_GE(script.Shown().size(), 3u);
    EXPECT_EQ(script.Shown().back().text, strings.Text(STR_SYNC_IN_PROGRESS));
    EXPECT_EQ(Todos().size(), 1u);
    EXPECT_TRUE(LogPairs().empty());
}

} // namespace
