// One run of the Outlook sync library, from MySyncStart to MySyncEnd, and
// the state its exports share: the Outlook connection, the sync folder, the
// ResultBuffer, the run marker and lock, whether Outlook's main window was
// there when the caller last asked, and the thread that closes Outlook
// after a run.
//
// Every function runs on the caller's thread; the caller makes one call at a
// time. The closing thread touches none of this state: it is given the
// store to close, and is joined by the next start or end, and when the
// library is unloaded. Nothing throws out of these functions.
#ifndef OUTLOOK_LIBRARY_OUTLOOKRUN_H
#define OUTLOOK_LIBRARY_OUTLOOKRUN_H

#include "outlook/library/TableEngine.h"

#include <cstdint>
#include <vector>

// MySyncStart: 1 another user (every table sent in full), 0 the same user
// (the tables scanned), -2 Outlook not reachable. syncInfo is the run's 62
// bytes; its user name may be rewritten. Before the tables, the recurring
// appointments with exceptions are split (AppointmentSplitter.h); what the
// splitter could not do leaves the result as it is.
int32_t SyncStart(uint8_t *syncInfo);

// MySyncEnd: ends the run, if one is open; harmless when none is. As soon
// as the store's host has raised the events of the run's own writes, the
// run lock goes and then the run marker; Outlook is let go after that.
void SyncEnd();

// The open run's connection and its ResultBuffer; nullptr outside a run.
const SyncConnection *OpenRun();
std::vector<uint8_t> *RunResultBuffer();

// MyGetOutlook: 1 when the store's host runs now, else 0; kept for MySyncEnd.
int32_t LookForOutlook();

#endif
