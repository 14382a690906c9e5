// The type lists of a module folder as the data layer reads and writes them,
// one spelling for both kinds of slot: a file's slots read over the list's
// defaults (a short file keeps the defaults of the slots it lacks), written
// back whole.
#ifndef SYNC_SYNCLISTS_H
#define SYNC_SYNCLISTS_H

#include "Pim/Data/TypeLists.h"

#include <filesystem>
#include <span>

inline SettingsRead ReadListOver(const std::filesystem::path &file, std::span<TypeListSlot> slots)
{
    return ReadTypeListOver(file, slots);
}

inline SettingsRead ReadListOver(const std::filesystem::path &file, std::span<CurrencySlot> slots)
{
    return ReadCurrencyListOver(file, slots);
}

inline bool WriteList(const std::filesystem::path &file, std::span<const TypeListSlot> slots)
{
    return WriteTypeList(file, slots);
}

inline bool WriteList(const std::filesystem::path &file, std::span<const CurrencySlot> slots)
{
    return WriteCurrencyList(file, slots);
}

#endif
