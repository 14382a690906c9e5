// New files that take a target's place only once they are complete: the
// temporary file lies beside the target, so renaming it over the target stays
// on one file system and is atomic. No Qt: console tools use it too.
#ifndef PLATFORM_TEMPFILE_H
#define PLATFORM_TEMPFILE_H

#include <filesystem>

// Creates a new empty file in the target's folder, named after the target,
// with the permissions the umask leaves (as for any other new file). Returns
// its open descriptor (close-on-exec) and sets temp to its path; -1 with errno
// set when none can be made (a missing folder, no write permission).
int CreateTempBeside(const std::filesystem::path &target, std::filesystem::path &temp);

// Removes the temporary files of target that a run killed before it could
// clean up left behind: files named as CreateTempBeside names them, made by a
// process that no longer runs. Those of a run still under way, and every
// other file, stay. Nothing is reported: what cannot be removed stays too.
void RemoveLeftoverTemps(const std::filesystem::path &target);

#endif
