// dlopen of an add-in library by its absolute path.
#include "sdk/build/devhost/AddInLibrary.h"

#include <cstdio>
#include <dlfcn.h>
#include <system_error>

namespace {

// Opens an add-in library, finds its four exports, closes it again, and runs the registration
// exports on request. Open hands out an object only when the file has loaded and Resolve has found
// all four functions, so the class calls through its pointers without testing them. The destructor
// asks the library itself before closing it.
template <typename Function>
bool Resolve(void *handle, const char *name, Function &function, std::string &error)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        error = std::string("it has no export ") + name;
    return function != nullptr;
}

} // namespace

std::unique_ptr<AddInLibrary> AddInLibrary::Open(const std::filesystem::path &path, std::string &error)
{
    // Only an absolute path keeps dlopen from searching the library path.
    if (!path.is_absolute()) {
        error = "the path \"" + path.string() + "\" is not absolute";
        return nullptr;
    }
    std::unique_ptr<AddInLibrary> library(new AddInLibrary);
    library->path_ = path;
    // RTLD_NOW makes a missing symbol fail here, not in the middle of a later call. RTLD_LOCAL
    // keeps the exports, which have the same names in each add-in, out of the symbol lookup of
    // libraries loaded later.
    library->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library->handle_) {
        // dlerror may return null, which must not be assigned to a std::string.
        const char *reason = dlerror();
        error = reason ? reason : "it cannot be loaded";
        return nullptr;
    }
    // The chain stops at the first export that is missing, so error names that one.
    if (!Resolve(library->handle_, "DllRegisterServer", library->register_, error) ||
        !Resolve(library->handle_, "DllUnregisterServer", library->unregister_, error) ||
        !Resolve(library->handle_, "DllGetClassObject", library->getClassObject_, error) ||
        !Resolve(library->handle_, "DllCanUnloadNow", library->canUnloadNow_, error)) {
        dlclose(library->handle_);
        // Cleared so that the destructor neither closes the handle twice nor calls DllCanUnloadNow
        // through a pointer that may be null.
        library->handle_ = nullptr;
        return nullptr;
    }
    return library;
}

AddInLibrary::~AddInLibrary()
{
    if (handle_ && CanUnloadNow())
        dlclose(handle_);
}

std::string DevResultText(DevResult result)
{
    char text[16];
    // The cast prints a negative result as its 32-bit pattern; kDevFalse gives "0x00000001". Ten
    // characters and the zero byte fit in the 16.
    std::snprintf(text, sizeof text, "0x%08X", unsigned(result));
    return text;
}

int RunRegistration(const std::string &library, bool unregister, std::ostream &out)
{
    std::error_code ignored;
    // This overload reports failure without throwing and then returns an empty path, which Open
    // refuses as not absolute.
    std::filesystem::path path = std::filesystem::absolute(library, ignored);
    std::string error;
    std::unique_ptr<AddInLibrary> loaded = AddInLibrary::Open(path, error);
    if (!loaded) {
        out << "Cannot load " << path.string() << ": " << error << "\n";
        return 1;
    }
    const char *exportName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    DevResult result = unregister ? loaded->UnregisterServer() : loaded->RegisterServer();
    // kDevFalse is not negative, so it counts as success here.
    if (!DevSucceeded(result)) {
        out << exportName << " in " << path.string() << " failed: " << DevResultText(result) << "\n";
        return 1;
    }
    out << exportName << " in " << path.string() << " succeeded.\n";
    return 0;
}
