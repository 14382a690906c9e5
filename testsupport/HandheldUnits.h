// The units a handheld sends, built byte by byte for the tests, apart from
// the PC's own code: its SyncInfo, the DeletedTable of its deleted ids, and
// record images (SyncRecord: a big-endian 16-bit length per field, then the
// values, numbers big-endian, each padded to an even length).
#ifndef TESTSUPPORT_HANDHELDUNITS_H
#define TESTSUPPORT_HANDHELDUNITS_H

#include "sync/LinkProtocol.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

SyncInfo HandheldSyncInfo(uint16_t version, int32_t lastSync, std::string_view name, std::string_view serial);

// One section of a DeletedTable: its kind, the count its descriptor gives
// and its data as it is (so a test may make them disagree).
struct HandheldSection {
    uint16_t kind;
    uint16_t count;
    std::vector<uint8_t> data;
};

// A DeletedTable: head, one descriptor per section, then the sections' data
// one after another.
std::vector<uint8_t> DeletedTableBlock(unsigned table, const std::vector<HandheldSection> &sections);

// A DeletedTable with one section of deleted ids.
std::vector<uint8_t> DeletedIdsBlock(unsigned table, const std::vector<uint32_t> &ids);

// The block with a big-endian number written over the bytes at offset at:
// a descriptor or length damaged on purpose.
std::vector<uint8_t> PatchedBE16(std::vector<uint8_t> block, size_t at, uint16_t value);
std::vector<uint8_t> PatchedBE32(std::vector<uint8_t> block, size_t at, uint32_t value);

// Entries of a type-list or category section: a 16-bit number, then the
// name in 18 bytes, NUL-padded (a name of 18 bytes has no NUL).
struct NamedEntry {
    uint16_t number;
    std::string name;
};
HandheldSection NamedSection(uint16_t kind, const std::vector<NamedEntry> &entries);

// A currency entry: number, 18-byte name, 4-byte symbol, 8-byte rate text.
struct CurrencyEntry {
    uint16_t number;
    std::string name;
    std::string symbol;
    std::string rate;
};
HandheldSection CurrencySection(const std::vector<CurrencyEntry> &entries);

// A record image, field after field:
//   RecordImage().Number32(5).Text("Call Ann").Number16(1).bytes()
class RecordImage {
public:
    RecordImage &Number32(uint32_t value);
    RecordImage &Number16(uint16_t value);
    // The text and its NUL.
    RecordImage &Text(std::string_view text);
    // A value as it is (an empty one is an absent field).
    RecordImage &Bytes(const std::vector<uint8_t> &value);

    std::vector<uint8_t> bytes() const;

private:
    std::vector<std::vector<uint8_t>> m_values;
};

#endif
