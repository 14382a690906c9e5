// Replacing a whole file so that a crash or a failed write leaves either the
// old file or the new one, never half of one: the bytes go to a temporary
// file beside the target, which is then renamed over it.
#ifndef PLATFORM_REPLACEFILE_H
#define PLATFORM_REPLACEFILE_H

#include <cstddef>
#include <filesystem>

// Replaces the file (or creates it) with exactly these bytes. False, with
// errno telling why, when nothing could be written; the old file is then left
// as it was and no temporary file stays behind.
bool ReplaceFileContents(const std::filesystem::path &path, const void *data, size_t length);

#endif
