// The address list's fills a person waits for: the first fill on entering
// the module (FirstFill: the list empty before), the refill of all
// categories after every change (Fill: the list full of the same records
// before, so its peak shows whether old and new rows are ever held at
// once), and the refill after one keystroke in the lookup text (Lookup:
// surnames beginning with one letter), through the frame TAddress in an
// offscreen window, against the engine alone doing the same work (the
// temporary index built, every record of the index read field by field, the
// lookup compared, the index deleted) without a list. Runs are named
// "<FirstFill|Fill|Lookup>/<List|Engine>/<records>"; a table of both times,
// their ratio and the peak memory ends the output. The program fails when
// any run stopped with an error.
//
// The largest table alone:  address_list_bench --benchmark_filter='/65535$'
#include "bench/address_list_table.h"
#include "bench/peak_memory.h"
#include "bench/ratio_table.h"

#include "Pim/Address/AddressTable.h"
#include "Pim/Address/PIMAddress.h"
#include "Pim/Data/CategoryRows.h"
#include "Pim/Data/LineEnds.h"
#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Frame/ReportList.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr char kLookupLetter[] = "K";

// One folder per size, made on first use and kept for the run.
class Tables {
public:
    const std::filesystem::path &Folder(long records)
    {
        auto found = m_folders.find(records);
        if (found == m_folders.end()) {
            auto folder = std::make_unique<TempFolder>();
            WriteAddressTable(folder->path(), records);
            found = m_folders.emplace(records, std::move(folder)).first;
        }
        return found->second->path();
    }

private:
    std::map<long, std::unique_ptr<TempFolder>> m_folders;
};

// What the list reads of every row, without the list: the rows shown.
long EngineRefill(const std::filesystem::path &folder, const std::string &lookup)
{
    static constexpr WORD kShown[] = {ADDR_LASTNAME, ADDR_FIRSTNAME, ADDR_COMPANY, ADDR_TITLE, ADDR_EMAIL, ADDR_WEB};
    DMSession session;
    if (OpenAddressList(session, folder, GROUP_ALL, ADDR_LASTNAME) != DMOpenResult::Opened)
        throw std::runtime_error("Address.dm cannot be opened");
    DMCS *table = session.Handle();
    const long count = CountCategoryRows(table, GROUP_ALL);
    long rows = 0;
    for (long position = 0; position < count; ++position) {
        if (SeekCategoryRow(table, GROUP_ALL, position) < 0)
            throw std::runtime_error("seek failed");
        if (!lookup.empty() && !ReadCp936Field(table, ADDR_LASTNAME).value_or("").starts_with(lookup))
            continue;
        for (WORD field : kShown)
            benchmark::DoNotOptimize(FirstLine(ReadCp936Field(table, field).value_or("")).size());
        benchmark::DoNotOptimize(ReadAddressGroup(table));
        ++rows;
    }
    session.Close();
    return rows;
}

// The frame on the folder, set up and started as the main window does,
// shown offscreen.
struct ListSide {
    explicit ListSide(const std::filesystem::path &folder)
    {
        frame.ModuleFolder = folder;
        frame.resize(800, 500);
        frame.show();
        frame.SetUp->trigger();
        frame.Start->trigger();
        frame.ComboBox1->setCurrentIndex(2);  // surname
    }

    // Set up again (the list emptied), as on entering the module.
    void Empty() { frame.SetUp->trigger(); }

    long FirstFill()
    {
        frame.Start->trigger();
        frame.ComboBox1->setCurrentIndex(2);
        return frame.AddressView->model()->rowCount();
    }

    long Fill()
    {
        frame.AddressGroupBoxChange();
        return frame.AddressView->model()->rowCount();
    }

    long Keystroke()
    {
        {
            const QSignalBlocker quiet(frame.Edit1);
            frame.Edit1->clear();
        }
        frame.Edit1->insert(kLookupLetter);
        return frame.AddressView->model()->rowCount();
    }

    TAddress frame;
};

enum class Operation { FirstFill, Fill, Lookup };

void Measure(benchmark::State &state, Tables &tables, Operation operation, bool list, const std::string &name)
{
    const long records = long(state.range(0));
    try {
        const std::filesystem::path &folder = tables.Folder(records);
        std::unique_ptr<ListSide> side;
        if (list)
            side = std::make_unique<ListSide>(folder);
        const bool first = list && operation == Operation::FirstFill;
        const std::string lookup = operation == Operation::Lookup ? kLookupLetter : "";
        auto run = [&] {
            const long rows = !list                         ? EngineRefill(folder, lookup)
                              : operation == Operation::Lookup ? side->Keystroke()
                              : first                        ? side->FirstFill()
                                                             : side->Fill();
            if (operation != Operation::Lookup && rows != records)
                throw std::runtime_error(std::to_string(rows) + " rows of " + std::to_string(records));
            benchmark::DoNotOptimize(rows);
        };
        // A first fill starts from an empty list, outside its measure.
        auto empty = [&] {
            if (first)
                side->Empty();
        };
        CountPeakKiB(state, name, run, empty);
        for (auto _ : state) {
            state.PauseTiming();
            empty();
            state.ResumeTiming();
            run();
        }
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Tables tables;
    const std::pair<Operation, const char *> operations[] = {
        {Operation::FirstFill, "FirstFill"}, {Operation::Fill, "Fill"}, {Operation::Lookup, "Lookup"}};
    for (const auto &[operation, operationName] : operations) {
        for (const bool list : {true, false}) {
            const std::string name = std::string(operationName) + (list ? "/List" : "/Engine");
            auto *b = benchmark::RegisterBenchmark(
                name.c_str(), [&tables, operation = operation, list, name](benchmark::State &state) {
                    Measure(state, tables, operation, list, name + "/" + std::to_string(state.range(0)));
                });
            b->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);
        }
    }
    std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
    RatioTable table(display.get(), "List", "Engine");
    benchmark::RunSpecifiedBenchmarks(&table);
    table.Print(std::cout);
    benchmark::Shutdown();
    return table.Failed() ? 1 : 0;
}
