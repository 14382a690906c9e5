// The makefile of one application: NAME.mak in the application's folder.
// It carries the application's settings (Block1), its objects (Block2) and
// the four tool paths, then rules that compile the sources with the m68k
// cross compiler, link them, and run the executable builder (makezlk for
// grey icons, makezlk2 for colour icons too) with the settings as its
// arguments. make reads it; the add-in reads the settings back from it.
// Lines end in CR LF, as the IDE's own files do. Window thread only.
#ifndef SDK_BUILD_VUDUR_MAKEFILE_H
#define SDK_BUILD_VUDUR_MAKEFILE_H

#include "sdk/build/vudur/ApplicationRecord.h"
#include "sdk/build/vudur/ToolPaths.h"

#include <string>
#include <vector>

struct MakefileSettings {
    bool color = false;          // colour icons too, built by makezlk2
    ToolPaths toolPaths;         // as the registry holds them
    std::string languageDefine;  // "_ENG_" ...
    std::string date;            // the DATE of the header: "YYYY/MM/DD"
};

// The application's folder, its name and ".mak". An application without a
// folder has its makefile in the current folder.
std::string MakefilePath(const ApplicationRecord &record);

// Today's local date as the header carries it.
std::string TodayForMakefile();

// Takes the seven settings from the makefile's first 25 lines; a setting
// without its line keeps its value. When the makefile cannot be read, the
// defaults are set instead.
void ReadMakefileSettings(ApplicationRecord &record);

// Settings not loaded yet (an empty PROJECT) are read back from the
// makefile, or set to the defaults when there is none.
void LoadApplicationSettings(ApplicationRecord &record);

// The lines of the makefile, without their ends.
std::vector<std::string> MakefileLines(const ApplicationRecord &record, const MakefileSettings &settings);

// Replaces the makefile whole (a failed write leaves the old one as it
// was). False, with a message naming the makefile in whyNot, when it was not
// written: a tool path or a value that make or the shell would read as part
// of a command, a name that would put it outside its folder, or a file
// system error.
bool WriteMakefile(const ApplicationRecord &record, const MakefileSettings &settings, std::string &whyNot);

#endif
