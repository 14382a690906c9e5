// The user list without its dialogs, as the desktop's start-up and the sync
// program use it: a program with no Qt in it, on a fresh data folder.
#include "Pim/Users/UserList.h"

#include "platform/userfolder.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TestFolders.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <link.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class UserListTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(data); }

    fs::path UsersDM() const { return data / USERS_DM_NAME; }

    // The list's own files and folders, and nothing else.
    std::vector<std::string> Entries() const { return FolderEntries(data); }

    // A row written straight through the engine, as another program or a
    // damaged file might hold it: the bytes as given, NUL or not.
    void AddRawRow(const std::string &name, const std::string &folder)
    {
        DMSession list;
        ASSERT_EQ(list.Open(UsersDM(), {}, UserDMField), DMOpenResult::Opened);
        ASSERT_GE(DMAppend(list.Handle()), 0);
        ASSERT_GE(DMWrite(list.Handle(), USER_NAME_FIELD, name.c_str(), DWORD(name.size() + 1)), 0);
        ASSERT_GE(DMWrite(list.Handle(), USER_PATH_FIELD, folder.data(), DWORD(folder.size())), 0);
        ASSERT_GE(DMFlush(list.Handle()), 0);
    }

    void Add(const std::vector<std::string> &names)
    {
        UserList list;
        ASSERT_TRUE(list.Open());
        for (const std::string &name : names)
            ASSERT_TRUE(list.Append(name, name));
    }

    TestFolders folders;
    fs::path data = folders.DataFolder();
};

TEST(UserListProgram, HoldsNoQt)
{
    std::vector<std::string> qt;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *found) {
            std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("libQt") != std::string::npos)
                static_cast<std::vector<std::string> *>(found)->push_back(name);
            return 0;
        },
        &qt);
    EXPECT_TRUE(qt.empty()) << qt.front();
}

TEST_F(UserListTest, AddsAUserFindsItAndRefusesTheNameAgain)
{
    {
        UserList list;
        ASSERT_TRUE(list.Open());
        EXPECT_EQ(list.Count(), 0);
        EXPECT_FALSE(list.NameTaken("alice"));
        ASSERT_TRUE(fs::create_directory(data / "alice"));
        EXPECT_TRUE(list.NameTaken("alice")) << "a folder of that name";
        EXPECT_TRUE(list.Append("bob", "bob_0"));
        EXPECT_TRUE(fs::exists(data / USERS_NDX_NAME));
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Users.dat", "Users.dm", "alice"}));

    UserList list;
    ASSERT_TRUE(list.Open());
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.NameTaken("bob"));
    EXPECT_FALSE(list.NameTaken("bo"));
    std::optional<UserRow> row = list.Find("bob");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, "bob");
    EXPECT_EQ(row->folder, "bob_0");
    EXPECT_EQ(row->path, data / "bob_0");
    EXPECT_EQ(list.Find("carol"), std::nullopt);
    list.Close();
    EXPECT_FALSE(list.IsOpen());
    EXPECT_FALSE(fs::exists(data / USERS_NDX_NAME));
}

TEST_F(UserListTest, NamesComeInNameOrderAtTheirPositions)
{
    Add({"carol", "alice", "bob"});
    UserList list;
    ASSERT_TRUE(list.Open());
    EXPECT_EQ(list.Names(), (std::vector<std::string>{"alice", "bob", "carol"}));
    EXPECT_EQ(list.PositionOf("bob"), 1);
    EXPECT_EQ(list.PositionOf("zoe"), std::nullopt);
    ASSERT_TRUE(list.RowAt(2));
    EXPECT_EQ(list.RowAt(2)->name, "carol");
    EXPECT_EQ(list.RowAt(3), std::nullopt);
}

TEST_F(UserListTest, NamesEqualInTheirFirst16BytesAreOneName)
{
    Add({"abcdefghijklmnop1"});
    UserList list;
    ASSERT_TRUE(list.Open());
    EXPECT_TRUE(list.NameTaken("abcdefghijklmnop2"));
    EXPECT_FALSE(list.NameTaken("abcdefghijklmno2"));
}

TEST_F(UserListTest, NameAndFolderAreCutToTheirFields)
{
    UserList list;
    ASSERT_TRUE(list.Open());
    ASSERT_TRUE(list.Append(std::string(25, 'n'), std::string(30, 'f')));
    std::optional<UserRow> row = list.RowAt(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, std::string(USER_NAME_MAX, 'n'));
    EXPECT_EQ(row->folder, std::string(USER_FOLDER_NAME_MAX, 'f'));
}

TEST_F(UserListTest, DeletedUserIsGoneAndItsSpaceGivenBack)
{
    Add({"alice", "bob"});
    UserList list;
    ASSERT_TRUE(list.Open());
    ASSERT_TRUE(list.Find("alice"));
    EXPECT_TRUE(list.DeleteCurrent());
    EXPECT_EQ(list.Names(), std::vector<std::string>{"bob"});
    list.Close();
    ASSERT_TRUE(list.Open());
    EXPECT_EQ(list.Find("alice"), std::nullopt);
    EXPECT_EQ(list.Count(), 1);
}

// Folders from the file are outside input: only an allowed name becomes a
// path, and that path lies in the data folder.
TEST_F(UserListTest, StoredFolderBecomesAPathOnlyWhenItMayBeAFolder)
{
    const struct {
        std::string folder;  // as the file holds it (without a NUL where it has none)
        std::string onDisk;  // empty: no path
    } cases[] = {
        {std::string("bob\0", 4), "bob"},
        {std::string("\xD5\xC5\xC8\xFD\0", 5), "张三"},
        {std::string("../outside\0", 11), ""},
        {std::string("a/b\0", 4), ""},
        {std::string("..\0", 3), ""},
        {std::string(".\0", 2), ""},
        {std::string("\0", 1), ""},
        {std::string("\x81\0", 2), ""},
        {std::string(USER_PATH_SIZE, 'x'), ""},  // a full field with no NUL
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string name = "user" + std::to_string(n++);
        AddRawRow(name, c.folder);
        UserList list;
        ASSERT_TRUE(list.Open());
        std::optional<UserRow> row = list.Find(name);
        ASSERT_TRUE(row) << name;
        EXPECT_EQ(row->folder, c.folder.substr(0, c.folder.find('\0'))) << name;
        if (c.onDisk.empty())
            EXPECT_EQ(row->path, std::nullopt) << name;
        else
            EXPECT_EQ(row->path, data / c.onDisk) << name;
    }
}

TEST_F(UserListTest, ARowWithoutANameIsNoUserAndItsFolderNoPath)
{
    AddRawRow("", std::string("ghost\0", 6));
    fs::create_directory(data / "ghost");
    UserList list;
    ASSERT_TRUE(list.Open());
    ASSERT_EQ(list.Names(), std::vector<std::string>{""});
    std::optional<UserRow> row = list.RowAt(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->folder, "ghost");
    EXPECT_EQ(row->path, std::nullopt);
    row = list.Find("");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->path, std::nullopt);
}

TEST_F(UserListTest, FreeFolderIsTheNameElseTheFirstFreeNumber)
{
    EXPECT_EQ(FreeUserFolder("bob"), "bob");
    WriteFile(data / "bob", "a file takes the name too");
    EXPECT_EQ(FreeUserFolder("bob"), "bob_0");
    fs::create_directory(data / "bob_0");
    EXPECT_EQ(FreeUserFolder("bob"), "bob_1");
    for (int n = 1; n <= 999; ++n)
        fs::create_directory(data / ("bob_" + std::to_string(n)));
    EXPECT_EQ(FreeUserFolder("bob"), std::nullopt);
    // The longest name still gets its last number within the Path field.
    const std::string longest(USER_NAME_MAX, 'a');
    WriteFile(data / longest, "");
    EXPECT_EQ(FreeUserFolder(longest), longest + "_0");
    EXPECT_EQ(FreeUserFolder("\xD5\xC5\xC8\xFD"), "\xD5\xC5\xC8\xFD");
}

// Whichever step of the open fails, the list stays as it was and no index
// is left to block or mislead the next program.
TEST_F(UserListTest, FailedOpenLeavesNoIndex)
{
    const std::string damaged(108, '\x5A');
    WriteFile(UsersDM(), damaged);
    WriteFile(data / "Users.dat", "ZKMC");
    WriteFile(data / USERS_NDX_NAME, "left by an interrupted run");
    UserList list;
    EXPECT_FALSE(list.Open());
    EXPECT_FALSE(list.IsOpen());
    EXPECT_EQ(ReadFile(UsersDM()), damaged);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Users.dat", "Users.dm"}));
}

TEST_F(UserListTest, ListWhoseDataFileCannotBeWrittenLeavesNoIndex)
{
    Add({});
    // The index can be built from the empty list, the list itself not opened
    // for writing.
    fs::remove(data / "Users.dat");
    fs::create_directory(data / "Users.dat");
    ASSERT_TRUE(BuildIndexAfresh(UsersDM(), {folders / "probe.ndx", {USER_NAME_FIELD}}));
    UserList list;
    EXPECT_FALSE(list.Open());
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Users.dat", "Users.dm"}));
}

TEST_F(UserListTest, NoDataFolderNoList)
{
    WriteFile(folders / "file", "not a folder");
    setenv("ZELKOR_HOME", (folders / "file").c_str(), 1);
    UserList list;
    EXPECT_FALSE(list.Open());
    unsetenv("ZELKOR_HOME");
}

} // namespace
