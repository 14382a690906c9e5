// ConvertMonoIcon: a 1-bit Windows BMP file to the handheld's ZLKMonoIcon
// (2 bits a pixel, top row first). Any size from 1 x 1 to 32 x 32 is taken.
#ifndef SDK_BUILD_BUILDER_MONOICON_H
#define SDK_BUILD_BUILDER_MONOICON_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The builder reads no more of an icon file than this.
inline constexpr size_t ICON_FILE_LIMIT = 32000;

// Converts the bytes read from a BMP file. False, with icon left empty, when
// they are not a 1-bit BMP of 1 to 32 pixels either way whose palette and
// pixel rows lie inside them.
bool ConvertMonoIcon(const std::vector<uint8_t> &bmp, std::vector<uint8_t> &icon);

#endif
