// The texts of the messages the sync program broadcasts to the desktop and
// answers (platform/broadcast.h), exactly as every program of the suite
// spells them.
#ifndef SYNC_SYNCMESSAGES_H
#define SYNC_SYNCMESSAGES_H

// Sent: a link request was accepted; a run ended (or the window closed);
// the port was closed after a run, a refused link request or a time-out.
inline constexpr char MsgSyncStarted[] = "Hey Man, we are now syncing";
inline constexpr char MsgSyncStopped[] = "Hey Man, sync is stop.";
inline constexpr char MsgSyncOK[] = "Hay Man, it's OK";

// Answered: close the window; close the port when it is open.
inline constexpr char MSG_CLOSE_YOURSELF[] = "Hey Man, close yourself";
inline constexpr char MSG_CLOSE_COM_PORT[] = "CloseComPort";

#endif
