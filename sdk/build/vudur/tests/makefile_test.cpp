// The makefile of an application: its exact lines, what GNU make makes of
// them, and the settings read back from it.
#include "sdk/build/vudur/Makefile.h"
#include "sdk/build/vudur/ApplicationRecord.h"
#include "testsupport/FileBytes.h"
#include "testsupport/RunProgram.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Listed in the order root, library, gcc library, include, which come back in the ROOTPATH,
// LIBPATH, LIBGCCPATH and INCLUDES lines below. The folders need not exist on the test machine,
// because make is only asked to print its commands.
const ToolPaths kToolPaths = {"/opt/zsdk", "/opt/zsdk/lib", "/opt/zsdk/gcc", "/opt/zsdk/inc"};
// Passed in through the settings, so the DATE line does not depend on the day the tests run.
const std::string kDate = "2024/05/17";

// Clock with the sources main.c and list.c, its defaults, grey icons,
// English, and the tool paths above.
const std::vector<std::string> kClockMakefile = {
    "# Makefile:  You may change the Block1 & Block2",
    "",
    "##########",
    "# Block1 #",
    "##########",
    "# Project Name & Parameters",
    "PROJECT = Clock",
    "APPID = Cloc",
    "FILENAME = \"Clock.zlk\"",
    "APPNAME = \"Clock\"",
    "VERSION = \"1.0\"",
    "DATE = \"2024/05/17\"",
    "COMMENT = \"Zelkor\"",
    "LANGUAGE = \"ENGLISH\"",
    "SCRNWIDTH = 160",
    "SCRNHEIGHT = 160",
    "SMALLICON = \"\"",
    "LARGEICON = \"\"",
    "CPU = \"2\"",
    "GROUP = \"Demo\"",
    "LANG = -D_ENG_",
    "",
    "##########",
    "# Block2 #",
    "##########",
    "# Binary List, file name is case sensitive.",
    "OBJS = main.o list.o",
    "",
    "# Usually, You don't have to change the followings...",
    "",
    "# Root Path",
    "",
    "ROOTPATH = /opt/zsdk",
    "",
    "# Library Path",
    "",
    "LIBPATH = /opt/zsdk/lib",
    "",
    "LIBGCCPATH = /opt/zsdk/gcc",
    "",
    "# Include Path",
    "",
    "INCLUDES = -I/opt/zsdk/inc",
    "",
    "# BIN",
    "CC = $(ROOTPATH)/zelkor/bin/m68k-zelkor-coff-gcc",
    "AS = $(ROOTPATH)/zelkor/bin/m68k-zelkor-coff-as",
    "LD = $(ROOTPATH)/zelkor/bin/m68k-zelkor-coff-ld",
    "BUILDZLK = makezlk",
    "RM = $(ROOTPATH)/bin/rm",
    "",
    "# Options",
    "GNU_ENV = -D_GNU_ENV",
    "MACHINE = -mPIC -m68000",
    "",
    "# Flags",
    "CCFLAGS = $(DEBUG) $(INCLUDES) $(GNU_ENV) $(MACHINE) $(LANG)",
    "LDFLAGS = -T $(LIBPATH)/ldscript.dat",
    "LDFLAGS2 = -d -r -T $(LIBPATH)/ldscript.dat",
    "ZLKFLAGS = $(PROJECT).coff $(PROJECT).ary $(PROJECT).zlk $(FILENAME) $(APPNAME) $(VERSION) $(DATE) $(COMMENT) "
    "$(LANGUAGE) $(SCRNWIDTH) $(SCRNHEIGHT) $(SMALLICON) $(LARGEICON) $(CPU) $(GROUP)",
    "",
    "# Library List",
    "CRT0 = $(LIBPATH)/crt0.o",
    "LIBS = $(LIBPATH)/libc.a $(LIBGCCPATH)/libgcc.a",
    "",
    "# Rules Begin",
    "# All",
    "all: $(PROJECT).zlk",
    "",
    ".c.o:",
    "\t$(CC) $(CCFLAGS) -c $<",
    "",
    "$(PROJECT).coff: $(OBJS)",
    "\t$(LD) $(LDFLAGS) -o $@ $(CRT0) $(OBJS) $(LIBS)",
    "\t$(LD) $(LDFLAGS2) -o $@ $(CRT0) $(OBJS) $(LIBS)",
    "",
    "$(PROJECT).zlk: $(PROJECT).coff",
    "\t$(BUILDZLK) $(ZLKFLAGS)",
    "",
    "# Clean",
    "clean:",
    "\trm -f $(OBJS) $(PROJECT).ary $(PROJECT).zlk $(PROJECT).coff",
    "",
};

// The file's lines, each of which must end in CR LF.
std::vector<std::string> CrLfLines(const std::string &text)
{
    // The pair is dropped from each line: "a\r\nb\r\n" gives a and b while start moves from 0 to 3
    // to 6. Two pairs in a row give an empty line, which is how the empty last line of the
    // makefile shows up.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // After the loop start is just past the last pair, so it equals the size only if nothing
    // follows it.
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    // The split looks for the pair alone, so a lone CR or LF would stay hidden inside a line
    // without this check.
    for (const std::string &line : lines)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    return lines;
}

// Line by line, so a failure names the line.
void ExpectLines(const std::vector<std::string> &lines, const std::vector<std::string> &expected, const char *what)
{
    // A wrong count does not end the comparison. The lines both lists have are still compared, and
    // the smaller size keeps the index within both.
    EXPECT_EQ(lines.size(), expected.size()) << what;
    for (std::size_t index = 0; index < std::min(lines.size(), expected.size()); ++index)
        EXPECT_EQ(lines[index], expected[index]) << what << ", line " << index + 1;
}

// Each test gets a new temporary folder with an empty Clock folder in it, a filled record and grey
// English settings. A test changes the record or the settings first and then calls Written(),
// which puts the makefile where Make() and ClockMakefile() look for it.
class MakefileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder has to be there before a makefile is written: the writer reports an error for
        // a folder that does not exist, as MakefileThatCannotBeWrittenIsNamed shows.
        std::filesystem::create_directories(folder / "Clock");
        clock[NAME_FIELD] = "Clock";
        // The closing slash is part of the value, since the name of the makefile follows it
        // directly.
        clock[DIRECTORY_FIELD] = folder.path().string() + "/Clock/";
        // The source list is one string with a blank before each name, the first one included. A
        // scan of a project file gives the same form.
        clock[SOURCES_FIELD] = " main.c list.c";
        // Has to come after the name is set, because the project, the application's name, its ID
        // and its file name are all derived from it.
        SetApplicationDefaults(clock);
        settings = {false, kToolPaths, "_ENG_", kDate};
    }

    // Built from the folder and not from the record, so it still means Clock/Clock.mak after a
    // test has changed the record's name or directory.
    std::filesystem::path ClockMakefile() const { return folder / "Clock" / "Clock.mak"; }

    // Writes the makefile from the current record and settings and returns its lines. It expects
    // success, so tests of a refusal call WriteMakefile themselves. Some tests ignore the result
    // and use only the file.
    std::vector<std::string> Written()
    {
        std::string whyNot;
        EXPECT_TRUE(WriteMakefile(clock, settings, whyNot)) << whyNot;
        // Success must leave the reason empty.
        EXPECT_EQ(whyNot, "");
        return CrLfLines(ReadFile(ClockMakefile()));
    }

    // make run in the application's folder; its standard output and error.
    ProgramRun Make(std::vector<std::string> arguments)
    {
        // With -n make prints the commands and runs none of them, so no cross compiler or builder
        // is needed and clean deletes nothing. The makefile is named without a folder because make
        // runs in the folder that holds it.
        std::vector<std::string> argv = {"make", "-n", "-f", "Clock.mak"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProgram(argv, folder / "Clock");
    }

    // The words the shell makes of a command line, each as <word>.
    std::string ShellWords(const std::string &commandLine)
    {
        // printf repeats its format for each argument, so every word lands on its own line. An
        // empty "" shows as <>, which makes a lost argument visible.
        return RunProgram({"/bin/sh", "-c", "printf '<%s>\\n' " + commandLine}, folder.path()).output;
    }

    TempFolder folder;
    // The application as the tool holds it in memory, indexed by the field constants.
    ApplicationRecord clock;
    MakefileSettings settings;
};

} // namespace

TEST_F(MakefileTest, ClockMakefileIsTheExpectedText)
{
    std::vector<std::string> lines = Written();
    ASSERT_EQ(lines.size(), 83u);
    EXPECT_EQ(lines[26], "OBJS = main.o list.o");
    EXPECT_EQ(lines[32], "ROOTPATH = /opt/zsdk");
    EXPECT_EQ(lines[48], "BUILDZLK = makezlk");
    ExpectLines(lines, kClockMakefile, "Gray");
    // Checks the raw bytes: the last rule's line ends in CR LF and the empty line adds a second
    // pair.
    EXPECT_EQ(ReadFile(ClockMakefile()).substr(ReadFile(ClockMakefile()).size() - 4), "\r\n\r\n")
        << "the file ends with an empty line";
}

TEST_F(MakefileTest, VariantsChangeOnlyTheirLines)
{
    // Each case gives its differences from kClockMakefile, and the whole text is compared, so a
    // change that reaches some other line fails too. Line numbers count from 1 and refer to the
    // grey text before anything is inserted.
    const struct {
        const char *what;
        bool color;
        std::string define;
        std::string sources;
        std::string rootPath;
        std::vector<std::pair<std::size_t, std::string>> changed;  // line number, text
        std::vector<std::pair<std::size_t, std::string>> inserted; // after line number, text
    } cases[] = {
        {"Color", true, "_ENG_", " main.c list.c", "/opt/zsdk",
         {{49, "BUILDZLK = makezlk2"}, {60, kClockMakefile[59] + " $(SMALLCICON) $(LARGECICON)"}},
         {{18, "SMALLCICON = \"small8.bmp\""}, {18, "LARGECICON = \"\""}}},
        {"German", false, "_GERMAN_", " main.c list.c", "/opt/zsdk", {{21, "LANG = -D_GERMAN_"}}, {}},
        {"Traditional Chinese", false, "_BIG5_", " main.c list.c", "/opt/zsdk",
         {{14, "LANGUAGE = \"TRADITIONAL CHINESE\""}, {21, "LANG = -D_BIG5_"}}, {}},
        {"Multiple languages", false, "OM_MULTI_LANGUAGE", " main.c list.c", "/opt/zsdk",
         {{14, "LANGUAGE = \"MULTIPLE LANGUAGE\""}, {21, "LANG = -DOM_MULTI_LANGUAGE"}}, {}},
        {"C++ source", false, "_ENG_", " x.cpp main.c", "/opt/zsdk", {{27, "OBJS = x.opp main.o"}}, {}},
        {"No sources", false, "_ENG_", "", "/opt/zsdk", {{27, "OBJS ="}}, {}},
        {"Windows path", false, "_ENG_", " main.c list.c", "C:\\QT900\\ZLKGSDK",
         {{33, "ROOTPATH = C:/QT900/ZLKGSDK"}}, {}},
    };
    for (const auto &c : cases) {
        // Every case sets all the varying values again, so nothing carries over from the one
        // before.
        clock[SOURCES_FIELD] = c.sources;
        // Set in the grey cases too, where the name must not appear in the makefile. Only the
        // Color case expects the SMALLCICON line.
        clock[SMALL_COLOR_ICON_FIELD] = "small8.bmp";
        settings.color = c.color;
        settings.languageDefine = c.define;
        settings.toolPaths[ROOT_PATH] = c.rootPath;
        std::vector<std::string> expected = kClockMakefile;
        for (const auto &[number, text] : c.changed)
            expected[number - 1] = text;
        std::size_t shift = 0;
        for (const auto &[after, text] : c.inserted)
            expected.insert(expected.begin() + after + shift++, text);
        ExpectLines(Written(), expected, c.what);
    }
}

TEST_F(MakefileTest, MakeEndsWithTheBuilderAndItsArgumentsInOrder)
{
    // make needs the sources to exist even when it only prints. Without them the suffix rule finds
    // nothing to build main.o from, and make stops with an error.
    WriteFile(folder / "Clock" / "main.c", "int main(void) { return 0; }\n");
    WriteFile(folder / "Clock" / "list.c", "int list;\n");
    // Values with blanks show that the quotes in the makefile keep each one a single argument.
    clock[APP_NAME_FIELD] = "My Clock";
    clock[COMMENT_FIELD] = "Tells the time";
    clock[SMALL_ICON_FIELD] = "small.bmp";
    Written();

    ProgramRun run = Make({});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The two blanks after gcc are expected: CCFLAGS starts with $(DEBUG), which the makefile does
    // not define, so it expands to nothing and leaves its separating blank.
    const std::string compile = "/opt/zsdk/zelkor/bin/m68k-zelkor-coff-gcc  -I/opt/zsdk/inc -D_GNU_ENV -mPIC "
                                "-m68000 -D_ENG_ -c ";
    const std::string link = "/opt/zsdk/zelkor/bin/m68k-zelkor-coff-ld ";
    // The same inputs serve both link commands, which differ only in their flags: the second adds
    // -d -r and writes the same Clock.coff.
    const std::string linkInputs = " -o Clock.coff /opt/zsdk/lib/crt0.o main.o list.o /opt/zsdk/lib/libc.a "
                                   "/opt/zsdk/gcc/libgcc.a\n";
    // The quotes are part of the makefile's values, and make passes them on unchanged. They are
    // taken away only by the shell, which ShellWords checks below.
    const std::string builder = "makezlk Clock.coff Clock.ary Clock.zlk \"Clock.zlk\" \"My Clock\" \"1.0\" "
                                "\"2024/05/17\" \"Tells the time\" \"ENGLISH\" 160 160 \"small.bmp\" \"\" \"2\" "
                                "\"Demo\"";
    // Compares the complete output, so the order counts as well: both compiles in the order of
    // OBJS, the two links, then the builder.
    EXPECT_EQ(run.output, compile + "main.c\n" + compile + "list.c\n" + link + "-T /opt/zsdk/lib/ldscript.dat" +
                              linkInputs + link + "-d -r -T /opt/zsdk/lib/ldscript.dat" + linkInputs + builder +
                              "\n");

    // As the shell hands them to the builder: positions 1 to 15.
    EXPECT_EQ(ShellWords(builder.substr(std::string("makezlk ").size())),
              "<Clock.coff>\n<Clock.ary>\n<Clock.zlk>\n<Clock.zlk>\n<My Clock>\n<1.0>\n<2024/05/17>\n"
              "<Tells the time>\n<ENGLISH>\n<160>\n<160>\n<small.bmp>\n<>\n<2>\n<Demo>\n");
}

TEST_F(MakefileTest, ColorMakeNamesMakezlk2WithTheColourIcons)
{
    // Empty sources will do, as nothing is compiled.
    WriteFile(folder / "Clock" / "main.c", "");
    WriteFile(folder / "Clock" / "list.c", "");
    clock[LARGE_COLOR_ICON_FIELD] = "large8.bmp";
    settings.color = true;
    Written();

    ProgramRun run = Make({});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Takes the last line of the output. The search starts before the final line break, finds the
    // break that ends the line above, and the text begins one past it.
    std::string last = run.output.substr(run.output.rfind('\n', run.output.size() - 2) + 1);
    // Also makes sure the line is not empty before its last character is removed.
    ASSERT_EQ(last.rfind("makezlk2 ", 0), 0u) << last;
    last.pop_back();
    // The first 15 words keep their grey positions and the colour icons follow as 16 and 17. The
    // small colour icon was not set, so word 16 is empty but still holds its place.
    EXPECT_EQ(ShellWords(last.substr(std::string("makezlk2 ").size())),
              "<Clock.coff>\n<Clock.ary>\n<Clock.zlk>\n<Clock.zlk>\n<Clock>\n<1.0>\n<2024/05/17>\n<Zelkor>\n"
              "<ENGLISH>\n<160>\n<160>\n<>\n<>\n<2>\n<Demo>\n<>\n<large8.bmp>\n");
}

TEST_F(MakefileTest, MakeCleanRemovesTheOutputs)
{
    Written();
    // No sources are written here, since clean depends on nothing.
    ProgramRun run = Make({"clean"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The command is a plain rm from the search path and does not use the RM variable.
    EXPECT_EQ(run.output, "rm -f main.o list.o Clock.ary Clock.zlk Clock.coff\n");
}

TEST_F(MakefileTest, WriteThenReadBackGivesTheSevenValues)
{
    for (bool color : {false, true}) {
        // The project differs from the name here. The makefile is still Clock.mak, because its
        // file name comes from the name field.
        clock[PROJECT_FIELD] = "clk";
        clock[APP_ID_FIELD] = "CLK1";
        clock[FILE_NAME_FIELD] = "clock2.zlk";
        clock[APP_NAME_FIELD] = "World Clock";
        clock[VERSION_FIELD] = "2.1";
        clock[COMMENT_FIELD] = "\xCA\xB1\xD6\xD3 'quoted' & more";  // code page 936 bytes stay as they are
        clock[GROUP_FIELD] = "Tools";
        settings.color = color;
        Written();

        // Starts with only the name, the directory and the sources, so the seven settings can only
        // have come from the file. The icons are empty in both records.
        ApplicationRecord read;
        read[NAME_FIELD] = clock[NAME_FIELD];
        read[DIRECTORY_FIELD] = clock[DIRECTORY_FIELD];
        read[SOURCES_FIELD] = clock[SOURCES_FIELD];
        ReadMakefileSettings(read);
        ApplicationRecord expected = clock;
        EXPECT_EQ(read, expected) << (color ? "Color" : "Gray");
    }
}

TEST_F(MakefileTest, ReadBackTakesWhatTheFirst25LinesSay)
{
    // Edited by hand, written on Linux: LF only.
    std::vector<std::string> lines = kClockMakefile;
    lines[6] = "PROJECT = clk2";
    lines[8] = "FILENAME = no quotes";      // fewer than two quotes: empty
    lines[12] = "COMMENT = \"a \"b\" c\"";  // between the first and the last quote
    lines[19] = "# GROUP = \"Commented\"";  // still holds "GROUP = "
    lines.insert(lines.begin() + 24, "VERSION = \"9.9\"");  // line 25
    lines.insert(lines.begin() + 25, "APPID = LATE");       // line 26: not read
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    WriteFile(ClockMakefile(), text);

    ApplicationRecord read;
    read[NAME_FIELD] = "Clock";
    read[DIRECTORY_FIELD] = clock[DIRECTORY_FIELD];
    // Filled in beforehand to show that a value from the file replaces one already in the record.
    read[GROUP_FIELD] = "kept";
    ReadMakefileSettings(read);
    EXPECT_EQ(read[PROJECT_FIELD], "clk2");
    EXPECT_EQ(read[APP_ID_FIELD], "Cloc");
    EXPECT_EQ(read[FILE_NAME_FIELD], "");
    EXPECT_EQ(read[APP_NAME_FIELD], "Clock");
    EXPECT_EQ(read[VERSION_FIELD], "9.9");
    EXPECT_EQ(read[COMMENT_FIELD], "a \"b\" c");
    EXPECT_EQ(read[GROUP_FIELD], "Commented");

    // A makefile without settings lines changes nothing.
    WriteFile(ClockMakefile(), "all:\n");
    ApplicationRecord bare = read;
    ReadMakefileSettings(bare);
    EXPECT_EQ(bare, read);
}

TEST_F(MakefileTest, UnreadableMakefileGivesTheDefaults)
{
    ApplicationRecord expected;
    expected[NAME_FIELD] = "Calendar2001";
    expected[DIRECTORY_FIELD] = folder.path().string() + "/Calendar/";
    // Copied before the defaults are set, so it holds just the name and the directory.
    ApplicationRecord read = expected;
    SetApplicationDefaults(expected);

    ReadMakefileSettings(read);  // no makefile
    EXPECT_EQ(read, expected);

    std::filesystem::create_directories(folder / "Calendar" / "Calendar2001.mak");  // a folder in its place
    ApplicationRecord folderRead = read;
    // The default comment must come back: an unreadable makefile resets values already there,
    // while a readable one without settings lines leaves them alone.
    folderRead[COMMENT_FIELD] = "changed";
    ReadMakefileSettings(folderRead);
    EXPECT_EQ(folderRead, expected);
}

TEST_F(MakefileTest, LoadingReadsBackOnlyWhatIsNotLoaded)
{
    // Names a different project, so the first load below would show it if the file were read.
    WriteFile(ClockMakefile(), "PROJECT = fromfile\r\n");
    ApplicationRecord loaded = clock;  // PROJECT "Clock" is set: loaded already
    LoadApplicationSettings(loaded);
    EXPECT_EQ(loaded, clock);

    // An empty PROJECT is what marks a record as not loaded yet.
    loaded[PROJECT_FIELD] = "";
    LoadApplicationSettings(loaded);
    EXPECT_EQ(loaded[PROJECT_FIELD], "fromfile");
}

TEST_F(MakefileTest, RewriteReplacesTheWholeFile)
{
    // Longer than the makefile, so a write that did not cut the file off would leave x characters
    // behind the new text.
    WriteFile(ClockMakefile(), std::string(10000, 'x'));
    Written();
    settings.date = "2025/01/02";
    std::vector<std::string> later = Written();
    std::vector<std::string> expected = kClockMakefile;
    expected[11] = "DATE = \"2025/01/02\"";
    ExpectLines(later, expected, "later");
    // Makefile.mak's folder holds one entry after two writes, so no working copy or backup stays
    // behind.
    EXPECT_EQ(FolderEntries(folder / "Clock"), std::vector<std::string>{"Clock.mak"});
}

TEST_F(MakefileTest, ValuesMakeOrTheShellWouldRunAreNotWritten)
{
    // Each case puts one value into a copy of the good record. The refusal must contain the text
    // in named, so the user can tell which value to change. The colour icon is refused even though
    // the settings are grey.
    const struct {
        const char *what;
        int field;
        std::string value;
        const char *named;
    } cases[] = {
        {"blank in PROJECT (defaults of a spaced name)", PROJECT_FIELD, "My Clock", "Project"},
        {"semicolon in PROJECT", PROJECT_FIELD, "a;id", "Project"},
        {"slash in APPID", APP_ID_FIELD, "a/b", "App ID"},
        {"variable in APPNAME", APP_NAME_FIELD, "$(shell id)", "App Name"},
        {"quote in COMMENT", COMMENT_FIELD, "a\" ; id ; \"", "Comment"},
        {"backquote in VERSION", VERSION_FIELD, "`id`", "Version"},
        {"comment sign in GROUP", GROUP_FIELD, "a#b", "Group Name"},
        {"backslash in FILENAME", FILE_NAME_FIELD, "a\\b", "File Name"},
        {"line break in COMMENT", COMMENT_FIELD, "a\nall:", "Comment"},
        {"dollar in an icon's name", SMALL_ICON_FIELD, "$(X).bmp", "small icon"},
        {"quote in a colour icon's name", LARGE_COLOR_ICON_FIELD, "a\".bmp", "large colour icon"},
        {"command in a source's name", SOURCES_FIELD, " main.c a.c;id", "source file a.c;id"},
        {"quote kept from the project", SOURCES_FIELD, " main.c note.c\"", "source file note.c\""},
        {"slash in the name", NAME_FIELD, "../Clock", "outside its folder"},
        {"zero byte in the name", NAME_FIELD, std::string("list.c\0x", 8), "zero byte"},
    };
    for (const auto &c : cases) {
        // A fresh copy for each case, so that one bad value cannot hide another.
        ApplicationRecord record = clock;
        record[c.field] = c.value;
        std::string whyNot;
        EXPECT_FALSE(WriteMakefile(record, settings, whyNot)) << c.what;
        EXPECT_NE(whyNot.find(c.named), std::string::npos) << c.what << ": " << whyNot;
        // The path is worked out from the changed record, as the name is itself the bad value in
        // two of the cases.
        EXPECT_NE(whyNot.find(MakefilePath(record)), std::string::npos) << c.what << ": " << whyNot;
        EXPECT_FALSE(std::filesystem::exists(ClockMakefile())) << c.what;
    }
    // The name ../Clock would lead to Clock.mak beside the Clock folder, so the folder above is
    // checked as well.
    EXPECT_TRUE(FolderEntries(folder / "Clock").empty());
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"Clock"});
}

TEST_F(MakefileTest, UnsafeToolPathLeavesTheOldMakefile)
{
    WriteFile(ClockMakefile(), "old\r\n");
    // The blank would split the path into two words on the link command's line.
    settings.toolPaths[LIB_PATH] = "/opt/my sdk/lib";
    std::string whyNot;
    EXPECT_FALSE(WriteMakefile(clock, settings, whyNot));
    EXPECT_NE(whyNot.find("Lib Path"), std::string::npos) << whyNot;
    EXPECT_NE(whyNot.find(ClockMakefile().string()), std::string::npos) << whyNot;
    // The refusal must come before the old file is touched.
    EXPECT_EQ(ReadFile(ClockMakefile()), "old\r\n");
}

TEST_F(MakefileTest, MakefileThatCannotBeWrittenIsNamed)
{
    // This folder is never created, and the writer does not create it either.
    clock[DIRECTORY_FIELD] = folder.path().string() + "/Missing/";
    std::string whyNot;
    EXPECT_FALSE(WriteMakefile(clock, settings, whyNot));
    EXPECT_EQ(whyNot, "The makefile " + folder.path().string() +
                          "/Missing/Clock.mak could not be written: No such file or directory.");

    // A folder where the makefile should be: nothing of the attempt stays.
    clock[DIRECTORY_FIELD] = folder.path().string() + "/Clock/";
    // Creates a folder that is itself called Clock.mak.
    std::filesystem::create_directories(ClockMakefile());
    EXPECT_FALSE(WriteMakefile(clock, settings, whyNot));
    EXPECT_NE(whyNot.find("could not be written"), std::string::npos) << whyNot;
    EXPECT_EQ(FolderEntries(folder / "Clock"), std::vector<std::string>{"Clock.mak"});
}
