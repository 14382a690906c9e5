/*
 * Adds up one font's width-table entries for a text; the unsigned cast keeps bytes from 0x80 up
 * from indexing below zero.
 */
#include "sdk/convert/glyphor/MeasureString.h"

#include "sdk/convert/glyphor/FontWidthTable.h"

std::optional<StringMeasure> MeasureString(std::string_view bytes, int font)
{
    if (font < 0 || font >= FONT_COUNT)
        return std::nullopt;
    StringMeasure measure;
    for (char byte : bytes)
        measure.pixels += FontWidthTable[font][static_cast<unsigned char>(byte)];
    measure.bytes = bytes.size();
    return measure;
}
