#include "platform/tempfile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int CreateTempBeside(const std::filesystem::path &target, std::filesystem::path &temp)
{
    // O_EXCL keeps two writers apart; the process id and a counter make the
    // name free in all but contrived cases.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temp = target;
        temp += "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

static bool WriteAll(int fd, const uint8_t *data, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        length -= size_t(n);
    }
    return true;
}

bool ReplaceFileWhole(const std::filesystem::path &target, const void *data, size_t length)
{
    std::filesystem::path temp;
    int fd = CreateTempBeside(target, temp);
    if (fd < 0)
        return false;

    bool ok = WriteAll(fd, static_cast<const uint8_t *>(data), length) && fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        errno = error;
    }
    return ok;
}
