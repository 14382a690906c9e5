// The names a shared library defines for others to bind, as `nm -D
// --defined-only` lists them: functions, data, weak and unique symbols of
// every kind. Local symbols (a lower-case type) are left out, since no one
// can bind them. Empty when nm cannot be run; the test then fails on what it
// expected to find.
#ifndef TESTSUPPORT_LIBRARYEXPORTS_H
#define TESTSUPPORT_LIBRARYEXPORTS_H

#include <set>
#include <string>

std::set<std::string> ExportedSymbols(const std::string &library);

#endif
