// Helpers for the index tests: field values in host order, records written
// through the engine, an index file's record numbers read straight from
// its bytes, and a walk in the master index's key order.
#ifndef DM_TESTS_SUPPORT_NDXFIXTURE_H
#define DM_TESTS_SUPPORT_NDXFIXTURE_H

#include "dm/dm.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
// One field's value as DMWrite takes it; nullopt leaves the field empty.
using Value = std::optional<Bytes>;
using Record = std::vector<Value>;

Bytes U16(uint16_t v);
Bytes U32(uint32_t v);
// A text with its terminating NUL, as the desktop stores texts.
Bytes Str(const std::string &s);

// Appends and stores a record; the stored record's number, or the failing
// call's code.
long AppendRecord(DMCS *pDMCS, const Record &record);

// The value of a field of the current record, host order; nullopt when
// empty or unreadable.
Value ReadValue(DMCS *pDMCS, WORD wField);

// The record numbers of an index file in file order.
std::vector<uint16_t> NDXRecordNumbers(const std::string &ndxPath);

// The record numbers met by a walk in the master's order from position 0:
// DMSeekWithNDX to 0, then DMNextWithNDX until it refuses.
std::vector<long> WalkInKeyOrder(DMCS *pDMCS);

#endif
