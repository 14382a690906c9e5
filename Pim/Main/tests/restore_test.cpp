// Restore: the restored table's records get fresh PC ids and categories
// that exist, the change log says delete the old records and add the new
// ones, and a backup that cannot be restored whole leaves the user's data
// as it was; the File menu's command around it.
#include "Pim/Main/Backup.h"

#include "Pim/Data/PIMIDCounter.h"
#include "Pim/Frame/PIMModifyLock.h"
#include "Pim/Main/Pickd.h"
#include "Pim/Main/tests/BackupTables.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FormControls.h"

#include <QAction>
#include <QCheckBox>

namespace fs = std::filesystem;

namespace {

using Rows = std::vector<ModifyEntry>;
using Notes = std::vector<NoteRow>;
using Log = std::vector<std::string>;

// These are the picker's bits, one less than the number of the box: CheckBox4 is bit 3, a mask of
// 8. They are not the module numbers of the frame log, where the notes are module 1.
constexpr int kNoteBit = 3;
constexpr int kTodoBit = 5;

// Works on the note folder of user u and on a backup folder beside it. Some tests go through the
// File menu and so cover messages, lock and reload as well; others call the restore functions
// directly to see the mask or the return value.
class RestoreTest : public BackupFixture {
protected:
    // The user's notes: ids 5 and 0x80000003, 5 logged as edited, the
    // counter at 0x80000003, categories 1 and 2.
    void FillUserNotes()
    {
        // Each row is an id and a category. Id 5 is logged already and 0x80000003 is not, so a
        // restore has to change one log row and add another.
        WriteNoteTable(notes, {{5, 1}, {0x80000003, 2}});
        StoreLogRows(notes, {{EDITED_TABLE, 5}});
        // The counter is little-endian, so the first four bytes read 0x80000003. Two more bytes
        // follow it, which a restore does not keep.
        WriteBytes(notes / "ID.dat", {0x03, 0x00, 0x00, 0x80, 0x01, 0x01});
        WriteGroups(notes / "Group.grp", {1, 2});
    }

    // A backup of two notes, with an ID.dat and a Group.grp that must not be taken.
    void FillBackupNotes()
    {
        // Category 7 exists in the backup's groups but not in the user's, so the first note must
        // fall back to category 1, while category 2 is known to both and stays.
        WriteNoteTable(backup / "Note", {{7, 7}, {0x80000001, 2}});
        // This counter reads 0x8000FFFF. Were it taken over, fresh ids would start at 0x80010000
        // and the id checks would fail.
        WriteBytes(backup / "Note" / "ID.dat", {0xFF, 0xFF, 0x00, 0x80, 0x00, 0x00});
        WriteGroups(backup / "Note" / "Group.grp", {1, 2, 3, 4, 5, 6, 7});
    }

    // Restore From... on the window: folder chosen, then the picker's boxes ticked and OK.
    void RestoreThroughMenu(const fs::path &folder, std::vector<const char *> boxes)
    {
        // The answer for the folder browser is queued before the command runs, because the browser
        // comes up before the picker does.
        script.AnswerPath(QString::fromStdString(folder.string()));
        DialogDriver driver;
        driver.When<TPickForm>([this, boxes](TPickForm *picker) {
            // The lock can only be seen from inside the command, so its state is noted while the
            // picker is open and checked by the test afterwards.
            lockedWhilePicking = IsPIMModifyLockHeld();
            for (const char *box : boxes)
                Control<QCheckBox>(picker, box)->setChecked(true);
            Click(picker, "Button1");
        });
        form->Import->trigger();
    }

    // A change log of that many edited rows in the user's notes.
    void FillLog(int rows)
    {
        DMSession log;
        ASSERT_EQ(log.Open(notes / "Modify.dm", {}, ModifyTableField), DMOpenResult::Opened);
        // Ids from 100000 up match none of the notes in these tests, so logging a note needs a row
        // of its own and cannot reuse one of these.
        for (int row = 0; row < rows; ++row)
            ASSERT_TRUE(AppendModifyEntry(log.Handle(), EDITED_TABLE, 100000u + uint32_t(row)));
    }

    QString NotRestored(PIMStringId module)
    {
        return Text(STR_RESTORE_FAILED_BEFORE) + " " + Text(module) + " " + Text(STR_RESTORE_FAILED_AFTER) + " !!";
    }

    // The backup folder's name ends in .bak, without which the menu command refuses it.
    const fs::path notes = data / "u" / "Note";
    const fs::path backup = folders / "T" / "u.bak";
    bool lockedWhilePicking = false;
};

TEST_F(RestoreTest, OldRecordsAreLoggedDeletedAndRestoredOnesGetFreshIdsAndCategories)
{
    FillUserNotes();
    FillBackupNotes();
    const std::string groups = ReadFile(notes / "Group.grp");
    OpenU();
    // The current folder is moved away from the data folder first, so that the check near the end
    // shows the command setting it.
    fs::current_path(folders.path());
    RestoreThroughMenu(backup, {"CheckBox4"});

    EXPECT_TRUE(lockedWhilePicking);
    // The counter stood at 0x80000003, so the two restored notes get the next two ids, and their
    // backup ids 7 and 0x80000001 are dropped.
    EXPECT_EQ(ReadNoteTable(notes), (Notes{{0x80000004, 1}, {0x80000005, 2}}));
    // The edited row of note 5 turns into a deletion in place, the unlogged note gets a deletion
    // after it, and the additions come last. The deletions name the old ids, so they have to be
    // logged before the old table is replaced.
    EXPECT_EQ(ReadLogRows(notes), (Rows{{DELETED_TABLE, 5},
                                           {DELETED_TABLE, 0x80000003},
                                           {NEW_TABLE, 0x80000004},
                                           {NEW_TABLE, 0x80000005}}));
    // The counter ends on the last id given out, 0x80000005, and the file is now four bytes long.
    EXPECT_EQ(ReadBytes(notes / "ID.dat"), (std::vector<uint8_t>{0x05, 0x00, 0x00, 0x80}));
    EXPECT_EQ(ReadFile(notes / "Group.grp"), groups);
    // No copy, index or log index is left behind.
    EXPECT_EQ(FolderEntries(notes),
              (std::vector<std::string>{"Group.grp", "ID.dat", "Modify.dat", "Modify.dm", "Note.dat", "Note.dm"}));
    // Two entries: the folder browser and the closing message. The picker is a form of its own and
    // is not among them.
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[0].caption, Text(STR_RESTORE_FOLDER_TITLE));
    EXPECT_EQ(script.Shown()[1].text, Text(STR_RESTORE_DONE));
    EXPECT_EQ(script.Shown()[1].caption, Text(STR_BACKUP_RESTORE_CAPTION));
    EXPECT_EQ(fs::current_path(), fs::canonical(data));
    // The module is read afresh once the lock is gone.
    EXPECT_EQ(TakeFrameLog(), (Log{"End 1", SetUpLine(PIM_NOTE, "u"), "Start 1"}));
}

TEST_F(RestoreTest, IntoAFolderWithoutTableOrLogTheIdsAreKept)
{
    FillBackupNotes();
    // The mask goes both ways: it names the modules to restore, and on return it holds those that
    // could not be restored.
    unsigned mask = 1u << kNoteBit;
    RestoreModules(nullptr, backup, user, mask);
    EXPECT_EQ(mask, 0u);
    // With no old records there is nothing the restored ids could clash with, so even 7, without
    // the high bit, stays. Its category still becomes 1, because the default groups that stand in
    // for the missing Group.grp have no slot 7.
    EXPECT_EQ(ReadNoteTable(notes), (Notes{{7, 1}, {0x80000001, 2}}));
    EXPECT_EQ(ReadLogRows(notes), (Rows{{NEW_TABLE, 7}, {NEW_TABLE, 0x80000001}}));
    // No fresh id was given out, so no counter is written.
    EXPECT_FALSE(fs::exists(notes / "ID.dat"));
    EXPECT_TRUE(script.Shown().empty());
}

TEST_F(RestoreTest, FreshIdsStartAfterTheCounterOrAt0x80000002WithoutOne)
{
    struct Case {
        // The counter holds the last id used, so 0x80000020 leads to 0x80000021 and 0x80000022. A
        // file too short to hold one, here two bytes, counts as none, and the ids then start at
        // 0x80000002.
        std::vector<uint8_t> counter;  // empty: no ID.dat
        Notes restored;
        std::vector<uint8_t> after;
    } cases[] = {
        {{}, {{0x80000002, 1}, {0x80000003, 2}}, {0x03, 0x00, 0x00, 0x80}},
        {{0x10, 0x00}, {{0x80000002, 1}, {0x80000003, 2}}, {0x03, 0x00, 0x00, 0x80}},
        {{0x00, 0x00, 0x00, 0x80}, {{0x80000001, 1}, {0x80000002, 2}}, {0x02, 0x00, 0x00, 0x80}},
        {{0x20, 0x00, 0x00, 0x80, 0x01, 0x01}, {{0x80000021, 1}, {0x80000022, 2}}, {0x22, 0x00, 0x00, 0x80}},
    };
    FillBackupNotes();
    for (const Case &c : cases) {
        fs::remove_all(notes);
        // The old note and the log have to be there, since a restore into a folder without them
        // keeps the backup's ids and never asks the counter.
        WriteNoteTable(notes, {{9, 1}});
        StoreLogRows(notes, {});
        WriteGroups(notes / "Group.grp", {1, 2});
        if (!c.counter.empty())
            WriteBytes(notes / "ID.dat", c.counter);
        EXPECT_TRUE(RestoreModuleFolder(backup / "Note", notes, kNoteBit));
        EXPECT_EQ(ReadNoteTable(notes), c.restored);
        EXPECT_EQ(ReadBytes(notes / "ID.dat"), c.after);
        EXPECT_EQ(ReadLogRows(notes), (Rows{{DELETED_TABLE, 9},
                                               {NEW_TABLE, c.restored[0].id},
                                               {NEW_TABLE, c.restored[1].id}}));
    }
}

TEST_F(RestoreTest, ARowOfAnOldRecordBecomesADeletionWhateverItSaid)
{
    WriteNoteTable(notes, {{0x80000001, 1}, {0x80000002, 1}, {12, 1}});
    StoreLogRows(notes, {{NEW_TABLE, 0x80000001}, {EDITED_TABLE, 12}, {DELETED_TABLE, 40}});
    EXPECT_TRUE(LogWholeTable(notes, DELETED_TABLE));
    // Rows keep their places: the new and the edited one become deletions, and 40, which is not in
    // the table, stays as it was. Only 0x80000002 had no row, so its deletion is added at the end.
    EXPECT_EQ(ReadLogRows(notes), (Rows{{DELETED_TABLE, 0x80000001},
                                           {DELETED_TABLE, 12},
                                           {DELETED_TABLE, 40},
                                           {DELETED_TABLE, 0x80000002}}));
    // Logging deletions leaves the table alone; logging its records as new, as in the next test,
    // gives them fresh ids.
    EXPECT_EQ(ReadNoteTable(notes), (Notes{{0x80000001, 1}, {0x80000002, 1}, {12, 1}}));
}

TEST_F(RestoreTest, TheCounterIsAheadOfTheTableWhenTheLogFillsUpHalfWay)
{
    // A change log one row short of the engine's limit takes one more row:
    // the second record's cannot be written and the work stops there.
    WriteNoteTable(notes, {{1, 1}, {2, 1}});
    // 0xFFFE rows are 65534 and the limit is 65535, so the first note takes the last free row and
    // the second finds none.
    FillLog(0xFFFE);
    EXPECT_FALSE(LogWholeTable(notes, NEW_TABLE));
    PIMIDCounter counter;
    ASSERT_EQ(ReadIDCounter(notes / "ID.dat", counter), SettingsRead::Whole);
    // Notes with the high bit set carry ids from the counter. None may lie above it even after the
    // work broke off, or the next new note could get an id already in use.
    for (const NoteRow &row : ReadNoteTable(notes)) {
        if (row.id & 0x80000000u) {
            EXPECT_GE(counter.dwLastID, row.id);
        }
    }
    EXPECT_EQ(ReadNoteTable(notes)[0].id, 0x80000002u);
}

TEST_F(RestoreTest, ARestoreTheChangeLogCouldNotTakeWholeIsNotBegun)
{
    // Two old and two restored records need four rows; the log has room for three.
    WriteNoteTable(notes, {{1, 1}, {2, 1}});
    // 0xFFFC rows are 65532, which leaves three of 65535. Two deletions and two additions do not
    // fit, and this has to be found out before the first row is written.
    FillLog(0xFFFC);
    FillBackupNotes();
    const auto before = TreeBytes(notes);
    EXPECT_FALSE(RestoreModuleFolder(backup / "Note", notes, kNoteBit));
    EXPECT_EQ(TreeBytes(notes), before);
}

TEST_F(RestoreTest, ABackupModuleWithoutItsTableRestoresAndLogsNothing)
{
    FillUserNotes();
    fs::create_directories(backup / "Note");
    // Loose files without Note.dm count as a module with nothing to restore. That is no failure,
    // so the command still reports that it is done.
    WriteFile(backup / "Note" / "Note.dat", "records without their table");
    WriteFile(backup / "Note" / "ID.dat", "decoy");
    const auto before = TreeBytes(notes);
    OpenU();
    RestoreThroughMenu(backup, {"CheckBox4"});
    EXPECT_EQ(TreeBytes(notes), before);
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[1].text, Text(STR_RESTORE_DONE));

    // A table that is only a link is not taken either.
    WriteFile(folders / "elsewhere.dm", ReadFile(notes / "Note.dm"));
    // The link leads to a copy of the user's own good table, so it is not refused for its content;
    // it is treated as if no table were there.
    fs::create_symlink(folders / "elsewhere.dm", backup / "Note" / "Note.dm");
    RestoreThroughMenu(backup, {"CheckBox4"});
    EXPECT_EQ(TreeBytes(notes), before);
    EXPECT_EQ(script.Shown().back().text, Text(STR_RESTORE_DONE));
}

TEST_F(RestoreTest, ATableThatCannotBeRestoredWholeIsToldAndChangesNothing)
{
    FillUserNotes();
    const auto before = TreeBytes(notes);
    struct Case {
        const char *what;
        std::function<void()> make;
    } cases[] = {
        {"no data file", [this] { WriteFile(backup / "Note" / "Note.dm", ReadFile(notes / "Note.dm")); }},
        {"a damaged table",
         [this] {
             WriteFile(backup / "Note" / "Note.dm", "not a table at all");
             WriteFile(backup / "Note" / "Note.dat", ReadFile(notes / "Note.dat"));
         }},
    };
    OpenU();
    for (const Case &c : cases) {
        fs::remove_all(backup);
        fs::create_directories(backup / "Note");
        c.make();
        // The window stays open over both cases and the messages add up, so each round counts from
        // here: one for the browser and one for the error.
        const size_t shown = script.Shown().size();
        RestoreThroughMenu(backup, {"CheckBox4"});
        EXPECT_EQ(TreeBytes(notes), before) << c.what;
        ASSERT_EQ(script.Shown().size(), shown + 2) << c.what;
        EXPECT_EQ(script.Shown().back().text, NotRestored(STR_MODULE_NOTE)) << c.what;
        EXPECT_EQ(script.Shown().back().caption, Text(STR_ERROR_CAPTION)) << c.what;
    }
}

TEST_F(RestoreTest, AMissingModuleIsToldAndTheOthersAreStillRestored)
{
    FillBackupNotes();
    unsigned mask = (1u << kNoteBit) | (1u << kTodoBit);
    RestoreModules(nullptr, backup, user, mask);
    // The backup has no folder at all for bit 5, so that bit stays set and its module is named in
    // the message. Bit 3 is cleared because the notes went through.
    EXPECT_EQ(mask, 1u << kTodoBit);
    EXPECT_EQ(ReadNoteTable(notes).size(), 2u);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, NotRestored(STR_MODULE_TODO));
}

TEST_F(RestoreTest, CategoriesWithoutANamedSlotBecomeOneAndAMissingTableIsTheDefault)
{
    // Ids 0, 4 and 300 name no slot of the default table and become 1. 255 is named there and
    // stays, so a high number alone is no reason to change it.
    WriteNoteTable(notes, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 255}, {7, 300}});
    EXPECT_TRUE(RepairGroupIds(notes, kNoteBit));
    // The note default names slots 1 to 3 and 255.
    EXPECT_EQ(ReadNoteTable(notes), (Notes{{1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 1}, {6, 255}, {7, 1}}));
    // The table the repair relied on was missing, so the default one is written out too, and the
    // repaired categories have their names on disk.
    PIMGroupTable written;
    ASSERT_EQ(ReadGroupTable(notes / "Group.grp", written), SettingsRead::Whole);
    EXPECT_EQ(GroupSlotName(written, 1), strings.GetText(STR_CATEGORY_UNFILED));
    EXPECT_EQ(GroupSlotName(written, 255), strings.GetText(STR_CATEGORY_ALL));

    struct Case {
        unsigned id;
        // Slot 255 counts as unused here because this file does not name it, though the default
        // table does. 256 lies past the last slot, and 0 is never a used one.
        bool used;
    } cases[] = {{0, false}, {1, true}, {2, true}, {4, false}, {200, true}, {255, false}, {256, false}};
    const fs::path file = folders / "Group.grp";
    WriteGroups(file, {1, 2, 200});
    for (const Case &c : cases)
        EXPECT_EQ(GroupSlotUsed(c.id, file, kNoteBit), c.used) << c.id;
}

TEST_F(RestoreTest, AFolderWithoutBakIsRefusedAndTheModuleReloaded)
{
    FillUserNotes();
    const auto before = TreeBytes(notes);
    // The folder exists, so only its name without .bak can be the ground for refusal. No picker
    // comes up, yet the module is ended and started again as after a restore.
    fs::create_directories(folders / "T" / "u");
    OpenU();
    script.AnswerPath(QString::fromStdString((folders / "T" / "u").string()));
    form->Import->trigger();
    EXPECT_EQ(TreeBytes(notes), before);
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[1].text, Text(STR_NOT_BACKUP_FOLDER));
    EXPECT_EQ(script.Shown()[1].caption, Text(STR_NOT_BACKUP_FOLDER_CAPTION));
    EXPECT_EQ(script.Shown()[1].icon, MessageIcon::Error);
    EXPECT_EQ(TakeFrameLog(), (Log{"End 1", SetUpLine(PIM_NOTE, "u"), "Start 1"}));
}

TEST_F(RestoreTest, CancellingTheBrowserDoesNothingNotEvenAReload)
{
    FillUserNotes();
    OpenU();
    // An empty path is the browser's cancel. One entry, the browser itself, is all that is shown,
    // and the frame log stays empty because the module was never ended.
    script.AnswerPath(QString());
    form->Import->trigger();
    EXPECT_EQ(script.Shown().size(), 1u);
    EXPECT_TRUE(TakeFrameLog().empty());
    EXPECT_FALSE(IsPIMModifyLockHeld());
}

} // namespace
