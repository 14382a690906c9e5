// The schedule list's fill (the index on date and start time built afresh,
// every appointment read in its order, a row of five cells made for each and
// put into the offscreen list, the index deleted), against the engine alone
// doing the same reads (the index built, DMSeekWithNDX and DMRead of the six
// fields the list shows, the index deleted). FirstFill starts from the list
// the set-up left empty, Fill from the list full of the same appointments,
// so its peak shows whether old and new rows are ever held at once. Runs
// are named "<FirstFill|Fill>/<side>/<appointments>"; a table of both
// times, their ratio and the peak memory of each ends the output. The
// program fails when any run stopped with an error.
//
// The largest table alone:  schedule_fill_bench --benchmark_filter='/65535$'
#include "bench/peak_memory.h"
#include "bench/ratio_table.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Schedule/PIMSchedule.h"
#include "dm/dm.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// A Schedule folder of that many appointments over ten years, a quarter of
// them without a time; made once per size.
class ScheduleFolders {
public:
    fs::path Folder(long appointments)
    {
        auto found = m_folders.find(appointments);
        if (found != m_folders.end())
            return found->second;
        const fs::path folder = m_root.path() / std::to_string(appointments) / "Schedule";
        fs::create_directories(folder);
        DMSession session;
        if (session.Open(folder / "Schedule.dm", {}, SchDMField) != DMOpenResult::Opened)
            throw std::runtime_error("cannot make the table");
        std::mt19937 random{uint32_t(appointments)};
        for (long i = 0; i < appointments; ++i) {
            DMCS *table = session.Handle();
            const uint32_t id = 0x80000001u + uint32_t(i);
            const int32_t date = 1072886400 + int32_t(random() % 3653) * 86400;
            const int8_t hour = random() % 4 == 0 ? int8_t(-1) : int8_t(random() % 24);
            const int8_t minute = hour < 0 ? int8_t(-1) : int8_t(random() % 12 * 5);
            const int32_t warnID = random() % 2 ? 0 : -1;
            const std::string subject = "Appointment " + std::to_string(i);
            if (DMAppend(table) < 0 || DMWrite(table, FLD_UNIQUEID, &id, 4) < 0 ||
                DMWrite(table, FLD_STARTTIMEH, &hour, 1) < 0 || DMWrite(table, FLD_STARTTIMEM, &minute, 1) < 0 ||
                DMWrite(table, FLD_ENDTIMEH, &hour, 1) < 0 || DMWrite(table, FLD_ENDTIMEM, &minute, 1) < 0 ||
                DMWrite(table, FLD_DATE, &date, 4) < 0 || DMWrite(table, FLD_WARNID, &warnID, 4) < 0 ||
                !WriteCp936Field(table, FLD_SUBJECT, subject) || DMWrite(table, FLD_NOTE, "\0", 2) < 0 ||
                DMFlush(table) < 0)
                throw std::runtime_error("cannot store an appointment");
        }
        if (session.Close() != DMCloseResult::Closed)
            throw std::runtime_error("cannot close the table");
        return m_folders[appointments] = folder;
    }

private:
    TempFolder m_root;
    std::map<long, fs::path> m_folders;
};

void Expect(long got, long wanted)
{
    if (got != wanted)
        throw std::runtime_error(std::to_string(got) + " rows of " + std::to_string(wanted));
}

// The frame set up on folder (its list emptied) and, for a refill, filled.
void PrepareList(TSchedule &frame, const fs::path &folder, bool filled)
{
    frame.ModuleFolder = folder;
    frame.SetScheduleExecute();
    if (filled)
        frame.ShowRecordsExecute();
}

// The frame's own fill, into its list.
void ListFill(TSchedule &frame, const fs::path &, long appointments)
{
    frame.ShowRecordsExecute();
    Expect(frame.ScheduleView->model()->rowCount(), appointments);
}

// The same reads through the engine alone.
void EngineFill(TSchedule &, const fs::path &folder, long appointments)
{
    const std::string table = (folder / "Schedule.dm").string();
    const std::string ndx = (folder / "Schedule.Ndx").string();
    if (DMCreateNDX3(table.c_str(), ndx.c_str(), FLD_DATE, FLD_STARTTIMEH, FLD_STARTTIMEM) < 0)
        throw std::runtime_error("DMCreateNDX3 failed");
    DMCS *handle = DMDBOpenWithNDX(table.c_str(), ndx.c_str());
    if (!handle)
        throw std::runtime_error("DMDBOpenWithNDX failed");
    const long records = DMGetRecordCount(handle);
    char buffer[251];
    for (long position = 0; position < records; ++position) {
        if (DMSeekWithNDX(handle, position, DMSEEK_SET) < 0)
            throw std::runtime_error("DMSeekWithNDX failed");
        for (WORD field : {FLD_DATE, FLD_STARTTIMEH, FLD_STARTTIMEM, FLD_ENDTIMEH, FLD_ENDTIMEM, FLD_SUBJECT, FLD_WARNID}) {
            DWORD length = field == FLD_SUBJECT ? 250 : SchDMField[field].wFieldLength;
            if (DMRead(handle, field, buffer, &length) < 0)
                throw std::runtime_error("DMRead failed");
        }
        benchmark::DoNotOptimize(buffer);
    }
    DMDBClose(handle);
    DMDeleteNDX(ndx.c_str());
    Expect(records, appointments);
}

using Fill = void (*)(TSchedule &, const fs::path &, long);

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    TSchedule frame;
    frame.resize(600, 400);
    frame.show();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ScheduleFolders folders;
    DMInitial();
    const std::pair<Fill, const char *> sides[] = {{ListFill, "List"}, {EngineFill, "Engine"}};
    for (const bool filled : {false, true}) {
        for (const auto &[fill, side] : sides) {
            std::string name = std::string(filled ? "Fill/" : "FirstFill/") + side;
            auto *b = benchmark::RegisterBenchmark(
                name.c_str(), [fill = fill, filled, &folders, &frame, name](benchmark::State &state) {
                    const long appointments = long(state.range(0));
                    MeasureRun(state, name + "/" + std::to_string(appointments), [&]() -> std::function<void()> {
                        const fs::path folder = folders.Folder(appointments);
                        PrepareList(frame, folder, filled);
                        return [fill, &frame, folder, appointments] { fill(frame, folder, appointments); };
                    });
                });
            b->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);
        }
    }
    const int result = RunWithRatioTable("List", "Engine");
    benchmark::Shutdown();
    DMTerminate();
    return result;
}
