/*
 * Gives the folder name of each served table number and the path of the sync folder that holds
 * them.
 */
#include "outlook/library/SyncStoreFiles.h"

#include "platform/datafolder.h"
#include "platform/registry.h"

#include <optional>
#include <string>

const char *SyncTableFolderName(uint16_t table)
{
    switch (table) {
    case 1:
        return "Note";
    case 2:
        return "Schedule";
    case 4:
        return "Todo";
    case 6:
        return "Address";
    default:
        return nullptr;
    }
}

std::filesystem::path SyncFolder()
{
    const std::optional<std::string> installed = RegistryReadString(LORVANE_APP_PATHS_KEY, LORVANE_APP_PATHS_VALUE);
    std::filesystem::path base = installed && !installed->empty() ? std::filesystem::path(*installed) : DataFolder();
    // Otherwise the result would be the bare folder name, relative to the current directory.
    if (base.empty())
        return {};
    return base / SYNC_FOLDER_NAME;
}
