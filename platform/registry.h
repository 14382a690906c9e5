// The registry of the old system, kept in one INI file that every program of
// the suite shares: $XDG_CONFIG_HOME/zelkor/registry.ini. A key path keeps its
// original spelling with '\' between parts ("HKEY_LOCAL_MACHINE\software\tidewell");
// a value is named as it was ("COMPort"); a key's default (unnamed) value is
// the value named "@". Key paths and value names are case-sensitive here, so
// every caller spells one key the same way.
// Each read looks at the file again, but QSettings takes a file whose size
// and time stamp (to the millisecond) are unchanged for unchanged: a rewrite
// by another program that keeps both is seen only at the next change.
#ifndef PLATFORM_REGISTRY_H
#define PLATFORM_REGISTRY_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The INI file the registry lives in (it need not exist yet).
std::filesystem::path RegistryFilePath();

// Whether the key holds any value or sub-key.
bool RegistryKeyExists(const std::string &keyPath);

// Nothing when the value is missing (or, for integers, not a number).
std::optional<int> RegistryReadInt(const std::string &keyPath, const std::string &valueName);
std::optional<std::string> RegistryReadString(const std::string &keyPath, const std::string &valueName);

// Write and store at once; false when the file cannot be written or the names
// are unusable (an empty key path or value name, a value name with '\' or '/').
// A file that cannot be read as INI (garbled) is left exactly as it is: the
// write fails and a line on standard error names the file.
bool RegistryWriteInt(const std::string &keyPath, const std::string &valueName, int value);
bool RegistryWriteString(const std::string &keyPath, const std::string &valueName, const std::string &value);

// The names of the values the key holds itself (not those of its sub-keys),
// in alphabetical order; empty when the key is missing.
std::vector<std::string> RegistryValueNames(const std::string &keyPath);

// The names of the key's direct sub-keys (one level down), in alphabetical
// order; empty when the key is missing.
std::vector<std::string> RegistrySubKeys(const std::string &keyPath);

// Removes the key with all its values and sub-keys; nothing else. True also
// when the key did not exist; false when the file cannot be written or the
// key path is empty, or the file is garbled (left as it is, as for a write).
bool RegistryRemoveKey(const std::string &keyPath);

#endif
