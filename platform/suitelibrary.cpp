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
    if (name.empty() || name.find('/') != std::string::npos) {
        error_ = "not a library name: \"" + name + "\"";
        return;
    }
    std::filesystem::path folder = ExecutableFolder();
    if (folder.empty()) {
        error_ = "cannot find the folder of the running program to load lib" + name + ".so";
        return;
    }
    // An absolute path keeps dlopen from searching anywhere else.
    std::filesystem::path path = folder / ("lib" + name + ".so");
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *reason = dlerror();
        error_ = "cannot load " + path.string() + (reason ? std::string(": ") + reason : std::string());
    }
}

SuiteLibrary::~SuiteLibrary()
{
    if (handle_)
        dlclose(handle_);
}

void *SuiteLibrary::Symbol(const char *symbol)
{
    if (!handle_)
        return nullptr;
    dlerror();
    void *address = dlsym(handle_, symbol);
    if (!address)
        error_ = std::string("the library has no export ") + symbol;
    return address;
}
