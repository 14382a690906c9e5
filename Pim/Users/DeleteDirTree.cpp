// Folder tree removal confined to the data folder.
#include "Pim/Users/DeleteDirTree.h"

#include "platform/datafolder.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The path with its folders resolved but its last name kept as it is, so a
// symbolic link is judged by where it lies, not by where it points.
fs::path ResolvedParent(const fs::path &path, std::error_code &error)
{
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

void DeleteDirTree(const fs::path &path)
{
    if (path.empty())
        return;
    std::error_code error;
    fs::path root = fs::canonical(DataFolder(), error);
    if (error)
        return;
    fs::path target = ResolvedParent(path, error);
    if (error || !StrictlyInside(target, root))
        return;
    fs::file_type type = fs::symlink_status(target, error).type();
    if (type == fs::file_type::symlink)
        fs::remove(target, error);
    else if (type == fs::file_type::directory)
        DeleteTree(target);
}
