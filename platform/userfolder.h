// A user's data folder. Users.dm keeps the folder's name as code page 936
// bytes (at most 23, as the handheld's texts are); on disk the folder is named
// by the UTF-8 form of those bytes. Every stored or received name becomes a
// path only through these functions, so no name can leave the data folder.
#ifndef PLATFORM_USERFOLDER_H
#define PLATFORM_USERFOLDER_H

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Longest stored folder name in bytes, without its NUL.
inline constexpr std::size_t USER_FOLDER_NAME_MAX = 23;

// False for what must never become a folder: empty, "." or "..", a name
// holding '/' or NUL, or bytes that are not code page 936.
bool IsAllowedUserFolderName(std::string_view stored);

// The on-disk (UTF-8) name of a stored name; nothing when it is refused.
std::optional<std::string> UserFolderOnDisk(std::string_view stored);

// Where a stored name's folder lies in the data folder (the user's folder
// itself is not made here); nothing when the name is refused or there is no
// data folder.
std::optional<std::filesystem::path> UserFolderPath(std::string_view stored);

// The stored name of an on-disk name; nothing when it has no code page 936
// form, is longer than USER_FOLDER_NAME_MAX bytes in it, or is refused.
std::optional<std::string> UserFolderStored(std::string_view onDisk);

#endif
