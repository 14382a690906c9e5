/*
 * Checks how column widths are read from and written to Size.dat. Each test works in its own
 * temporary folder, leaves the file out or fills it with chosen bytes, and compares the whole list
 * that comes back. The cases fix the fallback rule by position: a width that is missing, cut off
 * or out of range takes the module's default for that column.
 */
#include "Pim/Data/ColumnWidths.h"

#include "Pim/Data/PIMFiles.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct MissingCase {
    int module;
    std::vector<int32_t> defaults;
};

void PrintTo(const MissingCase &c, std::ostream *os)
{
    *os << "module " << c.module;
}

class MissingSizeFile : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingSizeFile, GivesTheModuleDefaults)
{
    TempFolder folder;
    EXPECT_EQ(ReadColumnWidths(folder / "Size.dat", GetParam().module), GetParam().defaults);
    // The count and the defaults must agree, as the count tells callers how many widths to expect.
    EXPECT_EQ(ColumnWidthCount(GetParam().module), GetParam().defaults.size());
}

INSTANTIATE_TEST_SUITE_P(
    Modules, MissingSizeFile,
    testing::Values(MissingCase{PIM_ADDRESS, {100, 100, 90, 90, 80, 80, 75}},
                    MissingCase{PIM_EMAIL, {80, 80, 80, 200, 80, 185}},
                    MissingCase{PIM_MONEY, {90, 70, 80, 80, 80, 75, 50, 185}},
                    MissingCase{PIM_NOTE, {300, 80, 185}},
                    MissingCase{PIM_SCHEDULE, {100, 80, 80, 200, 60}},
                    MissingCase{PIM_TODO, {70, 80, 200, 80, 80, 185}}));

struct ShortCase {
    const char *what;
    int module;
    std::vector<uint8_t> file;
    std::vector<int32_t> widths;
};

void PrintTo(const ShortCase &c, std::ostream *os)
{
    *os << c.what;
}

class ShortSizeFile : public testing::TestWithParam<ShortCase> {};

TEST_P(ShortSizeFile, FillsWhatItLacksWithDefaults)
{
    TempFolder folder;
    WriteBytes(folder / "Size.dat", GetParam().file);
    EXPECT_EQ(ReadColumnWidths(folder / "Size.dat", GetParam().module), GetParam().widths)
        << GetParam().what;
}

// Defaults start at the first value that isn't complete: in the 10-byte note file 0x012C gives
// 300, 0x10 gives 16, and the two bytes left over are ignored for 185. Money at 28 bytes is
// special: its seventh value, 7, is complete but is still replaced by 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortSizeFile,
    testing::Values(
        ShortCase{"e-mail of 20 bytes: stored columns, pane 185", PIM_EMAIL,
                  LE32Bytes({1, 2, 3, 4, 5}), {1, 2, 3, 4, 5, 185}},
        ShortCase{"money of 28 bytes: place column and panel reset", PIM_MONEY,
                  LE32Bytes({1, 2, 3, 4, 5, 6, 7}), {1, 2, 3, 4, 5, 6, 50, 185}},
        ShortCase{"money of 8 bytes", PIM_MONEY, LE32Bytes({1, 2}), {1, 2, 80, 80, 80, 75, 50, 185}},
        ShortCase{"note of 10 bytes: half a value is not a value", PIM_NOTE,
                  {0x2C, 0x01, 0, 0, 0x10, 0, 0, 0, 0x77, 0x77}, {300, 16, 185}},
        ShortCase{"address of 12 bytes", PIM_ADDRESS, LE32Bytes({11, 12, 13}),
                  {11, 12, 13, 90, 80, 80, 75}},
        ShortCase{"empty schedule file", PIM_SCHEDULE, {}, {100, 80, 80, 200, 60}},
        ShortCase{"to-do of 20 bytes", PIM_TODO, LE32Bytes({1, 2, 3, 4, 5}), {1, 2, 3, 4, 5, 185}}));

TEST(ColumnWidths, DamagedWidthsTakeTheirDefaults)
{
    TempFolder folder;
    // Zero is a valid width and stays; -5 and 70000 fall back to 300 and 185.
    WriteBytes(folder / "Size.dat", LE32Bytes({-5, 0, 70000}));
    EXPECT_EQ(ReadColumnWidths(folder / "Size.dat", PIM_NOTE), (std::vector<int32_t>{300, 0, 185}));
    // Tries both sides of the upper limit: 8192 is kept, 8193 becomes 70. With all eight values
    // present the last, 7, is kept too.
    WriteBytes(folder / "Size.dat", LE32Bytes({8192, 8193, -1, 1, INT32_MIN, INT32_MAX, 50, 7}));
    EXPECT_EQ(ReadColumnWidths(folder / "Size.dat", PIM_MONEY),
              (std::vector<int32_t>{8192, 70, 80, 1, 80, 75, 50, 7}));
}

TEST(ColumnWidths, LongerFileGivesItsFirstValues)
{
    TempFolder folder;
    WriteBytes(folder / "Size.dat", LE32Bytes({1, 2, 3, 4, 5}));
    EXPECT_EQ(ReadColumnWidths(folder / "Size.dat", PIM_NOTE), (std::vector<int32_t>{1, 2, 3}));
}

TEST(ColumnWidths, WritesLittleEndianIntegers)
{
    TempFolder folder;
    // Starts from 40 bytes, so the comparison below also shows that the write leaves no old tail
    // behind its 12 bytes.
    WriteBytes(folder / "Size.dat", LE32Bytes({9, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
    // The -1 is written unchecked as four 0xFF bytes; only reading turns it into the default 185.
    const std::vector<int32_t> widths = {300, 80, -1};
    ASSERT_TRUE(WriteColumnWidths(folder / "Size.dat", widths));
    EXPECT_EQ(ReadBytes(folder / "Size.dat"),
              (std::vector<uint8_t>{0x2C, 0x01, 0, 0, 0x50, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(ReadColumnWidths(folder / "Size.dat", PIM_NOTE), (std::vector<int32_t>{300, 80, 185}));
}

TEST(ColumnWidths, UnknownModuleHasNoWidths)
{
    TempFolder folder;
    EXPECT_EQ(ColumnWidthCount(0), 0u);
    EXPECT_TRUE(ReadColumnWidths(folder / "Size.dat", 7).empty());
}

}  // namespace
