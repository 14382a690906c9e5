// outcap run as a program: what lands in the capture file, and how it ends.
#include "testsupport/FileBytes.h"
#include "testsupport/RunProgram.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Runs the built program in a fresh temporary folder for each test, so relative names such as
// "c.txt" land there and the folder's contents show what was done.
class OutcapTest : public ::testing::Test {
protected:
    // With a PATH of the system's own folders alone: how a name is looked
    // up and why it is not found must not depend on the user's PATH.
    ProgramRun Outcap(std::vector<std::string> arguments)
    {
        // env sets PATH and then becomes outcap, so the exit code that comes back is outcap's own.
        arguments.insert(arguments.begin(), {"/usr/bin/env", "PATH=/usr/bin:/bin", OUTCAP_PATH});
        return RunProgram(arguments, folder.path());
    }

    void WriteScript(const std::string &name, const std::string &body)
    {
        WriteFile(folder / name, "#!/bin/sh\n" + body);
        // Without the execute permission the script could not be started as a program.
        std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
    }

    TempFolder folder;
};

} // namespace

TEST_F(OutcapTest, BothStreamsGoIntoTheFileAndTheStatusComesBack)
{
    ProgramRun run = Outcap({"c.txt", "sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.output, "");
    // Both streams share one file offset, so "err" lands after "out" instead of over it.
    EXPECT_EQ(ReadFile(folder / "c.txt"), "out\nerr\n");
}

TEST_F(OutcapTest, AnOldCaptureIsReplacedByAReadableOne)
{
    WriteFile(folder / "c.txt", "the last build's output, longer than this one's\n");
    mode_t old = umask(022);
    ProgramRun run = Outcap({"c.txt", "echo", "new"});
    umask(old);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(folder / "c.txt"), "new\n");
    // Truncating keeps an old file's mode, so the file must be gone before the mode of a new one
    // can be checked. With umask 022, 0644 stays 0644.
    std::remove((folder / "c.txt").c_str());
    umask(022);
    Outcap({"c.txt", "true"});
    umask(old);
    struct stat status{};
    ASSERT_EQ(stat((folder / "c.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(OutcapTest, WithoutAProgramNothingIsDone)
{
    // Both calls stay below the three entries argv needs, and not even the capture file may be
    // made.
    for (const std::vector<std::string> &arguments : {std::vector<std::string>{"c.txt"}, std::vector<std::string>{}}) {
        ProgramRun run = Outcap(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, "");
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(OutcapTest, ACaptureThatCannotBeMadeEndsWithOneAndRunsNothing)
{
    ProgramRun run = Outcap({"missing/c.txt", "sh", "-c", "touch ran"});
    EXPECT_EQ(run.exitCode, 1);
    // The capture could not be opened, so the message still goes to the original standard error.
    EXPECT_NE(run.output.find("outcap: cannot create missing/c.txt"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(folder / "ran"));
}

TEST_F(OutcapTest, AProgramThatCannotStartEndsWith127AndSaysSoInTheCapture)
{
    // A bare name is also looked up on PATH. A name with a slash is not, so "sub/true" fails
    // although true exists there.
    for (const char *program : {"no-such-program-here", "sub/true", "./no-such-program-here"}) {
        ProgramRun run = Outcap({"c.txt", program});
        EXPECT_EQ(run.exitCode, 127) << program;
        EXPECT_EQ(ReadFile(folder / "c.txt"), std::string("outcap: cannot run ") + program +
                                                  ": No such file or directory\n");
    }
}

TEST_F(OutcapTest, TheNameAsGivenComesBeforePath)
{
    // "echo" in the current folder is run, not the one on PATH.
    WriteScript("echo", "printf 'own echo %s\\n' \"$1\"\n");
    ProgramRun run = Outcap({"c.txt", "echo", "hi"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(folder / "c.txt"), "own echo hi\n");
}

TEST_F(OutcapTest, AKilledProgramEndsWithTheShellsStatusForItsSignal)
{
    ProgramRun run = Outcap({"c.txt", "sh", "-c", "echo before; kill -TERM $$"});
    // The shell kills itself with SIGTERM, signal 15, which gives 143.
    EXPECT_EQ(run.exitCode, 128 + 15);
    EXPECT_EQ(ReadFile(folder / "c.txt"), "before\n");
}
