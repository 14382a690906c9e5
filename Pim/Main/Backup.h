// Backup and restore of a user's modules: the File menu's "Backup To..." and
// "Restore From...", and the steps they are made of, which the tests call
// directly.
//
// A backup copies the chosen module folders of the current user into a
// folder named after the user with ".bak", under a folder the person picks.
// A restore copies the chosen modules' two database files back from such a
// folder and prepares the change logs so that the next sync replaces the
// handheld's records with the restored ones: the records that were on the PC
// are logged as deleted, the restored ones get fresh PC ids and are logged as
// new, and category ids without a category become 1.
//
// Modules are chosen as a mask of bits in the fixed order Address (bit 0),
// Email, Money, Note, Schedule, Todo (bit 5).
//
// Results: true for work done; a failure has been reported (message box or
// assertion message) where the function says so. User-interface thread only
// (the DM engine's rule); each engine use is a short DMSession.
#ifndef PIM_MAIN_BACKUP_H
#define PIM_MAIN_BACKUP_H

#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Users/PIMStringIds.h"

#include <filesystem>
#include <string>

class QWidget;

inline constexpr int BACKUP_MODULE_COUNT = 6;

struct BackupModuleEntry {
    PIMModule module;
    PIMStringId name;         // the module's name in messages
    const char *pickCaption;  // its check box in the picker (UTF-8)
};

// The entry of a module bit, 0 to BACKUP_MODULE_COUNT - 1.
const BackupModuleEntry &BackupModuleOfBit(int bit);

// The user whose modules are backed up or restored.
struct BackupUser {
    std::string name;               // as the user list stores it (code page 936)
    std::filesystem::path folder;   // the user's data folder
};

// Where a backup for user into the chosen folder writes: the chosen folder,
// or its parent when the chosen one is named after the user, after the
// user's backup, or is the user's data folder; then the user's folder name
// with ".bak". allowed is false when that folder is, or lies inside, the
// user's own data folder, is another listed user's data folder, or the
// user's name cannot be a folder name.
struct BackupTarget {
    std::filesystem::path folder;
    bool allowed = false;
};
BackupTarget BackupTargetFor(const BackupUser &user, const std::filesystem::path &chosen);

// Copies the modules of moduleMask into BackupTargetFor(user, chosen),
// replacing each module folder there; modules not chosen stay as they are.
// Tells the person the outcome: done (text 1044 and the folder), a refused
// folder (1111) or a failed copy (1112, the first failure ends the backup).
bool BackupModules(QWidget *owner, const BackupUser &user, const std::filesystem::path &chosen,
                   unsigned moduleMask);

// Copies the folder tree at source into destination: sub-folders and
// regular files (overwritten); links and special files are skipped, never
// followed, and nothing is written through a link found in destination.
// With keep false a destination that exists is first removed by
// RemoveBackupModule. A missing source gives an empty destination. False
// when something could not be copied.
bool CopyFolderTree(const std::filesystem::path &source, const std::filesystem::path &destination, bool keep);

// The backup's remover, for the module folders a backup replaces. It takes
// only a folder named after one of the six modules lying directly inside
// bakFolder, itself named with ".bak"; never "/", the home folder, the data
// folder or an ancestor of these, nor anything in a listed user's data folder.
// Paths are judged resolved; a link is removed as a link.
bool MayReplaceBackupModule(const std::filesystem::path &bakFolder, const std::filesystem::path &target);
// Removes target when MayReplaceBackupModule allows it; true when it is gone.
bool RemoveBackupModule(const std::filesystem::path &bakFolder, const std::filesystem::path &target);

// Restores the modules of moduleMask from backupFolder into the user's data
// folder, clearing the bit of each module restored. A module that could not
// be restored keeps its bit and is reported ("%s %s %s !!", texts 1047, the
// module's name, 1048; caption 1037); the others are restored still.
void RestoreModules(QWidget *owner, const std::filesystem::path &backupFolder, const BackupUser &user,
                    unsigned &moduleMask);

// Restores one module's table from source into destination (made when
// missing). Without the table in source nothing is restored and nothing
// logged, and the module counts as restored. The two database files are
// first copied beside the destination's under temporary names; only when
// both are whole and the engine opens them are the old records logged as
// deleted, the copies renamed into place and the new records logged and
// given categories that exist. False, with the destination as it was, when
// source is missing, holds the table without its data file, or the copies
// fail; false too when the change log cannot be written (reported by an
// assertion message).
bool RestoreModuleFolder(const std::filesystem::path &source, const std::filesystem::path &destination, int bit);

// Logs every record of the module table in folder (the module named by the
// folder's last name) in the folder's change log, as kind. With a change log
// present: DELETED_TABLE marks each record's row deleted (added when
// missing); any other kind gives each record a fresh PC id from ID.dat
// (0x80000002 first when ID.dat is missing or short), logs it and leaves
// ID.dat holding the last id as 4 bytes, never less than an id already in
// the table. Without a change log one is made and each record is logged with
// its own id. Nothing happens without the table's two files. False, after an
// assertion message, when the engine or ID.dat fails.
bool LogWholeTable(const std::filesystem::path &folder, ModifyKind kind);

// Gives category 1 to every record of the module table in folder whose
// category id has no named slot in the folder's Group.grp (written with the
// module's default table when missing), read once. Nothing for modules
// without categories or without a table. False after an assertion message.
bool RepairGroupIds(const std::filesystem::path &folder, int bit);

// Whether category id has a named slot (id at most 255) in the Group.grp at
// groupFile, written with the module's default table when missing. An
// unreadable table counts every id as used, so nothing is changed on it.
bool GroupSlotUsed(unsigned id, const std::filesystem::path &groupFile, int bit);

// The two commands, each holding the PIMModifyLock from its start to its
// last message (refused while a sync runs) and making the data folder the
// current folder again at its end. RunRestore returns true when a folder
// was chosen, so that the window reloads its module (after the lock is gone).
void RunBackup(QWidget *owner, const BackupUser &user);
bool RunRestore(QWidget *owner, const BackupUser &user);

#endif
