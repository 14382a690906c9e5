// Named locks on flock.
#include "platform/namedlock.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A file name holds at most 255 bytes: escaped names up to this length stay
// as they are (with ".lock" after them); longer ones keep this much of their
// beginning and a hash of the whole name.
const size_t kLongestEscaped = 250;
const size_t kHashedBeginning = 200;

// FNV-1a: the same name gives the same number in every program of the suite.
uint64_t Fnv1a64(const std::string &bytes)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::filesystem::path LockFolderPath()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::filesystem::path(runtime) / "zelkor";
    return "/tmp/zelkor-" + std::to_string(getuid());
}

// Opens the lock folder, making it when missing. Another user could have
// made /tmp/zelkor-<uid> first, or left a link there: refuse both.
int OpenLockFolder()
{
    std::filesystem::path path = LockFolderPath();
    bool made = mkdir(path.c_str(), 0700) == 0;
    if (!made && errno != EEXIST)
        return -1;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (made)
        fchmod(fd, 0700);  // whatever the umask made of it
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 07777) != 0700) {
        close(fd);
        return -1;
    }
    return fd;
}

int OpenLockFile(const std::string &name, bool create)
{
    if (name.empty())
        return -1;
    int folder = OpenLockFolder();
    if (folder < 0)
        return -1;
    int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd = openat(folder, LockFileName(name).c_str(), flags, 0600);
    close(folder);
    return fd;
}

} // namespace

std::filesystem::path LockFolder()
{
    int fd = OpenLockFolder();
    if (fd < 0)
        return {};
    close(fd);
    return LockFolderPath();
}

std::string LockFileName(const std::string &name)
{
    std::string file;
    std::vector<size_t> boundaries; // where each byte's text starts
    for (unsigned char c : name) {
        boundaries.push_back(file.size());
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            file += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            file += escaped;
        }
    }
    if (file.size() > kLongestEscaped) {
        // Too long for a file name: a readable beginning, cut between two
        // bytes' texts, then '~' (never part of an escaped name) and the
        // whole name's hash.
        const size_t cut = *std::prev(std::upper_bound(boundaries.begin(), boundaries.end(), kHashedBeginning));
        char hash[24];
        std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a64(name)));
        file = file.substr(0, cut) + hash;
    }
    return file + ".lock";
}

NamedLock::NamedLock(std::string name) : m_name(std::move(name)) {}

NamedLock::~NamedLock()
{
    Release();
}

bool NamedLock::TryLock(std::chrono::milliseconds timeout)
{
    if (m_fd >= 0)
        return true;
    int fd = OpenLockFile(m_name, true);
    if (fd < 0)
        return false;
    // flock has no time limit of its own: poll until the deadline.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
    }
    close(fd);
    return false;
}

void NamedLock::Release()
{
    if (m_fd < 0)
        return;
    close(m_fd);  // closing the only descriptor drops the flock
    m_fd = -1;
}

bool IsNamedLockHeld(const std::string &name)
{
    int fd = OpenLockFile(name, false);
    if (fd < 0)
        return false;  // never taken
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}
