// Categories of the list frames.
#include "Pim/Frame/CategoryList.h"

#include "Pim/Data/PIMFiles.h"

#include <system_error>

// Gets a module's category table from its group file, or makes and stores the default one, and
// reads the category number of a record.
bool LoadModuleGroups(const std::filesystem::path &moduleFolder, int module, const LanguageText &text,
                      PIMGroupTable &table)
{
    std::error_code error;
    std::filesystem::create_directory(moduleFolder, error);
    const std::filesystem::path file = moduleFolder / GROUP_FILE_NAME;
    // Only a missing file leads to the default table; after another read result nothing is written
    // here.
    if (ReadGroupTable(file, table) != SettingsRead::Missing)
        return true;
    MakeDefaultGroups(module, text, table);
    return WriteGroupTable(file, table);
}

uint16_t ReadCategoryId(DMCS *table, WORD field)
{
    uint16_t group = 0;
    DWORD length = sizeof group;
    if (DMRead(table, field, &group, &length) < 0)
        return 0;
    return group;
}
