/*
 * Builds a two-colour Windows BMP in memory from rows of characters: 62 bytes of headers and
 * palette, then the padded pixel rows; BlankBmp takes the same path with rows of dots.
 */
#include "sdk/build/builder/tests/bmpwriter.h"

#include "platform/byteorder.h"

std::vector<uint8_t> OneBitBmp(const std::vector<std::string> &rows, bool blackFirst)
{
    const uint32_t width = rows.empty() ? 0 : uint32_t(rows[0].size());
    const uint32_t height = uint32_t(rows.size());
    // Stored rows are padded to 4 bytes: 16 pixels take 4 bytes, 33 take 8.
    const uint32_t stride = (width + 31) / 32 * 4;
    const uint32_t pixels = 14 + 40 + 8;
    std::vector<uint8_t> bmp(pixels + stride * height, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLE32(&bmp[2], uint32_t(bmp.size()));
    PutLE32(&bmp[10], pixels);
    PutLE32(&bmp[14], 40);
    PutLE32(&bmp[18], width);
    PutLE32(&bmp[22], height);
    PutLE16(&bmp[26], 1); // planes
    PutLE16(&bmp[28], 1); // bits a pixel
    PutLE32(&bmp[34], stride * height);
    PutLE32(&bmp[46], 2); // colours used
    const uint8_t black[4] = {0, 0, 0, 0}, white[4] = {0xFF, 0xFF, 0xFF, 0};
    for (int i = 0; i < 4; ++i) {
        bmp[54 + i] = blackFirst ? black[i] : white[i];
        bmp[58 + i] = blackFirst ? white[i] : black[i];
    }
    // Stored bottom row first, leftmost pixel in the top bit.
    for (uint32_t row = 0; row < height; ++row) {
        uint8_t *stored = &bmp[pixels + (height - 1 - row) * stride];
        for (uint32_t x = 0; x < width; ++x) {
            // The bit is the palette index: a black pixel gives 1 when white comes first, and true
            // != true, so 0, when black does.
            const bool bit = (rows[row][x] == '#') != blackFirst;
            if (bit)
                stored[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return bmp;
}

std::vector<uint8_t> BlankBmp(int width, int height)
{
    return OneBitBmp(std::vector<std::string>(height, std::string(width, '.')), false);
}
