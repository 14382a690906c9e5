// The texts of the messages the sync program broadcasts to the desktop and
// answers (platform/broadcast.h), exactly as every program of the suite
// spells them. The three it sends are the desktop's own: a run started, a
// run ended (or the window closed), the port closed after a run, a refused
// link request or a time-out.
#ifndef SYNC_SYNCMESSAGES_H
#define SYNC_SYNCMESSAGES_H

#include "Pim/Frame/SyncMessages.h"

// Answered: close the window; close the port when it is open.
inline constexpr char MSG_CLOSE_YOURSELF[] = "Hey Man, close yourself";
inline constexpr char MSG_CLOSE_COM_PORT[] = "CloseComPort";

#endif
