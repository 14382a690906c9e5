// The width of a text on the handheld's display: the sum of the width-table
// entries of its bytes in one font. The bytes are the handheld's code page
// 936 text, so a double-byte character counts as its two bytes, each with
// its own entry; nothing is added between characters.
#ifndef SDK_CONVERT_GLYPHOR_MEASURESTRING_H
#define SDK_CONVERT_GLYPHOR_MEASURESTRING_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct StringMeasure {
    uint64_t pixels = 0;
    size_t bytes = 0;
};

// Nothing when font is not one of the FONT_COUNT fonts (none chosen).
std::optional<StringMeasure> MeasureString(std::string_view bytes, int font);

#endif
