/*
 * Turns the link's data calls into calls of functions looked up in a library at run time. Bind
 * fills m_exports; while that is null, the library calls return at once and queue nothing.
 * Otherwise a method copies the function pointer it needs, hands a job to m_worker and waits for
 * it, so the job may work on the method's own locals. Release undoes Bind, and a later Bind starts
 * afresh. The last sync time needs no library: it is read and written in the data folder.
 */
#include "outlook/syncprogram/MirelleLinkData.h"

#include "outlook/library/Mirelle.h"
#include "outlook/library/SyncStoreFiles.h"
#include "platform/datafolder.h"
#include "platform/suitelibrary.h"
#include "sync/QuaylinkFiles.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

#include <cstring>
#include <utility>

namespace {

// MySyncStart's results the link acts on.
const int32_t kUserChanged = 1;
const int32_t kOutlookUnreachable = -2;

bool Served(uint16_t table)
{
    return table == 1 || table == 2 || table == 4 || table == 6;
}

// A table export's result, asked for with failures apart.
CallResult TableResult(uint8_t result)
{
    // Three outcomes come out of one byte: 1 is Done, MIRELLE_FAILED is Failed, and whatever else
    // an export returns counts as Nothing.
    return result == 1 ? CallResult::Done : result == MIRELLE_FAILED ? CallResult::Failed : CallResult::Nothing;
}

} // namespace

struct MirelleLinkData::Exports {
    MySyncStartFunction syncStart;
    MySyncEndFunction syncEnd;
    MySyncSetToPCFunction syncSetToPC;
    MySyncGetFromPCFunction syncGetFromPC;
    MySyncGetOKFunction syncGetOK;
    MySendAllFunction sendAll;
    MyGetOutlookFunction getOutlook;
    // Looked up, never called: see the header.
    MyReleaseOutlookFunction releaseOutlook;
};

const std::array<const char *, 8> &MirelleLinkData::Names()
{
    // Bind takes its entries by position in this array, so entries[5] is "MySendAll". A name moved
    // here without moving its cast there would call one function through another's type.
    static const std::array<const char *, 8> names = {"MySyncStart", "MySyncEnd",  "MySyncSetToPC", "MySyncGetFromPC",
                                                      "MySyncGetOK", "MySendAll", "MyGetOutlook",  "MyReleaseOutlook"};
    return names;
}

MirelleLinkData::MirelleLinkData() = default;

MirelleLinkData::~MirelleLinkData()
{
    // Without this the members would go in reverse order of declaration, the library before
    // m_worker, and a job still queued could run after its code was unloaded.
    Release();
}

bool MirelleLinkData::Bind(std::string &error)
{
    // A library that is already loaded is kept, and a repeated Bind only looks the names up again.
    if (!m_library) {
        auto library = std::make_unique<SuiteLibrary>("Mirelle");
        if (!library->Loaded()) {
            error = library->Error();
            return false;
        }
        // Stored only after a successful load, so a failed one leaves m_library null and Bound()
        // false.
        m_library = std::move(library);
    }
    void *entries[8];
    for (size_t i = 0; i < Names().size(); ++i) {
        entries[i] = m_library->Symbol(Names()[i]);
        if (!entries[i]) {
            // The message is copied before Release, which destroys the object it comes from.
            error = m_library->Error();
            Release();
            return false;
        }
    }
    m_exports = std::make_unique<Exports>(Exports{
        reinterpret_cast<MySyncStartFunction>(entries[0]), reinterpret_cast<MySyncEndFunction>(entries[1]),
        reinterpret_cast<MySyncSetToPCFunction>(entries[2]), reinterpret_cast<MySyncGetFromPCFunction>(entries[3]),
        reinterpret_cast<MySyncGetOKFunction>(entries[4]), reinterpret_cast<MySendAllFunction>(entries[5]),
        reinterpret_cast<MyGetOutlookFunction>(entries[6]), reinterpret_cast<MyReleaseOutlookFunction>(entries[7])});
    return true;
}

void MirelleLinkData::Release()
{
    // The order matters: first the queued jobs finish, then the pointers into the library go, then
    // the library itself.
    m_worker.Drain();
    m_exports.reset();
    m_library.reset();
}

std::string MirelleLinkData::LinkRequested()
{
    if (!m_exports)
        return {};
    // The job carries the pointer itself, so the worker thread never reads m_exports.
    const MyGetOutlookFunction getOutlook = m_exports->getOutlook;
    m_worker.Call([getOutlook] { getOutlook(); });
    return "Call fMyGetOutlook";
}

StartResult MirelleLinkData::SyncStart(uint8_t syncInfo[SYNC_INFO_SIZE], char *)
{
    if (!m_exports)
        return StartResult::Unreachable;
    // The worker writes its own copy: the caller's may be let go of while
    // the start runs (the window closed meanwhile).
    uint8_t info[SYNC_INFO_SIZE];
    memcpy(info, syncInfo, sizeof info);
    int32_t result = 0;
    const MySyncStartFunction syncStart = m_exports->syncStart;
    m_worker.CallKeepingEvents([&] { result = syncStart(info, "outlook"); });
    memcpy(syncInfo, info, sizeof info);
    // The library is dropped at once, so later calls find m_exports null and give Nothing until
    // Bind succeeds again.
    if (result == kOutlookUnreachable) {
        Release();
        return StartResult::Unreachable;
    }
    return result == kUserChanged ? StartResult::Everything : StartResult::ChangesOnly;
}

CallResult MirelleLinkData::SendAll(uint16_t table)
{
    if (!m_exports || !Served(table))
        return CallResult::Nothing;
    const MySendAllFunction sendAll = m_exports->sendAll;
    m_worker.CallKeepingEvents([=] { sendAll(table); });
    return CallResult::Done;
}

CallResult MirelleLinkData::SyncSetToPC(uint32_t length, const uint8_t *block, uint16_t table, uint32_t kind)
{
    if (!m_exports)
        return CallResult::Nothing;
    const MySyncSetToPCFunction setToPC = m_exports->syncSetToPC;
    uint8_t result = 0;
    // Call returns only after the job has run, so capturing result and the caller's block by
    // reference is enough and no copy is made.
    m_worker.Call([&] { result = setToPC(length, block, table, kind | MIRELLE_FAILURES_APART); });
    return TableResult(result);
}

CallResult MirelleLinkData::SyncGetFromPC(uint32_t *length, const uint8_t **block, uint16_t table, uint32_t kind)
{
    if (!m_exports)
        return CallResult::Nothing;
    uint32_t built = 0;
    const uint8_t *data = nullptr;
    uint8_t result = 0;
    const MySyncGetFromPCFunction getFromPC = m_exports->syncGetFromPC;
    m_worker.Call([&] { result = getFromPC(&built, &data, table, kind | MIRELLE_FAILURES_APART); });
    // Failed has to be told apart first, because the next test would turn it into Nothing.
    if (TableResult(result) == CallResult::Failed)
        return CallResult::Failed;
    // A result of 1 with a null block also counts as Nothing. The caller's length and block are
    // written only for Done, and the block is then the export's own memory, not a copy.
    if (result != 1 || !data)
        return CallResult::Nothing;
    *length = built;
    *block = data;
    return CallResult::Done;
}

CallResult MirelleLinkData::SyncGetOK(uint16_t table, uint32_t kind)
{
    if (!m_exports)
        return CallResult::Nothing;
    const MySyncGetOKFunction getOK = m_exports->syncGetOK;
    uint8_t result = 0;
    m_worker.Call([&] { result = getOK(table, kind | MIRELLE_FAILURES_APART); });
    return TableResult(result);
}

bool MirelleLinkData::SyncEnd()
{
    return SyncEndTelling([] {});
}

// Calls settled exactly once before returning: when the marker is seen to be gone, or at the
// latest when the export has returned.
bool MirelleLinkData::SyncEndTelling(const std::function<void()> &settled)
{
    bool told = false;
    const auto tell = [&] {
        // The flag is set before settled runs, so a second tell during that call does nothing.
        if (!std::exchange(told, true))
            settled();
    };
    if (!m_exports) {
        tell();
        return false;
    }
    // The library deletes its run marker just after it lets the run lock go,
    // once the run's own writes are settled. No marker: no run to settle.
    const std::filesystem::path folder = SyncFolder();
    const QString marker = folder.empty() ? QString() : QString::fromStdString((folder / SYNC_MARKER_NAME).string());
    QFileSystemWatcher watcher;
    // The signal also comes when the file is merely modified, hence the check that it no longer
    // exists. The watcher is set up before MySyncEnd is queued, so a deletion during the call is
    // not missed.
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, [&] {
        if (!QFileInfo::exists(marker))
            tell();
    });
    // addPath also fails for a file that exists but cannot be watched. In that case nothing is
    // told yet, and the tell after the call does it.
    if (marker.isEmpty() || (!watcher.addPath(marker) && !QFileInfo::exists(marker)))
        tell();
    const MySyncEndFunction syncEnd = m_exports->syncEnd;
    // The watcher's signal is delivered while this waits, which lets settled run before the export
    // has returned.
    m_worker.CallKeepingEvents([=] { syncEnd(nullptr); });
    tell();
    return true;
}

int32_t MirelleLinkData::ReadLastSyncTime(const std::string &)
{
    const std::filesystem::path folder = DataFolder();
    // The leading :: picks the free function; without it the name would mean this method. No data
    // folder reads as time 0.
    return folder.empty() ? 0 : ::ReadLastSyncTime(folder);
}

bool MirelleLinkData::WriteLastSyncTime(const std::string &, int32_t seconds)
{
    const std::filesystem::path folder = DataFolder();
    return !folder.empty() && ::WriteLastSyncTime(folder, seconds);
}
