// The to-do frame in the desktop's window: its files, the category box, the
// list in its orders, the preview, and a table changed by another program.
#include "Pim/Todo/PIMTodo.h"

#include "Pim/Data/PIMFiles.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Todo/TodoTable.h"
#include "Pim/Todo/tests/TodoFixture.h"
#include "testsupport/FileBytes.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

namespace fs = std::filesystem;

namespace {

using Texts = std::vector<std::string>;

// Drives the to-do frame through the desktop's form and checks what it shows and what it leaves on
// disk. A test usually stores records, opens the to-dos, acts through Press, Pick or ClickColumn,
// then reads back the list columns, the preview or the files. Records that the first fill must
// show go in before OpenTodos; later ones are looked for after a new fill. Several tests also
// expect Assertions() to stay empty.
class TodoFrameTest : public TodoFixture {
protected:
    // Going to the notes makes the to-do frame do its leaving work, so a test calls this before it
    // reads the size file.
    void Leave() { form->SelectModule(PIM_NOTE); }
    void ClickColumn(int column) { ClickHeader(frame->TodoView, column); }
    Texts TextColumn() const { return Column(TODO_COLUMN_CONTENT); }
    Texts PreviewLines() const
    {
        Texts lines;
        for (const QString &line : frame->TodoShowMemo->toPlainText().split('\n'))
            lines.push_back(line.toStdString());
        return lines;
    }

    // The four to-dos (text, priority, category, status, due date) the orders are shown with.
    void StoreFour()
    {
        // The fields run: id, text, status letter, category slot, priority, due date, note. Rows b
        // and c share priority 1, and b and d share status T, so those ties fall to the second
        // key, the category slot.
        StoreTodos({{1, "a", "C", 2, "2", "    -     ", ""},
                    {2, "b", "T", 3, "1", "2001/06/06", ""},
                    {3, "c", "P", 2, "1", "2000/01/01", ""},
                    {4, "d", "T", 1, "3", "2002/01/01", ""}});
    }
};

const char *const kIndexFiles[] = {"Ndx1.Ndx", "Ndx2.Ndx", "Ndx3.Ndx", "Ndx4.Ndx", "Ndx5.Ndx",
                                   "Ndx6.Ndx", "Ndx7.Ndx", "Ndx8.Ndx", "Ndx9.Ndx"};

TEST_F(TodoFrameTest, FirstEntryMakesTheFolderAndLeavingKeepsOnlyWhatLasts)
{
    ASSERT_FALSE(fs::exists(TodoFolder()));
    TTodo &todos = OpenTodos();
    for (const char *name : {"Todo.dm", "Todo.dat"})
        EXPECT_TRUE(fs::exists(TodoFile(name))) << name;
    for (const char *name : kIndexFiles)
        EXPECT_TRUE(fs::exists(TodoFile(name))) << name;
    EXPECT_EQ(fs::file_size(TodoFile(GROUP_FILE_NAME)), 5120u);
    EXPECT_EQ(BoxEntries(), (Texts{"All", "Business", "Personal", "Unfiled"}));
    EXPECT_EQ(todos.TodoView->model()->rowCount(), 0);
    EXPECT_TRUE(todos.New->isEnabled());
    EXPECT_FALSE(todos.Edit->isEnabled());
    EXPECT_FALSE(todos.Delete->isEnabled());
    EXPECT_FALSE(form->Delete->isEnabled());
    const QAbstractItemModel *list = todos.TodoView->model();
    auto header = [list](int column) { return list->headerData(column, Qt::Horizontal).toString(); };
    ASSERT_EQ(list->columnCount(), 5);
    EXPECT_EQ(header(0), "Status");
    EXPECT_EQ(header(1), "Priority");
    EXPECT_EQ(header(2), "Content");
    EXPECT_EQ(header(3), "Due Date");
    EXPECT_EQ(header(4), "Category");
    EXPECT_EQ(todos.TodoStaticText->text(), strings.Text(STR_MODULE_TODO));

    Leave();
    for (const char *name : kIndexFiles)
        EXPECT_FALSE(fs::exists(TodoFile(name))) << name;
    // Five column widths in column order, then the panel's size, each a 32-bit little-endian
    // number: 24 bytes in all.
    EXPECT_EQ(ReadBytes(TodoFile(SIZE_FILE_NAME)), LE32Bytes({70, 80, 200, 80, 80, 185}));
    // The reference is still read after Leave: changing the module disables the button but does
    // not destroy the frame.
    EXPECT_FALSE(todos.New->isEnabled());
    EXPECT_TRUE(Assertions().empty());
}

TEST_F(TodoFrameTest, TheDefaultTableSwapsBusinessAndPersonalAgainstTheNotes)
{
    OpenTodos();
    PIMGroupTable table{};
    ASSERT_EQ(ReadGroupTable(TodoFile(GROUP_FILE_NAME), table), SettingsRead::Whole);
    // A to-do stores the slot, not the position in the box: Business is slot 3 but box entry 1.
    EXPECT_EQ(GroupSlotName(table, 1), "Unfiled");
    EXPECT_EQ(GroupSlotName(table, 2), "Personal");
    EXPECT_EQ(GroupSlotName(table, 3), "Business");
    EXPECT_EQ(GroupSlotName(table, 255), "All");
}

TEST_F(TodoFrameTest, WidthsComeBackAndAShortSizeFileGivesThePanelItsDefault)
{
    fs::create_directories(TodoFolder());
    WriteBytes(TodoFile(SIZE_FILE_NAME), LE32Bytes({60, 50, 250, 90, 100, 210}));
    TTodo &todos = OpenTodos();
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(todos.TodoView->header()->sectionSize(column), (std::vector<int>{60, 50, 250, 90, 100})[column]);
    Leave();
    EXPECT_EQ(ReadBytes(TodoFile(SIZE_FILE_NAME)), LE32Bytes({60, 50, 250, 90, 100, 210}));

    // Only two of the six numbers are there: widths 61 and 51 are taken, and the other four come
    // from the defaults 200, 80, 80 and 185.
    WriteBytes(TodoFile(SIZE_FILE_NAME), LE32Bytes({61, 51}));
    form->SelectModule(PIM_TODO);
    Leave();
    EXPECT_EQ(ReadBytes(TodoFile(SIZE_FILE_NAME)), LE32Bytes({61, 51, 200, 80, 80, 185}));
}

TEST_F(TodoFrameTest, ColumnsAndCategoriesSetTheOrder)
{
    StoreFour();
    OpenTodos();
    EXPECT_EQ(frame->ListOrder(), TODO_BY_PRIORITY);
    EXPECT_EQ(TextColumn(), (Texts{"c", "b", "a", "d"}));
    EXPECT_EQ(frame->TodoView->SelectedRow(), 2);  // "a", stored first
    EXPECT_EQ(frame->TodoShowMemo->toPlainText(), "");
    EXPECT_EQ(Column(TODO_COLUMN_STATUS), (Texts{"In Progress", "Not Started", "Completed", "Not Started"}));
    EXPECT_EQ(Column(TODO_COLUMN_PRIORITY), (Texts{"1", "1", "2", "3"}));
    EXPECT_EQ(Column(TODO_COLUMN_DUEDATE), (Texts{"2000/01/01", "2001/06/06", "    -     ", "2002/01/01"}));
    EXPECT_EQ(Column(TODO_COLUMN_GROUP), (Texts{"Personal", "Business", "Personal", "Unfiled"}));

    ClickColumn(TODO_COLUMN_STATUS);
    // Status sorts by the stored letter, C, P, T, T, and not by the status number, where T is 0.
    // The two T rows are ordered by slot: d (1) before b (3).
    EXPECT_EQ(TextColumn(), (Texts{"a", "c", "d", "b"}));
    ClickColumn(TODO_COLUMN_GROUP);
    EXPECT_EQ(frame->ListOrder(), TODO_BY_GROUP_STATUS);
    EXPECT_EQ(TextColumn(), (Texts{"d", "a", "c", "b"}));
    Pick(2);  // Personal, slot 2
    EXPECT_EQ(frame->ListOrder(), TODO_BY_GROUP_STATUS);
    EXPECT_EQ(TextColumn(), (Texts{"a", "c"}));
    // With one category shown the category column changes nothing.
    ClickColumn(TODO_COLUMN_GROUP);
    EXPECT_EQ(frame->ListOrder(), TODO_BY_GROUP_STATUS);
    // Going back to all categories picks the twin without the category in front, so the grouping
    // asked for earlier is not restored.
    Pick(0);
    EXPECT_EQ(frame->ListOrder(), TODO_BY_STATUS);
    EXPECT_EQ(TextColumn(), (Texts{"a", "c", "d", "b"}));
    ClickColumn(TODO_COLUMN_DUEDATE);
    // The undated form starts with a space, which sorts before the digits, so a comes ahead of the
    // dated rows.
    EXPECT_EQ(TextColumn(), (Texts{"a", "c", "b", "d"}));
    ClickColumn(TODO_COLUMN_CONTENT);
    EXPECT_EQ(TextColumn(), (Texts{"a", "b", "c", "d"}));
    Pick(1);  // Business, slot 3
    EXPECT_EQ(frame->ListOrder(), TODO_BY_GROUP_CONTENT);
    EXPECT_EQ(TextColumn(), (Texts{"b"}));
    ClickColumn(TODO_COLUMN_PRIORITY);
    EXPECT_EQ(frame->ListOrder(), TODO_BY_GROUP_PRIORITY);
    EXPECT_TRUE(Assertions().empty());
}

TEST_F(TodoFrameTest, AClickOnThePresentOrderDoesNotRefill)
{
    StoreFour();
    OpenTodos();
    Press(1);
    ASSERT_FALSE(frame->TodoShowMemo->toPlainText().isEmpty());
    // The list opens in priority order, so this click asks for the order already shown. A fill
    // empties the preview, which is how the test tells whether one took place.
    ClickColumn(TODO_COLUMN_PRIORITY);
    EXPECT_FALSE(frame->TodoShowMemo->toPlainText().isEmpty());
    ClickColumn(TODO_COLUMN_CONTENT);
    EXPECT_TRUE(frame->TodoShowMemo->toPlainText().isEmpty());
}

TEST_F(TodoFrameTest, APressPreviewsTheToDoAndArrowKeysLeaveIt)
{
    StoreTodos({{1, "buy milk", "P", 2, "2", "2001/06/06", "ask\nTom"}, {2, "other", "T", 1, "5", "    -     ", ""}});
    OpenTodos();
    Press(0);
    EXPECT_EQ(PreviewLines(), (Texts{"Content:", "buy milk", "", "Status:    In Progress", "Priority:  2",
                                     "Due Date:  2001/06/06", "", "Note:", "ask", "Tom"}));
    EXPECT_EQ(frame->ShowTodoNum->text(), "1/2\tPersonal");
    // Keyboard moves leave the preview and the enabled states as they are.
    frame->TodoView->setFocus();
    QTest::keyClick(frame->TodoView, Qt::Key_Down);
    // The selection is now on row 1 while the label still names the first to-do: the selected row
    // and the previewed one can differ until the next press.
    EXPECT_EQ(frame->TodoView->SelectedRow(), 1);
    EXPECT_EQ(frame->ShowTodoNum->text(), "1/2\tPersonal");
    Press(1);
    EXPECT_EQ(frame->ShowTodoNum->text(), "2/2\tUnfiled");
    EXPECT_EQ(PreviewLines()[1], "other");
}

TEST_F(TodoFrameTest, AnUnknownStatusLetterShowsNoStatusText)
{
    StoreTodos({{1, "odd", "X", 1, "1", "-", "n"}});
    OpenTodos();
    EXPECT_EQ(Column(TODO_COLUMN_STATUS), (Texts{""}));
    EXPECT_EQ(Column(TODO_COLUMN_DUEDATE), (Texts{"-"}));
    Press(0);
    EXPECT_EQ(PreviewLines()[3], "Status:    ");
}

TEST_F(TodoFrameTest, FullTextsWithoutNulAreShownWhole)
{
    // Each text fills 4096 characters with no closing NUL, so its end has to come from the field's
    // length.
    StoreTodos({{1, std::string(4096, 'x'), "T", 1, "1", "    -     ", std::string(4096, 'y')}});
    OpenTodos();
    EXPECT_EQ(frame->TodoView->model()->index(0, TODO_COLUMN_CONTENT).data().toString().size(), 4096);
    Press(0);
    EXPECT_EQ(PreviewLines()[1], std::string(4096, 'x'));
    EXPECT_EQ(PreviewLines().back(), std::string(4096, 'y'));
}

TEST_F(TodoFrameTest, AToDoAddedByAnotherProgramIsListedAtTheNextFill)
{
    StoreTodos({{1, "mine", "T", 1, "1", "    -     ", ""}});
    OpenTodos();
    StoreTodos({{2, "theirs", "T", 3, "2", "    -     ", ""}});  // the index files are stale now
    Pick(1);                                                      // Business
    EXPECT_EQ(TextColumn(), (Texts{"theirs"}));
    Press(0);
    EXPECT_EQ(PreviewLines()[1], "theirs");
    Pick(0);
    EXPECT_EQ(TextColumn(), (Texts{"mine", "theirs"}));
    EXPECT_TRUE(Assertions().empty());
}

TEST_F(TodoFrameTest, ATableThatCannotBeOpenedListsNothingWithoutAnAssertion)
{
    StoreTodos({{1, "mine", "T", 1, "1", "    -     ", ""}});
    OpenTodos();
    // The table is spoiled while the frame is open; the category choice below causes the fill that
    // meets it.
    WriteFile(TodoFile("Todo.dm"), "not a table");
    Pick(1);
    EXPECT_TRUE(TextColumn().empty());
    EXPECT_FALSE(frame->Edit->isEnabled());
    EXPECT_FALSE(frame->Delete->isEnabled());
    EXPECT_TRUE(Assertions().empty());
}

} // namespace
