// Starting other programs (the old ShellExecute "open" and CreateProcess),
// always without a shell: a program of the suite beside the running one,
// detached; a web address or document handed to xdg-open, detached; and a
// tool in a process group of its own, with its output in a file or
// discarded, which can be stopped with everything it started.
#ifndef PLATFORM_PROGRAMSTART_H
#define PLATFORM_PROGRAMSTART_H

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Starts the executable `name` from the running program's folder in its own
// session; nobody waits for it. False when it cannot be started.
bool StartSiblingProgram(const std::string &name, const std::vector<std::string> &arguments = {});

// Opens a web address or a document with the desktop's opener, detached.
// False for an empty target or one that would read as an option.
bool OpenWithDesktop(const std::string &target);

// How StartInOwnGroup runs a tool.
struct GroupStart {
    // Its working folder; empty: the caller's. The caller's own folder never
    // changes, so threads that start tools do not disturb each other.
    std::filesystem::path folder{};
    // The PATH that finds argv[0] (when it holds no '/') and that the tool
    // gets in its environment; empty: the caller's PATH.
    std::string searchPath{};
    // Standard output and standard error go into this file, created (0644)
    // or emptied; a relative path is taken from folder. Empty: discarded.
    std::filesystem::path outputFile{};
};

// Starts argv in a new process group whose id is the returned process id,
// reading nothing (standard input is /dev/null, so a tool that asks never
// waits on a terminal), with default signal handling. -1 when it cannot be
// started: no such program, a folder or output file that cannot be used.
// The caller reaps it with ProgramExitCode or StopProgramGroup.
pid_t StartInOwnGroup(const std::vector<std::string> &argv, const GroupStart &how = {});

// Ends the process group of a leader that StartInOwnGroup started and that
// has not been reaped: SIGTERM to every member, then SIGKILL to those still
// there after grace. Reaps the leader and returns its exit code as
// ProgramExitCode does (-1 when it was killed).
int StopProgramGroup(pid_t leader, std::chrono::milliseconds grace = std::chrono::seconds(1));

// The exit code of a process this program started: waits for it when wait
// is set, else nothing while it still runs. -1 when it did not exit normally
// (killed, or not our child).
std::optional<int> ProgramExitCode(pid_t pid, bool wait);

#endif
