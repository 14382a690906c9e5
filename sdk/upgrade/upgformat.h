// The upgrade image (.upg): a 1024-byte UpgHeader, the operating system's
// body, and, in an image with a pool, a 32-byte PoolHeader followed by the
// pool's executables back to back, each relocated for its ROM address and
// stored with the two bytes of every 16-bit word exchanged.
//
// The header is plain bytes: a maker text, two hexadecimal text fields (the
// ROM address at 176, the number of bytes after the header at 192) and a
// three-letter kind. Every other header byte is the OS build's and is carried
// over as it is. The byte at file offset 1024 + k lies at ROM address
// 0x1C020000 + k.
//
// Plain functions, no state, no Qt; safe on any thread. Readers never look
// outside the length they are given.
#ifndef SDK_UPGRADE_UPGFORMAT_H
#define SDK_UPGRADE_UPGFORMAT_H

#include <array>
#include <cstddef>
#include <cstdint>

// ---- UpgHeader -------------------------------------------------------------

inline constexpr uint32_t UPG_HEADER_SIZE = 1024;

inline constexpr char UPG_MAKER_TEXT[] = "Zelkor Data System Inc.";
inline constexpr uint32_t UPG_MAKER_OFFSET = 0;
inline constexpr uint32_t UPG_MAKER_SIZE = sizeof UPG_MAKER_TEXT - 1; // 23, no terminator

// A hexadecimal text field: the digits, a zero byte, then whatever the OS
// build left there, up to the next field.
struct UpgHexField {
    uint32_t offset;
    uint32_t size;
};
inline constexpr UpgHexField UPG_ADDRESS_FIELD{176, 16};
inline constexpr UpgHexField UPG_LENGTH_FIELD{192, 16};

inline constexpr uint32_t UPG_KIND_OFFSET = 208;
inline constexpr uint32_t UPG_KIND_SIZE = 3;
inline constexpr char UPG_KIND_OFW[] = "OFW"; // an OS image, the builder's input
inline constexpr char UPG_KIND_BFW[] = "BFW";

// Shorter than this, a file cannot hold the maker text and the kind.
inline constexpr uint32_t UPG_SMALLEST_IMAGE = UPG_KIND_OFFSET + UPG_KIND_SIZE; // 211

// True when the maker text and the kind ("OFW" or "BFW", upper case) are
// there; nothing else is checked.
bool IsUpgradeImage(const uint8_t *file, size_t length);

// Writes value as lower-case hexadecimal digits without leading zeros ("0"
// for zero) and one zero byte; the field's bytes after that zero byte stay.
void WriteHexField(uint8_t header[UPG_HEADER_SIZE], UpgHexField field, uint32_t value);

// Reads a field: leading blanks skipped, an optional "0x" or "0X", digits of
// either case up to the first other byte or the end of the field. No digits
// read as 0; a value beyond 32 bits reads as 0xFFFFFFFF.
uint32_t ReadHexField(const uint8_t header[UPG_HEADER_SIZE], UpgHexField field);

// ---- ROM addresses -----------------------------------------------------------

// Where the OS body starts in ROM; an OS image as built holds this address
// in its field at 176, and only such an image gets a pool.
inline constexpr uint32_t UPG_ROM_BASE = 0x1C020000;

// The ROM address of a byte of the file (at or after the header).
constexpr uint32_t UpgRomAddress(uint32_t fileOffset) { return UPG_ROM_BASE + (fileOffset - UPG_HEADER_SIZE); }

// ---- PoolHeader --------------------------------------------------------------

inline constexpr uint32_t POOL_HEADER_SIZE = 32;
inline constexpr char POOL_NAME[] = "ZLKPOOL";  // at 0, with its zero byte
inline constexpr char POOL_VERSION[] = "1.0";   // at 8, with its zero byte
inline constexpr uint32_t POOL_REPLACE_DESKTOP_OFFSET = 12;
// The first executable of the pool replaces the handheld's desktop.
inline constexpr uint16_t POOL_REPLACE_DESKTOP = 0x0101;

using PoolHeaderBytes = std::array<uint8_t, POOL_HEADER_SIZE>;

// The PoolHeader in its logical form.
PoolHeaderBytes MakePoolHeader(bool replaceDesktop);
// As it is stored in the file: the logical form with its halfwords swapped.
PoolHeaderBytes StoredPoolHeader(bool replaceDesktop);

// An OS image of osSize bytes (header included) gets its pool after it.
constexpr uint32_t PoolHeaderAddress(uint32_t osSize) { return UpgRomAddress(osSize); }
constexpr uint32_t FirstPoolExecutableAddress(uint32_t osSize) { return PoolHeaderAddress(osSize) + POOL_HEADER_SIZE; }

// Rewrites the two text fields of an OS image's header for a pool of
// poolLength bytes of executables: 176 the PoolHeader's ROM address, 192 the
// bytes after the header (OS body, PoolHeader and pool).
void WritePoolFields(uint8_t header[UPG_HEADER_SIZE], uint32_t osSize, uint32_t poolLength);

// ---- Executables in the pool -------------------------------------------------

// What keeps an executable's text relocation table from being applied.
enum class RelocationFault {
    None,
    NoHeader,      // shorter than its ZLKHeader
    TableOutside,  // the RelocText table runs past the end of the file
    WordOutside,   // an entry names a word that lies outside the file
};
// The first fault RelocateExecutable would meet; entry is set to the index
// of the entry at fault for WordOutside.
RelocationFault CheckRelocations(const uint8_t *executable, size_t length, size_t *entry = nullptr);

// Applies an executable's text relocation table for the ROM address of its
// first byte: each entry names, from the start of Crt0, a big-endian word
// that is moved from the link base 0x10000000 to the ROM when its top byte
// is 0x10; other words stay. An executable of format "1.0" leaves its last
// entry out. The data relocation table is not applied.
// False, with nothing changed, when CheckRelocations finds a fault.
bool RelocateExecutable(uint8_t *executable, size_t length, uint32_t romAddress);

// Exchanges the two bytes of every 16-bit word from the first byte on; the
// last byte of an odd length stays where it is.
void SwapHalfwords(uint8_t *bytes, size_t length);

#endif
