// What Outlook's add-ins and their host compile against: the add-in
// interface IDTExtensibility2, the add-in object the host hands over at
// connection, where add-ins are registered, and the exports of an add-in
// library lib<NAME>.so (NAME is the first part of its ProgIDs):
//   DllGetClassObject(progId, &connection)  a new connection object of that
//       ProgID (case does not count); the caller owns it and deletes it
//       before the library is unloaded
//   DllRegisterServer, DllUnregisterServer  put the library's add-ins under
//       OUTLOOK_ADDINS_KEY, take them away again
//   DllCanUnloadNow                         kAddInOk when no object of the
//       library is alive, else kAddInFalse
// Results are COM-style: kAddInOk and kAddInFalse succeed, negative values
// fail. No exception leaves an export or a method of IDTExtensibility2.
// Threads: the host calls all of it on its one thread.
#ifndef OUTLOOK_MODEL_ADDIN_H
#define OUTLOOK_MODEL_ADDIN_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Outlook {

class Application;

using AddInResult = int32_t;
constexpr AddInResult kAddInOk = 0;
constexpr AddInResult kAddInFalse = 1;
constexpr AddInResult kAddInFail = AddInResult(0x80004005);
constexpr AddInResult kAddInPointer = AddInResult(0x80004003);             // a required pointer is missing
constexpr AddInResult kAddInAccessDenied = AddInResult(0x80070005);        // the registry could not be written
constexpr AddInResult kAddInClassNotAvailable = AddInResult(0x80040111);   // the library serves no such ProgID

inline bool AddInSucceeded(AddInResult result) { return result >= 0; }

// Where add-ins are registered, one sub-key per ProgID, with the values
// FriendlyName, Description and LoadBehavior (3: loaded at the start).
inline constexpr char OUTLOOK_ADDINS_KEY[] = "HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\Outlook\\Addins";
constexpr int kLoadAtStartup = 3;

// The registry key of one add-in.
inline std::string AddInKey(const std::string &progId)
{
    std::string key = OUTLOOK_ADDINS_KEY;
    key += '\\';
    key += progId;
    return key;
}

enum ext_ConnectMode { ext_cm_AfterStartup = 0, ext_cm_Startup = 1, ext_cm_External = 2, ext_cm_CommandLine = 3 };
enum ext_DisconnectMode { ext_dm_HostShutdown = 0, ext_dm_UserClosed = 1 };

// The add-in's own data the host passes through (none here).
using CustomArray = std::vector<std::string>;

// The host's record of a loaded add-in.
class COMAddIn {
public:
    explicit COMAddIn(std::string progId) : m_progId(std::move(progId)) {}
    const std::string &ProgId() const { return m_progId; }

private:
    std::string m_progId;
};

class IDTExtensibility2 {
public:
    virtual ~IDTExtensibility2() = default;
    virtual AddInResult OnConnection(const std::shared_ptr<Application> &application, ext_ConnectMode connectMode,
                                     const std::shared_ptr<COMAddIn> &addInInst, CustomArray &custom) = 0;
    virtual AddInResult OnDisconnection(ext_DisconnectMode removeMode, CustomArray &custom) = 0;
    virtual AddInResult OnAddInsUpdate(CustomArray &custom) = 0;
    virtual AddInResult OnStartupComplete(CustomArray &custom) = 0;
    virtual AddInResult OnBeginShutdown(CustomArray &custom) = 0;
};

extern "C" {
using DllGetClassObjectFunction = AddInResult (*)(const char *progId, IDTExtensibility2 **connection);
using DllRegisterServerFunction = AddInResult (*)();
using DllUnregisterServerFunction = AddInResult (*)();
using DllCanUnloadNowFunction = AddInResult (*)();
}

} // namespace Outlook

#endif
