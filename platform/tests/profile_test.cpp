/*
 * Checks the INI file that Profile keeps for each program name, from both sides: writing through
 * Profile and comparing the file's text, and placing a file by hand and reading it through
 * Profile. Between them the tests fix the exact layout, how names and numbers are matched, and
 * what a write does to the lines around it. They also hold that a write replaces the file as a
 * whole, and that a refused or failed one leaves what was there.
 */
#include "platform/profile.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TestFolders.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using ProfileTest = UserFoldersTest;

// The inode number tells whether a path still names the same file. A failed stat is recorded as a
// test failure and gives 0.
ino_t InodeOf(const fs::path &path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_ino;
}

TEST_F(ProfileTest, FileIsNamedAfterTheProgramInTheConfigurationFolder)
{
    EXPECT_EQ(Profile("Korrel").FilePath(), folder.Config() / "zelkor" / "Korrel.INI");
    EXPECT_EQ(Profile("Glyphor").FilePath(), folder.Config() / "zelkor" / "Glyphor.INI");
}

TEST_F(ProfileTest, MissingFileSectionOrKeyGivesTheCallersDefault)
{
    Profile profile("Glyphor");
    EXPECT_EQ(profile.ReadString("GY SECTION", "GY_STRING", "none"), "none");
    EXPECT_EQ(profile.ReadInt("GY SECTION", "GY_FONT", 7), 7);
    // Until here there was no file at all. Now the file and the section exist, so the checks below
    // reach a missing key and a missing section.
    ASSERT_TRUE(profile.WriteInt("GY SECTION", "GY_FONT", 2));
    EXPECT_EQ(profile.ReadString("GY SECTION", "GY_STRING", "none"), "none");
    EXPECT_EQ(profile.ReadInt("OTHER", "GY_FONT", -1), -1);
    EXPECT_EQ(profile.ReadString("GY SECTION", "GY_STRING"), "");
}

TEST_F(ProfileTest, SectionNamesAreWrittenLiterallyAndEntriesInTheOrderWritten)
{
    Profile profile("Glyphor");
    ASSERT_TRUE(profile.WriteString("GY SECTION", "GY_STRING", "Hello"));
    EXPECT_EQ(ReadFile(profile.FilePath()), "[GY SECTION]\nGY_STRING=Hello\n");
    ASSERT_TRUE(profile.WriteInt("GY SECTION", "GY_FONT", 3));
    ASSERT_TRUE(profile.WriteInt("Korrel", "ZLKCOUNT", 2));
    // Writing an existing key changes its line in place: GY_STRING stays ahead of GY_FONT,
    // although it is written last.
    ASSERT_TRUE(profile.WriteString("GY SECTION", "GY_STRING", "Hi"));
    EXPECT_EQ(ReadFile(profile.FilePath()), "[GY SECTION]\nGY_STRING=Hi\nGY_FONT=3\n\n[Korrel]\nZLKCOUNT=2\n");
    EXPECT_EQ(profile.ReadString("GY SECTION", "GY_STRING"), "Hi");
    EXPECT_EQ(profile.ReadInt("GY SECTION", "GY_FONT", 0), 3);
    EXPECT_EQ(profile.ReadInt("Korrel", "ZLKCOUNT", 0), 2);
}

TEST_F(ProfileTest, StringsReadBackExactlyAsWritten)
{
    Profile profile("Korrel");
    // Values that a trimming or quote-stripping reader would alter, such as " padded " and
    // "\"quoted\"", or that look like other INI syntax, such as "[1]".
    for (const std::string value : {"", " padded ", "\tx", "\"quoted\"", "\"", "say \"hi\"", "a=b", "C:\\dir;x",
                                    "[1]", "; not a comment", "路径/文件.zlk", "/p/ROMSIZE:2"}) {
        ASSERT_TRUE(profile.WriteString("Korrel", "OFWNAME", value)) << value;
        // The default differs from each value, so a stored empty string is told apart from a
        // missing key.
        EXPECT_EQ(profile.ReadString("Korrel", "OFWNAME", "default"), value);
    }
}

TEST_F(ProfileTest, WriteKeepsEveryOtherLineOfAHandEditedFile)
{
    Profile profile("Arlune");
    fs::create_directories(profile.FilePath().parent_path());
    // Spaces around the "=" are dropped on reading, while the one inside "/a b.bin" belongs to the
    // value.
    WriteFile(profile.FilePath(), "; settings\r\n[ARLUNE]\r\nARLUNE_SIZE = 2\r\nARLUNE_SRCFILE0=/a b.bin\r\n\r\n"
                                  "[Other]\r\nARLUNE_SIZE=9\r\n");
    EXPECT_EQ(profile.ReadInt("ARLUNE", "ARLUNE_SIZE", 1), 2);
    EXPECT_EQ(profile.ReadString("ARLUNE", "ARLUNE_SRCFILE0"), "/a b.bin");

    ASSERT_TRUE(profile.WriteInt("ARLUNE", "ARLUNE_SIZE", 4));
    ASSERT_TRUE(profile.WriteInt("ARLUNE", "ARLUNE_CONST", 0));
    // The rewritten file has plain \n line ends and keeps the comment. The new ARLUNE_CONST goes
    // behind the last entry of its section, before the blank line, and the key of the same name in
    // [Other] keeps its 9.
    EXPECT_EQ(ReadFile(profile.FilePath()), "; settings\n[ARLUNE]\nARLUNE_SIZE=4\nARLUNE_SRCFILE0=/a b.bin\n"
                                            "ARLUNE_CONST=0\n\n[Other]\nARLUNE_SIZE=9\n");
    EXPECT_EQ(profile.ReadInt("Other", "ARLUNE_SIZE", 1), 9);
}

TEST_F(ProfileTest, NamesMatchWithoutRegardToCase)
{
    Profile profile("Glyphor");
    fs::create_directories(profile.FilePath().parent_path());
    WriteFile(profile.FilePath(), "[gy section]\ngy_font=4\n");
    EXPECT_EQ(profile.ReadInt("GY SECTION", "GY_FONT", 0), 4);
    ASSERT_TRUE(profile.WriteInt("GY SECTION", "GY_FONT", 1));
    // The section line keeps the spelling found in the file; the replaced entry takes the
    // caller's.
    EXPECT_EQ(ReadFile(profile.FilePath()), "[gy section]\nGY_FONT=1\n");
}

TEST_F(ProfileTest, IntegersAreWholeDecimalNumbersElseTheDefault)
{
    Profile profile("Arlune");
    // Spaces around a number are accepted, so " -3 " gives -3. A plus sign, hex, trailing text or
    // an inner space gives the default, 99. The largest int passes, while 99999999999 gives the
    // default and is not cut down to fit.
    const std::pair<std::string, int> cases[] = {
        {"12", 12}, {" -3 ", -3}, {"0", 0}, {"2147483647", 2147483647}, {"abc", 99}, {"12x", 99},
        {"0x10", 99}, {"99999999999", 99}, {"", 99}, {"+1", 99}, {"1 2", 99},
    };
    for (const auto &[text, expected] : cases) {
        ASSERT_TRUE(profile.WriteString("ARLUNE", "ARLUNE_SIZE", text));
        EXPECT_EQ(profile.ReadInt("ARLUNE", "ARLUNE_SIZE", 99), expected) << text;
    }
}

TEST_F(ProfileTest, WhatAnIniFileCannotHoldIsRefusedAndTheFileKept)
{
    Profile profile("Korrel");
    ASSERT_TRUE(profile.WriteString("Korrel", "KORRELNAME", "/p/o.upg"));
    const std::string before = ReadFile(profile.FilePath());
    struct Case {
        std::string section, key, value;
    };
    // Written out, these would read back as something else: "]" ends a section name early, "="
    // splits the key, ";KEY" looks like a comment, and a line break starts a new line. The
    // explicit length 3 keeps the zero byte in the last value; without it the string would stop
    // after "a".
    const Case refused[] = {
        {"", "KEY", "v"},        {"A]B", "KEY", "v"},     {"A\nB", "KEY", "v"}, {"Korrel", "", "v"},
        {"Korrel", "K=Y", "v"},  {"Korrel", " KEY", "v"}, {"Korrel", "[KEY", "v"}, {"Korrel", ";KEY", "v"},
        {"Korrel", "KEY", "a\nb"}, {"Korrel", "KEY", "a\rb"}, {"Korrel", "KEY", std::string("a\0b", 3)},
    };
    for (const Case &c : refused) {
        EXPECT_FALSE(profile.WriteString(c.section, c.key, c.value)) << c.section << "/" << c.key << "/" << c.value;
        // Compared after each refusal, so that a case which did damage the file is the one
        // reported.
        EXPECT_EQ(ReadFile(profile.FilePath()), before);
    }
}

TEST_F(ProfileTest, EachWriteReplacesTheFileThroughARename)
{
    Profile profile("Glyphor");
    ASSERT_TRUE(profile.WriteString("GY SECTION", "GY_STRING", "one"));
    // The replacement is complete before it takes the name, so old and new exist side by side for
    // a moment and cannot share an inode number.
    ino_t first = InodeOf(profile.FilePath());
    ASSERT_TRUE(profile.WriteString("GY SECTION", "GY_STRING", "two"));
    // A new file took the old one's name; nothing was written into the old.
    EXPECT_NE(InodeOf(profile.FilePath()), first);
    // No temporary file is left beside the profile.
    EXPECT_EQ(FolderEntries(profile.FilePath().parent_path()), std::vector<std::string>{"Glyphor.INI"});
}

TEST_F(ProfileTest, AFileThatCannotBeReplacedIsLeftAsItWas)
{
    Profile profile("Glyphor");
    // A folder in the file's place: it can be neither read nor replaced.
    fs::create_directories(profile.FilePath());
    // The content makes it visible if the write were to clear the folder away.
    WriteFile(profile.FilePath() / "inside", "kept");
    EXPECT_FALSE(profile.WriteString("GY SECTION", "GY_STRING", "x"));
    EXPECT_EQ(profile.ReadString("GY SECTION", "GY_STRING", "default"), "default");
    EXPECT_EQ(ReadFile(profile.FilePath() / "inside"), "kept");
    EXPECT_EQ(FolderEntries(profile.FilePath().parent_path()), std::vector<std::string>{"Glyphor.INI"});

    // A file in the configuration folder's place.
    fs::remove_all(folder.Config() / "zelkor");
    // Now the folder for the profile cannot be created, so the write fails one step earlier.
    WriteFile(folder.Config() / "zelkor", "not a folder");
    EXPECT_FALSE(profile.WriteInt("GY SECTION", "GY_FONT", 1));
    EXPECT_EQ(ReadFile(folder.Config() / "zelkor"), "not a folder");
}

TEST_F(ProfileTest, AChangeByAnotherProgramIsSeenAtTheNextRead)
{
    Profile profile("Glyphor");
    ASSERT_TRUE(profile.WriteInt("GY SECTION", "GY_FONT", 1));
    // Goes past the Profile object that has just written 1; a remembered value would show up as 1
    // below.
    WriteFile(profile.FilePath(), "[GY SECTION]\nGY_FONT=4\n");
    EXPECT_EQ(profile.ReadInt("GY SECTION", "GY_FONT", 0), 4);
}

} // namespace
