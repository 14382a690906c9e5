// The handheld's five built-in fonts: their names in the order the handheld
// numbers them, and the advance width in pixels of each byte value in each.
#ifndef SDK_CONVERT_GLYPHOR_FONTWIDTHTABLE_H
#define SDK_CONVERT_GLYPHOR_FONTWIDTHTABLE_H

#include <cstdint>

constexpr int FONT_COUNT = 5;

// "Small", "Small Bold", "Middle", "Middle Bold", "Large".
extern const char *const FontNames[FONT_COUNT];

// Entry b of table f: the width of the character with byte value b in font
// f, 1 to 9 pixels. See FontWidthTable.cpp for which entries are exact.
extern const uint8_t FontWidthTable[FONT_COUNT][256];

#endif
