// The units a handheld sends, built byte by byte for the tests, apart from
// the PC's own code: its SyncInfo, the DeletedTable of its deleted ids, and
// record images (SyncRecord: a big-endian 16-bit length per field, then the
// values, numbers big-endian, each padded to an even length).
#ifndef TESTSUPPORT_HANDHELDUNITS_H
#define TESTSUPPORT_HANDHELDUNITS_H

#include "sync/LinkProtocol.h"

#include <cstdint>
#include <string_view>
#include <vector>

SyncInfo HandheldSyncInfo(uint16_t version, int32_t lastSync, std::string_view name, std::string_view serial);

// A DeletedTable with one section of deleted ids.
std::vector<uint8_t> DeletedIdsBlock(unsigned table, const std::vector<uint32_t> &ids);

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
