/*
 * Converts texts between LF and CR LF line ends, building a new string and swapping it in, and
 * finds the first line of a text.
 */
#include "Pim/Data/LineEnds.h"

#include <algorithm>

void CRLFToLF(std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    text.swap(out);
}

void LFToCRLF(std::string &text)
{
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    text.swap(out);
}

std::string_view FirstLine(std::string_view text)
{
    const size_t lf = text.find('\n');
    if (lf == std::string_view::npos)
        return text;
    // Without a CR, find gives npos and min keeps lf. In "a\r\nb" the CR at 1 wins over the LF at
    // 2.
    return text.substr(0, std::min(lf, text.find('\r')));
}
