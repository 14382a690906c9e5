// Pim.dat on the bytes: its layout, what counts as missing, and its
// replacement.
#include "Pim/Main/PIMSettings.h"

#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Turns the fixed array into a vector, so that it compares directly with Expected and with the
// bytes read from a file.
std::vector<uint8_t> Bytes(const std::array<uint8_t, PIM_SETTINGS_SIZE> &bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The 54 bytes written by hand: name, folder, height, width, module.
std::vector<uint8_t> Expected(const std::string &name, const std::string &folder, std::vector<uint8_t> numbers)
{
    // The name has 20 bytes from 0, the folder 24 from 20, and the numbers 4 + 4 + 2 from 44,
    // which makes 54. Zero filling supplies the NULs behind short names.
    std::vector<uint8_t> bytes(PIM_SETTINGS_SIZE, 0);
    std::copy(name.begin(), name.end(), bytes.begin());
    std::copy(folder.begin(), folder.end(), bytes.begin() + 20);
    std::copy(numbers.begin(), numbers.end(), bytes.begin() + 44);
    return bytes;
}

TEST(PIMSettingsTest, FieldsLieWhereTheFileKeepsThemLittleEndian)
{
    // 400 is 0x190 and is stored as 90 01 00 00; a module of -1 fills its two bytes with FF. Long
    // names keep 19 and 23 bytes so that a NUL still fits. In the last case 19 bytes would end on
    // the first half of a character, so the name stops at 18.
    const struct {
        PIMSettings settings;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{"bob", "bob", 400, 600, 6}, Expected("bob", "bob", {0x90, 1, 0, 0, 0x58, 2, 0, 0, 6, 0})},
        {{"bob", "bob_0", 125, 460, -1}, Expected("bob", "bob_0", {125, 0, 0, 0, 0xCC, 1, 0, 0, 0xFF, 0xFF})},
        {{"\xD5\xC5\xC8\xFD", "\xD5\xC5\xC8\xFD", 0x01020304, -2, 1},
         Expected("\xD5\xC5\xC8\xFD", "\xD5\xC5\xC8\xFD", {4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0})},
        // Names are cut to their fields, never inside a character.
        {{std::string(25, 'n'), std::string(30, 'f'), 0, 0, 0},
         Expected(std::string(19, 'n'), std::string(23, 'f'), std::vector<uint8_t>(10, 0))},
        {{std::string(18, 'n') + "\xD5\xC5", "", 0, 0, 0},
         Expected(std::string(18, 'n'), "", std::vector<uint8_t>(10, 0))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.settings.userName);
        EXPECT_EQ(Bytes(EncodePIMSettings(c.settings)), c.bytes);
    }
}

TEST(PIMSettingsTest, DecodingGivesBackWhatWasEncoded)
{
    // The height of -7 shows that the sign survives the trip through unsigned bytes.
    const PIMSettings settings{"\xD5\xC5\xC8\xFD", "folder", -7, 32767, 3};
    const PIMSettings back = DecodePIMSettings(EncodePIMSettings(settings));
    EXPECT_EQ(back.userName, settings.userName);
    EXPECT_EQ(back.userFolder, settings.userFolder);
    EXPECT_EQ(back.height, -7);
    EXPECT_EQ(back.width, 32767);
    EXPECT_EQ(back.module, 3);
}

TEST(PIMSettingsTest, AFieldWithoutItsNulIsReadToItsEnd)
{
    std::array<uint8_t, PIM_SETTINGS_SIZE> bytes{};
    // Both text fields are full, with no NUL in their 44 bytes. Reading must stop at each field's
    // own end, or the name would run on into the folder.
    std::fill(bytes.begin(), bytes.begin() + 44, uint8_t('x'));
    const PIMSettings settings = DecodePIMSettings(bytes);
    EXPECT_EQ(settings.userName, std::string(20, 'x'));
    EXPECT_EQ(settings.userFolder, std::string(24, 'x'));
}

TEST(PIMSettingsTest, OnlyAFileOfExactly54BytesIsRead)
{
    TempFolder folder;
    const fs::path file = folder / "Pim.dat";
    EXPECT_FALSE(ReadPIMSettings(file));  // missing

    const std::vector<uint8_t> whole = Bytes(EncodePIMSettings({"bob", "bob", 400, 600, 6}));
    // Longer files begin with the 54 good bytes and are padded with zeros, and the one of 53 lacks
    // only the last. Size alone is the reason to refuse them.
    for (std::size_t size : {0u, 1u, 53u, 55u, 108u}) {
        std::vector<uint8_t> bytes = whole;
        bytes.resize(size, 0);
        WriteBytes(file, bytes);
        EXPECT_FALSE(ReadPIMSettings(file)) << size << " bytes";
    }
    WriteBytes(file, whole);
    std::optional<PIMSettings> read = ReadPIMSettings(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->userName, "bob");
    EXPECT_EQ(read->module, 6);

    fs::remove(file);
    // A folder of that name has to give an empty result as well, not an exception.
    fs::create_directory(file);
    EXPECT_FALSE(ReadPIMSettings(file));  // not a file at all
}

TEST(PIMSettingsTest, WritingReplacesTheWholeFileAndLeavesNothingBeside)
{
    TempFolder folder;
    const fs::path file = folder / "Pim.dat";
    // The old file is longer than the new one, so writing over its start would leave a tail, and
    // the size check above would then refuse the file.
    WriteBytes(file, std::vector<uint8_t>(200, 0x77));
    ASSERT_TRUE(WritePIMSettings(file, {"bob", "bob", 400, 600, 6}));
    EXPECT_EQ(ReadBytes(file), Bytes(EncodePIMSettings({"bob", "bob", 400, 600, 6})));
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"Pim.dat"});

    // The parent folder is not made on the way; the write just reports failure.
    EXPECT_FALSE(WritePIMSettings(folder / "missing" / "Pim.dat", {}));
}

} // namespace
