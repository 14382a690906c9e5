/*
 * Runs a receiver command behind socat and follows both through socat's log. The constructor
 * writes the script, starts socat with its standard error on a pipe, and waits until the log names
 * the device. A reader thread appends to the log under the lock and wakes whoever waits for a
 * line; WaitForExit waits the same way for the child's end, then reads the code from the rc file.
 */
#include "testsupport/LrzszPeer.h"

#include "testsupport/FileBytes.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

LrzszPeer::LrzszPeer(const fs::path &folder, const std::string &command) : m_folder(folder), m_out(folder / "out")
{
    // The folder becomes part of the link= option below, and socat takes a comma there as the
    // start of the next option.
    if (folder.string().find(',') != std::string::npos)
        throw std::runtime_error("socat cannot take a folder with a comma: " + folder.string());
    fs::create_directories(m_out);
    const fs::path script = folder / "peer.sh";
    WriteFile(script, "#!/bin/sh\ncd '" + m_out.string() + "' || exit 127\n" + command + "\necho $? > '" +
                          (folder / "rc").string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);

    int logPipe[2];
    if (pipe2(logPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for socat's log");
    std::string pty = "pty,raw,echo=0,wait-slave,pty-interval=0.05,link=" + (folder / "ttyPC").string();
    std::string exec = "exec:" + script.string();
    const char *argv[] = {"socat", "-d", "-d", "-t", "2", pty.c_str(), exec.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The copy on descriptor 2 does not inherit close-on-exec, so it stays open in socat while
    // both pipe ends close at the exec.
    posix_spawn_file_actions_adddup2(&actions, logPipe[1], 2);
    // A group of its own, so that the receiver ends with socat.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    int spawned = posix_spawnp(&m_socat, "socat", &actions, &attributes, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While this process held a write end, the reader would never see the end of the pipe, and
    // Stop would hang in join.
    close(logPipe[1]);
    if (spawned != 0) {
        close(logPipe[0]);
        m_socat = -1;
        throw std::runtime_error("cannot start socat (scripts/setup.sh installs it)");
    }
    m_reader = std::thread([this, fd = logPipe[0]] { ReadLog(fd); });
    // "PTY is /dev/pts/N": where socat's link points, known before the link
    // itself may be there.
    std::optional<std::string> device = WaitForLine("PTY is ", std::chrono::seconds(10));
    if (!device) {
        std::string log = Log();
        // A constructor that throws gets no destructor call, and destroying a thread that is still
        // joinable would end the test program.
        Stop();
        throw std::runtime_error("socat brought up no pseudo-terminal: " + log);
    }
    m_device = *device;
}

LrzszPeer::~LrzszPeer()
{
    Stop();
}

void LrzszPeer::Stop()
{
    if (m_socat > 0) {
        // The negative number signals the whole group, whose id is socat's own pid because the
        // group was set to 0 at the spawn. The kill must come before the join below: the reader
        // returns when the pipe's writers are gone.
        kill(-m_socat, SIGKILL);
        waitpid(m_socat, nullptr, 0);
        m_socat = -1;
    }
    if (m_reader.joinable())
        m_reader.join();
}

void LrzszPeer::ReadLog(int fd)
{
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) != 0) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        std::lock_guard<std::mutex> hold(m_lock);
        m_log.append(chunk, static_cast<size_t>(got));
        m_changed.notify_all();
    }
    close(fd);
    std::lock_guard<std::mutex> hold(m_lock);
    // Wakes a waiter at once when socat ends early, instead of leaving it to sleep out its time.
    m_logEnded = true;
    m_changed.notify_all();
}

std::optional<std::string> LrzszPeer::WaitForLine(const std::string &text, std::chrono::milliseconds within)
{
    std::unique_lock<std::mutex> hold(m_lock);
    size_t start = std::string::npos, end = std::string::npos;
    auto found = [&] {
        start = m_log.find(text);
        // A line still without its newline does not count, so a device name cut between two reads
        // is not returned. From "PTY is /dev/pts/5" and a newline the caller gets "/dev/pts/5".
        end = start == std::string::npos ? start : m_log.find('\n', start);
        return end != std::string::npos || m_logEnded;
    };
    // The wait also succeeds when the log has ended without the line, hence the second test.
    if (!m_changed.wait_for(hold, within, found) || end == std::string::npos)
        return std::nullopt;
    start += text.size();
    return m_log.substr(start, end - start);
}

std::optional<int> LrzszPeer::WaitForExit(std::chrono::milliseconds within)
{
    // socat notes the end of its child; the script wrote the code before.
    if (!WaitForLine("childdied", within))
        return std::nullopt;
    std::string code = ReadFile(m_folder / "rc");
    if (code.empty())
        return std::nullopt;
    return std::stoi(code);
}

std::string LrzszPeer::Log()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_log;
}
