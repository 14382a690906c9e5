// The DM engine against SQLite on the same address-book work at 1,000, 10,000
// and 65,535 records: append, read in storage order, index a text and a
// number field, walk in name order, 10,000 name searches, rewrite one field
// of every record, delete a tenth of the records, and pack. Every run is
// named "<operation>/<store>/<records>"; a table of both times, their ratio
// and the peak memory of each store ends the output. The program fails when
// any run stopped with an error.
//
// Only the smallest size:  dm_vs_sqlite_bench --benchmark_filter='/1000$'
// Steadier on a busy machine (the table takes the fastest repetition):
//   dm_vs_sqlite_bench --benchmark_repetitions=5
// Interleaving the repetitions makes them noisier, not steadier: each then
// runs right after another run's copying of large files.
#include "bench/address_book.h"
#include "bench/peak_memory.h"
#include "bench/ratio_table.h"
#include "bench/store_workspace.h"

#include "dm/dm.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The largest size: as many records as a database can hold.
const long kFull = DM_MAX_RECORD;

struct Operation {
    const char *name;
    long largest;
    StartState start;
    bool changesFiles;
    std::function<void(AddressStore &, const AddressBook &)> run;
};

void Expect(size_t got, size_t wanted, const char *what)
{
    if (got != wanted)
        throw std::runtime_error(std::string(what) + ": " + std::to_string(got) + " of " + std::to_string(wanted));
}

const Operation kOperations[] = {
    {"Append", kFull, StartState::Empty, true, [](AddressStore &s, const AddressBook &b) { s.Append(b); }},
    {"ReadAll", kFull, StartState::Appended, false,
     [](AddressStore &s, const AddressBook &b) { Expect(s.ReadAll(), b.records.size(), "records read"); }},
    {"IndexName", kFull, StartState::Appended, true,
     [](AddressStore &s, const AddressBook &) { s.BuildIndex(FieldName); }},
    {"IndexId", kFull, StartState::Appended, true,
     [](AddressStore &s, const AddressBook &) { s.BuildIndex(FieldId); }},
    {"WalkByName", kFull, StartState::Indexed, false,
     [](AddressStore &s, const AddressBook &b) { Expect(s.WalkByName(), b.records.size(), "records walked"); }},
    {"Search", kFull, StartState::Indexed, false,
     [](AddressStore &s, const AddressBook &b) {
         Expect(s.Search(b.searchNames), b.searchNames.size(), "names found");
     }},
    // A database of DM_MAX_RECORD records is full, and the engine refuses
    // every write to it, so the rewrite stops one record short.
    {"Rewrite", kFull - 1, StartState::Appended, true,
     [](AddressStore &s, const AddressBook &b) { s.RewriteCompanies(b.newCompanies); }},
    {"Delete", kFull, StartState::Indexed, true,
     [](AddressStore &s, const AddressBook &b) { s.Delete(b.deletedNames); }},
    {"Pack", kFull, StartState::Deleted, true, [](AddressStore &s, const AddressBook &) { s.Pack(); }},
};

void Measure(benchmark::State &state, const Operation &op, StoreKind kind, StoreWorkspace &workspace,
             const std::string &name)
{
    size_t records = size_t(state.range(0));
    const AddressBook &book = AddressBookOf(records);
    auto folder = [&] {
        return op.changesFiles ? workspace.FreshCopy(kind, records, op.start)
                               : workspace.Start(kind, records, op.start);
    };
    try {
        std::unique_ptr<AddressStore> measured;
        CountPeakKiB(state, name, [&] { op.run(*measured, book); }, [&] { measured = MakeStore(kind, folder()); });
        measured.reset();
        for (auto _ : state) {
            state.PauseTiming();
            std::unique_ptr<AddressStore> store = MakeStore(kind, folder());
            state.ResumeTiming();
            op.run(*store, book);
        }
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Most operations change their files and start each iteration from a
    // fresh copy, which takes longer than many of them: a tenth of a second
    // of measured time per run is plenty. Flags given later win.
    std::vector<char *> args(argv, argv + argc);
    char minTime[] = "--benchmark_min_time=0.1";
    args.insert(args.begin() + 1, minTime);
    args.push_back(nullptr);
    int count = argc + 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    StoreWorkspace workspace;
    const std::pair<StoreKind, const char *> stores[] = {{StoreKind::DM, "DM"}, {StoreKind::SQLite, "SQLite"}};
    for (const Operation &op : kOperations)
        for (const auto &[kind, storeName] : stores) {
            std::string name = std::string(op.name) + "/" + storeName;
            auto *b = benchmark::RegisterBenchmark(
                name.c_str(), [&op, kind = kind, &workspace, name](benchmark::State &state) {
                    Measure(state, op, kind, workspace, name + "/" + std::to_string(state.range(0)));
                });
            for (long size : {1000L, 10000L, op.largest})
                b->Arg(size);
            b->Unit(benchmark::kMillisecond);
        }
    std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
    RatioTable table(display.get(), "DM", "SQLite");
    benchmark::RunSpecifiedBenchmarks(&table);
    table.Print(std::cout);
    benchmark::Shutdown();
    return table.Failed() ? 1 : 0;
}
