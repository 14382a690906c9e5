// The to-dos' list orders and the stored forms of status and due date.
#include "Pim/Todo/TodoTable.h"

#include <gtest/gtest.h>

namespace {

// Checks the rules behind the to-do list with plain function calls and no window: which order
// follows a category choice or a column click, which keys each index has, and how status letters
// and due dates are read. The orders come in pairs, one for all categories and one for a single
// category, and TwinOrder moves between the two: 7 becomes 8 for one category and 8 becomes 7 for
// all.
TEST(TodoOrders, ACategoryChoiceMovesToTheTwinThatFits)
{
    struct Case {
        WORD order;
        WORD forAll, forOne;
    };
    const Case cases[] = {
        {0, 0, 1}, {1, 0, 1}, {2, 2, 3}, {3, 2, 3}, {4, 4, 5}, {5, 4, 5}, {7, 7, 8}, {8, 7, 8},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TwinOrder(c.order, false), c.forAll) << c.order;
        EXPECT_EQ(TwinOrder(c.order, true), c.forOne) << c.order;
    }
}

TEST(TodoOrders, ColumnClicksAskForTheirOrder)
{
    struct Case {
        int column;
        WORD present;
        bool oneCategory;
        WORD next;
    };
    // A click keeps to the side of the pair that fits the category choice: Status gives 7 over all
    // categories but 8 within one.
    const Case cases[] = {
        {TODO_COLUMN_STATUS, 0, false, 7},   {TODO_COLUMN_STATUS, 1, true, 8},
        {TODO_COLUMN_PRIORITY, 7, false, 0}, {TODO_COLUMN_PRIORITY, 8, true, 1},
        {TODO_COLUMN_CONTENT, 0, false, 2},  {TODO_COLUMN_CONTENT, 1, true, 3},
        {TODO_COLUMN_DUEDATE, 0, false, 4},  {TODO_COLUMN_DUEDATE, 1, true, 5},
        // The category column groups the present order by category, over all categories only.
        {TODO_COLUMN_GROUP, 0, false, 1},    {TODO_COLUMN_GROUP, 2, false, 3},
        {TODO_COLUMN_GROUP, 4, false, 5},    {TODO_COLUMN_GROUP, 7, false, 8},
        {TODO_COLUMN_GROUP, 8, false, 8},    {TODO_COLUMN_GROUP, 3, false, 3},
        {TODO_COLUMN_GROUP, 5, true, 5},     {TODO_COLUMN_GROUP, 8, true, 8},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColumnOrder(c.column, c.present, c.oneCategory), c.next) << c.column << " from " << c.present;
}

TEST(TodoOrders, NoOrderLeadsToTheIdIndex)
{
    // The number 6 is left out because it has no twin. The column loop relies on the category
    // column being the last one.
    for (WORD order : {0, 1, 2, 3, 4, 5, 7, 8}) {
        EXPECT_NE(TwinOrder(order, false), TODO_BY_ID);
        EXPECT_NE(TwinOrder(order, true), TODO_BY_ID);
        for (int column = 0; column <= TODO_COLUMN_GROUP; ++column)
            for (bool one : {false, true})
                EXPECT_NE(ColumnOrder(column, order, one), TODO_BY_ID);
    }
}

TEST(TodoIndexes, NineFilesInTheirFixedOrder)
{
    const NumberedIndexTable table = TodoTable("/u/Todo");
    EXPECT_EQ(table.table, "/u/Todo/Todo.dm");
    // The position decides the file number, so moving an entry would pair a file with other keys.
    // Entries 1, 3, 5 and 8, counted from 0, start with field 4, as the orders for one category
    // need.
    const std::vector<std::vector<WORD>> keys = {{5, 4}, {4, 5}, {1, 4}, {4, 1}, {6, 4}, {4, 6}, {0}, {3, 4}, {4, 3}};
    ASSERT_EQ(table.indexes.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(table.indexes[i].file, "/u/Todo/Ndx" + std::to_string(i + 1) + ".Ndx");
        EXPECT_EQ(table.indexes[i].keyFields, keys[i]) << i;
    }
}

TEST(TodoStatus, OnlyTheFiveLettersHaveANumber)
{
    EXPECT_EQ(StatusNumber("T"), 0);
    EXPECT_EQ(StatusNumber("P"), 1);
    EXPECT_EQ(StatusNumber("D"), 4);
    // Text after a known first letter does not matter here, while case does.
    EXPECT_EQ(StatusNumber("Dx"), 4);
    EXPECT_FALSE(StatusNumber("t"));
    EXPECT_FALSE(StatusNumber("X"));
    EXPECT_FALSE(StatusNumber(""));
}

TEST(TodoDueDate, WrittenAndReadInTheStoredForm)
{
    EXPECT_EQ(DueDateText({2001, 6, 6}), "2001/06/06");
    EXPECT_EQ(DueDateText({1971, 12, 31}), "1971/12/31");
    const std::optional<DueDate> date = ParseDueDate("2001/06/06");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->year, 2001);
    EXPECT_EQ(date->month, 6);
    EXPECT_EQ(date->day, 6);
    // 2000 is a leap year and 2001 is not, so 29 February passes here and fails below. The
    // trailing space in the last entry checks that the whole text must match.
    EXPECT_TRUE(ParseDueDate("2000/02/29"));
    for (const char *none : {"-", "    -     ", "", "2001/02/29", "2001/13/01", "2001/00/10", "2001/06/00",
                             "2001-06-06", "2001/6/6", "20x1/06/06", "2001/06/06 "})
        EXPECT_FALSE(ParseDueDate(none)) << '"' << none << '"';
}

} // namespace
