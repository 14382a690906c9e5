// Folder tree removal: one walk, each remover with its own rule.
#include "Pim/Users/DeleteDirTree.h"

#include "Pim/Users/UserList.h"
#include "platform/datafolder.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What the data folder itself holds and needs, whatever a damaged user list
// names as a user's folder: the list's own files, the desktop's settings and
// the sync programs' log.
const char *const kDataFolderOwnNames[] = {
    USERS_DM_NAME, "Users.dat", USERS_NDX_NAME, "Pim.dat", "Quaylink.log",
};

// A folder of the walk, opened below its parent without following a link,
// so that a folder swapped for a link meanwhile is never entered.
int OpenFolderAt(int parent, const char *name)
{
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::vector<std::string> EntryNames(int folder)
{
    std::vector<std::string> names;
    const int listing = dup(folder);
    DIR *dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            close(listing);
        return names;
    }
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

// Empties the open folder: every entry removed relative to it, never by a
// path, so what happens to the names above cannot lead the walk elsewhere.
// A link is removed as a link.
void EmptyFolder(int folder)
{
    for (const std::string &name : EntryNames(folder)) {
        const int child = OpenFolderAt(folder, name.c_str());
        if (child >= 0) {
            EmptyFolder(child);
            close(child);
            unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(folder, name.c_str(), 0);
        }
    }
}

// The type of name in the open folder, a link judged as a link.
mode_t TypeAt(int folder, const char *name)
{
    struct stat status;
    return fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 ? status.st_mode & S_IFMT : 0;
}

} // namespace

fs::path ResolvedLocation(const fs::path &path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error).lexically_normal();
    if (error)
        return {};
    if (!absolute.has_filename())
        absolute = absolute.parent_path();
    fs::path parent = fs::weakly_canonical(absolute.parent_path(), error);
    if (error)
        return {};
    return parent / absolute.filename();
}

bool StrictlyInside(const fs::path &path, const fs::path &root)
{
    auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end() && pathAt != path.end();
}

bool PathWithin(const fs::path &path, const fs::path &root)
{
    return path == root || StrictlyInside(path, root);
}

bool RemoveTreeIf(const fs::path &path, const std::function<bool(const fs::path &resolved)> &allowed)
{
    if (path.empty())
        return false;
    const fs::path target = ResolvedLocation(path);
    if (target.empty() || !allowed(target))
        return false;
    const int parent = open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return false;
    const std::string name = target.filename().string();
    const int folder = OpenFolderAt(parent, name.c_str());
    if (folder >= 0) {
        EmptyFolder(folder);
        close(folder);
        unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    } else if (TypeAt(parent, name.c_str()) == S_IFLNK) {
        unlinkat(parent, name.c_str(), 0);
    }
    // A file, a device or anything else is no tree and stays.
    const bool gone = TypeAt(parent, name.c_str()) == 0 && errno == ENOENT;
    close(parent);
    return gone;
}

void DeleteDirTree(const fs::path &path)
{
    std::error_code error;
    const fs::path root = fs::canonical(DataFolder(), error);
    if (error)
        return;
    RemoveTreeIf(path, [&root](const fs::path &target) {
        const std::string name = target.filename().string();
        return StrictlyInside(target, root) &&
               std::none_of(std::begin(kDataFolderOwnNames), std::end(kDataFolderOwnNames),
                            [&](const char *own) { return target.parent_path() == root && name == own; });
    });
}
