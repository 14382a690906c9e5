/*
 * Tests whether the desktop is busy by briefly taking its lock.
 */
#include "sync/SyncLocks.h"

#include "platform/namedlock.h"

bool ProbeDesktopIdle()
{
    NamedLock probe(DESKTOP_BUSY_LOCK_NAME);
    return probe.TryLock(std::chrono::milliseconds(500));
}
