// DeleteDirTree: a user's folder goes with everything in it, and nothing
// outside the data folder is ever touched, whatever the path or the links.
#include "Pim/Users/DeleteDirTree.h"
#include "Pim/Users/tests/UsersTestSupport.h"

#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace {

// Gives each test a user folder bob with a nested and an empty folder, and a folder outside whose
// file "keep" shows whether a deletion went astray.
class DeleteDirTreeTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        // Must come first: it sets data and creates the folder the rest is built in.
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
    // Two different cases: Email is a link met during the walk, carol is a link given as the path
    // itself.
    fs::create_directory_symlink(outside, data / "carol");
    DeleteDirTree(data / "bob");
    DeleteDirTree(data / "carol");
    EXPECT_FALSE(fs::exists(data / "bob"));
    // symlink_status looks at the link itself and not at the folder it leads to, so this checks
    // that the link is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / "carol")));
    EXPECT_EQ(ReadFile(outside / "keep"), "not the user's");
}

TEST_F(DeleteDirTreeTest, RefusesEmptyPathsTheDataFolderAndAnythingOutsideIt)
{
    // Besides plain paths, the list holds spellings that only turn out to be the data folder or
    // something outside once their dots are resolved: "bob/.." is the data folder again.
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
    // The current folder belongs to the whole process, so it is put back before anything else is
    // checked.
    const fs::path before = fs::current_path();
    fs::current_path(data);
    DeleteDirTree("../outside");
    DeleteDirTree("bob");
    fs::current_path(before);
    EXPECT_EQ(ReadFile(outside / "keep"), "not the user's");
    EXPECT_FALSE(fs::exists(data / "bob"));
}

TEST_F(DeleteDirTreeTest, AFileOrWhatTheDataFolderNeedsIsNeverRemoved)
{
    WriteFile(data / USERS_DM_NAME, "the user list");
    WriteFile(data / "Pim.dat", "the desktop's settings");
    WriteFile(data / "bob" / "Sync.Inf", "info");
    fs::create_directory(data / "lists");
    WriteFile(data / "lists" / "index", "the index");
    fs::create_symlink(data / "lists" / "index", data / USERS_NDX_NAME);
    // A link to a folder, like carol in the test above, which is removed. This one must stay
    // because of its name, so the kind of entry alone cannot decide.
    fs::create_directory_symlink(data / "lists", data / "Users.dat");
    const fs::path kept[] = {data / USERS_DM_NAME, data / "Pim.dat", data / "bob" / "Sync.Inf",
                             data / USERS_NDX_NAME, data / "Users.dat"};
    for (const fs::path &path : kept) {
        DeleteDirTree(path);
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
    EXPECT_EQ(ReadFile(data / USERS_DM_NAME), "the user list");
    EXPECT_EQ(ReadFile(data / "Pim.dat"), "the desktop's settings");
    EXPECT_EQ(ReadFile(data / "lists" / "index"), "the index");
}

TEST_F(DeleteDirTreeTest, AFolderSwappedForALinkMidWalkCannotTakeTheWalkOutside)
{
    // Many files in bob/Note, and their namesakes outside. At the first
    // deletion in bob/Note, bob is moved aside and a link to the outside
    // takes its place: a walk by path would then delete the namesakes.
    const int count = 3000;
    fs::create_directories(outside / "Note");
    for (int i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i);
        WriteFile(data / "bob" / "Note" / name, "the user's");
        WriteFile(outside / "Note" / name, "not the user's");
    }
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is in place before the deletion starts. Events queue up in the descriptor, so a
    // deletion that happens before the thread reaches poll is not missed.
    ASSERT_GE(inotify_add_watch(watch, (data / "bob" / "Note").c_str(), IN_DELETE), 0);
    std::thread swapper([&] {
        pollfd wait = {watch, POLLIN, 0};
        // The limit of 20 seconds lets the thread end, and join return, even if no deletion is
        // ever seen.
        if (poll(&wait, 1, 20000) != 1)
            return;
        // Errors go into a code because an exception leaving the thread would end the whole test
        // program. If bob can no longer be moved, no link is made.
        std::error_code error;
        fs::rename(data / "bob", data / "bob.moved", error);
        if (!error)
            fs::create_directory_symlink(outside, data / "bob", error);
    });
    DeleteDirTree(data / "bob");
    // The thread polls the descriptor, so it must have ended before close.
    swapper.join();
    close(watch);
    int left = 0;
    for (const auto &entry : fs::directory_iterator(outside / "Note"))
        left += entry.is_regular_file() && ReadFile(entry.path()) == "not the user's";
    EXPECT_EQ(left, count);
    EXPECT_EQ(ReadFile(outside / "keep"), "not the user's");
}

TEST_F(DeleteDirTreeTest, DataFolderReachedThroughALinkStillWorks)
{
    fs::create_directory_symlink(data, top / "home");
    // The data folder's own path now contains a link. The deletion is asked for through that link
    // and checked through the real path.
    setenv("ZELKOR_HOME", (top / "home").c_str(), 1);
    DeleteDirTree(top / "home" / "bob");
    EXPECT_FALSE(fs::exists(data / "bob"));
}

} // namespace
