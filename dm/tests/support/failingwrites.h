// Making an engine call meet failing writes: one of a handle's files is put
// behind a read-only descriptor for the call, and given back afterwards.
#ifndef DM_TESTS_SUPPORT_FAILINGWRITES_H
#define DM_TESTS_SUPPORT_FAILINGWRITES_H

#include <functional>
#include <string>

// Runs call while every write to fd fails (fd is reopened read-only from
// path for the call); returns the call's result.
long WithWritesFailing(int fd, const std::string &path, const std::function<long()> &call);

#endif
