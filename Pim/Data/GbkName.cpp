/*
 * Cuts and stores code page 936 text in fields of fixed size, scanning from the start because a
 * character's second byte can also look like a lead byte.
 */
#include "Pim/Data/GbkName.h"

#include <algorithm>
#include <cstring>

static bool IsLeadByte(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

size_t Cp936FitLength(std::string_view text, size_t maxBytes)
{
    size_t end = 0;
    while (end < text.size()) {
        size_t width = IsLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        // With maxBytes 4, one letter and two double-byte characters end at 1, 3 and 5, so the
        // result is 3.
        if (end + width > text.size() || end + width > maxBytes)
            break;
        end += width;
    }
    return end;
}

void StoreCp936Name(char *field, size_t fieldSize, std::string_view text)
{
    if (fieldSize == 0)
        return;
    text = text.substr(0, text.find('\0'));
    size_t length = Cp936FitLength(text, fieldSize - 1);
    std::memset(field, 0, fieldSize);
    // copy_n, not memcpy: an empty view may have no buffer at all.
    std::copy_n(text.data(), length, field);
}

std::string_view FieldText(const char *field, size_t fieldSize)
{
    const void *nul = std::memchr(field, '\0', fieldSize);
    return std::string_view(field, nul ? static_cast<const char *>(nul) - field : fieldSize);
}
