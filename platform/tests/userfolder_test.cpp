/*
 * Tests the path from a stored user folder name to a folder on disk, and the choice of the data
 * folder that holds it. The first tests are pure name conversions between code page 936 and UTF-8
 * and touch no files. The later ones use the fixture, which gives each test its own XDG folders
 * and clears ZELKOR_HOME.
 */
#include "platform/datafolder.h"
#include "platform/userfolder.h"
#include "testsupport/TestFolders.h"

#include <fstream>

TEST(UserFolderTest, RefusesWhatMustNeverBecomeAFolder)
{
    // The NUL case passes its length of 4, since the literal alone would shrink to the harmless
    // name "ab".
    const struct {
        std::string stored;
        const char *why;
    } refused[] = {
        {"", "empty"},
        {".", "current folder"},
        {"..", "parent folder"},
        {"../etc", "climbs out"},
        {"a/b", "slash"},
        {"/", "root"},
        {std::string("ab\0c", 4), "NUL inside"},
        {"\xD6", "half a character"},
        {"\xFF\xFF", "not code page 936"},
    };
    for (const auto &c : refused) {
        EXPECT_FALSE(IsAllowedUserFolderName(c.stored)) << c.why;
        EXPECT_FALSE(UserFolderOnDisk(c.stored)) << c.why;
    }
}

TEST(UserFolderTest, MapsStoredNamesToDiskAndBack)
{
    // Only one or two dots are special, so "..." and ".hidden" are allowed. The two forms can
    // differ in length: the Chinese name takes 4 bytes stored and 6 on disk.
    const struct {
        std::string stored;
        std::string onDisk;
    } names[] = {
        {"Tom", "Tom"},
        {"Tom_0", "Tom_0"},
        {"...", "..."},
        {".hidden", ".hidden"},
        {"\xD5\xC5\xC8\xFD", "\xE5\xBC\xA0\xE4\xB8\x89"},  // a Chinese name
        {"a b", "a b"},
    };
    for (const auto &n : names) {
        EXPECT_TRUE(IsAllowedUserFolderName(n.stored)) << n.onDisk;
        EXPECT_EQ(UserFolderOnDisk(n.stored), n.onDisk);
        EXPECT_EQ(UserFolderStored(n.onDisk), n.stored);
    }
}

TEST(UserFolderTest, DiskNamesWithoutAStoredFormAreRefused)
{
    // 24 bytes is one over USER_FOLDER_NAME_MAX; the next line shows that exactly 23 still fits.
    EXPECT_FALSE(UserFolderStored(std::string(24, 'x')));             // longer than the field
    EXPECT_TRUE(UserFolderStored(std::string(23, 'x')));
    EXPECT_FALSE(UserFolderStored("\xF0\x9F\x98\x80"));                // no code page 936 form
    EXPECT_FALSE(UserFolderStored(".."));
    EXPECT_FALSE(UserFolderStored("a/b"));
    EXPECT_FALSE(UserFolderStored(""));
}

using UserFolderPathTest = UserFoldersTest;

TEST_F(UserFolderPathTest, StoredNamesBecomeFoldersInsideTheDataFolderOnly)
{
    EXPECT_EQ(UserFolderPath("\xD5\xC5\xC8\xFD"), folder.path() / "data" / "zelkor" / "\xE5\xBC\xA0\xE4\xB8\x89");
    // Refusal yields no path at all, so a caller cannot end up with the data folder itself for an
    // empty name.
    for (const std::string refused : {"..", "../x", "", "\xFF"})
        EXPECT_FALSE(UserFolderPath(refused));
}

using DataFolderTest = UserFoldersTest;

TEST_F(DataFolderTest, DefaultsUnderTheXdgDataFolderAndIsMade)
{
    std::filesystem::path expected = folder.path() / "data" / "zelkor";
    EXPECT_EQ(DataFolder(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
}

TEST_F(DataFolderTest, ZelkorHomeWinsAndBecomesTheCurrentFolder)
{
    // Neither "home" nor "deep" exists yet; entering the data folder has to create both levels.
    std::filesystem::path home = folder.path() / "home" / "deep";
    setenv("ZELKOR_HOME", home.c_str(), 1);
    std::filesystem::path before = std::filesystem::current_path();
    ASSERT_TRUE(EnterDataFolder());
    EXPECT_EQ(std::filesystem::current_path(), home);
    // Leaves the temporary folder before the fixture removes it, so later tests start from a valid
    // current folder.
    std::filesystem::current_path(before);
}

TEST_F(DataFolderTest, AFileInTheWayIsAFailureNotACrash)
{
    std::filesystem::path blocked = folder.path() / "file";
    { std::ofstream(blocked) << "x"; }
    setenv("ZELKOR_HOME", blocked.c_str(), 1);
    // DataFolder reports failure as an empty path, and EnterDataFolder must turn that into false.
    EXPECT_TRUE(DataFolder().empty());
    EXPECT_FALSE(EnterDataFolder());
}
