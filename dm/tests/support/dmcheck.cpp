/*
 * Parses the big-endian files into a DiskDatabase and tests them in stages, each stage relying on
 * the sizes and ranges that the ones before it established. FindViolations therefore returns early
 * when a later stage would index with bad numbers, and otherwise goes on collecting. CheckNDXFile
 * runs it first and continues only if nothing worse than Readable damage turns up, because
 * StoredValue and CompareKeys read without bounds checks. RecordImage repeats the block checks for
 * its one record, so it also works when other blocks are damaged. No state is kept between calls:
 * each check reads the files again.
 */
#include "dm/tests/support/dmcheck.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Neither this nor BE32 checks bounds; callers must know that all the bytes are there.
uint16_t BE16(const std::vector<uint8_t> &b, size_t at) { return uint16_t((b[at] << 8) | b[at + 1]); }

uint32_t BE32(const std::vector<uint8_t> &b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

std::string Num(uint64_t v) { return std::to_string(v); }

} // namespace

std::vector<uint8_t> ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::string DatPathOf(const std::string &dmPath)
{
    size_t dot = dmPath.rfind('.');
    return dmPath.substr(0, dot + 1) + (dmPath[dot + 1] == 'D' ? "DAT" : "dat");
}

DiskDatabase ReadDiskDatabase(const std::string &dmPath)
{
    DiskDatabase db;
    db.dm = ReadFileBytes(dmPath);
    db.dat = ReadFileBytes(DatPathOf(dmPath));
    // With less than a header the counts stay 0 and entries stays empty, but dm and dat keep their
    // bytes so that a caller can report the size.
    if (db.dm.size() < 32)
        return db;
    db.wFields = BE16(db.dm, 2);
    db.wRecords = BE16(db.dm, 4);
    db.wLastNth = BE16(db.dm, 6);
    db.lWasteBytes = int32_t(BE32(db.dm, 12));
    // The header and each field description take 32 bytes, and each entry takes 12. With 2 fields
    // the entries start at 96, and that of record 3 is at 96 + 36 = 132.
    size_t start = 32 + 32 * size_t(db.wFields);
    // Stops at the last whole entry, so entries can be shorter than wRecords; compare the two
    // before indexing by record number.
    for (size_t r = 0; r < db.wRecords && start + 12 * (r + 1) <= db.dm.size(); ++r) {
        size_t at = start + 12 * r;
        db.entries.push_back({BE16(db.dm, at), BE16(db.dm, at + 2), BE32(db.dm, at + 4), BE32(db.dm, at + 8)});
    }
    return db;
}

std::vector<Violation> FindViolations(const std::string &dmPath)
{
    std::vector<Violation> v;
    auto add = [&v](DamageKind kind, std::string text) { v.push_back({kind, std::move(text)}); };
    DiskDatabase db = ReadDiskDatabase(dmPath);
    const std::vector<uint8_t> &dm = db.dm;
    if (dm.size() < 32) {
        add(DamageKind::Tables, ".dm has " + Num(dm.size()) + " bytes, fewer than its header");
        return v;
    }
    if (dm[0] != 'D' || dm[1] != 'M')
        add(DamageKind::Tables, "header magic is not \"DM\"");
    uint16_t F = db.wFields, N = db.wRecords;
    // The place of everything after the header follows from this count, so nothing more can be
    // checked once it is wrong.
    if (F < 1 || F > 64) {
        add(DamageKind::Tables, "field count " + Num(F) + " outside 1 to 64");
        return v;
    }
    if (dm[10] == 0)
        add(DamageKind::Tables, "bIsBigEndian is 0");
    if (db.lWasteBytes < 0 || (db.lWasteBytes & 1))
        add(DamageKind::Tables, "lWasteBytes " + std::to_string(db.lWasteBytes) + " is negative or odd");
    size_t start = 32 + 32 * size_t(F);
    // A short file lacks part of its tables, while a long one still holds every entry and only
    // counts as Readable. For 2 fields and 3 records the exact size is 96 + 36 = 132.
    if (dm.size() != start + 12 * size_t(N))
        add(dm.size() < start + 12 * size_t(N) ? DamageKind::Tables : DamageKind::Readable,
            ".dm has " + Num(dm.size()) + " bytes, expected " + Num(start + 12 * size_t(N)) + " for " +
                    Num(N) + " records");
    // The loop below reads all F field descriptions and would run past the end of a shorter file.
    if (dm.size() < start)
        return v;

    std::vector<uint8_t> types(F);
    std::vector<uint16_t> maxLengths(F);
    for (size_t i = 0; i < F; ++i) {
        size_t at = 32 + 32 * i;
        // In a field description the type is byte 29 and the maximum length is bytes 30 and 31.
        types[i] = dm[at + 29];
        maxLengths[i] = BE16(dm, at + 30);
        // Types 0 to 3 are numbers, of 2 bytes for 0 and 1 and of 4 bytes for 2 and 3, and their
        // length must match exactly. Types 5 and 6 accept any length but 0.
        bool number = types[i] <= 3;
        uint16_t width = types[i] <= 1 ? 2 : 4;
        if (types[i] == 4 || types[i] > 6)
            add(DamageKind::Readable, "field " + Num(i) + " has type " + Num(types[i]));
        else if (number ? maxLengths[i] != width : maxLengths[i] == 0)
            add(DamageKind::Readable, "field " + Num(i) + " has length " + Num(maxLengths[i]) + " for its type");
    }

    const std::vector<DiskEntry> &e = db.entries;
    // Needs no message of its own: entries are missing only when the .dm is too short, which the
    // size check has reported.
    if (e.size() != N)
        return v;
    if (N == 0) {
        if (!db.dat.empty())
            add(DamageKind::Readable, "no records but the .dat has " + Num(db.dat.size()) + " bytes");
        if (db.lWasteBytes != 0)
            add(DamageKind::Readable, "no records but lWasteBytes is " + std::to_string(db.lWasteBytes));
        return v;
    }
    // A flag instead of a return inside the loop, so that every unsound entry is listed before the
    // checks stop.
    bool entriesSound = true;
    for (size_t r = 0; r < N; ++r) {
        if (e[r].wPreNth >= N || e[r].wNextNth >= N || (e[r].dwOffset & 1) || (e[r].dwBlockSize & 1)) {
            add(DamageKind::Tables, "entry " + Num(r) + " (pre " + Num(e[r].wPreNth) + ", next " + Num(e[r].wNextNth) +
                        ", offset " + Num(e[r].dwOffset) + ", size " + Num(e[r].dwBlockSize) + ") is not sound");
            entriesSound = false;
        }
    }
    if (!entriesSound)
        return v;

    // Tiling, in the order of the offsets.
    std::vector<uint16_t> order(N);
    for (size_t r = 0; r < N; ++r)
        order[r] = uint16_t(r);
    std::sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) { return e[a].dwOffset < e[b].dwOffset; });
    // Where the next block must start. It is taken from each block's own offset and not from a
    // running sum, so one gap gives one message: with 20-byte blocks at 0, 24 and 44, only the
    // second is reported. The 64-bit sum cannot wrap as a 32-bit one could.
    uint64_t expected = 0;
    for (uint16_t r : order) {
        if (e[r].dwOffset != expected)
            add(DamageKind::Tables,
                "block of record " + Num(r) + " starts at " + Num(e[r].dwOffset) + ", expected " + Num(expected));
        expected = uint64_t(e[r].dwOffset) + e[r].dwBlockSize;
    }
    if (expected != db.dat.size())
        add(expected > db.dat.size() ? DamageKind::Tables : DamageKind::Readable,
            "blocks end at " + Num(expected) + " but the .dat has " + Num(db.dat.size()) + " bytes");

    // The chain and wLastNth.
    for (size_t k = 0; k < N; ++k) {
        uint16_t r = order[k];
        // The neighbours are those in offset order, and the two ends link to themselves. If the
        // blocks lie in the order 2, 0, 1, record 2 has pre 2 and next 0, record 1 has pre 0 and
        // next 1, and wLastNth is 1. A single record names itself in both links.
        uint16_t pre = k == 0 ? r : order[k - 1];
        uint16_t next = k + 1 == N ? r : order[k + 1];
        if (e[r].wPreNth != pre || e[r].wNextNth != next)
            add(DamageKind::Tables, "record " + Num(r) + " links pre " + Num(e[r].wPreNth) + " next " +
                                        Num(e[r].wNextNth) + ", expected " + Num(pre) + " and " + Num(next));
    }
    if (db.wLastNth != order[N - 1])
        add(DamageKind::Tables, "wLastNth is " + Num(db.wLastNth) + ", the last block is record " + Num(order[N - 1]));

    // Blocks: magic, lengths, used size, free tails.
    int64_t waste = 0;
    for (size_t r = 0; r < N; ++r) {
        uint64_t at = e[r].dwOffset;
        // Covers the magic and the length table, which are all that is read below. A block skipped
        // here is missing from the waste sum, so an lWasteBytes message can follow from the same
        // damage.
        if (at + 4 + 2 * F > db.dat.size()) {
            add(DamageKind::Tables, "block of record " + Num(r) + " lies beyond the .dat");
            continue;
        }
        if (BE32(db.dat, at) != 0x5A4B4D43)
            add(DamageKind::Block, "block of record " + Num(r) + " lacks its magic");
        uint64_t used = 4 + 2 * F;
        for (size_t i = 0; i < F; ++i) {
            uint16_t length = BE16(db.dat, at + 4 + 2 * i);
            if (length > maxLengths[i])
                add(DamageKind::Block, "record " + Num(r) + " field " + Num(i) + " holds " + Num(length) +
                                           " bytes, above " + Num(maxLengths[i]));
            // Values are padded to an even length. Two fields holding 4 and 7 bytes use 4 + 4 + 4
            // + 8 = 20 bytes, so a 24-byte block has a free tail of 4.
            used += length + (length & 1);
        }
        if (used > e[r].dwBlockSize)
            add(DamageKind::Block,
                "record " + Num(r) + " uses " + Num(used) + " bytes of a " + Num(e[r].dwBlockSize) + "-byte block");
        // Signed, because a block that uses more than its size contributes a negative amount.
        waste += int64_t(e[r].dwBlockSize) - int64_t(used);
    }
    if (waste != db.lWasteBytes)
        add(DamageKind::Readable, "lWasteBytes is " + std::to_string(db.lWasteBytes) + ", the free tails add up to " +
                    std::to_string(waste));
    return v;
}

std::vector<std::string> CheckDMDatabase(const std::string &dmPath)
{
    std::vector<std::string> texts;
    for (const Violation &violation : FindViolations(dmPath))
        texts.push_back(violation.text);
    return texts;
}

// The caller must pass r below entries.size(). When the result is false, image keeps its former
// content.
bool RecordImage(const DiskDatabase &db, uint16_t r, std::vector<uint8_t> &image)
{
    const size_t F = db.wFields;
    const DiskEntry &e = db.entries[r];
    // Widened to 64 bits before adding, so that a huge offset cannot wrap round and pass the test.
    if (uint64_t(e.dwOffset) + 4 + 2 * F > db.dat.size() || BE32(db.dat, e.dwOffset) != 0x5A4B4D43)
        return false;
    uint64_t used = 4 + 2 * F;
    for (size_t i = 0; i < F; ++i) {
        uint16_t length = BE16(db.dat, e.dwOffset + 4 + 2 * i);
        if (length > BE16(db.dm, 32 + 32 * i + 30))
            return false;
        used += length + (length & 1);
    }
    if (used > e.dwBlockSize || e.dwOffset + used > db.dat.size())
        return false;
    // Starts after the 4-byte magic and keeps the pad bytes: a record that uses 20 bytes gives an
    // image of 16.
    image.assign(db.dat.begin() + long(e.dwOffset) + 4, db.dat.begin() + long(e.dwOffset + used));
    return true;
}

namespace {

// The stored value of field f of record r (the database is sound).
std::vector<uint8_t> StoredValue(const DiskDatabase &db, uint16_t r, uint16_t f)
{
    // The values lie one after another behind the length table, so field f is found by adding up
    // the padded lengths before it. With lengths 4 and 7 in front, field 2 starts 12 bytes into
    // the data. The pad byte is not part of the returned value.
    size_t at = db.entries[r].dwOffset + 4;
    size_t data = at + 2 * size_t(db.wFields);
    for (uint16_t i = 0; i < f; ++i) {
        uint16_t length = BE16(db.dat, at + 2 * i);
        data += length + (length & 1);
    }
    uint16_t length = BE16(db.dat, at + 2 * size_t(f));
    return std::vector<uint8_t>(db.dat.begin() + long(data), db.dat.begin() + long(data + length));
}

// The key order of two values of a field type: negative, 0 or positive.
int CompareKeys(uint8_t type, const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    // Two absent values give 0 and so count as equal keys.
    if (a.empty() || b.empty())
        return int(a.empty()) - int(b.empty()); // absent sorts last
    if (type <= 3) {
        // Reads 2 or 4 bytes from both values, so their lengths must have been checked beforehand.
        // The 64-bit variables hold signed and unsigned values alike: the bytes FF FF are 65535
        // for type 0 and -1 for type 1.
        int64_t x = type <= 1 ? BE16(a, 0) : BE32(a, 0), y = type <= 1 ? BE16(b, 0) : BE32(b, 0);
        if (type == 1) {
            x = int16_t(x);
            y = int16_t(y);
        } else if (type == 3) {
            x = int32_t(x);
            y = int32_t(y);
        }
        return x < y ? -1 : x > y;
    }
    size_t n = std::min<size_t>({a.size(), b.size(), 16});
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    // The lengths are capped at 16 as well, so values of 20 and 30 bytes that share their first 16
    // are equal keys.
    size_t la = std::min<size_t>(a.size(), 16), lb = std::min<size_t>(b.size(), 16);
    return la < lb ? -1 : la > lb;
}

bool SameNameAnyCase(const std::string &a, const std::string &b)
{
    // The casts are needed because std::tolower is undefined for negative char values other than
    // EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::vector<std::string> CheckNDXFile(const std::string &ndxPath, const std::string &dmPath)
{
    std::vector<std::string> v;
    for (const Violation &violation : FindViolations(dmPath))
        if (violation.kind != DamageKind::Readable) {
            v.push_back("the database's own tables or blocks are damaged");
            return v;
        }
    const DiskDatabase db = ReadDiskDatabase(dmPath);
    const std::vector<uint8_t> ndx = ReadFileBytes(ndxPath);
    // The smallest index has 36 fixed bytes and one 2-byte key field number. This also covers the
    // fixed offsets read below.
    if (ndx.size() < 38) {
        v.push_back(".ndx has " + Num(ndx.size()) + " bytes, fewer than its header");
        return v;
    }
    if (ndx[0] != 'N' || ndx[1] != 'X')
        v.push_back("index magic is not \"NX\"");
    const char *name = reinterpret_cast<const char *>(&ndx[2]);
    // The name field has 16 bytes and may lack its NUL. A stored length of 16 means just that and
    // is reported, so a valid name has at most 15 characters.
    const std::string stored(name, strnlen(name, 16));
    // Without a folder in the path, find_last_of gives npos, which wraps to 0 when 1 is added, and
    // the whole path is the name.
    const std::string fileName = dmPath.substr(dmPath.find_last_of("/\\") + 1);
    if (stored.size() == 16 || !SameNameAnyCase(stored, fileName))
        v.push_back("index names the database \"" + stored + "\", not " + fileName);
    if (BE16(ndx, 18) != db.wRecords)
        v.push_back("index holds " + Num(BE16(ndx, 18)) + " records, the database " + Num(db.wRecords));
    // The stamp is 12 bytes long, at 24 in the .ndx and at 20 in the .dm.
    if (!std::equal(ndx.begin() + 24, ndx.begin() + 36, db.dm.begin() + 20))
        v.push_back("index stamp differs from the database's");
    const uint16_t keys = BE16(ndx, 20);
    if (keys < 1 || keys > 3) {
        v.push_back(Num(keys) + " key fields");
        return v;
    }
    // The record numbers follow the key field numbers: 2 keys and 10 records make 40 + 20 = 60
    // bytes.
    const size_t header = 36 + 2 * size_t(keys);
    if (ndx.size() != header + 2 * size_t(db.wRecords)) {
        v.push_back(".ndx has " + Num(ndx.size()) + " bytes, expected " + Num(header + 2 * size_t(db.wRecords)));
        return v;
    }
    std::vector<uint16_t> fields(keys);
    std::vector<uint8_t> types(keys);
    for (size_t k = 0; k < keys; ++k) {
        fields[k] = BE16(ndx, 36 + 2 * k);
        if (fields[k] >= db.wFields) {
            v.push_back("key field " + Num(fields[k]) + " does not exist");
            return v;
        }
        types[k] = db.dm[32 + 32 * size_t(fields[k]) + 29];
        // Type 6 is a legal field type but cannot be a key, so the limit here is lower than in
        // FindViolations.
        if (types[k] == 4 || types[k] > 5) {
            v.push_back("key field " + Num(fields[k]) + " has type " + Num(types[k]) + ", which is no key");
            return v;
        }
    }
    std::vector<uint16_t> order(db.wRecords);
    // There are exactly wRecords positions, so with no number out of range or repeated, every
    // record is present once.
    std::vector<bool> seen(db.wRecords);
    for (size_t i = 0; i < db.wRecords; ++i) {
        order[i] = BE16(ndx, header + 2 * i);
        if (order[i] >= db.wRecords || seen[order[i]]) {
            v.push_back("record number " + Num(order[i]) + " at position " + Num(i) + " is out of range or again");
            return v;
        }
        seen[order[i]] = true;
    }
    // Has to finish before the order check, since CompareKeys reads the full width of any number
    // that is not empty.
    for (uint16_t r = 0; r < db.wRecords; ++r)
        for (size_t k = 0; k < keys; ++k) {
            const size_t length = StoredValue(db, r, fields[k]).size();
            const size_t width = types[k] <= 1 ? 2 : 4;
            if (types[k] <= 3 && length != 0 && length != width) {
                v.push_back("record " + Num(r) + " holds a number key of " + Num(length) + " bytes");
                return v;
            }
        }
    // Comparing neighbours is enough to prove the whole order. A later key field counts only while
    // the earlier ones are equal, and a result of 0 over all of them is accepted.
    for (size_t i = 1; i < order.size(); ++i) {
        int c = 0;
        for (size_t k = 0; k < keys && c == 0; ++k)
            c = CompareKeys(types[k], StoredValue(db, order[i - 1], fields[k]), StoredValue(db, order[i], fields[k]));
        if (c > 0)
            v.push_back("record " + Num(order[i - 1]) + " at position " + Num(i - 1) + " sorts after record " +
                        Num(order[i]));
    }
    return v;
}

std::string JoinViolations(const std::vector<std::string> &violations)
{
    std::string text;
    for (const std::string &s : violations)
        text += s + "\n";
    return text;
}
