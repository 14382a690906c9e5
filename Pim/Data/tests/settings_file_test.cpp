/*
 * Tests the reading and replacing of small settings files. ReadSettingsFile takes the number of
 * bytes wanted and tells a whole, short, missing or failed read apart, leaving in the buffer what
 * it read. ReplaceSettingsFile puts a complete new file in place of the old one and returns false
 * if it cannot. The tests also list the folder afterwards, to show that no temporary file stays
 * behind.
 */
#include "Pim/Data/SettingsFile.h"

#include "testsupport/FileBytes.h"
#include "testsupport/StalledFifo.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadSettingsFile, ReportsMissingFile)
{
    TempFolder folder;
    // Filled beforehand to show that the call empties the buffer and does not leave old bytes in
    // it.
    std::vector<uint8_t> bytes{1, 2};
    EXPECT_EQ(ReadSettingsFile(folder / "ID.dat", 6, bytes), SettingsRead::Missing);
    EXPECT_TRUE(bytes.empty());
}

// A file longer than asked for still counts as whole; the last two of its 8 bytes are simply not
// returned.
TEST(ReadSettingsFile, ReadsNoMoreThanAskedFor)
{
    TempFolder folder;
    WriteBytes(folder / "f", {1, 2, 3, 4, 5, 6, 7, 8});
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadSettingsFile(folder / "f", 6, bytes), SettingsRead::Whole);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(ReadSettingsFile, ReportsShortFileWithWhatItHeld)
{
    TempFolder folder;
    WriteBytes(folder / "f", {9, 8, 7});
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadSettingsFile(folder / "f", 6, bytes), SettingsRead::Short);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{9, 8, 7}));

    WriteBytes(folder / "empty", {});
    // The buffer still holds three bytes from the read above, and an empty file must clear them.
    // It counts as short, not as missing.
    EXPECT_EQ(ReadSettingsFile(folder / "empty", 6, bytes), SettingsRead::Short);
    EXPECT_TRUE(bytes.empty());
}

// The path exists but is a folder, which must be told apart from a missing file.
TEST(ReadSettingsFile, ReportsFailureForUnreadablePath)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "Group.grp");
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadSettingsFile(folder / "Group.grp", 5120, bytes), SettingsRead::Failed);
    EXPECT_TRUE(bytes.empty());
}

// Opening a FIFO for reading normally blocks until a writer opens it, so a plain open could hang
// here.
TEST(ReadSettingsFile, ReportsFailureForAFifoWithoutWaitingForAWriter)
{
    TempFolder folder;
    StalledFifo fifo(folder / "Size.dat");
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadSettingsFile(fifo.path(), 12, bytes), SettingsRead::Failed);
    EXPECT_TRUE(bytes.empty());
}

TEST(ReplaceSettingsFile, CreatesAndReplacesWholeFile)
{
    TempFolder folder;
    const uint8_t first[] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(ReplaceSettingsFile(folder / "Size.dat", first, sizeof first));
    EXPECT_EQ(ReadBytes(folder / "Size.dat"), std::vector<uint8_t>(first, first + 6));

    // Shorter than the first content on purpose: writing over the old file without cutting it
    // would leave four old bytes at its end.
    const uint8_t second[] = {7, 8};
    ASSERT_TRUE(ReplaceSettingsFile(folder / "Size.dat", second, sizeof second));
    EXPECT_EQ(ReadBytes(folder / "Size.dat"), (std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"Size.dat"}));
}

TEST(ReplaceSettingsFile, FailureLeavesOldContentAndNoTemporary)
{
    TempFolder folder;
    // A folder in the file's place cannot be replaced by a file.
    std::filesystem::create_directory(folder / "ID.dat");
    // A folder with something in it cannot be removed or replaced by a simple rename, and its
    // content shows that nothing was lost.
    WriteBytes(folder / "ID.dat" / "inside", {42});
    const uint8_t bytes[] = {1, 0, 0, 0x80, 0, 0};
    EXPECT_FALSE(ReplaceSettingsFile(folder / "ID.dat", bytes, sizeof bytes));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "ID.dat"));
    EXPECT_EQ(ReadBytes(folder / "ID.dat" / "inside"), (std::vector<uint8_t>{42}));
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"ID.dat"}));
}

// The missing folder is not created along the way.
TEST(ReplaceSettingsFile, FailsInMissingFolder)
{
    TempFolder folder;
    const uint8_t bytes[] = {1};
    EXPECT_FALSE(ReplaceSettingsFile(folder / "Note" / "ID.dat", bytes, sizeof bytes));
    EXPECT_FALSE(std::filesystem::exists(folder / "Note"));
}

}  // namespace
