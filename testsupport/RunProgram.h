// Runs a program to its end for a test: in a folder of the test's choosing
// (its current folder), with standard output and error gathered together in
// the order it wrote them, and optionally a limit on the size of the files
// it writes (a write beyond the limit then fails with EFBIG, as on a full
// disk).
#ifndef TESTSUPPORT_RUNPROGRAM_H
#define TESTSUPPORT_RUNPROGRAM_H

#include <filesystem>
#include <string>
#include <vector>

struct ProgramRun {
    int exitCode = -1; // -1 when it could not start or did not exit normally
    std::string output;
};

// argv[0] is a path, or a name looked up in PATH.
ProgramRun RunProgram(const std::vector<std::string> &argv, const std::filesystem::path &folder,
                      long fileSizeLimit = -1);

// Runs one of Debian's programs that a test reads our files with (khal,
// khard, todoman, python3 ...) as RunProgram does, under the C.UTF-8 locale
// whatever the machine's (such a program stops on a locale the machine has
// not generated, and reads and prints text in the locale's code set), with
// settings ("TZ=UTC", "HOME=...") added to its environment.
ProgramRun RunPeer(const std::vector<std::string> &argv, const std::filesystem::path &folder,
                   const std::vector<std::string> &settings = {});

#endif
