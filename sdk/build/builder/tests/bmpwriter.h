// 1-bit Windows BMP files for icon tests.
#ifndef SDK_BUILD_BUILDER_TESTS_BMPWRITER_H
#define SDK_BUILD_BUILDER_TESTS_BMPWRITER_H

#include <cstdint>
#include <string>
#include <vector>

// A 1-bit BMP of rows.size() rows (top row first), each as wide as the
// first; '#' is a black pixel, anything else white. With blackFirst the
// palette lists black first, so black pixels are stored as 0 bits;
// otherwise white comes first and black pixels are 1 bits.
std::vector<uint8_t> OneBitBmp(const std::vector<std::string> &rows, bool blackFirst);

// An all-white 1-bit BMP of the given size.
std::vector<uint8_t> BlankBmp(int width, int height);

#endif
