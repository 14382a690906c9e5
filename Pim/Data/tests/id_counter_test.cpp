#include "Pim/Data/PIMIDCounter.h"

#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadNextUniqueID, FirstIdInEmptyFolderIsStoredAtOnce)
{
    TempFolder folder;
    EXPECT_EQ(ReadNextUniqueID(folder / "ID.dat"), 0x80000001u);
    EXPECT_EQ(ReadBytes(folder / "ID.dat"), (std::vector<uint8_t>{0x01, 0, 0, 0x80, 0, 0}));
}

TEST(ReadNextUniqueID, ReadsWithoutWritingAndCountsOnAfterWriteLast)
{
    TempFolder folder;
    std::filesystem::path id = folder / "ID.dat";
    uint32_t first = ReadNextUniqueID(id);
    ASSERT_TRUE(WriteLastUniqueID(id, first));
    EXPECT_EQ(ReadNextUniqueID(id), 0x80000002u);
    // Without WriteLastUniqueID the same id comes again.
    EXPECT_EQ(ReadNextUniqueID(id), 0x80000002u);
    EXPECT_EQ(ReadBytes(id), (std::vector<uint8_t>{0x01, 0, 0, 0x80, 0, 0}));
}

struct StoredCase {
    const char *what;
    std::vector<uint8_t> file;
    uint32_t next;
};

void PrintTo(const StoredCase &c, std::ostream *os)
{
    *os << c.what;
}

class NextFromFile : public testing::TestWithParam<StoredCase> {};

TEST_P(NextFromFile, GivesAnIdWithBit31)
{
    TempFolder folder;
    WriteBytes(folder / "ID.dat", GetParam().file);
    EXPECT_EQ(ReadNextUniqueID(folder / "ID.dat"), GetParam().next) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NextFromFile,
    testing::Values(
        StoredCase{"fresh counter of the sync program", {0, 0, 0, 0x80, 0x01, 0x01}, 0x80000001u},
        StoredCase{"ordinary counter", {0x10, 0, 0, 0x80, 0, 0}, 0x80000011u},
        StoredCase{"four-byte file of a backup", {0x05, 0, 0, 0x80}, 0x80000006u},
        StoredCase{"last id of all used", {0xFE, 0xFF, 0xFF, 0xFF, 0, 0}, 0xFFFFFFFFu},
        StoredCase{"would wrap to 0", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 0x80000001u},
        StoredCase{"id without bit 31", {0x05, 0, 0, 0, 0, 0}, 0x80000001u},
        StoredCase{"just below bit 31", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0}, 0x80000001u}));

TEST(ReadNextUniqueID, RecreatesFileTooShortToHoldAnId)
{
    TempFolder folder;
    WriteBytes(folder / "ID.dat", {0x07, 0x00, 0x00});
    EXPECT_EQ(ReadNextUniqueID(folder / "ID.dat"), 0x80000001u);
    EXPECT_EQ(ReadBytes(folder / "ID.dat"), (std::vector<uint8_t>{0x01, 0, 0, 0x80, 0, 0}));
}

TEST(ReadNextUniqueID, LeavesUnreadableCounterAlone)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "ID.dat");
    EXPECT_EQ(ReadNextUniqueID(folder / "ID.dat"), 0x80000001u);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "ID.dat"));
}

TEST(ReadNextUniqueID, StoresNothingWhereNoFileCanBeMade)
{
    TempFolder folder;
    EXPECT_EQ(ReadNextUniqueID(folder / "Note" / "ID.dat"), 0x80000001u);
    EXPECT_FALSE(std::filesystem::exists(folder / "Note"));
}

TEST(WriteLastUniqueID, WritesIdAndZeroWordLittleEndian)
{
    TempFolder folder;
    WriteBytes(folder / "ID.dat", {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(WriteLastUniqueID(folder / "ID.dat", 0x80123456u));
    EXPECT_EQ(ReadBytes(folder / "ID.dat"), (std::vector<uint8_t>{0x56, 0x34, 0x12, 0x80, 0, 0}));
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"ID.dat"}));
}

TEST(IDCounter, KeepsTheWordBesideTheId)
{
    TempFolder folder;
    ASSERT_TRUE(WriteIDCounter(folder / "ID.dat", PIMIDCounter{0x80000009u, 257}));
    EXPECT_EQ(ReadBytes(folder / "ID.dat"), (std::vector<uint8_t>{0x09, 0, 0, 0x80, 0x01, 0x01}));
    PIMIDCounter counter{};
    EXPECT_EQ(ReadIDCounter(folder / "ID.dat", counter), SettingsRead::Whole);
    EXPECT_EQ(counter.dwLastID, 0x80000009u);
    EXPECT_EQ(counter.wWord, 257);
}

TEST(IDCounter, TellsMissingShortAndFourByteFilesApart)
{
    TempFolder folder;
    PIMIDCounter counter{1, 1};
    EXPECT_EQ(ReadIDCounter(folder / "ID.dat", counter), SettingsRead::Missing);
    EXPECT_EQ(counter.dwLastID, 0u);

    WriteBytes(folder / "ID.dat", {0x01, 0x02});
    EXPECT_EQ(ReadIDCounter(folder / "ID.dat", counter), SettingsRead::Short);

    WriteBytes(folder / "ID.dat", {0x03, 0, 0, 0x80, 0x09});
    EXPECT_EQ(ReadIDCounter(folder / "ID.dat", counter), SettingsRead::Whole);
    EXPECT_EQ(counter.dwLastID, 0x80000003u);
    EXPECT_EQ(counter.wWord, 0);
}

}  // namespace
