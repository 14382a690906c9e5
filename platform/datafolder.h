// The one data folder every program of the suite shares (Users.dm, Pim.dat,
// the user folders, Quaylink.log): $ZELKOR_HOME when set, else
// $XDG_DATA_HOME/zelkor (~/.local/share/zelkor). Code is never loaded from it.
#ifndef PLATFORM_DATAFOLDER_H
#define PLATFORM_DATAFOLDER_H

#include <filesystem>

// The folder, made (with its parents) when missing; empty when it cannot be made.
std::filesystem::path DataFolder();

// Makes the data folder the current folder, as every program does at start.
bool EnterDataFolder();

#endif
