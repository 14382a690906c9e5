// The add-ins the host runs: every ProgID under OUTLOOK_ADDINS_KEY whose
// LoadBehavior is 3. The ProgID's first part names the library,
// lib<NAME>.so beside the host (never found through a search path); its
// DllGetClassObject(ProgID) gives the connection object (AddIn.h).
// Failures are reported on standard error, one line each, and the other
// add-ins go on. The host's thread.
#ifndef OUTLOOK_HOST_HOSTADDINS_H
#define OUTLOOK_HOST_HOSTADDINS_H

#include "outlook/model/AddIn.h"
#include "platform/suitelibrary.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

class HostAddIns {
public:
    HostAddIns() = default;
    // Shuts down what is still connected.
    ~HostAddIns();
    HostAddIns(const HostAddIns &) = delete;
    HostAddIns &operator=(const HostAddIns &) = delete;

    // Loads each add-in and connects it: OnConnection (the application,
    // ext_cm_Startup, its COMAddIn), then OnStartupComplete. One whose
    // OnConnection fails is dropped.
    void Start(const std::shared_ptr<Outlook::Application> &application);
    // OnBeginShutdown to each, then OnDisconnection (ext_dm_HostShutdown)
    // to each; then the objects go, and each library whose DllCanUnloadNow
    // allows is unloaded (the others stay until the process ends).
    void Shutdown();

    // The ProgIDs connected, in the order they were.
    std::vector<std::string> Connected() const;

private:
    struct AddIn {
        std::string progId;
        std::unique_ptr<SuiteLibrary> library;
        std::unique_ptr<Outlook::IDTExtensibility2> connection;
        std::shared_ptr<Outlook::COMAddIn> object;
    };

    static std::unique_ptr<AddIn> Load(const std::string &progId);
    // The connection goes; the library too when DllCanUnloadNow allows.
    static void Unload(AddIn &addIn);

    std::vector<std::unique_ptr<AddIn>> m_addIns;
};

// OutlookHost --register NAME / --unregister NAME: loads lib<NAME>.so beside
// the host and calls its DllRegisterServer or DllUnregisterServer, saying
// what happened on out. 0 when the export succeeded, else 1.
int RunAddInRegistration(const std::string &name, bool unregister, std::ostream &out);

#endif
