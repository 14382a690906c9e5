// The type lists and categories of the handheld's DeletedTable: the files
// they rewrite, byte for byte, and the records a changed category moves.
#include "sync/Function.h"

#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Data/TypeLists.h"
#include "platform/byteorder.h"
#include "sync/tests/ApplyTestSupport.h"

#include <cstring>

namespace {

// A list slot as stored: little-endian number, then the text NUL-padded.
Bytes Slot(uint16_t number, std::string_view name, size_t size = 20)
{
    Bytes slot(size, 0);
    PutLE16(slot.data(), number);
    // The slot starts zeroed, so a shorter name is padded by what is left. A name of 18 bytes
    // would fill a 20-byte slot without a NUL, which is why the expected slot of an over-long name
    // is built from its first 17 bytes.
    std::memcpy(slot.data() + 2, name.data(), std::min(name.size(), size - 2));
    return slot;
}

// The file must hold at least (slot + 1) * size bytes, as nothing here checks it; tests assert the
// file's size before they call this.
Bytes SlotOf(const Bytes &file, size_t slot, size_t size = 20)
{
    return Bytes(file.begin() + long(slot * size), file.begin() + long((slot + 1) * size));
}

// Builds the expected file slot by slot instead of copying the structures from memory, so the
// numbers are little-endian whatever the host's order.
Bytes ListBytes(const std::vector<TypeListSlot> &list)
{
    Bytes bytes;
    for (const TypeListSlot &slot : list) {
        const Bytes one = Slot(slot.wNumber, FieldText(slot.szName, TYPE_NAME_SIZE));
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// The same for a category table, one 20-byte slot after another; a slot's place in the file is its
// category id.
Bytes GroupBytes(const PIMGroupTable &table)
{
    Bytes bytes;
    for (const PIMGroupSlot &slot : table.slot) {
        const Bytes one = Slot(slot.wID, FieldText(slot.szName, GROUP_NAME_SIZE));
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

Bytes SyncGroups(int module)
{
    // Zeroed first, so that slots the defaults leave alone compare as free ones.
    PIMGroupTable table{};
    MakeSyncDefaultGroups(module, table);
    return GroupBytes(table);
}

// The place follows from the replacement's own length: 20 bytes for slot 37 land at 740. It must
// therefore be one whole slot. The file is passed by value, so the list a case starts from stays
// as it was.
Bytes Replaced(Bytes file, size_t slot, const Bytes &bytes)
{
    std::copy(bytes.begin(), bytes.end(), file.begin() + long(slot * bytes.size()));
    return file;
}

class ApplyListsTest : public ApplyTest {
protected:
    Bytes CusTypes() const { return ReadBytes(Module(PIM_MONEY) / CUS_TYPE_FILE_NAME); }
};

TEST_F(ApplyListsTest, ExpenseTypeTakenIntoCusTyp)
{
    const Bytes defaults = ListBytes(SyncDefaultCusTypes());
    // 41 slots of 20 bytes, numbered 0 to 40.
    ASSERT_EQ(defaults.size(), 820u);
    const Bytes taxes = DeletedTableBlock(PIM_MONEY, {NamedSection(2, {{37, "Taxes"}})});
    // An entry of the user's own, to show that taking "Taxes" into slot 37 keeps what the file
    // already held.
    Bytes mine = Replaced(defaults, 5, Slot(5, "Shoes"));

    struct ListCase {
        const char *name;
        Bytes before;  // empty: missing
        Bytes after;
    };
    // The last case ends 5 bytes into slot 39 (39 * 20 = 780), so the number and "Oth" survive,
    // the rest of that slot is zero, and slot 40 comes from the defaults.
    const ListCase cases[] = {
        {"missing", {}, Replaced(defaults, 37, Slot(37, "Taxes"))},
        {"present", mine, Replaced(mine, 37, Slot(37, "Taxes"))},
        // The desktop writes 40 slots: slot 40 comes from the defaults.
        {"as the desktop writes it", Bytes(mine.begin(), mine.begin() + 800), Replaced(mine, 37, Slot(37, "Taxes"))},
        // A slot cut off by the end of the file is kept as far as it goes.
        {"cut inside slot 39", Bytes(mine.begin(), mine.begin() + 785),
         Replaced(Replaced(mine, 37, Slot(37, "Taxes")), 39, Bytes{39, 0, 'O', 't', 'h', 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0})},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the list written for one case would be the starting file of the next, and
        // "missing" would hold for the first case alone.
        fs::remove_all(Module(PIM_MONEY));
        MakeRecords(PIM_MONEY, {});
        if (!c.before.empty())
            WriteBytes(Module(PIM_MONEY) / CUS_TYPE_FILE_NAME, c.before);

        EXPECT_EQ(Apply(PIM_MONEY, DELETED_TABLE, taxes), 1);

        const Bytes after = CusTypes();
        EXPECT_EQ(after, c.after);
        ASSERT_EQ(after.size(), 820u);
        // Slot 37 begins at 37 * 20 = 740. The literal offsets check the place without the
        // arithmetic the helpers share.
        EXPECT_EQ(Bytes(after.begin() + 740, after.begin() + 760), Slot(37, "Taxes"));
        EXPECT_EQ(SlotOf(after, 0), Bytes(20, 0));
        EXPECT_EQ(SlotOf(after, 36), Slot(36, "Other1"));
        EXPECT_EQ(SlotOf(after, 40), Slot(40, "-Type-"));
        EXPECT_EQ(IndexFiles(user), std::vector<std::string>{});
    }
}

// Payment types, currencies and custom titles; slots outside a list are
// skipped; every text is stored NUL-terminated, cut between characters,
// and a currency symbol's code page 437 byte stays.
TEST_F(ApplyListsTest, EveryListAndItsTexts)
{
    MakeRecords(PIM_MONEY, {});
    MakeRecords(PIM_ADDRESS, {});
    // One byte more than fits: a 20-byte slot has 2 for the number and 1 for the NUL, which leaves
    // 17 for the text.
    const std::string eighteen = "ABCDEFGHIJKLMNOPQR";
    const std::string cutInCharacter = "ABCDEFGHIJKLMNOP\xd6\xd0";  // 16 bytes and a two-byte character
    // Numbers 14 and 38 lie just outside their lists. The name in currency 34 would be cut at 17
    // bytes, in the middle of its last character, so 16 are kept.
    const Bytes money = DeletedTableBlock(
        PIM_MONEY, {NamedSection(3, {{9, "Bank"}, {14, "Beyond"}, {12, eighteen}}),
                    CurrencySection({{33, "Utopia", "\x9c", "2.5000"}, {34, cutInCharacter, "ABCD", "12345678"},
                                     {38, "Beyond", "B", "1"}})});
    const Bytes address =
        DeletedTableBlock(PIM_ADDRESS, {NamedSection(5, {{1, "Birthday"}, {4, "Spouse"}, {5, "Beyond"}})});

    EXPECT_EQ(Apply(PIM_MONEY, DELETED_TABLE, money), 1);
    EXPECT_EQ(Apply(PIM_ADDRESS, DELETED_TABLE, address), 1);

    // No list file exists beforehand, so the expected one is the defaults with the accepted
    // entries put in.
    Bytes pay = ListBytes(SyncDefaultPayTypes());
    pay = Replaced(pay, 9, Slot(9, "Bank"));
    pay = Replaced(pay, 12, Slot(12, eighteen.substr(0, 17)));
    EXPECT_EQ(ReadBytes(Module(PIM_MONEY) / PAY_TYPE_FILE_NAME), pay);

    const Bytes currencies = ReadBytes(Module(PIM_MONEY) / CURRENCY_FILE_NAME);
    // 38 slots of 32 bytes, numbers 0 to 37.
    ASSERT_EQ(currencies.size(), 1216u);
    Bytes utopia = Slot(33, "Utopia", 32);
    // A currency slot holds the name from byte 2, the symbol from 20 and the rate from 24.
    utopia[20] = 0x9c;
    std::memcpy(&utopia[24], "2.5000", 6);
    EXPECT_EQ(SlotOf(currencies, 33, 32), utopia);
    Bytes cut = Slot(34, "ABCDEFGHIJKLMNOP", 32);
    // The symbol keeps 3 bytes and the rate 7, so that a NUL still ends both fields of 4 and 8
    // bytes.
    std::memcpy(&cut[20], "ABC", 3);
    std::memcpy(&cut[24], "1234567", 7);
    EXPECT_EQ(SlotOf(currencies, 34, 32), cut);
    // The last slot sits right before the skipped number 38 and must keep its default.
    EXPECT_EQ(SlotOf(currencies, 37, 32), Slot(37, "None", 32));

    Bytes titles = ListBytes(DefaultCustomTitles());
    titles = Replaced(titles, 1, Slot(1, "Birthday"));
    titles = Replaced(titles, 4, Slot(4, "Spouse"));
    EXPECT_EQ(ReadBytes(Module(PIM_ADDRESS) / CUSTOM_TITLE_FILE_NAME), titles);
    EXPECT_FALSE(fs::exists(Module(PIM_MONEY) / CUS_TYPE_FILE_NAME));  // no section of its kind
    EXPECT_FALSE(fs::exists(Module(PIM_MONEY) / GROUP_FILE_NAME));
}

// A list reaches only the table whose folder the desktop reads it from.
TEST_F(ApplyListsTest, ListOfAnotherTableIsLeftOut)
{
    MakeRecords(PIM_NOTE, {});
    const Bytes block = DeletedTableBlock(PIM_NOTE, {NamedSection(2, {{37, "Taxes"}}), NamedSection(5, {{1, "X"}})});

    EXPECT_EQ(Apply(PIM_NOTE, DELETED_TABLE, block), 1);

    EndTableTurn();  // the folder as the table's turn leaves it
    // A list written here by mistake would appear as a fifth name.
    EXPECT_EQ(FolderEntries(Module(PIM_NOTE)),
              (std::vector<std::string>{"Modify.dat", "Modify.dm", "Note.dat", "Note.dm"}));
}

TEST_F(ApplyListsTest, EmptyExpenseTypeSectionWritesTheDefaults)
{
    MakeRecords(PIM_MONEY, {});
    // A section with no entries still counts as a section of its kind, so the file is written;
    // with no such section at all it would not be.
    EXPECT_EQ(Apply(PIM_MONEY, DELETED_TABLE, DeletedTableBlock(PIM_MONEY, {{2, 0, {}}})), 1);
    EXPECT_EQ(CusTypes(), ListBytes(SyncDefaultCusTypes()));
}

struct CategoryCase {
    const char *name;
    int module;
    Bytes groupFile;                 // empty: missing
    std::vector<HandheldSection> sections;
    // In the order the test stores the records, whose categories start as 2, 3, 2, 1, 0.
    std::vector<uint16_t> groups;    // the records' categories afterwards
    Bytes groupFileAfter;
};

TEST_F(ApplyListsTest, CategoriesRewriteGroupGrpAndMoveRecords)
{
    const Bytes todo = SyncGroups(PIM_TODO);  // 1 Unfiled, 2 Personal, 3 Business, 255 All
    // The new name at bytes 42 to 59; every other slot, 255 too, as it was.
    const Bytes renamed = Replaced(todo, 2, Slot(2, "Private"));
    PIMGroupTable starting{};
    MakeSyncStartingGroups(starting);
    const Bytes unfiledAndAll = GroupBytes(starting);
    // Names categories 2 and 3 just as the to-do defaults do, so it changes nothing when those are
    // in the file.
    const HandheldSection same = NamedSection(8, {{2, "Personal"}, {3, "Business"}});

    // A renamed or dropped category sends its records to 1, and an added one sends those of
    // category 0 there. In the last case the first section renames 2 and drops 3, giving 1, 1, 1,
    // 1, 0; the second names 2 anew and adds 3, so the 0 becomes 1 while the file ends as it
    // began.
    const CategoryCase cases[] = {
        {"category 2 renamed", PIM_TODO, todo, {NamedSection(8, {{2, "Private"}, {3, "Business"}})}, {1, 3, 1, 1, 0},
         renamed},
        {"an identical section", PIM_TODO, todo, {same}, {2, 3, 2, 1, 0}, todo},
        {"an empty section", PIM_TODO, todo, {{8, 0, {}}}, {1, 1, 1, 1, 0}, unfiledAndAll},
        {"10 bytes for 3 entries", PIM_TODO, todo, {{8, 3, Bytes(10, 'x')}}, {2, 3, 2, 1, 0}, todo},
        {"an added category takes the records without one", PIM_TODO, todo,
         {NamedSection(8, {{2, "Personal"}, {3, "Business"}, {4, "Garden"}})}, {2, 3, 2, 1, 1},
         Replaced(todo, 4, Slot(4, "Garden"))},
        {"ids 0, 1, 255 and above are not the handheld's to change", PIM_TODO, todo,
         {NamedSection(8, {{0, "Zero"}, {1, "Mine"}, {2, "Personal"}, {3, "Business"}, {255, "Every"}, {256, "X"},
                           {0xFFFF, "Y"}})},
         {2, 3, 2, 1, 0}, todo},
        {"Group.grp missing", PIM_TODO, {}, {same}, {2, 3, 2, 1, 1},
         Replaced(Replaced(unfiledAndAll, 2, Slot(2, "Personal")), 3, Slot(3, "Business"))},
        // The free slots of a short file stay free: slot 3 is new and takes
        // the records without a category; slot 255 stays free.
        {"Group.grp short", PIM_TODO, Bytes(todo.begin(), todo.begin() + 60), {same}, {2, 3, 2, 1, 1},
         Replaced(Replaced(Replaced(Bytes(5120, 0), 1, Slot(1, "Unfiled")), 2, Slot(2, "Personal")), 3,
                  Slot(3, "Business"))},
        {"two sections, the second one last", PIM_TODO, todo,
         {NamedSection(8, {{2, "Private"}}), same}, {1, 1, 1, 1, 1}, todo},
    };
    for (const CategoryCase &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Module(c.module));
        MakeRecords(c.module, {TodoImage(0x21, 2), TodoImage(0x22, 3), TodoImage(0x23, 2), TodoImage(0x24, 1),
                               TodoImage(0x25, 0)});
        if (!c.groupFile.empty())
            WriteBytes(Module(c.module) / GROUP_FILE_NAME, c.groupFile);

        // The answer is 1 even for the section whose 10 bytes cannot hold 3 entries: it is
        // skipped, not refused.
        EXPECT_EQ(Apply(uint16_t(c.module), DELETED_TABLE, DeletedTableBlock(uint16_t(c.module), c.sections)), 1);

        std::vector<uint16_t> groups;
        for (const TableRow &row : TableRows(user, c.module))
            groups.push_back(row.group.value_or(0xFFFF));
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(ReadBytes(Module(c.module) / GROUP_FILE_NAME), c.groupFileAfter);
        EXPECT_EQ(IndexFiles(user), std::vector<std::string>{});
    }
}

// The schedule has no category field: its Group.grp is written, no record
// changes (their field 0 is the id).
TEST_F(ApplyListsTest, ScheduleCategoriesChangeNoRecord)
{
    // The ids double as category numbers. Adding category 3 moves records of category 0 to 1 in
    // the to-do table, so taking field 0 for a category here would turn id 0 into 1.
    const Images records = {BareImage(PIM_SCHEDULE, 0), BareImage(PIM_SCHEDULE, 2), BareImage(PIM_SCHEDULE, 3)};
    MakeRecords(PIM_SCHEDULE, records);
    const Bytes block = DeletedTableBlock(PIM_SCHEDULE, {NamedSection(8, {{3, "Trips"}})});

    EXPECT_EQ(Apply(PIM_SCHEDULE, DELETED_TABLE, block), 1);

    EXPECT_EQ(StoredImages(PIM_SCHEDULE), records);
    PIMGroupTable expected{};
    // Group.grp does not exist before the block, so the result builds on the starting groups.
    MakeSyncStartingGroups(expected);
    SetGroupSlot(expected, 3, "Trips");
    EXPECT_EQ(ReadBytes(Module(PIM_SCHEDULE) / GROUP_FILE_NAME), GroupBytes(expected));
    EXPECT_EQ(IndexFiles(user), std::vector<std::string>{});
}

} // namespace
