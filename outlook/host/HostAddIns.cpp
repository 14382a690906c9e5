/*
 * Connects the add-ins that the registry marks for loading at startup and takes them through to
 * disconnection. Start has Load fetch a connection object from each library and keeps in m_addIns
 * only those whose OnConnection succeeded; Shutdown and Connected work from that list. The
 * connection, notification and disconnection calls go through Call, which turns a failing result
 * or an exception into a line on standard error, so the loops go on to the next add-in.
 * RunAddInRegistration stands apart and uses no HostAddIns object.
 */
#include "outlook/host/HostAddIns.h"

#include "platform/registry.h"
#include "platform/suitelibrary.h"

#include <cstdio>
#include <exception>
#include <functional>

namespace {

// Eight hex digits, zero-padded: a result of 1 reads 0x00000001.
std::string ResultText(Outlook::AddInResult result)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(result));
    return text;
}

// Calls one method of an add-in; false, with a line on standard error, when
// it fails or throws.
bool Call(const std::string &progId, const char *method, const std::function<Outlook::AddInResult()> &call)
{
    std::string failure;
    try {
        Outlook::AddInResult result = call();
        if (Outlook::AddInSucceeded(result))
            return true;
        failure = "returned " + ResultText(result);
    } catch (const std::exception &error) {
        failure = std::string("threw: ") + error.what();
    } catch (...) {
        failure = "threw";
    }
    std::fprintf(stderr, "Outlook host: %s of the add-in %s %s.\n", method, progId.c_str(), failure.c_str());
    return false;
}

// The part of the ProgID before its first dot: "Sample.Connect" gives "Sample". Without a dot,
// find returns npos and substr keeps the whole name.
std::string LibraryName(const std::string &progId)
{
    return progId.substr(0, progId.find('.'));
}

} // namespace

HostAddIns::~HostAddIns()
{
    Shutdown();
}

std::unique_ptr<HostAddIns::AddIn> HostAddIns::Load(const std::string &progId)
{
    auto addIn = std::make_unique<AddIn>();
    addIn->progId = progId;
    addIn->library = std::make_unique<SuiteLibrary>(LibraryName(progId));
    auto getClassObject = addIn->library->Export<Outlook::DllGetClassObjectFunction>("DllGetClassObject");
    if (!getClassObject) {
        std::fprintf(stderr, "Outlook host: cannot load the add-in %s: %s.\n", progId.c_str(),
                     addIn->library->Error().c_str());
        return nullptr;
    }
    Outlook::IDTExtensibility2 *connection = nullptr;
    if (!Call(progId, "DllGetClassObject", [&] { return getClassObject(progId.c_str(), &connection); }))
        return nullptr;
    if (!connection) {
        std::fprintf(stderr, "Outlook host: the add-in %s gave no connection object.\n", progId.c_str());
        return nullptr;
    }
    // From here the AddIn owns the object and deletes it through the interface pointer.
    addIn->connection.reset(connection);
    addIn->object = std::make_shared<Outlook::COMAddIn>(progId);
    return addIn;
}

void HostAddIns::Start(const std::shared_ptr<Outlook::Application> &application)
{
    for (const std::string &progId : RegistrySubKeys(Outlook::OUTLOOK_ADDINS_KEY)) {
        const std::string key = Outlook::AddInKey(progId);
        if (RegistryReadInt(key, "LoadBehavior") != Outlook::kLoadAtStartup)
            continue;
        std::unique_ptr<AddIn> addIn = Load(progId);
        if (!addIn)
            continue;
        Outlook::CustomArray custom;
        if (Call(progId, "OnConnection", [&] {
                return addIn->connection->OnConnection(application, Outlook::ext_cm_Startup, addIn->object, custom);
            }))
            m_addIns.push_back(std::move(addIn));
        else
            Unload(*addIn);
    }
    // A second pass, so that OnStartupComplete goes out only after every connection has been
    // tried. A failure here is only reported; the add-in stays connected.
    for (const auto &addIn : m_addIns) {
        Outlook::CustomArray custom;
        Call(addIn->progId, "OnStartupComplete", [&] { return addIn->connection->OnStartupComplete(custom); });
    }
}

void HostAddIns::Shutdown()
{
    for (const auto &addIn : m_addIns) {
        Outlook::CustomArray custom;
        Call(addIn->progId, "OnBeginShutdown", [&] { return addIn->connection->OnBeginShutdown(custom); });
    }
    for (const auto &addIn : m_addIns) {
        Outlook::CustomArray custom;
        Call(addIn->progId, "OnDisconnection",
             [&] { return addIn->connection->OnDisconnection(Outlook::ext_dm_HostShutdown, custom); });
    }
    for (const auto &addIn : m_addIns)
        Unload(*addIn);
    // Destroys the libraries that Unload left owned. The empty list also makes a second Shutdown,
    // such as the destructor's after an explicit one, do nothing.
    m_addIns.clear();
}

void HostAddIns::Unload(AddIn &addIn)
{
    // The object's code lies in the library, so it must go while the library is still loaded, and
    // before the library is asked whether it is still in use.
    addIn.connection.reset();
    auto canUnloadNow = addIn.library->Export<Outlook::DllCanUnloadNowFunction>("DllCanUnloadNow");
    // release() gives up the pointer without running the SuiteLibrary destructor. A library that
    // may go stays owned here and is destroyed with its AddIn, after Unload returns.
    if (!canUnloadNow || canUnloadNow() != Outlook::kAddInOk)
        addIn.library.release();  // still in use: it stays loaded for the rest of the process
}

std::vector<std::string> HostAddIns::Connected() const
{
    std::vector<std::string> progIds;
    for (const auto &addIn : m_addIns)
        progIds.push_back(addIn->progId);
    return progIds;
}

int RunAddInRegistration(const std::string &name, bool unregister, std::ostream &out)
{
    // The name is the library's own, not a ProgID, so nothing is cut off at a dot.
    SuiteLibrary library(name);
    const char *exportName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto server = library.Export<Outlook::DllRegisterServerFunction>(exportName);
    if (!server) {
        out << "Cannot register the add-in library " << name << ": " << library.Error() << ".\n";
        return 1;
    }
    Outlook::AddInResult result = server();
    if (!Outlook::AddInSucceeded(result)) {
        out << exportName << " of lib" << name << ".so failed: " << ResultText(result) << ".\n";
        return 1;
    }
    out << exportName << " of lib" << name << ".so succeeded.\n";
    return 0;
}
