// The type lists: fixed arrays of little-endian slots, slot i at i times the
// slot size and numbered i, slot 0 empty.
//   Cus.typ (Money): expense types, 20-byte slots. The sync program keeps 41
//     slots (820 bytes); the desktop reads and writes only the first 40.
//   Pay.typ (Money): ways of payment, 14 slots of 20 bytes.
//   Currency.typ (Money): currencies, 38 slots of 32 bytes.
//   Custitle.typ (Address): custom field titles, 5 slots of 20 bytes.
// A 20-byte slot is u16 number, 18-byte name; a currency slot is u16 number,
// 18-byte name, 4-byte symbol, 8-byte exchange rate as decimal text. Texts are
// NUL-padded, in code page 936. Also the default lists of both programs.
#ifndef PIM_DATA_TYPELISTS_H
#define PIM_DATA_TYPELISTS_H

#include "Pim/Data/SettingsFile.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

inline constexpr size_t TYPE_SLOT_SIZE = 20;
inline constexpr size_t TYPE_NAME_SIZE = 18;
inline constexpr size_t CURRENCY_SLOT_SIZE = 32;
inline constexpr size_t CURRENCY_NAME_SIZE = 18;
inline constexpr size_t CURRENCY_SYMBOL_SIZE = 4;
inline constexpr size_t CURRENCY_RATE_SIZE = 8;

inline constexpr size_t CUS_TYPE_SLOTS = 41;
inline constexpr size_t DESKTOP_CUS_TYPE_SLOTS = 40;
inline constexpr size_t PAY_TYPE_SLOTS = 14;
inline constexpr size_t CURRENCY_SLOTS = 38;
inline constexpr size_t CUSTOM_TITLE_SLOTS = 5;

struct TypeListSlot {
    uint16_t wNumber;
    char szName[TYPE_NAME_SIZE];
};

struct CurrencySlot {
    uint16_t wNumber;
    char szName[CURRENCY_NAME_SIZE];
    char szSymbol[CURRENCY_SYMBOL_SIZE];
    char szRate[CURRENCY_RATE_SIZE];
};

// Zeroes slots and fills as many of them as the file holds (a slot cut off
// by the end of the file as far as it goes). Whole when the file gave every
// slot asked for; bytes beyond them are not read.
SettingsRead ReadTypeList(const std::filesystem::path &path, std::span<TypeListSlot> listSlots);
SettingsRead ReadCurrencyList(const std::filesystem::path &path, std::span<CurrencySlot> listSlots);

// Writes exactly these slots: 20 (or 32) bytes each.
// The same over slots that hold a list's defaults: the slots the file holds
// replace them (a cut one as far as it goes), the others keep the defaults.
// A missing file leaves every slot as given.
SettingsRead ReadTypeListOver(const std::filesystem::path &path, std::span<TypeListSlot> listSlots);
SettingsRead ReadCurrencyListOver(const std::filesystem::path &path, std::span<CurrencySlot> listSlots);

bool WriteTypeList(const std::filesystem::path &path, std::span<const TypeListSlot> listSlots);
bool WriteCurrencyList(const std::filesystem::path &path, std::span<const CurrencySlot> listSlots);

// The desktop's lists, written when a Money folder lacks them: 40 expense
// types, 14 ways of payment, 38 currencies, with Chinese names.
std::vector<TypeListSlot> DesktopDefaultCusTypes();
std::vector<TypeListSlot> DesktopDefaultPayTypes();
std::vector<CurrencySlot> DesktopDefaultCurrencies();

// The sync program's lists, with English names: 41 expense types, 14 ways of
// payment, 38 currencies.
std::vector<TypeListSlot> SyncDefaultCusTypes();
std::vector<TypeListSlot> SyncDefaultPayTypes();
std::vector<CurrencySlot> SyncDefaultCurrencies();

// The custom titles of an Address folder without Custitle.typ ("Other1" to
// "Other4" in slots 1 to 4).
std::vector<TypeListSlot> DefaultCustomTitles();

#endif
