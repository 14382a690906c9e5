// The loader's view of the library, and its use count.
#include "sdk/build/vudur/ThisLibrary.h"

#include <atomic>
#include <dlfcn.h>

namespace {

std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

bool FindThisLibrary(Dl_info &info)
{
    return dladdr(reinterpret_cast<void *>(&FindThisLibrary), &info) != 0;
}

} // namespace

std::string ThisLibraryPath()
{
    Dl_info info{};
    if (!FindThisLibrary(info) || !info.dli_fname || info.dli_fname[0] != '/')
        return {};
    return info.dli_fname;
}

void *ThisLibraryInstance()
{
    Dl_info info{};
    return FindThisLibrary(info) ? info.dli_fbase : nullptr;
}

void LockThisLibrary()
{
    ++g_locks;
}

void UnlockThisLibrary()
{
    // An unlock without a lock is the caller's slip; the count stays sane.
    int locks = g_locks.load();
    while (locks > 0 && !g_locks.compare_exchange_weak(locks, locks - 1)) {
    }
}

bool ThisLibraryInUse()
{
    return g_objects.load() > 0 || g_locks.load() > 0;
}

LibraryUse::LibraryUse()
{
    ++g_objects;
}

LibraryUse::~LibraryUse()
{
    --g_objects;
}
