/*
 * Lays out a store as a directory with one subdirectory for each item folder and a profile, tells
 * item files from others by name, and lets processes agree on a single host. HostLock marks the
 * host by an exclusive flock on the lock file, with its process id as the content. RunningHost
 * tests that lock and reads the id, and SettleHost uses the answer to ask the host for a sign that
 * it has caught up: it makes a fence file and waits for its removal. The held lock counts, not the
 * file, which stays behind when a host ends.
 */
#include "outlook/model/Store.h"

#include "outlook/model/Error.h"
#include "outlook/model/Profile.h"
#include "platform/registry.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <random>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace Outlook {

const char *const OUTLOOK_APP_PATHS_KEY = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\outlook.exe";
const char *const OUTLOOK_APP_PATHS_VALUE = "Path";
// Made by SettleHost and removed by the host as its answer.
const char *const HOST_FENCE_NAME = "host.fence";

namespace {

// The extensions of a row must come before its nulls, because IsItemFileName stops at the first
// null.
const StoreFolderInfo kFolders[] = {
    {olFolderContacts, "contacts", "Contacts", {".vcf", nullptr, nullptr}},
    {olFolderCalendar, "calendar", "Calendar", {".ics", nullptr, nullptr}},
    {olFolderNotes, "notes", "Notes", {".ics", nullptr, nullptr}},
    {olFolderTasks, "tasks", "Tasks", {".ics", nullptr, nullptr}},
    {olFolderDeletedItems, "deleted", "Deleted Items", {".vcf", ".ics", ".eml"}},
};

const char kHostLockName[] = "host.lock";
// However busy the host, a sync run waits no longer than this for it.
const std::chrono::seconds kFenceWait(5);

// A file name ends in ".vcf" and the like; the base name must stay a name.
const size_t kLongestExtension = 4;
// Counted in bytes; with the extension taken off, an entry id may have 251.
const size_t kLongestFileName = 255;

// Trims trailing newlines and spaces, then wants the whole rest to be one positive number: "123\n"
// gives 123, while "12x", an empty text or a number too large gives nothing. The text needs no
// terminator.
std::optional<pid_t> ParsePid(const char *text, size_t length)
{
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == ' '))
        --length;
    pid_t pid = 0;
    auto [end, error] = std::from_chars(text, text + length, pid);
    if (error != std::errc() || end != text + length || pid <= 0)
        return std::nullopt;
    return pid;
}

} // namespace

std::span<const StoreFolderInfo> StoreFolders()
{
    return kFolders;
}

// The pointer leads into the static table, so it stays valid; null for an unknown number.
const StoreFolderInfo *FindStoreFolder(int number)
{
    for (const StoreFolderInfo &folder : kFolders)
        if (folder.number == number)
            return &folder;
    return nullptr;
}

// Without a slash or NUL the id stays one path component, and refusing a leading dot rules out "."
// and ".." as well as hidden files.
bool IsPossibleEntryID(std::string_view entryId)
{
    return !entryId.empty() && entryId.front() != '.' && entryId.find('/') == std::string_view::npos &&
           entryId.find('\0') == std::string_view::npos && entryId.size() <= kLongestFileName - kLongestExtension;
}

// The match is case-sensitive. In contacts "a1.vcf" gives "a1", while ".vcf" alone has no base
// name and fails. entryId may be null and is written only on success.
bool IsItemFileName(int folderNumber, std::string_view fileName, std::string *entryId)
{
    const StoreFolderInfo *folder = FindStoreFolder(folderNumber);
    if (!folder)
        return false;
    for (const char *extension : folder->extensions) {
        if (!extension)
            break;
        const size_t length = std::strlen(extension);
        if (fileName.size() <= length || fileName.substr(fileName.size() - length) != extension)
            continue;
        std::string_view base = fileName.substr(0, fileName.size() - length);
        if (!IsPossibleEntryID(base))
            return false;
        if (entryId)
            *entryId = base;
        return true;
    }
    return false;
}

// A missing value and an empty one both give nothing; whether the directory exists is not checked.
std::optional<std::filesystem::path> ConfiguredStorePath()
{
    std::optional<std::string> path = RegistryReadString(OUTLOOK_APP_PATHS_KEY, OUTLOOK_APP_PATHS_VALUE);
    if (!path || path->empty())
        return std::nullopt;
    return std::filesystem::path(*path);
}

// The profile is written last, and its presence is what marks a store. An attempt that fails while
// making directories therefore leaves none, and a second try passes the check and reuses the
// directories already there.
void CreateStore(const std::filesystem::path &folder, const std::string &userNameUtf8)
{
    if (userNameUtf8.empty())
        throw Error("A store needs a user name.");
    // Unsigned, so that the bytes of UTF-8 characters, 0x80 and up, do not turn negative and count
    // as control characters.
    for (unsigned char c : userNameUtf8)
        if (c < 0x20 || c == 0x7F)
            throw Error("A user name cannot hold control characters.");
    std::error_code error;
    if (std::filesystem::exists(folder / PROFILE_FILE_NAME, error))
        throw Error(folder.string() + " already holds a store.");
    std::filesystem::create_directories(folder, error);
    // Goes on only while there is no error, as a later success would clear the one to report.
    for (const StoreFolderInfo &item : kFolders)
        if (!error)
            std::filesystem::create_directories(folder / item.directory, error);
    if (error)
        throw Error("Cannot make the store in " + folder.string() + ": " + error.message() + ".");
    std::random_device random;
    Profile profile;
    profile.userName = userNameUtf8;
    // Two 32-bit draws fill the 64 bits.
    profile.storeId = HexDigits16((uint64_t(random()) << 32) | random());
    WriteProfile(folder, profile);
}

std::optional<pid_t> RunningHost(const std::filesystem::path &store)
{
    int fd = open((store / kHostLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // A host takes the lock before it writes its id: give it a moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::optional<pid_t> pid;
    for (;;) {
        // A shared lock is granted only when nobody holds the exclusive one, and other lookers do
        // not get in its way. It is dropped at once because it would hold up a TryTake.
        if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
            flock(fd, LOCK_UN);
            break;  // nobody holds it
        }
        char text[32];
        ssize_t length = pread(fd, text, sizeof text, 0);
        if (length > 0 && (pid = ParsePid(text, size_t(length))))
            break;
        if (std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fd);
    return pid;
}

// Does one read of the waiting events. On a non-blocking descriptor with none waiting, length is
// -1, the loop is skipped and the answer is false.
bool ReadEventsNaming(int inotify, std::string_view name)
{
    alignas(inotify_event) char buffer[4096];
    ssize_t length;
    while ((length = read(inotify, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    bool named = false;
    for (ssize_t at = 0; at < length;) {
        const inotify_event *event = reinterpret_cast<const inotify_event *>(buffer + at);
        named = named || (event->len > 0 && name == event->name);
        // Records vary in size: the header plus len bytes of name, which include NUL padding.
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    return named;
}

// True when no host runs, when the host removed the fence, or when it ended meanwhile; false when
// the watch or the fence cannot be set up or the wait runs out.
bool SettleHost(const std::filesystem::path &store)
{
    const std::optional<pid_t> host = RunningHost(store);
    if (!host)
        return true;
    // Watch for the host's removal before the fence exists, so it cannot
    // be missed; and for the host's end, after which nothing more comes.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0)
        return false;
    // Becomes readable when the process ends. If it cannot be had it is negative, and the poll
    // below watches the directory alone.
    const int hostEnds = int(syscall(SYS_pidfd_open, *host, 0));
    const std::filesystem::path fence = store / HOST_FENCE_NAME;
    bool answered = false;
    int fd = -1;
    if (inotify_add_watch(watch, store.c_str(), IN_DELETE | IN_MOVED_FROM) >= 0)
        fd = open(fence.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        close(fd);  // the host acts on this close
        const auto deadline = std::chrono::steady_clock::now() + kFenceWait;
        bool hostEnded = false;
        while (!answered && !hostEnded) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready[2] = {{watch, POLLIN, 0}, {hostEnds, POLLIN, 0}};
            // The cast cut off a fraction of a millisecond; the 1 added makes up for it, so the
            // poll does not end early.
            if (left.count() <= 0 || poll(ready, hostEnds >= 0 ? 2 : 1, int(left.count()) + 1) == 0)
                break;
            hostEnded = hostEnds >= 0 && ready[1].revents != 0;
            // Read even when the host has just ended, since it may have removed the fence first.
            answered = ReadEventsNaming(watch, HOST_FENCE_NAME);
        }
        // Nobody else will take this fence away now. This comes before the host's end is counted
        // as an answer, as a host that ended leaves its fence too.
        if (!answered)
            unlink(fence.c_str());
        answered = answered || hostEnded;
    }
    if (hostEnds >= 0)
        close(hostEnds);
    close(watch);
    return answered;
}

HostLock::~HostLock()
{
    Release();
}

// Returns true at once if this object already holds the lock. On failure errno tells why,
// EWOULDBLOCK meaning that the lock was not to be had.
bool HostLock::TryTake(const std::filesystem::path &store)
{
    if (m_fd >= 0)
        return true;
    int fd = open((store / kHostLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // RunningHost takes a shared lock for a moment to look: wait those out,
    // but not a host's exclusive one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A flock belongs to the open file, so a second open can test it on its own: if a shared
        // lock is granted here, only lookers stand in the way and trying again makes sense.
        int probe = open((store / kHostLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        bool hostHolds = probe < 0 || flock(probe, LOCK_SH | LOCK_NB) != 0;
        if (probe >= 0)
            close(probe);
        if (hostHolds || std::chrono::steady_clock::now() > deadline) {
            close(fd);
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    // Emptied first, or a shorter id would leave old digits behind: "678\n" over "12345\n" would
    // read "678\n5\n". Done only under the lock, so no running host's id is wiped.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        // close may change errno, which the caller is to see; it also gives the lock up again.
        const int saved = errno;
        close(fd);
        errno = saved;
        return false;
    }
    m_fd = fd;
    return true;
}

// Closing the descriptor drops the lock. The file and its old id stay, which does no harm as
// RunningHost tests the lock first. A second call does nothing.
void HostLock::Release()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

} // namespace Outlook
