// dlopen beside the executable.
#include "platform/suitelibrary.h"

#include <dlfcn.h>
#include <system_error>

std::filesystem::path ExecutableFolder()
{
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

SuiteLibrary::SuiteLibrary(const std::string &name)
{
    // With a slash in it, the name would lead out of the folder itself.
    if (name.empty() || name.find('/') != std::string::npos) {
        m_error = "not a library name: \"" + name + "\"";
        return;
    }
    std::filesystem::path folder = ExecutableFolder();
    if (folder.empty()) {
        m_error = "cannot find the folder of the running program to load lib" + name + ".so";
        return;
    }
    // An absolute path keeps dlopen from searching anywhere else.
    std::filesystem::path path = folder / ("lib" + name + ".so");
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the exports from resolving symbols of libraries loaded later.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char *reason = dlerror();
        m_error = "cannot load " + path.string() + (reason ? std::string(": ") + reason : std::string());
    }
}

SuiteLibrary::~SuiteLibrary()
{
    // Addresses handed out by Symbol must not be used after this.
    if (m_handle)
        dlclose(m_handle);
}

void *SuiteLibrary::Symbol(const char *symbol)
{
    if (!m_handle)
        return nullptr;
    dlerror();
    void *address = dlsym(m_handle, symbol);
    // A later success does not clear this text, so Error() tells about a lookup only when that
    // lookup returned nullptr.
    if (!address)
        m_error = std::string("the library has no export ") + symbol;
    return address;
}
