#include "Pim/Data/SettingsFile.h"

#include "platform/replacefile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

SettingsRead ReadSettingsFile(const std::filesystem::path &path, size_t wantBytes,
                              std::vector<uint8_t> &bytes)
{
    bytes.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? SettingsRead::Missing : SettingsRead::Failed;

    bytes.resize(wantBytes);
    size_t got = 0;
    while (got < wantBytes) {
        ssize_t n = read(fd, bytes.data() + got, wantBytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            bytes.clear();
            return SettingsRead::Failed;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    close(fd);
    bytes.resize(got);
    return got == wantBytes ? SettingsRead::Whole : SettingsRead::Short;
}

bool ReplaceSettingsFile(const std::filesystem::path &path, const void *data, size_t length)
{
    return ReplaceFileContents(path, data, length);
}
