// The expense list of a Money folder, as the expense frame shows it: the
// rows of Money.dm (which only the sync program writes) in the order of a
// temporary index, each with its cells in code page 936 and its record id,
// and the remark of one expense. No Qt; user-interface thread only.
//
// Names come from the folder's type lists and category table, read once
// per fill: Cus.typ's first 40 slots (expense types 1 to 39), Pay.typ's 14
// (ways of payment 1 to 13), Currency.typ's 38 (currencies 0 to 37, shown
// by symbol), Group.grp (categories). An id without a slot, and any id of a
// list that is missing, has an empty name.
#ifndef PIM_MONEY_MONEYLIST_H
#define PIM_MONEY_MONEYLIST_H

#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Data/TypeLists.h"
#include "dm/dm.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Fields of MoneyDMField.
enum MoneyField : WORD {
    MONEY_UNIQUEID = 0,
    MONEY_DATE = 1,
    MONEY_CUS_TYPE = 2,
    MONEY_PAY_TYPE = 3,
    MONEY_CURRENCY = 4,
    MONEY_AMOUNT_I = 5,
    MONEY_AMOUNT_M = 6,
    MONEY_PLACE = 7,
    MONEY_REMARK = 8,
    MONEY_GROUP = 9,
};

// The list's columns (date, type, payment, amount, currency, category,
// place) and the field a click on each orders the list by.
inline constexpr int MONEY_COLUMNS = 7;
inline constexpr MoneyField kMoneyColumnFields[MONEY_COLUMNS] = {
    MONEY_DATE, MONEY_CUS_TYPE, MONEY_PAY_TYPE, MONEY_AMOUNT_I, MONEY_CURRENCY, MONEY_GROUP, MONEY_PLACE};

struct MoneyNames {
    std::vector<TypeListSlot> types;
    std::vector<TypeListSlot> payments;
    std::vector<CurrencySlot> currencies;
    PIMGroupTable groups{};
};

// The type lists of folder; groups is left empty (the frame holds the
// category table it shows in its box).
MoneyNames ReadMoneyTypeNames(const std::filesystem::path &folder);

// The expense types a type box offers: slots 1 to 39 with a name, in slot
// order, as (name, id).
std::vector<CategoryEntry> ExpenseTypeEntries(const std::vector<TypeListSlot> &types);

// Writes each of Cus.typ, Pay.typ, Currency.typ and Group.grp that folder
// lacks with the desktop's defaults; an existing one is never rewritten.
// False when one could not be written.
bool WriteMissingMoneyDefaults(const std::filesystem::path &folder);

// The order of a fill: the fields of the temporary index (the first one
// the search key), and the key bytes the listed records hold in the first
// field; with no key every record is listed.
struct MoneyListing {
    std::vector<WORD> indexFields;
    std::vector<uint8_t> key;
};

// The listing by date, then category (what the module shows first).
MoneyListing MoneyByDate();
// The listing by one column's field.
MoneyListing MoneyByColumn(int column);
// The records of one category, or of one expense type, by date.
MoneyListing MoneyOfGroup(uint16_t group);
MoneyListing MoneyOfType(uint8_t type);

// Filters a fill applies to every record it visits.
struct MoneyFilter {
    std::optional<uint16_t> group;  // category id
    std::optional<uint8_t> type;    // expense type id
};

struct MoneyRow {
    uint32_t id;
    std::array<std::string, MONEY_COLUMNS> cells;  // code page 936
};

// Hands each row of folder's Money.dm to row, in the listing's order, one
// at a time (a fill keeps them as compactly as it likes). False when there
// is no Money.dm; no rows when it cannot be opened or its index cannot be
// built. The temporary index Money.Ndx is gone afterwards.
bool ReadMoneyRows(const std::filesystem::path &folder, const MoneyListing &listing, const MoneyFilter &filter,
                   const MoneyNames &names, const std::function<void(const MoneyRow &row)> &row);

// The REMARK of the expense of that id; nothing when the table cannot be
// opened or holds no such expense.
std::optional<std::string> ReadMoneyRemark(const std::filesystem::path &folder, uint32_t id);

// The cells of an amount and of a date: "%d.%02d" of AMOUNT_I read as
// hexadecimal and AMOUNT_M as decimal digits (each up to the first other
// character), and "%d/%02d/%02d" of a DATE's day.
std::string FormatAmount(std::string_view whole, std::string_view hundredths);
std::string FormatMoneyDate(int32_t date);

#endif
