// What the Ferrox tests share: DM databases made through the engine, an
// independent rendering of the table file a conversion must give, the
// Debian dbfread module as the table's outside reader (a full disk is the
// engine tests' FileSizeLimit).
#ifndef DMTOOL_DBF_TESTS_FERROXTESTSUPPORT_H
#define DMTOOL_DBF_TESTS_FERROXTESTSUPPORT_H

#include "dm/dm.h"
#include "dm/tests/support/failingwrites.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// One stored DM value: absent, a number (stored in its field's width) or
// bytes as given (Text adds the NUL a DM text is stored with).
struct DMValue {
    enum Kind { ABSENT, NUMBER, BYTES } kind = ABSENT;
    int64_t number = 0;
    std::string bytes;
};
inline DMValue Absent() { return {}; }
inline DMValue Number(int64_t n) { return {DMValue::NUMBER, n, {}}; }
inline DMValue Text(const std::string &s) { return {DMValue::BYTES, 0, s + '\0'}; }
inline DMValue Bytes(const std::string &b) { return {DMValue::BYTES, 0, b}; }

// Makes the database with these records; false (with a test failure) when
// the engine refuses.
bool MakeDatabase(const std::string &dmFile, const std::vector<DMField> &fields,
                  const std::vector<std::vector<DMValue>> &records);

// Changes one field's entry in the .dm field table after the fact: its type
// code and its maximum length, as a damaged or foreign file may hold them.
void PatchDMField(const std::string &dmFile, int field, uint8_t type, uint16_t maxLength);

// The table file as the format defines it: (name, width) per character
// field, and each record's data (flag byte not included).
std::vector<uint8_t> ExpectedTable(const std::vector<std::pair<std::string, int>> &fields,
                                   const std::vector<std::string> &records);

// What dbfread prints for the table (dbfread_dump.py), or "exit <code>: "
// and its output when it fails.
std::string ReadWithDbfread(const std::filesystem::path &table);

// dbfread's first two lines for a table this suite writes: the header and
// the fields, each of type C with no decimals.
std::string DbfreadHead(long records, const std::vector<std::pair<std::string, int>> &fields);

// The number of file descriptors the process holds, to see that nothing
// stays open; the DM engine's io_uring ring, which lives as long as the
// process, does not count.
int OpenDescriptors();

#endif
