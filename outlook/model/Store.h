// The store on disk, for the programs around the object model: the folder
// layout (see STORE.md), making a store, the store the registry names, and
// the host's lock. No state of its own; any thread.
//
// A store is a folder holding profile.ini and five item folders. An item is
// one file whose base name is its EntryID.
#ifndef OUTLOOK_MODEL_STORE_H
#define OUTLOOK_MODEL_STORE_H

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace Outlook {

// The default folders (the numbers of GetDefaultFolder).
enum DefaultFolder {
    olFolderDeletedItems = 3,
    olFolderCalendar = 9,
    olFolderContacts = 10,
    olFolderNotes = 12,
    olFolderTasks = 13,
};

struct StoreFolderInfo {
    int number;                  // DefaultFolder
    const char *directory;       // below the store folder
    const char *name;            // as Outlook shows it
    const char *extensions[3];   // of its item files, the unused ones null
};

// The five item folders, in the order GetItemFromID looks in them.
std::span<const StoreFolderInfo> StoreFolders();

// The folder's entry, or nullptr for a number that is not one of the five.
const StoreFolderInfo *FindStoreFolder(int number);

// Whether a file name in that folder is an item file (a name the folder's
// items take, not a hidden file nor a write's temporary file); when it is,
// entryId gets its EntryID.
bool IsItemFileName(int folderNumber, std::string_view fileName, std::string *entryId = nullptr);

// Whether a text can be an EntryID at all: not empty, no '/' or NUL, not
// starting with '.', short enough for a file name.
bool IsPossibleEntryID(std::string_view entryId);

// The registry value that names the store: the "Path" of
// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\outlook.exe.
extern const char *const OUTLOOK_APP_PATHS_KEY;
extern const char *const OUTLOOK_APP_PATHS_VALUE;

// The store the registry names; nothing when the value is missing or empty.
std::optional<std::filesystem::path> ConfiguredStorePath();

// Makes a store in folder (made when missing; existing files in it stay)
// for the user of that name (UTF-8, no control characters), with a new
// random store id. Throws Outlook::Error when the folder already holds a
// store or cannot be written. Does not touch the registry.
void CreateStore(const std::filesystem::path &folder, const std::string &userNameUtf8);

// The host of a store holds an flock on host.lock in the store folder while
// it runs, its process id written inside. The process id of the host while
// one holds the lock; nothing otherwise.
std::optional<pid_t> RunningHost(const std::filesystem::path &store);

// A process that has just changed the store's files and must know the host
// has raised their item events (a sync run, before it lets others write
// again): with a host running, makes host.fence in the store and waits until
// the host removes it, at most 5 s (a fence left then is deleted). The host removes a
// fence only after it has raised the events of every change made before the
// fence. True when no host runs, the host answered or it ended meanwhile;
// false when the wait ran out or the fence could not be made.
bool SettleHost(const std::filesystem::path &store);

// The fence's file name in the store folder, for the host.
extern const char *const HOST_FENCE_NAME;

// Reads the events an inotify descriptor holds (a blocking one waits for
// the first); true when one of them names that file of its folder. For the
// two sides of the fence.
bool ReadEventsNaming(int inotify, std::string_view name);

// The host's side: takes host.lock without waiting and writes the process
// id into it. The lock is held until the object goes (or the process ends).
class HostLock {
public:
    HostLock() = default;
    ~HostLock();
    HostLock(const HostLock &) = delete;
    HostLock &operator=(const HostLock &) = delete;

    // True when this object now holds the lock; false when another holds it
    // or the file cannot be opened (errno tells).
    bool TryTake(const std::filesystem::path &store);
    void Release();
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace Outlook

#endif
