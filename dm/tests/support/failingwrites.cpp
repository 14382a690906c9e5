/*
 * Makes real writes fail by changing process-wide state, a descriptor or the file size limit, and
 * restores it afterwards.
 */
#include "dm/tests/support/failingwrites.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

long WithWritesFailing(int fd, const std::string &path, const std::function<long()> &call)
{
    int fdWritable = dup(fd);
    int fdReadOnly = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fdWritable, 0);
    EXPECT_GE(fdReadOnly, 0);
    // The number fd stays the same, so its holder notices nothing; fdWritable keeps the original
    // open meanwhile.
    EXPECT_GE(dup2(fdReadOnly, fd), 0);
    long result = call();
    EXPECT_GE(dup2(fdWritable, fd), 0);
    close(fdReadOnly);
    close(fdWritable);
    return result;
}

FileSizeLimit::FileSizeLimit(long bytes)
{
    m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &m_saved), 0);
    // The hard limit stays, so the destructor may raise the soft one again.
    rlimit limited = m_saved;
    limited.rlim_cur = rlim_t(bytes);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_savedHandler);
}
