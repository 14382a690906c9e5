// The Outlook stand-in's "main window": the host process that runs on the
// configured store, found by the store's host.lock (Outlook/Store.h), never
// by a process name. Any thread; no state.
#ifndef OUTLOOK_LIBRARY_STOREHOST_H
#define OUTLOOK_LIBRARY_STOREHOST_H

#include <chrono>
#include <filesystem>

// Whether a host runs on the store the registry names.
bool StoreHostRunning();

// Ends the host of store, if one runs: SIGTERM first, SIGKILL when it has
// not ended after grace; returns once it has ended, or after a second grace
// when even SIGKILL did not take. A process is signalled only while it
// holds the store's host.lock: one that took over a freed process id never
// is.
void EndStoreHost(const std::filesystem::path &store,
                  std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

#endif
