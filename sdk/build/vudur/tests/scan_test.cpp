// The project file's applications, the language define of the active
// configuration, and the defaults of an application.
#include "sdk/build/vudur/ProjectScan.h"
#include "sdk/build/vudur/ApplicationRecord.h"
#include "sdk/build/vudur/LanguageDefine.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Lines of a project file as the IDE writes it: CR LF, paths with '\'.
std::string WindowsText(const std::vector<std::string> &lines)
{
    // The last line gets its CR LF too, so the text never ends in the middle of a line.
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

// The start of a bitmap file: only the width's low byte (18) and the bit
// count's low byte (28) place an icon.
std::vector<uint8_t> BitmapHeader(uint8_t width, uint8_t bitCount)
{
    // Everything not set below is zero, so the high bytes of the width and the bit count add
    // nothing and the low bytes are the whole values.
    std::vector<uint8_t> bytes(62, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    bytes[18] = width;
    // In the bitmap format this is the height's low byte, which makes the icon square.
    bytes[22] = width;
    bytes[28] = bitCount;
    return bytes;
}

// Three applications stand directly inside the Applications group: Clock, Pad and Empty. Sources
// before the group, in groups nested in an application, and under Headers after it must not show
// up. The lines match the files that SetUp creates.
const std::vector<std::string> kDemoProject = {
    "# Microsoft Developer Studio Project File - Name=\"Demo\" - Package Owner=<4>",
    "# Microsoft Developer Studio Generated Build File, Format Version 6.00",
    "CFG=Demo - Win32 Debug",
    "# Begin Target",
    "# Name \"Demo - Win32 Release\"",
    "# Name \"Demo - Win32 Debug\"",
    "# Begin Group \"Source Files\"",
    "SOURCE=.\\StdAfx.cpp",
    "# End Group",
    "# Begin Group \"Applications\"",
    "# PROP Default_Filter \"\"",
    "# Begin Group \"Clock\"",
    "# PROP Default_Filter \"\"",
    "# Begin Source File",
    "SOURCE=.\\Clock\\clock.c",
    "# End Source File",
    "SOURCE=.\\Clock\\view.cpp",
    "SOURCE=.\\Clock\\clock.h",
    "SOURCE=.\\Clock\\small1.bmp",
    "SOURCE=.\\Clock\\small4.bmp",  // replaces small1.bmp
    "SOURCE=.\\Clock\\small8.bmp",
    "SOURCE=.\\Clock\\large8.bmp",
    "SOURCE=.\\Clock\\large4.bmp",
    "SOURCE=.\\Clock\\large1.bmp",  // replaces large4.bmp
    "SOURCE=.\\Clock\\short.bmp",   // too short: left out
    "SOURCE=.\\Clock\\missing.bmp", // not there: left out
    "# Begin Group \"Resources\"",
    "SOURCE=.\\Clock\\res\\skip.c",
    "# Begin Group \"Deeper\"",
    "SOURCE=.\\Clock\\res\\deep\\deeper.c",
    "SOURCE=.\\Clock\\res\\deep\\deep.bmp",
    "# End Group",
    "SOURCE=.\\Clock\\res\\skip2.c",
    "# End Group",
    "SOURCE=.\\Clock\\alarm.c",
    "# End Group",
    "# Begin Group \"Pad\"",
    "SOURCE=.\\Pad\\pad.c",
    "SOURCE=\".\\Pad\\note.c\"",
    "SOURCE=\".\\Pad\\quoted.bmp\"",
    "SOURCE=.\\Pad\\odd.bmp",
    "SOURCE=.\\Pad\\readme.txt",
    "# End Group",
    "# Begin Group \"Empty\"",
    "# PROP Default_Filter \"\"",
    "# End Group",
    "# End Group",
    "# Begin Group \"Headers\"",
    "# Begin Group \"NotAnApplication\"",
    "SOURCE=.\\Other\\other.c",
    "# End Group",
    "# End Group",
    "# End Target",
};

class ScanTest : public ::testing::Test {
protected:
    // Lays out the folders and bitmaps that kDemoProject names. Width 16 makes a small icon and 32
    // a large one; 1 and 4 bits go to the grey icon, 8 bits to the colour icon.
    void SetUp() override
    {
        std::filesystem::create_directories(folder / "Demo" / "Clock" / "res" / "deep");
        std::filesystem::create_directories(folder / "Demo" / "Pad");
        const std::filesystem::path clock = folder / "Demo" / "Clock";
        WriteBytes(clock / "small1.bmp", BitmapHeader(16, 1));
        WriteBytes(clock / "small4.bmp", BitmapHeader(16, 4));
        WriteBytes(clock / "small8.bmp", BitmapHeader(16, 8));
        WriteBytes(clock / "large1.bmp", BitmapHeader(32, 1));
        WriteBytes(clock / "large4.bmp", BitmapHeader(32, 4));
        WriteBytes(clock / "large8.bmp", BitmapHeader(32, 8));
        std::vector<uint8_t> cut = BitmapHeader(16, 24);
        cut.resize(28);  // byte 18 is there, byte 28 is not
        WriteBytes(clock / "short.bmp", cut);
        // A valid small colour icon, listed later than small8.bmp. If nested groups were read it
        // would take that place, so the expected small8.bmp shows that they are not.
        WriteBytes(clock / "res" / "deep" / "deep.bmp", BitmapHeader(16, 8));
        // Bit count 0x90 is negative as a signed byte: at most 4 bits.
        WriteBytes(folder / "Demo" / "Pad" / "odd.bmp", BitmapHeader(16, 0x90));
        // Really there, and a valid large icon, so Pad's empty large icon can only come from the
        // quotes around its name in the project file.
        WriteBytes(folder / "Demo" / "Pad" / "quoted.bmp", BitmapHeader(32, 1));
        // The project lies in Demo, and the paths of its SOURCE lines are taken from that folder.
        project = folder.file("Demo/Demo.dsp");
        WriteFile(project, WindowsText(kDemoProject));
    }

    // A scan sets a define that the whole process shares. Without this reset a test would start
    // with the language of the one before, and the first check of
    // ScanSetsTheProcessWideDefineEvenWhenNothingIsFound could fail.
    void TearDown() override { SetCurrentLanguageDefine("_ENG_"); }

    // Joined as plain strings because the scan keeps parts such as "./" and a stray quote in the
    // folder, and the comparison is exact.
    std::string Folder(const std::string &relative) const { return folder.path().string() + "/Demo/" + relative; }

    TempFolder folder;
    std::string project;
};

// Builds the record a scan should give. The icons are in the order small, large, small colour,
// large colour. The settings stay as in a new record, so comparing whole records also shows that
// the scan fills in no project, version or other default.
ApplicationRecord Scanned(std::string name, std::string directory, std::string sources,
                          std::array<std::string, 4> icons = {})
{
    ApplicationRecord record;
    record[NAME_FIELD] = std::move(name);
    record[DIRECTORY_FIELD] = std::move(directory);
    record[SOURCES_FIELD] = std::move(sources);
    record[SMALL_ICON_FIELD] = icons[0];
    record[LARGE_ICON_FIELD] = icons[1];
    record[SMALL_COLOR_ICON_FIELD] = icons[2];
    record[LARGE_COLOR_ICON_FIELD] = icons[3];
    return record;
}

} // namespace

TEST_F(ScanTest, DemoProjectGivesItsThreeApplications)
{
    ApplicationList applications;
    ASSERT_TRUE(ScanProjectFile(project, "Demo - Win32 Debug", applications));
    // Ends the test here on a wrong count, since the checks below index the list.
    ASSERT_EQ(applications.size(), 3u);

    // The folder of the first SOURCE line, '\' turned into '/'; nested groups
    // left out however deep; view.cpp holds ".c"; clock.h is no source.
    EXPECT_EQ(applications[0], Scanned("Clock", Folder("./Clock/"), " clock.c view.cpp alarm.c",
                                       {"small4.bmp", "large1.bmp", "small8.bmp", "large8.bmp"}));
    // Quotes are kept: the closing one ends the name, so the quoted bitmap is
    // not found; a negative bit count is a mono icon's.
    EXPECT_EQ(applications[1], Scanned("Pad", Folder("./Pad/"), " pad.c note.c\"", {"odd.bmp", "", "", ""}));
    // No SOURCE line: no folder; its makefile goes to the current folder.
    EXPECT_EQ(applications[2], Scanned("Empty", "", ""));
}

TEST_F(ScanTest, FirstSourceLineSetsTheFolderEvenWhenQuoted)
{
    // Only the first SOURCE line is quoted. The bitmap's own line is correct and the file exists,
    // but it is looked for in the folder the first line set, not in the one its own path names.
    WriteFile(project, WindowsText({"# Begin Group \"Applications\"", "# Begin Group \"Clock\"",
                                    "SOURCE=\".\\Clock\\clock.c\"", "SOURCE=.\\Clock\\small1.bmp", "# End Group",
                                    "# End Group"}));
    ApplicationList applications;
    ASSERT_TRUE(ScanProjectFile(project, "Win32 Release", applications));
    ASSERT_EQ(applications.size(), 1u);
    // The opening quote stays in the folder, so the bitmap is not found there.
    EXPECT_EQ(applications[0], Scanned("Clock", Folder("\"./Clock/"), " clock.c\""));
}

TEST_F(ScanTest, PathsWithSlashesOrNoFolderRead)
{
    // The lines end in a bare LF here. main.c has no folder of its own and joins Clock without
    // changing its folder, while Flat has no slash in its first line and gets the project's own
    // folder.
    WriteFile(project, "# Begin Group \"Applications\"\n# Begin Group \"Clock\"\nSOURCE=Clock/clock.c\n"
                       "SOURCE=main.c\n# End Group\n# Begin Group \"Flat\"\nSOURCE=flat.c\n# End Group\n# End Group\n");
    ApplicationList applications;
    ASSERT_TRUE(ScanProjectFile(project, "Win32 Release", applications));
    ASSERT_EQ(applications.size(), 2u);
    EXPECT_EQ(applications[0], Scanned("Clock", Folder("Clock/"), " clock.c main.c"));
    EXPECT_EQ(applications[1], Scanned("Flat", Folder(""), " flat.c"));
}

TEST_F(ScanTest, NothingFoundWithoutTheGroupOrTheFile)
{
    // An old entry shows whether a call cleared the list.
    ApplicationList applications = {Scanned("Old", "/old/", " old.c")};
    EXPECT_FALSE(ScanProjectFile(folder.file("Demo/Missing.dsp"), "Win32 Release", applications));
    EXPECT_EQ(applications.size(), 1u) << "an unread file leaves the list";
    EXPECT_FALSE(ScanProjectFile(folder.file("Demo"), "Win32 Release", applications)) << "a folder";

    // The group line must be the whole line.
    WriteFile(project, WindowsText({"# Begin Group \"Applications\" ", "# Begin Group \"Clock\"",
                                    "SOURCE=.\\Clock\\clock.c", "# End Group", "# End Group"}));
    // The file is readable this time but has no matching group line because of the blank at its
    // end. The scan still returns false, yet the old entry is gone, unlike after a file that could
    // not be read.
    EXPECT_FALSE(ScanProjectFile(project, "Win32 Release", applications));
    EXPECT_TRUE(applications.empty());
}

TEST_F(ScanTest, EmptyGroupAndUnfinishedApplicationFindNone)
{
    ApplicationList applications = {Scanned("Old", "/old/", " old.c")};
    WriteFile(project, WindowsText({"# Begin Group \"Applications\"", "# End Group"}));
    // True means the group was found, not that it held an application.
    EXPECT_TRUE(ScanProjectFile(project, "Win32 Release", applications));
    EXPECT_TRUE(applications.empty());

    // The text stops before Clock's End Group, so Clock is left out although its SOURCE line was
    // complete.
    WriteFile(project, WindowsText({"# Begin Group \"Applications\"", "# Begin Group \"Clock\"",
                                    "SOURCE=.\\Clock\\clock.c"}));
    EXPECT_TRUE(ScanProjectFile(project, "Win32 Release", applications));
    EXPECT_TRUE(applications.empty());
}

TEST_F(ScanTest, ConfigurationNamesGiveTheLanguageDefine)
{
    // The cases fix the order of the tests where two could hold: TC and SC win over a language
    // name, German wins over Spanish, and ML gives way to Italian. A name that matches nothing,
    // the empty one included, gives _ENG_.
    const struct {
        const char *configuration;
        const char *define;
    } cases[] = {
        {"Demo - Win32 Debug TC German", "_BIG5_"},  // the first test that holds decides
        {"Demo - Win32 Release", "_ENG_"},
        {"Win32 Debug TC", "_BIG5_"},
        {"Demo - Win32 Debug SC", "_GB_"},
        {"Demo - Win32 Debug SC French", "_GB_"},
        {"Demo - Win32 Release German", "_GERMAN_"},
        {"German Spanish", "_GERMAN_"},
        {"Demo - Win32 Release Spanish", "_SPANISH_"},
        {"Demo - Win32 Release French", "_FRENCH_"},
        {"Demo - Win32 Release Dutch", "_DUTCH_"},
        {"Demo - Win32 Release Italian", "_ITALIAN_"},
        {"Demo - Win32 Debug ML", "OM_MULTI_LANGUAGE"},
        {"Demo - Win32 Debug ML Italian", "_ITALIAN_"},
        {"Demo - Win32 Debug tc", "_ENG_"},  // the tests are case-sensitive
        {"", "_ENG_"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LanguageDefineOf(c.configuration), c.define) << c.configuration;
}

TEST_F(ScanTest, ScanSetsTheProcessWideDefineEvenWhenNothingIsFound)
{
    // Holds because TearDown puts the define back after every test of this fixture.
    EXPECT_EQ(CurrentLanguageDefine(), "_ENG_");
    ApplicationList applications;
    ASSERT_TRUE(ScanProjectFile(project, "Demo - Win32 Debug SC", applications));
    EXPECT_EQ(CurrentLanguageDefine(), "_GB_");
    // The define follows the configuration even though the file is not there, so a failed scan
    // still changes the language used afterwards.
    EXPECT_FALSE(ScanProjectFile(folder.file("Demo/Missing.dsp"), "Demo - Win32 Release German", applications));
    EXPECT_EQ(CurrentLanguageDefine(), "_GERMAN_");
}

TEST_F(ScanTest, LanguageTextsOfTheDefines)
{
    // Only the two Chinese defines and the multiple language one have a text of their own. The
    // European ones give ENGLISH, which is why the German case of the makefile tests changes the
    // LANG line but not the LANGUAGE line.
    const struct {
        const char *define;
        const char *text;
    } cases[] = {
        {"_ENG_", "ENGLISH"},          {"_BIG5_", "TRADITIONAL CHINESE"},
        {"_GB_", "SIMPLIFIED CHINESE"}, {"OM_MULTI_LANGUAGE", "MULTIPLE LANGUAGE"},
        {"_GERMAN_", "ENGLISH"},       {"_SPANISH_", "ENGLISH"},
        {"_FRENCH_", "ENGLISH"},       {"_DUTCH_", "ENGLISH"},
        {"_ITALIAN_", "ENGLISH"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(LanguageTextOf(c.define), c.text) << c.define;
}

TEST(ApplicationDefaultsTest, DefaultsComeFromTheName)
{
    // The ID is the name cut to at most 4 bytes, the file name the name cut to at most 8 bytes
    // plus .zlk: Calendar2001 gives Cale and Calendar.zlk. A two-byte character is never split. In
    // the last case byte 4 is the first half of a character, so the ID keeps 3 bytes, and for the
    // same reason the file name keeps 7.
    const struct {
        std::string name, appId, fileName;
    } cases[] = {
        {"Calendar2001", "Cale", "Calendar.zlk"},
        {"Pad", "Pad", "Pad.zlk"},
        {"Notebook", "Note", "Notebook.zlk"},
        // Code page 936: "时钟闹钟" is 8 bytes; "a时钟闹钟" cuts before the
        // character that would not fit whole.
        {"\xCA\xB1\xD6\xD3\xC4\xD6\xD6\xD3", "\xCA\xB1\xD6\xD3", "\xCA\xB1\xD6\xD3\xC4\xD6\xD6\xD3.zlk"},
        {"a\xCA\xB1\xD6\xD3\xC4\xD6\xD6\xD3", "a\xCA\xB1", "a\xCA\xB1\xD6\xD3\xC4\xD6.zlk"},
    };
    for (const auto &c : cases) {
        // The sources and icons are filled in first, to show that setting the defaults leaves them
        // as they are.
        ApplicationRecord record = Scanned(c.name, "/src/Demo/./X/", " x.c", {"s.bmp", "l.bmp", "", ""});
        SetApplicationDefaults(record);
        ApplicationRecord expected = Scanned(c.name, "/src/Demo/./X/", " x.c", {"s.bmp", "l.bmp", "", ""});
        // The project and the application's name take the whole name, however long. A name with a
        // blank therefore gives a project that WriteMakefile refuses.
        expected[PROJECT_FIELD] = c.name;
        expected[APP_NAME_FIELD] = c.name;
        expected[APP_ID_FIELD] = c.appId;
        expected[FILE_NAME_FIELD] = c.fileName;
        expected[VERSION_FIELD] = "1.0";
        expected[COMMENT_FIELD] = "Zelkor";
        expected[GROUP_FIELD] = "Demo";
        EXPECT_EQ(record, expected) << c.name;
    }
}
