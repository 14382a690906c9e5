// Fuzz target for the DM engine: one input becomes a .dm, a .dat and a .ndx
// in a private folder, and the engine then does what the programs do with a
// database. Any crash, sanitizer report or engine assertion is a finding.
//
// Input layout: u16 LE length of the .dm part, u16 LE length of the .ndx part,
// one control byte, then the .dm bytes, the .ndx bytes, and the rest is the .dat.
#include "dm/dm.h"
#include "platform/byteorder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_folder;

void WriteFile(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
}

std::string InFolder(const char *name) { return g_folder + "/" + name; }

// Every record by number: each field, then the whole image in both orders.
void ReadEveryRecord(DMCS *db, std::vector<uint8_t> &buffer)
{
    WORD fields = DMGetFieldCount(db);
    WORD records = DMGetRecordCount(db);
    for (WORD n = 0; n < records; ++n) {
        if (DMSeek(db, n, DMSEEK_SET) < 0)
            continue;
        for (WORD f = 0; f < fields; ++f) {
            DWORD length = DWORD(buffer.size());
            DMRead(db, f, buffer.data(), &length);
            length = DWORD(buffer.size());
            _DMRead_68k(db, f, buffer.data(), &length);
        }
        DWORD length = DWORD(buffer.size());
        DMRead(db, DM_NO_FIELD, buffer.data(), &length);
        length = DWORD(buffer.size());
        _DMRead_68k(db, DM_NO_FIELD, buffer.data(), &length);
    }
}

void WalkIndex(DMCS *db)
{
    WORD records = DMGetRecordCount(db);
    if (DMSeekWithNDX(db, 0, DMSEEK_SET) < 0)
        return;
    for (WORD n = 1; n < records; ++n)
        if (DMNextWithNDX(db) < 0)
            break;
    DMPrevWithNDX(db);
    DMGetNDXPosition(db, records / 2);
}

void SearchAndChange(DMCS *db, uint8_t control, std::vector<uint8_t> &buffer)
{
    uint8_t key[DEFAULT_KEY_LENGTH] = {};
    memcpy(key, &control, 1);
    DMSearchFirst(db, key, 4);
    DMSearchLast(db, key, 4);
    DMSearchCount(db, key, 4);
    DMSeekFirstKey(db, key, 4);
    DMSeekNextKey(db, key, 4);
    DMSeekWithKey(db, 0, DMSEEK_END, key, 4);

    // Change the current record (if any), add one, delete one.
    WORD fields = DMGetFieldCount(db);
    if (fields) {
        WORD field = WORD(control % fields);
        DMWrite(db, field, buffer.data(), control & 7);
        DMAppend(db);
        DMWrite(db, field, buffer.data(), (control >> 3) & 7);
        DMFlush(db);
    }
    if (DMSeek(db, control, DMSEEK_SET) >= 0)
        DMDelete(db);
    DMPack(db);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A memory-backed folder when there is one: the inputs are rewritten
    // thousands of times a second and need never reach a disk.
    char shm[] = "/dev/shm/zelkor-fuzz-XXXXXX";
    char tmp[] = "/tmp/zelkor-fuzz-XXXXXX";
    char *pattern = mkdtemp(shm) ? shm : mkdtemp(tmp);
    if (!pattern)
        abort();
    g_folder = pattern;
    atexit([] { std::filesystem::remove_all(g_folder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    size_t dmLength = GetLE16(data);
    size_t ndxLength = GetLE16(data + 2);
    uint8_t control = data[4];
    data += 5;
    size -= 5;
    dmLength = dmLength < size ? dmLength : size;
    ndxLength = ndxLength < size - dmLength ? ndxLength : size - dmLength;

    const std::string dm = InFolder("f.dm"), dat = InFolder("f.dat");
    const std::string ndx = InFolder("f.ndx"), built = InFolder("b.ndx");
    WriteFile(dm, data, dmLength);
    WriteFile(ndx, data + dmLength, ndxLength);
    WriteFile(dat, data + dmLength + ndxLength, size - dmLength - ndxLength);
    unlink(built.c_str());

    static std::vector<uint8_t> buffer(DM_RECORD_MAX_SIZE + 2 * DM_MAX_FIELD);

    DMInitial();
    if (DMCS *db = DMDBOpen(dm.c_str())) {
        ReadEveryRecord(db, buffer);
        DMDBClose(db);
    }
    if (DMCS *db = DMDBOpenWithNDX(dm.c_str(), ndx.c_str())) {
        WalkIndex(db);
        DMDBClose(db);
    }
    if (DMCreateNDX2(dm.c_str(), built.c_str(), WORD(control & 3), WORD((control >> 2) & 3)) >= 0) {
        if (DMCS *db = DMDBOpenWithNDX(dm.c_str(), built.c_str())) {
            WalkIndex(db);
            SearchAndChange(db, control, buffer);
            DMDBClose(db);
        }
    }
    DMDBCloseAll();
    DMTerminate();
    return 0;
}
