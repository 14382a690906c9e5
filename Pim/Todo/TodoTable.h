// The to-do table of a Todo folder, as the frame and the editor open it:
// "Todo.dm" with nine index files "Ndx1.Ndx" to "Ndx9.Ndx", always in that
// order, so each is the master index of its number from 0. The list orders
// come in twins, one over all categories and one with GROUP first (for one
// category, or all grouped by category); index 6 (UNIQUEID) is never a list
// order. Also the stored forms of a to-do's status, priority and due date.
// No Qt.
#ifndef PIM_TODO_TODOTABLE_H
#define PIM_TODO_TODOTABLE_H

#include "Pim/Frame/NumberedIndexes.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Fields of TodoDMField.
enum TodoField : WORD {
    TODO_UNIQUEID = 0,
    TODO_CONTENT = 1,
    TODO_NOTE = 2,
    TODO_STATUS = 3,
    TODO_GROUP = 4,
    TODO_PRIORITY = 5,
    TODO_DUEDATE = 6,
};

// Master indexes (file number less one).
enum TodoOrder : WORD {
    TODO_BY_PRIORITY = 0,
    TODO_BY_GROUP_PRIORITY = 1,
    TODO_BY_CONTENT = 2,
    TODO_BY_GROUP_CONTENT = 3,
    TODO_BY_DUEDATE = 4,
    TODO_BY_GROUP_DUEDATE = 5,
    TODO_BY_ID = 6,
    TODO_BY_STATUS = 7,
    TODO_BY_GROUP_STATUS = 8,
};

// Columns of the list.
enum TodoColumn { TODO_COLUMN_STATUS, TODO_COLUMN_PRIORITY, TODO_COLUMN_CONTENT, TODO_COLUMN_DUEDATE, TODO_COLUMN_GROUP };

// Bytes of text CONTENT and NOTE hold, their NUL not counted.
inline constexpr std::size_t TODO_TEXT_MAX = 4095;

// The status letters in status-number order, and how many there are.
inline constexpr std::string_view TODO_STATUS_LETTERS = "TPCSD";
inline constexpr int giTodoStatus_Cnt = 5;

// DUEDATE of a to-do without a due date (its NUL makes 11 bytes), and the
// short form the handheld may leave.
inline constexpr std::string_view NO_DUE_DATE = "    -     ";
inline constexpr std::string_view SHORT_NO_DUE_DATE = "-";

NumberedIndexTable TodoTable(const std::filesystem::path &moduleFolder);

// Opens the to-do table of moduleFolder in session with the given master
// index (OpenWithNumberedIndexes); a table that cannot be opened is reported
// as the assertion "iTodoH > 0".
bool OpenTodoTable(DMSession &session, const std::filesystem::path &moduleFolder, WORD master);

// The twin of order that fits the list: with GROUP first for one category,
// the other for all categories. An order already fitting stays.
WORD TwinOrder(WORD order, bool oneCategory);

// The order a click on a column's header asks for, given the present order.
WORD ColumnOrder(int column, WORD present, bool oneCategory);

// The status number of a stored STATUS (its first letter's place in
// "TPCSD"); nothing for any other letter.
std::optional<int> StatusNumber(std::string_view stored);

struct DueDate {
    int year, month, day;
};

// The stored DUEDATE of a date, "%04d/%02d/%02d".
std::string DueDateText(const DueDate &date);

// The date a stored DUEDATE names: ten characters in that form giving a
// real date. Nothing for "-", for "    -     " and for anything else.
std::optional<DueDate> ParseDueDate(std::string_view stored);

#endif
