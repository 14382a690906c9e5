// Reading a file's start: only a regular file is read, and nothing waits for
// a writer that never comes.
#include "platform/readfile.h"

#include "testsupport/FileBytes.h"
#include "testsupport/StalledFifo.h"
#include "testsupport/TempFolder.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <optional>

namespace fs = std::filesystem;

namespace {

TEST(ReadFileStart, OnlyARegularFileIsReadAndNothingWaits)
{
    TempFolder folder;
    WriteBytes(folder / "file", {1, 2, 3});
    fs::create_directory(folder / "folder");
    StalledFifo fifo(folder / "fifo");
    // Links are followed: this one must read like the file it points to.
    fs::create_symlink(folder / "file", folder / "link");
    const struct {
        const char *name;
        FileStart result;
        std::vector<uint8_t> bytes;
        int error; // errno after a failure
    } cases[] = {
        {"file", FileStart::Read, {1, 2, 3}, 0},
        {"link", FileStart::Read, {1, 2, 3}, 0},
        {"missing", FileStart::NotOpened, {}, ENOENT},
        {"folder", FileStart::ReadFailed, {}, EISDIR},
        {"fifo", FileStart::ReadFailed, {}, EINVAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The leftover 9 shows that old contents are replaced on success and cleared on failure.
        std::vector<uint8_t> bytes = {9};
        errno = 0;
        // The limit of 10 is above the file's 3 bytes, so the start is the whole file here.
        EXPECT_EQ(ReadFileStart(folder / c.name, 10, bytes), c.result);
        EXPECT_EQ(bytes, c.bytes);
        // A successful call may leave errno at some other value, so it is checked after failures
        // only.
        if (c.result != FileStart::Read) {
            EXPECT_EQ(errno, c.error);
        }
        bytes = {9};
        // Compares just success against failure; which kind of failure ReadWholeFile reports is
        // left open.
        EXPECT_EQ(ReadWholeFile(folder / c.name, bytes) == FileStart::Read, c.result == FileStart::Read);
        EXPECT_EQ(bytes, c.bytes);
    }
}

} // namespace
