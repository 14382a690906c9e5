/*
 * Lowers the process's file-size limit and ignores SIGXFSZ, then puts back first the limit and
 * then the signal handler.
 */
#include "testsupport/FileSizeLimit.h"

#include <csignal>
#include <gtest/gtest.h>

FileSizeLimit::FileSizeLimit(long bytes)
{
    m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &m_saved), 0);
    rlimit limited = m_saved;
    // The hard limit stays, so the destructor can raise this one again.
    limited.rlim_cur = rlim_t(bytes);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_savedHandler);
}
