// The exports: each runs its work shielded, so no exception leaves the
// library, and passes a table's work on to the table's module.
#include "outlook/library/Mirelle.h"

#include "outlook/library/AppointmentSplitter.h"
#include "outlook/library/OutlookRun.h"
#include "outlook/library/StoreHost.h"
#include "outlook/library/TableEngine.h"
#include "outlook/library/TableModule.h"
#include "outlook/model/Store.h"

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
    return Shielded<uint8_t>("MySyncSetToPC", 0, [&]() -> uint8_t {
        std::vector<uint8_t> *result = RunResultBuffer();
        if (length == 0 || !block || !result)
            return 0;
        // The module reads the library's copy: the caller's block may go now.
        result->assign(block, block + length);
        const TableModule *module = RunTable(table);
        return module ? uint8_t(SetToPC(*module, *OpenRun(), kind, *result)) : 0;
    });
}

uint8_t MySyncGetFromPC(uint32_t *length, const uint8_t **block, uint16_t table, uint32_t kind)
{
    return Shielded<uint8_t>("MySyncGetFromPC", 0, [&]() -> uint8_t {
        if (!length || !block)
            return 0;
        std::vector<uint8_t> *result = RunResultBuffer();
        const TableModule *module = RunTable(table);
        const uint8_t built = module ? uint8_t(GetFromPC(*module, *OpenRun(), kind, *result, *length)) : 0;
        *block = result ? result->data() : nullptr;
        return built;
    });
}

uint8_t MySyncGetOK(uint16_t table, uint32_t kind)
{
    return Shielded<uint8_t>("MySyncGetOK", 0, [&]() -> uint8_t {
        const TableModule *module = RunTable(table);
        return module ? uint8_t(GetOK(*module, *OpenRun(), kind)) : 0;
    });
}

uint8_t MySendAll(uint16_t table)
{
    return Shielded<uint8_t>("MySendAll", 0, [&]() -> uint8_t {
        const TableModule *module = RunTable(table);
        return module ? uint8_t(SendAll(*module, *OpenRun())) : 0;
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
