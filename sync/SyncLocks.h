// The named locks of the sync program (platform/namedlock.h): "tideWell"
// keeps it to one running instance (shared with the Outlook variant), and
// "PIMinModify", held by the desktop while it must not be synced, is probed
// before the port opens and at each link request.
#ifndef SYNC_SYNCLOCKS_H
#define SYNC_SYNCLOCKS_H

inline constexpr char INSTANCE_LOCK_NAME[] = "tideWell";
inline constexpr char DESKTOP_BUSY_LOCK_NAME[] = "PIMinModify";
// Held by the sync program from the handheld's SyncInfo to the end of the run.
inline constexpr char RUN_LOCK_NAME[] = "Zelkor_tideWell";

// Takes "PIMinModify" (waiting at most 500 ms) and gives it back at once;
// false when another process holds it.
bool ProbeDesktopIdle();

#endif
