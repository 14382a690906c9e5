// Text lines of a file.
#include "sdk/build/vudur/TextLines.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

bool ReadTextLines(const std::filesystem::path &path, std::vector<std::string> &lines, std::size_t maxLines)
{
    lines.clear();
    // The deleter closes the file on every return.
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rbe"), &std::fclose);
    if (!file)
        return false;
    char *buffer = nullptr;
    std::size_t capacity = 0;
    ssize_t length;
    // The count is tested first, so no line beyond the limit is read. getline gives -1 both at the
    // end and on an error; ferror tells them apart below.
    while (lines.size() < maxLines && (length = getline(&buffer, &capacity, file.get())) >= 0) {
        std::string_view line(buffer, std::size_t(length));
        // LF goes before CR, since a Windows line ends in both. A last line without LF is kept.
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
    }
    std::free(buffer);
    // A folder opens, then fails its first read.
    if (std::ferror(file.get())) {
        lines.clear();
        return false;
    }
    return true;
}

std::string TextBetweenQuotes(std::string_view line)
{
    std::size_t first = line.find('"');
    std::size_t last = line.rfind('"');
    // With a single quote both searches find the same place.
    if (first == std::string_view::npos || last == first)
        return {};
    return std::string(line.substr(first + 1, last - first - 1));
}
