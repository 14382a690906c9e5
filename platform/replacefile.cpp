// Whole-file replacement through a temporary file and a rename.
#include "platform/replacefile.h"

#include "platform/tempfile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const uint8_t *data, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;  // nothing written and no error given
            return false;
        }
        data += n;
        length -= size_t(n);
    }
    return true;
}

} // namespace

bool ReplaceFileContents(const std::filesystem::path &path, const void *data, size_t length)
{
    std::filesystem::path temp;
    int fd = CreateTempBeside(path, temp);
    if (fd < 0)
        return false;

    bool ok = WriteAll(fd, static_cast<const uint8_t *>(data), length) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}
