// Backup and restore of a user's modules.
#include "Pim/Main/Backup.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Data/PIMIDCounter.h"
#include "Pim/Data/SettingsFile.h"
#include "Pim/Frame/PIMModifyLock.h"
#include "Pim/Main/Pickd.h"
#include "Pim/Users/DeleteDirTree.h"
#include "Pim/Users/PIMString.h"
#include "Pim/Users/UserList.h"
#include "platform/assertion.h"
#include "platform/byteorder.h"
#include "platform/datafolder.h"
#include "platform/dialogs.h"
#include "platform/userdirs.h"
#include "platform/userfolder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Indexed by module bit.
const BackupModuleEntry kBackupModules[BACKUP_MODULE_COUNT] = {
    {PIM_ADDRESS, STR_MODULE_ADDRESS, "通讯录"},
    {PIM_EMAIL, STR_MODULE_EMAIL, "电子邮件"},
    {PIM_MONEY, STR_MODULE_MONEY, "开销"},
    {PIM_NOTE, STR_MODULE_NOTE, "记事"},
    {PIM_SCHEDULE, STR_MODULE_SCHEDULE, "行程安排"},
    {PIM_TODO, STR_MODULE_TODO, "待办事项"},
};

// The two database files of a restore wait under these names beside the
// ones they replace, until both are whole.
const char kRestoringName[] = "~restoring";

const PIMModuleFiles &FilesOfBit(int bit)
{
    return *FindPIMModule(BackupModuleOfBit(bit).module);
}

bool Chosen(unsigned moduleMask, int bit)
{
    return (moduleMask & (1u << bit)) != 0;
}

// The module whose folder has this last name; nullptr for any other.
const PIMModuleFiles *ModuleOfFolder(const fs::path &folder)
{
    for (const BackupModuleEntry &entry : kBackupModules) {
        const PIMModuleFiles *files = FindPIMModule(entry.module);
        if (folder.filename() == files->pszFolder)
            return files;
    }
    return nullptr;
}

// A folder as chosen, without the separator it may end with.
fs::path WithoutTrailingSeparator(fs::path path)
{
    while (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

// Where a folder really is, links followed; empty when that cannot be told.
fs::path Resolved(const fs::path &path)
{
    if (path.empty())
        return {};
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? fs::path() : resolved;
}

bool IsRegularFile(const fs::path &path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

bool Exists(const fs::path &path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// Makes a folder (one level) where a backup writes. followLink: a link the
// person made to a folder counts as that folder (the ".bak" folder itself);
// otherwise only a real folder does, so nothing is written through a link.
bool MakeFolder(const fs::path &folder, bool followLink)
{
    std::error_code error;
    fs::create_directory(folder, error);
    const fs::file_status status = followLink ? fs::status(folder, error) : fs::symlink_status(folder, error);
    return status.type() == fs::file_type::directory;
}

// Copies one regular file over what destination holds, unless that is
// anything but a regular file.
bool CopyOneFile(const fs::path &source, const fs::path &destination)
{
    std::error_code error;
    const fs::file_type there = fs::symlink_status(destination, error).type();
    if (there != fs::file_type::not_found && there != fs::file_type::regular)
        return false;
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
    return !error;
}

// The resolved data folders of the listed users; nothing when the list
// cannot be read.
std::optional<std::vector<fs::path>> ListedUserFolders()
{
    UserList list;
    if (!list.Open())
        return std::nullopt;
    std::vector<fs::path> folders;
    const WORD count = list.Count();
    for (WORD position = 0; position < count; ++position) {
        const std::optional<UserRow> row = list.RowAt(position);
        if (row && row->path)
            if (fs::path folder = Resolved(*row->path); !folder.empty())
                folders.push_back(folder);
    }
    return folders;
}

// The backup remover's rule, on a resolved target.
bool MayReplace(const fs::path &bakFolder, const fs::path &target)
{
    if (target.empty() || !target.has_relative_path() || !ModuleOfFolder(target))
        return false;
    if (!WithoutTrailingSeparator(bakFolder).filename().string().ends_with(".bak"))
        return false;
    const fs::path bak = Resolved(bakFolder);
    if (bak.empty() || target.parent_path() != bak)
        return false;
    for (const fs::path &kept : {Resolved(HomeFolder()), Resolved(DataFolder())})
        if (kept.empty() || PathWithin(kept, target))
            return false;
    const std::optional<std::vector<fs::path>> users = ListedUserFolders();
    return users && std::none_of(users->begin(), users->end(),
                                 [&target](const fs::path &user) { return PathWithin(target, user); });
}

std::optional<uint32_t> ReadUniqueID(DMCS *table, WORD record)
{
    if (!ZELKOR_CHECK_AS(DMSeek(table, record, DMSEEK_SET) >= 0, "DMSeek(dwDMHandle, w, DMSEEK_SET) >= 0"))
        return std::nullopt;
    uint32_t id = 0;
    DWORD length = sizeof id;
    if (!ZELKOR_CHECK(DMRead(table, 0, &id, &length) >= 0))
        return std::nullopt;
    return id;
}

// A change log made now: each record logged with its own id.
bool LogWithOwnIds(DMCS *table, DMCS *log, WORD count, ModifyKind kind)
{
    for (WORD record = 0; record < count; ++record) {
        const std::optional<uint32_t> id = ReadUniqueID(table, record);
        if (!id || !ZELKOR_CHECK(AppendModifyEntry(log, kind, *id)))
            return false;
    }
    return true;
}

// Each record's row marked deleted; a record without a row gets one.
bool MarkEachDeleted(DMCS *table, DMCS *log, WORD count)
{
    for (WORD record = 0; record < count; ++record) {
        const std::optional<uint32_t> read = ReadUniqueID(table, record);
        if (!read)
            return false;
        uint32_t id = *read;
        const long row = DMSeekWithKey(log, 0, DMSEEK_SET, &id, sizeof id);
        const bool marked = row == DMERR_NO_RECORD ? AppendModifyEntry(log, DELETED_TABLE, id)
                                                   : row >= 0 && SetModifyType(log, DELETED_TABLE);
        if (!ZELKOR_CHECK(marked))
            return false;
    }
    return true;
}

// Each record given a fresh PC id and logged as kind. The ids are taken from
// ID.dat all at once before the first is written, so that the counter never
// holds less than an id in the table, even when the work stops half-way.
bool RenumberAndLog(const fs::path &idFile, DMCS *table, DMCS *log, WORD count, ModifyKind kind)
{
    PIMIDCounter counter;
    uint32_t last = FIRST_PC_UNIQUEID;
    switch (ReadIDCounter(idFile, counter)) {
    case SettingsRead::Whole:
        last = counter.dwLastID;
        break;
    case SettingsRead::Missing:
    case SettingsRead::Short:
        break;
    case SettingsRead::Failed:
        return AssertionFailed("fp != NULL", __FILE__, __LINE__);
    }
    if (count == 0)
        return true;
    if (!ZELKOR_CHECK(uint64_t(last) + count <= UINT32_MAX))
        return false;
    uint8_t stored[4];
    PutLE32(stored, last + count);
    if (!ZELKOR_CHECK_AS(ReplaceSettingsFile(idFile, stored, sizeof stored), "fp != NULL"))
        return false;
    for (WORD record = 0; record < count; ++record) {
        const uint32_t fresh = last + record + 1u;
        if (!ZELKOR_CHECK_AS(DMSeek(table, record, DMSEEK_SET) >= 0, "DMSeek(dwDMHandle, w, DMSEEK_SET) >= 0") ||
            !ZELKOR_CHECK(DMWrite(table, 0, &fresh, sizeof fresh) >= 0) || !ZELKOR_CHECK(DMFlush(table) >= 0) ||
            !ZELKOR_CHECK(AppendModifyEntry(log, kind, fresh)))
            return false;
    }
    return true;
}

// The category table a repair reads: the module's default one is written
// when the file is missing. Nothing when it cannot be read.
std::optional<PIMGroupTable> CategoriesForRepair(const fs::path &groupFile, PIMModule module)
{
    PIMGroupTable table;
    SettingsRead read = ReadGroupTable(groupFile, table);
    if (read == SettingsRead::Missing) {
        PIMSTRING strings;
        WriteDefaultGroups(module, groupFile, [&strings](int id) { return strings.GetText(id); });
        read = ReadGroupTable(groupFile, table);
    }
    if (read != SettingsRead::Whole && read != SettingsRead::Short)
        return std::nullopt;
    return table;
}

bool SlotUsed(const PIMGroupTable &table, unsigned id)
{
    return id <= GROUP_ALL && !GroupSlotName(table, id).empty();
}

// The records of a table; 0 when there is none, -1 when the engine cannot
// open it.
long RecordsIn(const fs::path &table)
{
    if (!Exists(table))
        return 0;
    DMSession session;
    return session.Open(table) == DMOpenResult::Opened ? DMGetRecordCount(session.Handle()) : -1;
}

// Makes the data folder the current folder again when a command ends.
struct BackToDataFolder {
    ~BackToDataFolder() { EnterDataFolder(); }
};

QString ShownPath(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

void TellRefused(QWidget *owner, const BackupTarget &target)
{
    PIMSTRING strings;
    ShowMessageBox(owner, strings.Text(STR_BACKUP_FOLDER_REFUSED).arg(ShownPath(target.folder)),
                   strings.Text(STR_BACKUP_RESTORE_CAPTION), MessageButtons::Ok, MessageIcon::Warning);
}

} // namespace

const BackupModuleEntry &BackupModuleOfBit(int bit)
{
    return kBackupModules[bit];
}

BackupTarget BackupTargetFor(const BackupUser &user, const fs::path &chosen)
{
    BackupTarget target;
    fs::path folder = WithoutTrailingSeparator(chosen);
    const std::optional<std::string> onDisk = UserFolderOnDisk(user.name);
    if (!onDisk) {
        target.folder = folder;
        return target;
    }
    const std::string bakName = *onDisk + ".bak";
    const fs::path own = Resolved(user.folder);
    // Choosing the user's earlier backup or data folder must not nest the backup.
    if (folder.filename() == *onDisk || folder.filename() == bakName || (!own.empty() && Resolved(folder) == own))
        folder = folder.parent_path();
    target.folder = folder / bakName;

    // A backup inside the data it copies would copy into itself without end;
    // one onto another user's folder would replace that user's modules.
    const fs::path written = Resolved(target.folder);
    const std::optional<std::vector<fs::path>> users = ListedUserFolders();
    target.allowed = !written.empty() && !own.empty() && users && !PathWithin(written, own) &&
                     std::find(users->begin(), users->end(), written) == users->end();
    return target;
}

bool BackupModules(QWidget *owner, const BackupUser &user, const fs::path &chosen, unsigned moduleMask)
{
    PIMSTRING strings;
    const BackupTarget target = BackupTargetFor(user, chosen);
    const QString shown = ShownPath(target.folder);
    if (!target.allowed) {
        TellRefused(owner, target);
        return false;
    }
    bool copied = MakeFolder(target.folder, true);
    for (int bit = 0; copied && bit < BACKUP_MODULE_COUNT; ++bit)
        if (Chosen(moduleMask, bit)) {
            const char *module = FilesOfBit(bit).pszFolder;
            copied = CopyFolderTree(user.folder / module, target.folder / module, false);
        }
    if (!copied) {
        ShowMessageBox(owner, strings.Text(STR_BACKUP_COPY_FAILED).arg(shown), strings.Text(STR_BACKUP_RESTORE_CAPTION),
                       MessageButtons::Ok, MessageIcon::Error);
        return false;
    }
    ShowMessageBox(owner, strings.Text(STR_BACKUP_DONE) + shown, strings.Text(STR_BACKUP_RESTORE_CAPTION),
                   MessageButtons::Ok, MessageIcon::Information);
    return true;
}

bool CopyFolderTree(const fs::path &source, const fs::path &destination, bool keep)
{
    if (!keep && Exists(destination))
        RemoveBackupModule(destination.parent_path(), destination);
    if (!MakeFolder(destination, false))
        return false;
    std::error_code error;
    if (fs::symlink_status(source, error).type() != fs::file_type::directory)
        return true;
    // The walk does not enter linked folders.
    for (fs::recursive_directory_iterator entry(source, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path copy = destination / entry->path().lexically_relative(source);
        const fs::file_type type = entry->symlink_status(error).type();
        if (error)
            return false;
        if (type == fs::file_type::directory && !MakeFolder(copy, false))
            return false;
        if (type == fs::file_type::regular && !CopyOneFile(entry->path(), copy))
            return false;
    }
    return !error;
}

bool MayReplaceBackupModule(const fs::path &bakFolder, const fs::path &target)
{
    return MayReplace(bakFolder, ResolvedLocation(target));
}

bool RemoveBackupModule(const fs::path &bakFolder, const fs::path &target)
{
    return RemoveTreeIf(target, [&bakFolder](const fs::path &resolved) { return MayReplace(bakFolder, resolved); });
}

void RestoreModules(QWidget *owner, const fs::path &backupFolder, const BackupUser &user, unsigned &moduleMask)
{
    PIMSTRING strings;
    for (int bit = 0; bit < BACKUP_MODULE_COUNT; ++bit) {
        if (!Chosen(moduleMask, bit))
            continue;
        const char *module = FilesOfBit(bit).pszFolder;
        if (RestoreModuleFolder(backupFolder / module, user.folder / module, bit)) {
            moduleMask &= ~(1u << bit);
            continue;
        }
        ShowMessageBox(owner,
                       FillFormat(QStringLiteral("%s %s %s !!"),
                                  {strings.Text(STR_RESTORE_FAILED_BEFORE), strings.Text(BackupModuleOfBit(bit).name),
                                   strings.Text(STR_RESTORE_FAILED_AFTER)}),
                       strings.Text(STR_ERROR_CAPTION), MessageButtons::Ok, MessageIcon::Information);
    }
}

bool RestoreModuleFolder(const fs::path &source, const fs::path &destination, int bit)
{
    const PIMModuleFiles &files = FilesOfBit(bit);
    std::error_code error;
    fs::create_directory(destination, error);
    if (fs::symlink_status(destination, error).type() != fs::file_type::directory ||
        fs::symlink_status(source, error).type() != fs::file_type::directory)
        return false;
    // Only the table is restored; the destination keeps its own ID.dat,
    // Group.grp, Size.dat and change log.
    if (!IsRegularFile(source / files.pszDatabase))
        return true;
    if (!IsRegularFile(source / files.pszDataFile))
        return false;

    // The copies wait under their own names, and go on every path.
    struct Waiting {
        fs::path table, data;
        ~Waiting()
        {
            std::error_code ignored;
            fs::remove(table, ignored);
            fs::remove(data, ignored);
        }
    } waiting{destination / (std::string(files.pszFolder) + kRestoringName + ".dm"),
              destination / (std::string(files.pszFolder) + kRestoringName + ".dat")};
    fs::remove(waiting.table, error);
    fs::remove(waiting.data, error);
    if (!CopyOneFile(source / files.pszDatabase, waiting.table) || !CopyOneFile(source / files.pszDataFile, waiting.data))
        return false;
    // The change log takes a row per old and per restored record, at most
    // 0xFFFF in all: a restore it could not log whole is not begun.
    const long restored = RecordsIn(waiting.table);
    const long old = RecordsIn(destination / files.pszDatabase);
    const long logged = RecordsIn(destination / MODIFY_DM_NAME);
    if (restored < 0 || old < 0 || logged < 0 || restored + old + logged > 0xFFFF)
        return false;

    if (!LogWholeTable(destination, DELETED_TABLE))
        return false;
    fs::rename(waiting.data, destination / files.pszDataFile, error);
    if (!error)
        fs::rename(waiting.table, destination / files.pszDatabase, error);
    if (!ZELKOR_CHECK(!error))
        return false;
    return LogWholeTable(destination, NEW_TABLE) && RepairGroupIds(destination, bit);
}

bool LogWholeTable(const fs::path &folder, ModifyKind kind)
{
    const PIMModuleFiles *files = ModuleOfFolder(folder);
    if (!files)
        return false;
    const fs::path table = folder / files->pszDatabase;
    if (!IsRegularFile(table) || !IsRegularFile(folder / files->pszDataFile))
        return true;
    // The table changes under a left-over index of it.
    DeleteIndexFile(folder / files->pszIndex);

    DMSession records;
    if (!ZELKOR_CHECK_AS(records.Open(table) == DMOpenResult::Opened, "dwDMHandle > 0"))
        return false;
    const bool logFound = Exists(folder / MODIFY_DM_NAME);
    DMSession log;
    if (!ZELKOR_CHECK_AS(OpenModifyLog(log, folder) == DMOpenResult::Opened,
                         "DMDBCreate(szModifyDM, ModifyTableField, 2) >= 0"))
        return false;
    const WORD count = DMGetRecordCount(records.Handle());
    if (!logFound)
        return LogWithOwnIds(records.Handle(), log.Handle(), count, kind);
    if (kind == DELETED_TABLE)
        return MarkEachDeleted(records.Handle(), log.Handle(), count);
    return RenumberAndLog(folder / ID_FILE_NAME, records.Handle(), log.Handle(), count, kind);
}

bool RepairGroupIds(const fs::path &folder, int bit)
{
    const PIMModuleFiles &files = FilesOfBit(bit);
    const fs::path table = folder / files.pszDatabase;
    if (files.nGroupField < 0 || !IsRegularFile(table))
        return true;
    DeleteIndexFile(folder / files.pszIndex);
    const std::optional<PIMGroupTable> groups = CategoriesForRepair(folder / GROUP_FILE_NAME, files.nModule);
    if (!groups)
        return true;

    DMSession records;
    if (!ZELKOR_CHECK_AS(records.Open(table) == DMOpenResult::Opened, "dwDmHandle > 0"))
        return false;
    DMCS *handle = records.Handle();
    const WORD field = WORD(files.nGroupField);
    const WORD count = DMGetRecordCount(handle);
    // By record number: the walk reaches every record once while the field changes.
    for (WORD record = 0; record < count; ++record) {
        uint16_t id = 0;
        DWORD length = sizeof id;
        if (!ZELKOR_CHECK_AS(DMSeek(handle, record, DMSEEK_SET) >= 0, "DMSeek(dwDmHandle, w, DMSEEK_SET) >= 0") ||
            !ZELKOR_CHECK_AS(DMRead(handle, field, &id, &length) >= 0, "lDMReadValue >= 0"))
            return false;
        if (SlotUsed(*groups, id))
            continue;
        const uint16_t unfiled = GROUP_UNFILED;
        if (!ZELKOR_CHECK_AS(DMWrite(handle, field, &unfiled, sizeof unfiled) >= 0,
                             "DMWrite(dwDmHandle, iGroupIDField, &wGroupID, dwFieldSize) >= 0") ||
            !ZELKOR_CHECK_AS(DMFlush(handle) >= 0, "DMFlush(dwDmHandle) >= 0"))
            return false;
    }
    return true;
}

bool GroupSlotUsed(unsigned id, const fs::path &groupFile, int bit)
{
    const std::optional<PIMGroupTable> groups = CategoriesForRepair(groupFile, FilesOfBit(bit).nModule);
    return !groups || SlotUsed(*groups, id);
}

void RunBackup(QWidget *owner, const BackupUser &user)
{
    PIMModifyLock lock(owner);
    if (!lock.Held())
        return;
    BackToDataFolder back;
    PIMSTRING strings;
    const QString chosen = BrowseForFolder(owner, strings.Text(STR_BACKUP_FOLDER_TITLE));
    if (chosen.isEmpty())
        return;
    const fs::path folder = chosen.toStdString();
    const BackupTarget target = BackupTargetFor(user, folder);
    if (!target.allowed) {
        TellRefused(owner, target);
        return;
    }
    TPickForm picker(owner);
    picker.RestoreMode = false;
    picker.UserName = user.name;
    picker.BackupPath = ShownPath(target.folder);
    if (picker.exec() == QDialog::Accepted && picker.ModuleMask != 0)
        BackupModules(owner, user, folder, picker.ModuleMask);
}

bool RunRestore(QWidget *owner, const BackupUser &user)
{
    PIMModifyLock lock(owner);
    if (!lock.Held())
        return false;
    BackToDataFolder back;
    PIMSTRING strings;
    const QString chosen = BrowseForFolder(owner, strings.Text(STR_RESTORE_FOLDER_TITLE));
    if (chosen.isEmpty())
        return false;
    const fs::path folder = WithoutTrailingSeparator(chosen.toStdString());
    if (folder.filename().string().find(".bak") == std::string::npos) {
        ShowMessageBox(owner, strings.Text(STR_NOT_BACKUP_FOLDER), strings.Text(STR_NOT_BACKUP_FOLDER_CAPTION),
                       MessageButtons::Ok, MessageIcon::Error);
        return true;
    }
    TPickForm picker(owner);
    picker.RestoreMode = true;
    picker.UserName = user.name;
    picker.BackupPath = chosen;
    if (picker.exec() != QDialog::Accepted || picker.ModuleMask == 0)
        return true;
    unsigned left = picker.ModuleMask;
    RestoreModules(owner, folder, user, left);
    if (left == 0)
        ShowMessageBox(owner, strings.Text(STR_RESTORE_DONE), strings.Text(STR_BACKUP_RESTORE_CAPTION),
                       MessageButtons::Ok, MessageIcon::Information);
    return true;
}
