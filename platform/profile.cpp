// The INI profile of a program, read and rewritten as lines of text.
#include "platform/profile.h"

#include "platform/readfile.h"
#include "platform/replacefile.h"
#include "platform/userdirs.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Handles the INI file as a vector of lines, so a write replaces or adds one entry and carries the
// other lines over. Reads and writes take the same path: load the bytes, split them, then let Find
// turn section and key into line indexes, which hold only until a line is inserted. The integer
// methods go through the string ones. Nothing is cached between calls; the object keeps just the
// program name.
constexpr std::string_view kBlanks = " \t";

// The result is a view into text, so the caller keeps that alive; all blanks give an empty view.
std::string_view Trim(std::string_view text)
{
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // Sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

enum class FileRead { Missing, Read, Failed };

FileRead ReadProfileFile(const std::filesystem::path &path, std::string &text)
{
    text.clear();
    std::vector<uint8_t> bytes;
    switch (ReadWholeFile(path, bytes)) {
    case FileStart::Read:
        text.assign(bytes.begin(), bytes.end());
        return FileRead::Read;
    case FileStart::NotOpened:
        // Missing is kept apart from Failed because a write may start a new file, but must not
        // replace one it could not read. errno is tested before another call can change it.
        if (errno == ENOENT)
            return FileRead::Missing;
        return FileRead::Failed;
    default:
        return FileRead::Failed;
    }
}

// Lines without their ends; a file written on Windows has CR LF.
Lines SplitLines(const std::string &text)
{
    Lines lines;
    size_t start = 0;
    // A final line break adds no empty line: "a\n" gives one line, "a\n\nb" three.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The name of a section header line, or false when the line is none.
bool SectionHeader(std::string_view line, std::string_view &name)
{
    line = Trim(line);
    size_t close = line.find(']');
    if (line.empty() || line.front() != '[' || close == std::string_view::npos)
        return false;
    // The name ends at the first ']' and keeps its inner blanks, so "[ A ]" does not match section
    // "A".
    name = line.substr(1, close - 1);
    return true;
}

// The key and value of an entry line, or false when the line is none.
bool Entry(std::string_view line, std::string_view &key, std::string_view &value)
{
    std::string_view trimmed = Trim(line);
    // The first '=' divides the line: "a=b=c" is key "a" with value "b=c".
    size_t equals = trimmed.find('=');
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[' || equals == std::string_view::npos)
        return false;
    key = Trim(trimmed.substr(0, equals));
    value = Trim(trimmed.substr(equals + 1));
    return true;
}

bool Quoted(std::string_view value)
{
    // The size test keeps a lone quote from counting as both ends.
    return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

// Where a key is: its section's header line, the key's line, and the end of
// the section (the next header or the end of the file). npos where missing.
struct Place {
    size_t section = std::string::npos;
    size_t key = std::string::npos;
    size_t sectionEnd = std::string::npos;
};

// The first matching section and its first matching key win. For "[A]", "x=1", "", "[B]", looking
// up x in A gives section 0, key 1, sectionEnd 3.
Place Find(const Lines &lines, std::string_view section, std::string_view key)
{
    Place place;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (SectionHeader(lines[i], name)) {
            // Tested before the name, so a second header of the same name also ends the section.
            if (place.section != std::string::npos) {
                place.sectionEnd = i;
                return place;
            }
            if (SameName(name, section))
                place.section = i;
            continue;
        }
        std::string_view entryKey, value;
        if (place.section != std::string::npos && place.key == std::string::npos && Entry(lines[i], entryKey, value) &&
            SameName(entryKey, key))
            place.key = i;
    }
    if (place.section != std::string::npos)
        place.sectionEnd = lines.size();
    return place;
}

bool HasLineBreakOrNul(std::string_view text)
{
    // The explicit length 3 keeps the NUL in the set; without it the view would stop before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool StorableNames(std::string_view section, std::string_view key)
{
    // Refuses names that SectionHeader or Entry would read back differently, such as key "a=b",
    // which would return as "a".
    if (section.empty() || section.find(']') != std::string_view::npos || HasLineBreakOrNul(section))
        return false;
    return !key.empty() && key.find('=') == std::string_view::npos && Trim(key) == key && key.front() != '[' &&
           key.front() != ';' && !HasLineBreakOrNul(key);
}

} // namespace

Profile::Profile(std::string program) : m_program(std::move(program)) {}

std::filesystem::path Profile::FilePath() const
{
    return ConfigHome() / "zelkor" / (m_program + ".INI");
}

std::string Profile::ReadString(std::string_view section, std::string_view key, std::string_view byDefault) const
{
    std::string text;
    if (ReadProfileFile(FilePath(), text) != FileRead::Read)
        return std::string(byDefault);
    Lines lines = SplitLines(text);
    Place place = Find(lines, section, key);
    if (place.key == std::string::npos)
        return std::string(byDefault);
    std::string_view entryKey, value;
    // Find accepted this line through Entry already, so the result needs no check. An entry with
    // nothing after '=' gives an empty string, not the default.
    Entry(lines[place.key], entryKey, value);
    if (Quoted(value))
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

int Profile::ReadInt(std::string_view section, std::string_view key, int byDefault) const
{
    std::string text = ReadString(section, key, {});
    std::string_view digits = Trim(text);
    int number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole text must be used up: "12px", "+5" and 3000000000 all give the default.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return byDefault;
    return number;
}

bool Profile::WriteString(std::string_view section, std::string_view key, std::string_view value) const
{
    if (!StorableNames(section, key) || HasLineBreakOrNul(value))
        return false;
    std::filesystem::path path = FilePath();
    std::string text;
    if (ReadProfileFile(path, text) == FileRead::Failed)
        return false;
    Lines lines = SplitLines(text);

    std::string entry = std::string(key) + '=';
    // Entry trims values and ReadString strips one pair of quotes, so both kinds need an outer
    // pair: "a" with its quotes is stored as ""a"".
    if (Trim(value) != value || Quoted(value))
        entry += '"' + std::string(value) + '"';
    else
        entry += value;

    Place place = Find(lines, section, key);
    if (place.key != std::string::npos) {
        lines[place.key] = entry;
    } else if (place.section != std::string::npos) {
        // After the section's last entry, before the blank lines that part
        // it from the next one.
        size_t at = place.sectionEnd;
        // With "[A]", "x=1", "", "[B]", at moves from 3 to 2, so the blank line stays before
        // "[B]". The bound keeps the entry below its header.
        while (at > place.section + 1 && Trim(lines[at - 1]).empty())
            --at;
        lines.insert(lines.begin() + std::ptrdiff_t(at), entry);
    } else {
        if (!lines.empty() && !Trim(lines.back()).empty())
            lines.emplace_back();
        lines.push_back('[' + std::string(section) + ']');
        lines.push_back(entry);
    }

    std::string rewritten;
    // Each line gets a plain LF, even where the file had CR LF or no final line break.
    for (const std::string &line : lines)
        rewritten += line + '\n';
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // An existing folder sets no error, so error is tested and not the returned bool.
    if (error)
        return false;
    return ReplaceFileContents(path, rewritten.data(), rewritten.size());
}

bool Profile::WriteInt(std::string_view section, std::string_view key, int value) const
{
    return WriteString(section, key, std::to_string(value));
}
