// The start of a sync run: which desktop user the handheld belongs to, with
// the real user dialog answered as a person would, Sync.Inf, the full
// re-key and the run's end, on real files in a fresh data folder.
#include "sync/Function.h"

#include "sync/tests/SyncDataTestSupport.h"
#include "testsupport/FormControls.h"

#include <QListWidget>
#include <cstring>
#include <map>

namespace {

// How a test treats the user dialog. None installs no answer, Cancel closes the dialog without a
// user, and Choose picks the named user and presses OK.
enum class Dialog { None, Cancel, Choose };

// One row of the mapping table: the data folder before the start, the name the handheld sends, the
// dialog's answer, and what must hold afterwards. The two optional user lists tell "no list"
// (nullopt) from "a list without rows" (an empty vector), which lead to different starts.
struct StartCase {
    const char *what;
    std::optional<std::vector<StoredRow>> users;  // Users.dm before; nothing: no list
    std::vector<std::string> folders;             // folders in the data folder before
    std::map<std::string, std::string> lastSerial;  // folders holding a Sync.Inf, with its serial
    std::vector<std::string> synced;              // folders holding Quaylink.ini
    std::string name;                             // the handheld's user name
    Dialog dialog;
    std::string chosen;  // the user picked in the dialog
    // 1 for a new user or one picked in the dialog, 0 for a user recognised without the dialog, -1
    // for no run. It doesn't settle the re-key: a recognised user gives 0 whether or not the
    // tables are re-keyed, so `rekeyed` is a field of its own.
    int result;
    std::string folder;  // reported (empty: untouched, result -1)
    std::optional<std::vector<StoredRow>> usersAfter;
    std::string nameAfter;  // the SyncInfo's name field afterwards
    bool rekeyed;
};

// Lets the user dialog pick a user by name, or closes it without one.
void AnswerDialog(DialogDriver &driver, Dialog dialog, const std::string &chosen)
{
    // With no handler registered for TUsers, the rows that expect no dialog get no help from the
    // driver if one opens.
    if (dialog == Dialog::None)
        return;
    // Both values are captured by copy because the handler runs later, during SyncStart, when this
    // function has already returned.
    driver.When<TUsers>([dialog, chosen](TUsers *users) {
        if (dialog == Dialog::Cancel) {
            users->close();
            return;
        }
        QListWidget *list = Control<QListWidget>(users, "UserListBox");
        // The match is exact, so a user whose name merely contains the chosen one is not picked by
        // mistake.
        const QList<QListWidgetItem *> found = list->findItems(QString::fromStdString(chosen), Qt::MatchExactly);
        // A failed assertion returns from this handler only: the test goes on, and neither the
        // selection nor the OK click takes place.
        ASSERT_EQ(found.size(), 1) << chosen;
        list->setCurrentItem(found.front());
        Click(users, "OKButton");
    });
}

// Answers who the handheld belongs to from a script, and notes what the run
// asked and told.
class ScriptedChooser : public UserChooser {
public:
    // The views are copied into strings, so the notes stay valid after the run's own buffers are
    // gone.
    std::optional<ChosenUser> ChooseUser(std::string_view name, std::string_view presetFolder) override
    {
        asked.emplace_back(name, presetFolder);
        return answer;
    }
    void Tell(std::string_view text, std::string_view caption) override { told.emplace_back(text, caption); }

    // Left unset, it answers as a user who closes the dialog without choosing.
    std::optional<ChosenUser> answer;
    std::vector<std::pair<std::string, std::string>> asked;  // name, preset folder
    std::vector<std::pair<std::string, std::string>> told;   // text, caption
};

// Returns the field at its full width, NULs included, so a comparison also catches bytes of an old
// name left behind a shorter new one.
std::string NameField(const SyncInfo &info)
{
    return std::string(reinterpret_cast<const char *>(info.bytes) + SYNC_INFO_NAME_OFFSET, SYNC_INFO_NAME_SIZE);
}

// Fills text up to size with NULs, to compare with a whole fixed-width field: Padded("Ann", 5) is
// "Ann" and two NULs. The text must not be longer than size, because the subtraction is unsigned
// and would wrap.
std::string Padded(const std::string &text, std::size_t size)
{
    return text + std::string(size - text.size(), '\0');
}

// Adds to the data fixture a snapshot of the Sync.Inf files and a start whose dialog is answered.
// Start goes through the free SyncStart, so it acts on the current run, the one UserFolder and
// SendAll also refer to.
class SyncStartTest : public SyncDataTest {
protected:
    // Every Sync.Inf in the data folder, by where it lies.
    std::map<fs::path, Bytes> SyncInfFiles() const
    {
        // Path and content are both kept, so comparing two snapshots shows a file that was added,
        // removed or rewritten.
        std::map<fs::path, Bytes> files;
        for (const auto &entry : fs::recursive_directory_iterator(data))
            if (entry.path().filename() == SYNC_INFO_FILE_NAME)
                files[entry.path()] = ReadBytes(entry.path());
        return files;
    }

    // The buffer is taken by reference to an array, so a caller with one of another size doesn't
    // compile. The driver lives just as long as the call, so no answer carries over into a later
    // start.
    int Start(SyncInfo &info, char (&folder)[USER_PATH_SIZE], Dialog dialog = Dialog::None,
              const std::string &chosen = {})
    {
        DialogDriver driver;
        AnswerDialog(driver, dialog, chosen);
        return SyncStart(info.bytes, folder);
    }
};

// Runs each row against a data folder built from nothing. A listed user is accepted without the
// dialog only if the folder exists and its Sync.Inf holds this handheld's serial; an unlisted name
// gets a new folder, unless there is no list but a folder of that name.
TEST_F(SyncStartTest, UserMappingCases)
{
    // Bob's folder differs from his name, so code that mixes up the two fields gives a wrong
    // result.
    const std::vector<StoredRow> annAndBob = {{"Ann", "Ann"}, {"bob", "bob_0"}};
    // For a new user the plain name is tried first, then _0, _1 and so on: with Ann and Ann_0
    // taken, the folder is Ann_1. "abcdefghijklmnopXY" and "abcdefghijklmnopZ" are one user
    // because their first 16 bytes agree. A user picked in the dialog is re-keyed even when that
    // folder already holds this serial and a Quaylink.ini, and the picked name replaces the one in
    // the SyncInfo. A cancelled dialog empties that name.
    const StartCase cases[] = {
        {"a new user gets a row, a folder and a full re-key", std::nullopt, {}, {}, {}, "Ann", Dialog::None, "",
         1, "Ann", std::vector<StoredRow>{{"Ann", "Ann"}}, "Ann", true},
        {"characters a folder name cannot hold become _", std::vector<StoredRow>{}, {}, {}, {}, "A/B:C",
         Dialog::None, "", 1, "A_B_C", std::vector<StoredRow>{{"A/B:C", "A_B_C"}}, "A/B:C", true},
        {"so do the rest of them", std::vector<StoredRow>{}, {}, {}, {}, "a\\b*c?d\"e<f>g|h", Dialog::None, "", 1,
         "a_b_c_d_e_f_g_h", std::vector<StoredRow>{{"a\\b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"}},
         "a\\b*c?d\"e<f>g|h", true},
        {"a folder of the name taken: the first number", std::vector<StoredRow>{{"bob", "bob"}}, {"bob", "Ann"},
         {}, {}, "Ann", Dialog::None, "", 1, "Ann_0", std::vector<StoredRow>{{"bob", "bob"}, {"Ann", "Ann_0"}},
         "Ann", true},
        {"then the next", std::vector<StoredRow>{}, {"Ann", "Ann_0"}, {}, {}, "Ann", Dialog::None, "", 1, "Ann_1",
         std::vector<StoredRow>{{"Ann", "Ann_1"}}, "Ann", true},
        {"known user, same handheld, synced before", annAndBob, {"Ann", "bob_0"}, {{"Ann", kHandheldSerial}},
         {"Ann"}, "Ann", Dialog::None, "", 0, "Ann", annAndBob, "Ann", false},
        {"known user, same handheld, never synced here", annAndBob, {"Ann", "bob_0"}, {{"Ann", kHandheldSerial}},
         {}, "Ann", Dialog::None, "", 0, "Ann", annAndBob, "Ann", true},
        {"names agreeing in 16 bytes are one user", std::vector<StoredRow>{{"abcdefghijklmnopXY", "abc"}}, {"abc"},
         {{"abc", kHandheldSerial}}, {"abc"}, "abcdefghijklmnopZ", Dialog::None, "", 0, "abc",
         std::vector<StoredRow>{{"abcdefghijklmnopXY", "abc"}}, "abcdefghijklmnopZ", false},
        {"known user without Sync.Inf: the dialog", annAndBob, {"Ann", "bob_0"}, {}, {"Ann", "bob_0"}, "Ann",
         Dialog::Choose, "bob", 1, "bob_0", annAndBob, "bob", true},
        {"known user whose folder is missing: the dialog", annAndBob, {}, {}, {}, "Ann", Dialog::Choose, "Ann", 1,
         "Ann", annAndBob, "Ann", true},
        {"empty name: the dialog, even without a list", std::nullopt, {}, {}, {}, "", Dialog::Cancel, "", -1, "",
         std::vector<StoredRow>{}, "", false},
        {"empty name with users listed", annAndBob, {"Ann", "bob_0"}, {{"bob_0", kHandheldSerial}}, {"bob_0"}, "",
         Dialog::Choose, "bob", 1, "bob_0", annAndBob, "bob", true},
        {"no list but a folder named like the user: the dialog", std::nullopt, {"Ann"}, {}, {}, "Ann",
         Dialog::Cancel, "", -1, "", std::vector<StoredRow>{}, "", false},
        {"known user, another handheld: the dialog", annAndBob, {"Ann", "bob_0"}, {{"Ann", "another handheld"}},
         {"Ann"}, "Ann", Dialog::Choose, "Ann", 1, "Ann", annAndBob, "Ann", true},
        {"the dialog cancelled", annAndBob, {"Ann", "bob_0"}, {{"Ann", "another handheld"}, {"bob_0", kHandheldSerial}},
         {"Ann"}, "Ann", Dialog::Cancel, "", -1, "", annAndBob, "", false},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Files of the row before would change which user is recognised, so each row starts from
        // an empty folder.
        fs::remove_all(data);
        fs::create_directories(data);
        // Tests whether a list is given, not whether it has rows: an empty vector still makes a
        // user list.
        if (c.users)
            MakeUserList(*c.users);
        for (const std::string &folder : c.folders)
            fs::create_directory(data / folder);
        // The stored name differs from the handheld's on purpose. The user is still recognised, so
        // the serial decides, and the later comparison of Sync.Inf can hold only if the start
        // rewrote the file.
        for (const auto &[folder, serial] : c.lastSerial)
            WriteBytes(data / folder / SYNC_INFO_FILE_NAME, InfoBytes(MakeSyncInfo("older name", serial, 0x10000000)));
        // Marks the folder as synced before. Without this file even a recognised user on the same
        // handheld gets the full re-key.
        for (const std::string &folder : c.synced)
            WriteBytes(data / folder / QUAYLINK_INI_NAME, {0x00, 0x00, 0x00, 0x5F});
        // Taken after the row's files are laid out, so any difference later comes from the start
        // itself.
        const std::map<fs::path, Bytes> syncInfBefore = SyncInfFiles();

        SyncInfo info = MakeSyncInfo(c.name, kHandheldSerial);
        // The start may rewrite the name inside info, so the bytes as sent are kept for
        // comparison.
        const SyncInfo sent = info;
        char folder[USER_PATH_SIZE];
        // A known fill tells an untouched buffer from one that was cleared or given an empty name.
        std::memset(folder, 'x', sizeof folder);
        EXPECT_EQ(Start(info, folder, c.dialog, c.chosen), c.result);

        EXPECT_EQ(NameField(info), Padded(c.nameAfter, SYNC_INFO_NAME_SIZE));
        // Nothing but the name may change in the SyncInfo.
        EXPECT_TRUE(std::equal(sent.bytes, sent.bytes + SYNC_INFO_NAME_OFFSET, info.bytes));
        // Together with the check before it, this covers what lies ahead of the name and
        // everything from the serial to the end. The name itself is checked through NameField.
        EXPECT_TRUE(std::equal(sent.bytes + SYNC_INFO_SERIAL_OFFSET, std::end(sent.bytes),
                               info.bytes + SYNC_INFO_SERIAL_OFFSET));
        EXPECT_EQ(ListedUsers(), c.usersAfter);
        if (c.result < 0) {
            // Built with an explicit length, so every byte of the buffer counts and not just those
            // up to a NUL.
            EXPECT_EQ(std::string(folder, sizeof folder), std::string(sizeof folder, 'x'));
            EXPECT_EQ(SyncInfFiles(), syncInfBefore);
            EXPECT_EQ(UserFolder, std::nullopt);
            // No run began, so there is no folder to inspect and no run to end.
            continue;
        }
        // The rest of the buffer must be NULs: none of the fill may remain behind the folder name.
        EXPECT_EQ(std::string(folder, sizeof folder), Padded(c.folder, USER_PATH_SIZE));
        EXPECT_EQ(UserFolder, c.folder);
        // Compared with info as it is after the start, so the file must hold the name chosen in
        // the dialog and not the one first sent.
        EXPECT_EQ(ReadBytes(data / c.folder / SYNC_INFO_FILE_NAME), InfoBytes(info));
        if (c.rekeyed)
            ExpectRekeyedEmpty(data / c.folder);
        else
            ExpectNoTables(data / c.folder);
        // Ends the run before the next row deletes the data folder it was working in.
        EXPECT_TRUE(SyncEnd());
        EXPECT_EQ(UserFolder, std::nullopt);
    }
}

// Names from the handheld and folders from the list are outside input: none
// of them leads anywhere but into the data folder.
TEST_F(SyncStartTest, HostileNamesStayInTheDataFolder)
{
    struct HostileCase {
        const char *what;
        std::vector<StoredRow> users;
        std::string name;
        // Also the expected outcome: Cancel marks the rows that must give no run, None those that
        // must add the user.
        Dialog dialog;        // shown (and cancelled), or not at all
        std::string stored;   // the new user's folder as stored
        std::string onDisk;   // and its name on disk
    };
    // In code page 936 the second byte of a character can equal a backslash (0x5C) or a bar
    // (0x7C). Replacing byte by byte would turn "\x95\x5C\x95\x7C" into "\x95_\x95_", so the row
    // expects it unchanged. "../x" becomes ".._x", an ordinary folder name. The control-byte
    // literal is split because "\x01B" would be read as a single escape.
    const HostileCase cases[] = {
        {"dot-dot", {}, "..", Dialog::Cancel, "", ""},
        {"dot", {}, ".", Dialog::Cancel, "", ""},
        {"bytes that are not code page 936", {}, "\xFF\xFE", Dialog::Cancel, "", ""},
        {"half a character at the end", {}, "Ann\xD5", Dialog::Cancel, "", ""},
        {"a path in the name", {}, "../x", Dialog::None, ".._x", ".._x"},
        {"control bytes", {}, "A\x01" "B\x1F" "C\x7F", Dialog::None, "A_B_C_", "A_B_C_"},
        {"second bytes 0x5C and 0x7C stay in their characters", {}, "\x95\x5C\x95\x7C", Dialog::None,
         "\x95\x5C\x95\x7C", "昞晐"},
        {"one-byte characters around a two-byte one", {}, "a/\xD5\xC5:b", Dialog::None, "a_\xD5\xC5_b", "a_张_b"},
        {"a stored folder leading out", {{"Ann", "../x"}}, "Ann", Dialog::Cancel, "", ""},
        {"a stored folder that is the data folder", {{"Ann", "."}}, "Ann", Dialog::Cancel, "", ""},
    };
    const fs::path outside = data.parent_path();
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data);
        fs::create_directories(data);
        MakeUserList(c.users);
        // Both listings are taken once the user list exists, so anything new in them was made by
        // the start.
        const std::vector<std::string> outsideBefore = FolderEntries(outside);
        const std::vector<std::string> topBefore = FolderEntries(top);

        SyncInfo info = MakeSyncInfo(c.name, kHandheldSerial);
        char folder[USER_PATH_SIZE] = {};
        // In place before the start, so that a message box shown during it is noted.
        DialogScript noMessages;
        const int result = Start(info, folder, c.dialog);

        EXPECT_EQ(FolderEntries(outside), outsideBefore);
        EXPECT_EQ(FolderEntries(top), topBefore);
        EXPECT_TRUE(noMessages.Shown().empty());
        if (c.dialog == Dialog::Cancel) {
            EXPECT_EQ(result, -1);
            // Only the list's own two files may be there: a refused name leaves no folder behind.
            EXPECT_EQ(FolderEntries(data), (std::vector<std::string>{"Users.dat", "Users.dm"}));
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_STREQ(folder, c.stored.c_str());
        // The list keeps the name exactly as the handheld sent it; only the folder beside it has
        // characters replaced.
        EXPECT_EQ(ListedUsers(), (std::vector<StoredRow>{{c.name, c.stored}}));
        std::vector<std::string> entries = {c.onDisk, "Users.dat", "Users.dm"};
        // The folder can sort on either side of the list files: "A_B_C_" comes before "Users.dat",
        // while names starting with a small "a" come after "Users.dm".
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(FolderEntries(data), entries);
        ExpectRekeyedEmpty(data / c.onDisk);
    }
}

TEST_F(SyncStartTest, NoFreeFolderNameShowsTheMessageAndAddsNoOne)
{
    MakeUserList({{"bob", "bob"}});
    fs::create_directory(data / "Ann");
    // Takes Ann_0 to Ann_998, which with the plain Ann leaves none of the names the start tries.
    for (int n = 0; n <= 998; ++n)
        fs::create_directory(data / ("Ann_" + std::to_string(n)));
    const Bytes listBefore = ReadBytes(UsersDM());

    DialogScript script;
    // Queued ahead of the start, because the message appears while SyncStart is still running.
    script.Answer(MessageAnswer::Ok);
    SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial);
    char folder[USER_PATH_SIZE];
    std::memset(folder, 'x', sizeof folder);
    EXPECT_EQ(Start(info, folder), -1);

    // Stops the test when nothing was shown, since front() needs at least one entry.
    ASSERT_EQ(script.Shown().size(), 1u);
    const ShownDialog &shown = script.Shown().front();
    EXPECT_EQ(shown.text, "Zelkor Desktop had tried create files more than 999 times. Please check your disk");
    EXPECT_EQ(shown.caption, "File Create Error");
    EXPECT_EQ(shown.icon, MessageIcon::Warning);
    EXPECT_EQ(shown.buttons, MessageButtons::Ok);
    EXPECT_EQ(ReadBytes(UsersDM()), listBefore);
    // The numbers stop at 998: Ann_999 is free here, yet it must not be used.
    EXPECT_FALSE(fs::exists(data / "Ann_999"));
    EXPECT_FALSE(fs::exists(data / "Users.ndx"));
    EXPECT_EQ(std::string(folder, sizeof folder), std::string(sizeof folder, 'x'));
    EXPECT_EQ(SyncInfFiles(), (std::map<fs::path, Bytes>{}));
    EXPECT_EQ(UserFolder, std::nullopt);
}

// The damaged list must not be taken for a missing one: that would add Ann as a new user and write
// over the file. The start ends with -1 and no message.
TEST_F(SyncStartTest, DamagedUserListStartsNoRunAndWritesNothing)
{
    WriteFile(UsersDM(), std::string(108, '\x5A'));
    WriteFile(data / "Users.dat", "ZKMC");
    DialogScript noMessages;
    SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial);
    char folder[USER_PATH_SIZE] = {};
    EXPECT_EQ(Start(info, folder), -1);
    EXPECT_EQ(ReadFile(UsersDM()), std::string(108, '\x5A'));
    EXPECT_EQ(FolderEntries(data), (std::vector<std::string>{"Users.dat", "Users.dm"}));
    EXPECT_TRUE(noMessages.Shown().empty());
    EXPECT_EQ(UserFolder, std::nullopt);
}

// The chosen user's folder is a plain file: no run, and the file is left alone.
TEST_F(SyncStartTest, UserFolderThatCannotBeMadeStartsNoRun)
{
    MakeUserList({{"Ann", "Ann"}});
    WriteFile(data / "Ann", "not a folder");
    SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial);
    char folder[USER_PATH_SIZE];
    std::memset(folder, 'x', sizeof folder);
    // A plain file can't hold a Sync.Inf, so Ann isn't recognised and has to be picked. The start
    // fails only afterwards, when the folder is needed.
    EXPECT_EQ(Start(info, folder, Dialog::Choose, "Ann"), -1);
    EXPECT_EQ(ReadFile(data / "Ann"), "not a folder");
    EXPECT_EQ(std::string(folder, sizeof folder), std::string(sizeof folder, 'x'));
    EXPECT_EQ(UserFolder, std::nullopt);
}

// A re-key that fails ends the run and forgets that this folder was ever
// synced, so the next run re-keys again from the start.
TEST_F(SyncStartTest, FailedRekeyStartsNoRunAndRemovesTheLastSyncTime)
{
    MakeUserList({{"Ann", "Ann"}});
    fs::create_directories(data / "Ann" / "Note");
    // The other serial leads to the dialog, and picking Ann there asks for the full re-key that is
    // to fail.
    WriteBytes(data / "Ann" / SYNC_INFO_FILE_NAME, InfoBytes(MakeSyncInfo("Ann", "another handheld")));
    WriteBytes(data / "Ann" / QUAYLINK_INI_NAME, {0x00, 0x00, 0x00, 0x5F});
    const std::string damaged(200, '\x33');
    // The engine refuses this table, so the re-key of the notes stops and the whole start with it.
    WriteFile(data / "Ann" / "Note" / "Note.dm", damaged);
    WriteBytes(data / "Ann" / "Note" / ID_FILE_NAME, {0x07, 0x00, 0x00, 0x80, 0x01, 0x01});

    SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial);
    char folder[USER_PATH_SIZE];
    std::memset(folder, 'x', sizeof folder);
    EXPECT_EQ(Start(info, folder, Dialog::Choose, "Ann"), -1);

    // Were the file still there, a later start could take the folder as synced before and skip the
    // re-key that never finished.
    EXPECT_FALSE(fs::exists(data / "Ann" / QUAYLINK_INI_NAME));
    EXPECT_EQ(ReadFile(data / "Ann" / "Note" / "Note.dm"), damaged);
    // No Modify.dm or Modify.dat: the refused table stopped the re-key before a change log was
    // made.
    EXPECT_EQ(FolderEntries(data / "Ann" / "Note"), (std::vector<std::string>{"ID.dat", "Note.dm"}));
    EXPECT_EQ(ReadBytes(data / "Ann" / "Note" / ID_FILE_NAME), (Bytes{0x07, 0x00, 0x00, 0x80, 0x01, 0x01}));
    EXPECT_EQ(std::string(folder, sizeof folder), std::string(sizeof folder, 'x'));
    EXPECT_EQ(UserFolder, std::nullopt);
    // The to-do table is not damaged; the call returns 0 because no run is left to work in.
    EXPECT_EQ(SendAll(PIM_TODO), 0);
}

TEST_F(SyncStartTest, ShortSyncInfCountsAsMissing)
{
    MakeUserList({{"Ann", "Ann"}});
    fs::create_directory(data / "Ann");
    Bytes shortInfo = InfoBytes(MakeSyncInfo("Ann", kHandheldSerial));
    // Only the last byte is missing. Serial and Quaylink.ini fit, so the complete file would have
    // given 0 without a dialog; the length alone makes the difference.
    shortInfo.pop_back();
    WriteBytes(data / "Ann" / SYNC_INFO_FILE_NAME, shortInfo);
    WriteBytes(data / "Ann" / QUAYLINK_INI_NAME, {0x00, 0x00, 0x00, 0x5F});
    SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial);
    char folder[USER_PATH_SIZE] = {};
    EXPECT_EQ(Start(info, folder, Dialog::Cancel), -1);
    EXPECT_EQ(ReadBytes(data / "Ann" / SYNC_INFO_FILE_NAME), shortInfo);
}

// Only the first 19 bytes of a name without its NUL count.
TEST_F(SyncStartTest, NameFilledToTheEndOfItsField)
{
    // Fills the whole field and leaves no room for a NUL. The folder and the list get the name cut
    // to USER_NAME_MAX, while the field in the SyncInfo stays as sent.
    const std::string full(SYNC_INFO_NAME_SIZE, 'n');
    SyncInfo info = MakeSyncInfo(full, kHandheldSerial);
    char folder[USER_PATH_SIZE] = {};
    EXPECT_EQ(Start(info, folder), 1);
    const std::string name(USER_NAME_MAX, 'n');
    EXPECT_STREQ(folder, name.c_str());
    EXPECT_EQ(ListedUsers(), (std::vector<StoredRow>{{name, name}}));
    EXPECT_EQ(NameField(info), full);
}

// A run of its own asks its chooser, and nothing else: no window opens. The
// chooser is asked with the handheld's name and the folder found for it;
// without a chooser a handheld that needs a choice starts no run.
TEST_F(SyncStartTest, TheRunAsksItsChooserAndShowsNothing)
{
    struct ChooserCase {
        const char *what;
        std::string name;
        bool withChooser;
        std::optional<ChosenUser> answer;
        std::vector<std::pair<std::string, std::string>> asked;
        StartResult result;
        std::string folder;
        std::string nameAfter;
    };
    // Ann's Sync.Inf holds another serial, so her name is passed on with the folder found for it,
    // "Ann"; an empty name comes with an empty folder. The answer decides the rest: bob with bob_0
    // gives the folder "bob_0" and the name "bob". With no answer, or no chooser, the name field
    // is emptied.
    const ChooserCase cases[] = {
        {"another handheld of a known user", "Ann", true, ChosenUser{"bob", "bob_0"}, {{"Ann", "Ann"}},
         StartResult::Everything, "bob_0", "bob"},
        {"an empty name", "", true, ChosenUser{"Ann", "Ann"}, {{"", ""}}, StartResult::Everything, "Ann", "Ann"},
        {"no user chosen", "Ann", true, std::nullopt, {{"Ann", "Ann"}}, StartResult::NoRun, "", ""},
        {"no one to ask", "Ann", false, std::nullopt, {}, StartResult::NoRun, "", ""},
    };
    for (const ChooserCase &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data);
        fs::create_directories(data);
        MakeUserList({{"Ann", "Ann"}, {"bob", "bob_0"}});
        fs::create_directories(data / "Ann");
        fs::create_directories(data / "bob_0");
        WriteBytes(data / "Ann" / SYNC_INFO_FILE_NAME, InfoBytes(MakeSyncInfo("Ann", "another handheld")));
        DialogScript noMessages;
        // Declared before the run, which keeps a pointer to it, and therefore destroyed after it.
        ScriptedChooser chooser;
        chooser.answer = c.answer;
        SyncRun run(c.withChooser ? &chooser : nullptr);
        SyncInfo info = MakeSyncInfo(c.name, kHandheldSerial);
        char folder[USER_PATH_SIZE] = {};

        EXPECT_EQ(run.SyncStart(info.bytes, folder), c.result);

        EXPECT_EQ(chooser.asked, c.asked);
        EXPECT_TRUE(chooser.told.empty());
        EXPECT_TRUE(noMessages.Shown().empty());
        EXPECT_STREQ(folder, c.folder.c_str());
        EXPECT_EQ(NameField(info), Padded(c.nameAfter, SYNC_INFO_NAME_SIZE));
        // A start that gave no run must report no folder at all, which is not the same as an empty
        // one.
        EXPECT_EQ(run.UserFolder(), c.result == StartResult::NoRun ? std::nullopt
                                                                   : std::optional<std::string>(c.folder));
        EXPECT_EQ(UserFolder, std::nullopt);  // the current run is another run
    }
}

// The same shortage as with the message box above, but on a run of its own: the text goes to the
// chooser's Tell and no box opens.
TEST_F(SyncStartTest, NoFreeFolderNameIsToldToTheChooser)
{
    MakeUserList({});
    fs::create_directory(data / "Ann");
    for (int n = 0; n <= 998; ++n)
        fs::create_directory(data / ("Ann_" + std::to_string(n)));
    DialogScript noMessages;
    ScriptedChooser chooser;
    SyncRun run(&chooser);
    SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial);
    char folder[USER_PATH_SIZE] = {};
    EXPECT_EQ(run.SyncStart(info.bytes, folder), StartResult::NoRun);
    EXPECT_EQ(chooser.told, (std::vector<std::pair<std::string, std::string>>{
                                {"Zelkor Desktop had tried create files more than 999 times. Please check your disk",
                                 "File Create Error"}}));
    // Running out of names is only reported; the user is not asked to pick someone else instead.
    EXPECT_TRUE(chooser.asked.empty());
    EXPECT_TRUE(noMessages.Shown().empty());
}

// Two runs share nothing: each keeps its user folder and its block, and
// one ending leaves the other as it was.
TEST_F(SyncStartTest, RunsKeepTheirOwnState)
{
    MakeUserList({{"Ann", "Ann"}});
    fs::create_directory(data / "Ann");
    // A matching serial and a Quaylink.ini let Ann start with changes only. Bob is unknown and
    // gets a new folder and the full re-key, so the two runs differ from the outset.
    WriteBytes(data / "Ann" / SYNC_INFO_FILE_NAME, InfoBytes(MakeSyncInfo("Ann", kHandheldSerial)));
    WriteBytes(data / "Ann" / QUAYLINK_INI_NAME, {0x00, 0x00, 0x00, 0x5F});
    ScriptedChooser chooser;
    SyncRun ann(&chooser);
    SyncRun bob(&chooser);
    SyncInfo annInfo = MakeSyncInfo("Ann", kHandheldSerial);
    SyncInfo bobInfo = MakeSyncInfo("Bob", "Bob's handheld");
    char folder[USER_PATH_SIZE] = {};
    ASSERT_EQ(ann.SyncStart(annInfo.bytes, folder), StartResult::ChangesOnly);
    ASSERT_EQ(bob.SyncStart(bobInfo.bytes, folder), StartResult::Everything);

    const Bytes note = RecordImage().Number32(0x20).Text("Ann's").Number16(1).bytes();
    // Leaves a block held in Ann's run, so that there is something to lose when Bob's run ends
    // next.
    EXPECT_EQ(ann.SyncSetToPC(uint32_t(note.size()), note.data(), PIM_NOTE, EDITED_TABLE), CallResult::Done);
    bob.SyncEnd();

    EXPECT_EQ(ann.UserFolder(), "Ann");
    EXPECT_EQ(ann.Block(), note);
    EXPECT_EQ(bob.UserFolder(), std::nullopt);
    // Ann's turn still finishes after Bob's end, and her note is then in her own table: id 0x20
    // with the group 1 given in the record.
    EXPECT_EQ(ann.EndTurn(), CallResult::Done);
    EXPECT_EQ(TableRows(data / "Ann", PIM_NOTE), (std::vector<TableRow>{{0x20, 1}}));
    // Bob's table is there but empty: it comes from his re-key, and nothing of Ann's block got
    // into it.
    EXPECT_EQ(TableRows(data / "Bob", PIM_NOTE), std::vector<TableRow>{});
    EXPECT_TRUE(chooser.asked.empty());
}

} // namespace
