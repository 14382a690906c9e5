// Backup: where it writes (the chosen folder, its parent for an earlier
// backup or the user's own folder), what it refuses, what it replaces and
// what it never touches, and the File menu's command around it.
#include "Pim/Main/Backup.h"

#include "Pim/Frame/PIMModifyLock.h"
#include "Pim/Main/Pickd.h"
#include "Pim/Main/tests/BackupTables.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FormControls.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// One bit per module, or-ed into the mask that BackupModules takes: kNote | kTodo is 8 | 32 = 40.
constexpr unsigned kAddress = 1u << 0;
constexpr unsigned kNote = 1u << 3;
constexpr unsigned kTodo = 1u << 5;

// Every test gets a HOME of its own, an empty folder to back up into, and an outside folder whose
// single file must survive whatever links lead to it.
class BackupTest : public BackupFixture {
protected:
    BackupTest()
    {
        if (const char *home = std::getenv("HOME"))
            m_home = home;
        fs::create_directories(home);
        // HOME is pointed into the test's folders because the remover's rules depend on it; the
        // real home must not play a part in these tests.
        setenv("HOME", home.c_str(), 1);
        fs::create_directories(target);
        fs::create_directories(outside);
        WriteFile(outside / "keep", "not the backup's");
    }
    ~BackupTest() override
    {
        // A HOME that was not set before is unset again, since an empty value is not the same as
        // none.
        if (m_home)
            setenv("HOME", m_home->c_str(), 1);
        else
            unsetenv("HOME");
    }

    // Note with a table, a change log and a sub-folder; Todo with a table.
    void FillUserModules()
    {
        WriteNoteTable(user.folder / "Note", {{5, 1}, {0x80000003, 2}});
        // The log row carries the same 0x80000003 as the table above, so the copied folder holds a
        // change log beside its table.
        StoreLogRows(user.folder / "Note", {{NEW_TABLE, 0x80000003}});
        fs::create_directories(user.folder / "Note" / "Pictures" / "2024");
        WriteFile(user.folder / "Note" / "Pictures" / "2024" / "a.bmp", "BM picture");
        fs::create_directories(user.folder / "Todo");
        WriteFile(user.folder / "Todo" / "Todo.dm", "to-do table");
        WriteFile(user.folder / "Todo" / "Todo.dat", "to-do records");
        // Address exists for the user but is in none of the masks used here, so a copy of it in a
        // backup would show that the mask was ignored.
        fs::create_directories(user.folder / "Address");
        WriteFile(user.folder / "Address" / "Address.dm", "not chosen");
    }

    static bool SameTree(const fs::path &a, const fs::path &b)
    {
        // diff -r exits with 0 only when both trees match. A diff that cannot be started gives a
        // negative result, which also counts as different.
        return QProcess::execute("diff", {"-r", QString::fromStdString(a.string()), QString::fromStdString(b.string())}) ==
               0;
    }

    const fs::path home = folders / "home";
    const fs::path target = folders / "T";
    const fs::path outside = folders / "outside";

private:
    std::optional<std::string> m_home;
};

TEST_F(BackupTest, ChosenModulesAreCopiedWholeStaleOnesReplacedOthersUntouched)
{
    FillUserModules();
    // An earlier backup holds one module that is chosen now and one that is not: the first must be
    // replaced as a whole, stale.txt included, the second left alone.
    fs::create_directories(target / "u.bak" / "Note");
    WriteFile(target / "u.bak" / "Note" / "stale.txt", "from an earlier backup");
    fs::create_directories(target / "u.bak" / "Address");
    WriteFile(target / "u.bak" / "Address" / "Address.dm", "earlier addresses");

    EXPECT_TRUE(BackupModules(nullptr, user, target, kNote | kTodo));

    EXPECT_TRUE(SameTree(user.folder / "Note", target / "u.bak" / "Note"));
    EXPECT_TRUE(SameTree(user.folder / "Todo", target / "u.bak" / "Todo"));
    EXPECT_FALSE(fs::exists(target / "u.bak" / "Note" / "stale.txt"));
    // The user's own Address.dm reads "not chosen", so the earlier text proves that the file was
    // not copied over.
    EXPECT_EQ(ReadFile(target / "u.bak" / "Address" / "Address.dm"), "earlier addresses");
    // The exact listing also rules out temporary folders left behind beside the modules.
    EXPECT_EQ(FolderEntries(target / "u.bak"), (std::vector<std::string>{"Address", "Note", "Todo"}));
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, Text(STR_BACKUP_DONE) + QString::fromStdString((target / "u.bak").string()));
    EXPECT_EQ(script.Shown()[0].caption, Text(STR_BACKUP_RESTORE_CAPTION));
}

TEST_F(BackupTest, TheBackupFolderFollowsTheChosenFolderAndRefusesAUsersData)
{
    // User w is stored in folder u_0, so name and folder differ. The backup is named after the
    // user (w.bak), while the user's own folder is recognised by u_0.
    AddUser("w", "u_0");
    AddUser("v");
    const BackupUser renamed{"w", data / "u_0"};
    // Each case gives the folder picked and the folder worked out from it. T becomes T/u.bak;
    // T/u.bak stays as it is, with or without a trailing slash, and is not nested into
    // T/u.bak/u.bak; T/u goes to its parent and also gives T/u.bak. Picks inside a module folder
    // of the user's own data are refused.
    struct Case {
        BackupUser who;
        fs::path chosen;
        fs::path written;
        bool allowed;
    } cases[] = {
        {user, target, target / "u.bak", true},
        {user, target / "u.bak", target / "u.bak", true},
        {user, target.string() + "/u.bak/", target / "u.bak", true},
        {user, target / "u", target / "u.bak", true},
        {user, data / "u", data / "u.bak", true},
        {user, data, data / "u.bak", true},
        {user, data / "v", data / "v" / "u.bak", true},
        {renamed, data / "u_0", data / "w.bak", true},
        {user, data / "u" / "Note", data / "u" / "Note" / "u.bak", false},
        {user, data / "u" / "Note" / "u.bak", data / "u" / "Note" / "u.bak", false},
        {renamed, data / "u_0" / "Todo", data / "u_0" / "Todo" / "w.bak", false},
    };
    for (const Case &c : cases) {
        const BackupTarget got = BackupTargetFor(c.who, c.chosen);
        // The folder is checked for refused picks too, because the refusal message quotes it.
        EXPECT_EQ(got.folder, c.written) << c.chosen;
        EXPECT_EQ(got.allowed, c.allowed) << c.chosen;
    }

    // Once a user "u.bak" is listed, the data folder would back up onto that user.
    AddUser("u.bak");
    // Picking the data folder or the user's own folder leads to the same data/u.bak, which now
    // belongs to a listed user, so both are refused; a target elsewhere is not affected.
    EXPECT_FALSE(BackupTargetFor(user, data).allowed);
    EXPECT_FALSE(BackupTargetFor(user, data / "u").allowed);
    EXPECT_TRUE(BackupTargetFor(user, target).allowed);
}

TEST_F(BackupTest, AFolderThatLinksIntoTheUsersDataIsJudgedWhereItLeads)
{
    fs::create_directories(user.folder / "Note");
    // By its text T/notes lies outside the user's data; only following the link shows that it
    // leads into Note.
    fs::create_directory_symlink(user.folder / "Note", target / "notes");
    // Here the picked folder T is harmless and the u.bak worked out from it is the link, so the
    // resulting folder has to be resolved as well, not just the pick.
    fs::create_directory_symlink(user.folder, target / "u.bak");
    EXPECT_FALSE(BackupTargetFor(user, target / "notes").allowed);
    EXPECT_FALSE(BackupTargetFor(user, target).allowed);
}

TEST_F(BackupTest, ARefusedFolderIsToldAndNothingIsWritten)
{
    FillUserModules();
    const auto before = TreeBytes(data);
    EXPECT_FALSE(BackupModules(nullptr, user, data / "u" / "Note", kNote | kTodo));
    // The data folder itself is refused only once a user named u.bak is listed, so this must come
    // before the second call.
    AddUser("u.bak");
    const auto listed = TreeBytes(data);
    EXPECT_FALSE(BackupModules(nullptr, user, data, kNote));
    EXPECT_EQ(TreeBytes(data), listed);
    // The first snapshot predates the first refusal, so anything that call had added to the tree
    // would push the difference past one.
    EXPECT_EQ(before.size() + 1, listed.size());  // only the new user's folder
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[0].text,
              Text(STR_BACKUP_FOLDER_REFUSED).arg(QString::fromStdString((data / "u" / "Note" / "u.bak").string())));
    EXPECT_EQ(script.Shown()[1].text, Text(STR_BACKUP_FOLDER_REFUSED).arg(QString::fromStdString((data / "u.bak").string())));
    EXPECT_EQ(script.Shown()[1].caption, Text(STR_BACKUP_RESTORE_CAPTION));
}

TEST_F(BackupTest, ChoosingTheUsersOwnFolderWritesBesideIt)
{
    FillUserModules();
    // A backup placed in the picked folder would lie inside the user's own data; u.bak has to
    // appear next to u instead.
    EXPECT_TRUE(BackupModules(nullptr, user, data / "u", kNote));
    EXPECT_TRUE(SameTree(user.folder / "Note", data / "u.bak" / "Note"));
    EXPECT_FALSE(fs::exists(user.folder / "u.bak"));
}

TEST_F(BackupTest, LinksInAStaleBackupAreRemovedAsLinksAndTheirTargetsKept)
{
    FillUserModules();
    fs::create_directories(target / "u.bak" / "Note");
    // Removal must delete the link entry itself. Following it would empty the outside folder and
    // lose "keep".
    fs::create_directory_symlink(outside, target / "u.bak" / "Note" / "folder link");
    fs::create_symlink(outside / "keep", target / "u.bak" / "Note" / "file link");
    // A module folder that is itself a link is replaced by a real folder.
    fs::create_directory_symlink(outside, target / "u.bak" / "Todo");

    EXPECT_TRUE(BackupModules(nullptr, user, target, kNote | kTodo));

    EXPECT_EQ(FolderEntries(outside), std::vector<std::string>{"keep"});
    EXPECT_EQ(ReadFile(outside / "keep"), "not the backup's");
    // symlink_status does not follow links. A plain status would report a directory for a link to
    // a folder too and prove nothing.
    EXPECT_EQ(fs::symlink_status(target / "u.bak" / "Todo").type(), fs::file_type::directory);
    EXPECT_TRUE(SameTree(user.folder / "Note", target / "u.bak" / "Note"));
    EXPECT_TRUE(SameTree(user.folder / "Todo", target / "u.bak" / "Todo"));
}

TEST_F(BackupTest, TheRemoverTakesOnlyAModuleFolderDirectlyInsideABakFolder)
{
    fs::create_directories(target / "u.bak" / "Note" / "Note");
    fs::create_directories(target / "u.bak" / "Pictures");
    fs::create_directories(target / "x" / "Note");
    // With this user listed, data/u.bak is a user's folder and not a backup, although its name has
    // the right form.
    AddUser("u.bak");
    fs::create_directories(data / "u.bak" / "Note");
    const fs::path bak = target / "u.bak";
    struct Case {
        fs::path bakFolder;
        fs::path removed;
        bool allowed;
    } cases[] = {
        {bak, bak / "Note", true},
        {bak, bak / "Todo", true},
        {bak, target.string() + "/u.bak/./Address", true},
        {bak, bak / "Pictures", false},
        {bak, bak / "Note" / "Note", false},
        {bak, bak, false},
        {target / "x", target / "x" / "Note", false},
        {target / "x.bak", bak / "Note", false},
        {bak, "/", false},
        {"/", "/", false},
        {bak, home, false},
        {bak, data, false},
        {data / "u.bak", data / "u.bak" / "Note", false},
        {data, user.folder, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MayReplaceBackupModule(c.bakFolder, c.removed), c.allowed) << c.removed;
}

TEST_F(BackupTest, TheRemoverLeavesTheHomeAndDataFoldersAndTheirAncestors)
{
    // A home and a data folder that look like backup modules.
    const fs::path homeBak = folders / "h.bak";
    fs::create_directories(homeBak / "Note");
    WriteFile(homeBak / "Note" / "mine", "home");
    // h.bak/Note has exactly the form of a backup module, so only the check against HOME can
    // refuse it.
    setenv("HOME", (homeBak / "Note").c_str(), 1);
    EXPECT_FALSE(RemoveBackupModule(homeBak, homeBak / "Note"));
    EXPECT_EQ(ReadFile(homeBak / "Note" / "mine"), "home");

    // HOME goes back to the fixture's folder first, so the next refusal cannot come from the home
    // check.
    setenv("HOME", home.c_str(), 1);
    const fs::path dataBak = folders / "d.bak";
    fs::create_directories(dataBak / "Todo" / "zelkor");
    WriteFile(dataBak / "Todo" / "zelkor" / "Users.dm", "users");
    setenv("ZELKOR_HOME", (dataBak / "Todo" / "zelkor").c_str(), 1);
    EXPECT_FALSE(RemoveBackupModule(dataBak, dataBak / "Todo"));
    unsetenv("ZELKOR_HOME");
    EXPECT_EQ(ReadFile(dataBak / "Todo" / "zelkor" / "Users.dm"), "users");

    fs::create_directories(dataBak / "Note");
    fs::create_directory_symlink(outside, dataBak / "Note" / "out");
    EXPECT_TRUE(RemoveBackupModule(dataBak, dataBak / "Note"));
    // Asked through symlink_status so that a dangling link left at this path would still count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dataBak / "Note")));
    EXPECT_EQ(ReadFile(outside / "keep"), "not the backup's");
}

TEST_F(BackupTest, CopiesSkipLinksAndSpecialFilesAndNeverWriteThroughALink)
{
    const fs::path source = folders / "source";
    fs::create_directories(source / "sub");
    WriteFile(source / "sub" / "file", "copied");
    fs::create_symlink(outside / "keep", source / "file link");
    fs::create_directory_symlink(outside, source / "folder link");
    // Opening a pipe for reading blocks until a writer comes, so a copier that tried to read it
    // would hang here.
    ASSERT_EQ(mkfifo((source / "pipe").c_str(), 0600), 0);

    // Skipped links and pipes do not count as a failure: the copy still returns true, with only
    // "sub" in it.
    EXPECT_TRUE(CopyFolderTree(source, target / "copy", true));
    EXPECT_EQ(FolderEntries(target / "copy"), std::vector<std::string>{"sub"});
    EXPECT_EQ(ReadFile(target / "copy" / "sub" / "file"), "copied");

    // A destination whose sub-folder is a link outside: nothing goes there.
    fs::create_directories(target / "linked");
    fs::create_directory_symlink(outside, target / "linked" / "sub");
    // In this direction a link is a failure, not something to skip: writing through it would put
    // "file" into the outside folder.
    EXPECT_FALSE(CopyFolderTree(source, target / "linked", true));
    EXPECT_EQ(FolderEntries(outside), std::vector<std::string>{"keep"});
}

TEST_F(BackupTest, LongPathsAreCopied)
{
    fs::path deep = user.folder / "Note";
    // Each level adds 41 characters with its separator, 12 x 41 = 492, and "u.bak/Note" brings 10
    // more, so the copied path passes 500 however short the target is. Each single name stays at
    // 40.
    for (int i = 0; i < 12; ++i)
        deep /= std::string(40, char('a' + i));
    fs::create_directories(deep);
    WriteFile(deep / "leaf", "far down");
    ASSERT_GT((target / "u.bak" / deep.lexically_relative(user.folder)).string().size(), 500u);
    EXPECT_TRUE(BackupModules(nullptr, user, target, kNote));
    EXPECT_EQ(ReadFile(target / "u.bak" / deep.lexically_relative(user.folder) / "leaf"), "far down");
}

TEST_F(BackupTest, ACopyThatFailsIsToldWithTheFolderNotAsDone)
{
    FillUserModules();
    // A plain file holds the name the backup folder needs, so the folder cannot be made; the file
    // must not be removed to make room.
    WriteFile(target / "u.bak", "a file in the way");
    EXPECT_FALSE(BackupModules(nullptr, user, target, kNote));
    EXPECT_EQ(ReadFile(target / "u.bak"), "a file in the way");
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, Text(STR_BACKUP_COPY_FAILED).arg(QString::fromStdString((target / "u.bak").string())));
    EXPECT_EQ(script.Shown()[0].icon, MessageIcon::Error);
}

TEST_F(BackupTest, ACopyCutShortLikeOnAFullDiskIsToldAsFailed)
{
    FillUserModules();
    WriteFile(user.folder / "Todo" / "big", std::string(256 * 1024, 'x'));
    // Writes beyond 64 KiB fail with EFBIG, as they would on a full disk.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    const rlimit small{64 * 1024, before.rlim_max};
    // By default SIGXFSZ ends the process; with it ignored, the write fails with EFBIG and the
    // copy can report that.
    std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after limit and signal are restored, so the checks and
    // later tests do not run under the 64 KiB limit.
    const bool done = BackupModules(nullptr, user, target, kNote | kTodo);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(done);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, Text(STR_BACKUP_COPY_FAILED).arg(QString::fromStdString((target / "u.bak").string())));
}

TEST_F(BackupTest, TheCommandHoldsTheLockShowsTheRealFolderAndReturnsToTheDataFolder)
{
    FillUserModules();
    TPIMForm &window = OpenU();
    ASSERT_TRUE(window.Export->isEnabled());
    ASSERT_TRUE(window.Import->isEnabled());
    // Moves away from the data folder, so that finding the process there at the end shows that the
    // command itself went back.
    fs::current_path(folders.path());
    script.AnswerPath(QString::fromStdString((target / "u.bak").string()));
    bool lockedWhilePicking = false;
    QString explained;
    DialogDriver driver;
    // The handler runs inside trigger(), while the picker is open, so the locals it captures by
    // reference are filled before the checks below read them.
    driver.When<TPickForm>([&](TPickForm *picker) {
        lockedWhilePicking = IsPIMModifyLockHeld();
        explained = Control<QLabel>(picker, "Label1")->text();
        // CheckBox4 is the notes' box: ticking it alone has to produce the Note folder compared
        // below.
        Control<QCheckBox>(picker, "CheckBox4")->setChecked(true);
        Click(picker, "Button1");
    });
    window.Export->trigger();

    EXPECT_TRUE(lockedWhilePicking);
    EXPECT_FALSE(IsPIMModifyLockHeld());
    EXPECT_EQ(explained, QString::fromUtf8("u 使用者的所有资料将备份至目录 ") +
                             QString::fromStdString((target / "u.bak").string()));
    EXPECT_TRUE(SameTree(user.folder / "Note", target / "u.bak" / "Note"));
    EXPECT_FALSE(fs::exists(target / "u.bak" / "u.bak"));
    // current_path gives a path with its links resolved, so data is made canonical before the
    // comparison.
    EXPECT_EQ(fs::current_path(), fs::canonical(data));
    // The script counts the folder browser and the closing message; the picker is handled by the
    // driver and is not among them.
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[0].kind, DialogKind::Folder);
    EXPECT_EQ(script.Shown()[0].caption, Text(STR_BACKUP_FOLDER_TITLE));
    EXPECT_EQ(script.Shown()[1].text, Text(STR_BACKUP_DONE) + QString::fromStdString((target / "u.bak").string()));
    // A backup leaves the shown module alone: no frame may be ended, set up or started for it.
    EXPECT_TRUE(TakeFrameLog().empty());
}

TEST_F(BackupTest, TheCommandRefusesAFolderBeforeThePicker)
{
    FillUserModules();
    TPIMForm &window = OpenU();
    // Taken after the window has opened, so files written by opening it do not count as a change
    // made by the command.
    const auto before = TreeBytes(data);
    script.AnswerPath(QString::fromStdString((data / "u" / "Note").string()));
    window.Export->trigger();  // a picker would fail the test: no driver waits for one
    EXPECT_EQ(TreeBytes(data), before);
    ASSERT_EQ(script.Shown().size(), 2u);
    // Entry 0 is the folder browser, so the refusal is the second dialog.
    EXPECT_EQ(script.Shown()[1].text,
              Text(STR_BACKUP_FOLDER_REFUSED).arg(QString::fromStdString((data / "u" / "Note" / "u.bak").string())));
}

TEST_F(BackupTest, CancellingTheBrowserOrThePickerWritesNothing)
{
    FillUserModules();
    TPIMForm &window = OpenU();
    // An empty path is the answer of a cancelled browser, so the first run ends before the picker;
    // the second gets a folder and goes on to it.
    script.AnswerPath(QString());
    window.Export->trigger();
    script.AnswerPath(QString::fromStdString(target.string()));
    DialogDriver driver;
    driver.When<TPickForm>([](TPickForm *picker) {
        // A module is ticked before Button2 is clicked, so that writing nothing is due to the
        // cancel and not to an empty choice.
        Control<QCheckBox>(picker, "CheckBox4")->setChecked(true);
        Click(picker, "Button2");
    });
    window.Export->trigger();
    EXPECT_TRUE(FolderEntries(target).empty());
    EXPECT_EQ(script.Shown().size(), 2u);  // the two browsers, no message
    EXPECT_TRUE(TakeFrameLog().empty());
}

TEST_F(BackupTest, WhileASyncRunsBothCommandsOnlySayIt)
{
    FillUserModules();
    TPIMForm &window = OpenU();
    Send(MsgSyncStarted);
    window.Export->trigger();
    window.Import->trigger();
    // One message per command and nothing else: a folder browser opened by either would raise the
    // count.
    ASSERT_EQ(script.Shown().size(), 2u);
    for (const ShownDialog &shown : script.Shown())
        EXPECT_EQ(shown.text, Text(STR_SYNC_IN_PROGRESS));
    EXPECT_TRUE(FolderEntries(target).empty());
    EXPECT_TRUE(TakeFrameLog().empty());
}

} // namespace
