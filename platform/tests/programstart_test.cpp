/*
 * Tests three ways of starting programs: a sibling program detached from the caller, an address
 * passed to the desktop's opener, and a tool in a process group of its own, which is then followed
 * by its pid. The programs run beside the test, so it waits on a fifo, a pipe or
 * ProgramExitCode(pid, true) before looking at results. Several arguments contain shell syntax
 * that must arrive unchanged.
 */
#include "platform/programstart.h"
#include "testsupport/Fifo.h"
#include "testsupport/ProcessGroup.h"
#include "testsupport/TestFolders.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

// A file that cannot be opened gives an empty string, which then fails the comparison with the
// expected text.
std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(ProgramStartTest, SiblingProgramStartsDetachedWithItsArguments)
{
    TempFolder folder;
    Fifo fifo(folder.path() / "fifo");
    // A shell in between would split "one two" and run the $(...). The child prints "own session"
    // and then the arguments that follow the fifo's path, one to a line.
    ASSERT_TRUE(StartSiblingProgram("platform_testchild", {fifo.path().string(), "one two", "$(rm -rf x)"}));
    EXPECT_EQ(fifo.ReadAll(), "own session\none two\n$(rm -rf x)\n");
}

TEST(ProgramStartTest, MissingSiblingIsAFailure)
{
    EXPECT_FALSE(StartSiblingProgram("NoSuchProgram"));
    // A path is refused just as an unknown name is; so is the empty name below.
    EXPECT_FALSE(StartSiblingProgram("../bin/platform_testchild"));
    EXPECT_FALSE(StartSiblingProgram(""));
}

TEST(ProgramStartTest, WebAddressGoesToTheOpenerAsOneArgument)
{
    TempFolder folder;
    Fifo fifo(folder.path() / "fifo");
    // A stand-in for xdg-open, first in PATH, that reports what it was given.
    std::filesystem::path opener = folder.path() / "xdg-open";
    // The script writes the argument count and the first argument, so "1|" proves that the address
    // was not split at & or ;. The temporary stream closes at the end of this statement; a script
    // still open for writing could not be executed.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << fifo.path().string() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    // The old PATH stays behind the new entry, because the script still needs its ordinary tools.
    std::string path = folder.path().string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);

    ASSERT_TRUE(OpenWithDesktop("https://www.zelkor.example/?a=1&b=$(id);x"));
    EXPECT_EQ(fifo.ReadAll(), "1|https://www.zelkor.example/?a=1&b=$(id);x\n");
}

TEST(ProgramStartTest, TargetsThatWouldReadAsOptionsAreRefused)
{
    EXPECT_FALSE(OpenWithDesktop(""));
    EXPECT_FALSE(OpenWithDesktop("--help"));
}

TEST(ProgramStartTest, OutputInAFileAndExitCodeAreKept)
{
    TempFolder folder;
    std::filesystem::path output = folder.path() / "build.tmp";
    std::ofstream(output) << "old contents that must go\n";
    pid_t pid = StartInOwnGroup({"sh", "-c", "echo to out; echo to err >&2; exit 3"}, {.outputFile = output});
    ASSERT_GT(pid, 0);
    // With true the call waits for the end, so the output is complete when it is read below.
    EXPECT_EQ(ProgramExitCode(pid, true), 3);
    EXPECT_EQ(ReadFile(output), "to out\nto err\n");
}

TEST(ProgramStartTest, RunningProgramHasNoExitCodeYet)
{
    TempFolder folder;
    // The gate keeps the child alive for certain while its missing exit code is checked, which a
    // short sleep could not promise.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    // The child runs until a line arrives on the pipe it inherits.
    std::string command = "read line <&" + std::to_string(gate[0]);
    pid_t pid = StartInOwnGroup({"sh", "-c", command});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ProgramExitCode(pid, false), std::nullopt);
    // The newline lets the shell's read finish with success, which becomes the exit code 0
    // expected below.
    ASSERT_EQ(write(gate[1], "go\n", 3), 3);
    close(gate[1]);
    close(gate[0]);
    EXPECT_EQ(ProgramExitCode(pid, true), 0);
}

TEST(ProgramStartTest, ProgramThatCannotStartIsReported)
{
    TempFolder folder;
    // Failures to enter the folder, open the output or find the program show in the start call
    // itself, as -1, and not later as an exit code.
    EXPECT_EQ(StartInOwnGroup({"no-such-program-here"}), -1);
    EXPECT_EQ(StartInOwnGroup({"true"}, {.outputFile = folder.path() / "missing-folder" / "out"}), -1);
    EXPECT_EQ(StartInOwnGroup({"true"}, {.folder = folder.path() / "missing-folder"}), -1);
    EXPECT_EQ(StartInOwnGroup({}), -1);
    // Only the given PATH is searched.
    EXPECT_EQ(StartInOwnGroup({"sh", "-c", "true"}, {.searchPath = folder.path().string()}), -1);
}

TEST(ProgramStartTest, ToolRunsInItsFolderAndGroupWithTheGivenPath)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.path() / "tools");
    std::filesystem::create_directories(folder.path() / "work");
    // Found only through the given PATH; tells where it runs, its group and
    // the PATH it got.
    std::filesystem::path tool = folder.path() / "tools" / "where";
    // Field 5 of /proc/<pid>/stat is the process group. The last line decides the exit code: with
    // nothing on standard input, read fails and the script ends with 1.
    std::ofstream(tool) << "#!/bin/sh\npwd\ncut -d' ' -f5 /proc/$$/stat\necho \"$PATH\"\nread x && echo \"read $x\"\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    const std::string searchPath = (folder.path() / "tools").string() + ":/usr/bin:/bin";
    const std::filesystem::path before = std::filesystem::current_path();

    // The relative output name is taken from the tool's folder, so the file is looked for in work.
    pid_t pid = StartInOwnGroup({"where"}, {.folder = folder.path() / "work", .searchPath = searchPath,
                                            .outputFile = "out.txt"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ProgramExitCode(pid, true), 1) << "standard input is empty";
    EXPECT_EQ(std::filesystem::current_path(), before) << "our own folder stays";
    // The group equals the pid: the tool leads its own group.
    EXPECT_EQ(ReadFile(folder.path() / "work" / "out.txt"),
              (folder.path() / "work").string() + "\n" + std::to_string(pid) + "\n" + searchPath + "\n");
}

TEST(ProgramStartTest, OutputWithoutAFileIsDiscarded)
{
    TempFolder folder;
    pid_t pid = StartInOwnGroup({"sh", "-c", "echo out; echo err >&2"}, {.folder = folder.path()});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ProgramExitCode(pid, true), 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(ProgramStartTest, StopEndsEveryMemberOfTheGroup)
{
    TempFolder folder;
    Fifo ready(folder.path() / "ready");
    // The leader and a child of it; the signal reaches both at once.
    const std::string command = "sleep 300 & echo $! > '" + ready.path().string() + "'; wait";
    pid_t pid = StartInOwnGroup({"sh", "-c", command});
    ASSERT_GT(pid, 0);
    // ReadAll returns once the shell has written the pid, so the sleep has been started by then.
    pid_t child = std::atoi(ready.ReadAll().c_str());
    ASSERT_GT(child, 0);
    EXPECT_EQ(GroupOf(child), pid);

    EXPECT_EQ(StopProgramGroup(pid), -1) << "ended by the signal";
    // The result above speaks for the leader only; this covers the rest of the group.
    EXPECT_TRUE(GroupEnds(pid));
}

TEST(ProgramStartTest, StopKillsWhatIgnoresTheRequestToEnd)
{
    TempFolder folder;
    Fifo ready(folder.path() / "ready");
    // Both ignore SIGTERM (the child inherits that); only SIGKILL ends them.
    const std::string command = "trap '' TERM; sleep 300 & echo ready > '" + ready.path().string() + "'; wait";
    pid_t pid = StartInOwnGroup({"sh", "-c", command});
    ASSERT_GT(pid, 0);
    // The trap is set before "ready" is written, so a SIGTERM sent after this line cannot arrive
    // too early.
    ASSERT_EQ(ready.ReadAll(), "ready\n");

    // The short limit keeps the test from sitting out a longer wait before SIGKILL.
    EXPECT_EQ(StopProgramGroup(pid, std::chrono::milliseconds(100)), -1);
    EXPECT_TRUE(GroupEnds(pid));
}
