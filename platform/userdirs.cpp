// Home and XDG base folders.
#include "platform/userdirs.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// The XDG rules ignore a relative path in these variables.
std::filesystem::path AbsoluteFromEnv(const char *name)
{
    const char *value = std::getenv(name);
    // One test covers unset, empty and relative values: an empty string has NUL as its first
    // character, so it fails the comparison too.
    if (value && value[0] == '/')
        return value;
    return {};
}

} // namespace

std::filesystem::path HomeFolder()
{
    std::filesystem::path home = AbsoluteFromEnv("HOME");
    if (!home.empty())
        return home;
    // The entry lives in storage owned by the C library; returning it builds a path with its own
    // copy.
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    // The last resort keeps the result absolute, so the folders built on it never become relative.
    return "/";
}

std::filesystem::path ConfigHome()
{
    std::filesystem::path folder = AbsoluteFromEnv("XDG_CONFIG_HOME");
    return folder.empty() ? HomeFolder() / ".config" : folder;
}

std::filesystem::path DataHome()
{
    std::filesystem::path folder = AbsoluteFromEnv("XDG_DATA_HOME");
    return folder.empty() ? HomeFolder() / ".local" / "share" : folder;
}
