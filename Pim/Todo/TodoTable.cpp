// The to-do table and its nine index files.
#include "Pim/Todo/TodoTable.h"

#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"
#include "platform/assertion.h"

#include <chrono>
#include <cstdio>

namespace {

// The twins of the list orders: over all categories, and with GROUP first.
// Columns 0 to 3 of the list ask for the pair of their number.
struct OrderPair {
    WORD all;
    WORD grouped;
};

constexpr OrderPair kOrderPairs[] = {
    {TODO_BY_STATUS, TODO_BY_GROUP_STATUS},     // column 0, status
    {TODO_BY_PRIORITY, TODO_BY_GROUP_PRIORITY}, // column 1, priority
    {TODO_BY_CONTENT, TODO_BY_GROUP_CONTENT},   // column 2, text
    {TODO_BY_DUEDATE, TODO_BY_GROUP_DUEDATE},   // column 3, due date
};

// An empty text passes; ParseDueDate is the only caller and hands over slices of two or four
// characters.
bool Digits(std::string_view text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The text must have passed Digits. Four digits at most come in, so n cannot overflow: "2001" goes
// 2, 20, 200, 2001.
int Number(std::string_view digits)
{
    int n = 0;
    for (char c : digits)
        n = n * 10 + (c - '0');
    return n;
}

} // namespace

NumberedIndexTable TodoTable(const std::filesystem::path &moduleFolder)
{
    return MakeNumberedIndexTable(moduleFolder, FindPIMModule(PIM_TODO)->pszDatabase, TodoDMField,
                                  {{TODO_PRIORITY, TODO_GROUP},
                                   {TODO_GROUP, TODO_PRIORITY},
                                   {TODO_CONTENT, TODO_GROUP},
                                   {TODO_GROUP, TODO_CONTENT},
                                   {TODO_DUEDATE, TODO_GROUP},
                                   {TODO_GROUP, TODO_DUEDATE},
                                   {TODO_UNIQUEID},
                                   {TODO_STATUS, TODO_GROUP},
                                   {TODO_GROUP, TODO_STATUS}});
}

bool OpenTodoTable(DMSession &session, const std::filesystem::path &moduleFolder, WORD master)
{
    return ZELKOR_CHECK_AS(OpenWithNumberedIndexes(session, TodoTable(moduleFolder), master) == DMOpenResult::Opened,
                           "iTodoH > 0");
}

WORD TwinOrder(WORD order, bool oneCategory)
{
    for (const OrderPair &pair : kOrderPairs)
        if (order == pair.all || order == pair.grouped)
            return oneCategory ? pair.grouped : pair.all;
    return order;
}

WORD ColumnOrder(int column, WORD present, bool oneCategory)
{
    if (column >= TODO_COLUMN_STATUS && column <= TODO_COLUMN_DUEDATE)
        return oneCategory ? kOrderPairs[column].grouped : kOrderPairs[column].all;
    if (column == TODO_COLUMN_GROUP && !oneCategory)
        return TwinOrder(present, true);
    return present;
}

std::optional<int> StatusNumber(std::string_view stored)
{
    // Tested first because front() of an empty text is undefined.
    if (stored.empty())
        return std::nullopt;
    const std::size_t at = TODO_STATUS_LETTERS.find(stored.front());
    if (at == std::string_view::npos)
        return std::nullopt;
    return int(at);
}

std::string DueDateText(const DueDate &date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", date.year, date.month, date.day);
    return text;
}

std::optional<DueDate> ParseDueDate(std::string_view stored)
{
    // The length is tested before the slashes are looked at, so a short text is never read past
    // its end. A stored DUEDATE must come without its NUL, which would make it 11 characters.
    if (stored.size() != 10 || stored[4] != '/' || stored[7] != '/')
        return std::nullopt;
    const std::string_view year = stored.substr(0, 4), month = stored.substr(5, 2), day = stored.substr(8, 2);
    if (!Digits(year) || !Digits(month) || !Digits(day))
        return std::nullopt;
    const DueDate date{Number(year), Number(month), Number(day)};
    const std::chrono::year_month_day real{std::chrono::year(date.year), std::chrono::month(unsigned(date.month)),
                                           std::chrono::day(unsigned(date.day))};
    // Digits alone let "2001/02/30" or month 00 through; ok() refuses what the calendar does not
    // have.
    if (!real.ok())
        return std::nullopt;
    return date;
}
