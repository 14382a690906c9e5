// User folder names between Users.dm and the disk.
#include "platform/userfolder.h"

#include "platform/codepage.h"
#include "platform/datafolder.h"

bool IsAllowedUserFolderName(std::string_view stored)
{
    if (stored.empty() || stored == "." || stored == "..")
        return false;
    // The explicit length of 2 keeps the NUL in the search set; without it the set would end after
    // the slash.
    if (stored.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return false;
    // The conversion serves as the validity check here, and its text is dropped.
    return Cp936ToUtf8(stored).has_value();
}

std::optional<std::string> UserFolderOnDisk(std::string_view stored)
{
    if (!IsAllowedUserFolderName(stored))
        return std::nullopt;
    return Cp936ToUtf8(stored);
}

std::optional<std::filesystem::path> UserFolderPath(std::string_view stored)
{
    std::optional<std::string> onDisk = UserFolderOnDisk(stored);
    std::filesystem::path data = DataFolder();
    // An empty data folder must be caught, because joining a name to it would give a path relative
    // to the current folder.
    if (!onDisk || data.empty())
        return std::nullopt;
    return data / *onDisk;
}

std::optional<std::string> UserFolderStored(std::string_view onDisk)
{
    Cp936Text text = Utf8ToCp936(onDisk, USER_FOLDER_NAME_MAX);
    // A name that was cut is refused, not shortened, since the shorter form could be another
    // user's. The name rules are applied to the converted bytes, as those are what gets stored.
    if (text.cut || text.unrepresentable || !IsAllowedUserFolderName(text.bytes))
        return std::nullopt;
    return text.bytes;
}
