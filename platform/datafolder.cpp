// The suite's data folder.
#include "platform/datafolder.h"

#include "platform/userdirs.h"

#include <cstdlib>
#include <system_error>

std::filesystem::path DataFolder()
{
    const char *home = std::getenv("ZELKOR_HOME");
    // A variable that is set but empty counts as not set.
    std::filesystem::path folder = home && home[0] ? std::filesystem::path(home) : DataHome() / "zelkor";
    std::error_code error;
    // Made absolute so that the returned path still names the same folder after the current folder
    // changes.
    folder = std::filesystem::absolute(folder, error);
    if (error)
        return {};
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        return {};
    return folder;
}

bool EnterDataFolder()
{
    std::filesystem::path folder = DataFolder();
    // An empty path is how DataFolder reports failure; the current folder then stays as it was.
    if (folder.empty())
        return false;
    std::error_code error;
    std::filesystem::current_path(folder, error);
    return !error;
}
