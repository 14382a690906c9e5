// The Outlook sync library's cost per note against the note's time on the
// wire, through libMirelle.so as the sync program loads it, at 500, 2,000
// and 5,000 notes in the store:
//   send-all   MySendAll of the notes, then get-from-PC and get-OK of every
//              new note until none is left;
//   start scan the start of a run of the same user after 20 notes were
//              deleted in Outlook and 20 added (the whole MySyncStart).
// The store and the run around each measured part are made outside the
// timing (each first save of an item takes a lock and syncs the disk).
//
// The table at the end gives per operation and size the time per note, the
// ratio to the notes' time on the wire at 115,200 baud (10 bits a byte, the
// record and 12 bytes of framing; for the start scan the table's notes as
// they would be sent), and the growth of the time per note from 500 notes.
// The targets: at 5,000 a ratio of at most 0.05 and at most 1.5 times the
// time per note at 500.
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
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr long kChanged = 20;  // notes deleted, and notes added, before a start scan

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

std::string NoteText(long n)
{
    return "Note " + std::to_string(n) + ": bring the figures of the second quarter to Thursday's meeting";
}

// The size of a note's record as the library sends it: lengths, id, text,
// NUL, pad, category.
size_t NoteRecordBytes(size_t textBytes)
{
    const size_t content = textBytes + 1;
    return 12 + content + (content & 1);
}

fs::path NoteFile(const fs::path &store, long n)
{
    char name[32];
    std::snprintf(name, sizeof name, "BENCH%010ld.ics", n);
    return store / "notes" / name;
}

bool PlantNote(const fs::path &store, long n)
{
    std::ofstream file(NoteFile(store, n), std::ios::binary | std::ios::trunc);
    file << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Zelkor//bench//EN\r\nBEGIN:VJOURNAL\r\nUID:bench-" << n
         << "\r\nDTSTAMP:20240101T000000Z\r\nDESCRIPTION:" << NoteText(n) << "\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n";
    return bool(file.flush());
}

// The store of N notes (0 ... N - 1), made once per size and named in the
// registry as the store of the runs.
const fs::path *Store(long notes)
{
    static std::map<long, fs::path> made;
    auto known = made.find(notes);
    if (known == made.end()) {
        const fs::path store = g_folders / ("store" + std::to_string(notes));
        try {
            Outlook::CreateStore(store, "Wei");
        } catch (const std::exception &) {
            return nullptr;
        }
        for (long n = 0; n < notes; ++n)
            if (!PlantNote(store, n))
                return nullptr;
        known = made.emplace(notes, store).first;
    }
    if (!RegistryWriteString(Outlook::OUTLOOK_APP_PATHS_KEY, Outlook::OUTLOOK_APP_PATHS_VALUE, known->second.string()))
        return nullptr;
    return &known->second;
}

// A first run for another user: the sync store made afresh, every note new.
bool FullStart()
{
    std::error_code error;
    fs::remove_all(g_folders.DataFolder() / "QuaylinkWithOutlook", error);
    std::array<uint8_t, 62> info{};
    std::copy_n("bob", 3, info.begin() + 10);
    return Mirelle().start(info.data(), nullptr) == 1;
}

// Every new note to the handheld; the wire time of what went, or -1.
double SendNewNotes(long expected)
{
    double wire = 0;
    long sent = 0;
    for (;;) {
        uint32_t length = 0;
        const uint8_t *block = nullptr;
        if (Mirelle().getFromPC(&length, &block, 1, 3) != 1)
            break;
        if (Mirelle().getOK(1, 3) != 1)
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

void BM_SendAll(benchmark::State &state)
{
    const long notes = long(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        if (!Store(notes) || !FullStart()) {
            g_table.Fail(state, "cannot prepare the run");
            return;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const bool sentAll = Mirelle().sendAll(1) == 1;
        const double wire = sentAll ? SendNewNotes(notes) : -1;
        const double seconds = Since(start);
        state.PauseTiming();
        Mirelle().end(nullptr);
        state.ResumeTiming();
        if (wire < 0) {
            g_table.Fail(state, "send-all failed");
            return;
        }
        g_table.Keep(state, "send-all", notes, seconds, wire);
    }
}

void BM_StartScan(benchmark::State &state)
{
    const long notes = long(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path *store = Store(notes);
        if (!store || !FullStart() || SendNewNotes(notes) < 0) {
            g_table.Fail(state, "cannot prepare the run");
            return;
        }
        Mirelle().end(nullptr);
        // 20 deleted, spread over the table, and 20 added after it.
        const long step = notes / kChanged;
        for (long i = 0; i < kChanged; ++i) {
            fs::remove(NoteFile(*store, i * step));
            PlantNote(*store, notes + i);
        }
        double wire = 0;
        for (long n = 0; n < notes; ++n)
            wire += WireSeconds(NoteRecordBytes(NoteText(n).size()));
        std::array<uint8_t, 62> info{};
        std::copy_n("Wei", 3, info.begin() + 10);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const int32_t started = Mirelle().start(info.data(), nullptr);
        const double seconds = Since(start);

        state.PauseTiming();
        Mirelle().end(nullptr);
        for (long i = 0; i < kChanged; ++i) {
            PlantNote(*store, i * step);
            fs::remove(NoteFile(*store, notes + i));
        }
        state.ResumeTiming();
        if (started != 0) {
            g_table.Fail(state, "the start scan failed");
            return;
        }
        g_table.Keep(state, "start scan", notes, seconds, wire);
    }
}

BENCHMARK(BM_SendAll)->Arg(500)->Arg(2000)->Arg(5000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartScan)->Arg(500)->Arg(2000)->Arg(5000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    g_table.Print("note", [](const std::string &) { return true; });
    return g_table.Failed() ? 1 : 0;
}
