// The expense fill and the e-mail index rebuild and fill, each by its frame
// (offscreen, list included) against the engine alone on the same table:
//   ExpenseFirstFill, ExpenseFill
//                the frame's ShowMoney (temporary index on DATE and GROUP,
//                every record with its names, the list filled) into the
//                list its set-up emptied, and into the list full of the
//                same rows (its peak shows whether old and new rows are ever
//                held at once), against DMCreateNDX2, the open with it and a
//                DMRead of the ten fields of every record;
//   EmailIndex   the frame's SetEmail and EmailStart (five indexes rebuilt,
//                the first category listed into the emptied list), against
//                the five DMCreateNDX2 and a pass reading the five list
//                fields of that category;
//   EmailFill    the frame's ShowEmail into the full list (the five indexes
//                loaded as they are), against the same pass alone.
// Runs are named "<operation>/<side>/<records>"; a table of both times,
// their ratio and the peak memory of each ends the output. The program
// fails when any run stopped with an error.
//
// The smallest tables alone:  mailmoney_bench --benchmark_filter='/1000$'
#include "bench/peak_memory.h"
#include "bench/ratio_table.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Email/EmailTable.h"
#include "Pim/Email/PIMEmail.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Money/MoneyList.h"
#include "Pim/Money/PIMMoney.h"
#include "dm/dm.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

TempFolder g_workspace;

void Check(bool ok, const std::string &what)
{
    if (!ok)
        throw std::runtime_error(what + " failed with " + std::to_string(DMGetLastError()));
}

void Expect(long got, long wanted)
{
    if (got != wanted)
        throw std::runtime_error(std::to_string(got) + " rows of " + std::to_string(wanted));
}

void WriteText(DMCS *table, WORD field, const std::string &text)
{
    Check(DMWrite(table, field, text.c_str(), DWORD(text.size() + 1)) >= 0, "DMWrite");
}

template <class Number>
void WriteNumber(DMCS *table, WORD field, Number value)
{
    Check(DMWrite(table, field, &value, sizeof value) >= 0, "DMWrite");
}

// A table of that many records in folder, made on first use and kept.
using Filler = void (*)(DMCS *table, long record);

fs::path Table(const char *module, const char *file, std::span<const DMField> schema, long records, Filler fill)
{
    const fs::path folder = g_workspace.path() / (module + std::to_string(records));
    const fs::path path = folder / file;
    if (fs::exists(path))
        return folder;
    fs::create_directories(folder);
    DMSession session;
    Check(session.Open(path, {}, schema) == DMOpenResult::Opened, "create");
    for (long i = 0; i < records; ++i) {
        Check(DMAppend(session.Handle()) >= 0, "DMAppend");
        fill(session.Handle(), i);
        Check(DMFlush(session.Handle()) >= 0, "DMFlush");
    }
    Check(session.Close() == DMCloseResult::Closed, "close");
    return folder;
}

void FillExpense(DMCS *table, long i)
{
    WriteNumber(table, MONEY_UNIQUEID, uint32_t(i + 1));
    WriteNumber(table, MONEY_DATE, int32_t(1078588800 - i * 3600));
    WriteNumber(table, MONEY_CUS_TYPE, uint8_t(1 + i % 39));
    WriteNumber(table, MONEY_PAY_TYPE, uint8_t(1 + i % 13));
    WriteNumber(table, MONEY_CURRENCY, uint8_t(i % 38));
    char amount[8];
    std::snprintf(amount, sizeof amount, "%lX", (unsigned long)(i % 0x100000));
    WriteText(table, MONEY_AMOUNT_I, amount);
    char hundredths[3];
    std::snprintf(hundredths, sizeof hundredths, "%02ld", i % 100);
    Check(DMWrite(table, MONEY_AMOUNT_M, hundredths, 2) >= 0, "DMWrite");  // fills the field, no NUL
    WriteText(table, MONEY_PLACE, "place " + std::to_string(i % 1000));
    WriteText(table, MONEY_REMARK, i % 2 ? "" : "remark\nof two lines");
    WriteNumber(table, MONEY_GROUP, uint16_t(1 + i % 6));
}

void FillMail(DMCS *table, long i)
{
    const std::string n = std::to_string(i);
    WriteNumber(table, EMAIL_UNIQUEID, uint32_t(i + 1));
    WriteText(table, EMAIL_FROM, "sender" + std::to_string(i % 97) + "@example.com");
    WriteText(table, EMAIL_TO, "to" + n + "@example.com");
    WriteText(table, EMAIL_CC, i % 3 ? "" : "cc@example.com");
    WriteText(table, EMAIL_SUBJECT, "subject " + n);
    WriteText(table, EMAIL_BODY, "body of message " + n + "\nsecond line");
    WriteNumber(table, EMAIL_GROUP, uint8_t(1));
    WriteText(table, EMAIL_TIME, "2004/03/" + std::to_string(10 + i % 20) + " 10:" + std::to_string(10 + i % 50));
}

fs::path MoneyFolder(long records)
{
    const fs::path folder = Table("Money", "Money.dm", MoneyDMField, records, FillExpense);
    Check(WriteMissingMoneyDefaults(folder), "defaults");
    return folder;
}

fs::path EmailFolder(long records)
{
    return Table("Email", "Email.dm", EmailDMField, records, FillMail);
}

// The frames, made once; each run points one at its folder.
TMoney *g_money = nullptr;
TEmail *g_email = nullptr;

// The expense frame on folder, set up (its list emptied) and, for a
// refill, filled.
void PrepareExpenses(const fs::path &folder, bool filled)
{
    g_money->ModuleFolder = folder;
    g_money->SetUp->trigger();
    if (filled)
        g_money->ShowMoney->trigger();
}

void FrameExpenseFill(const fs::path &, long records)
{
    g_money->ShowMoney->trigger();
    Expect(g_money->MoneyView->model()->rowCount(), records);
}

void EngineExpenseFill(const fs::path &folder, long records)
{
    const std::string table = (folder / "Money.dm").string();
    const std::string index = (folder / "Money.Ndx").string();
    DMDeleteNDX(index.c_str());
    Check(DMCreateNDX2(table.c_str(), index.c_str(), MONEY_DATE, MONEY_GROUP) >= 0, "DMCreateNDX2");
    DMCS *handle = DMDBOpenWithNDX(table.c_str(), index.c_str());
    Check(handle != nullptr, "DMDBOpenWithNDX");
    const long count = DMGetRecordCount(handle);
    char buffer[4096];
    for (long p = 0; p < count; ++p) {
        Check(DMSeekWithNDX(handle, p, DMSEEK_SET) >= 0, "DMSeekWithNDX");
        for (WORD field = 0; field < std::size(MoneyDMField); ++field) {
            DWORD length = MoneyDMField[field].wFieldLength;
            Check(DMRead(handle, field, buffer, &length) >= 0, "DMRead");
        }
        benchmark::DoNotOptimize(buffer);
    }
    DMDBClose(handle);
    DMDeleteNDX(index.c_str());
    Expect(count, records);
}

void FrameEmailIndex(const fs::path &folder, long records)
{
    g_email->ModuleFolder = folder;
    g_email->SetUp->trigger();
    g_email->Start->trigger();
    if (records >= 0)
        Expect(g_email->EmailView->model()->rowCount(), records);
}

// The e-mail frame on folder, set up and started: five indexes built, the
// first category listed.
void PrepareEmail(const fs::path &folder, bool)
{
    FrameEmailIndex(folder, -1);
}

void FrameEmailFill(const fs::path &, long records)
{
    g_email->ShowEmail->trigger();
    Expect(g_email->EmailView->model()->rowCount(), records);
}

// The five list fields of every mail of the first category, through the
// five indexes as they are (built, not to be rebuilt, when rebuilt is false).
void ReadEmailList(const fs::path &folder, long records, bool rebuild)
{
    const NumberedIndexTable files = EmailTable(folder);
    const std::string table = files.table.string();
    std::vector<std::string> indexes;
    for (const DMSessionIndex &index : files.indexes) {
        indexes.push_back(index.file.string());
        if (!rebuild)
            continue;
        DMDeleteNDX(indexes.back().c_str());
        Check(DMCreateNDX2(table.c_str(), indexes.back().c_str(), index.keyFields[0], index.keyFields[1]) >= 0,
              "DMCreateNDX2");
    }
    std::vector<const char *> names;
    for (const std::string &index : indexes)
        names.push_back(index.c_str());
    DMCS *handle = DMDBOpenWithNDXs(table.c_str(), names.data(), WORD(names.size()));
    Check(handle != nullptr, "DMDBOpenWithNDXs");
    const uint8_t category = 1;
    const long count = DMSearchCount(handle, &category, 1);
    char buffer[4096];
    for (long n = 0; n < count; ++n) {
        Check(DMSeekWithKey(handle, n, DMSEEK_SET, &category, 1) >= 0, "DMSeekWithKey");
        for (EmailField field : kEmailColumnFields) {
            DWORD length = EmailDMField[field].wFieldLength;
            Check(DMRead(handle, field, buffer, &length) >= 0, "DMRead");
        }
        benchmark::DoNotOptimize(buffer);
    }
    DMDBClose(handle);
    Expect(count, records);
}

void EngineEmailIndex(const fs::path &folder, long records)
{
    ReadEmailList(folder, records, true);
}

void EngineEmailFill(const fs::path &folder, long records)
{
    ReadEmailList(folder, records, false);
}

using Work = void (*)(const fs::path &, long);
using Folder = fs::path (*)(long);
// Readies the frame for a run: set up, and filled when the run is a refill.
using Prepare = void (*)(const fs::path &, bool filled);

void Measure(benchmark::State &state, Folder makeFolder, Prepare prepare, bool filled, Work work,
             const std::string &name)
{
    const long records = long(state.range(0));
    try {
        const fs::path folder = makeFolder(records);
        if (prepare)
            prepare(folder, filled);
        CountPeakKiB(state, name, [&] { work(folder, records); });
        for (auto _ : state)
            work(folder, records);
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
    TMoney money;
    TEmail email;
    g_money = &money;
    g_email = &email;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    DMInitial();
    struct Side {
        const char *operation;
        const char *side;
        Folder folder;
        Prepare prepare;
        bool filled;
        Work work;
    };
    const Side sides[] = {
        {"ExpenseFirstFill", "Frame", MoneyFolder, PrepareExpenses, false, FrameExpenseFill},
        {"ExpenseFirstFill", "Engine", MoneyFolder, nullptr, false, EngineExpenseFill},
        {"ExpenseFill", "Frame", MoneyFolder, PrepareExpenses, true, FrameExpenseFill},
        {"ExpenseFill", "Engine", MoneyFolder, nullptr, false, EngineExpenseFill},
        {"EmailIndex", "Frame", EmailFolder, nullptr, false, FrameEmailIndex},
        {"EmailIndex", "Engine", EmailFolder, nullptr, false, EngineEmailIndex},
        {"EmailFill", "Frame", EmailFolder, PrepareEmail, true, FrameEmailFill},
        {"EmailFill", "Engine", EmailFolder, PrepareEmail, true, EngineEmailFill},
    };
    for (const Side &side : sides) {
        const std::string name = std::string(side.operation) + "/" + side.side;
        auto *b = benchmark::RegisterBenchmark(name.c_str(), [side, name](benchmark::State &state) {
            Measure(state, side.folder, side.prepare, side.filled, side.work,
                    name + "/" + std::to_string(state.range(0)));
        });
        b->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);
    }
    std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
    RatioTable table(display.get(), "Frame", "Engine");
    benchmark::RunSpecifiedBenchmarks(&table);
    table.Print(std::cout);
    benchmark::Shutdown();
    DMTerminate();
    return table.Failed() ? 1 : 0;
}
