// The handheld executable (.zlk) and its C-array listing (.ary).
//
// A .zlk file is a 276-byte ZLKHeader, the linked code (Crt0, then Text), the
// initialised data, one zero byte per byte of uninitialised data, the text
// and data relocation tables and the resource list, back to back; every
// number big-endian. This unit owns that layout for the tools that write it
// (makezlk2, makezlk) and for those that read it (the upgrade-image builder).
//
// Plain functions, no state, no Qt; safe on any thread. Readers take the whole
// file in memory and never look outside the length they are given.
#ifndef SDK_BUILD_BUILDER_ZLKFORMAT_H
#define SDK_BUILD_BUILDER_ZLKFORMAT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- ZLKHeader -------------------------------------------------------------

inline constexpr uint32_t ZLK_HEADER_SIZE = 276;

// A text field: the text, a zero byte, zeros to the end of the field.
struct ZLKTextField {
    uint32_t offset;
    uint32_t size; // bytes of the field, its zero byte included
    constexpr uint32_t longest() const { return size - 1; }
};

inline constexpr ZLKTextField ZLK_MAGIC{0, 4};      // "ZLK"
inline constexpr ZLKTextField ZLK_FORMAT{4, 4};     // "2.0" or "1.1"
inline constexpr ZLKTextField ZLK_FILENAME{12, 13};
inline constexpr ZLKTextField ZLK_APPNAME{25, 19};
inline constexpr ZLKTextField ZLK_VERSION{44, 8};
inline constexpr ZLKTextField ZLK_DATE{52, 12};
inline constexpr ZLKTextField ZLK_COMMENT{64, 34};
inline constexpr ZLKTextField ZLK_CPU{172, 2};
inline constexpr ZLKTextField ZLK_GROUP{174, 18};
inline constexpr ZLKTextField ZLK_LANGUAGE{192, 32};

inline constexpr uint32_t ZLK_FILE_LENGTH_OFFSET = 8;    // u32
inline constexpr uint32_t ZLK_RESERVED_OFFSET = 98;      // 74 zero bytes
inline constexpr uint32_t ZLK_RESERVED_SIZE = 74;
inline constexpr uint32_t ZLK_SCRNWIDTH_OFFSET = 224;    // u16
inline constexpr uint32_t ZLK_SCRNHEIGHT_OFFSET = 226;   // u16

// The six areas, each an (offset u32, length u32) pair from offset 228 on.
enum ZLKAreaIndex { ZLK_CRT0, ZLK_TEXT, ZLK_DATA, ZLK_RELOCTEXT, ZLK_RELOCDATA, ZLK_RES, ZLK_AREA_COUNT };
inline constexpr uint32_t ZLK_AREAS_OFFSET = 228;
constexpr uint32_t ZLKAreaOffsetField(ZLKAreaIndex area) { return ZLK_AREAS_OFFSET + 8 * area; }
constexpr uint32_t ZLKAreaLengthField(ZLKAreaIndex area) { return ZLK_AREAS_OFFSET + 8 * area + 4; }

inline constexpr char ZLK_MAGIC_TEXT[] = "ZLK";
// Code is linked at this address; text relocation entries are counted from it.
inline constexpr uint32_t ZLK_LINK_BASE = 0x10000000;
// The text whose end (with its zero byte) closes the start-up code.
inline constexpr char ZLK_CRT0_MARKER[] = "End of crt0";

struct ZLKArea {
    uint32_t offset = 0;
    uint32_t length = 0;
    bool operator==(const ZLKArea &) const = default;
};

// The header in host form. Texts longer than their field are cut when encoded;
// the builder refuses them before.
struct ZLKHeader {
    std::string magic, format;
    uint32_t fileLength = 0;
    std::string fileName, appName, version, date, comment, cpu, group, language;
    uint16_t screenWidth = 0, screenHeight = 0;
    ZLKArea areas[ZLK_AREA_COUNT];
};

// The 276 stored bytes of a header (reserved bytes zero).
void ZLKEncodeHeader(const ZLKHeader &header, uint8_t bytes[ZLK_HEADER_SIZE]);
// Decodes a header; false when the file is shorter than a header. A text
// field without its zero byte is read to the end of the field.
bool ZLKDecodeHeader(const uint8_t *file, size_t length, ZLKHeader &header);
// True when each area lies inside a file of this length (offset + length, in
// 64 bits, at most the length).
bool ZLKAreasInside(const ZLKHeader &header, size_t length);

// ---- Layout ----------------------------------------------------------------

// Crt0 size of a code section: up to and including the zero byte after the
// first "End of crt0"; the whole code when the marker is absent, or when it
// ends the code with no byte after it.
uint32_t ZLKCrt0Size(const uint8_t *code, uint32_t codeSize);

struct ZLKSizes {
    uint32_t codeSize = 0, crt0Size = 0, dataSize = 0, bssSize = 0;
    uint32_t relocTextCount = 0, relocDataCount = 0; // table entries
    uint32_t resLength = 0;
};

// The most code, data and bss an executable may hold together: a ROM of 16
// megabytes less the 128 KB before the OS, as the upgrade-image builder counts
// a ROM limit. A program never comes near it; sizes that reach it are a
// damaged input, whose bss alone would fill the disk with zeros.
inline constexpr uint64_t ZLK_PROGRAM_LIMIT = 16 * 1048576 - 131072;

// True when code, data and bss together stay below ZLK_PROGRAM_LIMIT.
bool ZLKProgramFits(const ZLKSizes &sizes);

// Sets the six areas and the file length of a header from the sizes. False,
// leaving the header as it was, when the file would be longer than a u32 can
// say.
bool ZLKComputeLayout(const ZLKSizes &sizes, ZLKHeader &header);

// ---- Relocation tables -----------------------------------------------------

// RelocText from the code section's relocation addresses in file order: the
// first left out, each other less ZLK_LINK_BASE. (RelocData is the data
// section's addresses unchanged.)
std::vector<uint32_t> ZLKTextRelocations(const std::vector<uint32_t> &codeAddresses);
// A table as stored: one big-endian u32 per entry.
std::vector<uint8_t> ZLKTableBytes(const std::vector<uint32_t> &entries);

// ---- Resources -------------------------------------------------------------

enum ZLKResourceType : uint16_t {
    ZLK_RES_END = 0, // the all-zero entry that ends the list
    ZLK_RES_LARGEICON = 1,
    ZLK_RES_SMALLICON = 2,
    ZLK_RES_LARGECICON = 3,
    ZLK_RES_SMALLCICON = 4,
};

// ZLKResourceEntry: u16 type, u16 zero, u32 data length, then the data.
inline constexpr uint32_t ZLK_RESOURCE_ENTRY_SIZE = 8;
void ZLKEncodeResourceEntry(uint16_t type, uint32_t dataLength, uint8_t bytes[ZLK_RESOURCE_ENTRY_SIZE]);

struct ZLKResourceEntry {
    uint16_t type = 0;
    uint32_t dataOffset = 0; // in the file, just past the entry
    uint32_t dataLength = 0;
};

// Walks the list from resOffset to its end entry (not included). False when
// an entry or its data would lie outside the file; the entries before it are
// returned all the same.
bool ZLKReadResources(const uint8_t *file, size_t length, uint32_t resOffset,
                      std::vector<ZLKResourceEntry> &entries);

// ---- The two formats -------------------------------------------------------

// What distinguishes format "2.0" (colour icons) from "1.1".
struct ZLKFormatInfo {
    const char *versionText;               // at header offset 4
    const ZLKResourceType *resourceOrder;  // every entry, in file order
    uint32_t resourceCount;
};
const ZLKFormatInfo &ZLKFormat20();
const ZLKFormatInfo &ZLKFormat11();
// Res length with every icon absent: the entries and the end entry.
uint32_t ZLKEmptyResLength(const ZLKFormatInfo &format);

// ---- ZLKMonoIcon -----------------------------------------------------------

// "bm", 4, 0, u16 width, u16 height, then rows top first at 2 bits a pixel.
inline constexpr uint32_t ZLK_MONOICON_HEADER_SIZE = 8;
inline constexpr uint16_t ZLK_MONOICON_LARGEST = 32; // pixels either way
constexpr uint32_t ZLKMonoIconRowBytes(uint32_t width) { return 2 * ((width + 7) / 8); }
constexpr uint32_t ZLKMonoIconSize(uint32_t width, uint32_t height)
{
    return ZLK_MONOICON_HEADER_SIZE + height * ZLKMonoIconRowBytes(width);
}
void ZLKEncodeMonoIconHeader(uint16_t width, uint16_t height, uint8_t bytes[ZLK_MONOICON_HEADER_SIZE]);

// ---- The array listing -----------------------------------------------------

// Appends one C array ("char <name> [0x<n>] = {" ... "};") to the listing,
// CR LF line breaks. bytes may be null for an array of zeros (bss). Written
// through a buffer; false when a write fails.
bool ZLKWriteArray(FILE *listing, const char *name, const uint8_t *bytes, uint32_t length);

#endif
