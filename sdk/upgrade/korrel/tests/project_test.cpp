/*
 * Checks the project text format without any dialog. Most tests turn a KorrelProject into text
 * with FormatProject() or text into one with ParseProject(), and compare the result field by field
 * through ExpectSame(). The writer is held to one exact layout, while the reader has to accept
 * other line ends, missing keys and entries out of order. The last test goes through real files
 * and covers the failures that the read and write functions report.
 */
#include "sdk/upgrade/korrel/ProjectFile.h"

#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// The values stand in field order: OS file, desktop file, desktop switch, applications, output,
// ROM size.
KorrelProject TwoApplications()
{
    return {"/p/os.upg", "/p/d.zlk", true, {"/p/a.zlk", "/p/b.zlk"}, "/p/o.upg", "2"};
}

// Compares field by field so that a failure names the field that differs, with the text in "what"
// telling which case it was.
void ExpectSame(const KorrelProject &got, const KorrelProject &expected, const std::string &what)
{
    EXPECT_EQ(got.osPath, expected.osPath) << what;
    EXPECT_EQ(got.desktopPath, expected.desktopPath) << what;
    EXPECT_EQ(got.withDesktop, expected.withDesktop) << what;
    EXPECT_EQ(got.applications, expected.applications) << what;
    EXPECT_EQ(got.outputPath, expected.outputPath) << what;
    EXPECT_EQ(got.romSize, expected.romSize) << what;
}

} // namespace

TEST(KorrelProjectTest, WritesOneLinePerEntryEndedByLfCr)
{
    EXPECT_EQ(FormatProject(TwoApplications()),
              "OFWNAME:/p/os.upg\n\rDESKTOPNAME:/p/d.zlk\n\rWITHDESKTOP:WITH\n\rZLKCOUNT:2\n\rZLKNAME:\n\r"
              "[0]:/p/a.zlk\n\r[1]:/p/b.zlk\n\rKORRELNAME:/p/o.upg\n\rROMSIZE:2\n\r");
    // An empty project still writes its keys, with WITHOUT and a count of 0. Only the indexed
    // lines drop out.
    EXPECT_EQ(FormatProject({}), "OFWNAME:\n\rDESKTOPNAME:\n\rWITHDESKTOP:WITHOUT\n\rZLKCOUNT:0\n\rZLKNAME:\n\r"
                                 "KORRELNAME:\n\rROMSIZE:\n\r");
}

TEST(KorrelProjectTest, WhatIsWrittenReadsBackWhateverThePathsHold)
{
    // An application called "[2]:c" at index 2 is written as "[2]:[2]:c", so the reader must cut
    // at the first colon and keep the rest. The last case has bytes outside ASCII, backslashes and
    // a space, which must come back unchanged.
    const KorrelProject cases[] = {
        TwoApplications(),
        {},
        {"/p/ROMSIZE/os.upg", "/p/[1]:d.zlk", false, {"/p/[1]/a.zlk", "/KORRELNAME:/b.zlk", "[2]:c"}, "/p/ZLKNAME:o",
         "16"},
        {"/p/\xe4\xb8\xad.upg", "", true, {"C:\\old\\a b.zlk"}, "", ""},
    };
    for (const KorrelProject &project : cases)
        ExpectSame(ParseProject(FormatProject(project)), project, FormatProject(project));
}

TEST(KorrelProjectTest, ReadsEveryLineEndAnEditorLeaves)
{
    // Splitting at LF leaves a CR at the start of the next line for LF CR, and at the end of the
    // value for CR LF. Either one left in place would hide a key or spoil a path.
    for (const char *end : {"\n\r", "\n", "\r\n"}) {
        std::string text;
        for (const char *line : {"OFWNAME:/p/os.upg", "DESKTOPNAME:/p/d.zlk", "WITHDESKTOP:WITH", "ZLKCOUNT:2", "ZLKNAME:",
                                 "[0]:/p/a.zlk", "[1]:/p/b.zlk", "KORRELNAME:/p/o.upg", "ROMSIZE:2"})
            text += std::string(line) + end;
        ExpectSame(ParseProject(text), TwoApplications(), end);
        // The last line needs no end.
        text.resize(text.size() - std::strlen(end));
        ExpectSame(ParseProject(text), TwoApplications(), std::string("cut ") + end);
    }
}

TEST(KorrelProjectTest, KeysCountOnlyAtTheStartOfALine)
{
    struct Case {
        const char *name;
        std::string text;
        KorrelProject expected;
    };
    // The index in brackets decides the order of the applications, not their place in the text.
    // ZLKCOUNT does not limit them: with a count of 1, three indexed lines still give three paths.
    // Malformed indexes are skipped without spoiling the rest.
    const Case cases[] = {
        {"missing keys stay empty", "ROMSIZE:4\n\r[0]:/a\n\r", {"", "", false, {"/a"}, "", "4"}},
        {"a key inside a line is text", "OFWNAME:/x ROMSIZE:3\n\r XDESKTOPNAME:/d\n\r", {"/x ROMSIZE:3", "", false, {}, "", ""}},
        {"applications in index order", "[2]:/c\n\r[0]:/a\n\r[1]:/b\n\rZLKCOUNT:1\n\r",
         {"", "", false, {"/a", "/b", "/c"}, "", ""}},
        {"the first line of a key counts", "OFWNAME:/one\n\rOFWNAME:/two\n\r[0]:/a\n\r[0]:/b\n\r",
         {"/one", "", false, {"/a"}, "", ""}},
        {"not an index", "[]:/a\n\r[x]:/b\n\r[1:/c\n\r[3]/d\n\r[-1]:/e\n\r", {}},
        {"only WITH checks the box", "WITHDESKTOP:with\n\r", {}},
        {"keys are case-sensitive", "ofwname:/a\n\rWITHDESKTOP:WITH\n\r", {"", "", true, {}, "", ""}},
        {"empty file", "", {}},
        {"no line end at all", "KORRELNAME:/o.upg", {"", "", false, {}, "/o.upg", ""}},
    };
    for (const Case &c : cases)
        ExpectSame(ParseProject(c.text), c.expected, c.name);
}

TEST(KorrelProjectTest, FilesThatCannotBeReadOrWrittenAreReported)
{
    TempFolder folder;
    ASSERT_TRUE(WriteProjectFile(folder / "p.krp", TwoApplications()));
    KorrelProject read;
    ASSERT_TRUE(ReadProjectFile(folder / "p.krp", read));
    ExpectSame(read, TwoApplications(), "file");

    // Starts out filled, so a failed read that cleared or partly changed its target would show up.
    // The second attempt passes the folder itself, which exists but is not a readable file.
    KorrelProject untouched = TwoApplications();
    EXPECT_FALSE(ReadProjectFile(folder / "missing.krp", untouched));
    EXPECT_FALSE(ReadProjectFile(folder.path(), untouched));
    ExpectSame(untouched, TwoApplications(), "after failures");

    // The folder "no" does not exist, and writing is expected to fail, not to create it.
    EXPECT_FALSE(WriteProjectFile(folder / "no" / "p.krp", TwoApplications()));
    // A project replaces an older file whole.
    ASSERT_TRUE(WriteProjectFile(folder / "p.krp", {}));
    // The empty project's text is shorter than the one written before, so any old bytes left at
    // the end would make this comparison fail.
    EXPECT_EQ(ReadFile(folder / "p.krp"), FormatProject({}));
}
