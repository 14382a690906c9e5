// Test support for storing the handheld's blocks: a known user's run, module
// tables and change logs made through the engine, records read back as whole
// images, and a snapshot of every file of a folder to prove that a call left
// them as they were.
#ifndef SYNC_TESTS_APPLYTESTSUPPORT_H
#define SYNC_TESTS_APPLYTESTSUPPORT_H

#include "Pim/Data/ModifyLog.h"
#include "sync/tests/SyncDataTestSupport.h"
#include "testsupport/HandheldUnits.h"

#include <map>
#include <utility>

using LogRow = std::pair<uint32_t, uint32_t>;  // ModifyType, UID
using Log = std::vector<LogRow>;
using Images = std::vector<Bytes>;
using Snapshot = std::map<std::string, Bytes>;

// A note record: id, text, category.
inline Bytes NoteImage(uint32_t id, std::string_view text, uint16_t group = 1)
{
    return RecordImage().Number32(id).Text(text).Number16(group).bytes();
}

// A to-do record in category group (its texts fixed).
inline Bytes TodoImage(uint32_t id, uint16_t group)
{
    return RecordImage().Number32(id).Text("Call Ann").Text("").Text("P").Number16(group).Text("3").Text("2024/05/17").bytes();
}

// A record of any table holding only its id.
inline Bytes BareImage(int module, uint32_t id)
{
    RecordImage image;
    image.Number32(id);
    for (WORD f = 1; f < FindPIMModule(module)->wFieldCount; ++f)
        image.Bytes({});
    return image.bytes();
}

// Every file under folder with its bytes, by path relative to folder, as
// the open table turn leaves them.
inline Snapshot FolderSnapshot(const fs::path &folder)
{
    EndTableTurn();
    Snapshot files;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadBytes(entry.path());
    return files;
}

// Index files anywhere under folder once the open table turn has ended.
inline std::vector<std::string> IndexFiles(const fs::path &folder)
{
    EndTableTurn();
    std::vector<std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (extension == ".ndx")
            found.push_back(entry.path().filename().string());
    }
    return found;
}

class ApplyTest : public SyncDataTest {
protected:
    void SetUp() override
    {
        SyncDataTest::SetUp();
        user = StartKnownRun();
    }

    fs::path Module(int module) const { return user / FindPIMModule(module)->pszFolder; }

    // A module table holding these records in storage order, with an empty
    // change log beside it.
    void MakeRecords(int module, const Images &images)
    {
        EndTableTurn();  // no turn may hold the files a fixture rewrites
        const PIMModuleFiles *files = FindPIMModule(module);
        fs::create_directories(Module(module));
        const fs::path table = Module(module) / files->pszDatabase;
        DMInitial();
        ASSERT_GE(DMDBCreate(table.c_str(), files->pSchema, files->wFieldCount), 0);
        DMCS *records = DMDBOpen(table.c_str());
        ASSERT_NE(records, nullptr);
        for (const Bytes &image : images) {
            EXPECT_GE(DMAppend(records), 0);
            EXPECT_GE(_DMWrite_68k_Image(records, image.data(), DWORD(image.size())), 0);
            EXPECT_GE(DMFlush(records), 0);
        }
        EXPECT_GE(DMDBClose(records), 0);
        DMTerminate();
        MakeLog(module, {});
    }

    // The module's change log holding exactly these rows.
    void MakeLog(int module, const Log &rows)
    {
        EndTableTurn();  // no turn may hold the files a fixture rewrites
        const fs::path log = Module(module) / MODIFY_DM_NAME;
        DMInitial();
        DMDBDelete(log.c_str());
        ASSERT_GE(DMDBCreate(log.c_str(), ModifyTableField, 2), 0);
        DMCS *handle = DMDBOpen(log.c_str());
        ASSERT_NE(handle, nullptr);
        for (const auto &[type, uid] : rows) {
            EXPECT_GE(DMAppend(handle), 0);
            EXPECT_GE(DMWrite(handle, 0, &type, sizeof type), 0);
            EXPECT_GE(DMWrite(handle, 1, &uid, sizeof uid), 0);
            EXPECT_GE(DMFlush(handle), 0);
        }
        EXPECT_GE(DMDBClose(handle), 0);
        DMTerminate();
    }

    // Every record of a module table as its whole stored image, in storage order.
    Images StoredImages(int module) const
    {
        EndTableTurn();
        const fs::path table = Module(module) / FindPIMModule(module)->pszDatabase;
        Images images;
        DMInitial();
        DMCS *records = DMDBOpen(table.c_str());
        EXPECT_NE(records, nullptr) << table;
        for (WORD i = 0; records && i < DMGetRecordCount(records); ++i) {
            DMSeek(records, i, DMSEEK_SET);
            Bytes image(2 * DMGetFieldCount(records) + size_t(DMGetRecordSize(records)));
            DWORD length = DWORD(image.size());
            EXPECT_GE(_DMRead_68k(records, DM_NO_FIELD, image.data(), &length), 0);
            images.push_back(image);
        }
        DMDBClose(records);
        DMTerminate();
        return images;
    }

    int Apply(uint16_t table, uint32_t kind, const Bytes &block)
    {
        return SyncSetToPC(uint32_t(block.size()), block.data(), table, kind);
    }

    fs::path user;
};

#endif
