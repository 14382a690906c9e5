// A full walk of a database in key order with three indexes loaded
// (DMSeekWithNDX to the first position, then DMNextWithNDX to the end).
// Every step moves the position of each loaded index, so the time per
// record must not grow with the number of records.
#include "dm/dm.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

// One database of n records with its three index files, opened with them.
struct Fixture {
    std::filesystem::path dir;
    DMCS *pDMCS = nullptr;
};

DMField Field(const char *name, BYTE type, WORD length)
{
    DMField f = {};
    std::snprintf(f.szFieldName, sizeof f.szFieldName, "%s", name);
    f.bFieldType = type;
    f.wFieldLength = length;
    return f;
}

bool Fill(const std::string &db, long records)
{
    const DMField fields[] = {Field("NAME", DM_FIELD_TYPE_CHAR, 24), Field("NUM", DM_FIELD_TYPE_LONG, 4),
                              Field("ID", DM_FIELD_TYPE_ULONG, 4)};
    if (DMDBCreate(db.c_str(), fields, 3) != 0)
        return false;
    DMCS *h = DMDBOpen(db.c_str());
    if (!h)
        return false;
    uint32_t x = 12345;
    for (long i = 0; i < records; ++i) {
        x = x * 1103515245u + 12345u; // scattered keys, many of them equal
        char name[24];
        int n = std::snprintf(name, sizeof name, "name%05u", (x >> 8) % 20000u) + 1;
        int32_t num = int32_t(x >> 16) - 32768;
        uint32_t id = x;
        if (DMAppend(h) < 0 || DMWrite(h, 0, name, DWORD(n)) < 0 || DMWrite(h, 1, &num, 4) < 0 ||
            DMWrite(h, 2, &id, 4) < 0 || DMFlush(h) < 0) {
            DMDBClose(h);
            return false;
        }
    }
    return DMDBClose(h) == 0;
}

std::map<long, Fixture> fixtures;

Fixture *FixtureFor(long records)
{
    auto it = fixtures.find(records);
    if (it != fixtures.end())
        return it->second.pDMCS ? &it->second : nullptr;
    std::string pattern = (std::filesystem::temp_directory_path() / "dm-walk-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return nullptr;
    Fixture &f = fixtures[records];
    f.dir = pattern;
    const std::string db = (f.dir / "walk.dm").string();
    const std::string ndx[] = {(f.dir / "name.ndx").string(), (f.dir / "num.ndx").string(),
                               (f.dir / "id.ndx").string()};
    if (!Fill(db, records) || DMCreateNDX2(db.c_str(), ndx[0].c_str(), 0, 1) != 0 ||
        DMCreateNDX(db.c_str(), ndx[1].c_str(), 1) != 0 || DMCreateNDX(db.c_str(), ndx[2].c_str(), 2) != 0)
        return nullptr;
    const char *list[] = {ndx[0].c_str(), ndx[1].c_str(), ndx[2].c_str()};
    f.pDMCS = DMDBOpenWithNDXs(db.c_str(), list, 3);
    return f.pDMCS ? &f : nullptr;
}

// The fixtures' databases are closed and their folders removed at exit.
struct Cleanup {
    ~Cleanup()
    {
        std::error_code ignored;
        for (auto &[records, f] : fixtures) {
            if (f.pDMCS)
                DMDBClose(f.pDMCS);
            std::filesystem::remove_all(f.dir, ignored);
        }
    }
} cleanup;

void BM_WalkInKeyOrder(benchmark::State &state)
{
    const long records = long(state.range(0));
    Fixture *f = FixtureFor(records);
    if (!f) {
        state.SkipWithError("cannot build the database");
        return;
    }
    for (auto _ : state) {
        long visited = 0;
        for (long r = DMSeekWithNDX(f->pDMCS, 0, DMSEEK_SET); r >= 0; r = DMNextWithNDX(f->pDMCS))
            ++visited;
        if (visited != records) {
            state.SkipWithError("the walk missed records");
            return;
        }
        benchmark::DoNotOptimize(visited);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * records);
    state.SetComplexityN(records);
}

BENCHMARK(BM_WalkInKeyOrder)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
