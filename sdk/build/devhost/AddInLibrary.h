// An add-in library loaded by its absolute path, with its four exports
// (DevHostApi.h), and the registration that `devhost --register` and
// `--unregister` run.
#ifndef SDK_BUILD_DEVHOST_ADDINLIBRARY_H
#define SDK_BUILD_DEVHOST_ADDINLIBRARY_H

#include "sdk/build/devhost/DevHostApi.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

class AddInLibrary {
public:
    // nullptr, with error set, when the path is not absolute, the file does
    // not load or lacks one of the four exports.
    static std::unique_ptr<AddInLibrary> Open(const std::filesystem::path &path, std::string &error);
    // Unloads the library when DllCanUnloadNow allows; otherwise it stays
    // loaded for the rest of the process.
    ~AddInLibrary();
    AddInLibrary(const AddInLibrary &) = delete;
    AddInLibrary &operator=(const AddInLibrary &) = delete;

    const std::filesystem::path &Path() const { return path_; }

    DevResult RegisterServer() { return register_(); }
    DevResult UnregisterServer() { return unregister_(); }
    DevResult GetClassObject(const std::string &classId, IDevClassFactory **factory)
    {
        return getClassObject_(classId.c_str(), factory);
    }
    bool CanUnloadNow() { return canUnloadNow_() == kDevOk; }

private:
    AddInLibrary() = default;

    std::filesystem::path path_;
    void *handle_ = nullptr;
    DevRegisterServerFunction register_ = nullptr;
    DevUnregisterServerFunction unregister_ = nullptr;
    DevGetClassObjectFunction getClassObject_ = nullptr;
    DevCanUnloadNowFunction canUnloadNow_ = nullptr;
};

// A result as people read COM results: "0x80004005".
std::string DevResultText(DevResult result);

// Loads the library (a relative path is taken from the current folder),
// calls DllRegisterServer or DllUnregisterServer and says what happened on
// out. 0 when the export succeeded, else 1.
int RunRegistration(const std::string &library, bool unregister, std::ostream &out);

#endif
