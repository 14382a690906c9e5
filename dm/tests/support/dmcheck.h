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

// What a broken rule spoils. Tables: the header or the record block index
// (entries, tiling, links, the blocks within the .dat): the engine must
// refuse to open such a database. Block: the bytes of one record's block
// (magic, a value above its field's maximum, a used size above the
// block's): reading that record must fail. Readable: lWasteBytes against
// the free tails, a file longer than its table says, a field's type code
// or maximum length other than a new database gets: every record still
// reads whole, its values bytes as stored.
enum class DamageKind { Tables, Block, Readable };

struct Violation {
    DamageKind kind;
    std::string text;
};

// Every violation found, as readable sentences, with what it spoils.
std::vector<Violation> FindViolations(const std::string &dmPath);
std::vector<std::string> CheckDMDatabase(const std::string &dmPath);

// The stored image of record r (length table and data, as _DMRead_68k gives
// it) from the bytes of a database whose tables are sound; false when the
// record's own block is damaged.
bool RecordImage(const DiskDatabase &db, uint16_t r, std::vector<uint8_t> &image);

// Every broken rule of an index file read against its database, whose
// tables and blocks must be sound: the "NX" magic, the database's file name
// (letters in any case), record count and stamp, 1 to 3 key fields that
// exist and can be keys (a number or CHAR), the exact size, every record
// number once, and the
// records in key order (numbers by value, signed for SHORT and LONG, texts
// by their first 16 bytes with a value that starts another first, absent
// values last, equal keys in any order).
std::vector<std::string> CheckNDXFile(const std::string &ndxPath, const std::string &dmPath);

// The violations joined into one text for a test's failure message.
std::string JoinViolations(const std::vector<std::string> &violations);

#endif
