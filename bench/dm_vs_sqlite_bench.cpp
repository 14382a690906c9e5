// The DM engine against SQLite on the same address-book work at 1,000, 10,000
// and 65,535 records: append, read in storage order, index a text and a
// number field, walk in name order, 10,000 name searches, rewrite one field
// of every record, delete a tenth of the records, and pack. Every run is
// named "<operation>/<store>/<records>"; tables of both times, their ratio
// and the peak memory of each store end the output: the engine against
// SQLite with a transaction per batch, and for the operations that make one
// change per record, against SQLite in autocommit (each change committed
// when its statement returns, as the engine keeps each change in the files
// when its call returns) and against itself writing one pwritev after the
// other (DMpwritev). A last table gives the system calls each store makes
// per record, counted in a traced child: the same on every machine. The
// program fails when any run stopped with an error.
//
// Only the smallest size:  dm_vs_sqlite_bench --benchmark_filter='/1000/'
// (runs are named "<operation>/<store>/<records>/process_time": the time is
// the processor time of the whole process, the kernel's io_uring workers
// with it). Steadier on a busy machine (the table takes the fastest
// repetition):
//   dm_vs_sqlite_bench --benchmark_repetitions=5
// Interleaving the repetitions makes them noisier, not steadier: each then
// runs right after another run's copying of large files.
#include "bench/address_book.h"
#include "bench/peak_memory.h"
#include "bench/ratio_table.h"
#include "bench/store_workspace.h"
#include "bench/syscall_count.h"

#include "dm/dm.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The largest size: as many records as a database can hold.
const long kFull = DM_MAX_RECORD;

size_t AllRecords(const AddressBook &b) { return b.records.size(); }
size_t Searched(const AddressBook &b) { return b.searchNames.size(); }
size_t Deleted(const AddressBook &b) { return b.deletedNames.size(); }

struct Operation {
    const char *name;
    long largest;
    StartState start;
    bool changesFiles;
    std::function<void(AddressStore &, const AddressBook &)> run;
    // Records the operation works on (for the calls per record), and whether
    // it makes one change per record.
    size_t (*records)(const AddressBook &) = AllRecords;
    bool changePerRecord = false;
};

void Expect(size_t got, size_t wanted, const char *what)
{
    if (got != wanted)
        throw std::runtime_error(std::string(what) + ": " + std::to_string(got) + " of " + std::to_string(wanted));
}

const Operation kOperations[] = {
    {"Append", kFull, StartState::Empty, true, [](AddressStore &s, const AddressBook &b) { s.Append(b); }, AllRecords,
     true},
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
     },
     Searched},
    // A database of DM_MAX_RECORD records is full, and the engine refuses
    // every write to it, so the rewrite stops one record short.
    {"Rewrite", kFull - 1, StartState::Appended, true,
     [](AddressStore &s, const AddressBook &b) { s.RewriteCompanies(b.newCompanies); }, AllRecords, true},
    {"Delete", kFull, StartState::Indexed, true,
     [](AddressStore &s, const AddressBook &b) { s.Delete(b.deletedNames); }, Deleted, true},
    {"Pack", kFull, StartState::Deleted, true, [](AddressStore &s, const AddressBook &) { s.Pack(); }},
};

// The system calls per record of each run name ("Append/DM/65535"), counted
// once per name.
std::map<std::string, std::pair<SyscallCount, size_t>> g_calls;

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
        if (!g_calls.count(name)) {
            const std::filesystem::path counted = folder();
            g_calls[name] = {CountSyscalls([&] { measured = MakeStore(kind, counted); },
                                           [&] { op.run(*measured, book); }),
                             op.records(book)};
        }
        const auto &[calls, units] = g_calls[name];
        state.counters["reads/rec"] = double(calls.reads) / double(units);
        state.counters["writes/rec"] = double(calls.writes) / double(units);
        state.counters["calls/rec"] = double(calls.all) / double(units);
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

void PrintCalls(std::ostream &out)
{
    if (g_calls.empty())
        return;
    out << "\nSystem calls per record of the whole operation (open to close), counted in a traced child.\n"
           "Reads: read, pread64, readv, preadv; writes: write, pwrite64, writev, pwritev, io_uring_enter;\n"
           "all: every call. Per record appended, read, rewritten or deleted, per name searched.\n\n";
    char line[160];
    std::snprintf(line, sizeof line, "%-11s %7s %-11s %9s %9s %9s\n", "operation", "records", "store", "reads",
                  "writes", "all");
    out << line;
    for (const Operation &op : kOperations)
        for (const auto &[name, counted] : g_calls) {
            const size_t slash = name.find('/'), last = name.rfind('/');
            if (name.compare(0, slash, op.name) != 0 || slash != std::string(op.name).size())
                continue;
            const auto &[calls, units] = counted;
            std::snprintf(line, sizeof line, "%-11s %7s %-11s %9.3f %9.3f %9.3f\n", op.name,
                          name.substr(last + 1).c_str(), name.substr(slash + 1, last - slash - 1).c_str(),
                          double(calls.reads) / double(units), double(calls.writes) / double(units),
                          double(calls.all) / double(units));
            out << line;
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
    const std::pair<StoreKind, const char *> stores[] = {{StoreKind::DM, "DM"},
                                                         {StoreKind::SQLite, "SQLite"},
                                                         {StoreKind::SQLiteAutocommit, "SQLiteAuto"},
                                                         {StoreKind::DMWritesApart, "DMpwritev"}};
    for (const Operation &op : kOperations)
        for (const auto &[kind, storeName] : stores) {
            const bool perChangeStore = kind == StoreKind::SQLiteAutocommit || kind == StoreKind::DMWritesApart;
            if (perChangeStore && !op.changePerRecord)
                continue;
            std::string name = std::string(op.name) + "/" + storeName;
            auto *b = benchmark::RegisterBenchmark(
                name.c_str(), [&op, kind = kind, &workspace, name](benchmark::State &state) {
                    Measure(state, op, kind, workspace, name + "/" + std::to_string(state.range(0)));
                });
            for (long size : {1000L, 10000L, op.largest})
                b->Arg(size);
            // The kernel's own threads of the process (io_uring's workers)
            // count with it.
            b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
        }
    std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
    RatioTable batched(display.get(), "DM", "SQLite");
    RatioTable autocommit(&batched, "DM", "SQLiteAuto");
    RatioTable writesApart(&autocommit, "DM", "DMpwritev");
    benchmark::RunSpecifiedBenchmarks(&writesApart);
    for (const RatioTable *table : {&batched, &autocommit, &writesApart})
        table->Print(std::cout);
    PrintCalls(std::cout);
    benchmark::Shutdown();
    return batched.Failed() || autocommit.Failed() || writesApart.Failed() ? 1 : 0;
}
