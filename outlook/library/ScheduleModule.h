// The schedule table (SyncTable 2) of the Outlook sync library: a handheld
// schedule record and an Outlook appointment, each way.
//
// The record (SchDMField as a record image, numbers big-endian, each field
// padded to an even length): 19 16-bit field lengths (4, 1, 1, 1, 1, 4, 1,
// 1, 4, 1, 1, 1, 1, 1, 1, 1, 1, s, n), then from offset 38 UNIQUEID, the
// start and end hours and minutes (0xFF: all day), DATE (the day's 00:00
// in UTC+8 as seconds since 1970, Pim/Data/PIMDate.h), WARN (sent 0xFF,
// not read), WARNUNIT (0xFF or 1 minutes, 2 hours, 3 days), WARNID (0 a
// reminder, 0xFFFFFFFF none), the repeat fields (ScheduleRepeat.h) and
// PREMIN (0 to 99 units before the start); SUBJECT at 78 (s bytes with the
// NUL, at most 250), NOTE after it (n bytes with the NUL, at most 4096; 0
// for no note).
//
// A record holds one appointment on one day. An appointment that runs into
// the next day goes as its first day: the rest is cut off into an
// appointment of its own (reminder off) under the next id, sent as new
// later, so a long one arrives as one record a day. Appointments outside
// 1971 to 2036, ones that do not recur and cover more than 31 days (with a
// line on standard error; they stay whole), and recurring ones whose
// occurrences run into the next day, are not sent. A reminder above 99 units, and a repeat interval
// above 99, become 99 in Outlook as well. Only the day, the times, the
// reminder, the repeat rule, the subject and the note travel; the
// appointment's other properties stay as Outlook has them. Rows made from
// handheld records have the Group 1.
#ifndef OUTLOOK_LIBRARY_SCHEDULEMODULE_H
#define OUTLOOK_LIBRARY_SCHEDULEMODULE_H

#include "outlook/library/TableModule.h"

extern const RecordFunctions SCHEDULE_RECORDS;

#endif
