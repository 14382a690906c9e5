#include "platform/programstart.h"
#include "testsupport/TestFolders.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A FIFO the started program writes into; read with a bounded wait so a
// program that never starts fails the test instead of hanging it.
class Fifo {
public:
    explicit Fifo(std::filesystem::path path) : m_path(std::move(path))
    {
        if (mkfifo(m_path.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo");
        m_fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~Fifo() { close(m_fd); }
    const std::filesystem::path &path() const { return m_path; }

    // Everything written until the writer closes, or what came within 10 s.
    // (Linux reports no hang-up on a FIFO before its first writer has come.)
    std::string ReadAll()
    {
        std::string text;
        for (;;) {
            pollfd entry{m_fd, POLLIN, 0};
            if (poll(&entry, 1, 10000) <= 0)
                return text;
            char chunk[256];
            ssize_t n = read(m_fd, chunk, sizeof chunk);
            if (n <= 0)
                return text;
            text.append(chunk, n);
        }
    }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
};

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
    ASSERT_TRUE(StartSiblingProgram("platform_testchild", {fifo.path().string(), "one two", "$(rm -rf x)"}));
    EXPECT_EQ(fifo.ReadAll(), "own session\none two\n$(rm -rf x)\n");
}

TEST(ProgramStartTest, MissingSiblingIsAFailure)
{
    EXPECT_FALSE(StartSiblingProgram("NoSuchProgram"));
    EXPECT_FALSE(StartSiblingProgram("../bin/platform_testchild"));
    EXPECT_FALSE(StartSiblingProgram(""));
}

TEST(ProgramStartTest, WebAddressGoesToTheOpenerAsOneArgument)
{
    TempFolder folder;
    Fifo fifo(folder.path() / "fifo");
    // A stand-in for xdg-open, first in PATH, that reports what it was given.
    std::filesystem::path opener = folder.path() / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << fifo.path().string() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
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

TEST(ProgramStartTest, RedirectedOutputAndExitCodeAreKept)
{
    TempFolder folder;
    std::filesystem::path output = folder.path() / "build.tmp";
    std::ofstream(output) << "old contents that must go\n";
    pid_t pid = StartRedirected({"sh", "-c", "echo to out; echo to err >&2; exit 3"}, output);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ProgramExitCode(pid, true), 3);
    EXPECT_EQ(ReadFile(output), "to out\nto err\n");
}

TEST(ProgramStartTest, RunningProgramHasNoExitCodeYet)
{
    TempFolder folder;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    // The child runs until a line arrives on the pipe it inherits.
    std::string command = "read line <&" + std::to_string(gate[0]);
    pid_t pid = StartRedirected({"sh", "-c", command}, folder.path() / "out");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ProgramExitCode(pid, false), std::nullopt);
    ASSERT_EQ(write(gate[1], "go\n", 3), 3);
    close(gate[1]);
    close(gate[0]);
    EXPECT_EQ(ProgramExitCode(pid, true), 0);
}

TEST(ProgramStartTest, ProgramThatCannotStartIsReported)
{
    TempFolder folder;
    EXPECT_EQ(StartRedirected({"no-such-program-here"}, folder.path() / "out"), -1);
    EXPECT_EQ(StartRedirected({"true"}, folder.path() / "missing-folder" / "out"), -1);
    EXPECT_EQ(StartRedirected({}, folder.path() / "out"), -1);
}
