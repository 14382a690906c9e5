/*
 * Fills a caller's buffer with one block ready for the line and computes the two checks that can
 * end it. XmodemBuildBlock lays down header, number and data, then leaves the check to
 * XmodemSetCheck, which reads the data back out of the block itself. A block already built can
 * therefore change its check without the source data.
 */
#include "clib/xmodem/xmodemblock.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// One table, built once: a send of a megabyte checks it a byte at a time.
const std::array<uint16_t, 256> &CrcTable()
{
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            uint16_t crc = static_cast<uint16_t>(byte << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
            t[byte] = crc;
        }
        return t;
    }();
    return table;
}

} // namespace

uint16_t XmodemCrc16(const uint8_t *data, size_t length)
{
    const auto &table = CrcTable();
    uint16_t crc = 0;
    // The top byte of crc, combined with the data byte, picks the entry: from 0, the byte 0x01
    // picks table[1], which is 0x1021.
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

uint8_t XmodemSum8(const uint8_t *data, size_t length)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    return sum;
}

size_t XmodemSetCheck(uint8_t *block, size_t blockSize, bool crc)
{
    uint8_t *check = block + 3 + blockSize;
    if (!crc) {
        check[0] = XmodemSum8(block + 3, blockSize);
        return 3 + blockSize + 1;
    }
    uint16_t value = XmodemCrc16(block + 3, blockSize);
    check[0] = static_cast<uint8_t>(value >> 8);
    check[1] = static_cast<uint8_t>(value);
    return 3 + blockSize + 2;
}

size_t XmodemBuildBlock(uint8_t *out, uint8_t number, const uint8_t *data, size_t available, size_t blockSize,
                        bool crc)
{
    out[0] = blockSize == 1024 ? XMODEM_STX : XMODEM_SOH;
    out[1] = number;
    out[2] = static_cast<uint8_t>(255 - number);
    size_t taken = std::min(available, blockSize);
    if (taken > 0)
        std::memcpy(out + 3, data, taken);
    // The check covers the padding, so this must come first: 100 bytes in a block of 128 get 28
    // padding bytes.
    std::memset(out + 3 + taken, XMODEM_PADDING, blockSize - taken);
    return XmodemSetCheck(out, blockSize, crc);
}
