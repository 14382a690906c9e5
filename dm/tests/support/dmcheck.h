// Reads a DM database straight from its .dm and .dat bytes, without the
// engine, and lists every broken rule of the file format: the header
// (magic, counts, flags, an even and non-negative lWasteBytes), the field
// table, the .dm length, each record block index entry (neighbours in range,
// even offset and size), the tiling of the .dat by the blocks, the chain of
// neighbours and wLastNth, every block's magic and used size, and
// lWasteBytes as the exact sum of the free tails. An empty list means sound.
#ifndef DM_TESTS_SUPPORT_DMCHECK_H
#define DM_TESTS_SUPPORT_DMCHECK_H

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> ReadFileBytes(const std::string &path);
void WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes);

// The .dat path of a .dm path: "DAT" after an upper-case D, else "dat".
std::string DatPathOf(const std::string &dmPath);

// One record block index entry as stored.
struct DiskEntry {
    uint16_t wPreNth;
    uint16_t wNextNth;
    uint32_t dwOffset;
    uint32_t dwBlockSize;
};

// The parts of a database file the tests look at.
struct DiskDatabase {
    uint16_t wFields = 0;
    uint16_t wRecords = 0;
    uint16_t wLastNth = 0;
    int32_t lWasteBytes = 0;
    std::vector<uint8_t> dm;  // the .dm bytes
    std::vector<uint8_t> dat; // the .dat bytes
    std::vector<DiskEntry> entries;
};

// Parses what is there (entries only as far as the .dm holds them).
DiskDatabase ReadDiskDatabase(const std::string &dmPath);

// Every violation found, as readable sentences.
std::vector<std::string> CheckDMDatabase(const std::string &dmPath);

// The violations joined into one text for a test's failure message.
std::string JoinViolations(const std::vector<std::string> &violations);

#endif
