// libTestAddIn.so, an add-in for the host's tests (ProgIDs TestAddIn.Connect
// and TestAddIn.Second). It appends a line for every call it gets, and for
// every Items event of the five default folders, to the file named by
// TESTADDIN_RECORD. TESTADDIN_FAIL names a method that fails
// (OnConnection ...), or with "throw:" before it, throws.
#include "outlook/model/AddIn.h"
#include "outlook/model/Application.h"
#include "outlook/model/Error.h"
#include "outlook/model/Explorers.h"
#include "outlook/model/Item.h"
#include "outlook/model/Items.h"
#include "outlook/model/MAPIFolder.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/Store.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

// The entry points are found by name, so extern "C" keeps the names unmangled, and default
// visibility exports them even where the library is built with hidden symbols.
#define TESTADDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The TestConnection objects now alive: the constructor raises it and the destructor lowers it.
// DllCanUnloadNow records it, so "alive=0" in the record shows that the connections were deleted
// before the host asked.
int g_alive = 0;

void Record(const std::string &line)
{
    const char *file = std::getenv("TESTADDIN_RECORD");
    if (!file)
        return;
    // Opened with O_APPEND and closed again for each line, so a line lands after what is already
    // there and a reader in another process can see it at once.
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    (void)!write(fd, text.data(), text.size());  // a lost line fails the test that reads it
    close(fd);
}

// The result a method gives: as told by TESTADDIN_FAIL.
Outlook::AddInResult Outcome(const std::string &method)
{
    const char *fail = std::getenv("TESTADDIN_FAIL");
    // The right side is a std::string, so the text is compared, not the pointer. With
    // "throw:OnConnection" OnConnection throws, with "OnConnection" it returns kAddInFail, and the
    // other methods succeed in both cases.
    if (fail && fail == "throw:" + method)
        throw Outlook::Error(method + " was told to throw");
    return fail && fail == method ? Outlook::kAddInFail : Outlook::kAddInOk;
}

class TestConnection final : public Outlook::IDTExtensibility2 {
public:
    explicit TestConnection(std::string progId) : m_progId(std::move(progId)) { ++g_alive; }
    ~TestConnection() override { --g_alive; }

    Outlook::AddInResult OnConnection(const std::shared_ptr<Outlook::Application> &application,
                                      Outlook::ext_ConnectMode mode, const std::shared_ptr<Outlook::COMAddIn> &addIn,
                                      Outlook::CustomArray &) override
    {
        // Recorded before the outcome is decided, so a connection told to fail or throw still
        // leaves its line.
        Record(m_progId + " OnConnection mode=" + std::to_string(int(mode)) + " progid=" + addIn->ProgId() +
               " explorers=" + std::to_string(application->Explorers()->Count()) +
               " active=" + (application->ActiveExplorer() ? "yes" : "no"));
        auto ns = application->GetNamespace("MAPI");
        for (const Outlook::StoreFolderInfo &folder : Outlook::StoreFolders()) {
            auto items = ns->GetDefaultFolder(folder.number)->Items();
            const std::string prefix = m_progId + " ";
            const std::string number = std::to_string(folder.number);
            // The handlers capture copies of the prefix and the number and not this, so they do
            // not depend on the connection object still being there.
            items->OnItemAdd([=](const std::shared_ptr<Outlook::Item> &item) {
                Record(prefix + "ItemAdd " + number + " " + item->EntryID() + " " + std::to_string(item->Class()));
            });
            items->OnItemChange([=](const std::shared_ptr<Outlook::Item> &item) {
                Record(prefix + "ItemChange " + number + " " + item->EntryID() + " " + std::to_string(item->Class()));
            });
            // The collections are held here until OnDisconnection lets them go.
            m_items.push_back(items);
        }
        return Outcome("OnConnection");
    }
    Outlook::AddInResult OnDisconnection(Outlook::ext_DisconnectMode mode, Outlook::CustomArray &) override
    {
        Record(m_progId + " OnDisconnection mode=" + std::to_string(int(mode)));
        // Comes before Outcome, which may throw: the collections are let go even when the
        // disconnection is told to fail.
        m_items.clear();
        return Outcome("OnDisconnection");
    }
    // Leaves no line in the record and takes no notice of TESTADDIN_FAIL.
    Outlook::AddInResult OnAddInsUpdate(Outlook::CustomArray &) override { return Outlook::kAddInOk; }
    Outlook::AddInResult OnStartupComplete(Outlook::CustomArray &) override
    {
        Record(m_progId + " OnStartupComplete");
        return Outcome("OnStartupComplete");
    }
    Outlook::AddInResult OnBeginShutdown(Outlook::CustomArray &) override
    {
        Record(m_progId + " OnBeginShutdown");
        return Outcome("OnBeginShutdown");
    }

private:
    std::string m_progId;
    std::vector<std::shared_ptr<Outlook::Items>> m_items;
};

} // namespace

TESTADDIN_EXPORT Outlook::AddInResult DllRegisterServer()
{
    // Fails every time, which gives the registration test a result to look for in the host's
    // message.
    return Outlook::kAddInFail;
}

TESTADDIN_EXPORT Outlook::AddInResult DllUnregisterServer()
{
    return Outlook::kAddInFail;
}

TESTADDIN_EXPORT Outlook::AddInResult DllGetClassObject(const char *progId, Outlook::IDTExtensibility2 **connection)
{
    *connection = nullptr;
    // The ProgID is matched without regard to case, but the connection keeps the caller's spelling
    // and records it. The object comes from new as a bare pointer, so g_alive falls again only
    // when the receiver deletes it. For a ProgID not served the pointer stays null.
    for (const char *served : {"TestAddIn.Connect", "TestAddIn.Second"})
        if (strcasecmp(progId, served) == 0) {
            *connection = new TestConnection(progId);
            return Outlook::kAddInOk;
        }
    return Outlook::kAddInClassNotAvailable;
}

TESTADDIN_EXPORT Outlook::AddInResult DllCanUnloadNow()
{
    Record(std::string("DllCanUnloadNow alive=") + std::to_string(g_alive));
    return g_alive > 0 ? Outlook::kAddInFalse : Outlook::kAddInOk;
}
