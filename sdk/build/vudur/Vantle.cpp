// The library's four exports: registration under HKEY_CLASSES_ROOT, the class
// factory of the add-in object, and whether the host may unload the library.
#include "platform/registry.h"
#include "sdk/build/devhost/DevHostApi.h"
#include "sdk/build/vudur/ThisLibrary.h"
#include "sdk/build/vudur/VantleAddIn.h"
#include "sdk/build/vudur/VantleIds.h"
#include "sdk/build/vudur/VantleStrings.h"

#include <new>
#include <string>
#include <strings.h>
#include <vector>

#define VANTLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const std::string kClassesRoot = "HKEY_CLASSES_ROOT\\";

std::string ClassKey()
{
    return kClassesRoot + "CLSID\\" + VANTLE_CLASS_ID;
}

struct RegistryValue {
    std::string key;
    const char *name;  // "@" is the key's default value
    std::string data;
};

// The keys of the add-in class, its description last.
std::vector<RegistryValue> Registration(const std::string &libraryPath)
{
    const std::string classDescription = VantleString(STRING_CLASS_DESCRIPTION);
    const std::string classKey = ClassKey();
    return {
        {kClassesRoot + VANTLE_PROG_ID, "@", classDescription},
        {kClassesRoot + VANTLE_PROG_ID + "\\CLSID", "@", VANTLE_CLASS_ID},
        {kClassesRoot + VANTLE_VERSION_INDEPENDENT_PROG_ID, "@", classDescription},
        {kClassesRoot + VANTLE_VERSION_INDEPENDENT_PROG_ID + "\\CLSID", "@", VANTLE_CLASS_ID},
        {classKey, "@", classDescription},
        {classKey + "\\ProgID", "@", VANTLE_PROG_ID},
        {classKey + "\\VersionIndependentProgID", "@", VANTLE_VERSION_INDEPENDENT_PROG_ID},
        {classKey + "\\InprocServer32", "@", libraryPath},
        {classKey + "\\InprocServer32", "ThreadingModel", "both"},
        {classKey + "\\Description", "@", VantleString(STRING_DESCRIPTION)},
    };
}

class VantleClassFactory final : public IDevClassFactory {
public:
    DevResult CreateInstance(IDevAddIn **addIn) override
    {
        if (!addIn)
            return kDevPointer;
        *addIn = new (std::nothrow) VantleAddIn;
        return *addIn ? kDevOk : kDevOutOfMemory;
    }

    DevResult LockServer(bool lock) override
    {
        if (lock)
            LockThisLibrary();
        else
            UnlockThisLibrary();
        return kDevOk;
    }
};

} // namespace

VANTLE_EXPORT DevResult DllRegisterServer()
{
    // Hosts load the library by this path alone; one that is not absolute
    // would be looked for wherever the host happens to be.
    std::string path = ThisLibraryPath();
    if (path.empty())
        return kDevFail;
    for (const RegistryValue &value : Registration(path))
        if (!RegistryWriteString(value.key, value.name, value.data))
            return kDevAccessDenied;
    return kDevOk;
}

VANTLE_EXPORT DevResult DllUnregisterServer()
{
    for (const std::string &key : {ClassKey(), kClassesRoot + VANTLE_PROG_ID,
                                   kClassesRoot + VANTLE_VERSION_INDEPENDENT_PROG_ID})
        if (!RegistryRemoveKey(key))
            return kDevAccessDenied;
    return kDevOk;
}

VANTLE_EXPORT DevResult DllGetClassObject(const char *classId, IDevClassFactory **factory)
{
    if (!factory)
        return kDevPointer;
    *factory = nullptr;
    // Class ids are numbers written in hexadecimal: the case of the letters
    // does not count.
    if (!classId || strcasecmp(classId, VANTLE_CLASS_ID) != 0)
        return kDevClassNotAvailable;
    static VantleClassFactory classFactory;  // made once; the compiler guards the first use
    *factory = &classFactory;
    return kDevOk;
}

VANTLE_EXPORT DevResult DllCanUnloadNow()
{
    return ThisLibraryInUse() ? kDevFalse : kDevOk;
}
