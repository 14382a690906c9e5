// What the host reads of a project file (.dsp): its build configurations,
// one per line of the form  # Name "..."  in the order they first appear.
#ifndef SDK_BUILD_DEVHOST_DEVPROJECT_H
#define SDK_BUILD_DEVHOST_DEVPROJECT_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Nothing when the file cannot be read.
std::optional<std::vector<std::string>> ReadProjectConfigurations(const std::filesystem::path &projectFile);

#endif
