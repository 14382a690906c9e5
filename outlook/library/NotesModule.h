// The notes table (SyncTable 1) of the Outlook sync library: a handheld
// note record and an Outlook note item, each way.
//
// The record (NoteDMField as a record image, numbers big-endian):
//   0  three 16-bit field lengths: 4, n, 2
//   6  UNIQUEID (32-bit)
//  10  CONTENT: n bytes, the text and its NUL (n at most 4096), and a zero
//      pad byte when n is odd
//      GROUPID (16-bit): the last two bytes
// Lines end with LF on the handheld and CR LF in Outlook. The id map keeps
// each note's category: the record's GROUPID is written to the map row's
// Group, and the map row's Group is sent back as GROUPID.
#ifndef OUTLOOK_LIBRARY_NOTESMODULE_H
#define OUTLOOK_LIBRARY_NOTESMODULE_H

#include "outlook/library/TableModule.h"

extern const RecordFunctions NOTE_RECORDS;

#endif
