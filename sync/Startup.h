// The start of the cable sync program: one instance per user. A second
// start brings the running window forward and ends with 0; the first shows
// its window and runs until it is closed.
#ifndef SYNC_STARTUP_H
#define SYNC_STARTUP_H

int RunTidewell(int argc, char **argv);

#endif
