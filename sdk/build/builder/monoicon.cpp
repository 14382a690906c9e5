#include "sdk/build/builder/monoicon.h"

#include "platform/byteorder.h"
#include "sdk/build/builder/zlkformat.h"

namespace {

// BMP fields, little-endian; only the low byte of width, height and bit
// count is looked at.
constexpr size_t kPixelOffsetField = 10; // u32
constexpr size_t kWidthField = 18;
constexpr size_t kHeightField = 22;
constexpr size_t kBitCountField = 28;
constexpr size_t kPaletteField = 54;     // first entry, 4 bytes
constexpr size_t kHeaderEnd = kPaletteField + 4;

// Nibble bits abcd become aabbccdd: one 1-bit pixel to one 2-bit pixel.
uint8_t DoubleBits(uint8_t nibble)
{
    uint8_t doubled = 0;
    for (int bit = 0; bit < 4; ++bit) {
        if (nibble & (1 << bit))
            doubled |= uint8_t(3 << (2 * bit));
    }
    return doubled;
}

} // namespace

bool ConvertMonoIcon(const std::vector<uint8_t> &bmp, std::vector<uint8_t> &icon)
{
    icon.clear();
    if (bmp.size() < kHeaderEnd || bmp[0] != 'B' || bmp[1] != 'M' || bmp[kBitCountField] != 1)
        return false;
    const uint8_t width = bmp[kWidthField], height = bmp[kHeightField];
    if (width < 1 || width > ZLK_MONOICON_LARGEST || height < 1 || height > ZLK_MONOICON_LARGEST)
        return false;
    // Stored rows are padded to 4 bytes and lie bottom row first.
    const size_t storedRow = (width + 31) / 32 * 4;
    const uint64_t pixels = GetLE32(&bmp[kPixelOffsetField]);
    if (pixels + uint64_t(height) * storedRow > bmp.size())
        return false;
    // A first palette colour of black means a 0 bit is the drawn colour.
    const bool invert = GetLE32(&bmp[kPaletteField]) == 0;

    icon.resize(ZLKMonoIconSize(width, height));
    ZLKEncodeMonoIconHeader(width, height, icon.data());
    uint8_t *out = icon.data() + ZLK_MONOICON_HEADER_SIZE;
    for (int row = height - 1; row >= 0; --row) {
        const uint8_t *in = &bmp[pixels + size_t(row) * storedRow];
        for (size_t i = 0; i < ZLKMonoIconRowBytes(width) / 2; ++i) {
            const uint8_t byte = invert ? uint8_t(~in[i]) : in[i];
            *out++ = DoubleBits(byte >> 4);
            *out++ = DoubleBits(byte & 0xF);
        }
    }
    return true;
}
