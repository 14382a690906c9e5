// What the calls of a sync data layer give, as the run's own data layer
// (sync/SyncRun.h) and the link machine's view of any data layer (LinkData
// in sync/LinkStateMachine.h) share them. The numbers are those the
// functions of sync/Function.h report.
#ifndef SYNC_DATARESULTS_H
#define SYNC_DATARESULTS_H

// A table operation.
enum class CallResult {
    Failed = -1,  // the PC could not read or store what it should have
    Nothing = 0,  // nothing (more) to do, or nothing that could be done
    Done = 1,
};

// The start of a run: which desktop user the handheld belongs to.
enum class StartResult {
    Unreachable = -2,  // the records' store (Outlook) could not be reached: the run ends unanswered
    NoRun = -1,        // no user could be set: nothing may be stored
    ChangesOnly = 0,   // the same handheld as last time: a sync of changes
    Everything = 1,    // a new or newly chosen user: every table goes again
};

#endif
