// Starting other programs (the old ShellExecute "open" and CreateProcess),
// always without a shell: a program of the suite beside the running one,
// detached; a web address or document handed to xdg-open, detached; and a
// command with its output written to a file, for tools that capture output.
#ifndef PLATFORM_PROGRAMSTART_H
#define PLATFORM_PROGRAMSTART_H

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

// Starts argv (argv[0] looked up in PATH) with standard output and standard
// error written to outputFile, created or emptied. The process id, or -1.
pid_t StartRedirected(const std::vector<std::string> &argv, const std::filesystem::path &outputFile);

// The exit code of a process this program started: waits for it when wait
// is set, else nothing while it still runs. -1 when it did not exit normally
// (killed, or not our child).
std::optional<int> ProgramExitCode(pid_t pid, bool wait);

#endif
