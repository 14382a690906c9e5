// The PC's DeletedTable: its deleted ids, or its categories and type lists
// when a GROUP_TABLE row asks for them, checked byte for byte against blocks
// worked out by hand; the lists it writes with their defaults; and what the
// acknowledgement removes from the change log.
#include "sync/Function.h"

#include "dm/dm.h"
#include "sync/DeletedTable.h"
#include "sync/tests/SendTestSupport.h"

#include <string>

namespace {

// Each test writes a module's change log, and sometimes its list files, then asks for the
// DELETED_TABLE block through Get and may acknowledge it with SyncGetOK. The log decides the
// answer: a GROUP_TABLE row brings the lists, otherwise the deleted ids go out. The two kinds
// leave the log at different moments, the GROUP_TABLE row when its block is made and deleted rows
// at the acknowledgement. Checks then compare the block, the remaining log rows and the list files
// on disk, so the order of Get, SyncGetOK and SyncEnd matters in each test.
class SendDeletedTest : public SendTest {
protected:
    // An empty module table (the lists block needs none of its records) and
    // a change log of these rows.
    void MakeModule(int module, const Log &rows)
    {
        MakeRecords(module, {});
        MakeLog(module, rows);
    }

    Bytes ListFile(int module, const char *name) const { return ReadBytes(Module(module) / name); }
};

// A slot of a 20-byte list file: u16 number little-endian, 18-byte name.
Bytes Slot20(uint16_t number, const std::string &name)
{
    // The zero fill pads the name. A name may have at most 18 characters, since the copy below
    // does not check the slot's end.
    Bytes slot(20, 0);
    slot[0] = uint8_t(number);
    slot[1] = uint8_t(number >> 8);
    std::copy(name.begin(), name.end(), slot.begin() + 2);
    return slot;
}

// The range is not checked, so at + size must lie within bytes.
Bytes Slice(const Bytes &bytes, size_t at, size_t size)
{
    return Bytes(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + size));
}

TEST_F(SendDeletedTest, DeletedIdsBlockHasTheLayoutByteForByte)
{
    // The edited row between the deleted ones shows that ids are picked by kind and keep their log
    // order.
    MakeModule(PIM_NOTE, {{DELETED_TABLE, 5}, {EDITED_TABLE, 7}, {DELETED_TABLE, 9}, {DELETED_TABLE, 0x80000004}});
    const Sent sent = Get(PIM_NOTE, DELETED_TABLE);
    EXPECT_EQ(sent.result, 1);
    EXPECT_EQ(sent.length, 36u);
    // All numbers are big-endian. The 12-byte header holds the section count 1, the data offset 24
    // (0x18) and the total 36 (0x24). The 12-byte descriptor repeats offset 24, then gives the
    // size 12 and the count 3. Three four-byte ids follow: 24 + 3 * 4 = 36.
    EXPECT_EQ(sent.block, (Bytes{0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x24,
                                 0x00, 0x01, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x03,
                                 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x09, 0x80, 0x00, 0x00, 0x04}));
    // Nothing leaves the log before the acknowledgement.
    EXPECT_EQ(LogRows(user, PIM_NOTE),
              (Log{{DELETED_TABLE, 5}, {EDITED_TABLE, 7}, {DELETED_TABLE, 9}, {DELETED_TABLE, 0x80000004}}));
    EXPECT_EQ(IndexFiles(user), std::vector<std::string>{});
}

TEST_F(SendDeletedTest, AcknowledgedIdsLeaveThePackedLog)
{
    // The deleted rows lie behind the edited one, so the log's data file
    // keeps dead space until it is packed.
    MakeModule(PIM_NOTE, {{EDITED_TABLE, 7}, {DELETED_TABLE, 5}, {DELETED_TABLE, 9}, {DELETED_TABLE, 0x80000004}});
    ASSERT_EQ(Get(PIM_NOTE, DELETED_TABLE).result, 1);
    // The result is 1 although three rows go, so it reports success and is not a count of rows.
    EXPECT_EQ(SyncGetOK(PIM_NOTE, DELETED_TABLE), 1);
    EXPECT_EQ(SyncGetOK(PIM_NOTE, DELETED_TABLE), 0);  // acknowledged once only

    EXPECT_EQ(LogRows(user, PIM_NOTE), (Log{{EDITED_TABLE, 7}}));
    const fs::path log = Module(PIM_NOTE) / MODIFY_DM_NAME;
    DMInitial();
    DMCS *handle = DMDBOpen(log.c_str());
    ASSERT_NE(handle, nullptr);
    // No waste together with a size of exactly one row shows that the file was really packed,
    // which LogRows alone could not tell.
    EXPECT_EQ(DMGetWasteBytes(handle), 0);
    EXPECT_EQ(DMGetDATSize(handle), 16);  // one row: magic, two lengths, two numbers
    DMDBClose(handle);
    DMTerminate();
}

TEST_F(SendDeletedTest, NoDeletedRowGivesNoBlock)
{
    MakeModule(PIM_NOTE, {{EDITED_TABLE, 7}, {NEW_TABLE, 0x80000001}});
    const Sent sent = Get(PIM_NOTE, DELETED_TABLE);
    EXPECT_EQ(sent.result, 0);
    // A log that was read but holds no deleted row sets the length to 0, whereas a missing log
    // leaves the caller's length alone.
    EXPECT_EQ(sent.length, 0u);
    EXPECT_EQ(SyncGetOK(PIM_NOTE, DELETED_TABLE), 0);
    EXPECT_EQ(LogRows(user, PIM_NOTE), (Log{{EDITED_TABLE, 7}, {NEW_TABLE, 0x80000001}}));
}

TEST_F(SendDeletedTest, NoChangeLogGivesNothingAndLeavesTheLength)
{
    MakeRecords(PIM_NOTE, {});
    // Removing a file that is not there is no error for fs::remove, so the test starts without a
    // log whether or not MakeRecords made one.
    fs::remove(Module(PIM_NOTE) / MODIFY_DM_NAME);
    const Sent sent = Get(PIM_NOTE, DELETED_TABLE);
    EXPECT_EQ(sent.result, 0);
    EXPECT_EQ(sent.length, kUntouchedLength);
    EXPECT_EQ(SyncGetOK(PIM_NOTE, DELETED_TABLE), 0);
    EXPECT_FALSE(fs::exists(Module(PIM_NOTE) / MODIFY_DM_NAME));
}

TEST_F(SendDeletedTest, ExpenseListsBlockWithDefaultLists)
{
    MakeModule(PIM_MONEY, {{GROUP_TABLE, 0}, {DELETED_TABLE, 12}});
    const Sent sent = Get(PIM_MONEY, DELETED_TABLE);
    ASSERT_EQ(sent.result, 1);

    // The header and four descriptors take 12 + 4 * 12 = 60 bytes. Named entries take 20 bytes and
    // currencies 32, so the sections add 80, 80, 128 and 100 bytes, which gives 448 (0x1C0).
    const Bytes expected = DeletedTableBlock(
        PIM_MONEY, {NamedSection(2, {{36, "Other1"}, {37, "Other2"}, {38, "Other3"}, {39, "Other4"}}),
                    NamedSection(3, {{9, "Other1"}, {10, "Other2"}, {11, "Other3"}, {12, "Other4"}}),
                    CurrencySection({{33, "Country1", "", "1.0000"},
                                     {34, "Country2", "", "1.0000"},
                                     {35, "Country3", "", "1.0000"},
                                     {36, "Country4", "", "1.0000"}}),
                    NamedSection(8, {{2, "New York"}, {3, "Paris"}, {4, "Taipei"}, {5, "Singapore"}, {6, "Beijing"}})});
    EXPECT_EQ(sent.length, 448u);
    EXPECT_EQ(sent.block, expected);
    EXPECT_EQ(Slice(sent.block, 0, 12), (Bytes{0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x01, 0xC0}));
    // Sections at 60, 140, 220 and 348.
    for (auto [descriptor, offset] : {std::pair{0, 60u}, {1, 140u}, {2, 220u}, {3, 348u}})
        EXPECT_EQ(GetBE32(&sent.block[12 + 12 * descriptor + 2]), offset) << descriptor;

    // The row that asked for the lists is consumed; the deletion waits.
    EXPECT_EQ(LogRows(user, PIM_MONEY), (Log{{DELETED_TABLE, 12}}));
    // The files hold whole lists, while the block carries a few slots of each: 256, 41 and 14
    // slots of 20 bytes here, and 38 of 32 bytes for the currencies.
    EXPECT_EQ(ListFile(PIM_MONEY, GROUP_FILE_NAME).size(), 5120u);
    EXPECT_EQ(ListFile(PIM_MONEY, CUS_TYPE_FILE_NAME).size(), 820u);
    EXPECT_EQ(ListFile(PIM_MONEY, PAY_TYPE_FILE_NAME).size(), 280u);
    const Bytes currencies = ListFile(PIM_MONEY, CURRENCY_FILE_NAME);
    // This has to stop the test on a wrong size, because the slice below reads bytes 192 to 223
    // unchecked.
    ASSERT_EQ(currencies.size(), 1216u);
    Bytes britain = Slot20(6, "Britain");
    // A currency entry is a 20-byte slot followed by 12 more bytes, four and then eight, with the
    // rate as zero-padded text.
    britain.insert(britain.end(), {0x9C, 0, 0, 0, '1', '.', '4', '1', '8', '3', 0, 0});
    EXPECT_EQ(Slice(currencies, 6 * 32, 32), britain);
}

TEST_F(SendDeletedTest, AddressListsBlockCarriesCategoriesThenCustomTitles)
{
    MakeModule(PIM_ADDRESS, {{GROUP_TABLE, 0}});
    const Sent sent = Get(PIM_ADDRESS, DELETED_TABLE);
    ASSERT_EQ(sent.result, 1);
    EXPECT_EQ(sent.block, DeletedTableBlock(PIM_ADDRESS,
                                            {NamedSection(8, {{2, "Family"}, {3, "Friends"}, {4, "Office"}}),
                                             NamedSection(5, {{1, "Other1"}, {2, "Other2"}, {3, "Other3"},
                                                              {4, "Other4"}})}));
    // Two sections put the data at 12 + 2 * 12 = 36.
    EXPECT_EQ(GetBE32(&sent.block[4]), 36u);
    EXPECT_EQ(ListFile(PIM_ADDRESS, CUSTOM_TITLE_FILE_NAME).size(), 100u);
}

TEST_F(SendDeletedTest, StoredListsAreSentAsStoredAndShortOnesOverTheDefaults)
{
    MakeModule(PIM_TODO, {{GROUP_TABLE, 0}});
    // Categories 1, 2 and 7 stored; the file ends inside slot 7's name.
    Bytes groups(140, 0);
    for (const Bytes &slot : {Slot20(1, "Unfiled"), Slot20(2, "Work")})
        std::copy(slot.begin(), slot.end(), groups.begin() + 20 * slot[0]);
    const Bytes garden = Slot20(7, "Garden");
    // Six bytes are the slot number and four letters, so the file is 146 bytes long and the name
    // arrives as "Gard".
    groups.insert(groups.end(), garden.begin(), garden.begin() + 6);
    WriteBytes(Module(PIM_TODO) / GROUP_FILE_NAME, groups);

    const Sent sent = Get(PIM_TODO, DELETED_TABLE);
    ASSERT_EQ(sent.result, 1);
    // Category 1 is stored but not sent, and the zeroed slots 3 to 6 yield no entries.
    EXPECT_EQ(sent.block, DeletedTableBlock(PIM_TODO, {NamedSection(8, {{2, "Work"}, {7, "Gard"}})}));
    EXPECT_EQ(ListFile(PIM_TODO, GROUP_FILE_NAME), groups);  // read, not rewritten
}

TEST_F(SendDeletedTest, ShortTypeListKeepsTheDefaultsOfTheSlotsItLacks)
{
    MakeModule(PIM_MONEY, {{GROUP_TABLE, 0}});
    // Pay.typ holds slots 0 to 9 only, slot 9 renamed.
    Bytes pay(9 * 20, 0);
    // Slots 0 to 8 are zeros, so the file ends after slot 9 at 200 bytes. Slots 10 to 12 must then
    // come from the defaults.
    const Bytes renamed = Slot20(9, "Coupons");
    pay.insert(pay.end(), renamed.begin(), renamed.end());
    WriteBytes(Module(PIM_MONEY) / PAY_TYPE_FILE_NAME, pay);

    const Sent sent = Get(PIM_MONEY, DELETED_TABLE);
    ASSERT_EQ(sent.result, 1);
    const std::vector<DeletedTableSection> sections = ReadDeletedTable(sent.block.data(), sent.block.size());
    ASSERT_EQ(sections.size(), 4u);
    // Section 1 is the pay type list, and its four entries of 20 bytes make the 80 compared.
    EXPECT_EQ(Bytes(sections[1].entries, sections[1].entries + 80),
              NamedSection(3, {{9, "Coupons"}, {10, "Other2"}, {11, "Other3"}, {12, "Other4"}}).data);
    EXPECT_EQ(ListFile(PIM_MONEY, PAY_TYPE_FILE_NAME), pay);
}

TEST_F(SendDeletedTest, NoteTableWithoutCategoriesGetsTheDefaults)
{
    // There is no GROUP_TABLE row here, so the category file is written even when the block
    // carries ids.
    MakeModule(PIM_NOTE, {{DELETED_TABLE, 5}});
    ASSERT_EQ(Get(PIM_NOTE, DELETED_TABLE).result, 1);
    Bytes expected(5120, 0);
    for (const auto &[slot, name] : {std::pair<uint16_t, std::string>{1, "Unfiled"}, {2, "Business"},
                                     {3, "Personal"}, {255, "All"}}) {
        const Bytes bytes = Slot20(slot, name);
        std::copy(bytes.begin(), bytes.end(), expected.begin() + 20 * slot);
    }
    EXPECT_EQ(ListFile(PIM_NOTE, GROUP_FILE_NAME), expected);
}

TEST_F(SendDeletedTest, AcknowledgedListsBlockLeavesTheDeletions)
{
    MakeModule(PIM_NOTE, {{DELETED_TABLE, 5}, {GROUP_TABLE, 0}, {DELETED_TABLE, 6}});
    const Sent sent = Get(PIM_NOTE, DELETED_TABLE);
    ASSERT_EQ(sent.result, 1);
    // Of the default categories, "Unfiled" in slot 1 and "All" in slot 255 stay out of the block.
    EXPECT_EQ(sent.block, DeletedTableBlock(PIM_NOTE, {NamedSection(8, {{2, "Business"}, {3, "Personal"}})}));
    // The GROUP_TABLE row went when the block was made, so the acknowledgement finds nothing to
    // remove and must not take the unsent deletions 5 and 6.
    EXPECT_EQ(SyncGetOK(PIM_NOTE, DELETED_TABLE), 0);
    EXPECT_EQ(LogRows(user, PIM_NOTE), (Log{{DELETED_TABLE, 5}, {DELETED_TABLE, 6}}));

    // The next run sends them.
    SyncEnd();
    StartKnownRun();
    EXPECT_EQ(Get(PIM_NOTE, DELETED_TABLE).block, DeletedIdsBlock(PIM_NOTE, {5, 6}));
}

TEST_F(SendDeletedTest, DeletionLoggedAfterTheBlockSurvivesItsAcknowledgement)
{
    MakeModule(PIM_NOTE, {{DELETED_TABLE, 5}});
    ASSERT_EQ(Get(PIM_NOTE, DELETED_TABLE).block, DeletedIdsBlock(PIM_NOTE, {5}));
    // Id 6 is logged between the block and its acknowledgement. Removing every deleted row at that
    // point would lose it without the handheld ever being told.
    EXPECT_EQ(LogDeletedRecord(Module(PIM_NOTE), 6), 1);
    EXPECT_EQ(SyncGetOK(PIM_NOTE, DELETED_TABLE), 1);
    EXPECT_EQ(LogRows(user, PIM_NOTE), (Log{{DELETED_TABLE, 6}}));
}

TEST_F(SendDeletedTest, ScheduleConsumesTheListsRowAndSendsNothing)
{
    MakeModule(PIM_SCHEDULE, {{GROUP_TABLE, 0}, {DELETED_TABLE, 5}});
    const Sent sent = Get(PIM_SCHEDULE, DELETED_TABLE);
    EXPECT_EQ(sent.result, 0);
    // Unlike a log without deleted rows, this case returns 0 without setting the length.
    EXPECT_EQ(sent.length, kUntouchedLength);
    EXPECT_EQ(LogRows(user, PIM_SCHEDULE), (Log{{DELETED_TABLE, 5}}));
    EXPECT_FALSE(fs::exists(Module(PIM_SCHEDULE) / GROUP_FILE_NAME));
    // The next block carries the deletion.
    EXPECT_EQ(Get(PIM_SCHEDULE, DELETED_TABLE).block, DeletedIdsBlock(PIM_SCHEDULE, {5}));
}

TEST_F(SendDeletedTest, UnreadableListGivesFailureAndKeepsTheRow)
{
    MakeModule(PIM_NOTE, {{GROUP_TABLE, 0}});
    // The folder makes reading the list fail, even when the tests run with full file permissions.
    fs::create_directory(Module(PIM_NOTE) / GROUP_FILE_NAME);  // a folder where the file should be
    EXPECT_EQ(Get(PIM_NOTE, DELETED_TABLE).result, -1);
    // The row stays in the log after the failure, so a later call can still find the request for
    // the lists.
    EXPECT_EQ(LogRows(user, PIM_NOTE), (Log{{GROUP_TABLE, 0}}));
    EXPECT_EQ(IndexFiles(user), std::vector<std::string>{});
}

} // namespace
