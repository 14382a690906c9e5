// Removing a folder tree: a user's data folder with everything in it, and
// the one walk that every remover of the desktop shares. A remover is this
// walk with a rule of its own that says which paths it may take.
#ifndef PIM_USERS_DELETEDIRTREE_H
#define PIM_USERS_DELETEDIRTREE_H

#include <filesystem>
#include <functional>

// Deletes the folder tree at path (relative paths from the current folder).
// Only a folder (or a link, which goes alone) strictly inside the data
// folder is touched: an empty path, the data folder itself, anything
// outside it, a file, and the names of the data folder's own files
// (Users.dm, Pim.dat ...) are left alone. Symbolic links are removed, never
// followed, so nothing outside the tree is lost. Entries that cannot be
// deleted stay, and the folders holding them too.
void DeleteDirTree(const std::filesystem::path &path);

// Where path lies: absolute, its folders resolved, its last name kept as it
// is, so that a symbolic link is judged by where it lies and not by where it
// points. Empty when it cannot be worked out.
std::filesystem::path ResolvedLocation(const std::filesystem::path &path);

// Whether path lies inside root (equal to it included, for PathWithin).
// Both are compared name by name as given: pass resolved paths.
bool StrictlyInside(const std::filesystem::path &path, const std::filesystem::path &root);
bool PathWithin(const std::filesystem::path &path, const std::filesystem::path &root);

// Removes the tree at path when allowed accepts its resolved location (never
// called with an empty one): a link as a link, a folder with everything in
// it, links inside removed and never followed; a file or anything else that
// is not a folder stays. The walk goes from folder to folder by open
// descriptors, never by path, so a folder swapped for a link while it runs
// cannot lead it out of the tree. Failures of single entries are ignored.
// True when the rule allowed it and nothing of the tree is left.
bool RemoveTreeIf(const std::filesystem::path &path,
                  const std::function<bool(const std::filesystem::path &resolved)> &allowed);

#endif
