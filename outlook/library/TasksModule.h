// The tasks table (SyncTable 4) of the Outlook sync library: a handheld
// to-do record and an Outlook task (Class 48), each way.
//
// The record (TodoDMField as a record image, numbers big-endian):
//   0   seven 16-bit field lengths
//   14  UNIQUEID (32-bit)
//   18  CONTENT, the to-do's text (Subject), then NOTE, its note (Body):
//       each the text, its NUL and a zero pad byte to an even length; the
//       lengths the PC sends count the pad
//       STATUS: a letter T, P, C, S, D (Status 0 to 4) and a NUL
//       GROUP (16-bit): sent as 1, never read (the map keeps no category)
//       PRIORITY: a digit and a NUL; "1" or "2" high, "3" normal, "4" or
//       "5" low; the PC sends "1", "3", "5"
//       DUEDATE: "2002/05/14", or for no due date the text "    -     "
//       (the handheld may also leave "-"), and a NUL; the PC sends no pad
//       after it, so its records are 35 + CONTENT + NOTE bytes
// A record is read only through its length table: the block holds each
// field at most as long as TodoDMField gives it, UNIQUEID has 4 bytes,
// and DUEDATE names no date or a day the store holds (year, month and day
// at their places in the text); anything else is not a record, and is not
// applied (a to-do due after the year 3000 stays on the handheld alone).
//
// Texts go to the handheld with LF line ends and cut to 4095 bytes between
// characters. A task due in 2037 or later goes as having no due date. What
// the handheld sends back as it got it leaves the task as it is: a text
// cut for the handheld keeps its whole, a far due date stays.
#ifndef OUTLOOK_LIBRARY_TASKSMODULE_H
#define OUTLOOK_LIBRARY_TASKSMODULE_H

#include "outlook/library/TableModule.h"

extern const RecordFunctions TASK_RECORDS;

#endif
