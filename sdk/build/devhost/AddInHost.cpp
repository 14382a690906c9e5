// Loading, connecting and unloading add-ins.
#include "sdk/build/devhost/AddInHost.h"

#include "platform/registry.h"

#include <algorithm>
#include <filesystem>

namespace {

// Turns ProgIDs from the registry list and from the caller into connected add-ins, and takes them
// down again in reverse order. LoadAddIns gathers the names and hands each to Load, which follows
// the registry to a library, gets an object from its factory and connects it. An add-in enters
// loaded_ only once its connection has succeeded, and UnloadAll empties that list from the back.
// The cookie ties a loaded add-in to what the application object holds for it.
const std::string kClassesRoot = "HKEY_CLASSES_ROOT\\";

} // namespace

std::string AddInListKey()
{
    return "HKEY_CURRENT_USER\\Software\\DevHost\\AddIns";
}

AddInHost::AddInHost(DevHostApplication &application) : application_(application) {}

// The application is held by reference and is still called here, so it must outlive the host.
// After an explicit UnloadAll the list is empty and this does nothing.
AddInHost::~AddInHost()
{
    UnloadAll();
}

void AddInHost::LoadAddIns(const std::vector<std::string> &named)
{
    std::vector<std::string> progIds;
    for (const std::string &progId : RegistryValueNames(AddInListKey()))
        if (RegistryReadInt(AddInListKey(), progId) == 1)
            progIds.push_back(progId);
    // Naming a ProgID overrides a list value other than 1. With A = 1 and B = 0 on the list and B,
    // A named, the order is A, B.
    for (const std::string &progId : named)
        if (std::find(progIds.begin(), progIds.end(), progId) == progIds.end())
            progIds.push_back(progId);

    for (const std::string &progId : progIds) {
        // A missing value means first time; a value of 0 counts as known, so that add-in connects
        // without the flag.
        std::optional<int> listed = RegistryReadInt(AddInListKey(), progId);
        std::string error;
        if (!Load(progId, !listed.has_value(), error)) {
            application_.PrintToOutputWindow("Add-in " + progId + " not loaded: " + error);
            continue;
        }
        // Written only after a successful load, so a new add-in that fails stays off the list and
        // gets the first-time flag again at the next try. A named add-in whose value was 0 is set
        // to 1 here and loads by itself from then on.
        if (listed != 1 && !RegistryWriteInt(AddInListKey(), progId, 1))
            application_.PrintToOutputWindow("Add-in " + progId +
                                             " could not be put on the list of add-ins in the registry.");
    }
}

bool AddInHost::Load(const std::string &progId, bool firstTime, std::string &error)
{
    // The ProgID must be a single component of the key path built below; a separator in it would
    // lead to a different key.
    if (progId.empty() || progId.find_first_of("\\/") != std::string::npos) {
        error = "that is not a ProgID";
        return false;
    }
    std::optional<std::string> classId = RegistryReadString(kClassesRoot + progId + "\\CLSID", "@");
    if (!classId || classId->empty() || classId->find_first_of("\\/") != std::string::npos) {
        error = "it is not registered";
        return false;
    }
    std::optional<std::string> path =
        RegistryReadString(kClassesRoot + "CLSID\\" + *classId + "\\InprocServer32", "@");
    if (!path || path->empty()) {
        error = "its class " + *classId + " names no library";
        return false;
    }

    // Until the connection, an early return only has to drop this local: its library pointer then
    // runs the AddInLibrary destructor.
    LoadedAddIn addIn;
    addIn.progId = progId;
    addIn.library = AddInLibrary::Open(*path, error);
    if (!addIn.library) {
        error = "cannot load " + *path + ": " + error;
        return false;
    }
    IDevClassFactory *factory = nullptr;
    DevResult result = addIn.library->GetClassObject(*classId, &factory);
    if (result != kDevOk || !factory) {
        error = "its library serves no class " + *classId + " (" + DevResultText(result) + ")";
        return false;
    }
    result = factory->CreateInstance(&addIn.addIn);
    if (result != kDevOk || !addIn.addIn) {
        error = "its library made no add-in object (" + DevResultText(result) + ")";
        return false;
    }

    // Taken before the connection because the add-in passes it back in the calls it makes from
    // OnConnection. A declined connection uses its number up, so no two attempts share one.
    addIn.cookie = nextCookie_++;
    bool connected = false;
    result = addIn.addIn->OnConnection(&application_, firstTime, addIn.cookie, connected);
    if (!DevSucceeded(result) || !connected) {
        // The add-in may have registered commands before it declined, so those go too. Both calls
        // come before the return that lets go of the library, whose code Release runs.
        addIn.addIn->Release();
        application_.ForgetAddIn(addIn.cookie);
        error = DevSucceeded(result) ? "it declined the connection"
                                     : "its connection failed (" + DevResultText(result) + ")";
        return false;
    }
    loaded_.push_back(std::move(addIn));
    return true;
}

void AddInHost::UnloadAll()
{
    while (!loaded_.empty()) {
        LoadedAddIn &addIn = loaded_.back();
        // The add-in disconnects while the application still knows its cookie, so it can still
        // make calls with it.
        addIn.addIn->OnDisconnection();
        addIn.addIn->Release();
        application_.ForgetAddIn(addIn.cookie);
        loaded_.pop_back();  // the library goes last
    }
}

std::vector<std::string> AddInHost::LoadedProgIds() const
{
    std::vector<std::string> progIds;
    for (const LoadedAddIn &addIn : loaded_)
        progIds.push_back(addIn.progId);
    return progIds;
}
