// Where the Outlook sync library keeps its own files, and their layouts: the
// sync folder (the desktop's install folder + "QuaylinkWithOutlook") with the
// run marker, and one folder per served table holding the id map MapID.dm,
// the change table ModifyTable.dm, their index files and the id counter
// ID.dat. Shared by the library and by the change-tracking side that writes
// change rows while no sync run holds RUN_LOCK_NAME.
//
// No state; any thread (the registry read goes through QSettings).
#ifndef OUTLOOK_LIBRARY_SYNCSTOREFILES_H
#define OUTLOOK_LIBRARY_SYNCSTOREFILES_H

#include "dm/dm.h"

#include <cstdint>
#include <filesystem>

// The registry value that names the desktop's install folder.
inline constexpr char LORVANE_APP_PATHS_KEY[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Lorvane.exe";
inline constexpr char LORVANE_APP_PATHS_VALUE[] = "Path";

inline constexpr char SYNC_FOLDER_NAME[] = "QuaylinkWithOutlook";
// Present while a run is open (created empty, held open, deleted at the
// end just after the run lock goes: once it is gone, others may write).
inline constexpr char SYNC_MARKER_NAME[] = "SyNCHK";
// The named lock a sync run holds from its start until its end has settled
// its own writes; whoever else writes a change table takes it first.
inline constexpr char RUN_LOCK_NAME[] = "QuaylinkWithOutlook";

// Files of a table folder.
inline constexpr char MAP_DM_NAME[] = "MapID.dm";
inline constexpr char MAP_NDX_NAME[] = "Map.ndx";                   // on PDAID
inline constexpr char CHANGE_DM_NAME[] = "ModifyTable.dm";
inline constexpr char CHANGE_NDX_NAME[] = "ModifyTable.ndx";        // rebuilt style: on PDAID or Modify
inline constexpr char CHANGE_ID_NDX_NAME[] = "PDAID.ndx";           // persistent style: on PDAID
inline constexpr char CHANGE_KIND_NDX_NAME[] = "Modify.ndx";        // persistent style: on Modify
inline constexpr char COUNTER_FILE_NAME[] = "ID.dat";

// The id map: one row per handheld record that has an Outlook item.
enum MapField : WORD { MAP_PDAID_FIELD = 0, MAP_OUTLOOKID_FIELD = 1, MAP_GROUP_FIELD = 2 };
inline constexpr DMField MapIDField[] = {
    {"PDAID", DM_FIELD_TYPE_ULONG, 4},
    {"OutlookID", DM_FIELD_TYPE_CHAR, 256},
    {"Group", DM_FIELD_TYPE_USHORT, 2},
};
// The longest EntryID a map row holds (the field less its NUL).
inline constexpr size_t MAX_MAPPED_ENTRYID = 255;

// The change table: at most one row per handheld record changed in Outlook
// since the last sync.
enum ChangeField : WORD { CHANGE_PDAID_FIELD = 0, CHANGE_KIND_FIELD = 1 };
inline constexpr DMField ChangeTableField[] = {
    {"PDAID", DM_FIELD_TYPE_ULONG, 4},
    {"Modify", DM_FIELD_TYPE_USHORT, 2},
};
// Values of Modify, as the change kinds of the link.
enum ChangeKind : uint16_t { CHANGE_DELETED = 1, CHANGE_EDITED = 2, CHANGE_NEW = 3 };

// The folder of a served table below the sync folder: "Note" (1),
// "Schedule" (2), "Todo" (4), "Address" (6); nullptr for any other table.
const char *SyncTableFolderName(uint16_t table);

// The Path value of LORVANE_APP_PATHS_KEY, else the data folder, with
// SYNC_FOLDER_NAME appended. Not made here; empty when neither is known.
std::filesystem::path SyncFolder();

#endif
