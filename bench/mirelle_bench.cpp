// The Outlook sync library's cost per record against the record's time on
// the wire, through libMirelle.so as the sync program loads it, at 500,
// 2,000 and 5,000 notes, and as many contacts, to-dos and appointments
// (one in ten a weekly series), in the store:
//   send-all   MySendAll of the table, then get-from-PC and get-OK of every
//              new record until none is left;
//   start scan the start of a run of the same user after 20 items were
//              deleted in Outlook and 20 added (the whole MySyncStart);
//              for the notes and the contacts.
// And the appointment splitter over 2,000 and 20,000 appointments, one in
// ten recurring and one in a hundred a series with a deleted occurrence,
// which it replaces by two series.
// The store and the run around each measured part are made outside the
// timing (each first save of an item takes a lock and syncs the disk).
//
// The table at the end gives per operation and size the time per record,
// the ratio to the records' time on the wire at 115,200 baud (10 bits a
// byte, the record and 12 bytes of framing; for the start scan the table's
// records as they are sent), and the growth of the time per record from
// 500. The targets: at 5,000 a ratio of at most 0.05 and at most 1.5 times
// the time per record at 500. The splitter's table gives its time per
// appointment and its growth from 2,000; the target: at most 1.5 at 20,000.
#include "bench/wire_table.h"
#include "outlook/library/AppointmentSplitter.h"
#include "outlook/library/Mirelle.h"
#include "outlook/model/Application.h"
#include "outlook/model/NameSpace.h"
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
#include <memory>
#include <string>
#include <unistd.h>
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

constexpr long kRecurringEvery = 10;    // one appointment in ten is a weekly series
constexpr long kExceptionsEvery = 100;  // for the splitter, one in a hundred a series with a deleted occurrence

// An hour on a day of 2002, every other with a reminder, every third with
// a note; with exceptions, the series among them lose their occurrence
// four weeks on.
std::string AppointmentText(long n, bool exceptions)
{
    using namespace std::chrono;
    const year_month_day date = year(2002) / month(unsigned(n % 12) + 1) / day(unsigned(n / 12 % 28) + 1);
    const year_month_day fourWeeksOn(sys_days(date) + days(28));
    const int hour = int(n % 10) + 8;
    char start[32], end[32], deleted[32];
    std::snprintf(start, sizeof start, "2002%02u%02uT%02d0000", unsigned(date.month()), unsigned(date.day()), hour);
    std::snprintf(end, sizeof end, "2002%02u%02uT%02d4500", unsigned(date.month()), unsigned(date.day()), hour);
    std::snprintf(deleted, sizeof deleted, "2002%02u%02uT%02d0000", unsigned(fourWeeksOn.month()),
                  unsigned(fourWeeksOn.day()), hour);
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Zelkor//bench//EN\r\nBEGIN:VEVENT\r\nUID:bench-" +
                       std::to_string(n) + "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:" + start + "\r\nDTEND:" + end +
                       "\r\nSUMMARY:Meeting " + std::to_string(n) + " with the harbour office\r\n";
    if (n % 3 == 0)
        text += "DESCRIPTION:Bring the figures of the second quarter\r\n";
    if (n % kRecurringEvery == 0)
        text += "RRULE:FREQ=WEEKLY\r\n";
    if (exceptions && n % kExceptionsEvery == 0)
        text += std::string("EXDATE:") + deleted + "\r\n";
    if (n % 2 == 0)
        text += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Reminder\r\nEND:VALARM\r\n";
    return text + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string AppointmentFileText(long n)
{
    return AppointmentText(n, false);
}

std::string SplitAppointmentFileText(long n)
{
    return AppointmentText(n, true);
}

const Table kNotes = {"notes", 1, "notes", ".ics", NoteFileText};
const Table kContacts = {"contacts", 6, "contacts", ".vcf", ContactFileText};
const Table kTasks = {"to-dos", 4, "tasks", ".ics", TaskFileText};
const Table kSchedule = {"schedule", 2, "calendar", ".ics", AppointmentFileText};
// The store of the splitter's measure.
const Table kSplitSchedule = {"split schedule", 2, "calendar", ".ics", SplitAppointmentFileText};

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
    static std::map<std::pair<std::string, long>, fs::path> made;
    auto known = made.find({table.name, items});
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
        known = made.emplace(std::make_pair(std::string(table.name), items), store).first;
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
        sync();  // what the start wrote reaches the disk before, not within, the measure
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
BENCHMARK_CAPTURE(BM_SendAll, schedule, &kSchedule)->Arg(500)->Arg(2000)->Arg(5000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SendAll, todos, &kTasks)->Arg(500)->Arg(2000)->Arg(5000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- The appointment splitter ---

// The splitter's fastest time per size.
std::map<long, double> g_splitter;
bool g_splitterFailed = false;

// The store as planted again: the pieces of the last split gone, its series
// back in place.
bool RestoreSplitStore(const fs::path &store, long appointments)
{
    std::error_code error;
    std::vector<fs::path> made;
    for (const fs::directory_entry &entry : fs::directory_iterator(store / kSplitSchedule.folder, error))
        if (entry.path().filename().string().rfind("BENCH", 0) != 0)
            made.push_back(entry.path());
    for (const fs::directory_entry &entry : fs::directory_iterator(store / "deleted", error))
        made.push_back(entry.path());
    for (const fs::path &file : made)
        fs::remove(file, error);
    for (long n = 0; n < appointments; n += kExceptionsEvery)
        if (!PlantItem(store, kSplitSchedule, n))
            return false;
    return !error;
}

void BM_Splitter(benchmark::State &state)
{
    const long appointments = long(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path *store = Store(kSplitSchedule, appointments);
        std::shared_ptr<Outlook::NameSpace> mapi;
        if (store && RestoreSplitStore(*store, appointments)) {
            try {
                mapi = Outlook::Application::Create()->GetNamespace("MAPI");
            } catch (const std::exception &) {
            }
        }
        // What the setup wrote reaches the disk now, not in the splitter's first save.
        sync();
        if (!mapi) {
            g_splitterFailed = true;
            state.SkipWithError("cannot prepare the store");
            return;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        int split = -1;
        try {
            split = SplitAppointments(*mapi);
        } catch (const std::exception &) {
        }
        const double seconds = Since(start);
        state.SetIterationTime(seconds);
        if (split != int((appointments + kExceptionsEvery - 1) / kExceptionsEvery)) {
            g_splitterFailed = true;
            state.SkipWithError("the splitter did not split every series with exceptions");
            return;
        }
        double &fastest = g_splitter[appointments];
        if (fastest == 0 || seconds < fastest)
            fastest = seconds;
    }
}

void PrintSplitterTable()
{
    constexpr long kSmallest = 2000, kLargest = 20000;
    constexpr double kTargetGrowth = 1.5;
    if (g_splitter.empty())
        return;
    std::printf("\n%-9s %6s %12s %16s %10s\n", "splitter", "N", "total ms", "us per appt.", "vs N=2000");
    const auto smallest = g_splitter.find(kSmallest);
    for (const auto &[count, seconds] : g_splitter) {
        const double perAppointment = seconds / double(count);
        std::printf("%-9s %6ld %12.1f %16.1f", "", count, seconds * 1e3, perAppointment * 1e6);
        if (smallest != g_splitter.end()) {
            const double growth = perAppointment / (smallest->second / double(kSmallest));
            std::printf(" %10.2f", growth);
            if (count == kLargest)
                std::printf("  %s", growth <= kTargetGrowth ? "within target" : "OVER TARGET");
        }
        std::printf("\n");
    }
}

BENCHMARK(BM_Splitter)->Arg(2000)->Arg(20000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    PrintSplitterTable();
    return g_table.Failed() || g_splitterFailed ? 1 : 0;
}
