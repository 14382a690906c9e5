#include "platform/readfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileStart ReadFileStart(const std::filesystem::path &path, size_t limit, std::vector<uint8_t> &bytes)
{
    bytes.clear();
    // Without blocking: a FIFO or a device under a file's name must not hold
    // the program up; only a regular file is read.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FileStart::NotOpened;
    struct stat status;
    const int error = fstat(fd, &status) != 0 ? errno
                      : S_ISDIR(status.st_mode) ? EISDIR
                      : !S_ISREG(status.st_mode) ? EINVAL
                                                 : 0;
    if (error != 0) {
        close(fd);
        errno = error;
        return FileStart::ReadFailed;
    }

    bytes.resize(limit);
    size_t got = 0;
    while (got < limit) {
        ssize_t n = read(fd, bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int error = errno;
            close(fd);
            bytes.clear();
            errno = error;
            return FileStart::ReadFailed;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    close(fd);
    bytes.resize(got);
    return FileStart::Read;
}

FileStart ReadWholeFile(const std::filesystem::path &path, std::vector<uint8_t> &bytes)
{
    bytes.clear();
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        errno = error.value();
        return FileStart::NotOpened;
    }
    // One byte more than the size shows a file that grew while it was read.
    FileStart result = ReadFileStart(path, size_t(size) + 1, bytes);
    if (result == FileStart::Read && bytes.size() > size) {
        bytes.clear();
        errno = EAGAIN;
        return FileStart::ReadFailed;
    }
    return result;
}
