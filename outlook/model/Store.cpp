#include "outlook/model/Store.h"

#include "outlook/model/Error.h"
#include "outlook/model/Profile.h"
#include "platform/registry.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace Outlook {

const char *const OUTLOOK_APP_PATHS_KEY = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\outlook.exe";
const char *const OUTLOOK_APP_PATHS_VALUE = "Path";

namespace {

const StoreFolderInfo kFolders[] = {
    {olFolderContacts, "contacts", "Contacts", {".vcf", nullptr, nullptr}},
    {olFolderCalendar, "calendar", "Calendar", {".ics", nullptr, nullptr}},
    {olFolderNotes, "notes", "Notes", {".ics", nullptr, nullptr}},
    {olFolderTasks, "tasks", "Tasks", {".ics", nullptr, nullptr}},
    {olFolderDeletedItems, "deleted", "Deleted Items", {".vcf", ".ics", ".eml"}},
};

const char kHostLockName[] = "host.lock";

// A file name ends in ".vcf" and the like; the base name must stay a name.
const size_t kLongestExtension = 4;
const size_t kLongestFileName = 255;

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

const StoreFolderInfo *FindStoreFolder(int number)
{
    for (const StoreFolderInfo &folder : kFolders)
        if (folder.number == number)
            return &folder;
    return nullptr;
}

bool IsPossibleEntryID(std::string_view entryId)
{
    return !entryId.empty() && entryId.front() != '.' && entryId.find('/') == std::string_view::npos &&
           entryId.find('\0') == std::string_view::npos && entryId.size() <= kLongestFileName - kLongestExtension;
}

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

std::optional<std::filesystem::path> ConfiguredStorePath()
{
    std::optional<std::string> path = RegistryReadString(OUTLOOK_APP_PATHS_KEY, OUTLOOK_APP_PATHS_VALUE);
    if (!path || path->empty())
        return std::nullopt;
    return std::filesystem::path(*path);
}

void CreateStore(const std::filesystem::path &folder, const std::string &userNameUtf8)
{
    if (userNameUtf8.empty())
        throw Error("A store needs a user name.");
    for (unsigned char c : userNameUtf8)
        if (c < 0x20 || c == 0x7F)
            throw Error("A user name cannot hold control characters.");
    std::error_code error;
    if (std::filesystem::exists(folder / PROFILE_FILE_NAME, error))
        throw Error(folder.string() + " already holds a store.");
    std::filesystem::create_directories(folder, error);
    for (const StoreFolderInfo &item : kFolders)
        if (!error)
            std::filesystem::create_directories(folder / item.directory, error);
    if (error)
        throw Error("Cannot make the store in " + folder.string() + ": " + error.message() + ".");
    std::random_device random;
    Profile profile;
    profile.userName = userNameUtf8;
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

HostLock::~HostLock()
{
    Release();
}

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
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return false;
    }
    m_fd = fd;
    return true;
}

void HostLock::Release()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

} // namespace Outlook
