#include "sync/SyncLocks.h"

#include "platform/namedlock.h"

bool ProbeDesktopIdle()
{
    NamedLock probe(kDesktopBusyLockName);
    return probe.TryLock(std::chrono::milliseconds(500));
}
