// The to-do editor's records.
#include "Pim/Todo/TodoStore.h"

#include "Pim/Frame/LoggedRecord.h"
#include "Pim/Todo/TodoTable.h"
#include "platform/assertion.h"

namespace {

// The bytes STATUS and PRIORITY hold, and DUEDATE.
constexpr std::size_t kShortFieldSize = 2;
// Ten characters and the closing NUL. The two short fields likewise hold one character and a NUL.
constexpr std::size_t kDueDateSize = 11;

// Reading, appending and rewriting open the table through here, so a record number is sought under
// the same order whichever of them uses it.
bool OpenById(DMSession &session, const std::filesystem::path &moduleFolder)
{
    return OpenTodoTable(session, moduleFolder, TODO_BY_ID);
}

// The seek is tried only once the table is open. A negative result from it also gives false, so
// callers need to test just this one value.
bool OpenAt(DMSession &session, const std::filesystem::path &moduleFolder, long record)
{
    return OpenById(session, moduleFolder) &&
           ZELKOR_CHECK_AS(DMSeek(session.Handle(), record, DMSEEK_SET) >= 0, "CHKAssert >= 0");
}

// A fixed-length text field: the text, then NULs up to size bytes.
bool WriteFixedField(DMCS *table, WORD field, const std::string &text, std::size_t size)
{
    // One byte is kept back for the NUL: with size 2, "3" is written as '3' and NUL, and a longer
    // text is cut to its first character. An empty text gives NULs throughout.
    std::string bytes = text.substr(0, size - 1);
    bytes.resize(size, '\0');
    return DMWrite(table, field, bytes.data(), DWORD(size)) >= 0;
}

// Writes the four short fields together and stops at the first that fails, so true means that they
// were all written.
bool WriteShortFields(DMCS *table, const TodoRecord &todo)
{
    return WriteFixedField(table, TODO_STATUS, todo.status, kShortFieldSize) &&
           WriteFixedField(table, TODO_PRIORITY, todo.priority, kShortFieldSize) &&
           DMWrite(table, TODO_GROUP, &todo.group, sizeof todo.group) >= 0 &&
           WriteFixedField(table, TODO_DUEDATE, todo.dueDate, kDueDateSize);
}

} // namespace

// Gives the whole to-do or nothing. A half-read record would be dangerous, since the editor later
// compares against it to decide what to rewrite.
std::optional<TodoRecord> ReadTodoRecord(const std::filesystem::path &moduleFolder, long record)
{
    DMSession session;
    if (!OpenAt(session, moduleFolder, record))
        return std::nullopt;
    DMCS *todos = session.Handle();
    const std::optional<std::string> content = ReadCp936Field(todos, TODO_CONTENT);
    const std::optional<std::string> note = ReadCp936Field(todos, TODO_NOTE);
    const std::optional<std::string> status = ReadCp936Field(todos, TODO_STATUS);
    const std::optional<std::string> priority = ReadCp936Field(todos, TODO_PRIORITY);
    const std::optional<std::string> dueDate = ReadCp936Field(todos, TODO_DUEDATE);
    TodoRecord todo;
    // Passed by address with the room for the value, so it has to be set before the read.
    DWORD length = sizeof todo.group;
    if (!ZELKOR_CHECK_AS(content && note && status && priority && dueDate &&
                             DMRead(todos, TODO_GROUP, &todo.group, &length) >= 0,
                         "CHKAssert >= 0"))
        return std::nullopt;
    todo.content = *content;
    todo.note = *note;
    todo.status = *status;
    todo.priority = *priority;
    todo.dueDate = *dueDate;
    return todo;
}

long AppendTodoRecord(const std::filesystem::path &moduleFolder, const TodoRecord &todo)
{
    if (todo.status.empty() || todo.content.size() > TODO_TEXT_MAX || todo.note.size() > TODO_TEXT_MAX)
        return -1;
    DMSession session;
    // The helper is given one function that opens the table and one that fills in the fields. The
    // session belongs to this function, so it is still at hand for the close below.
    const long record = AppendLoggedRecord(
        session, [&moduleFolder](DMSession &opened) { return OpenById(opened, moduleFolder); }, moduleFolder,
        PIM_TODO, TODO_UNIQUEID, [&todo](DMCS *todos) {
            return WriteCp936Field(todos, TODO_CONTENT, todo.content) &&
                   WriteCp936Field(todos, TODO_NOTE, todo.note) &&
                   WriteFixedField(todos, TODO_STATUS, todo.status, kShortFieldSize) &&
                   DMWrite(todos, TODO_GROUP, &todo.group, sizeof todo.group) >= 0 &&
                   WriteFixedField(todos, TODO_PRIORITY, todo.priority, kShortFieldSize) &&
                   WriteFixedField(todos, TODO_DUEDATE, todo.dueDate, kDueDateSize);
        });
    // A close that fails is reported by the check, but the record number is returned all the same.
    if (record >= 0)
        ZELKOR_CHECK_AS(session.Close() == DMCloseResult::Closed, "CHKAssert >= 0");
    return record;
}

// Compares the form with the to-do as it was read and writes only when they differ. No change
// counts as success and returns before the table is opened.
bool RewriteTodoRecord(const std::filesystem::path &moduleFolder, long record, const TodoRecord &stored,
                       const TodoRecord &todo)
{
    if (todo.status.empty())
        return false;
    const bool contentChanged = todo.content != stored.content;
    const bool noteChanged = todo.note != stored.note;
    if (!contentChanged && !noteChanged && todo.status == stored.status && todo.priority == stored.priority &&
        todo.dueDate == stored.dueDate && todo.group == stored.group)
        return true;
    // Only a changed text is measured. A stored text that is already over the limit thus does not
    // stop a change of status or due date.
    if ((contentChanged && todo.content.size() > TODO_TEXT_MAX) || (noteChanged && todo.note.size() > TODO_TEXT_MAX))
        return false;
    DMSession session;
    if (!OpenAt(session, moduleFolder, record))
        return false;
    // An unchanged text is skipped, since !contentChanged is then true and the write is not
    // reached. The short fields are written together even if just one of them differs.
    const bool written = RewriteLoggedRecord(session.Handle(), moduleFolder, TODO_UNIQUEID, [&](DMCS *todos) {
                             return (!contentChanged || WriteCp936Field(todos, TODO_CONTENT, todo.content)) &&
                                    (!noteChanged || WriteCp936Field(todos, TODO_NOTE, todo.note)) &&
                                    WriteShortFields(todos, todo);
                         }) == LoggedChange::Written;
    // The table is closed whether or not the change was written, and the result was fixed before
    // the close.
    ZELKOR_CHECK_AS(session.Close() == DMCloseResult::Closed, "CHKAssert >= 0");
    return written;
}
