// Test support for the user list and its dialogs: a fresh data folder per
// test, and rows put into and read out of Users.dm with the engine as
// another program would.
#ifndef PIM_USERS_TESTS_USERSTESTSUPPORT_H
#define PIM_USERS_TESTS_USERSTESTSUPPORT_H

#include "Pim/Data/GbkName.h"
#include "Pim/Users/PIMUser.h"
#include "platform/dialogscript.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TestFolders.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct StoredRow {
    std::string name;
    std::string path;
    bool operator==(const StoredRow &) const = default;
};

inline void PrintTo(const StoredRow &row, std::ostream *out)
{
    *out << "{\"" << row.name << "\", \"" << row.path << "\"}";
}

// A data folder of its own for each test, in English.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = folders.DataFolder();
        fs::create_directories(data);
        setenv("LC_ALL", "C", 1);
        EnsureApplication();
    }

    fs::path UsersDM() const { return data / USERS_DM_NAME; }

    // Appends a row the way the sync program does, straight through the engine.
    void AddRow(const std::string &name, const std::string &path)
    {
        const std::string dm = UsersDM().string();
        DMInitial();
        if (!fs::exists(dm)) {
            ASSERT_GE(DMDBCreate(dm.c_str(), UserDMField, 2), 0);
        }
        DMCS *list = DMDBOpen(dm.c_str());
        ASSERT_NE(list, nullptr);
        EXPECT_GE(DMAppend(list), 0);
        EXPECT_GE(DMWrite(list, USER_NAME_FIELD, name.c_str(), DWORD(name.size() + 1)), 0);
        EXPECT_GE(DMWrite(list, USER_PATH_FIELD, path.c_str(), DWORD(path.size() + 1)), 0);
        EXPECT_GE(DMFlush(list), 0);
        EXPECT_GE(DMDBClose(list), 0);
        DMTerminate();
    }

    // Adds a user with a folder holding a file.
    void AddUser(const std::string &name)
    {
        AddRow(name, name);
        fs::create_directory(data / name);
        WriteFile(data / name / "Note.dm", "data");
    }

    // Every row in storage order.
    std::vector<StoredRow> Rows() const
    {
        std::vector<StoredRow> rows;
        DMInitial();
        DMCS *list = DMDBOpen(UsersDM().c_str());
        EXPECT_NE(list, nullptr);
        if (!list)
            return rows;
        for (WORD i = 0; i < DMGetRecordCount(list); ++i) {
            char name[USER_NAME_SIZE] = {};
            char path[USER_PATH_SIZE] = {};
            DWORD length = sizeof name;
            DMSeek(list, i, DMSEEK_SET);
            DMRead(list, USER_NAME_FIELD, name, &length);
            length = sizeof path;
            DMRead(list, USER_PATH_FIELD, path, &length);
            rows.push_back({std::string(FieldText(name, sizeof name)), std::string(FieldText(path, sizeof path))});
        }
        DMDBClose(list);
        DMTerminate();
        return rows;
    }

    TestFolders folders;
    fs::path top = folders.path();
    fs::path data;
};

#endif
