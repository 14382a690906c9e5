// The expense list on files alone: amounts, dates, the type box's entries,
// the default files, and a folder without an expense table.
#include "Pim/Money/MoneyList.h"

#include "Pim/Data/PIMFiles.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <cstring>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The list functions are called here without a window: amounts, dates and type entries from values
// in memory, defaults and reads on a temporary folder. An AmountCase pairs the two stored texts of
// an amount with the text they must give.
struct AmountCase {
    std::string whole;
    std::string hundredths;
    std::string shown;
};

// The whole part is read in base 16 in either letter case, the hundredths in base 10 padded to two
// digits. Reading stops at the first character that isn't a digit of its base: "12G4" gives
// hexadecimal 12, which is 18, and "7x" gives 07. Empty texts count as 0.
TEST(MoneyList, AmountsAreHexadecimalUnitsAndDecimalHundredths)
{
    const AmountCase cases[] = {
        {"1F4", "5", "500.05"}, {"10", "50", "16.50"},   {"", "", "0.00"},
        {"ff", "9", "255.09"},  {"FFFFFF", "99", "16777215.99"},
        {"12G4", "7x", "18.07"},  // each up to its first other character
        {" 1", "-3", "0.00"},     // no sign, no leading blank
    };
    for (const AmountCase &c : cases)
        EXPECT_EQ(FormatAmount(c.whole, c.hundredths), c.shown) << c.whole << " " << c.hundredths;
}

// 1078588800 is 16:00 UTC on 6 March, already midnight of the 7th in UTC+8.
TEST(MoneyList, DatesAreShownYearMonthDay)
{
    EXPECT_EQ(FormatMoneyDate(1078588800), "2004/03/07");
    EXPECT_EQ(FormatMoneyDate(-28801), "1969/12/31");
}

// An entry's id is its slot number, not its place among the entries. Slot 0 is left out even when
// named, unnamed slots are skipped, and slot 39 is the upper end.
TEST(MoneyList, TheTypeBoxOffersNamedSlotsOneToThirtyNine)
{
    std::vector<TypeListSlot> types(DESKTOP_CUS_TYPE_SLOTS);
    std::strcpy(types[0].szName, "zero");
    std::strcpy(types[2].szName, "two");
    std::strcpy(types[39].szName, "last");
    const std::vector<CategoryEntry> entries = ExpenseTypeEntries(types);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "two");
    EXPECT_EQ(entries[0].id, 2);
    EXPECT_EQ(entries[1].id, 39);
}

// A file that exists is kept whatever it holds, here three bytes that are no full list.
TEST(MoneyList, DefaultsAreWrittenOnlyWhereAFileIsMissing)
{
    TempFolder folder;
    WriteBytes(folder.path() / PAY_TYPE_FILE_NAME, {1, 2, 3});
    ASSERT_TRUE(WriteMissingMoneyDefaults(folder.path()));
    EXPECT_EQ(ReadBytes(folder.path() / PAY_TYPE_FILE_NAME), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(fs::file_size(folder.path() / CUS_TYPE_FILE_NAME), 800u);
    EXPECT_EQ(fs::file_size(folder.path() / CURRENCY_FILE_NAME), 1216u);
    EXPECT_EQ(fs::file_size(folder.path() / GROUP_FILE_NAME), 5120u);

    const MoneyNames names = ReadMoneyTypeNames(folder.path());
    EXPECT_STREQ(names.currencies[32].szSymbol, "NT$");
    // The bytes 1 and 2 read as a little-endian number give 0x0201; slots past the end of the file
    // stay zero.
    EXPECT_EQ(names.payments[0].wNumber, 0x0201);  // the damaged list as it is
    EXPECT_EQ(names.payments[1].wNumber, 0);
}

// Reading must not create anything: no table, index or default list may appear in the folder.
TEST(MoneyList, AFolderWithoutTheTableHasNoList)
{
    TempFolder folder;
    EXPECT_FALSE(ReadMoneyRows(folder.path(), MoneyByDate(), {}, ReadMoneyTypeNames(folder.path()), [](const MoneyRow &) {}));
    EXPECT_FALSE(ReadMoneyRemark(folder.path(), 1).has_value());
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

} // namespace
