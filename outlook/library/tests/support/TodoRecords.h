// Handheld to-do records for the tasks table's tests, laid out by the
// tests' own record image (testsupport/HandheldUnits.h), and the PC's
// to-do records read back by positions of their own, apart from the
// library's code.
#ifndef OUTLOOK_LIBRARY_TESTS_SUPPORT_TODORECORDS_H
#define OUTLOOK_LIBRARY_TESTS_SUPPORT_TODORECORDS_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline constexpr char kNoDueDate[] = "    -     ";

// A to-do's fields, each text without its NUL.
struct Todo {
    uint32_t id = 0;
    std::string content;
    std::string note;
    std::string status = "T";
    uint16_t group = 1;
    std::string priority = "3";
    std::string due = kNoDueDate;
    bool operator==(const Todo &) const = default;
};
void PrintTo(const Todo &todo, std::ostream *out);

// A to-do record as the handheld sends it: each value with its NUL, the
// lengths without the pad, every value padded to an even length.
Bytes TodoRecord(const Todo &todo);

// The to-do in a record the PC sent: the text lengths count their pad,
// DUEDATE has 11 bytes and no pad, and the record is 35 bytes and the
// texts. Nothing when the record is not laid out so.
std::optional<Todo> SentTodo(const Bytes &record);

#endif
