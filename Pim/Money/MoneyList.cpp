// The expense list of a Money folder.
#include "Pim/Money/MoneyList.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/GbkName.h"
#include "Pim/Data/PIMDate.h"
#include "Pim/Data/PIMFiles.h"
#include "platform/assertion.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Ids with a name: expense types 1 to 39, ways of payment 1 to 13.
constexpr uint8_t LAST_CUS_TYPE = DESKTOP_CUS_TYPE_SLOTS - 1;
constexpr uint8_t LAST_PAY_TYPE = PAY_TYPE_SLOTS - 1;

// The name in slot id, or an empty one for id 0, an id above last, or one the list has no slot
// for. With the 40 expense slots, 39 is the last id that gives a name and 40 fails the test
// against last.
std::string_view TypeName(const std::vector<TypeListSlot> &listSlots, unsigned id, unsigned last)
{
    if (id < 1 || id > last || id >= listSlots.size())
        return {};
    return FieldText(listSlots[id].szName, TYPE_NAME_SIZE);
}

// Unlike the types, currencies count from 0, so slot 0 is a real entry and only the upper end is
// checked.
std::string_view CurrencySymbol(const std::vector<CurrencySlot> &listSlots, unsigned id)
{
    if (id >= listSlots.size())
        return {};
    return FieldText(listSlots[id].szSymbol, CURRENCY_SYMBOL_SIZE);
}

// The leading digits of text in base; 0 without any.
unsigned long LeadingNumber(std::string_view text, int base)
{
    unsigned long value = 0;
    // from_chars leaves value alone when it fails, so text without leading digits, or with a
    // number too large for the type, gives 0. It accepts no "0x" prefix: in base 16, "1F" gives 31
    // but "0x1F" stops at the x and gives 0.
    std::from_chars(text.data(), text.data() + text.size(), value, base);
    return value;
}

// Value must have the width of the stored field, since its size is passed as the room for the
// data: two bytes for a category, one for a type, four for an id.
template <class Value>
bool ReadValue(DMCS *table, WORD field, Value &value)
{
    DWORD length = sizeof value;
    return DMRead(table, field, &value, &length) >= 0;
}

fs::path MoneyFile(const fs::path &folder, const char *name)
{
    return folder / name;
}

fs::path MoneyTable(const fs::path &folder)
{
    return folder / FindPIMModule(PIM_MONEY)->pszDatabase;
}

fs::path MoneyIndex(const fs::path &folder)
{
    return folder / FindPIMModule(PIM_MONEY)->pszIndex;
}

// The texts of a row as read, kept from one row to the next of a pass.
struct RowBuffers {
    // One buffer for each text, because the three results are used together once all have been
    // read; a shared buffer would be overwritten by the next read.
    std::string whole, hundredths, place;
};

// Reads the row of the current record into row, whose cells keep their
// storage from the row before; false when a filter leaves it out or a read
// fails.
bool ReadRow(DMCS *table, const MoneyFilter &filter, const MoneyNames &names, RowBuffers &buffers, MoneyRow &row)
{
    uint16_t group = 0;
    uint8_t type = 0;
    uint8_t payment = 0;
    uint8_t currency = 0;
    int32_t date = 0;
    uint32_t id = 0;
    // Only the fields being filtered on are read at first, so a record that is left out costs one
    // or two reads instead of all of them. A filtered field that can't be read leaves the record
    // out without a failed check.
    if ((filter.group && (!ReadValue(table, MONEY_GROUP, group) || group != *filter.group)) ||
        (filter.type && (!ReadValue(table, MONEY_CUS_TYPE, type) || type != *filter.type)))
        return false;
    const std::optional<std::string_view> whole = ReadCp936FieldInto(table, MONEY_AMOUNT_I, buffers.whole);
    const std::optional<std::string_view> hundredths = ReadCp936FieldInto(table, MONEY_AMOUNT_M, buffers.hundredths);
    const std::optional<std::string_view> place = ReadCp936FieldInto(table, MONEY_PLACE, buffers.place);
    // Everything is read before row is touched, so a failure never leaves it half filled. Type and
    // group are read here even if a filter has read them, since without a filter they still hold
    // 0.
    if (!ZELKOR_CHECK_AS(ReadValue(table, MONEY_DATE, date) && ReadValue(table, MONEY_CUS_TYPE, type) &&
                             ReadValue(table, MONEY_PAY_TYPE, payment) && ReadValue(table, MONEY_CURRENCY, currency) &&
                             ReadValue(table, MONEY_GROUP, group) && ReadValue(table, MONEY_UNIQUEID, id) && whole &&
                             hundredths && place,
                         "lRetValue >= 0"))
        return false;
    row.id = id;
    // The cells follow the order of kMoneyColumnFields, so a click on a column orders by the field
    // shown there. The amount cell joins two fields, of which the whole part is the one ordered
    // by.
    row.cells[0] = FormatMoneyDate(date);
    row.cells[1].assign(TypeName(names.types, type, LAST_CUS_TYPE));
    row.cells[2].assign(TypeName(names.payments, payment, LAST_PAY_TYPE));
    row.cells[3] = FormatAmount(*whole, *hundredths);
    row.cells[4].assign(CurrencySymbol(names.currencies, currency));
    row.cells[5].assign(GroupSlotName(names.groups, group));
    row.cells[6].assign(*place);
    return true;
}

} // namespace

MoneyNames ReadMoneyTypeNames(const fs::path &folder)
{
    // The vectors start at full size with zeroed slots, so a list that is not read still has slots
    // to look up, all with empty names.
    MoneyNames names{std::vector<TypeListSlot>(DESKTOP_CUS_TYPE_SLOTS), std::vector<TypeListSlot>(PAY_TYPE_SLOTS),
                     std::vector<CurrencySlot>(CURRENCY_SLOTS)};
    // A list the sync program has just deleted reads as all empty slots.
    ReadTypeList(MoneyFile(folder, CUS_TYPE_FILE_NAME), names.types);
    ReadTypeList(MoneyFile(folder, PAY_TYPE_FILE_NAME), names.payments);
    ReadCurrencyList(MoneyFile(folder, CURRENCY_FILE_NAME), names.currencies);
    return names;
}

// Empty slots are skipped but ids are not renumbered: names in slots 1 and 3 alone give entries
// with the ids 1 and 3.
std::vector<CategoryEntry> ExpenseTypeEntries(const std::vector<TypeListSlot> &types)
{
    std::vector<CategoryEntry> entries;
    for (unsigned id = 1; id <= LAST_CUS_TYPE; ++id)
        if (const std::string_view name = TypeName(types, id, LAST_CUS_TYPE); !name.empty())
            entries.push_back({std::string(name), uint16_t(id)});
    return entries;
}

bool WriteMissingMoneyDefaults(const fs::path &folder)
{
    bool written = true;
    auto missing = [&folder](const char *name) {
        std::error_code error;
        // A file counts as missing only when the lookup itself worked. If it fails, say for lack
        // of access, the file is taken to exist and is not written over.
        return !fs::exists(MoneyFile(folder, name), error) && !error;
    };
    if (missing(CUS_TYPE_FILE_NAME))
        written = WriteTypeList(MoneyFile(folder, CUS_TYPE_FILE_NAME), DesktopDefaultCusTypes()) && written;
    if (missing(PAY_TYPE_FILE_NAME))
        written = WriteTypeList(MoneyFile(folder, PAY_TYPE_FILE_NAME), DesktopDefaultPayTypes()) && written;
    if (missing(CURRENCY_FILE_NAME))
        written = WriteCurrencyList(MoneyFile(folder, CURRENCY_FILE_NAME), DesktopDefaultCurrencies()) && written;
    if (missing(GROUP_FILE_NAME))
        written = WriteDefaultGroups(PIM_MONEY, MoneyFile(folder, GROUP_FILE_NAME), {}) && written;
    return written;
}

MoneyListing MoneyByDate()
{
    return {{MONEY_DATE, MONEY_GROUP}, {}};
}

// The column is used as an index unchecked, so the caller must keep it within 0 to MONEY_COLUMNS -
// 1, as TMoney::MoneyViewColumnClick does.
MoneyListing MoneyByColumn(int column)
{
    return {{kMoneyColumnFields[column]}, {}};
}

// Keys are the field's value in host order, as the engine keeps it.
MoneyListing MoneyOfGroup(uint16_t group)
{
    std::vector<uint8_t> key(sizeof group);
    std::memcpy(key.data(), &group, sizeof group);
    return {{MONEY_GROUP, MONEY_DATE}, key};
}

MoneyListing MoneyOfType(uint8_t type)
{
    // The inner braces make a key of one byte holding type, not a key of that many bytes.
    return {{MONEY_CUS_TYPE, MONEY_DATE}, {type}};
}

// Opens the table with a temporary index on the listing's fields and walks it in index order. With
// a key it visits just the records that match it, without one every record; ReadRow then applies
// the filters. A missing table gives false, while one that can't be opened gives true and no rows,
// so the caller shows a count of 0.
bool ReadMoneyRows(const fs::path &folder, const MoneyListing &listing, const MoneyFilter &filter,
                   const MoneyNames &names, const std::function<void(const MoneyRow &row)> &row)
{
    std::error_code error;
    if (!fs::exists(MoneyTable(folder), error))
        return false;
    DMSession session;
    if (session.Open(MoneyTable(folder), {{MoneyIndex(folder), listing.indexFields}}) != DMOpenResult::Opened)
        return true;
    DMCS *table = session.Handle();
    const bool keyed = !listing.key.empty();
    const long count = keyed ? DMSearchCount(table, listing.key.data(), WORD(listing.key.size()))
                             : DMGetRecordCount(table);
    RowBuffers buffers;
    // One row serves the whole pass and is overwritten by the next record, so the callback must
    // copy whatever it wants to keep.
    MoneyRow read;
    for (long i = 0; i < count; ++i) {
        // With a key, i counts among the matching records only, in step with the count from
        // DMSearchCount. A position that can't be reached is skipped and the pass goes on.
        const long record = keyed ? DMSeekWithKey(table, i, DMSEEK_SET, listing.key.data(), WORD(listing.key.size()))
                                  : DMSeekWithNDX(table, i, DMSEEK_SET);
        if (record < 0)
            continue;
        if (ReadRow(table, filter, names, buffers, read))
            row(read);
    }
    // Closed by hand rather than left to the end of the scope, so that the result can be checked.
    ZELKOR_CHECK_AS(session.Close() == DMCloseResult::Closed, "DMDeleteNDX(MoneyNdx) >= 0");
    return true;
}

std::optional<std::string> ReadMoneyRemark(const fs::path &folder, uint32_t id)
{
    DMSession session;
    if (session.Open(MoneyTable(folder), {{MoneyIndex(folder), {MONEY_UNIQUEID}}}) != DMOpenResult::Opened)
        return std::nullopt;
    // The key is the id's four bytes as they lie in memory, and position 0 asks for the first
    // record that has it.
    if (DMSeekWithKey(session.Handle(), 0, DMSEEK_SET, &id, sizeof id) < 0)
        return std::nullopt;
    return ReadCp936Field(session.Handle(), MONEY_REMARK);
}

std::string FormatAmount(std::string_view whole, std::string_view hundredths)
{
    char text[32];
    // "1F" and "5" give "31.05": the whole part is hexadecimal, the hundredths are decimal and
    // padded to two digits. Two empty texts give "0.00".
    std::snprintf(text, sizeof text, "%lu.%02lu", LeadingNumber(whole, 16), LeadingNumber(hundredths, 10));
    return text;
}

std::string FormatMoneyDate(int32_t date)
{
    const std::chrono::year_month_day day = DayOfDATE(date);
    char text[32];
    // Month and day are padded to two digits, so 7 April 2003 reads "2003/04/07".
    std::snprintf(text, sizeof text, "%d/%02u/%02u", int(day.year()), unsigned(day.month()), unsigned(day.day()));
    return text;
}
