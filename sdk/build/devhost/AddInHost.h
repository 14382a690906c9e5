// The add-ins in the host: which load, how a ProgID becomes a connected
// add-in object, and how they leave at exit. The host loads the ProgIDs
// listed under HKEY_CURRENT_USER\Software\DevHost\AddIns (a value per ProgID,
// 1 = load) and those it is told to; a ProgID not on the list yet connects
// with the first-time flag and joins the list. What goes wrong is said in the
// Output window; the host goes on without that add-in.
// Window thread only.
#ifndef SDK_BUILD_DEVHOST_ADDINHOST_H
#define SDK_BUILD_DEVHOST_ADDINHOST_H

#include "sdk/build/devhost/AddInLibrary.h"
#include "sdk/build/devhost/DevHostApplication.h"

#include <memory>
#include <string>
#include <vector>

// "HKEY_CURRENT_USER\Software\DevHost\AddIns"
std::string AddInListKey();

class AddInHost {
public:
    explicit AddInHost(DevHostApplication &application);
    // Unloads what is still loaded.
    ~AddInHost();
    AddInHost(const AddInHost &) = delete;
    AddInHost &operator=(const AddInHost &) = delete;

    // The listed add-ins, then each of named (once each).
    void LoadAddIns(const std::vector<std::string> &named);
    // Disconnects every add-in, the last loaded first, releases it and
    // unloads its library when the library allows.
    void UnloadAll();

    std::vector<std::string> LoadedProgIds() const;

private:
    struct LoadedAddIn {
        std::string progId;
        long cookie = 0;
        IDevAddIn *addIn = nullptr;
        std::unique_ptr<AddInLibrary> library;
    };

    // ProgID -> class id -> library -> factory -> add-in object -> connection.
    bool Load(const std::string &progId, bool firstTime, std::string &error);

    DevHostApplication &application_;
    std::vector<LoadedAddIn> loaded_;
    long nextCookie_ = 1;
};

#endif
