// Whole-file replacement through a temporary file and a rename.
#include "platform/replacefile.h"

#include "platform/tempfile.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

ReplacingFile::~ReplacingFile()
{
    Discard();
}

void ReplacingFile::Discard()
{
    // close and unlink below may change errno, so it is put back at the end.
    const int saved = errno; // the failure's own errno is what callers report
    if (m_fd >= 0)
        close(m_fd);
    if (!m_temp.empty())
        unlink(m_temp.c_str());
    m_fd = -1;
    m_temp.clear();
    errno = saved;
}

bool ReplacingFile::Open(const std::filesystem::path &target)
{
    // Opening again drops the temporary file of an earlier Open that was never committed.
    Discard();
    m_target = target;
    m_length = 0;
    m_fd = CreateTempBeside(target, m_temp);
    if (m_fd < 0) {
        // The path may still name another writer's file after a failed creation; Discard would
        // unlink that one.
        m_temp.clear();
        return false;
    }
    return true;
}

bool ReplacingFile::Write(const void *data, size_t length)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    // write may take only part of the bytes, so the loop goes on from where it stopped.
    while (length > 0) {
        ssize_t n = write(m_fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO; // nothing written and no error given
            return false;
        }
        bytes += n;
        length -= size_t(n);
        m_length += uint64_t(n);
    }
    return true;
}

bool ReplacingFile::Commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    // The bytes reach the disk before the rename, so the target's name never stands for unwritten
    // data.
    bool ok = fsync(m_fd) == 0;
    // close comes first in the condition so that it runs even when fsync failed.
    ok = close(m_fd) == 0 && ok;
    // Discard must not close this number a second time.
    m_fd = -1;
    if (ok)
        ok = std::rename(m_temp.c_str(), m_target.c_str()) == 0;
    if (!ok) {
        Discard();
        return false;
    }
    m_temp.clear();
    return true;
}

bool ReplaceFileContents(const std::filesystem::path &path, const void *data, size_t length)
{
    ReplacingFile file;
    return file.Open(path) && file.Write(data, length) && file.Commit();
}
