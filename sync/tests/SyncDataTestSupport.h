// Test support for the sync data layer: a fresh data folder per test (the
// user list's own test fixture), the run of sync/Function.h asking the real
// users dialog, the handheld's SyncInfo, and the desktop's files read back
// through the engine as the desktop would read them.
#ifndef SYNC_TESTS_SYNCDATATESTSUPPORT_H
#define SYNC_TESTS_SYNCDATATESTSUPPORT_H

#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Users/tests/UsersTestSupport.h"
#include "sync/Function.h"
#include "sync/UsersDialogChooser.h"
#include "testsupport/HandheldUnits.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline const std::string kHandheldSerial = "ZK-20240517-0001";

// A SyncInfo as the handheld sends it, with the four bytes the PC never
// reads set, so that a change to them shows.
inline SyncInfo MakeSyncInfo(std::string_view name, std::string_view serial, int32_t lastSync = 0x5F000000)
{
    SyncInfo info = HandheldSyncInfo(SYNC_APP_VERSION, lastSync, name, serial);
    const uint8_t opaque[] = {0xA1, 0xB2, 0xC3, 0xD4};
    std::copy(std::begin(opaque), std::end(opaque), info.bytes + 2);
    return info;
}

inline Bytes InfoBytes(const SyncInfo &info)
{
    return Bytes(std::begin(info.bytes), std::end(info.bytes));
}

// The current run's table turn ended, as a reader of its files needs it.
inline CallResult EndTableTurn()
{
    return CurrentRun().EndTurn();
}

// Where the current run's user folder lies, and a module folder made in it.
inline std::optional<fs::path> RunUserFolderPath()
{
    return CurrentRun().UserFolderPath();
}
inline std::optional<fs::path> MakeRunModuleFolder(uint16_t table)
{
    return CurrentRun().MakeModuleFolder(table);
}

// The six module folders' names, from the suite's one table.
inline std::vector<std::string> ModuleFolderNames()
{
    std::vector<std::string> names;
    for (int module = PIM_NOTE; module <= PIM_ADDRESS; ++module)
        names.push_back(FindPIMModule(module)->pszFolder);
    return names;
}

// One row of a module table as the tests look at it: the id and, where the
// table has one, the category.
struct TableRow {
    uint32_t id;
    std::optional<uint16_t> group;
    bool operator==(const TableRow &) const = default;
};

inline void PrintTo(const TableRow &row, std::ostream *out)
{
    *out << std::hex << "{0x" << row.id << ", " << (row.group ? std::to_string(*row.group) : "-") << "}";
}

class SyncDataTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        CurrentRun().SetUserChooser(&m_usersDialog);
    }

    void TearDown() override
    {
        SyncEnd();
        CurrentRun().SetUserChooser(nullptr);
    }

    // The current run's user folder and block.
    const std::optional<std::string> &UserFolder = CurrentRun().UserFolder();
    const std::vector<uint8_t> &BlockBuffer = CurrentRun().Block();

    // A run for the known user Ann whose handheld synced here before: no
    // dialog and no re-key. Gives Ann's folder.
    fs::path StartKnownRun()
    {
        MakeUserList({{"Ann", "Ann"}});
        const SyncInfo last = MakeSyncInfo("Ann", kHandheldSerial);
        fs::create_directory(data / "Ann");
        WriteBytes(data / "Ann" / SYNC_INFO_FILE_NAME, InfoBytes(last));
        WriteBytes(data / "Ann" / QUAYLINK_INI_NAME, {0x00, 0x00, 0x00, 0x5F});
        SyncInfo info = last;
        char folder[USER_PATH_SIZE] = {};
        EXPECT_EQ(SyncStart(info.bytes, folder), 0);
        return data / "Ann";
    }

    // Every row of Users.dm in storage order; nothing when there is no list.
    std::optional<std::vector<StoredRow>> ListedUsers() const
    {
        if (!fs::exists(UsersDM()))
            return std::nullopt;
        return Rows();
    }

    // A user list holding these rows, perhaps none, in place of any other.
    void MakeUserList(const std::vector<StoredRow> &rows)
    {
        fs::remove(UsersDM());
        fs::remove(data / "Users.dat");
        DMInitial();
        ASSERT_GE(DMDBCreate(UsersDM().c_str(), UserDMField, 2), 0);
        DMTerminate();
        for (const StoredRow &row : rows)
            AddRow(row.name, row.path);
    }

    // Appends records to a module table, creating it when missing.
    void MakeTable(const fs::path &userFolder, int module, const std::vector<TableRow> &rows)
    {
        const PIMModuleFiles *files = FindPIMModule(module);
        fs::create_directories(userFolder / files->pszFolder);
        const fs::path table = userFolder / files->pszFolder / files->pszDatabase;
        DMInitial();
        if (!fs::exists(table)) {
            ASSERT_GE(DMDBCreate(table.c_str(), files->pSchema, files->wFieldCount), 0);
        }
        DMCS *records = DMDBOpen(table.c_str());
        ASSERT_NE(records, nullptr);
        for (const TableRow &row : rows) {
            EXPECT_GE(DMAppend(records), 0);
            EXPECT_GE(DMWrite(records, 0, &row.id, sizeof row.id), 0);
            if (row.group) {
                EXPECT_GE(DMWrite(records, WORD(files->nGroupField), &*row.group, sizeof *row.group), 0);
            }
            EXPECT_GE(DMFlush(records), 0);
        }
        EXPECT_GE(DMDBClose(records), 0);
        DMTerminate();
    }

    // The readers below see the files as a table's turn leaves them: they end
    // the open turn first.
    std::vector<TableRow> TableRows(const fs::path &userFolder, int module) const
    {
        EndTableTurn();
        const PIMModuleFiles *files = FindPIMModule(module);
        const fs::path table = userFolder / files->pszFolder / files->pszDatabase;
        std::vector<TableRow> rows;
        DMInitial();
        DMCS *records = DMDBOpen(table.c_str());
        EXPECT_NE(records, nullptr) << table;
        for (WORD i = 0; records && i < DMGetRecordCount(records); ++i) {
            TableRow row{};
            DWORD length = sizeof row.id;
            DMSeek(records, i, DMSEEK_SET);
            DMRead(records, 0, &row.id, &length);
            if (files->nGroupField >= 0) {
                uint16_t group = 0;
                length = sizeof group;
                DMRead(records, WORD(files->nGroupField), &group, &length);
                row.group = group;
            }
            rows.push_back(row);
        }
        DMDBClose(records);
        DMTerminate();
        return rows;
    }

    // The rows (ModifyType, UID) of a module's change log in storage order;
    // nothing when the log cannot be opened.
    std::optional<std::vector<std::pair<uint32_t, uint32_t>>> LogRows(const fs::path &userFolder, int module) const
    {
        EndTableTurn();
        const fs::path log = userFolder / FindPIMModule(module)->pszFolder / MODIFY_DM_NAME;
        DMInitial();
        DMCS *rows = DMDBOpen(log.c_str());
        if (!rows) {
            DMTerminate();
            return std::nullopt;
        }
        std::vector<std::pair<uint32_t, uint32_t>> entries;
        for (WORD i = 0; i < DMGetRecordCount(rows); ++i) {
            uint32_t type = 0;
            uint32_t uid = 0;
            DWORD length = sizeof type;
            DMSeek(rows, i, DMSEEK_SET);
            DMRead(rows, 0, &type, &length);
            length = sizeof uid;
            DMRead(rows, 1, &uid, &length);
            entries.emplace_back(type, uid);
        }
        EXPECT_EQ(DMGetFieldCount(rows), 2);
        DMDBClose(rows);
        DMTerminate();
        return entries;
    }

    // A user folder as a full re-key of empty tables leaves it.
    void ExpectRekeyedEmpty(const fs::path &userFolder) const
    {
        for (int module = PIM_NOTE; module <= PIM_ADDRESS; ++module) {
            const fs::path folder = userFolder / FindPIMModule(module)->pszFolder;
            EXPECT_EQ(LogRows(userFolder, module), (std::vector<std::pair<uint32_t, uint32_t>>{})) << folder;
            EXPECT_EQ(ReadBytes(folder / ID_FILE_NAME), (Bytes{0x00, 0x00, 0x00, 0x80, 0x01, 0x01})) << folder;
            EXPECT_EQ(TableRows(userFolder, module), std::vector<TableRow>{}) << folder;
        }
    }

    // No table of the folder was touched: no module folder was made.
    void ExpectNoTables(const fs::path &userFolder) const
    {
        for (const std::string &module : ModuleFolderNames())
            EXPECT_FALSE(fs::exists(userFolder / module)) << userFolder / module;
    }

private:
    UsersDialogChooser m_usersDialog;
};

#endif
