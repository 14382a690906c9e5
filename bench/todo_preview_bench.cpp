// A preview press of the to-do frame against one of the notes frame, at
// 1,000, 10,000 and 65,535 records: the press opens the table with all its
// index files (nine for the to-dos, three for the notes), counts the list's
// rows, makes the pressed one current and reads what the preview shows. Each
// frame is entered once per size (its index files built), then the middle
// row is pressed again and again. The table at the end gives each size's
// ratio, to-dos over notes.
#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Note/PIMNote.h"
#include "Pim/Todo/PIMTodo.h"
#include "bench/ratio_table.h"
#include "testsupport/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TempFolder g_workspace;

std::string Text(long i)
{
    return "Record " + std::to_string(i) + " of the benchmark\nwith a second line";
}

bool Put(DMCS *table, WORD field, const std::string &text)
{
    return DMWrite(table, field, text.c_str(), DWORD(text.size() + 1)) >= 0;
}

// A table of records in folder, categories 1 to 8.
template <class Fields>
bool WriteTable(const fs::path &file, std::span<const DMField> schema, long records, Fields fields)
{
    fs::create_directories(file.parent_path());
    DMSession table;
    if (table.Open(file, {}, schema) != DMOpenResult::Opened)
        return false;
    for (long i = 0; i < records; ++i) {
        const uint32_t id = uint32_t(i + 1);
        const uint16_t group = uint16_t(1 + i % 8);
        if (DMAppend(table.Handle()) < 0 || DMWrite(table.Handle(), 0, &id, 4) < 0 ||
            !fields(table.Handle(), i, group) || DMFlush(table.Handle()) < 0)
            return false;
    }
    return table.Close() == DMCloseResult::Closed;
}

bool WriteTodos(const fs::path &folder, long records)
{
    return WriteTable(folder / "Todo.dm", TodoDMField, records, [](DMCS *t, long i, uint16_t group) {
        static const char *const statuses[] = {"T", "P", "C", "S", "D"};
        return Put(t, 1, Text(i)) && Put(t, 2, "a note\nof two lines") && Put(t, 3, statuses[i % 5]) &&
               DMWrite(t, 4, &group, 2) >= 0 && Put(t, 5, std::to_string(1 + i % 5)) && Put(t, 6, "2001/06/06");
    });
}

bool WriteNotes(const fs::path &folder, long records)
{
    return WriteTable(folder / "Note.dm", NoteDMField, records, [](DMCS *t, long i, uint16_t group) {
        return Put(t, 1, Text(i)) && DMWrite(t, 2, &group, 2) >= 0;
    });
}

// Enters the frame on folder once, presses the middle row at every iteration.
template <class Frame>
void PressPreview(benchmark::State &state, const char *module, bool (*write)(const fs::path &, long),
                  TReportList *Frame::*view, QPlainTextEdit *Frame::*memo, void (Frame::*press)())
{
    const long records = long(state.range(0));
    const fs::path folder = g_workspace / (module + std::to_string(records));
    if (!fs::exists(folder) && !write(folder, records)) {
        state.SkipWithError("cannot build the table");
        return;
    }
    Frame frame;
    frame.ModuleFolder = folder;
    frame.SetUp->trigger();
    frame.Start->trigger();
    if ((frame.*view)->model()->rowCount() != records) {
        state.SkipWithError("the list does not show every record");
        return;
    }
    (frame.*view)->SelectRow(int(records / 2));
    for (auto _ : state) {
        (frame.*press)();
        benchmark::DoNotOptimize((frame.*memo)->document());
    }
    if ((frame.*memo)->toPlainText().isEmpty())
        state.SkipWithError("the preview stayed empty");
    frame.End->trigger();
}

void BM_TodoPreview(benchmark::State &state)
{
    PressPreview<TTodo>(state, "Todo", WriteTodos, &TTodo::TodoView, &TTodo::TodoShowMemo, &TTodo::TodoViewMouseDown);
}

void BM_NotePreview(benchmark::State &state)
{
    PressPreview<TNote>(state, "Note", WriteNotes, &TNote::NoteView, &TNote::NoteShowMemo, &TNote::NoteViewMouseDown);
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
    for (auto *b : {benchmark::RegisterBenchmark("Preview/To-dos", BM_TodoPreview),
                    benchmark::RegisterBenchmark("Preview/Notes", BM_NotePreview)})
        b->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMicrosecond);
    const int result = RunWithRatioTable("To-dos", "Notes");
    benchmark::Shutdown();
    return result;
}
