// Replacing a whole file so that a crash or a failed write leaves either the
// old file or the new one, never half of one: the bytes go to a temporary
// file beside the target, which is then renamed over it.
#ifndef PLATFORM_REPLACEFILE_H
#define PLATFORM_REPLACEFILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>

// Replaces the file (or creates it) with exactly these bytes. False, with
// errno telling why, when nothing could be written; the old file is then left
// as it was and no temporary file stays behind.
bool ReplaceFileContents(const std::filesystem::path &path, const void *data, size_t length);

// The same for a file written piece by piece: Open makes the temporary file,
// Write appends to it, Commit puts it in the target's place. Until Commit
// succeeds the target is as it was; a file that is destroyed uncommitted
// takes its temporary file with it. Each call returns false with errno set
// on failure, after which only the destructor is of use. One thread.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    bool Open(const std::filesystem::path &target);
    bool Write(const void *data, size_t length);
    // Flushes the bytes to the disk, closes and renames.
    bool Commit();
    // Bytes written so far.
    uint64_t Length() const { return m_length; }

private:
    void Discard();

    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    int m_fd = -1;
    uint64_t m_length = 0;
};

#endif
