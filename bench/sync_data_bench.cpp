// The sync data layer's cost per record against the record's time on the
// wire: the full re-key (SendAll) of N address records, the PC sending them
// all (SyncGetFromPC and SyncGetOK of new records), and the handheld's N new
// records stored into an N-record table (SyncSetToPC), for N = 500, 2,000 and
// 5,000. Each also runs the way that keeps nothing open between calls (the
// table's turn ended after every call: indexes rebuilt, files reopened, the
// change log packed after every acknowledgement), at the sizes it finishes in
// reasonable time.
//
// The table at the end gives per operation and size the time per record, the
// ratio to that record's time on the wire at 115,200 baud (10 bits a byte,
// the image and 12 bytes of framing), and the growth of the time per record
// from 500 records. The targets: at 5,000 a ratio of at most 0.05 and at most
// 1.5 times the time per record at 500.
#include "Pim/Data/DMSession.h"
#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"
#include "bench/wire_table.h"
#include "sync/Function.h"
#include "testsupport/HandheldUnits.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

TempFolder g_workspace;
const fs::path g_data = g_workspace / "data";
const fs::path g_user = g_data / "u";
const fs::path g_module = g_user / "Address";

WireTable g_table;

// A filled-in address record: a text in each field of the first dozen, the
// note and the numbers; the rest empty, as most of them are.
Bytes AddressImage(uint32_t id, long n)
{
    const WORD fields = WORD(std::size(AddrDMField));
    RecordImage image;
    image.Number32(id).Number16(1);
    for (WORD f = 2; f < fields; ++f) {
        if (f > 13 && f != fields - 1) {
            image.Bytes({});
            continue;
        }
        std::string text = std::string(AddrDMField[f].szFieldName) + " " + std::to_string(n);
        if (f == fields - 1)
            text = "Met at the trade fair; call back about the order of record " + std::to_string(n);
        text.resize(std::min<size_t>(text.size(), AddrDMField[f].wFieldLength - 1u));
        image.Text(text);
    }
    return image.bytes();
}

// An address folder of N records with handheld ids 1 ... N and an empty
// change log, kept as the template each run starts from.
const fs::path *Template(long records)
{
    static std::map<long, fs::path> made;
    if (auto known = made.find(records); known != made.end())
        return &known->second;
    const fs::path folder = g_workspace / ("address" + std::to_string(records));
    fs::create_directories(folder);
    {
        DMSession table;
        if (table.Open(folder / "Address.dm", {}, AddrDMField) != DMOpenResult::Opened)
            return nullptr;
        for (long i = 0; i < records; ++i) {
            const Bytes image = AddressImage(uint32_t(i + 1), i);
            if (DMAppend(table.Handle()) < 0 ||
                _DMWrite_68k_Image(table.Handle(), image.data(), DWORD(image.size())) < 0 ||
                DMFlush(table.Handle()) < 0)
                return nullptr;
        }
        DMSession log;
        if (OpenModifyLog(log, folder) != DMOpenResult::Opened)
            return nullptr;
    }
    return &made.emplace(records, folder).first->second;
}

// A fresh copy of the template as the run's address folder.
bool FreshFolder(long records)
{
    const fs::path *from = Template(records);
    if (!from)
        return false;
    CurrentRun().EndTurn();
    fs::remove_all(g_module);
    fs::copy(*from, g_module, fs::copy_options::recursive);
    return true;
}

// Runs the work on a fresh folder (its setup untimed) and keeps its time.
// Work returns the wire time of what it moved, or a negative number when it
// failed.
template <class Setup, class Work>
void Run(benchmark::State &state, const std::string &operation, Setup setup, Work work)
{
    const long records = long(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        if (!FreshFolder(records) || !setup()) {
            g_table.Fail(state, "cannot prepare the table");
            return;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double wire = work(records);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (wire < 0) {
            g_table.Fail(state, operation + " failed");
            return;
        }
        g_table.Keep(state, operation, records, seconds, wire);
    }
}

void EndCallIf(bool eachCall)
{
    if (eachCall)
        CurrentRun().EndTurn();
}

double SendAllWork(long records)
{
    if (SendAll(PIM_ADDRESS) != 1)
        return -1;
    double wire = 0;
    for (long i = 0; i < records; ++i)
        wire += WireSeconds(AddressImage(0x80000001 + uint32_t(i), i).size());
    return wire;
}

double SendNewWork(long records, bool eachCall)
{
    double wire = 0;
    long sent = 0;
    for (;;) {
        uint32_t length = 0;
        const uint8_t *block = nullptr;
        const int got = SyncGetFromPC(&length, &block, PIM_ADDRESS, NEW_TABLE);
        if (got == 0)
            break;
        EndCallIf(eachCall);
        if (got < 0 || SyncGetOK(PIM_ADDRESS, NEW_TABLE) != 1)
            return -1;
        EndCallIf(eachCall);
        wire += WireSeconds(length);
        ++sent;
    }
    return sent == records ? wire : -1;
}

double StoreNewWork(long records, bool eachCall, const std::vector<Bytes> &images)
{
    double wire = 0;
    for (long i = 0; i < records; ++i) {
        const Bytes &image = images[size_t(i)];
        if (SyncSetToPC(uint32_t(image.size()), image.data(), PIM_ADDRESS, NEW_TABLE) != 1)
            return -1;
        EndCallIf(eachCall);
        wire += WireSeconds(image.size());
    }
    return CurrentRun().EndTurn() == CallResult::Done ? wire : -1;
}

// The handheld's new records: ids above the table's.
const std::vector<Bytes> &HandheldImages(long records)
{
    static std::map<long, std::vector<Bytes>> made;
    std::vector<Bytes> &images = made[records];
    if (images.empty())
        for (long i = 0; i < records; ++i)
            images.push_back(AddressImage(uint32_t(records + i + 1), records + i));
    return images;
}

void BM_SendAll(benchmark::State &state)
{
    Run(state, "SendAll", [] { return true; }, SendAllWork);
}

void SendNew(benchmark::State &state, bool eachCall)
{
    Run(state, eachCall ? "send new, each call opens" : "send new", [] { return SendAll(PIM_ADDRESS) == 1; },
        [eachCall](long records) { return SendNewWork(records, eachCall); });
}

void StoreNew(benchmark::State &state, bool eachCall)
{
    const std::vector<Bytes> &images = HandheldImages(long(state.range(0)));
    Run(state, eachCall ? "store new, each call opens" : "store new", [] { return true; },
        [&](long records) { return StoreNewWork(records, eachCall, images); });
}

void BM_SendNew(benchmark::State &state) { SendNew(state, false); }
void BM_SendNewEachCall(benchmark::State &state) { SendNew(state, true); }
void BM_StoreNew(benchmark::State &state) { StoreNew(state, false); }
void BM_StoreNewEachCall(benchmark::State &state) { StoreNew(state, true); }

BENCHMARK(BM_SendAll)->Arg(500)->Arg(2000)->Arg(5000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendNew)->Arg(500)->Arg(2000)->Arg(5000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreNew)->Arg(500)->Arg(2000)->Arg(5000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendNewEachCall)->Arg(500)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreNewEachCall)->Arg(500)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    setenv("ZELKOR_HOME", g_data.c_str(), 1);
    fs::create_directories(g_user);
    CurrentRun().UseUserFolder("u");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CurrentRun().EndTurn();
    // The ways that end the turn after every call are there to compare.
    g_table.Print("record",
                  [](const std::string &operation) { return operation.find("each call") == std::string::npos; });
    return g_table.Failed() ? 1 : 0;
}
