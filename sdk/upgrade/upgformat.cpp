/*
 * Reads and writes the few header fields an upgrade image needs, builds the pool header, and
 * relocates and swaps executables for the pool. Relocation runs in two passes: a shared helper
 * decodes the table into checked file offsets, and only when all of them fit are words rewritten.
 * Relocation works on logical byte order, so swapping has to follow it.
 */
#include "sdk/upgrade/upgformat.h"

#include "platform/byteorder.h"
#include "sdk/build/builder/zlkformat.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace {

int HexDigit(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool IsUpgradeImage(const uint8_t *file, size_t length)
{
    // Has to come first: the comparisons below read up to byte 210.
    if (length < UPG_SMALLEST_IMAGE)
        return false;
    if (std::memcmp(file + UPG_MAKER_OFFSET, UPG_MAKER_TEXT, UPG_MAKER_SIZE) != 0)
        return false;
    const uint8_t *kind = file + UPG_KIND_OFFSET;
    return std::memcmp(kind, UPG_KIND_OFW, UPG_KIND_SIZE) == 0 || std::memcmp(kind, UPG_KIND_BFW, UPG_KIND_SIZE) == 0;
}

// The field's size is not consulted; the field must have room for nine bytes, eight digits and the
// zero.
void WriteHexField(uint8_t header[UPG_HEADER_SIZE], UpgHexField field, uint32_t value)
{
    // to_chars writes lower-case digits without leading zeros; eight at most.
    char *out = reinterpret_cast<char *>(header + field.offset);
    *std::to_chars(out, out + 8, value, 16).ptr = 0;
}

uint32_t ReadHexField(const uint8_t header[UPG_HEADER_SIZE], UpgHexField field)
{
    const uint8_t *text = header + field.offset;
    uint32_t at = 0;
    while (at < field.size && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    // Without a digit after it the prefix stays, and the loop below reads its 0 and stops at the
    // x.
    if (at + 2 < field.size && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        HexDigit(text[at + 2]) >= 0)
        at += 2;
    // 64 bits wide, so a ninth significant digit shows as a value above UINT32_MAX instead of
    // wrapping.
    uint64_t value = 0;
    for (; at < field.size && HexDigit(text[at]) >= 0; ++at) {
        value = value * 16 + uint64_t(HexDigit(text[at]));
        if (value > UINT32_MAX)
            return UINT32_MAX;
    }
    return uint32_t(value);
}

PoolHeaderBytes MakePoolHeader(bool replaceDesktop)
{
    PoolHeaderBytes bytes{};
    // Both sizes include the terminator, so the name fills bytes 0 to 7 and the version 8 to 11,
    // right up to the flag at 12.
    std::memcpy(bytes.data(), POOL_NAME, sizeof POOL_NAME);
    std::memcpy(bytes.data() + sizeof POOL_NAME, POOL_VERSION, sizeof POOL_VERSION);
    PutBE16(bytes.data() + POOL_REPLACE_DESKTOP_OFFSET, replaceDesktop ? POOL_REPLACE_DESKTOP : 0);
    return bytes;
}

PoolHeaderBytes StoredPoolHeader(bool replaceDesktop)
{
    PoolHeaderBytes bytes = MakePoolHeader(replaceDesktop);
    SwapHalfwords(bytes.data(), bytes.size());
    return bytes;
}

void WritePoolFields(uint8_t header[UPG_HEADER_SIZE], uint32_t osSize, uint32_t poolLength)
{
    WriteHexField(header, UPG_ADDRESS_FIELD, PoolHeaderAddress(osSize));
    // osSize must be at least 1024, or the unsigned subtraction wraps. An OS image of 1536 bytes
    // with 881 bytes of executables gives 512 + 32 + 881 = 1425, written as 591.
    WriteHexField(header, UPG_LENGTH_FIELD, osSize - UPG_HEADER_SIZE + POOL_HEADER_SIZE + poolLength);
}

namespace {

// The file offsets of the words the table moves, every one checked.
RelocationFault RelocatedWords(const uint8_t *executable, size_t length, std::vector<uint64_t> &words,
                               size_t *fault)
{
    ZLKHeader header;
    if (!ZLKDecodeHeader(executable, length, header))
        return RelocationFault::NoHeader;
    // Kept in 64 bits so that adding a 32-bit entry cannot wrap back into the file.
    const uint64_t crt0 = header.areas[ZLK_CRT0].offset;
    const ZLKArea table = header.areas[ZLK_RELOCTEXT];
    if (uint64_t(table.offset) + table.length > length)
        return RelocationFault::TableOutside;
    size_t count = table.length / 4;
    // Format "1.0" tables end with an entry that is not to be applied.
    if (header.format.compare(0, 3, "1.0") == 0 && count > 0)
        --count;

    words.resize(count);
    for (size_t i = 0; i < count; ++i) {
        words[i] = crt0 + GetBE32(executable + table.offset + 4 * i);
        // The whole word must fit: in a file of 440 bytes the last valid offset is 436.
        if (words[i] + 4 > length) {
            if (fault)
                *fault = i;
            return RelocationFault::WordOutside;
        }
    }
    return RelocationFault::None;
}

} // namespace

RelocationFault CheckRelocations(const uint8_t *executable, size_t length, size_t *entry)
{
    std::vector<uint64_t> words;
    return RelocatedWords(executable, length, words, entry);
}

bool RelocateExecutable(uint8_t *executable, size_t length, uint32_t romAddress)
{
    // Every word is checked before the first one changes.
    std::vector<uint64_t> words;
    if (RelocatedWords(executable, length, words, nullptr) != RelocationFault::None)
        return false;
    const uint32_t crt0 = GetBE32(executable + ZLKAreaOffsetField(ZLK_CRT0));
    for (uint64_t at : words) {
        // Read afresh for each entry, so a word named twice is not moved again once its top byte
        // is no longer 0x10.
        uint32_t word = GetBE32(executable + at);
        if (word >> 24 == ZLK_LINK_BASE >> 24)
            PutBE32(executable + at, word - ZLK_LINK_BASE + crt0 + romAddress);
    }
    return true;
}

void SwapHalfwords(uint8_t *bytes, size_t length)
{
    // Written as i + 1 < length because length - 1 would wrap for an empty buffer.
    for (size_t i = 0; i + 1 < length; i += 2) {
        uint8_t first = bytes[i];
        bytes[i] = bytes[i + 1];
        bytes[i + 1] = first;
    }
}
