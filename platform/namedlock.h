// Named locks between the programs of one user (the old named mutexes such
// as "DoDAV", "tideWell", "PIMinModify"): an flock on one file per name in a
// private folder ($XDG_RUNTIME_DIR/zelkor, else /tmp/zelkor-<uid>, mode 0700).
// The kernel frees a lock when its holder dies. Within one process two
// NamedLock objects of the same name exclude each other too.
#ifndef PLATFORM_NAMEDLOCK_H
#define PLATFORM_NAMEDLOCK_H

#include <chrono>
#include <filesystem>
#include <string>

// The lock folder, made when missing; empty when it cannot be made or is not
// safe (not a folder of ours with mode 0700, or a link).
std::filesystem::path LockFolder();

// The file name a lock name becomes: letters, digits, '-' and '_' stay, every
// other byte is written %XX, so no name can hold '/' or be "..". A name whose
// escaped form would not fit a file name (a long window title) becomes its
// escaped beginning, '~' and a 64-bit hash of the whole name.
std::string LockFileName(const std::string &name);

class NamedLock {
public:
    explicit NamedLock(std::string name);
    ~NamedLock();
    NamedLock(const NamedLock &) = delete;
    NamedLock &operator=(const NamedLock &) = delete;

    // Waits at most timeout for the lock; true when this object holds it
    // (also when it held it already). False for an empty name or an unsafe folder.
    bool TryLock(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
    void Release();
    bool Held() const { return m_fd >= 0; }
    const std::string &Name() const { return m_name; }

private:
    std::string m_name;
    int m_fd = -1;
};

// Whether anyone (another process, or another NamedLock here) holds the lock now.
bool IsNamedLockHeld(const std::string &name);

#endif
