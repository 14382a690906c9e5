/*
 * Maps the outcome of a bounded file read onto the four results that callers tell apart, and hands
 * replacement writes on unchanged.
 */
#include "Pim/Data/SettingsFile.h"
#include "platform/readfile.h"
#include "platform/replacefile.h"

#include <cerrno>

SettingsRead ReadSettingsFile(const std::filesystem::path &path, size_t wantBytes,
                              std::vector<uint8_t> &bytes)
{
    switch (ReadFileStart(path, wantBytes, bytes)) {
    case FileStart::NotOpened:
        // errno must still be the one the open left, so nothing may run before this test.
        return errno == ENOENT ? SettingsRead::Missing : SettingsRead::Failed;
    case FileStart::ReadFailed:
        return SettingsRead::Failed;
    default:
        return bytes.size() == wantBytes ? SettingsRead::Whole : SettingsRead::Short;
    }
}

bool ReplaceSettingsFile(const std::filesystem::path &path, const void *data, size_t length)
{
    return ReplaceFileContents(path, data, length);
}
