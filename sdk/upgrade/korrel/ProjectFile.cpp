/*
 * Turns a KorrelProject into project text and back, and carries that text to and from disk.
 * FormatProject builds the lines in one fixed order through AddLine. ParseProject cuts text into
 * lines, tries each as an application line first and as a key line second, and gathers the
 * applications by index before it copies them out. WriteProjectFile and ReadProjectFile wrap these
 * two, so the format itself needs no file, and nothing is kept between calls.
 */
#include "sdk/upgrade/korrel/ProjectFile.h"

#include "platform/readfile.h"
#include "platform/replacefile.h"
#include "sdk/upgrade/korrel/KorrelKeys.h"

#include <charconv>
#include <map>

namespace {

// An empty line that project files have always carried before the
// applications.
const char kNameKey[] = "ZLKNAME";
// The line end as the project files have always been written.
const char kLineEnd[] = "\n\r";

void AddLine(std::string &text, std::string_view key, std::string_view value)
{
    text.append(key).append(":").append(value).append(kLineEnd);
}

// The value of a "[i]:" line, with its index; false for any other line.
bool ApplicationLine(std::string_view line, unsigned &index, std::string_view &value)
{
    // The shortest application line is "[0]:", four bytes, and gives an empty value. from_chars
    // takes neither a sign nor a blank, so "[-1]:" is no application line; an index too large for
    // unsigned is none either and then matches no key in ParseProject.
    if (line.size() < 4 || line[0] != '[')
        return false;
    const char *end = line.data() + line.size();
    auto [after, error] = std::from_chars(line.data() + 1, end, index);
    // At least two bytes must remain before after[0] and after[1] may be read.
    if (error != std::errc() || after == line.data() + 1 || end - after < 2 || after[0] != ']' || after[1] != ':')
        return false;
    value = std::string_view(after + 2, size_t(end - after - 2));
    return true;
}

} // namespace

std::string FormatProject(const KorrelProject &project)
{
    std::string text;
    AddLine(text, OFWNAME_KEY, project.osPath);
    AddLine(text, DESKTOPNAME_KEY, project.desktopPath);
    AddLine(text, WITHDESKTOP_KEY, project.withDesktop ? WITH_DESKTOP : WITHOUT_DESKTOP);
    AddLine(text, ZLKCOUNT_KEY, std::to_string(project.applications.size()));
    AddLine(text, kNameKey, "");
    for (size_t i = 0; i < project.applications.size(); ++i)
        AddLine(text, "[" + std::to_string(i) + "]", project.applications[i]);
    AddLine(text, KORRELNAME_KEY, project.outputPath);
    AddLine(text, ROMSIZE_KEY, project.romSize);
    return text;
}

KorrelProject ParseProject(std::string_view text)
{
    struct TextKey {
        const char *key;
        std::string KorrelProject::*field;
    };
    const TextKey textKeys[] = {{OFWNAME_KEY, &KorrelProject::osPath},
                                {DESKTOPNAME_KEY, &KorrelProject::desktopPath},
                                {KORRELNAME_KEY, &KorrelProject::outputPath},
                                {ROMSIZE_KEY, &KorrelProject::romSize}};
    KorrelProject project;
    bool seen[std::size(textKeys)] = {};
    bool seenWithDesktop = false;
    std::map<unsigned, std::string_view> applications;

    // Every line end the files meet (LF CR, CR LF, LF) splits at CR and LF
    // alike; the empty pieces between the two bytes of one end are skipped.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;

        unsigned index;
        std::string_view value;
        if (ApplicationLine(line, index, value)) {
            applications.emplace(index, value); // the first line of an index counts
            continue;
        }
        // The first colon ends the key, so a value keeps its own: "OFWNAME:a:b" gives "a:b".
        size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, colon);
        value = line.substr(colon + 1);
        for (size_t k = 0; k < std::size(textKeys); ++k) {
            if (!seen[k] && key == textKeys[k].key) {
                project.*textKeys[k].field = value;
                seen[k] = true;
            }
        }
        if (!seenWithDesktop && key == WITHDESKTOP_KEY) {
            // Anything but exactly WITH, an empty value included, means no desktop.
            project.withDesktop = value == WITH_DESKTOP;
            seenWithDesktop = true;
        }
    }
    // The map runs in ascending index, whatever the order of the lines, and gaps close up: [5] and
    // [2] become applications 1 and 0.
    for (const auto &[index, path] : applications)
        project.applications.emplace_back(path);
    return project;
}

bool WriteProjectFile(const std::filesystem::path &path, const KorrelProject &project)
{
    const std::string text = FormatProject(project);
    return ReplaceFileContents(path, text.data(), text.size());
}

bool ReadProjectFile(const std::filesystem::path &path, KorrelProject &project)
{
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(path, bytes) != FileStart::Read)
        return false;
    // The parsed project holds its own strings, so nothing in it points into bytes after the
    // return.
    project = ParseProject(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    return true;
}
