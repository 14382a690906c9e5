// The texts of the messages the cable sync programs broadcast to a running
// desktop (platform/broadcast.h): a run has started, a run has ended, the
// port is closed again after a run, a refused link or a time-out.
#ifndef PIM_FRAME_SYNCMESSAGES_H
#define PIM_FRAME_SYNCMESSAGES_H

inline constexpr char MsgSyncStarted[] = "Hey Man, we are now syncing";
inline constexpr char MsgSyncStopped[] = "Hey Man, sync is stop.";
inline constexpr char MsgSyncOK[] = "Hay Man, it's OK";

#endif
