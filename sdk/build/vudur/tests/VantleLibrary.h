// libVantle.so as the tests of hosts meet it: built beside the test programs.
#ifndef SDK_BUILD_VUDUR_TESTS_VANTLELIBRARY_H
#define SDK_BUILD_VUDUR_TESTS_VANTLELIBRARY_H

#include "platform/suitelibrary.h"

#include <dlfcn.h>
#include <string>

inline std::string VantleLibraryPath()
{
    return (ExecutableFolder() / "libVantle.so").string();
}

// Whether the process has the library loaded now.
inline bool VantleLibraryLoaded()
{
    void *handle = dlopen(VantleLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

#endif
