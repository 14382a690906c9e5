// The type lists of a module folder as the data layer reads and writes them,
// one spelling for both kinds of slot: a file's slots read over the list's
// defaults (a short file keeps the defaults of the slots it lacks), written
// back whole.
#ifndef SYNC_SYNCLISTS_H
#define SYNC_SYNCLISTS_H

#include "Pim/Data/TypeLists.h"

#include <filesystem>
#include <span>

inline SettingsRead ReadListOver(const std::filesystem::path &file, std::span<TypeListSlot> listSlots)
{
    return ReadTypeListOver(file, listSlots);
}

inline SettingsRead ReadListOver(const std::filesystem::path &file, std::span<CurrencySlot> listSlots)
{
    return ReadCurrencyListOver(file, listSlots);
}

inline bool WriteList(const std::filesystem::path &file, std::span<const TypeListSlot> listSlots)
{
    return WriteTypeList(file, listSlots);
}

inline bool WriteList(const std::filesystem::path &file, std::span<const CurrencySlot> listSlots)
{
    return WriteCurrencyList(file, listSlots);
}

#endif
