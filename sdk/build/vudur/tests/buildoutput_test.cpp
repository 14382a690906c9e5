// The build's lines in the Output window: the fixed ones word for word, and
// the rewriting of compiler positions in captured lines.
#include "sdk/build/vudur/BuildOutput.h"

#include <gtest/gtest.h>

TEST(BuildOutputTest, FixedLinesAreWordForWord)
{
    EXPECT_EQ(SaveLine(), "Save WorkSpace and Files");
    EXPECT_EQ(CleanLine(), std::string(29, '=') + " Clean " + std::string(30, '='));
    EXPECT_EQ(DeletingLine("Clock"), "Deleting intermediate files and output files for Clock");
    EXPECT_EQ(BuildLine("Clock"), std::string(26, '=') + "Build Clock" + std::string(26, '='));
    EXPECT_EQ(SuccessedLine("Clock"), "Build Clock Successed");
    EXPECT_EQ(FailedLine("Clock"), "Build Clock Failed");
    EXPECT_EQ(CannotStartLine("Clock"), "Cannot start outcap for Clock");
    EXPECT_EQ(BatchCompleteLine(), "Batch Build Complete");
    EXPECT_EQ(StopBuildLine(), "Stop Build");
}

TEST(BuildOutputTest, CompilerPositionsBecomeFolderFileAndLineInParentheses)
{
    const std::string folder = "/work/Demo/Clock/";
    const struct {
        const char *captured;
        const char *shown;
    } cases[] = {
        {"main.c:12: parse error", "/work/Demo/Clock/main.c(12): parse error"},
        // The folder goes after the last blank before the position.
        {"In file included from list.h:3,", "In file included from /work/Demo/Clock/list.h(3),"},
        // Only the first position; a column stays after it.
        {"main.c:12:5: error: x", "/work/Demo/Clock/main.c(12):5: error: x"},
        {"sub/main.c:7: warning: unused", "/work/Demo/Clock/sub/main.c(7): warning: unused"},
        // Not a position: a blank, a letter or nothing after the first colon,
        // no colon at all, or nothing that ends the number.
        {"make: *** [all] Error 2", "make: *** [all] Error 2"},
        {"main.c: In function `main':", "main.c: In function `main':"},
        {"12 warnings", "12 warnings"},
        {"main.c:", "main.c:"},
        {"main.c:12 parse error", "main.c:12 parse error"},
        {"", ""},
        // A file named by its absolute path is found as it is.
        {"/opt/zlkgsdk/usr/include/stdio.h:4: warning: x", "/opt/zlkgsdk/usr/include/stdio.h(4): warning: x"},
        {"In file included from /opt/inc/a.h:3,", "In file included from /opt/inc/a.h(3),"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(RewriteCapturedLine(entry.captured, folder), entry.shown) << entry.captured;
}

TEST(BuildOutputTest, AFolderWithoutItsSlashGetsOne)
{
    EXPECT_EQ(RewriteCapturedLine("main.c:12: parse error", "/work/Demo/Clock"),
              "/work/Demo/Clock/main.c(12): parse error");
}
