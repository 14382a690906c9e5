// Reading the first bytes of a file, up to a limit, with every short read
// and interruption handled. No Qt: console tools use it too.
#ifndef PLATFORM_READFILE_H
#define PLATFORM_READFILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

enum class FileStart { Read, NotOpened, ReadFailed };

// Reads at most limit bytes from the start of the file; bytes holds what was
// read (fewer when the file is shorter). Only a regular file (or a link to
// one) is read, and the open never waits: a folder fails with EISDIR, a FIFO
// or a device with EINVAL. On failure bytes is empty and errno tells why.
FileStart ReadFileStart(const std::filesystem::path &path, size_t limit, std::vector<uint8_t> &bytes);

// Reads the whole file. A file that grows while it is read is a read
// failure (errno EAGAIN). NotOpened also covers a file whose size cannot be
// had (errno ENOENT for a missing one).
FileStart ReadWholeFile(const std::filesystem::path &path, std::vector<uint8_t> &bytes);

#endif
