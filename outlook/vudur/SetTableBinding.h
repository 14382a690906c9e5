// The add-in's one way out: SetTable of libZLKOLTB.so, which notes a change
// for the next sync. The library is loaded from the program's own folder
// (never through a search path) and bound at the first report; while it or
// its SetTable cannot be found, each report is dropped with one line on
// standard error and the next report tries again. The host's thread.
#ifndef OUTLOOK_VUDUR_SETTABLEBINDING_H
#define OUTLOOK_VUDUR_SETTABLEBINDING_H

#include <cstdint>
#include <string>

// The handheld's table numbers and change kinds that reports carry.
enum SyncTableNumber : int32_t { kNoteTable = 1, kScheduleTable = 2, kTodoTable = 4, kAddressTable = 6 };
enum ChangeKind : int32_t { kDeletedKind = 1, kEditedKind = 2, kNewKind = 3 };

// SetTable(table, kind, entryId) as libZLKOLTB.so exports it.
extern "C" {
using SetTableFunction = void (*)(int32_t table, int32_t kind, const char *entryId);
}

void ReportToSetTable(int32_t table, int32_t kind, const std::string &entryId);

#endif
