// Categories of the list frames.
#include "Pim/Main/CategoryList.h"

#include "Pim/Data/PIMFiles.h"

#include <system_error>

// Only a missing file gets the default categories written; one that exists is never overwritten,
// even when its read comes back short or failed.
bool LoadModuleGroups(const std::filesystem::path &moduleFolder, int module, const LanguageText &text,
                      PIMGroupTable &table)
{
    std::error_code error;
    std::filesystem::create_directory(moduleFolder, error);
    const std::filesystem::path file = moduleFolder / GROUP_FILE_NAME;
    if (ReadGroupTable(file, table) != SettingsRead::Missing)
        return true;
    MakeDefaultGroups(module, text, table);
    return WriteGroupTable(file, table);
}

long SeekCategoryRow(DMCS *table, uint16_t category, long row)
{
    // GROUP_ALL stands for no single category, so row then runs through the whole index instead of
    // going with a two-byte category key.
    if (category == GROUP_ALL)
        return DMSeekWithNDX(table, row, DMSEEK_SET);
    return DMSeekWithKey(table, row, DMSEEK_SET, &category, sizeof category);
}

long CountCategoryRows(DMCS *table, uint16_t category)
{
    // Must split the same way as SeekCategoryRow, or counts and rows disagree.
    if (category == GROUP_ALL)
        return DMGetRecordCount(table);
    return DMSearchCount(table, &category, sizeof category);
}

uint16_t ReadCategoryId(DMCS *table, WORD field)
{
    uint16_t group = 0;
    DWORD length = sizeof group;
    // A failed read gives 0, which callers cannot tell from a stored 0.
    if (DMRead(table, field, &group, &length) < 0)
        return 0;
    return group;
}
