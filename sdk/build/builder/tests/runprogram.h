// Runs a program to its end for a test, with its standard output and error
// gathered in a file of the test's folder.
#ifndef SDK_BUILD_BUILDER_TESTS_RUNPROGRAM_H
#define SDK_BUILD_BUILDER_TESTS_RUNPROGRAM_H

#include <filesystem>
#include <string>
#include <vector>

struct ProgramRun {
    int exitCode = -1; // -1 when it could not start or did not exit normally
    std::string output;
};

// argv[0] is a path, or a name looked up in PATH. outputFile is created or
// emptied.
ProgramRun RunProgram(const std::vector<std::string> &argv, const std::filesystem::path &outputFile);

#endif
