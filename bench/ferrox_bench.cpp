// Ferrox's conversion of a whole DM database into a dBase III table against
// the engine's bare read of the same records (a seek and a read of every
// field), at 1,000, 10,000 and 65,535 records of 5 fields. The table at the
// end gives both times and their ratio: what writing the table costs above
// reading the database.
#include "bench/ratio_table.h"
#include "dm/dm.h"
#include "dm/tests/support/dmfields.h"
#include "dmtool/dbf/DMToDBF.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace {

// A folder of its own for the run, removed at the end.
struct Workspace {
    std::filesystem::path dir;
    std::map<long, std::string> databases;
    Workspace()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ferrox-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            dir = pattern;
    }
    ~Workspace()
    {
        std::error_code ignored;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }
} workspace;

// An address-like database of n records, every field present in most.
bool Fill(const std::string &db, long records)
{
    const DMField fields[] = {MakeField("UNIQUEID", DM_FIELD_TYPE_ULONG, 4),
                              MakeField("CATEGORY", DM_FIELD_TYPE_USHORT, 2), MakeField("NAME", DM_FIELD_TYPE_CHAR, 32),
                              MakeField("DELTA", DM_FIELD_TYPE_SHORT, 2), MakeField("AMOUNT", DM_FIELD_TYPE_LONG, 4)};
    if (DMDBCreate(db.c_str(), fields, 5) != 0)
        return false;
    DMCS *h = DMDBOpen(db.c_str());
    if (!h)
        return false;
    uint32_t x = 12345;
    bool stored = true;
    for (long i = 0; i < records && stored; ++i) {
        x = x * 1103515245u + 12345u;
        uint32_t id = 0x80000001u + uint32_t(i);
        uint16_t category = uint16_t(x % 16);
        char name[32];
        DWORD nameLength = DWORD(std::snprintf(name, sizeof name, "Name %u of the list", x % 100000u) + 1);
        int16_t delta = int16_t(x >> 16);
        int32_t amount = int32_t(x) / 3;
        stored = DMAppend(h) >= 0 && DMWrite(h, 0, &id, 4) >= 0 && DMWrite(h, 1, &category, 2) >= 0 &&
                 DMWrite(h, 2, name, nameLength) >= 0 && DMWrite(h, 3, &delta, 2) >= 0 &&
                 (i % 7 == 0 || DMWrite(h, 4, &amount, 4) >= 0) && DMFlush(h) >= 0;
    }
    return DMDBClose(h) == 0 && stored;
}

// The database of that many records, made on first use; empty when it
// cannot be made.
std::string DatabaseOf(long records)
{
    auto it = workspace.databases.find(records);
    if (it != workspace.databases.end())
        return it->second;
    std::string db = (workspace.dir / ("db" + std::to_string(records) + ".dm")).string();
    if (workspace.dir.empty() || !Fill(db, records))
        return {};
    workspace.databases[records] = db;
    return db;
}

void BM_Convert(benchmark::State &state)
{
    const long records = long(state.range(0));
    const std::string db = DatabaseOf(records);
    if (db.empty()) {
        state.SkipWithError("cannot build the database");
        return;
    }
    const std::string table = (workspace.dir / "out.dbf").string();
    for (auto _ : state) {
        uint16_t counts[2] = {};
        int result = ConvertDMToDBF(db.c_str(), table.c_str(), counts);
        state.PauseTiming();
        std::filesystem::remove(table);
        state.ResumeTiming();
        if (result != 0 || counts[1] != records) {
            state.SkipWithError("the conversion failed");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * records);
}

// The engine's part of a conversion alone: open, every record sought and
// every field read, close.
void BM_BareRead(benchmark::State &state)
{
    const long records = long(state.range(0));
    const std::string db = DatabaseOf(records);
    if (db.empty()) {
        state.SkipWithError("cannot build the database");
        return;
    }
    for (auto _ : state) {
        DMInitial();
        DMCS *h = DMDBOpen(db.c_str());
        long read = 0;
        for (long j = 0; h && j < records; ++j) {
            bool ok = DMSeek(h, j, DMSEEK_SET) == j;
            for (WORD k = 0; k < 5 && ok; ++k) {
                unsigned char value[256];
                DWORD length = k == 2 ? sizeof value : k == 1 || k == 3 ? 2 : 4;
                ok = DMRead(h, k, value, &length) == j;
                benchmark::DoNotOptimize(value);
            }
            read += ok;
        }
        if (h)
            DMDBClose(h);
        DMTerminate();
        if (read != records) {
            state.SkipWithError("the read failed");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * records);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    using Run = void (*)(benchmark::State &);
    const std::pair<const char *, Run> runs[] = {{"AllRecords/convert", BM_Convert}, {"AllRecords/read", BM_BareRead}};
    for (const auto &[name, run] : runs)
        benchmark::RegisterBenchmark(name, run)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);
    std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
    RatioTable table(display.get(), "convert", "read");
    benchmark::RunSpecifiedBenchmarks(&table);
    table.Print(std::cout);
    benchmark::Shutdown();
    return table.Failed() ? 1 : 0;
}
