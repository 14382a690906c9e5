// The host's watch on its store: one inotify descriptor on the five item
// folders and on the store folder itself. What changed comes out as item
// events, found by comparing each folder's item files with the listing the
// watcher last saw: a name that was not listed is added, a listed file
// written since (or with another inode, size or time stamp) changed, a name
// gone is forgotten (its move to Deleted Items is an addition there). A name
// that many events mention is looked at once per pass, so a burst of files
// costs one pass; when the kernel's event queue overflowed, every folder is
// listed anew. A file made empty is not there until it is written, and the
// close of a file first seen while its writer had it open is no change of
// its own, so a copy is one addition. Temporary and hidden files are no
// items (IsItemFileName).
//
// The fence of SettleHost: host.fence written in the store folder is seen
// in the same queue after every event before it, so once the changes taken
// with it have been raised, RemoveFence tells the waiting process so.
//
// One thread. Errors of the listing are reported on standard error and the
// watch goes on.
#ifndef OUTLOOK_HOST_STOREWATCHER_H
#define OUTLOOK_HOST_STOREWATCHER_H

#include "outlook/model/Items.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct StoreChange {
    int folder;              // Outlook::DefaultFolder
    std::string entryId;
    Outlook::ItemEvent event;

    bool operator==(const StoreChange &) const = default;
};

class StoreWatcher {
public:
    // Watches the store and takes the folders' first listing (what is there
    // already raises nothing). Throws std::system_error when the store's
    // folders cannot be watched.
    explicit StoreWatcher(std::filesystem::path store);
    ~StoreWatcher();
    StoreWatcher(const StoreWatcher &) = delete;
    StoreWatcher &operator=(const StoreWatcher &) = delete;

    // For poll: readable when events wait.
    int Descriptor() const { return m_inotify; }

    // Reads every event waiting, without blocking.
    void ReadEvents();
    // The changes the events read so far make, in the order their names
    // first came (by name after a full listing), and the listing updated.
    std::vector<StoreChange> TakeChanges();
    // Whether a fence came since the last RemoveFence (or was there when
    // the watch began).
    bool FenceWaiting() const { return m_fence; }
    // Removes the fence; call after raising what TakeChanges gave.
    void RemoveFence();

private:
    struct Stamp {
        ino_t inode;
        off_t size;
        long long modified;   // ns
        long long changed;    // ns

        bool operator==(const Stamp &) const = default;
    };
    struct Folder {
        int number;
        int watch;
        std::filesystem::path path;
        std::unordered_map<std::string, Stamp> listed;
        // Names listed when they were made, before their writer closed them
        // (or made by a link, never closed): that close is no change.
        std::unordered_set<std::string> unclosed;
    };
    struct Mention {
        size_t folder;       // index into m_folders
        std::string name;
    };

    void Note(size_t folder, const std::string &name, bool written);
    bool WrittenSincePass(size_t folder, const std::string &name) const;
    void ListAnew(size_t folder, std::vector<StoreChange> &changes);
    void Look(size_t folder, const std::string &name, std::vector<StoreChange> &changes);

    std::filesystem::path m_store;
    int m_inotify = -1;
    int m_storeWatch = -1;
    std::vector<Folder> m_folders;
    std::vector<Mention> m_mentioned;                 // in the order names first came
    std::unordered_map<std::string, bool> m_written;  // key folder '/' name: written since the last pass
    bool m_overflowed = false;
    bool m_fence = false;
};

#endif
