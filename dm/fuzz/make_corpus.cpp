// Writes the fuzz target's seed corpus: small valid databases of a few
// schemas, each with an index file, in the target's input layout.
//   dm_fuzz_corpus <output folder>
#include "dm/dm.h"
#include "platform/byteorder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector instead of an error, so its part of the seed
// would have length 0.
std::vector<uint8_t> ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One record per n: an id, a text that repeats now and then, a short number,
// and every few records an empty field.
void FillRecords(DMCS *db, int records)
{
    // Leaves the handle with every appended record flushed. The skip test uses n + f, so the empty
    // field moves along: record 3 lacks field 1 and record 4 lacks field 0.
    WORD fields = DMGetFieldCount(db);
    for (int n = 0; n < records; ++n) {
        DMAppend(db);
        for (WORD f = 0; f < fields; ++f) {
            if ((n + f) % 5 == 4)
                continue;
            BYTE type = 0;
            DMGetFieldType(db, f, &type);
            if (type == DM_FIELD_TYPE_CHAR || type == DM_FIELD_TYPE_BINARY) {
                // The longest text is 8 characters, as in "name 1xx" for n = 8, and with its NUL
                // it fills the 9-byte field B exactly. Texts come round every 21 records, so only
                // the 40-record seeds hold equal ones.
                std::string text = "name " + std::to_string(n % 7) + std::string(n % 3, 'x');
                DMWrite(db, f, text.c_str(), DWORD(text.size() + 1));
            } else {
                // The product is unsigned and wraps modulo 2^32. A 2-byte field takes just the
                // first two bytes of value as they lie in memory.
                uint32_t value = uint32_t(n * 2654435761u);
                DMWrite(db, f, &value, DMGetFieldLength(db, f));
            }
        }
        DMFlush(db);
    }
}

// Returns false, with nothing written, when the .dm or the .ndx is too long for its 16-bit length.
// The .dat needs no such limit because the target takes it as whatever remains.
bool WriteSeed(const fs::path &folder, const fs::path &out, uint8_t control)
{
    std::vector<uint8_t> dm = ReadAll(folder / "s.dm");
    std::vector<uint8_t> ndx = ReadAll(folder / "s.ndx");
    std::vector<uint8_t> dat = ReadAll(folder / "s.dat");
    if (dm.size() > 0xFFFF || ndx.size() > 0xFFFF)
        return false;
    std::vector<uint8_t> seed(5);
    PutLE16(&seed[0], uint16_t(dm.size()));
    PutLE16(&seed[2], uint16_t(ndx.size()));
    seed[4] = control;
    seed.insert(seed.end(), dm.begin(), dm.end());
    seed.insert(seed.end(), ndx.begin(), ndx.end());
    seed.insert(seed.end(), dat.begin(), dat.end());
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char *>(seed.data()), seed.size());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: dm_fuzz_corpus <output folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    // The process id keeps the work folders of two simultaneous runs apart.
    const fs::path work = fs::temp_directory_path() / ("zelkor-corpus-" + std::to_string(getpid()));
    fs::create_directories(out);

    const std::vector<std::vector<DMField>> schemas = {
        {{"UNIQUEID", DM_FIELD_TYPE_ULONG, 4}, {"NAME", DM_FIELD_TYPE_CHAR, 20}},
        {{"A", DM_FIELD_TYPE_SHORT, 2}, {"B", DM_FIELD_TYPE_CHAR, 9}, {"C", DM_FIELD_TYPE_LONG, 4},
         {"D", DM_FIELD_TYPE_BINARY, 33}},
        {{"K", DM_FIELD_TYPE_USHORT, 2}, {"T", DM_FIELD_TYPE_CHAR, 300}, {"U", DM_FIELD_TYPE_ULONG, 4}},
    };
    // Zero gives a database without records; 5 and 40 are the counts that also go through the
    // delete below.
    const int recordCounts[] = {0, 1, 5, 40};

    int written = 0;
    DMInitial();
    for (size_t s = 0; s < schemas.size(); ++s) {
        for (int records : recordCounts) {
            // Each seed starts from an empty folder, so no file of the previous database can end
            // up in it.
            fs::remove_all(work);
            fs::create_directories(work);
            const std::string dmFile = (work / "s.dm").string();
            const std::string ndxFile = (work / "s.ndx").string();
            if (DMDBCreate(dmFile.c_str(), schemas[s].data(), WORD(schemas[s].size())) < 0)
                return 1;
            DMCS *db = DMDBOpen(dmFile.c_str());
            if (!db)
                return 1;
            FillRecords(db, records);
            // A deleted record leaves dead space for the pack to find.
            if (records > 2 && DMSeek(db, 1, DMSEEK_SET) >= 0)
                DMDelete(db);
            // Closed before the index is built and before WriteSeed reads the files, as both work
            // from the paths and not from this handle.
            DMDBClose(db);
            if (DMCreateNDX2(dmFile.c_str(), ndxFile.c_str(), 0, 1) < 0)
                return 1;
            const std::string name = "seed-" + std::to_string(s) + "-" + std::to_string(records);
            // The control byte differs for every seed: schema 2 with 40 records gives 2 * 16 + 40
            // = 72. The bool result adds 1 for a seed written and 0 for one refused.
            written += WriteSeed(work, out / name, uint8_t(s * 16 + records));
        }
    }
    DMTerminate();
    fs::remove_all(work);
    printf("%d seeds written to %s\n", written, out.c_str());
    return written > 0 ? 0 : 1;
}
