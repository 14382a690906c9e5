// The project file's applications.
#include "sdk/build/vudur/ProjectScan.h"

#include "platform/readfile.h"
#include "sdk/build/vudur/LanguageDefine.h"
#include "sdk/build/vudur/TextLines.h"
#include "sdk/build/vudur/VantleStrings.h"

#include <algorithm>
#include <cstdint>

namespace {

bool Contains(std::string_view line, std::string_view text)
{
    return line.find(text) != std::string_view::npos;
}

// The folder part of a path, up to and including its last separator; empty
// when it has none. Paths written on Windows use '\', ours '/'.
std::size_t FolderLength(std::string_view path)
{
    std::size_t last = path.find_last_of("\\/");
    return last == std::string_view::npos ? 0 : last + 1;
}

std::string WithSlashes(std::string_view path)
{
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// The bitmap header bytes that place an icon: the low byte of the width at
// 18 and the low byte of the bits per pixel at 28.
constexpr std::size_t kWidthOffset = 18;
constexpr std::size_t kBitCountOffset = 28;

// The field a bitmap goes to; none when the file cannot be read far enough.
int IconField(const std::string &path)
{
    std::vector<uint8_t> header;
    if (ReadFileStart(path, kBitCountOffset + 1, header) != FileStart::Read || header.size() <= kBitCountOffset)
        return -1;
    bool colour = int8_t(header[kBitCountOffset]) > 4;
    bool small = header[kWidthOffset] == 16;
    if (colour)
        return small ? SMALL_COLOR_ICON_FIELD : LARGE_COLOR_ICON_FIELD;
    return small ? SMALL_ICON_FIELD : LARGE_ICON_FIELD;
}

// One SOURCE line of an application: the first one also gives its folder.
void AddApplicationFile(std::string_view line, const std::string &projectFolder, ApplicationRecord &application)
{
    std::string_view path = line.substr(line.find('=') + 1);
    std::size_t folderLength = FolderLength(path);
    if (application[DIRECTORY_FIELD].empty())
        application[DIRECTORY_FIELD] = projectFolder + WithSlashes(path.substr(0, folderLength));
    std::string name(path.substr(folderLength));

    if (Contains(name, ".bmp")) {
        int field = IconField(application[DIRECTORY_FIELD] + name);
        if (field >= 0)
            application[field] = name;
    } else if (Contains(name, ".c")) {
        application[SOURCES_FIELD] += " " + name;
    }
}

} // namespace

bool ScanProjectFile(const std::string &projectFile, std::string_view configurationName,
                     ApplicationList &applications)
{
    SetCurrentLanguageDefine(LanguageDefineOf(configurationName));

    std::vector<std::string> lines;
    if (!ReadTextLines(projectFile, lines))
        return false;
    applications.clear();

    auto group = std::find(lines.begin(), lines.end(), VantleString(STRING_APPLICATIONS_GROUP));
    if (group == lines.end())
        return false;

    const std::string projectFolder = projectFile.substr(0, projectFile.rfind('/') + 1);
    const std::string_view beginGroup = VantleString(STRING_BEGIN_GROUP);
    const std::string_view endGroup = VantleString(STRING_END_GROUP);
    const std::string_view source = VantleString(STRING_SOURCE);

    // 1: between applications; 2: inside one; 3 and deeper: inside a group
    // nested in it, whose files are not the application's.
    int level = 1;
    ApplicationRecord application;
    for (auto line = group + 1; line != lines.end(); ++line) {
        if (level == 1) {
            if (Contains(*line, beginGroup)) {
                application[NAME_FIELD] = TextBetweenQuotes(*line);
                level = 2;
            } else if (Contains(*line, endGroup)) {
                break;
            }
        } else if (level == 2) {
            if (Contains(*line, beginGroup)) {
                level = 3;
            } else if (Contains(*line, endGroup)) {
                applications.push_back(application);
                application = ApplicationRecord{};
                level = 1;
            } else if (Contains(*line, source)) {
                AddApplicationFile(*line, projectFolder, application);
            }
        } else if (Contains(*line, beginGroup)) {
            ++level;
        } else if (Contains(*line, endGroup)) {
            --level;
        }
    }
    return true;
}
