/*
 * Keeps a module's categories in memory as a fixed array indexed by category id, and moves it to
 * and from its file as one whole image. Default tables are built from short slot lists by
 * FillDefaults, which clears the table first, so the builders that can refuse do so before calling
 * it. The searches return slot numbers, with 0 for none. CategoryEntries turns a table into the
 * ordered list for a category box, using CompareCategoryNames for the sort.
 */
#include "Pim/Data/PIMGroupTable.h"

#include "Pim/Data/GbkName.h"
#include "Pim/Data/PIMFiles.h"
#include "platform/byteorder.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace {

// One category of a default table. When pszName is set, textId is not looked at.
struct DefaultSlot {
    uint16_t wSlot;
    const char *pszName;  // built-in name, or nullptr when textId names it
    int textId;
};

using DefaultTable = std::span<const DefaultSlot>;

// Code page 936 texts.
const DefaultSlot kDesktopAddress[] = {
    {1, "\xce\xb4\xb6\xa8\xd2\xe5", 0},  // 未定义 (unfiled)
    {2, "\xbc\xd2\xc8\xcb", 0},          // 家人 (family)
    {3, "\xc5\xf3\xd3\xd1", 0},          // 朋友 (friends)
    {4, "\xb9\xab\xcb\xbe", 0},          // 公司 (office)
    {255, "\xc8\xab\xb2\xbf", 0},        // 全部 (all)
};

const DefaultSlot kDesktopMoney[] = {
    {1, "\xce\xb4\xb6\xa8\xd2\xe5", 0},  // 未定义
    {2, "\xc5\xa6\xd4\xbc", 0},          // 纽约 (New York)
    {3, "\xb0\xcd\xc0\xe8", 0},          // 巴黎 (Paris)
    {4, "\xcc\xa8\xb1\xb1", 0},          // 台北 (Taipei)
    {5, "\xd0\xc2\xbc\xd3\xc6\xc2", 0},  // 新加坡 (Singapore)
    {6, "\xb1\xb1\xbe\xa9", 0},          // 北京 (Beijing)
    {255, "\xc8\xab\xb2\xbf", 0},        // 全部
};

// Notes and to-dos list texts 1053 and 1054 the other way round.
const DefaultSlot kDesktopNote[] = {
    {1, nullptr, 1052}, {2, nullptr, 1053}, {3, nullptr, 1054}, {255, nullptr, 1055}};
const DefaultSlot kDesktopTodo[] = {
    {1, nullptr, 1052}, {2, nullptr, 1054}, {3, nullptr, 1053}, {255, nullptr, 1055}};

const DefaultSlot kSyncAddress[] = {
    {1, "Unfiled", 0}, {2, "Family", 0}, {3, "Friends", 0}, {4, "Office", 0}, {255, "All", 0}};
const DefaultSlot kSyncMoney[] = {{1, "Unfiled", 0},  {2, "New York", 0},  {3, "Paris", 0},
                                 {4, "Taipei", 0},   {5, "Singapore", 0}, {6, "Beijing", 0},
                                 {255, "All", 0}};
const DefaultSlot kSyncNote[] = {
    {1, "Unfiled", 0}, {2, "Business", 0}, {3, "Personal", 0}, {255, "All", 0}};
// Slots 2 and 3 are swapped against kSyncNote, so a slot number means nothing without its module:
// 2 is Business in notes but Personal in to-dos.
const DefaultSlot kSyncTodo[] = {
    {1, "Unfiled", 0}, {2, "Personal", 0}, {3, "Business", 0}, {255, "All", 0}};
const DefaultSlot kSyncStarting[] = {{1, "Unfiled", 0}, {255, "All", 0}};

DefaultTable DesktopDefaults(int module)
{
    switch (module) {
    case PIM_ADDRESS: return kDesktopAddress;
    case PIM_MONEY: return kDesktopMoney;
    case PIM_NOTE: return kDesktopNote;
    case PIM_TODO: return kDesktopTodo;
    default: return {};
    }
}

DefaultTable SyncDefaults(int module)
{
    switch (module) {
    case PIM_ADDRESS: return kSyncAddress;
    case PIM_MONEY: return kSyncMoney;
    case PIM_NOTE: return kSyncNote;
    case PIM_TODO: return kSyncTodo;
    default: return {};
    }
}

// Tells whether a default list depends on a text source. MakeDefaultGroups asks before filling,
// because calling an empty std::function throws.
bool NeedsText(DefaultTable defaults)
{
    for (const DefaultSlot &d : defaults)
        if (!d.pszName)
            return true;
    return false;
}

void FillDefaults(DefaultTable defaults, const LanguageText &text, PIMGroupTable &table)
{
    // Clearing first gives every slot not in the list id 0, which marks it free, and drops
    // whatever the table held before.
    table = PIMGroupTable{};
    for (const DefaultSlot &d : defaults)
        SetGroupSlot(table, d.wSlot, d.pszName ? std::string(d.pszName) : text(d.textId));
}

}  // namespace

void SetGroupSlot(PIMGroupTable &table, unsigned slot, std::string_view name)
{
    if (slot >= GROUP_SLOT_COUNT)
        return;
    // The id repeats the slot number even when the name is empty, so a slot set this way no longer
    // counts as free by its id.
    table.slot[slot].wID = uint16_t(slot);
    StoreCp936Name(table.slot[slot].szName, GROUP_NAME_SIZE, name);
}

std::string_view GroupSlotName(const PIMGroupTable &table, unsigned slot)
{
    if (slot >= GROUP_SLOT_COUNT)
        return {};
    return FieldText(table.slot[slot].szName, GROUP_NAME_SIZE);
}

SettingsRead ReadGroupTable(const std::filesystem::path &path, PIMGroupTable &table)
{
    table = PIMGroupTable{};
    std::vector<uint8_t> bytes;
    // The table is filled whatever the result, so a caller must look at the result to tell a
    // missing file from one with no categories.
    SettingsRead result = ReadSettingsFile(path, GROUP_FILE_SIZE, bytes);
    // What the file lacks reads as free slots.
    bytes.resize(GROUP_FILE_SIZE, 0);
    for (size_t i = 0; i < GROUP_SLOT_COUNT; ++i) {
        // Slot 2, for example, starts at byte 40: its id is in bytes 40 and 41 and its name in
        // bytes 42 to 59.
        const uint8_t *raw = bytes.data() + i * GROUP_SLOT_SIZE;
        table.slot[i].wID = GetLE16(raw);
        std::memcpy(table.slot[i].szName, raw + 2, GROUP_NAME_SIZE);
    }
    return result;
}

bool WriteGroupTable(const std::filesystem::path &path, const PIMGroupTable &table)
{
    std::vector<uint8_t> bytes(GROUP_FILE_SIZE);
    for (size_t i = 0; i < GROUP_SLOT_COUNT; ++i) {
        uint8_t *raw = bytes.data() + i * GROUP_SLOT_SIZE;
        // The id goes through PutLE16 rather than a copy of the struct, so the file has the same
        // byte order on any machine.
        PutLE16(raw, table.slot[i].wID);
        std::memcpy(raw + 2, table.slot[i].szName, GROUP_NAME_SIZE);
    }
    return ReplaceSettingsFile(path, bytes.data(), bytes.size());
}

uint16_t FindGroupByName(const PIMGroupTable &table, std::string_view name)
{
    // Starts at 1 because 0 is the answer for no match. An empty name matches the first slot
    // without a name.
    for (unsigned i = 1; i < GROUP_SLOT_COUNT; ++i)
        if (GroupSlotName(table, i) == name)
            return uint16_t(i);
    return 0;
}

uint16_t FindGroupByPrefix(const PIMGroupTable &table, std::string_view text, size_t n)
{
    for (unsigned i = 0; i < GROUP_SLOT_COUNT; ++i) {
        const char *name = table.slot[i].szName;
        bool agrees = true;
        for (size_t k = 0; k < n; ++k) {
            // Both sides read as NUL beyond their end, so neither a name filling its field nor a
            // text shorter than n is read past its last byte.
            char a = k < GROUP_NAME_SIZE ? name[k] : '\0';
            char b = k < text.size() ? text[k] : '\0';
            if (a != b) {
                agrees = false;
                break;
            }
            // Both strings end here, so they agree however large n is. With n 3, "Fam" finds
            // "Family"; with n 18 the NUL is compared too and "Fam" does not.
            if (a == '\0')
                break;
        }
        if (agrees)
            return uint16_t(i);
    }
    return 0;
}

bool MakeDefaultGroups(int module, const LanguageText &text, PIMGroupTable &table)
{
    DefaultTable defaults = DesktopDefaults(module);
    // Both refusals come before FillDefaults, which would already have cleared the caller's table.
    if (defaults.empty() || (NeedsText(defaults) && !text))
        return false;
    FillDefaults(defaults, text, table);
    return true;
}

bool WriteDefaultGroups(int module, const std::filesystem::path &path, const LanguageText &text)
{
    PIMGroupTable table;
    return MakeDefaultGroups(module, text, table) && WriteGroupTable(path, table);
}

bool MakeSyncDefaultGroups(int module, PIMGroupTable &table)
{
    DefaultTable defaults = SyncDefaults(module);
    if (defaults.empty())
        return false;
    // No text source is needed, since every entry of the sync lists has a built-in name. A desktop
    // note or to-do list could not be filled this way.
    FillDefaults(defaults, nullptr, table);
    return true;
}

void MakeSyncStartingGroups(PIMGroupTable &table)
{
    FillDefaults(kSyncStarting, nullptr, table);
}

int CompareCategoryNames(std::string_view a, std::string_view b)
{
    size_t i = 0;
    bool trail = false;  // the byte at i ends a two-byte character: never folded
    for (; i < a.size() && i < b.size(); ++i) {
        // Compared as unsigned values, so bytes from 0x80 up sort after ASCII even where char is
        // signed.
        uint8_t x = uint8_t(a[i]);
        uint8_t y = uint8_t(b[i]);
        // The second byte of a two-byte character can lie in the range of A to Z. Folding it would
        // make 0x81 0x41 and 0x81 0x61, two different characters, compare equal.
        if (!trail) {
            if (x >= 'A' && x <= 'Z')
                x = uint8_t(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z')
                y = uint8_t(y - 'A' + 'a');
        }
        if (x != y)
            return x < y ? -1 : 1;
        // Equal bytes: both strings are at the same place of a character.
        trail = !trail && x >= 0x81 && x <= 0xFE;
    }
    if (a.size() == b.size())
        return 0;
    // One string is the start of the other, and the shorter goes first: "Office" before "Office
    // 2".
    return i == a.size() ? -1 : 1;
}

std::vector<CategoryEntry> CategoryEntries(const PIMGroupTable &table, int module, const LanguageText &text,
                                           bool withAll)
{
    const bool byText = module == PIM_NOTE || module == PIM_TODO;
    if (module != PIM_ADDRESS && module != PIM_MONEY && !byText)
        return {};
    auto named = [&](uint16_t slot, int textId) {
        // Without a text source, the fixed entries of notes and to-dos still appear, with empty
        // names.
        return CategoryEntry{byText ? (text ? text(textId) : std::string()) : std::string(GroupSlotName(table, slot)),
                             slot};
    };

    std::vector<CategoryEntry> middle;
    // Slots 1 and 255 are left out here and added by name below, so sorting cannot move them from
    // their ends of the box.
    for (unsigned slot = 2; slot < GROUP_ALL; ++slot) {
        const uint16_t id = table.slot[slot].wID;
        // Addresses go by the name and ignore the id; the others go by the id and ignore the name,
        // so an expense slot with an id but no name gives an empty line.
        const bool listed = module == PIM_ADDRESS ? !GroupSlotName(table, slot).empty()
                            : module == PIM_MONEY ? id != 0
                                                  : id != 0 && id != GROUP_UNFILED && id != GROUP_ALL;
        // The entry carries the slot number, not the id stored in the slot, even where the two
        // differ.
        if (listed)
            middle.push_back({std::string(GroupSlotName(table, slot)), uint16_t(slot)});
    }
    std::stable_sort(middle.begin(), middle.end(), [](const CategoryEntry &a, const CategoryEntry &b) {
        return CompareCategoryNames(a.name, b.name) < 0;
    });

    std::vector<CategoryEntry> entries;
    if (withAll)
        entries.push_back(named(GROUP_ALL, 1055));
    entries.insert(entries.end(), middle.begin(), middle.end());
    entries.push_back(named(GROUP_UNFILED, 1052));
    return entries;
}
