// Folder tree removal: one walk, each remover with its own rule.
#include "Pim/Users/DeleteDirTree.h"

#include "platform/datafolder.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {

void DeleteTree(const fs::path &folder)
{
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code ignored;
        if (entry->symlink_status(ignored).type() == fs::file_type::directory)
            DeleteTree(entry->path());
        else
            fs::remove(entry->path(), ignored);
    }
    std::error_code ignored;
    fs::remove(folder, ignored);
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
    std::error_code error;
    fs::file_type type = fs::symlink_status(target, error).type();
    if (type == fs::file_type::directory)
        DeleteTree(target);
    else if (type != fs::file_type::not_found)
        fs::remove(target, error);
    return fs::symlink_status(target, error).type() == fs::file_type::not_found;
}

void DeleteDirTree(const fs::path &path)
{
    std::error_code error;
    const fs::path root = fs::canonical(DataFolder(), error);
    if (error)
        return;
    RemoveTreeIf(path, [&root](const fs::path &target) { return StrictlyInside(target, root); });
}
