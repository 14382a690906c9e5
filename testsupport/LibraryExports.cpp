/*
 * Runs nm on the library and keeps the name from each line whose type letter is upper case; a
 * failed run gives an empty set.
 */
#include "testsupport/LibraryExports.h"

#include "testsupport/RunProgram.h"

#include <cctype>
#include <sstream>

std::set<std::string> ExportedSymbols(const std::string &library)
{
    std::set<std::string> names;
    const ProgramRun nm = RunProgram({"nm", "-D", "--defined-only", library}, ".");
    if (nm.exitCode != 0)
        return names;
    std::istringstream lines(nm.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A line with fewer than three fields fails the extraction and is skipped.
        if (fields >> address >> type >> name && std::isupper(static_cast<unsigned char>(type[0])))
            names.insert(name);
    }
    return names;
}
