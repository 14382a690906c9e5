// DeleteDirTree: a user's folder goes with everything in it, and nothing
// outside the data folder is ever touched, whatever the path or the links.
#include "Pim/Users/DeleteDirTree.h"
#include "Pim/Users/tests/UsersTestSupport.h"

#include <unistd.h>

namespace {

class DeleteDirTreeTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        fs::create_directories(data / "bob" / "Note" / "empty");
        WriteFile(data / "bob" / "Sync.Inf", "info");
        WriteFile(data / "bob" / "Note" / "Note.dm", "notes");
        outside = top / "outside";
        fs::create_directory(outside);
        WriteFile(outside / "keep", "not the user's");
    }

    fs::path outside;
};

TEST_F(DeleteDirTreeTest, RemovesTheWholeTreeAndNothingBeside)
{
    fs::create_directory(data / "alice");
    WriteFile(data / "alice" / "Sync.Inf", "hers");
    DeleteDirTree(data / "bob");
    EXPECT_FALSE(fs::exists(data / "bob"));
    EXPECT_EQ(ReadFile(data / "alice" / "Sync.Inf"), "hers");
}

TEST_F(DeleteDirTreeTest, LinkToAFileOutsideIsRemovedNotFollowed)
{
    fs::create_symlink(outside / "keep", data / "bob" / "Note" / "Note.dat");
    DeleteDirTree(data / "bob");
    EXPECT_FALSE(fs::exists(data / "bob"));
    EXPECT_EQ(ReadFile(outside / "keep"), "not the user's");
}

TEST_F(DeleteDirTreeTest, LinkToAFolderOutsideIsRemovedNotFollowed)
{
    fs::create_directory_symlink(outside, data / "bob" / "Email");
    fs::create_directory_symlink(outside, data / "carol");
    DeleteDirTree(data / "bob");
    DeleteDirTree(data / "carol");
    EXPECT_FALSE(fs::exists(data / "bob"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / "carol")));
    EXPECT_EQ(ReadFile(outside / "keep"), "not the user's");
}

TEST_F(DeleteDirTreeTest, RefusesEmptyPathsTheDataFolderAndAnythingOutsideIt)
{
    const fs::path refused[] = {
        fs::path(),
        data,
        data / ".",
        data / "bob" / "..",
        outside,
        data / ".." / "outside",
        data / "bob" / ".." / ".." / "outside",
        top,
    };
    for (const fs::path &path : refused) {
        DeleteDirTree(path);
        EXPECT_EQ(ReadFile(outside / "keep"), "not the user's") << path;
        EXPECT_EQ(ReadFile(data / "bob" / "Note" / "Note.dm"), "notes") << path;
    }
}

TEST_F(DeleteDirTreeTest, RelativePathsAreTakenFromTheCurrentFolder)
{
    const fs::path before = fs::current_path();
    fs::current_path(data);
    DeleteDirTree("../outside");
    DeleteDirTree("bob");
    fs::current_path(before);
    EXPECT_EQ(ReadFile(outside / "keep"), "not the user's");
    EXPECT_FALSE(fs::exists(data / "bob"));
}

TEST_F(DeleteDirTreeTest, DataFolderReachedThroughALinkStillWorks)
{
    fs::create_directory_symlink(data, top / "home");
    setenv("ZELKOR_HOME", (top / "home").c_str(), 1);
    DeleteDirTree(top / "home" / "bob");
    EXPECT_FALSE(fs::exists(data / "bob"));
}

} // namespace
