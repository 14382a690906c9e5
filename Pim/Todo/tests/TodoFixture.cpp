#include "Pim/Todo/tests/TodoFixture.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Frame/SlotComboBox.h"


namespace fs = std::filesystem;

namespace {

// A text shorter than the field gets a NUL, one that fills it goes in bare: "T" in a field of 2 is
// written as 2 bytes, 4,096 characters in a field of 4,096 without a NUL.
bool WriteText(DMCS *table, WORD field, const std::string &text, size_t fieldSize)
{
    const std::string bytes = text.size() < fieldSize ? text + '\0' : text;
    return DMWrite(table, field, bytes.data(), DWORD(bytes.size())) >= 0;
}

std::string ReadBytesOf(DMCS *table, WORD field, size_t fieldSize)
{
    std::string bytes(fieldSize, '\0');
    // Goes in as the room in the buffer and comes back as the bytes read, to which the buffer is
    // then cut; NULs among them stay.
    DWORD length = DWORD(fieldSize);
    if (DMRead(table, field, bytes.data(), &length) < 0)
        return "<unreadable>";
    bytes.resize(length);
    return bytes;
}

} // namespace

fs::path TodoFixture::TodoFolder() const
{
    return data / "bob" / "Todo";
}

void TodoFixture::StoreTodos(const std::vector<StoredTodo> &todos)
{
    fs::create_directories(TodoFolder());
    DMSession session;
    // A failed ASSERT leaves only this function, not the test that called it.
    ASSERT_EQ(session.Open(TodoFile("Todo.dm"), {}, TodoDMField), DMOpenResult::Opened);
    DMCS *table = session.Handle();
    for (const StoredTodo &todo : todos) {
        ASSERT_GE(DMAppend(table), 0);
        ASSERT_GE(DMWrite(table, 0, &todo.id, 4), 0);
        ASSERT_TRUE(WriteText(table, 1, todo.content, 4096));
        ASSERT_TRUE(WriteText(table, 2, todo.note, 4096));
        ASSERT_TRUE(WriteText(table, 3, todo.status, 2));
        ASSERT_GE(DMWrite(table, 4, &todo.group, 2), 0);
        ASSERT_TRUE(WriteText(table, 5, todo.priority, 2));
        ASSERT_TRUE(WriteText(table, 6, todo.dueDate, 11));
        // Finishes this record before the next DMAppend starts another.
        ASSERT_GE(DMFlush(table), 0);
    }
    ASSERT_EQ(session.Close(), DMCloseResult::Closed);
}

std::vector<StoredTodo> TodoFixture::Todos() const
{
    std::vector<StoredTodo> todos;
    DMSession session;
    // A table that cannot be opened gives the same empty list as a table without records.
    if (session.Open(TodoFile("Todo.dm")) != DMOpenResult::Opened)
        return todos;
    DMCS *table = session.Handle();
    for (long i = 0; i < DMGetRecordCount(table); ++i) {
        // Makes record i the current one, which the reads below take their fields from.
        EXPECT_GE(DMSeek(table, i, DMSEEK_SET), 0);
        StoredTodo todo{};
        DWORD length = 4;
        DMRead(table, 0, &todo.id, &length);
        todo.content = ReadBytesOf(table, 1, 4096);
        todo.note = ReadBytesOf(table, 2, 4096);
        todo.status = ReadBytesOf(table, 3, 2);
        // Set again because the earlier read used it for the four bytes of the id.
        length = 2;
        DMRead(table, 4, &todo.group, &length);
        todo.priority = ReadBytesOf(table, 5, 2);
        todo.dueDate = ReadBytesOf(table, 6, 11);
        todos.push_back(todo);
    }
    return todos;
}

std::vector<std::pair<uint32_t, uint32_t>> TodoFixture::LogPairs() const
{
    return ReadLogPairs(TodoFolder());
}

TTodo &TodoFixture::OpenTodos()
{
    TPIMForm &window = OpenForm(PIM_TODO);
    frame = qobject_cast<TTodo *>(window.Frame(PIM_TODO));
    EXPECT_NE(frame, nullptr);
    return *frame;
}

std::vector<std::string> TodoFixture::Column(int column) const
{
    return ListColumn(frame->TodoView, column);
}

std::vector<std::string> TodoFixture::BoxEntries() const
{
    return BoxTexts(frame->TodoGroupBox);
}

void TodoFixture::Press(int row)
{
    PressRow(frame->TodoView, row);
}

void TodoFixture::Pick(int index)
{
    PickEntry(frame->TodoGroupBox, index);
}

void TodoFixture::WithEditor(QAction *action, std::function<void(TModifyTodoForm *)> act)
{
    RunDialog<TModifyTodoForm>(action, act);
}
