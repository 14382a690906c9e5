// The blocks of an XMODEM transfer as they go on the line: header byte (SOH
// for 128 data bytes, STX for 1024), block number, 255 minus the number, the
// data (the last block filled up with 0x1A), then the CRC-16 of the data,
// high byte first, or their 8-bit sum.
#ifndef CLIB_XMODEM_XMODEMBLOCK_H
#define CLIB_XMODEM_XMODEMBLOCK_H

#include <cstddef>
#include <cstdint>

// The bytes of the protocol.
inline constexpr uint8_t XMODEM_SOH = 0x01;
inline constexpr uint8_t XMODEM_STX = 0x02;
inline constexpr uint8_t XMODEM_EOT = 0x04;
inline constexpr uint8_t XMODEM_ACK = 0x06;
inline constexpr uint8_t XMODEM_NAK = 0x15;
inline constexpr uint8_t XMODEM_CAN = 0x18;
inline constexpr uint8_t XMODEM_CRC_START = 'C';
inline constexpr uint8_t XMODEM_KEEP_ALIVE = '!';
inline constexpr uint8_t XMODEM_PADDING = 0x1A;

// The largest block on the line: STX, number, complement, 1024 bytes, CRC.
inline constexpr size_t XMODEM_BLOCK_MAX = 3 + 1024 + 2;

// The XMODEM CRC: polynomial 0x1021, initial value 0, most significant bit
// first, no final inversion.
uint16_t XmodemCrc16(const uint8_t *data, size_t length);

// The arithmetic sum of the bytes, modulo 256.
uint8_t XmodemSum8(const uint8_t *data, size_t length);

// Builds block number of blockSize (128 or 1024) data bytes into out (at
// least XMODEM_BLOCK_MAX bytes) from available bytes of data, filling up with
// XMODEM_PADDING, and ends it with the CRC-16 when crc, else the sum. Returns its
// length on the line: 133 or 1029 with the CRC, 132 or 1028 with the sum.
size_t XmodemBuildBlock(uint8_t *out, uint8_t number, const uint8_t *data, size_t available, size_t blockSize,
                        bool crc);

// Ends a block built above with the other check; returns its new length.
size_t XmodemSetCheck(uint8_t *block, size_t blockSize, bool crc);

#endif
