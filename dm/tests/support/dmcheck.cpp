#include "dm/tests/support/dmcheck.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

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
    if (db.dm.size() < 32)
        return db;
    db.wFields = BE16(db.dm, 2);
    db.wRecords = BE16(db.dm, 4);
    db.wLastNth = BE16(db.dm, 6);
    db.lWasteBytes = int32_t(BE32(db.dm, 12));
    size_t start = 32 + 32 * size_t(db.wFields);
    for (size_t r = 0; r < db.wRecords && start + 12 * (r + 1) <= db.dm.size(); ++r) {
        size_t at = start + 12 * r;
        db.entries.push_back({BE16(db.dm, at), BE16(db.dm, at + 2), BE32(db.dm, at + 4), BE32(db.dm, at + 8)});
    }
    return db;
}

std::vector<std::string> CheckDMDatabase(const std::string &dmPath)
{
    std::vector<std::string> v;
    DiskDatabase db = ReadDiskDatabase(dmPath);
    const std::vector<uint8_t> &dm = db.dm;
    if (dm.size() < 32) {
        v.push_back(".dm has " + Num(dm.size()) + " bytes, fewer than its header");
        return v;
    }
    if (dm[0] != 'D' || dm[1] != 'M')
        v.push_back("header magic is not \"DM\"");
    uint16_t F = db.wFields, N = db.wRecords;
    if (F < 1 || F > 64) {
        v.push_back("field count " + Num(F) + " outside 1 to 64");
        return v;
    }
    if (dm[10] == 0)
        v.push_back("bIsBigEndian is 0");
    if (db.lWasteBytes < 0 || (db.lWasteBytes & 1))
        v.push_back("lWasteBytes " + std::to_string(db.lWasteBytes) + " is negative or odd");
    size_t start = 32 + 32 * size_t(F);
    if (dm.size() != start + 12 * size_t(N))
        v.push_back(".dm has " + Num(dm.size()) + " bytes, expected " + Num(start + 12 * size_t(N)) + " for " +
                    Num(N) + " records");
    if (dm.size() < start)
        return v;

    std::vector<uint8_t> types(F);
    std::vector<uint16_t> maxLengths(F);
    for (size_t i = 0; i < F; ++i) {
        size_t at = 32 + 32 * i;
        types[i] = dm[at + 29];
        maxLengths[i] = BE16(dm, at + 30);
        bool number = types[i] <= 3;
        uint16_t width = types[i] <= 1 ? 2 : 4;
        if (types[i] == 4 || types[i] > 6)
            v.push_back("field " + Num(i) + " has type " + Num(types[i]));
        else if (number ? maxLengths[i] != width : maxLengths[i] == 0)
            v.push_back("field " + Num(i) + " has length " + Num(maxLengths[i]) + " for its type");
    }

    const std::vector<DiskEntry> &e = db.entries;
    if (e.size() != N)
        return v;
    if (N == 0) {
        if (!db.dat.empty())
            v.push_back("no records but the .dat has " + Num(db.dat.size()) + " bytes");
        if (db.lWasteBytes != 0)
            v.push_back("no records but lWasteBytes is " + std::to_string(db.lWasteBytes));
        return v;
    }
    bool entriesSound = true;
    for (size_t r = 0; r < N; ++r) {
        if (e[r].wPreNth >= N || e[r].wNextNth >= N || (e[r].dwOffset & 1) || (e[r].dwBlockSize & 1)) {
            v.push_back("entry " + Num(r) + " (pre " + Num(e[r].wPreNth) + ", next " + Num(e[r].wNextNth) +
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
    uint64_t expected = 0;
    for (uint16_t r : order) {
        if (e[r].dwOffset != expected)
            v.push_back("block of record " + Num(r) + " starts at " + Num(e[r].dwOffset) + ", expected " +
                        Num(expected));
        expected = uint64_t(e[r].dwOffset) + e[r].dwBlockSize;
    }
    if (expected != db.dat.size())
        v.push_back("blocks end at " + Num(expected) + " but the .dat has " + Num(db.dat.size()) + " bytes");

    // The chain and wLastNth.
    for (size_t k = 0; k < N; ++k) {
        uint16_t r = order[k];
        uint16_t pre = k == 0 ? r : order[k - 1];
        uint16_t next = k + 1 == N ? r : order[k + 1];
        if (e[r].wPreNth != pre || e[r].wNextNth != next)
            v.push_back("record " + Num(r) + " links pre " + Num(e[r].wPreNth) + " next " + Num(e[r].wNextNth) +
                        ", expected " + Num(pre) + " and " + Num(next));
    }
    if (db.wLastNth != order[N - 1])
        v.push_back("wLastNth is " + Num(db.wLastNth) + ", the last block is record " + Num(order[N - 1]));

    // Blocks: magic, lengths, used size, free tails.
    int64_t waste = 0;
    for (size_t r = 0; r < N; ++r) {
        uint64_t at = e[r].dwOffset;
        if (at + 4 + 2 * F > db.dat.size()) {
            v.push_back("block of record " + Num(r) + " lies beyond the .dat");
            continue;
        }
        if (BE32(db.dat, at) != 0x5A4B4D43)
            v.push_back("block of record " + Num(r) + " lacks its magic");
        uint64_t used = 4 + 2 * F;
        for (size_t i = 0; i < F; ++i) {
            uint16_t length = BE16(db.dat, at + 4 + 2 * i);
            if (length > maxLengths[i])
                v.push_back("record " + Num(r) + " field " + Num(i) + " holds " + Num(length) + " bytes, above " +
                            Num(maxLengths[i]));
            used += length + (length & 1);
        }
        if (used > e[r].dwBlockSize)
            v.push_back("record " + Num(r) + " uses " + Num(used) + " bytes of a " + Num(e[r].dwBlockSize) +
                        "-byte block");
        waste += int64_t(e[r].dwBlockSize) - int64_t(used);
    }
    if (waste != db.lWasteBytes)
        v.push_back("lWasteBytes is " + std::to_string(db.lWasteBytes) + ", the free tails add up to " +
                    std::to_string(waste));
    return v;
}

std::string JoinViolations(const std::vector<std::string> &violations)
{
    std::string text;
    for (const std::string &s : violations)
        text += s + "\n";
    return text;
}
