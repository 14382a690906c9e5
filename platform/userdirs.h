// Where the user's own folders are: the home folder and the XDG base folders
// (configuration, data, run time), read from the environment at each call so
// a test can point them at a temporary folder.
#ifndef PLATFORM_USERDIRS_H
#define PLATFORM_USERDIRS_H

#include <filesystem>

// $HOME, else the password database's entry for this user.
std::filesystem::path HomeFolder();

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::filesystem::path ConfigHome();

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::filesystem::path DataHome();

#endif
