// Configuration names of a project file.
#include "sdk/build/devhost/DevProject.h"

#include <algorithm>
#include <fstream>

// Scans the file line by line for the exact prefix at the line's start and collects the quoted
// names without repeats.
std::optional<std::vector<std::string>> ReadProjectConfigurations(const std::filesystem::path &projectFile)
{
    std::ifstream file(projectFile, std::ios::binary);
    if (!file)
        return std::nullopt;
    const std::string prefix = "# Name \"";
    std::vector<std::string> names;
    for (std::string line; std::getline(file, line);) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Both are quote positions: in # Name "A" they are 7 and 9, giving "A". Searching from the
        // end drops a trailing \r.
        std::size_t first = prefix.size() - 1;
        std::size_t last = line.rfind('"');
        if (last == first)
            continue;
        std::string name = line.substr(first + 1, last - first - 1);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    if (file.bad())
        return std::nullopt;
    return names;
}
