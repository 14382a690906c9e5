// Whole-file replacement: the new bytes or the old file, never a mix, no
// temporary file left behind, and errno telling why it failed.
#include "platform/replacefile.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(ReplaceFileTest, NewBytesReplaceALongerFileWhole)
{
    TempFolder folder;
    // The old file is far longer than the 7 new bytes, so writing over it in place without
    // truncating would leave a tail of x's.
    WriteFile(folder / "settings", std::string(5000, 'x'));
    // The length is given because a plain literal would stop at the NUL after "ab"; the CR and LF
    // show that no line-end translation happens.
    const std::string bytes("ab\0\r\ncd", 7);
    ASSERT_TRUE(ReplaceFileContents(folder / "settings", bytes.data(), bytes.size()));
    EXPECT_EQ(ReadFile(folder / "settings"), bytes);
    // Listing the whole folder also catches a temporary file left under any name.
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"settings"});
}

TEST(ReplaceFileTest, FailureKeepsTheOldStateAndSaysWhy)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "inside");
    WriteFile(folder / "inside" / "kept", "kept");
    const struct {
        const char *what;
        std::filesystem::path target;
        int error;
    } cases[] = {
        {"missing folder", folder / "missing" / "file", ENOENT},
        {"a folder in the target's place", folder / "inside", EISDIR},
    };
    for (const auto &c : cases) {
        // Cleared for each case, so an error left by the previous one cannot satisfy the check.
        errno = 0;
        EXPECT_FALSE(ReplaceFileContents(c.target, "new", 3)) << c.what;
        EXPECT_EQ(errno, c.error) << c.what;
    }
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"inside"});
    EXPECT_EQ(ReadFile(folder / "inside" / "kept"), "kept");
}

TEST(ReplaceFileTest, PiecesTakeTheTargetsPlaceOnlyWhenCommitted)
{
    TempFolder folder;
    WriteFile(folder / "image", "old");
    {
        // The inner block ends this object's life without a Commit, which is what gives the pieces
        // up.
        ReplacingFile file;
        ASSERT_TRUE(file.Open(folder / "image"));
        ASSERT_TRUE(file.Write("abc", 3));
        ASSERT_TRUE(file.Write("de", 2));
        EXPECT_EQ(file.Length(), 5u);
        // The pieces collect elsewhere: after 3 + 2 bytes the target still reads as before.
        EXPECT_EQ(ReadFile(folder / "image"), "old");
        // Given up: the temporary file goes with it.
    }
    EXPECT_EQ(ReadFile(folder / "image"), "old");
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"image"});

    ReplacingFile file;
    ASSERT_TRUE(file.Open(folder / "image"));
    ASSERT_TRUE(file.Write("abc", 3));
    ASSERT_TRUE(file.Write("de", 2));
    ASSERT_TRUE(file.Commit());
    // Commit puts both pieces in place together, in the order they were written.
    EXPECT_EQ(ReadFile(folder / "image"), "abcde");
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"image"});
    EXPECT_FALSE(file.Write("f", 1)); // committed: nothing more goes in
    EXPECT_EQ(errno, EBADF);
}
