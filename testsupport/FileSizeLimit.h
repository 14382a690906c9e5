// A full disk for tests: while a FileSizeLimit lives, no file of the process
// may grow beyond a size. A write that reaches past it stops short there and
// the next one fails (EFBIG) instead of raising a signal, also for the
// privileged user a test may run as.
#ifndef TESTSUPPORT_FILESIZELIMIT_H
#define TESTSUPPORT_FILESIZELIMIT_H

#include <sys/resource.h>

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
