// Korrel's project file (.krp): the inputs of a build, one "KEY:value" line
// each, every line ended by LF CR, in a fixed order (OFWNAME, DESKTOPNAME,
// WITHDESKTOP, ZLKCOUNT, an empty ZLKNAME, one "[i]" line per application,
// KORRELNAME, ROMSIZE). Paths are the file system's bytes.
//
// The reader takes a key only at the start of a line, with its value to the
// end of that line, so a path may hold any key's text. It accepts LF CR,
// LF and CR LF line ends. The applications are the "[i]" lines in index
// order; the ZLKCOUNT line is not needed to read them. A missing key leaves
// its field empty.
//
// No Qt; plain functions.
#ifndef SDK_UPGRADE_KORREL_PROJECTFILE_H
#define SDK_UPGRADE_KORREL_PROJECTFILE_H

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct KorrelProject {
    std::string osPath;
    std::string desktopPath;
    bool withDesktop = false;
    std::vector<std::string> applications;
    std::string outputPath;
    std::string romSize;
};

std::string FormatProject(const KorrelProject &project);
KorrelProject ParseProject(std::string_view text);

// False when the file cannot be written; a file that was there is then left
// as it was.
bool WriteProjectFile(const std::filesystem::path &path, const KorrelProject &project);
// False, with project untouched, when the file cannot be opened or read.
bool ReadProjectFile(const std::filesystem::path &path, KorrelProject &project);

#endif
