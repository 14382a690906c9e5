// Group.grp, a module's category table: 256 slots of 20 bytes (u16 id,
// little-endian, then an 18-byte NUL-padded name of at most 17 bytes in code
// page 936). The id of a category is its slot number; a free slot has id 0.
// Slot 1 is the default category, slot 255 the "all" entry, slot 0 unused.
// Also the default tables the desktop and the sync program write.
#ifndef PIM_DATA_PIMGROUPTABLE_H
#define PIM_DATA_PIMGROUPTABLE_H

#include "Pim/Data/SettingsFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t GROUP_SLOT_COUNT = 256;
inline constexpr size_t GROUP_SLOT_SIZE = 20;
inline constexpr size_t GROUP_NAME_SIZE = 18;
inline constexpr size_t GROUP_FILE_SIZE = GROUP_SLOT_COUNT * GROUP_SLOT_SIZE;  // 5120
inline constexpr uint16_t GROUP_UNFILED = 1;
inline constexpr uint16_t GROUP_ALL = 255;

struct PIMGroupSlot {
    uint16_t wID;
    char szName[GROUP_NAME_SIZE];
};

struct PIMGroupTable {
    PIMGroupSlot slot[GROUP_SLOT_COUNT];
};

// Gives slot its own number as id and the name, cut to 17 bytes between
// characters. A slot above 255 is ignored.
void SetGroupSlot(PIMGroupTable &table, unsigned slot, std::string_view name);

// The slot's name (empty for a slot above 255).
std::string_view GroupSlotName(const PIMGroupTable &table, unsigned slot);

// Zeroes the table and fills it from the file as far as the file goes
// (Short: the slots beyond stay free).
SettingsRead ReadGroupTable(const std::filesystem::path &path, PIMGroupTable &table);

// Writes all 5120 bytes.
bool WriteGroupTable(const std::filesystem::path &path, const PIMGroupTable &table);

// The first slot 1 to 255 whose name equals name byte for byte; 0 when none.
uint16_t FindGroupByName(const PIMGroupTable &table, std::string_view name);

// The first slot 0 to 255 whose name agrees with text in its first n bytes,
// the comparison stopping at a NUL (as strncmp). Slot 0's name is empty, so
// 0 always means "not found".
uint16_t FindGroupByPrefix(const PIMGroupTable &table, std::string_view text, size_t n);

// The text of a language string id, code page 936 (the language module's
// GetString behind it). Notes and to-dos name their default categories so.
using LanguageText = std::function<std::string(int id)>;

// The desktop's default table of an address, money, note or to-do folder:
// built-in names for addresses and expenses, language texts 1052 to 1055 for
// notes and to-dos. False (table untouched) for a module without categories,
// or for notes and to-dos when no text source is given.
bool MakeDefaultGroups(int module, const LanguageText &text, PIMGroupTable &table);

// Writes the desktop's default table of the module to path.
bool WriteDefaultGroups(int module, const std::filesystem::path &path, const LanguageText &text);

// One entry of a module's category box: the name shown (code page 936) and
// the category id the entry stands for.
struct CategoryEntry {
    std::string name;
    uint16_t id;
};

// A category box in box order: the "all" entry (id 255), the other used
// categories sorted by name (CompareCategoryNames; equal names keep slot
// order), then the default category (id 1). Addresses list slots 2 to 254
// with a name, expenses those with an id, both under the table's own names of
// slots 255 and 1; notes and to-dos list the slots whose id is neither 0, 1
// nor 255, under texts 1055 and 1052. withAll false leaves out the first
// entry (the editors' boxes). Empty for a module without categories.
std::vector<CategoryEntry> CategoryEntries(const PIMGroupTable &table, int module, const LanguageText &text,
                                           bool withAll);

// The order of category names: code page 936 bytes, with single-byte ASCII
// letters compared without case, so common hanzi fall in pinyin order.
// Negative, zero or positive as a is before, with or after b.
int CompareCategoryNames(std::string_view a, std::string_view b);

// The sync program's default table of an address, money, note or to-do
// folder, with English names. False (table untouched) for other modules.
bool MakeSyncDefaultGroups(int module, PIMGroupTable &table);

// What the sync program starts from when a folder has no Group.grp:
// only "Unfiled" in slot 1 and "All" in slot 255.
void MakeSyncStartingGroups(PIMGroupTable &table);

#endif
