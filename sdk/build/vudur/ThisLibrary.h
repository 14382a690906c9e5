// Where the add-in library lies and whether it is still in use: the host may
// unload it only while no object of it and no lock on it is alive.
#ifndef SDK_BUILD_VUDUR_THISLIBRARY_H
#define SDK_BUILD_VUDUR_THISLIBRARY_H

#include <string>

// The absolute path of the library file this code was loaded from; empty when
// the loader cannot say, or says it only relative to some earlier folder.
std::string ThisLibraryPath();

// The address the library is loaded at: its instance, as the host knows it.
void *ThisLibraryInstance();

// Locks taken through the class factory.
void LockThisLibrary();
void UnlockThisLibrary();

// Whether an object or a lock is alive.
bool ThisLibraryInUse();

// A member of every object the library hands out: the library stays in use
// while the object lives.
class LibraryUse {
public:
    LibraryUse();
    ~LibraryUse();
    LibraryUse(const LibraryUse &) = delete;
    LibraryUse &operator=(const LibraryUse &) = delete;
};

#endif
