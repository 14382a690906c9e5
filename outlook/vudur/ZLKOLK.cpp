// The add-in library's four exports (AddIn.h): its registration under
// Outlook's add-in key for the current user, the connection object of
// ZLKOLK.Connect, and whether the host may unload it.
#include "outlook/model/AddIn.h"
#include "outlook/vudur/Connect.h"
#include "platform/registry.h"

#include <new>
#include <string>
#include <strings.h>

#define ZLKOLK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char kProgId[] = "ZLKOLK.Connect";

} // namespace

ZLKOLK_EXPORT Outlook::AddInResult DllRegisterServer()
{
    const std::string key = Outlook::AddInKey(kProgId);
    if (!RegistryWriteString(key, "FriendlyName", "Zelkor Outlook Add-in") ||
        !RegistryWriteString(key, "Description", "This Add-in will set some data for sync Zelkor PDA") ||
        !RegistryWriteInt(key, "LoadBehavior", Outlook::kLoadAtStartup))
        return Outlook::kAddInAccessDenied;
    return Outlook::kAddInOk;
}

ZLKOLK_EXPORT Outlook::AddInResult DllUnregisterServer()
{
    return RegistryRemoveKey(Outlook::AddInKey(kProgId)) ? Outlook::kAddInOk : Outlook::kAddInAccessDenied;
}

ZLKOLK_EXPORT Outlook::AddInResult DllGetClassObject(const char *progId, Outlook::IDTExtensibility2 **connection)
{
    if (!connection)
        return Outlook::kAddInPointer;
    *connection = nullptr;
    // ProgIDs are names in which case does not count.
    if (!progId || strcasecmp(progId, kProgId) != 0)
        return Outlook::kAddInClassNotAvailable;
    *connection = new (std::nothrow) Connect;
    return *connection ? Outlook::kAddInOk : Outlook::kAddInFail;
}

ZLKOLK_EXPORT Outlook::AddInResult DllCanUnloadNow()
{
    return Connect::Alive() > 0 ? Outlook::kAddInFalse : Outlook::kAddInOk;
}
