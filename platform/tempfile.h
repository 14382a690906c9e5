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

#endif
