// The start of the Outlook sync program: one sync program per user, this
// one or Tidewell (they share the lock "tideWell"). A start while either
// runs brings this program's window forward, if it is there, and ends with
// 0; the first shows its window and runs until it is closed, or ends at
// once when Outlook is missing or the date is past the program's limit.
#ifndef OUTLOOK_SYNCPROGRAM_STARTUP_H
#define OUTLOOK_SYNCPROGRAM_STARTUP_H

// The whole program: the application, the data folder as the current
// folder, then TidewellOutlookMain.
int RunTidewellOutlook(int argc, char **argv);
// Once the application exists: the lock, the window, the event loop.
int TidewellOutlookMain();

#endif
