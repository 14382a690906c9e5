// Making an engine call meet failing writes: one of a handle's files is put
// behind a read-only descriptor for the call, and given back afterwards; or
// a full disk, on which no file may grow beyond a size.
#ifndef DM_TESTS_SUPPORT_FAILINGWRITES_H
#define DM_TESTS_SUPPORT_FAILINGWRITES_H

#include <functional>
#include <string>
#include <sys/resource.h>

// Runs call while every write to fd fails (fd is reopened read-only from
// path for the call); returns the call's result.
long WithWritesFailing(int fd, const std::string &path, const std::function<long()> &call);

// While it lives, no file of the process may grow beyond a size: a write
// that reaches past it stops short there and the next one fails (EFBIG)
// instead of raising a signal, also for the privileged user a test may run
// as.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved;
    void (*m_savedHandler)(int);
};

#endif
