// The to-dos of a Todo folder as the to-do editor reads and writes them, one
// record at a time by its record number, each change through
// Pim/Frame/LoggedRecord.h (logged first, ID.dat by the to-dos' id rule).
// Each call is one short use of the table. No Qt; user-interface thread
// only.
#ifndef PIM_TODO_TODOSTORE_H
#define PIM_TODO_TODOSTORE_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The stored forms of a to-do's fields (code page 936, LF line ends).
struct TodoRecord {
    std::string content, note, status, priority, dueDate;
    uint16_t group = 0;
};

// The to-do of record number record; nothing when the table or the record
// cannot be read (reported as the editor's assertion).
std::optional<TodoRecord> ReadTodoRecord(const std::filesystem::path &moduleFolder, long record);

// Adds todo with a fresh id: its record number, or -1 with nothing stored
// (no status, a text over TODO_TEXT_MAX, or a refusal of AppendLoggedRecord).
long AppendTodoRecord(const std::filesystem::path &moduleFolder, const TodoRecord &todo);

// Writes todo over record, which held stored, unless it holds todo already
// (then nothing is written or logged); a text left as it was is not written
// again (it may fill its field without a NUL). True when the record holds
// todo afterwards.
bool RewriteTodoRecord(const std::filesystem::path &moduleFolder, long record, const TodoRecord &stored,
                       const TodoRecord &todo);

#endif
