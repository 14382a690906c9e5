// Removing a user's data folder with everything in it.
#ifndef PIM_USERS_DELETEDIRTREE_H
#define PIM_USERS_DELETEDIRTREE_H

#include <filesystem>

// Deletes the folder tree at path (relative paths from the current folder).
// Only a folder strictly inside the data folder is touched: an empty path,
// the data folder itself or anything outside it is left alone. Symbolic
// links are removed, never followed, so nothing outside the tree is lost.
// Entries that cannot be deleted stay, and the folders holding them too.
void DeleteDirTree(const std::filesystem::path &path);

#endif
