// The address list's two refills a person waits for: the fill of all
// categories (entering the module, after every change) and the refill after
// one keystroke in the lookup text (surnames beginning with one letter),
// through the frame TAddress in an offscreen window, against the engine
// alone doing the same work (the temporary index built, every record of the
// index read field by field, the lookup compared, the index deleted) without
// a list. Runs are named "<Fill|Lookup>/<List|Engine>/<records>"; a table
// of both times, their ratio and the peak memory ends the output. The
// program fails when any run stopped with an error.
//
// The largest table alone:  address_list_bench --benchmark_filter='/65535$'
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

// A surname, given name, company and e-mail per record, from a fixed seed;
// a few surnames in twenty begin with the lookup letter.
void WriteAddressTable(const std::filesystem::path &folder, long records)
{
    static const char *const kSyllables[] = {"li", "wang", "zhang", "chen", "yang", "huang", "zhao", "wu",
                                             "zhou", "xu", "sun", "ma", "zhu", "hu", "guo", "he",
                                             "lin", "gao", "luo", "ke"};
    uint32_t seed = 20261217;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto word = [&](int syllables) {
        std::string text;
        for (int i = 0; i < syllables; ++i)
            text += kSyllables[next() % std::size(kSyllables)];
        text[0] = char(text[0] - 'a' + 'A');
        return text;
    };
    DMSession session;
    if (session.Open(folder / "Address.dm", {}, AddrDMField) != DMOpenResult::Opened)
        throw std::runtime_error("Address.dm cannot be made");
    DMCS *table = session.Handle();
    for (long i = 0; i < records; ++i) {
        const uint32_t id = uint32_t(i + 1);
        const uint16_t group = uint16_t(1 + i % 4);
        const std::string surname = word(1 + int(next() % 2));
        const std::string given = word(1);
        const std::map<WORD, std::string> texts = {{ADDR_LASTNAME, surname},
                                                   {ADDR_FIRSTNAME, given},
                                                   {ADDR_COMPANY, word(2) + " Ltd"},
                                                   {ADDR_EMAIL, given + "." + surname + "@example.com"},
                                                   {ADDR_PHONE1, std::to_string(next())}};
        bool stored = DMAppend(table) >= 0 && DMWrite(table, ADDR_UNIQUEID, &id, sizeof id) >= 0 &&
                      DMWrite(table, ADDR_GROUP, &group, sizeof group) >= 0;
        for (WORD field = ADDR_HOMEOFFICE; stored && field < ADDR_FIELD_COUNT; ++field) {
            const auto text = texts.find(field);
            stored = WriteCp936Field(table, field, text == texts.end() ? std::string() : text->second);
        }
        if (!stored || DMFlush(table) < 0)
            throw std::runtime_error("record " + std::to_string(i) + " not stored");
    }
    if (session.Close() != DMCloseResult::Closed)
        throw std::runtime_error("Address.dm not closed");
    PIMGroupTable groups{};
    if (!MakeDefaultGroups(PIM_ADDRESS, {}, groups) || !WriteGroupTable(folder / GROUP_FILE_NAME, groups))
        throw std::runtime_error("Group.grp not written");
}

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

// The frame on the folder, set up and started as the main window does.
struct ListSide {
    explicit ListSide(const std::filesystem::path &folder)
    {
        frame.ModuleFolder = folder;
        frame.resize(800, 500);
        frame.SetUp->trigger();
        frame.Start->trigger();
        frame.ComboBox1->setCurrentIndex(2);  // surname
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

enum class Operation { Fill, Lookup };

void Measure(benchmark::State &state, Tables &tables, Operation operation, bool list, const std::string &name)
{
    const long records = long(state.range(0));
    try {
        const std::filesystem::path &folder = tables.Folder(records);
        std::unique_ptr<ListSide> side;
        if (list)
            side = std::make_unique<ListSide>(folder);
        const std::string lookup = operation == Operation::Lookup ? kLookupLetter : "";
        auto run = [&] {
            const long rows = !list ? EngineRefill(folder, lookup)
                              : operation == Operation::Fill ? side->Fill()
                                                             : side->Keystroke();
            if (operation == Operation::Fill && rows != records)
                throw std::runtime_error(std::to_string(rows) + " rows of " + std::to_string(records));
            benchmark::DoNotOptimize(rows);
        };
        CountPeakKiB(state, name, run);
        for (auto _ : state)
            run();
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
    const std::pair<Operation, const char *> operations[] = {{Operation::Fill, "Fill"}, {Operation::Lookup, "Lookup"}};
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
