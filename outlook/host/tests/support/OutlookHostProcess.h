// OutlookHost as a test runs it: a child process started from a program
// folder of the test's own (ProgramFolder.h), its standard input a pipe the
// test writes commands into, its standard output read line by line with a
// bounded wait, its standard error in a file the test reads. The child
// shares the test's environment (its TestFolders and registry file). When
// the object goes, a child still running gets SIGTERM, then SIGKILL.
#ifndef OUTLOOK_HOST_TESTS_SUPPORT_OUTLOOKHOSTPROCESS_H
#define OUTLOOK_HOST_TESTS_SUPPORT_OUTLOOKHOSTPROCESS_H

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class OutlookHostProcess {
public:
    // Starts program with the arguments; throws std::runtime_error when it
    // cannot be started.
    OutlookHostProcess(const std::filesystem::path &program, const std::vector<std::string> &args,
                const std::filesystem::path &errorFile);
    ~OutlookHostProcess();
    OutlookHostProcess(const OutlookHostProcess &) = delete;
    OutlookHostProcess &operator=(const OutlookHostProcess &) = delete;

    pid_t pid() const { return m_pid; }

    // The next line of standard output; nothing when none came within the
    // bound or the output ended.
    std::optional<std::string> ReadLine(std::chrono::milliseconds within = std::chrono::seconds(30));
    // Whether the host said it is ready ("ready ..." as its first line).
    bool WaitUntilReady();
    // Writes the line and gives the host's answer ("" when none came).
    std::string Command(const std::string &line);
    // Ends the host's input.
    void CloseInput();

    // The exit code once the child has ended (-1 after a signal); nothing
    // when it has not within the bound.
    std::optional<int> WaitForExit(std::chrono::milliseconds within = std::chrono::seconds(30));

private:
    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_pending;
    std::optional<int> m_exitCode;
};

#endif
