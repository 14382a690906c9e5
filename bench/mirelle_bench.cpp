// The Outlook sync library's cost per record against the record's time on
// the wire, through libMirelle.so as the sync program loads it, at 500,
// 2,000 and 5,000 notes, and as many contacts and to-dos, in the store:
//   send-all   MySendAll of the table, then get-from-PC and get-OK of every
//              new record until none is left;
//   start scan the start of a run of the same user after 20 items were
//              deleted in Outlook and 20 added (the whole MySyncStart);
//              for the notes and the contacts.
// The store and the run around each measured part are made outside the
// timing (each first save of an item takes a lock and syncs the disk).
//
// The table at the end gives per operation and size the time per record,
// the ratio to the records' time on the wire at 115,200 baud (10 bits a
// byte, the record and 12 bytes of framing; for the start scan the table's
// records as they are sent), and the growth of the time per record from
// 500. The targets: at 5,000 a ratio of at most 0.05 and at most 1.5 times
// the time per record at 500.
#include "bench/wire_table.h"
#include "outlook/library/Mirelle.h"
#include "outlook/model/Store.h"
#include "platform/registry.h"
#include "platform/suitelibrary.h"
#include "testsupport/TestFolders.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr long kChanged = 20;  // items deleted, and items added, before a start scan

TestFolders g_folders;
WireTable g_table;

struct Exports {
    SuiteLibrary library{"Mirelle"};
    MySyncStartFunction start = library.Export<MySyncStartFunction>("MySyncStart");
    MySyncEndFunction end = library.Export<MySyncEndFunction>("MySyncEnd");
    MySyncGetFromPCFunction getFromPC = library.Export<MySyncGetFromPCFunction>("MySyncGetFromPC");
    MySyncGetOKFunction getOK = library.Export<MySyncGetOKFunction>("MySyncGetOK");
    MySendAllFunction sendAll = library.Export<MySendAllFunction>("MySendAll");

    bool Bound() const { return start && end && getFromPC && getOK && sendAll; }
};

Exports &Mirelle()
{
    static Exports exports;
    return exports;
}

// A table measured: its number, its folder of the store, and the file of
// its n-th item as another program would write it.
struct Table {
    const char *name;
    uint16_t number;
    const char *folder;
    const char *extension;
    std::string (*item)(long n);
};

std::string NoteFileText(long n)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Zelkor//bench//EN\r\nBEGIN:VJOURNAL\r\nUID:bench-" +
           std::to_string(n) + "\r\nDTSTAMP:20240101T000000Z\r\nDESCRIPTION:Note " + std::to_string(n) +
           ": bring the figures of the second quarter to Thursday's meeting\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n";
}

// A business card filled in as most are: name, company, title, e-mail,
// four numbers, the office address and a line of note.
std::string ContactFileText(long n)
{
    char number[8];
    std::snprintf(number, sizeof number, "%04ld", n % 10000);
    const std::string id = std::to_string(n);
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bench-" + id + "\r\nFN:Wei Li" + id + "\r\nN:Li" + id +
           ";Wei;;;\r\nORG:Acme Trading\r\nTITLE:Buyer\r\nEMAIL;TYPE=WORK:wei.li" + id +
           "@acme.example\r\nTEL;TYPE=WORK,VOICE:+86 21 5555 " + number + "\r\nTEL;TYPE=WORK,FAX:+86 21 5556 " +
           number + "\r\nTEL;TYPE=CELL:+86 139 0000 " + number + "\r\nTEL;TYPE=HOME,VOICE:+86 21 6666 " + number +
           "\r\nADR;TYPE=WORK:;;12 Harbour Road;Shanghai;;200000;China\r\n"
           "NOTE:Met at the spring fair; wants the catalogue by May.\r\nEND:VCARD\r\n";
}

// A to-do as most are: a line of text, a line of note, a status, a
// priority and a due date.
std::string TaskFileText(long n)
{
    char due[16];
    std::snprintf(due, sizeof due, "2024%02ld%02ld", 1 + n % 12, 1 + n % 28);
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Zelkor//bench//EN\r\nBEGIN:VTODO\r\nUID:bench-" +
           std::to_string(n) + "\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Send the offer to customer " +
           std::to_string(n) + "\r\nDESCRIPTION:With the new prices and the delivery dates\r\nSTATUS:IN-PROCESS\r\n"
           "PRIORITY:1\r\nDUE;VALUE=DATE:" + due + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

const Table kNotes = {"notes", 1, "notes", ".ics", NoteFileText};
const Table kContacts = {"contacts", 6, "contacts", ".vcf", ContactFileText};
const Table kTasks = {"to-dos", 4, "tasks", ".ics", TaskFileText};

fs::path ItemFile(const fs::path &store, const Table &table, long n)
{
    char name[32];
    std::snprintf(name, sizeof name, "BENCH%010ld", n);
    return store / table.folder / (name + std::string(table.extension));
}

bool PlantItem(const fs::path &store, const Table &table, long n)
{
    std::ofstream file(ItemFile(store, table, n), std::ios::binary | std::ios::trunc);
    file << table.item(n);
    return bool(file.flush());
}

// The store of N items (0 ... N - 1) of the table, made once per table and
// size and named in the registry as the store of the runs.
const fs::path *Store(const Table &table, long items)
{
    static std::map<std::pair<uint16_t, long>, fs::path> made;
    auto known = made.find({table.number, items});
    if (known == made.end()) {
        const fs::path store = g_folders / (std::string("store-") + table.name + std::to_string(items));
        try {
            Outlook::CreateStore(store, "Wei");
        } catch (const std::exception &) {
            return nullptr;
        }
        for (long n = 0; n < items; ++n)
            if (!PlantItem(store, table, n))
                return nullptr;
        known = made.emplace(std::make_pair(table.number, items), store).first;
    }
    if (!RegistryWriteString(Outlook::OUTLOOK_APP_PATHS_KEY, Outlook::OUTLOOK_APP_PATHS_VALUE, known->second.string()))
        return nullptr;
    return &known->second;
}

// A first run for another user: the sync store made afresh, every item new.
bool FullStart()
{
    std::error_code error;
    fs::remove_all(g_folders.DataFolder() / "QuaylinkWithOutlook", error);
    std::array<uint8_t, 62> info{};
    std::copy_n("bob", 3, info.begin() + 10);
    return Mirelle().start(info.data(), nullptr) == 1;
}

// Every new record of the table to the handheld; the wire time of what
// went, or -1.
double SendNewRecords(const Table &table, long expected)
{
    double wire = 0;
    long sent = 0;
    for (;;) {
        uint32_t length = 0;
        const uint8_t *block = nullptr;
        if (Mirelle().getFromPC(&length, &block, table.number, 3) != 1)
            break;
        if (Mirelle().getOK(table.number, 3) != 1)
            return -1;
        wire += WireSeconds(length);
        ++sent;
    }
    return sent == expected ? wire : -1;
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SendAll(benchmark::State &state, const Table *table)
{
    const long items = long(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        if (!Store(*table, items) || !FullStart()) {
            g_table.Fail(state, "cannot prepare the run");
            return;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const bool sentAll = Mirelle().sendAll(table->number) == 1;
        const double wire = sentAll ? SendNewRecords(*table, items) : -1;
        const double seconds = Since(start);
        state.PauseTiming();
        Mirelle().end(nullptr);
        state.ResumeTiming();
        if (wire < 0) {
            g_table.Fail(state, "send-all failed");
            return;
        }
        g_table.Keep(state, std::string(table->name) + " send-all", items, seconds, wire);
    }
}

void BM_StartScan(benchmark::State &state, const Table *table)
{
    const long items = long(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path *store = Store(*table, items);
        const double wire = store && FullStart() ? SendNewRecords(*table, items) : -1;
        if (wire < 0) {
            g_table.Fail(state, "cannot prepare the run");
            return;
        }
        Mirelle().end(nullptr);
        // 20 deleted, spread over the table, and 20 added after it.
        const long step = items / kChanged;
        for (long i = 0; i < kChanged; ++i) {
            fs::remove(ItemFile(*store, *table, i * step));
            PlantItem(*store, *table, items + i);
        }
        std::array<uint8_t, 62> info{};
        std::copy_n("Wei", 3, info.begin() + 10);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const int32_t started = Mirelle().start(info.data(), nullptr);
        const double seconds = Since(start);

        state.PauseTiming();
        Mirelle().end(nullptr);
        for (long i = 0; i < kChanged; ++i) {
            PlantItem(*store, *table, i * step);
            fs::remove(ItemFile(*store, *table, items + i));
        }
        state.ResumeTiming();
        if (started != 0) {
            g_table.Fail(state, "the start scan failed");
            return;
        }
        g_table.Keep(state, std::string(table->name) + " start scan", items, seconds, wire);
    }
}

BENCHMARK_CAPTURE(BM_SendAll, notes, &kNotes)->Arg(500)->Arg(2000)->Arg(5000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartScan, notes, &kNotes)->Arg(500)->Arg(2000)->Arg(5000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SendAll, contacts, &kContacts)->Arg(500)->Arg(2000)->Arg(5000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartScan, contacts, &kContacts)->Arg(500)->Arg(2000)->Arg(5000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SendAll, todos, &kTasks)->Arg(500)->Arg(2000)->Arg(5000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    setenv("MIRELLE_WAIT_SCALE", "0", 1);
    if (!Mirelle().Bound()) {
        std::fprintf(stderr, "cannot load libMirelle.so: %s\n", Mirelle().library.Error().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_table.Print("record", [](const std::string &) { return true; });
    return g_table.Failed() ? 1 : 0;
}
