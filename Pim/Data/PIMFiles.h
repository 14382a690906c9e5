// The names of the user data folder: the six module folders with their
// databases and the small files beside them. Every program builds its paths
// from this one table, so each file has one spelling (the file system is
// case-sensitive).
#ifndef PIM_DATA_PIMFILES_H
#define PIM_DATA_PIMFILES_H

#include "dm/dm.h"

#include <filesystem>
#include <string>

// Module numbers: the main window's numbers and the link protocol's table numbers.
enum PIMModule {
    PIM_NOTE = 1,
    PIM_SCHEDULE = 2,
    PIM_MONEY = 3,
    PIM_TODO = 4,
    PIM_EMAIL = 5,
    PIM_ADDRESS = 6
};

struct PIMModuleFiles {
    PIMModule nModule;
    const char *pszFolder;    // sub-folder of the user folder
    const char *pszDatabase;  // the module table
    const char *pszDataFile;  // its data file, as the engine names it
    const char *pszIndex;     // temporary index on the table named after the module
    const DMField *pSchema;
    WORD wFieldCount;
    int nGroupField;          // field holding the category id; -1 when there is none
    // What the desktop keeps in the folder besides the table and Size.dat.
    bool fIDCounter;          // ID.dat
    bool fGroupTable;         // Group.grp
    bool fChangeLog;          // Modify.dm
};

// The entry of a module number; nullptr for a number outside 1 to 6.
const PIMModuleFiles *FindPIMModule(int module);

// Files of a module folder.
inline constexpr char ID_FILE_NAME[] = "ID.dat";
inline constexpr char GROUP_FILE_NAME[] = "Group.grp";
inline constexpr char SIZE_FILE_NAME[] = "Size.dat";
inline constexpr char MODIFY_DM_NAME[] = "Modify.dm";
inline constexpr char MODIFY_NDX_NAME[] = "Modify.ndx";
inline constexpr char MODIFY_KIND_NDX_NAME[] = "Modkind.ndx";  // the sync program's index on ModifyType
inline constexpr char GROUP_NDX_NAME[] = "Group.Ndx";  // the sync program's index on the category field
inline constexpr char CUS_TYPE_FILE_NAME[] = "Cus.typ";        // Money
inline constexpr char PAY_TYPE_FILE_NAME[] = "Pay.typ";        // Money
inline constexpr char CURRENCY_FILE_NAME[] = "Currency.typ";   // Money
inline constexpr char CUSTOM_TITLE_FILE_NAME[] = "Custitle.typ";  // Address

// Files the sync programs keep in the user folder itself.
inline constexpr char SYNC_INFO_FILE_NAME[] = "Sync.Inf";
inline constexpr char QUAYLINK_INI_NAME[] = "Quaylink.ini";

// The numbered index files of the note, to-do and e-mail lists: "Ndx1.Ndx" ...
std::string NumberedIndexName(int n);

// userFolder / module folder; empty for an unknown module.
std::filesystem::path PIMModuleFolder(const std::filesystem::path &userFolder, int module);

// userFolder / module folder / fileName; empty for an unknown module.
std::filesystem::path PIMModuleFile(const std::filesystem::path &userFolder, int module,
                                    const std::string &fileName);

#endif
