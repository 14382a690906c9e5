/*
 * Starts a program redirected into outputFile, takes its exit code, then reads the file; a failed
 * start returns -1 and no output.
 */
#include "sdk/build/builder/tests/runprogram.h"

#include "platform/programstart.h"
#include "testsupport/FileBytes.h"

ProgramRun RunProgram(const std::vector<std::string> &argv, const std::filesystem::path &outputFile)
{
    ProgramRun run;
    pid_t pid = StartRedirected(argv, outputFile);
    if (pid < 0)
        return run;
    run.exitCode = ProgramExitCode(pid, true).value_or(-1);
    run.output = ReadFile(outputFile);
    return run;
}
