// The sync data layer: the start and end of a run, and the full re-key.
#include "sync/Function.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/GbkName.h"
#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMIDCounter.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Data/SettingsFile.h"
#include "Pim/Users/PIMUser.h"
#include "platform/datafolder.h"
#include "platform/dialogs.h"
#include "platform/userfolder.h"
#include "sync/FunctionRun.h"
#include "sync/TableTurn.h"

#include <algorithm>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

std::optional<std::string> UserFolder;
std::vector<uint8_t> BlockBuffer;

namespace {

// One-byte characters a folder name may not hold on the handheld's PC.
// Control characters are replaced as well: the name comes from outside.
constexpr std::string_view kReplacedInFolderName = "/\\*?\"<>|:";
// New users' folders are tried as name, name_0 ... name_998: the longest
// name with "_998" still fits the Path field.
constexpr int kLastFolderNumber = 998;
constexpr char kNoFolderText[] = "Zelkor Desktop had tried create files more than 999 times. Please check your disk";
constexpr char kNoFolderCaption[] = "File Create Error";

constexpr uint16_t kUnfiled = 1;

constexpr uint16_t kFirstTable = PIM_NOTE;
constexpr uint16_t kLastTable = PIM_ADDRESS;

// The desktop user the handheld belongs to, as far as SyncStart has found.
struct UserMapping {
    int result = -1;     // 1: new or chosen in the dialog; 0: same handheld as last time
    std::string folder;  // as Users.dm stores it; meaningful unless result is -1
};

// Makes one level of folder; true when a folder is there afterwards.
bool MakeFolder(const fs::path &folder)
{
    std::error_code error;
    fs::create_directory(folder, error);
    return fs::is_directory(folder, error);
}

// The handheld's user name: its field up to the first NUL, at most 19
// bytes (a name cut inside a character names no folder, so it is asked for).
std::string HandheldUserName(const uint8_t *syncInfo)
{
    const std::string_view field =
        FieldText(reinterpret_cast<const char *>(syncInfo + SYNC_INFO_NAME_OFFSET), SYNC_INFO_NAME_SIZE);
    return std::string(field.substr(0, USER_NAME_MAX));
}

// A new user's folder name: each one-byte character that may not stand in
// a folder name becomes "_". Two-byte characters stay whole, whatever their
// second byte (it may be 0x5C or 0x7C).
std::string FolderNameFor(std::string_view name)
{
    std::string folder(name);
    for (std::size_t i = 0; i < folder.size(); ++i) {
        const auto byte = uint8_t(folder[i]);
        if (byte >= 0x81 && byte <= 0xFE && i + 1 < folder.size()) {
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F || kReplacedInFolderName.find(folder[i]) != std::string_view::npos)
            folder[i] = '_';
    }
    return folder;
}

bool IsFolder(const std::optional<fs::path> &path)
{
    std::error_code error;
    return path && fs::is_directory(*path, error);
}

bool UserListExists()
{
    const fs::path data = DataFolder();
    std::error_code error;
    return !data.empty() && fs::exists(data / USERS_DM_NAME, error);
}

// The user dialog, preset with the handheld's name and presetFolder. The
// name field is cleared, and on OK holds the chosen user's name.
UserMapping AskUser(uint8_t *syncInfo, std::string_view presetFolder)
{
    char folder[USER_PATH_SIZE] = {};
    StoreCp936Name(folder, sizeof folder, presetFolder);
    if (!SelectUser(reinterpret_cast<char *>(syncInfo + SYNC_INFO_NAME_OFFSET), folder))
        return {};
    return {1, std::string(FieldText(folder, sizeof folder))};
}

// A name the list does not hold: a folder of its own and a row. Nothing is
// added when no folder name is free or the folder cannot be made.
UserMapping AddUser(UserList &list, const std::string &name, const std::string &folderName)
{
    const std::optional<std::string> folder = FreeUserFolder(folderName, kLastFolderNumber);
    if (!folder) {
        list.Close();
        ShowMessageBox(nullptr, QString::fromLatin1(kNoFolderText), QString::fromLatin1(kNoFolderCaption),
                       MessageButtons::Ok, MessageIcon::Warning);
        return {};
    }
    const std::optional<fs::path> path = UserFolderPath(*folder);
    std::error_code error;
    if (!path || !fs::create_directory(*path, error))
        return {};
    if (!list.Append(name, *folder)) {
        fs::remove(*path, error);
        return {};
    }
    return {1, *folder};
}

// A listed user: the same handheld as last time when the folder's Sync.Inf
// holds the same serial number; otherwise, and when the stored folder may
// not become a path, the user dialog decides.
UserMapping KnownUser(const UserRow &row, uint8_t *syncInfo)
{
    if (row.path) {
        MakeFolder(*row.path);
        std::vector<uint8_t> stored;
        const uint8_t *serial = syncInfo + SYNC_INFO_SERIAL_OFFSET;
        if (ReadSettingsFile(*row.path / SYNC_INFO_FILE_NAME, SYNC_INFO_SIZE, stored) == SettingsRead::Whole &&
            std::equal(serial, serial + SYNC_INFO_SERIAL_SIZE, stored.begin() + SYNC_INFO_SERIAL_OFFSET))
            return {0, row.folder};
    }
    return AskUser(syncInfo, row.folder);
}

UserMapping MapUser(uint8_t *syncInfo)
{
    const std::string name = HandheldUserName(syncInfo);
    const std::string folderName = FolderNameFor(name);
    // A name that cannot name a folder counts as no name; and a folder named
    // like the user without a user list may hold someone's data already.
    if (!IsAllowedUserFolderName(folderName) || (!UserListExists() && IsFolder(UserFolderPath(name))))
        return AskUser(syncInfo, {});

    UserList list;
    if (!list.Open())
        return {};
    const std::optional<UserRow> row = list.Find(name);
    if (!row)
        return AddUser(list, name, folderName);
    list.Close();
    return KnownUser(*row, syncInfo);
}

// Sets the run's user folder and stores the SyncInfo there; re-keys every
// table when the user is new or chosen, or has never completed a sync here.
int BeginRun(const UserMapping &user, const uint8_t *syncInfo, char folder[USER_PATH_SIZE])
{
    if (user.folder.size() > USER_FOLDER_NAME_MAX)
        return -1;
    UserFolder = user.folder;
    const std::optional<fs::path> path = RunUserFolderPath();
    if (!path || !MakeFolder(*path) || !ReplaceSettingsFile(*path / SYNC_INFO_FILE_NAME, syncInfo, SYNC_INFO_SIZE)) {
        UserFolder.reset();
        return -1;
    }
    const fs::path lastSync = *path / QUAYLINK_INI_NAME;
    std::error_code error;
    if (user.result == 1 || !fs::exists(lastSync, error)) {
        for (uint16_t table = kFirstTable; table <= kLastTable; ++table)
            if (!SendAll(table)) {
                fs::remove(lastSync, error);
                UserFolder.reset();
                return -1;
            }
    }
    StoreCp936Name(folder, USER_PATH_SIZE, *UserFolder);
    return user.result;
}

// Gives one record the id and, where the table has categories, category 1.
bool RekeyRecord(DMCS *records, WORD record, uint32_t id, int groupField)
{
    if (DMSeek(records, record, DMSEEK_SET) < 0 || DMWrite(records, 0, &id, sizeof id) < 0)
        return false;
    return groupField < 0 || DMWrite(records, WORD(groupField), &kUnfiled, sizeof kUnfiled) >= 0;
}

// The category table and the type lists come back with their defaults
// when they are next needed.
bool RemoveLists(const fs::path &module, uint16_t table)
{
    std::vector<const char *> lists = {GROUP_FILE_NAME};
    if (table == PIM_MONEY)
        lists.insert(lists.end(), {CUS_TYPE_FILE_NAME, PAY_TYPE_FILE_NAME, CURRENCY_FILE_NAME});
    if (table == PIM_ADDRESS)
        lists.push_back(CUSTOM_TITLE_FILE_NAME);
    std::error_code error;
    for (const char *list : lists) {
        fs::remove(module / list, error);
        if (error)
            return false;
    }
    return true;
}

} // namespace

void FreeBlockBuffer()
{
    std::vector<uint8_t>().swap(BlockBuffer);
}

std::optional<fs::path> RunUserFolderPath()
{
    if (!UserFolder)
        return std::nullopt;
    return UserFolderPath(*UserFolder);
}

std::optional<fs::path> MakeRunModuleFolder(uint16_t table)
{
    const PIMModuleFiles *files = FindPIMModule(table);
    const std::optional<fs::path> user = RunUserFolderPath();
    if (!files || !user)
        return std::nullopt;
    const fs::path module = *user / files->pszFolder;
    if (!MakeFolder(*user) || !MakeFolder(module))
        return std::nullopt;
    return module;
}

int SyncStart(uint8_t syncInfo[SYNC_INFO_SIZE], char folder[USER_PATH_SIZE])
{
    SyncEnd();
    const UserMapping user = MapUser(syncInfo);
    if (user.result < 0)
        return -1;
    return BeginRun(user, syncInfo, folder);
}

int SendAll(uint16_t table)
{
    const PIMModuleFiles *files = FindPIMModule(table);
    const std::optional<fs::path> module = MakeRunModuleFolder(table);
    if (!files || !module)
        return 0;
    // The re-key rewrites a table and its log: no turn keeps them open.
    EndTableTurn();

    // The table is opened first: one that cannot be used stops the re-key
    // before anything is changed.
    DMSession records;
    if (records.Open(*module / files->pszDatabase, {}, {files->pSchema, files->wFieldCount}) !=
        DMOpenResult::Opened)
        return 0;
    const fs::path logFile = *module / MODIFY_DM_NAME;
    std::error_code error;
    DMDBDelete(logFile.c_str());
    if (fs::exists(logFile, error))
        return 0;
    DMSession log;
    if (log.Open(logFile, {}, ModifyTableField) != DMOpenResult::Opened)
        return 0;

    const fs::path idFile = *module / ID_FILE_NAME;
    // A re-keyed table's ids start again above the fresh counter; the word
    // stays as stored.
    PIMIDCounter counter{FRESH_PC_COUNTER, FRESH_COUNTER_WORD};
    PIMIDCounter stored;
    if (ReadIDCounter(idFile, stored) == SettingsRead::Whole)
        counter.wWord = stored.wWord;

    const WORD count = DMGetRecordCount(records.Handle());
    for (WORD record = 0; record < count; ++record) {
        ++counter.dwLastID;
        if (!RekeyRecord(records.Handle(), record, counter.dwLastID, files->nGroupField) ||
            !AppendModifyEntry(log.Handle(), NEW_TABLE, counter.dwLastID))
            return 0;
    }
    if (records.Close() != DMCloseResult::Closed || log.Close() != DMCloseResult::Closed)
        return 0;
    if (!WriteIDCounter(idFile, counter))
        return 0;
    return RemoveLists(*module, table) ? 1 : 0;
}

bool SyncEnd()
{
    EndTableTurn();
    ForgetHandedOut();
    UserFolder.reset();
    FreeBlockBuffer();
    return true;
}
