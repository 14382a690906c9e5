/*
 * Encodes and decodes the parts of an executable, and lists byte arrays as C text. For building,
 * ZLKCrt0Size finds where the start-up code ends, ZLKComputeLayout turns the sizes into area
 * offsets and a file length, and ZLKEncodeHeader stores these, so the calls go in that order. For
 * reading, ZLKDecodeHeader comes first; ZLKAreasInside then checks its areas against the file, and
 * ZLKReadResources walks the resource list from a given offset. Numbers are stored big-endian, and
 * no call leaves state behind for the next.
 */
#include "sdk/build/builder/zlkformat.h"

#include "platform/byteorder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Every text field of the header with its place in the host form.
struct TextFieldMember {
    ZLKTextField field;
    std::string ZLKHeader::*member;
};

// Encoder and decoder both loop over this table, so a text field missing here would be neither
// written nor read.
const TextFieldMember kTextFields[] = {
    {ZLK_MAGIC, &ZLKHeader::magic},       {ZLK_FORMAT, &ZLKHeader::format},
    {ZLK_FILENAME, &ZLKHeader::fileName}, {ZLK_APPNAME, &ZLKHeader::appName},
    {ZLK_VERSION, &ZLKHeader::version},   {ZLK_DATE, &ZLKHeader::date},
    {ZLK_COMMENT, &ZLKHeader::comment},   {ZLK_CPU, &ZLKHeader::cpu},
    {ZLK_GROUP, &ZLKHeader::group},       {ZLK_LANGUAGE, &ZLKHeader::language},
};

// The end entry is not listed in these orders; ZLKEmptyResLength adds it.
const ZLKResourceType kOrder20[] = {ZLK_RES_SMALLICON, ZLK_RES_LARGEICON, ZLK_RES_SMALLCICON,
                                     ZLK_RES_LARGECICON};
const ZLKResourceType kOrder11[] = {ZLK_RES_SMALLICON, ZLK_RES_LARGEICON};

} // namespace

void ZLKEncodeHeader(const ZLKHeader &header, uint8_t bytes[ZLK_HEADER_SIZE])
{
    // The zeros end each text shorter than its field and fill whatever bytes no field covers.
    std::memset(bytes, 0, ZLK_HEADER_SIZE);
    for (const TextFieldMember &text : kTextFields) {
        const std::string &value = header.*text.member;
        // Text that is too long is cut without an error: "23" in the 2-byte CPU field leaves '2'
        // and a zero byte.
        std::memcpy(bytes + text.field.offset, value.data(), std::min<size_t>(value.size(), text.field.longest()));
    }
    PutBE32(bytes + ZLK_FILE_LENGTH_OFFSET, header.fileLength);
    PutBE16(bytes + ZLK_SCRNWIDTH_OFFSET, header.screenWidth);
    PutBE16(bytes + ZLK_SCRNHEIGHT_OFFSET, header.screenHeight);
    for (int area = 0; area < ZLK_AREA_COUNT; ++area) {
        PutBE32(bytes + ZLKAreaOffsetField(ZLKAreaIndex(area)), header.areas[area].offset);
        PutBE32(bytes + ZLKAreaLengthField(ZLKAreaIndex(area)), header.areas[area].length);
    }
}

bool ZLKDecodeHeader(const uint8_t *file, size_t length, ZLKHeader &header)
{
    // Only the length is checked, and a refusal leaves header untouched. Magic and areas are taken
    // as they stand, so a caller must check them before using the offsets.
    if (length < ZLK_HEADER_SIZE)
        return false;
    for (const TextFieldMember &text : kTextFields) {
        const char *start = reinterpret_cast<const char *>(file + text.field.offset);
        // A text that fills its field has no zero byte, so the search for one stops at the field's
        // size.
        header.*text.member = std::string(start, strnlen(start, text.field.size));
    }
    header.fileLength = GetBE32(file + ZLK_FILE_LENGTH_OFFSET);
    header.screenWidth = GetBE16(file + ZLK_SCRNWIDTH_OFFSET);
    header.screenHeight = GetBE16(file + ZLK_SCRNHEIGHT_OFFSET);
    for (int area = 0; area < ZLK_AREA_COUNT; ++area) {
        header.areas[area].offset = GetBE32(file + ZLKAreaOffsetField(ZLKAreaIndex(area)));
        header.areas[area].length = GetBE32(file + ZLKAreaLengthField(ZLKAreaIndex(area)));
    }
    return true;
}

bool ZLKAreasInside(const ZLKHeader &header, size_t length)
{
    for (const ZLKArea &area : header.areas) {
        // The sum is made in 64 bits, as offset and length from a file can together pass 32. An
        // area that ends exactly at length is inside.
        if (uint64_t(area.offset) + area.length > length)
            return false;
    }
    return true;
}

uint32_t ZLKCrt0Size(const uint8_t *code, uint32_t codeSize)
{
    // sizeof counts the closing zero byte, which is taken off so that the search is for the text
    // alone.
    const size_t markerLength = sizeof ZLK_CRT0_MARKER - 1;
    const uint8_t *end = code + codeSize;
    const uint8_t *found = std::search(code, end, ZLK_CRT0_MARKER, ZLK_CRT0_MARKER + markerLength);
    // Without a marker, or with empty code, all the code is Crt0 and Text becomes empty.
    if (found == end)
        return codeSize;
    // The zero byte after the marker belongs to Crt0, but only a byte that
    // is there: Crt0 never reaches past the code.
    return std::min<uint32_t>(uint32_t(found - code) + markerLength + 1, codeSize);
}

bool ZLKProgramFits(const ZLKSizes &sizes)
{
    return uint64_t(sizes.codeSize) + sizes.dataSize + sizes.bssSize < ZLK_PROGRAM_LIMIT;
}

bool ZLKComputeLayout(const ZLKSizes &sizes, ZLKHeader &header)
{
    const uint64_t relocTextLength = 4ull * sizes.relocTextCount;
    const uint64_t relocDataLength = 4ull * sizes.relocDataCount;
    // The relocation tables follow the bss because the file holds bss as real bytes, at the end of
    // the Data area.
    const uint64_t relocTextOffset = uint64_t(ZLK_HEADER_SIZE) + sizes.codeSize + sizes.dataSize + sizes.bssSize;
    const uint64_t resOffset = relocTextOffset + relocTextLength + relocDataLength;
    // This is checked before the header is touched. Once it passes, every offset below fits in 32
    // bits, since none is greater than the file length.
    if (resOffset + sizes.resLength > UINT32_MAX)
        return false;

    ZLKArea *areas = header.areas;
    areas[ZLK_CRT0] = {ZLK_HEADER_SIZE, sizes.crt0Size};
    // crt0Size must not exceed codeSize, or this length would wrap; ZLKCrt0Size keeps to that.
    areas[ZLK_TEXT] = {ZLK_HEADER_SIZE + sizes.crt0Size, sizes.codeSize - sizes.crt0Size};
    areas[ZLK_DATA] = {ZLK_HEADER_SIZE + sizes.codeSize, sizes.dataSize + sizes.bssSize};
    areas[ZLK_RELOCTEXT] = {uint32_t(relocTextOffset), uint32_t(relocTextLength)};
    areas[ZLK_RELOCDATA] = {uint32_t(relocTextOffset + relocTextLength), uint32_t(relocDataLength)};
    areas[ZLK_RES] = {uint32_t(resOffset), sizes.resLength};
    header.fileLength = uint32_t(resOffset + sizes.resLength);
    return true;
}

std::vector<uint32_t> ZLKTextRelocations(const std::vector<uint32_t> &codeAddresses)
{
    std::vector<uint32_t> entries;
    // Starting at 1 drops the first entry and also covers an empty list. The rest become offsets
    // into the code: 0x10000008 gives 0x08.
    for (size_t i = 1; i < codeAddresses.size(); ++i)
        entries.push_back(codeAddresses[i] - ZLK_LINK_BASE);
    return entries;
}

std::vector<uint8_t> ZLKTableBytes(const std::vector<uint32_t> &entries)
{
    std::vector<uint8_t> bytes(4 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        PutBE32(&bytes[4 * i], entries[i]);
    return bytes;
}

void ZLKEncodeResourceEntry(uint16_t type, uint32_t dataLength, uint8_t bytes[ZLK_RESOURCE_ENTRY_SIZE])
{
    PutBE16(bytes, type);
    PutBE16(bytes + 2, 0);
    PutBE32(bytes + 4, dataLength);
}

bool ZLKReadResources(const uint8_t *file, size_t length, uint32_t resOffset,
                      std::vector<ZLKResourceEntry> &entries)
{
    entries.clear();
    // The position is kept in 64 bits so that adding an entry's size to an offset near UINT32_MAX
    // cannot wrap.
    uint64_t at = resOffset;
    for (;;) {
        // The end entry too must be there with all its 8 bytes; a list that just stops at the
        // file's end is refused.
        if (at + ZLK_RESOURCE_ENTRY_SIZE > length)
            return false;
        ZLKResourceEntry entry;
        entry.type = GetBE16(file + at);
        entry.dataLength = GetBE32(file + at + 4);
        // The end entry is not added to the list, and its length is ignored.
        if (entry.type == ZLK_RES_END)
            return true;
        entry.dataOffset = uint32_t(at + ZLK_RESOURCE_ENTRY_SIZE);
        // On failure entries keeps what was read before the bad entry, so a caller must look at
        // the result and not at the list alone.
        if (uint64_t(entry.dataOffset) + entry.dataLength > length)
            return false;
        entries.push_back(entry);
        at = uint64_t(entry.dataOffset) + entry.dataLength;
    }
}

const ZLKFormatInfo &ZLKFormat20()
{
    static const ZLKFormatInfo format{"2.0", kOrder20, std::size(kOrder20)};
    return format;
}

const ZLKFormatInfo &ZLKFormat11()
{
    static const ZLKFormatInfo format{"1.1", kOrder11, std::size(kOrder11)};
    return format;
}

uint32_t ZLKEmptyResLength(const ZLKFormatInfo &format)
{
    return ZLK_RESOURCE_ENTRY_SIZE * (format.resourceCount + 1);
}

void ZLKEncodeMonoIconHeader(uint16_t width, uint16_t height, uint8_t bytes[ZLK_MONOICON_HEADER_SIZE])
{
    bytes[0] = 'b';
    bytes[1] = 'm';
    bytes[2] = 4;
    bytes[3] = 0;
    PutBE16(bytes + 4, width);
    PutBE16(bytes + 6, height);
}

namespace {

// Text gathered in memory and handed to the file in large writes: a listing
// is about six times the size of what it lists.
class ListingBuffer {
public:
    explicit ListingBuffer(FILE *file) : m_file(file) {}

    void append(const char *text, size_t length)
    {
        // The buffer is emptied before a piece that would not fit, so one piece may be at most as
        // long as the buffer itself.
        if (m_used + length > sizeof m_text)
            flush();
        std::memcpy(m_text + m_used, text, length);
        m_used += length;
    }
    void append(const char *text) { append(text, std::strlen(text)); }

    // False when any write so far failed.
    bool flush()
    {
        // The failure is remembered, so a later flush that succeeds or has nothing to write still
        // returns false.
        if (m_used > 0 && std::fwrite(m_text, 1, m_used, m_file) != m_used)
            m_failed = true;
        // The buffer is emptied even after a failed write, so that append has room to go on.
        m_used = 0;
        return !m_failed;
    }

private:
    // The caller opens and closes the file. No destructor flushes, so the last piece needs a call
    // of flush.
    FILE *m_file;
    char m_text[64 * 1024];
    size_t m_used = 0;
    bool m_failed = false;
};

const char kHexDigits[] = "0123456789abcdef";

// k in lower-case hexadecimal without leading zeros.
size_t HexText(uint64_t k, char *out)
{
    // Sixteen digits hold any 64-bit value. They come out lowest first and are turned round below:
    // 32 gives 0, 2 and then "20". No zero byte is added.
    char reversed[16];
    size_t n = 0;
    do {
        reversed[n++] = kHexDigits[k & 0xF];
        k >>= 4;
    } while (k != 0);
    for (size_t i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    return n;
}

} // namespace

bool ZLKWriteArray(FILE *listing, const char *name, const uint8_t *bytes, uint32_t length)
{
    ListingBuffer out(listing);
    char text[64];
    // The result is the length of the whole line even if text were too small, so the line has to
    // fit: with 8 digits of length, name may have 39 characters.
    int opening = std::snprintf(text, sizeof text, "char %s [0x%x] = {\r\n", name, unsigned(length));
    out.append(text, size_t(opening));
    // k counts from 1 and is 64 bits wide; a 32-bit k could never pass a length of UINT32_MAX, and
    // the loop would not end.
    for (uint64_t k = 1; k <= length; ++k) {
        // A null bytes stands for zeros, which lists bss without an array to hold it.
        const uint8_t byte = bytes ? bytes[k - 1] : 0;
        char *at = text;
        *at++ = '0';
        *at++ = 'x';
        *at++ = kHexDigits[byte >> 4];
        *at++ = kHexDigits[byte & 0xF];
        if (k != length)
            *at++ = ',';
        if (k % 4 == 0)
            *at++ = ' ';
        // A full row ends with the count so far in hexadecimal, 10 after the first 16 bytes. The
        // longest piece is 24 characters, well within text.
        if (k % 16 == 0) {
            std::memcpy(at, "    /*", 6);
            at += 6;
            at += HexText(k, at);
            std::memcpy(at, "*/\r\n", 4);
            at += 4;
        }
        out.append(text, size_t(at - text));
    }
    out.append("\r\n};\r\n\r\n");
    return out.flush();
}
