/*
 * Converts text between the store's UTF-8 files and the model's code page 936, line ends included,
 * and cuts file text into lines.
 */
#include "outlook/model/StoredText.h"

#include "Pim/Data/LineEnds.h"
#include "platform/codepage.h"

#include <algorithm>

namespace Outlook {

std::string ModelText(std::string_view fileText)
{
    return Utf8ToCp936(fileText).bytes;
}

std::string FileText(std::string_view modelText)
{
    std::string text = Cp936ToUtf8Lossy(modelText);
    // Pairs go first: replacing lone CRs before them would turn one CR LF into two line feeds.
    CRLFToLF(text);
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

std::string ModelBody(std::string_view fileText)
{
    std::string text = ModelText(fileText);
    LFToCRLF(text);
    return text;
}

std::vector<std::string_view> TextLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    // "a\nb\n" gives two lines; a final line feed adds no empty one.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

} // namespace Outlook
