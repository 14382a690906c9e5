// The desktop's backup and restore against their plain counterparts: a
// backup of a user's modules against cp -r of the same tree, and a restore of
// a Note table of 10,000 and 65,534 records against one engine pass that
// rewrites every record's UNIQUEID (what a restore cannot do without). Times
// are wall time, since cp runs as a program of its own; the table at the end
// gives each pair's ratio.
#include "Pim/Data/DMSession.h"
#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Main/Backup.h"
#include "Pim/Users/UserList.h"
#include "platform/dialogscript.h"
#include "testsupport/RunProgram.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kNoteBit = 3;
constexpr unsigned kAllModules = 0x3F;
constexpr int kPictures = 200;  // files of 16 KiB beside the tables of the backed-up user

TempFolder g_workspace;
const fs::path g_data = g_workspace / "data";
const fs::path g_user = g_data / "u";
std::map<std::string, std::map<long, double>> g_seconds;  // side -> size -> fastest run
bool g_failed = false;

// Note.dm in folder with records ids first, first + 1, ... and categories 1 to 8.
bool WriteNotes(const fs::path &folder, long records, uint32_t first)
{
    fs::create_directories(folder);
    DMSession table;
    if (table.Open(folder / "Note.dm", {}, NoteDMField) != DMOpenResult::Opened)
        return false;
    for (long i = 0; i < records; ++i) {
        const uint32_t id = first + uint32_t(i);
        const uint16_t group = uint16_t(1 + i % 8);
        const std::string text = "A note of the benchmark, number " + std::to_string(i);
        if (DMAppend(table.Handle()) < 0 || DMWrite(table.Handle(), 0, &id, 4) < 0 ||
            DMWrite(table.Handle(), 1, text.c_str(), DWORD(text.size() + 1)) < 0 ||
            DMWrite(table.Handle(), 2, &group, 2) < 0 || DMFlush(table.Handle()) < 0)
            return false;
    }
    return true;
}

// The user u of the data folder: a note table of 10,000 records, and the
// other modules' folders holding pictures.
bool MakeUser()
{
    setenv("ZELKOR_HOME", g_data.c_str(), 1);
    fs::create_directories(g_user);
    UserList list;
    if (!list.Open() || !list.Append("u", "u"))
        return false;
    list.Close();
    if (!WriteNotes(g_user / "Note", 10000, 1))
        return false;
    const std::string picture(16384, 'p');
    for (const char *module : {"Address", "Email", "Money", "Schedule", "Todo"}) {
        fs::create_directories(g_user / module / "Pictures");
        for (int i = 0; i < kPictures / 5; ++i)
            std::ofstream(g_user / module / "Pictures" / (std::to_string(i) + ".bmp"), std::ios::binary) << picture;
    }
    return true;
}

// A restore's two sides at one size: the backup's table, and the user's
// module folder as it is before each run: one record (the change log holds
// at most 0xFFFF rows, one per old and per restored record), an empty
// change log, the counter and categories 1 to 4. The engine pass rewrites a table
// of the restored size.
struct RestoreSet {
    fs::path backup, pristine, whole;
};

const RestoreSet *RestoreSetOf(long records)
{
    static std::map<long, RestoreSet> sets;
    if (auto known = sets.find(records); known != sets.end())
        return &known->second;
    const fs::path top = g_workspace / ("restore" + std::to_string(records));
    RestoreSet set{top / "u.bak" / "Note", top / "pristine" / "Note", top / "whole" / "Note"};
    if (!WriteNotes(set.backup, records, 1) || !WriteNotes(set.pristine, 1, 0x80000001) ||
        !WriteNotes(set.whole, records, 0x80000001))
        return nullptr;
    {
        DMSession log;
        if (OpenModifyLog(log, set.pristine) != DMOpenResult::Opened)
            return nullptr;
    }
    PIMGroupTable groups{};
    for (unsigned slot = 1; slot <= 4; ++slot)
        SetGroupSlot(groups, slot, "group " + std::to_string(slot));
    const uint8_t counter[] = {0x01, 0x00, 0x00, 0x80, 0, 0};
    std::ofstream(set.pristine / "ID.dat", std::ios::binary).write(reinterpret_cast<const char *>(counter), 6);
    if (!WriteGroupTable(set.pristine / "Group.grp", groups))
        return nullptr;
    return &sets.emplace(records, set).first->second;
}

void Fresh(const fs::path &from, const fs::path &to)
{
    fs::remove_all(to);
    fs::create_directories(to.parent_path());
    fs::copy(from, to, fs::copy_options::recursive);
}

// Times one run of work, keeps the fastest per side and size.
template <class Work>
void Timed(benchmark::State &state, const std::string &side, long size, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    const bool done = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!done) {
        g_failed = true;
        state.SkipWithError((side + " failed").c_str());
        return;
    }
    state.SetIterationTime(seconds);
    double &fastest = g_seconds[side][size];
    fastest = fastest == 0 ? seconds : std::min(fastest, seconds);
}

void BM_Backup(benchmark::State &state)
{
    const fs::path target = g_workspace / "T";
    fs::create_directories(target);
    const BackupUser user{"u", g_user};
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target / "u.bak");
        DialogScript script;  // the closing message box
        state.ResumeTiming();
        Timed(state, "backup/Lorvane", kPictures, [&] { return BackupModules(nullptr, user, target, kAllModules); });
    }
}

void BM_CopyTree(benchmark::State &state)
{
    const fs::path target = g_workspace / "cp";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
        Timed(state, "backup/cp -r", kPictures, [&] {
            return RunProgram({"cp", "-r", g_user.string(), target.string()}, g_workspace.path()).exitCode == 0;
        });
    }
}

// Runs work on a fresh copy of one of the set's folders each time.
template <class Work>
void OnFreshCopies(benchmark::State &state, const std::string &side, fs::path RestoreSet::*original,
                   const fs::path &folder, Work work)
{
    const long records = long(state.range(0));
    const RestoreSet *set = RestoreSetOf(records);
    if (!set) {
        g_failed = true;
        state.SkipWithError("cannot build the tables");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Fresh(set->*original, folder);
        state.ResumeTiming();
        Timed(state, side, records, [&] { return work(*set, records); });
    }
}

void BM_Restore(benchmark::State &state)
{
    const fs::path destination = g_workspace / "restored" / "Note";
    OnFreshCopies(state, "restore/Lorvane", &RestoreSet::pristine, destination, [&](const RestoreSet &set, long) {
        return RestoreModuleFolder(set.backup, destination, kNoteBit);
    });
}

void BM_RewriteIds(benchmark::State &state)
{
    const fs::path folder = g_workspace / "rewritten" / "Note";
    OnFreshCopies(state, "restore/engine pass", &RestoreSet::whole, folder, [&](const RestoreSet &, long records) {
        DMSession table;
        if (table.Open(folder / "Note.dm") != DMOpenResult::Opened)
            return false;
        for (long i = 0; i < records; ++i) {
            const uint32_t id = 0x90000000u + uint32_t(i);
            if (DMSeek(table.Handle(), i, DMSEEK_SET) < 0 || DMWrite(table.Handle(), 0, &id, 4) < 0 ||
                DMFlush(table.Handle()) < 0)
                return false;
        }
        return table.Close() == DMCloseResult::Closed;
    });
}

void PrintRatios()
{
    std::printf("\nwall time of the fastest run, and the ratio to the plain counterpart:\n");
    const std::pair<const char *, const char *> pairs[] = {{"backup/Lorvane", "backup/cp -r"},
                                                           {"restore/Lorvane", "restore/engine pass"}};
    for (const auto &[ours, plain] : pairs)
        for (const auto &[size, seconds] : g_seconds[ours]) {
            const double other = g_seconds[plain][size];
            std::printf("  %-16s %6ld: %9.1f ms   %-20s %9.1f ms   ratio %.2f\n", ours, size, seconds * 1e3, plain,
                        other * 1e3, other > 0 ? seconds / other : 0.0);
        }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!MakeUser()) {
        std::fprintf(stderr, "cannot make the user's data\n");
        return 1;
    }
    benchmark::RegisterBenchmark("backup/Lorvane", BM_Backup)->Arg(kPictures)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("backup/cp", BM_CopyTree)->Arg(kPictures)->UseManualTime()->Unit(benchmark::kMillisecond);
    using Run = void (*)(benchmark::State &);
    const std::pair<const char *, Run> restores[] = {{"restore/Lorvane", BM_Restore}, {"restore/engine", BM_RewriteIds}};
    for (const auto &[name, run] : restores)
        benchmark::RegisterBenchmark(name, run)->Arg(10000)->Arg(65534)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return g_failed ? 1 : 0;
}
