// The DM viewer's load of an address table into its record list model (every
// record read, each cell formatted and measured for its column's width),
// against the engine's bare pass over the same records (DMSeek, then DMRead
// of every field). Runs are named "Load/<side>/<records>"; a table of both
// times, their ratio and the peak memory of each ends the output. The
// program fails when any run stopped with an error.
//
// The 20,000-record table alone:  quillet_load_bench --benchmark_filter='/20000$'
#include "bench/address_book.h"
#include "bench/peak_memory.h"
#include "bench/ratio_table.h"
#include "bench/store_workspace.h"

#include "dm/dm.h"
#include "dmtool/viewer/RecordTable.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeView>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// One open of the table, closed whatever happens.
class OpenTable {
public:
    explicit OpenTable(const std::filesystem::path &folder)
        : m_pDMCS(DMDBOpen((folder / "Address.dm").string().c_str()))
    {
        if (!m_pDMCS)
            throw std::runtime_error("open failed with " + std::to_string(DMGetLastError()));
    }
    ~OpenTable() { DMDBClose(m_pDMCS); }
    OpenTable(const OpenTable &) = delete;
    OpenTable &operator=(const OpenTable &) = delete;
    DMCS *get() const { return m_pDMCS; }

private:
    DMCS *m_pDMCS;
};

void Expect(long got, long wanted)
{
    if (got != wanted)
        throw std::runtime_error(std::to_string(got) + " rows of " + std::to_string(wanted));
}

// What the viewer does between its open and its close.
void ViewerLoad(const std::filesystem::path &folder, const QTreeView &list, long records)
{
    OpenTable table(folder);
    const std::unique_ptr<ReportRows> model(
        NewRecordListModel(ReadRecordTable(table.get(), false, false, list.fontMetrics()), nullptr));
    Expect(model->rowCount(), records);
}

// The same records through the engine alone, each value into the viewer's
// 512-byte cell buffer.
void EngineLoad(const std::filesystem::path &folder, const QTreeView &, long records)
{
    OpenTable table(folder);
    const WORD wRecords = DMGetRecordCount(table.get());
    const WORD wFields = DMGetFieldCount(table.get());
    BYTE abCell[512];
    for (WORD j = 0; j < wRecords; ++j) {
        if (DMSeek(table.get(), j, DMSEEK_SET) < 0)
            throw std::runtime_error("DMSeek failed");
        for (WORD i = 0; i < wFields; ++i) {
            DWORD dwLength = sizeof abCell;
            if (DMRead(table.get(), i, abCell, &dwLength) < 0)
                throw std::runtime_error("DMRead failed");
        }
        benchmark::DoNotOptimize(abCell);
    }
    Expect(wRecords, records);
}

using Load = void (*)(const std::filesystem::path &, const QTreeView &, long);

} // namespace

int main(int argc, char **argv)
{
    // The model measures texts in the list's font, which needs the window
    // system's fonts but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QTreeView list;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StoreWorkspace workspace;
    DMInitial();
    const std::pair<Load, const char *> sides[] = {{ViewerLoad, "Viewer"}, {EngineLoad, "Engine"}};
    for (const auto &[load, side] : sides) {
        std::string name = std::string("Load/") + side;
        auto *b = benchmark::RegisterBenchmark(name.c_str(), [load = load, &workspace, &list, name](benchmark::State &state) {
            const long records = long(state.range(0));
            MeasureRun(state, name + "/" + std::to_string(records), [&]() -> std::function<void()> {
                const std::filesystem::path folder =
                    workspace.Start(StoreKind::DM, size_t(records), StartState::Appended);
                return [load, folder, &list, records] { load(folder, list, records); };
            });
        });
        b->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
    }
    const int result = RunWithRatioTable("Viewer", "Engine");
    benchmark::Shutdown();
    DMTerminate();
    return result;
}
