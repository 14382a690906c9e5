// Names kept in fixed-size, NUL-padded fields of the settings files, in code
// page 936: a byte 0x81 to 0xFE starts a two-byte character. A name is cut
// only between characters, never inside one.
#ifndef PIM_DATA_GBKNAME_H
#define PIM_DATA_GBKNAME_H

#include <cstddef>
#include <string_view>

// Length of the longest start of text, at most maxBytes long, that ends on a
// character boundary. A lead byte with no byte after it counts as half a
// character and is left out.
size_t Cp936FitLength(std::string_view text, size_t maxBytes);

// Stores text (up to its first NUL) in a field of fieldSize bytes: cut to at
// most fieldSize - 1 bytes on a character boundary, NUL-terminated, the rest
// of the field zero.
void StoreCp936Name(char *field, size_t fieldSize, std::string_view text);

// The text of a NUL-padded field: up to its first NUL, or the whole field
// when a damaged file left no NUL in it.
std::string_view FieldText(const char *field, size_t fieldSize);

#endif
