#include "platform/tempfile.h"

#include <cerrno>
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
