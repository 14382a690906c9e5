// The exports: each runs its work shielded, so no exception leaves the
// library, and passes a table's work on to the table's module.
#include "outlook/library/Mirelle.h"

#include "outlook/library/AppointmentSplitter.h"
#include "outlook/library/OutlookRun.h"
#include "outlook/library/StoreHost.h"
#include "outlook/library/TableEngine.h"
#include "outlook/library/TableModule.h"
#include "outlook/model/Store.h"
#include "sync/DataResults.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace {

// What escapes an export's work is reported and becomes its failure result.
template <class Result, class Work>
Result Shielded(const char *exportName, Result failure, Work work) noexcept
{
    try {
        return work();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Mirelle: %s failed: %s\n", exportName, error.what());
    } catch (...) {
        std::fprintf(stderr, "Mirelle: %s failed\n", exportName);
    }
    return failure;
}

// A table export's result: 1 done, 0 nothing; a failure, also one that
// escapes the work, MIRELLE_FAILED when the caller asked for failures apart,
// else 0 as it always was.
template <class Work>
uint8_t TableExport(const char *exportName, bool failuresApart, Work work) noexcept
{
    switch (Shielded(exportName, CallResult::Failed, work)) {
    case CallResult::Done:
        return 1;
    case CallResult::Nothing:
        return 0;
    case CallResult::Failed:
        break;
    }
    return failuresApart ? MIRELLE_FAILED : 0;
}

bool FailuresApart(uint32_t kind)
{
    return (kind & MIRELLE_FAILURES_APART) != 0;
}

uint32_t KindOf(uint32_t kind)
{
    return kind & ~MIRELLE_FAILURES_APART;
}

// The module of a table the open run serves; nullptr outside a run.
const TableModule *RunTable(uint16_t table)
{
    return OpenRun() ? FindTableModule(table) : nullptr;
}

} // namespace

extern "C" {

int32_t MySyncStart(uint8_t *syncInfo, const char *)
{
    return Shielded<int32_t>("MySyncStart", -2, [&] { return SyncStart(syncInfo); });
}

uint8_t MySyncEnd(const void *)
{
    Shielded<int>("MySyncEnd", 0, [] {
        SyncEnd();
        return 1;
    });
    return 1;
}

uint8_t MySyncSetToPC(uint32_t length, const uint8_t *block, uint16_t table, uint32_t kind)
{
    return TableExport("MySyncSetToPC", FailuresApart(kind), [&] {
        std::vector<uint8_t> *result = RunResultBuffer();
        if (length == 0 || !block || !result)
            return CallResult::Nothing;
        // The module reads the library's copy: the caller's block may go now.
        result->assign(block, block + length);
        const TableModule *module = RunTable(table);
        return module ? CallResult(SetToPC(*module, *OpenRun(), KindOf(kind), *result)) : CallResult::Nothing;
    });
}

uint8_t MySyncGetFromPC(uint32_t *length, const uint8_t **block, uint16_t table, uint32_t kind)
{
    return TableExport("MySyncGetFromPC", FailuresApart(kind), [&] {
        if (!length || !block)
            return CallResult::Nothing;
        std::vector<uint8_t> *result = RunResultBuffer();
        const TableModule *module = RunTable(table);
        const CallResult built = module ? CallResult(GetFromPC(*module, *OpenRun(), KindOf(kind), *result, *length))
                                        : CallResult::Nothing;
        *block = result ? result->data() : nullptr;
        return built;
    });
}

uint8_t MySyncGetOK(uint16_t table, uint32_t kind)
{
    return TableExport("MySyncGetOK", FailuresApart(kind), [&] {
        const TableModule *module = RunTable(table);
        return module ? CallResult(GetOK(*module, *OpenRun(), KindOf(kind))) : CallResult::Nothing;
    });
}

uint8_t MySendAll(uint16_t table)
{
    return TableExport("MySendAll", false, [&] {
        const TableModule *module = RunTable(table);
        return module ? CallResult(SendAll(*module, *OpenRun())) : CallResult::Nothing;
    });
}

int32_t MyGetOutlook(void)
{
    return Shielded<int32_t>("MyGetOutlook", 0, [] { return LookForOutlook(); });
}

void MyReleaseOutlook(void)
{
    Shielded<int>("MyReleaseOutlook", 0, [] {
        if (const std::optional<std::filesystem::path> store = Outlook::ConfiguredStorePath())
            EndStoreHost(*store);
        return 1;
    });
}

void MyCheckScheduleException(void)
{
    Shielded<int>("MyCheckScheduleException", 0, [] {
        if (const SyncConnection *run = OpenRun())
            SplitAppointments(run->mapi);
        return 1;
    });
}

} // extern "C"
