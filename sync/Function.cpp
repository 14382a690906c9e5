// The sync data layer: the start of a run with its user mapping, and the
// full re-key; and the run the free functions of sync/Function.h work on.
#include "sync/Function.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/GbkName.h"
#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMIDCounter.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Data/SettingsFile.h"
#include "platform/datafolder.h"
#include "platform/userfolder.h"
#include "sync/SyncRun.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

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
    StartResult result = StartResult::NoRun;
    std::string folder;  // as Users.dm stores it; meaningful unless there is no run
};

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

// The person at the PC picks the user, asked with the handheld's name and
// presetFolder. The name field is cleared, and on a choice holds the chosen
// user's name. No one to ask: no user.
UserMapping AskUser(UserChooser *chooser, uint8_t *syncInfo, std::string_view presetFolder)
{
    char *nameField = reinterpret_cast<char *>(syncInfo + SYNC_INFO_NAME_OFFSET);
    const std::string name(FieldText(nameField, SYNC_INFO_NAME_SIZE));
    // The preset goes as a Path field would hold it.
    char preset[USER_PATH_SIZE] = {};
    StoreCp936Name(preset, sizeof preset, presetFolder);
    std::optional<ChosenUser> chosen;
    if (chooser)
        chosen = chooser->ChooseUser(name, FieldText(preset, sizeof preset));
    std::memset(nameField, 0, SYNC_INFO_NAME_SIZE);
    if (!chosen)
        return {};
    StoreCp936Name(nameField, SYNC_INFO_NAME_SIZE, chosen->name);
    // The folder as a Path field holds it.
    char folder[USER_PATH_SIZE] = {};
    StoreCp936Name(folder, sizeof folder, chosen->folder);
    return {StartResult::Everything, std::string(FieldText(folder, sizeof folder))};
}

// A name the list does not hold: a folder of its own and a row. Nothing is
// added when no folder name is free or the folder cannot be made.
UserMapping AddUser(UserChooser *chooser, UserList &list, const std::string &name, const std::string &folderName)
{
    const std::optional<std::string> folder = FreeUserFolder(folderName, kLastFolderNumber);
    if (!folder) {
        list.Close();
        if (chooser)
            chooser->Tell(kNoFolderText, kNoFolderCaption);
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
    return {StartResult::Everything, *folder};
}

// A listed user: the same handheld as last time when the folder's Sync.Inf
// holds the same serial number; otherwise, and when the stored folder may
// not become a path, the person at the PC chooses.
UserMapping KnownUser(UserChooser *chooser, const UserRow &row, uint8_t *syncInfo)
{
    if (row.path) {
        MakeFolder(*row.path);
        std::vector<uint8_t> stored;
        const uint8_t *serial = syncInfo + SYNC_INFO_SERIAL_OFFSET;
        if (ReadSettingsFile(*row.path / SYNC_INFO_FILE_NAME, SYNC_INFO_SIZE, stored) == SettingsRead::Whole &&
            std::equal(serial, serial + SYNC_INFO_SERIAL_SIZE, stored.begin() + SYNC_INFO_SERIAL_OFFSET))
            return {StartResult::ChangesOnly, row.folder};
    }
    return AskUser(chooser, syncInfo, row.folder);
}

UserMapping MapUser(UserChooser *chooser, uint8_t *syncInfo)
{
    const std::string name = HandheldUserName(syncInfo);
    const std::string folderName = FolderNameFor(name);
    // A name that cannot name a folder counts as no name; and a folder named
    // like the user without a user list may hold someone's data already.
    if (!IsAllowedUserFolderName(folderName) || (!UserListExists() && IsFolder(UserFolderPath(name))))
        return AskUser(chooser, syncInfo, {});

    UserList list;
    if (!list.Open())
        return {};
    const std::optional<UserRow> row = list.Find(name);
    if (!row)
        return AddUser(chooser, list, name, folderName);
    list.Close();
    return KnownUser(chooser, *row, syncInfo);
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

StartResult SyncRun::SyncStart(uint8_t syncInfo[SYNC_INFO_SIZE], char folder[USER_PATH_SIZE])
{
    SyncEnd();
    const UserMapping user = MapUser(m_chooser, syncInfo);
    if (user.result == StartResult::NoRun)
        return StartResult::NoRun;
    return BeginRun(user.result, user.folder, syncInfo, folder);
}

// Sets the run's user folder and stores the SyncInfo there; re-keys every
// table when the user is new or chosen, or has never completed a sync here.
StartResult SyncRun::BeginRun(StartResult mapped, const std::string &userFolder, const uint8_t *syncInfo,
                              char folder[USER_PATH_SIZE])
{
    if (userFolder.size() > USER_FOLDER_NAME_MAX)
        return StartResult::NoRun;
    m_userFolder = userFolder;
    const std::optional<fs::path> path = UserFolderPath();
    if (!path || !MakeFolder(*path) || !ReplaceSettingsFile(*path / SYNC_INFO_FILE_NAME, syncInfo, SYNC_INFO_SIZE)) {
        m_userFolder.reset();
        return StartResult::NoRun;
    }
    const fs::path lastSync = *path / QUAYLINK_INI_NAME;
    std::error_code error;
    if (mapped == StartResult::Everything || !fs::exists(lastSync, error)) {
        for (uint16_t table = kFirstTable; table <= kLastTable; ++table)
            if (SendAll(table) != CallResult::Done) {
                fs::remove(lastSync, error);
                m_userFolder.reset();
                return StartResult::NoRun;
            }
    }
    StoreCp936Name(folder, USER_PATH_SIZE, *m_userFolder);
    return mapped;
}

CallResult SyncRun::SendAll(uint16_t table)
{
    const PIMModuleFiles *files = FindPIMModule(table);
    const std::optional<fs::path> module = MakeModuleFolder(table);
    if (!files || !module)
        return CallResult::Nothing;
    // The re-key rewrites a table and its log: no turn keeps them open.
    EndTurn();

    // The table is opened first: one that cannot be used stops the re-key
    // before anything is changed.
    DMSession records;
    if (records.Open(*module / files->pszDatabase, {}, {files->pSchema, files->wFieldCount}) !=
        DMOpenResult::Opened)
        return CallResult::Failed;
    const fs::path logFile = *module / MODIFY_DM_NAME;
    std::error_code error;
    DMDBDelete(logFile.c_str());
    if (fs::exists(logFile, error))
        return CallResult::Failed;
    DMSession log;
    if (log.Open(logFile, {}, ModifyTableField) != DMOpenResult::Opened)
        return CallResult::Failed;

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
            return CallResult::Failed;
    }
    if (records.Close() != DMCloseResult::Closed || log.Close() != DMCloseResult::Closed)
        return CallResult::Failed;
    if (!WriteIDCounter(idFile, counter))
        return CallResult::Failed;
    return RemoveLists(*module, table) ? CallResult::Done : CallResult::Failed;
}

SyncRun &CurrentRun()
{
    static SyncRun run;
    return run;
}
