// Finding the handheld applications of the IDE's active project. Its file
// has a group "Applications" with one sub-group per application; each holds
// the application's C sources and icon bitmaps. Project files come from
// Windows: SOURCE paths are written with '\' and lines may end in CR LF.
#ifndef SDK_BUILD_VUDUR_PROJECTSCAN_H
#define SDK_BUILD_VUDUR_PROJECTSCAN_H

#include "sdk/build/vudur/ApplicationRecord.h"

#include <string>
#include <string_view>

// Sets the process-wide language define from the configuration's name, then
// refills applications with one record per sub-group of the group
// "Applications", in file order: its name, its folder (the project file's
// folder and the folder of its first SOURCE path, '/' for '\'), its C
// sources, and its icons as their bitmaps' width and colour depth place them.
// Nested groups are skipped with all their files; so is a bitmap that cannot
// be read. False, with nothing found, when the project file cannot be read
// or has no such group (applications is then left as it was, or emptied
// when the file was read).
bool ScanProjectFile(const std::string &projectFile, std::string_view configurationName,
                     ApplicationList &applications);

#endif
