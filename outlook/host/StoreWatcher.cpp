/*
 * Works out which item files in the store's folders were added or changed, using inotify for hints
 * and the files' own state for the decision. ReadEvents only collects the names that events
 * mention; TakeChanges then looks at each named file and compares it with the stamp kept from the
 * last look. If the kernel dropped events, whole folders are listed instead. The caller runs
 * ReadEvents first, then TakeChanges, and removes the fence file once the changes have been
 * raised.
 */
#include "outlook/host/StoreWatcher.h"

#include "outlook/model/Store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Every way a file arrives, changes or goes. A name made by a link (as
// programs that never write over another file's name make theirs) has its
// contents at once; a file made empty to be written is looked at again
// when it is closed.
const uint32_t kFolderEvents = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF |
                               IN_MOVE_SELF | IN_ONLYDIR;
// The store's own directory is watched only for the fence, which counts once it is closed after
// writing or moved into place.
const uint32_t kStoreEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR;

long long Nanoseconds(const timespec &time)
{
    return (long long)time.tv_sec * 1000000000LL + time.tv_nsec;
}

// A file name cannot hold '/', so two different pairs never share a key: folder 2 and "a" give
// "2/a".
std::string Key(size_t folder, const std::string &name)
{
    return std::to_string(folder) + '/' + name;
}

} // namespace

StoreWatcher::StoreWatcher(std::filesystem::path store) : m_store(std::move(store))
{
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0)
        throw std::system_error(errno, std::generic_category(), "cannot watch the store");
    auto watch = [this](const std::filesystem::path &path, uint32_t events) {
        int wd = inotify_add_watch(m_inotify, path.c_str(), events);
        if (wd < 0) {
            // close may overwrite errno, so it is saved first. The destructor does not run when a
            // constructor throws, so the descriptor must be closed here.
            const int error = errno;
            close(m_inotify);
            throw std::system_error(error, std::generic_category(), "cannot watch " + path.string());
        }
        return wd;
    };
    m_storeWatch = watch(m_store, kStoreEvents);
    for (const Outlook::StoreFolderInfo &info : Outlook::StoreFolders()) {
        const std::filesystem::path path = m_store / info.directory;
        m_folders.push_back({info.number, watch(path, kFolderEvents), path, {}, {}});
    }
    // The watches are set before this listing, so a file arriving in between is listed, reported
    // by an event, or both. The list itself is dropped: files present at the start are the
    // baseline and raise no Add.
    std::vector<StoreChange> alreadyThere;
    for (size_t folder = 0; folder < m_folders.size(); ++folder)
        ListAnew(folder, alreadyThere);
    // A fence made before the watch began waits for nothing the listing
    // does not hold already.
    std::error_code unknown;
    m_fence = std::filesystem::exists(m_store / Outlook::HOST_FENCE_NAME, unknown);
}

StoreWatcher::~StoreWatcher()
{
    close(m_inotify);
}

void StoreWatcher::ReadEvents()
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = read(m_inotify, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return;  // EAGAIN: all read
        for (ssize_t at = 0; at < length;) {
            const inotify_event &event = *reinterpret_cast<const inotify_event *>(buffer + at);
            // Records vary in length: a 16-byte header with a len of 16 puts the next one 32 bytes
            // on.
            at += ssize_t(sizeof(inotify_event) + event.len);
            const std::string name = event.len > 0 ? event.name : "";
            // Must be tested before the folder search: an overflow event has the watch number -1,
            // which is also what a folder no longer watched holds.
            if (event.mask & IN_Q_OVERFLOW) {
                m_overflowed = true;
            } else if (event.wd == m_storeWatch) {
                m_fence = m_fence || name == Outlook::HOST_FENCE_NAME;
            } else {
                auto folder = std::find_if(m_folders.begin(), m_folders.end(),
                                           [&](const Folder &known) { return known.watch == event.wd; });
                if (folder == m_folders.end())
                    continue;
                if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                    std::fprintf(stderr, "Outlook host: %s was moved or removed; its items are no longer watched.\n",
                                 folder->path.c_str());
                    // A moved directory would keep its watch, so it is removed here. The -1 keeps
                    // later listings away from the folder, and events still queued under the old
                    // number match no folder and are skipped.
                    inotify_rm_watch(m_inotify, folder->watch);
                    folder->watch = -1;
                } else if (Outlook::IsItemFileName(folder->number, name)) {
                    Note(size_t(folder - m_folders.begin()), name, event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO));
                }
            }
        }
    }
}

// Keeps one mention per file and pass, in order of first mention. A create followed by a close
// gives a single mention with written true, and a later event never resets it.
void StoreWatcher::Note(size_t folder, const std::string &name, bool written)
{
    auto [entry, first] = m_written.try_emplace(Key(folder, name), false);
    if (first)
        m_mentioned.push_back({folder, name});
    entry->second = entry->second || written;
}

bool StoreWatcher::WrittenSincePass(size_t folder, const std::string &name) const
{
    auto entry = m_written.find(Key(folder, name));
    return entry != m_written.end() && entry->second;
}

std::vector<StoreChange> StoreWatcher::TakeChanges()
{
    std::vector<StoreChange> changes;
    if (m_overflowed) {
        // Events were lost: only a whole listing tells what changed.
        m_overflowed = false;
        // The mentions are not needed here, but Look still consults m_written, so both are cleared
        // only after the looks.
        for (size_t folder = 0; folder < m_folders.size(); ++folder)
            if (m_folders[folder].watch >= 0)
                ListAnew(folder, changes);
        std::error_code unknown;
        m_fence = m_fence || std::filesystem::exists(m_store / Outlook::HOST_FENCE_NAME, unknown);
    } else {
        for (const Mention &mention : m_mentioned)
            Look(mention.folder, mention.name, changes);
    }
    m_mentioned.clear();
    m_written.clear();
    return changes;
}

void StoreWatcher::RemoveFence()
{
    unlink((m_store / Outlook::HOST_FENCE_NAME).c_str());
    m_fence = false;
}

// Judges a file by its present state, whatever the event was. A file that is gone is forgotten
// without a change being raised, so if it comes back it counts as an Add.
void StoreWatcher::Look(size_t index, const std::string &name, std::vector<StoreChange> &changes)
{
    Folder &folder = m_folders[index];
    struct stat status;
    if (stat((folder.path / name).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        folder.listed.erase(name);
        folder.unclosed.erase(name);
        return;
    }
    const Stamp stamp = {status.st_ino, status.st_size, Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim)};
    std::string entryId;
    Outlook::IsItemFileName(folder.number, name, &entryId);
    auto listed = folder.listed.find(name);
    const bool written = WrittenSincePass(index, name);
    if (listed == folder.listed.end()) {
        if (status.st_size == 0 && !written)
            return;  // made, not yet written: it comes when it is
        folder.listed.emplace(name, stamp);
        // The file was seen with contents before its close was, so the close still to come belongs
        // to this Add.
        if (!written)
            folder.unclosed.insert(name);
        changes.push_back({folder.number, entryId, Outlook::ItemEvent::Add});
        return;
    }
    // A file seen at 40 bytes before its close is an Add. If the close then comes with the stamp
    // unchanged, nothing more is raised; if the file has grown to 90 bytes, it is a Change. Any
    // later close is a Change even when the stamp is equal.
    const bool firstClose = written && folder.unclosed.erase(name) > 0;
    if (!(listed->second == stamp) || (written && !firstClose))
        changes.push_back({folder.number, entryId, Outlook::ItemEvent::Change});
    listed->second = stamp;
}

void StoreWatcher::ListAnew(size_t index, std::vector<StoreChange> &changes)
{
    Folder &folder = m_folders[index];
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder.path, error), end;
    for (; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (Outlook::IsItemFileName(folder.number, name))
            names.push_back(std::move(name));
    }
    // A listing that broke off is dropped whole: taken as complete, it would forget files that are
    // still there, and they would later be raised as Adds.
    if (error) {
        std::fprintf(stderr, "Outlook host: cannot list %s: %s\n", folder.path.c_str(), error.message().c_str());
        return;
    }
    // The binary search below needs sorted names; it also makes the changes come in name order.
    std::sort(names.begin(), names.end());
    // Names no longer there are forgotten; the rest are looked at as if an
    // event had named them.
    auto gone = [&](const std::string &name) { return !std::binary_search(names.begin(), names.end(), name); };
    std::erase_if(folder.listed, [&](const auto &listed) { return gone(listed.first); });
    std::erase_if(folder.unclosed, gone);
    for (const std::string &name : names)
        Look(index, name, changes);
}
