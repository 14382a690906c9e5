#include "outlook/library/OutlookRun.h"

#include "Pim/Data/GbkName.h"
#include "outlook/library/AppointmentSplitter.h"
#include "outlook/library/StoreHost.h"
#include "outlook/library/SyncStoreFiles.h"
#include "outlook/model/AddIn.h"
#include "outlook/model/Application.h"
#include "outlook/model/Error.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/Recipient.h"
#include "outlook/model/Store.h"
#include "platform/namedlock.h"
#include "platform/registry.h"
#include "sync/LinkProtocol.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// The change-tracking add-in: Outlook loads it at its start when its
// LoadBehavior is 3. Written only where the add-in registered itself.
constexpr char kAddinProgId[] = "ZLKOLK.Connect";
constexpr char kLoadBehavior[] = "LoadBehavior";

// Outlook is ready once its Notes folder opens; the 240th failure (about a
// minute of waits) gives up.
constexpr int kReadinessTries = 240;
// Whoever else takes the run lock (noting an Outlook change) holds it for a
// moment only.
constexpr auto kRunLockWait = 5s;

// The served tables in the order a start sends them all, and scans them.
constexpr uint16_t kSendAllOrder[] = {1, 2, 6, 4};
constexpr uint16_t kScanOrder[] = {1, 2, 4, 6};

struct RunState {
    std::shared_ptr<Outlook::Application> outlookApp;
    std::shared_ptr<Outlook::NameSpace> outlookNamespace;
    fs::path syncFolder;  // kept after the run, until the next start
    std::optional<std::vector<uint8_t>> resultBuffer;
    std::optional<SyncConnection> connection;  // while a run is open
    int32_t outlookFound = 0;
    int marker = -1;
    NamedLock runLock{RUN_LOCK_NAME};

    ~RunState()
    {
        if (marker >= 0)
            close(marker);
    }
};

// Defined before the closing thread, so that the thread is joined first
// when the library is unloaded.
RunState g_run;

// CloseOutlookThread: ends the store's host after a run. Never left running
// past the next start or end, nor past the unload of the library.
class CloseOutlookThread {
public:
    ~CloseOutlookThread() { Join(); }

    void Start(fs::path store)
    {
        Join();
        m_thread = std::thread([store = std::move(store)] { EndStoreHost(store); });
    }

    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

CloseOutlookThread g_closeOutlook;

// MIRELLE_WAIT_SCALE: a factor for the fixed waits (default 1; 0 in tests).
double WaitScale()
{
    const char *text = std::getenv("MIRELLE_WAIT_SCALE");
    if (!text || !*text)
        return 1;
    char *end = nullptr;
    const double scale = std::strtod(text, &end);
    return *end == '\0' && scale >= 0 && scale <= 100 ? scale : 1;
}

// The fixed waits that give Outlook time to start and to stop.
void Wait(std::chrono::milliseconds fixed)
{
    const double scale = WaitScale();
    if (scale > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(double(fixed.count()) * scale));
}

void AskOutlookToLoadTheAddin()
{
    const std::string key = Outlook::AddInKey(kAddinProgId);
    if (RegistryKeyExists(key))
        RegistryWriteInt(key, kLoadBehavior, Outlook::kLoadAtStartup);
}

enum class Connection { Made, Failed, NoUserName };

// Steps 5 to 8 of a start: the namespace, its logon, Outlook ready, the
// Outlook user's name.
Connection Connect(std::string &userName)
{
    try {
        Wait(500ms);
        g_run.outlookNamespace = g_run.outlookApp->GetNamespace("MAPI");
        Wait(500ms);
        Wait(500ms);
        g_run.outlookNamespace->Logon();
        Wait(500ms);
        for (int failures = 0;;) {
            try {
                g_run.outlookNamespace->GetDefaultFolder(Outlook::olFolderNotes);
                break;
            } catch (const Outlook::Error &) {
                if (++failures == kReadinessTries)
                    return Connection::Failed;
                Wait(250ms);
            }
        }
        std::shared_ptr<Outlook::Recipient> user = g_run.outlookNamespace->CurrentUser();
        try {
            userName = user->Name();
        } catch (const std::exception &) {
            return Connection::NoUserName;
        }
        return Connection::Made;
    } catch (const std::exception &) {
        return Connection::Failed;
    }
}

bool MakeSyncFolder()
{
    g_run.syncFolder = SyncFolder();
    std::error_code error;
    return !g_run.syncFolder.empty() && (fs::create_directories(g_run.syncFolder, error), !error) &&
           fs::is_directory(g_run.syncFolder, error);
}

// The run marker: created empty when missing and held open until the end.
bool OpenMarker()
{
    const fs::path marker = g_run.syncFolder / SYNC_MARKER_NAME;
    g_run.marker = open(marker.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    return g_run.marker >= 0;
}

void CloseMarker()
{
    if (g_run.marker < 0)
        return;
    close(g_run.marker);
    g_run.marker = -1;
    std::error_code error;
    fs::remove(g_run.syncFolder / SYNC_MARKER_NAME, error);
}

// The SyncInfo's user and the Outlook user are the same when the field holds
// the Outlook name as it would be written there.
bool SameUser(const uint8_t *syncInfo, const std::string &outlookName)
{
    const std::string_view given =
        FieldText(reinterpret_cast<const char *>(syncInfo + SYNC_INFO_NAME_OFFSET), SYNC_INFO_NAME_SIZE);
    return given == std::string_view(outlookName).substr(0, Cp936FitLength(outlookName, SYNC_INFO_NAME_SIZE - 1));
}

// The appointment splitter at a start; a failure is reported and the run
// goes on.
void SplitForTheRun(Outlook::NameSpace &mapi)
{
    try {
        SplitAppointments(mapi);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Mirelle: the appointment splitter stopped: %s\n", error.what());
    }
}

} // namespace

int32_t SyncStart(uint8_t *syncInfo)
{
    g_closeOutlook.Join();
    if (!syncInfo)
        return -2;
    if (g_run.connection)
        SyncEnd();
    // 1, 2: the add-in asked for; the install folder is read at step 9.
    AskOutlookToLoadTheAddin();
    // 3, 4: Outlook's application object (there is no COM to initialise).
    Wait(500ms);
    try {
        g_run.outlookApp = Outlook::Application::Create();
    } catch (const std::exception &) {
        return -2;
    }
    // 5 to 8.
    std::string userName;
    switch (Connect(userName)) {
    case Connection::Made:
        break;
    case Connection::NoUserName:
        Wait(5000ms);
        SyncEnd();
        Wait(2000ms);
        return -2;
    case Connection::Failed:
        SyncEnd();
        return -2;
    }
    // 9: the sync folder, and the run lock, taken before the splitter so
    // that two runs never split the same appointments.
    if (!MakeSyncFolder() || !g_run.runLock.TryLock(kRunLockWait)) {
        SyncEnd();
        return -2;
    }
    // 10: what the splitter could not do stays for the scans to send as it is.
    SplitForTheRun(*g_run.outlookNamespace);
    // 11: the marker and a fresh ResultBuffer.
    if (!OpenMarker()) {
        SyncEnd();
        return -2;
    }
    g_run.resultBuffer.emplace(1, 0);
    g_run.connection.emplace(*g_run.outlookApp, *g_run.outlookNamespace, g_run.syncFolder);
    // 12.
    if (SameUser(syncInfo, userName)) {
        for (uint16_t table : kScanOrder)
            StartScan(*FindTableModule(table), *g_run.connection);
        return 0;
    }
    for (uint16_t table : kSendAllOrder)
        SendAll(*FindTableModule(table), *g_run.connection);
    StoreCp936Name(reinterpret_cast<char *>(syncInfo + SYNC_INFO_NAME_OFFSET), SYNC_INFO_NAME_SIZE, userName);
    return 1;
}

void SyncEnd()
{
    g_closeOutlook.Join();
    // 1 to 3: the block, the add-in, the table turn.
    g_run.resultBuffer.reset();
    AskOutlookToLoadTheAddin();
    g_run.connection.reset();
    EndTableTurn();
    // 7, before Outlook's slow steps: the run writes nothing more. The host
    // raises the events of its own writes first, while the add-in's reports
    // of them still meet the lock and are dropped; an edit from then on is
    // the user's and is noted at once. The marker goes after the lock, so
    // its going tells the caller that.
    const std::optional<fs::path> store = Outlook::ConfiguredStorePath();
    if (store && g_run.runLock.Held())
        Outlook::SettleHost(*store);
    g_run.runLock.Release();
    CloseMarker();
    // 4: Outlook let go.
    if (g_run.outlookNamespace) {
        try {
            g_run.outlookNamespace->Logoff();
        } catch (const std::exception &) {
        }
    }
    Wait(1000ms);
    g_run.outlookNamespace.reset();
    Wait(1000ms);
    g_run.outlookApp.reset();
    // 5: Outlook closed again when it was not open before (a thread that
    // cannot be started leaves it open; the end goes on).
    if (g_run.outlookFound == 0 && store) {
        try {
            g_closeOutlook.Start(*store);
        } catch (const std::exception &) {
        }
    }
    // 6.
    Wait(1000ms);
}

const SyncConnection *OpenRun()
{
    return g_run.connection ? &*g_run.connection : nullptr;
}

std::vector<uint8_t> *RunResultBuffer()
{
    return g_run.connection && g_run.resultBuffer ? &*g_run.resultBuffer : nullptr;
}

int32_t LookForOutlook()
{
    g_run.outlookFound = StoreHostRunning() ? 1 : 0;
    return g_run.outlookFound;
}
