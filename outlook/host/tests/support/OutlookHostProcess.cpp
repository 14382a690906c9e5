/*
 * Runs the host as a child process and talks to it line by line over two pipes, with its standard
 * error going to a file. The constructor starts the program; WaitUntilReady must then take the
 * first line of output, or the first Command would get it as its answer. Each Command writes one
 * line and reads one back. Waits are bounded by a deadline, and the exit code is kept once the
 * child has been reaped.
 */
#include "outlook/host/tests/support/OutlookHostProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Never negative, because poll takes a negative timeout as no limit at all; past the deadline it
// gives 0, which makes poll look once and return.
int Remaining(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : int(left.count());
}

} // namespace

OutlookHostProcess::OutlookHostProcess(const std::filesystem::path &program, const std::vector<std::string> &args,
                         const std::filesystem::path &errorFile)
{
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> pointers;
    for (std::string &arg : argv)
        pointers.push_back(arg.data());
    // execv needs the list to end with a null pointer. The pointers lead into argv, which must not
    // change any more.
    pointers.push_back(nullptr);
    int input[2], output[2];
    // O_CLOEXEC keeps the original pipe ends out of the started program; the copies dup2 makes at
    // 0, 1 and 2 stay open. Otherwise the host would hold the writing end of its own input, and
    // CloseInput would never bring it the end of the input.
    if (pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        throw std::runtime_error("cannot make a pipe");
    }
    const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // An error file that cannot be opened takes the same path as a failed fork: -1, the cleanup
    // below, and an exception.
    m_pid = error < 0 ? -1 : fork();
    if (m_pid == 0) {
        if (dup2(input[0], 0) < 0 || dup2(output[1], 1) < 0 || dup2(error, 2) < 0)
            _exit(127);
        execv(pointers[0], pointers.data());
        // _exit and not exit, so that the child does not run the test process's exit handlers or
        // flush its buffers.
        _exit(127);
    }
    close(input[0]);
    // With this copy closed, the host holds the writing end, and reading meets the end of the
    // output when the host has ended.
    close(output[1]);
    if (error >= 0)
        close(error);
    m_input = input[1];
    m_output = output[0];
    if (m_pid < 0) {
        close(m_input);
        close(m_output);
        throw std::runtime_error("cannot start " + program.string());
    }
    m_pidfd = int(syscall(SYS_pidfd_open, m_pid, 0));
    if (m_pidfd < 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        close(m_input);
        close(m_output);
        throw std::runtime_error("cannot watch the started host");
    }
}

OutlookHostProcess::~OutlookHostProcess()
{
    // Once the exit code is known the child has been reaped and its number may belong to another
    // process, so no signal is sent then.
    if (!m_exitCode && kill(m_pid, SIGTERM) == 0 && !WaitForExit(std::chrono::seconds(10))) {
        kill(m_pid, SIGKILL);
        WaitForExit();
    }
    if (m_input >= 0)
        close(m_input);
    close(m_output);
    close(m_pidfd);
}

std::optional<std::string> OutlookHostProcess::ReadLine(std::chrono::milliseconds within)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        // One read may bring several lines or part of one. For "ok a\nok" the first line is
        // returned and "ok" stays in m_pending until its rest arrives.
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        pollfd ready = {m_output, POLLIN, 0};
        const int polled = poll(&ready, 1, Remaining(deadline));
        // An interrupted poll is tried again with only the time that is left, so signals do not
        // prolong the wait.
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return std::nullopt;
        char chunk[4096];
        const ssize_t length = read(m_output, chunk, sizeof chunk);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return std::nullopt;
        m_pending.append(chunk, size_t(length));
    }
}

bool OutlookHostProcess::WaitUntilReady()
{
    std::optional<std::string> line = ReadLine();
    return line && line->rfind("ready ", 0) == 0;
}

std::string OutlookHostProcess::Command(const std::string &line)
{
    const std::string text = line + "\n";
    // An empty answer stands for a closed input, an incomplete write, or no line in time.
    if (m_input < 0 || write(m_input, text.data(), text.size()) != ssize_t(text.size()))
        return "";
    return ReadLine().value_or("");
}

void OutlookHostProcess::CloseInput()
{
    if (m_input >= 0)
        close(m_input);
    m_input = -1;
}

std::optional<int> OutlookHostProcess::WaitForExit(std::chrono::milliseconds within)
{
    if (m_exitCode)
        return m_exitCode;
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(m_pid, &status, WNOHANG);
        if (ended == m_pid) {
            // An end by a signal has no exit code and is kept as -1.
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return m_exitCode;
        }
        if (ended < 0 && errno != EINTR)
            return std::nullopt;
        // The process descriptor turns readable when the child ends.
        pollfd ready = {m_pidfd, POLLIN, 0};
        // Any other return, even an interrupted one, goes back to waitpid, which alone decides
        // whether the child has ended.
        if (poll(&ready, 1, Remaining(deadline)) == 0)
            return std::nullopt;
    }
}
