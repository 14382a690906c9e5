// The text-to-DM wizard against the bare engine: a CSV file of 1,000 and of
// 65,535 lines of 10 columns (five numbers of every width and sign, five
// texts, some quoted) is built into a DM database as the wizard's START does
// it ("build/Kestrine"), and the database is loaded into the list and
// written back as CSV as its TRANSFER does it ("writeback/Kestrine"). Both
// stand beside the same records appended straight through the engine
// ("build/engine", "writeback/engine": the same work, measured for each row
// of the table). The table at the end gives the times, their ratio and the
// peak memory of each.
//
// Only the smallest size:  kestrine_bench --benchmark_filter='/1000$'
#include "bench/peak_memory.h"
#include "bench/ratio_table.h"

#include "dm/dm.h"
#include "dmtool/builder/buildsteps.h"
#include "dmtool/builder/sourcefile.h"
#include "dmtool/builder/textformat.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kHeader[] = "Id,Qty,Delta,Amount,Code,Name,City,Note,Tag,Blob\n";
const char kTypes[] = "~2|4,0|2,1|2,3|4,2|4,5|24,5|16,5|40,5|8,6|12\n";

struct Record {
    uint32_t numbers[5]; // as stored: Id, Qty (16 bits), Delta (16 bits), Amount, Code
    std::string texts[5];
};

// The records of one size, their CSV file, and the database built from it.
struct Sample {
    std::vector<Record> records;
    std::string csvPath;
    std::string dmPath;
    std::string enginePath;
    WizardApp app;
};

// Answers nothing: a question in a benchmark run is an error.
class QuietView : public StepView {
public:
    MessageAnswer Message(int id, int) override
    {
        throw std::runtime_error("the wizard asked text " + std::to_string(id));
    }
    void SetProgress(int) override {}
};

fs::path gFolder;

Sample &SampleOf(long lines)
{
    static std::map<long, std::unique_ptr<Sample>> samples;
    std::unique_ptr<Sample> &sample = samples[lines];
    if (sample)
        return *sample;
    sample = std::make_unique<Sample>();
    if (gFolder.empty()) {
        std::string pattern = (fs::temp_directory_path() / "kestrine-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        gFolder = pattern;
    }
    const std::string stem = (gFolder / ("s" + std::to_string(lines))).string();
    sample->csvPath = stem + ".csv";
    sample->dmPath = stem + ".DM";
    sample->enginePath = stem + "e.DM";
    std::ofstream csv(sample->csvPath, std::ios::binary);
    csv << kHeader << kTypes;
    uint32_t x = 2463534242u;
    for (long i = 0; i < lines; ++i) {
        x = x * 1664525u + 1013904223u;
        Record r;
        std::string n = std::to_string(x % 100000);
        r.numbers[0] = uint32_t(i + 1);
        r.numbers[1] = (x >> 3) % 70000 & 0xFFFF;
        int delta = int((x >> 5) % 65536) - 32768;
        r.numbers[2] = uint32_t(delta) & 0xFFFF;
        int32_t amount = int32_t(x ^ 0x5A5A5A5A);
        r.numbers[3] = uint32_t(amount);
        r.numbers[4] = x;
        r.texts[0] = (x & 1 ? "Smith, " : "Jones ") + n;
        r.texts[1] = "City " + std::to_string(x % 977);
        r.texts[2] = x & 2 ? "said \"hello\" " + n : "plain note number " + n;
        r.texts[3] = "T" + std::to_string(x % 9999);
        r.texts[4] = "B" + n;
        csv << r.numbers[0] << ',' << ((x >> 3) % 70000) << ',' << delta << ',' << amount << ',' << r.numbers[4];
        for (const std::string &text : r.texts)
            csv << ',' << QuoteTextCell(text, ',');
        csv << "\r\n";
        sample->records.push_back(std::move(r));
    }
    csv.close();
    sample->app.Delimiter = ',';
    sample->app.SourcePath = sample->csvPath;
    QuietView view;
    if (!csv || !LoadSourceFile(sample->app, sample->csvPath, view))
        throw std::runtime_error("cannot write the sample");
    return *sample;
}

void BuildWithWizard(Sample &s)
{
    QuietView view;
    ListTable list;
    PreviewSource(s.app, list);
    if (BuildDatabase(s.app, list, view) != long(s.records.size()))
        throw std::runtime_error("the build did not store every record");
}

void WriteBackWithWizard(Sample &s)
{
    QuietView view;
    ListTable list;
    if (!LoadDatabaseIntoList(s.dmPath, list, view) || TransferToText(s.dmPath, true, list, view) != list.RowCount() ||
        list.RowCount() != int(s.records.size()))
        throw std::runtime_error("the transfer did not write every record");
}

void AppendWithEngine(Sample &s)
{
    DMDBDelete(s.enginePath.c_str());
    if (DMDBCreate(s.enginePath.c_str(), s.app.FieldTable.get(), WORD(s.app.FieldCount)) != 0)
        throw std::runtime_error("cannot create the database");
    DMCS *db = DMDBOpen(s.enginePath.c_str());
    if (!db)
        throw std::runtime_error("cannot open the database");
    bool ok = true;
    for (const Record &r : s.records) {
        ok = ok && DMAppend(db) >= 0;
        for (WORD f = 0; f < 5 && ok; ++f) {
            uint16_t word = uint16_t(r.numbers[f]);
            ok = (f == 1 || f == 2 ? DMWrite(db, f, &word, 2) : DMWrite(db, f, &r.numbers[f], 4)) >= 0;
        }
        for (WORD f = 0; f < 5 && ok; ++f)
            ok = DMWrite(db, WORD(5 + f), r.texts[f].c_str(), DWORD(r.texts[f].size() + 1)) >= 0;
        ok = ok && DMFlush(db) >= 0;
    }
    ok = DMDBClose(db) == 0 && ok;
    if (!ok)
        throw std::runtime_error("the engine refused a record");
}

std::map<std::string, long> gPeakKiB;

void Measure(benchmark::State &state, const std::string &name, const std::function<void(Sample &)> &work)
{
    try {
        Sample &sample = SampleOf(long(state.range(0)));
        if (!fs::exists(sample.dmPath))
            BuildWithWizard(sample); // the database the write-back reads
        auto peak = gPeakKiB.find(name);
        if (peak == gPeakKiB.end())
            peak = gPeakKiB.emplace(name, PeakExtraKiB([&] { work(sample); })).first;
        for (auto _ : state)
            work(sample);
        if (peak->second >= 0)
            state.counters["peak_KiB"] = double(peak->second);
        state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    DMInitial();
    const std::pair<const char *, std::function<void(Sample &)>> runs[] = {
        {"build/Kestrine", BuildWithWizard},
        {"build/engine", AppendWithEngine},
        {"writeback/Kestrine", WriteBackWithWizard},
        {"writeback/engine", AppendWithEngine},
    };
    for (const auto &[runName, work] : runs) {
        std::string name = runName;
        auto *b = benchmark::RegisterBenchmark(name.c_str(), [name, work = work](benchmark::State &state) {
            Measure(state, name + "/" + std::to_string(state.range(0)), work);
        });
        b->Arg(1000)->Arg(DM_MAX_RECORD)->Unit(benchmark::kMillisecond);
    }
    std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
    RatioTable table(display.get(), "Kestrine", "engine");
    benchmark::RunSpecifiedBenchmarks(&table);
    table.Print(std::cout);
    benchmark::Shutdown();
    DMTerminate();
    std::error_code ignored;
    fs::remove_all(gFolder, ignored);
    return table.Failed() ? 1 : 0;
}
