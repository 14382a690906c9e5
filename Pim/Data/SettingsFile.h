// Reading and replacing the small fixed-layout files of a user folder
// (ID.dat, Group.grp, Size.dat, the type lists). A read never goes past the
// end of what is on disk; a write goes to a temporary file in the same folder
// that is renamed over the old one, so a crash leaves either the old file or
// the new one, never half of one.
#ifndef PIM_DATA_SETTINGSFILE_H
#define PIM_DATA_SETTINGSFILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

// What a read found. Short: the file held fewer bytes than its layout needs;
// what it held has been read and the rest is zero.
enum class SettingsRead { Missing, Whole, Short, Failed };

// Reads at most wantBytes bytes; bytes is resized to what was read.
// Whole when wantBytes came, Short when fewer did (an empty file included).
SettingsRead ReadSettingsFile(const std::filesystem::path &path, size_t wantBytes,
                              std::vector<uint8_t> &bytes);

// Replaces the file (or creates it) with exactly these bytes. False when
// nothing could be written; the old file is then left as it was.
bool ReplaceSettingsFile(const std::filesystem::path &path, const void *data, size_t length);

#endif
