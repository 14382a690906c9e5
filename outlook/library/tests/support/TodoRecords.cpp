#include "outlook/library/tests/support/TodoRecords.h"

#include "platform/byteorder.h"
#include "testsupport/HandheldUnits.h"

namespace {

// Stops at the first NUL; with none the whole range comes back, and SentTodo knows the missing NUL
// by that size.
std::string TextAt(const Bytes &record, size_t at, size_t length)
{
    const std::string value(record.begin() + long(at), record.begin() + long(at + length));
    return value.substr(0, value.find('\0'));
}

} // namespace

void PrintTo(const Todo &todo, std::ostream *out)
{
    *out << std::hex << "{0x" << todo.id << std::dec << ", \"" << todo.content << "\" (" << todo.content.size()
         << " bytes), \"" << todo.note << "\" (" << todo.note.size() << " bytes), \"" << todo.status << "\", "
         << todo.group << ", \"" << todo.priority << "\", \"" << todo.due << "\"}";
}

Bytes TodoRecord(const Todo &todo)
{
    return RecordImage()
        .Number32(todo.id)
        .Text(todo.content)
        .Text(todo.note)
        .Text(todo.status)
        .Number16(todo.group)
        .Text(todo.priority)
        .Text(todo.due)
        .bytes();
}

std::optional<Todo> SentTodo(const Bytes &record)
{
    // 35 is 14 bytes of lengths, 4 of id, 2 each of status, group and priority, and 11 of due
    // date.
    if (record.size() < 35)
        return std::nullopt;
    const size_t content = GetBE16(&record[2]), note = GetBE16(&record[4]);
    const uint16_t fixed[] = {GetBE16(&record[0]), GetBE16(&record[6]), GetBE16(&record[8]), GetBE16(&record[10]),
                              GetBE16(&record[12])};
    if (fixed[0] != 4 || fixed[1] != 2 || fixed[2] != 2 || fixed[3] != 2 || fixed[4] != 11 || content % 2 ||
        note % 2 || content == 0 || note == 0 || record.size() != 35 + content + note)
        return std::nullopt;
    Todo todo;
    todo.id = GetBE32(&record[14]);
    size_t at = 18;
    todo.content = TextAt(record, at, content);
    at += content;
    todo.note = TextAt(record, at, note);
    at += note;
    todo.status = TextAt(record, at, 2);
    todo.group = GetBE16(&record[at + 2]);
    todo.priority = TextAt(record, at + 4, 2);
    todo.due = TextAt(record, at + 6, 11);
    // Every text ends within its bytes.
    if (todo.content.size() >= content || todo.note.size() >= note || todo.status.size() > 1 ||
        todo.priority.size() > 1 || record[at + 16] != 0)
        return std::nullopt;
    return todo;
}
