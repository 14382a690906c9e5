// Runs a program for a test and waits for it: in a folder of the test's
// choosing, with its standard output and error taken in, and optionally a
// limit on the size of the files it writes (its writes beyond the limit then
// fail with EFBIG), to show how it meets a full disk.
#ifndef TESTSUPPORT_RUNPROGRAM_H
#define TESTSUPPORT_RUNPROGRAM_H

#include <filesystem>
#include <string>
#include <vector>

struct ProgramRun {
    int exitCode = -1; // -1 when it did not start or did not exit normally
    std::string out;
    std::string err;
};

// argv[0] is a path, or a name looked up in PATH.
ProgramRun RunProgram(const std::vector<std::string> &argv, const std::filesystem::path &folder,
                      long fileSizeLimit = -1);

#endif
