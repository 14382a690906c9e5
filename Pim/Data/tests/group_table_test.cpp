/*
 * Checks the category table of 256 slots: its default contents per module, its file form, the
 * searches by name and the sorted lists made from it. File tests compare whole images built by
 * TableImage, so padding and unused slots count as much as names. Tests in memory fill a table
 * through MakeDefaultGroups, MakeSyncDefaultGroups or SetGroupSlot and look at it through
 * GroupSlotName, the finders or CategoryEntries. Each test has its own table, and those that touch
 * files have their own temporary folder.
 */
#include "Pim/Data/PIMGroupTable.h"

#include "Pim/Data/PIMFiles.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace {

// A table image: 5120 zero bytes with these 20-byte slots (id low byte, id
// high byte, name bytes; the rest of the slot zero) at their offsets.
using SlotBytes = std::vector<std::pair<size_t, std::vector<uint8_t>>>;

// Bytes no slot mentions stay zero and are compared too. The copy has no bounds check, so offset
// plus length must stay within 5120; the last slot, at 5100, has exactly 20 bytes left.
std::vector<uint8_t> TableImage(const SlotBytes &tableSlots)
{
    std::vector<uint8_t> image(5120, 0);
    for (const auto &[offset, bytes] : tableSlots)
        std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
    return image;
}

// Each offset is 20 times the slot number, which is also the id: slot 4 lies at 80 and slot 255 at
// 5100. Names are CP936, two bytes to a character.
const SlotBytes kAddressSlots = {
    {20, {0x01, 0x00, 0xCE, 0xB4, 0xB6, 0xA8, 0xD2, 0xE5}},  // 未定义
    {40, {0x02, 0x00, 0xBC, 0xD2, 0xC8, 0xCB}},              // 家人
    {60, {0x03, 0x00, 0xC5, 0xF3, 0xD3, 0xD1}},              // 朋友
    {80, {0x04, 0x00, 0xB9, 0xAB, 0xCB, 0xBE}},              // 公司
    {5100, {0xFF, 0x00, 0xC8, 0xAB, 0xB2, 0xBF}},            // 全部
};

const SlotBytes kMoneySlots = {
    {20, {0x01, 0x00, 0xCE, 0xB4, 0xB6, 0xA8, 0xD2, 0xE5}},  // 未定义
    {40, {0x02, 0x00, 0xC5, 0xA6, 0xD4, 0xBC}},              // 纽约
    {60, {0x03, 0x00, 0xB0, 0xCD, 0xC0, 0xE8}},              // 巴黎
    {80, {0x04, 0x00, 0xCC, 0xA8, 0xB1, 0xB1}},              // 台北
    {100, {0x05, 0x00, 0xD0, 0xC2, 0xBC, 0xD3, 0xC6, 0xC2}}, // 新加坡
    {120, {0x06, 0x00, 0xB1, 0xB1, 0xBE, 0xA9}},             // 北京
    {5100, {0xFF, 0x00, 0xC8, 0xAB, 0xB2, 0xBF}},            // 全部
};

// Language texts for the note and to-do tables: 1053 is nine two-byte
// characters (18 bytes), so only eight of them fit; 1054 is 18 ASCII bytes.
std::string Text(int id)
{
    // Cut to 17 bytes, the two long texts end differently: 1053 would split its ninth character
    // and keeps 16 bytes, while 1054 loses one letter and keeps 17. A request for some other id
    // would put "?" in the table and fail the comparison.
    switch (id) {
    case 1052: return "Unfiled";
    case 1053: return "\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1";
    case 1054: return "PersonalPersonalPe";
    case 1055: return "All";
    default: return "?";
    }
}

const std::vector<uint8_t> kUnfiled = {'U', 'n', 'f', 'i', 'l', 'e', 'd'};
const std::vector<uint8_t> kCut1053 = {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1,
                                       0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1};
const std::vector<uint8_t> kCut1054 = {'P', 'e', 'r', 's', 'o', 'n', 'a', 'l', 'P',
                                       'e', 'r', 's', 'o', 'n', 'a', 'l', 'P'};
const std::vector<uint8_t> kAll = {'A', 'l', 'l'};

// Builds the used part of a slot: id low byte, zero high byte, then the name. Slot(255, kAll)
// gives FF 00 41 6C 6C. A name over 18 bytes would spill into the next slot once TableImage copies
// it.
std::vector<uint8_t> Slot(uint8_t id, const std::vector<uint8_t> &name)
{
    std::vector<uint8_t> bytes(2 + name.size(), 0);
    bytes[0] = id;
    std::copy(name.begin(), name.end(), bytes.begin() + 2);
    return bytes;
}

// One module and the slots its default file must hold; the rest of the 5120 bytes must be zero.
struct DefaultCase {
    const char *what;
    int module;
    SlotBytes tableSlots;
};

void PrintTo(const DefaultCase &c, std::ostream *os)
{
    *os << c.what;
}

class DesktopDefaults : public testing::TestWithParam<DefaultCase> {};

TEST_P(DesktopDefaults, WrittenByteForByte)
{
    TempFolder folder;
    const DefaultCase &c = GetParam();
    // A failure ends the test here, before bytes are read from a file that was not written.
    ASSERT_TRUE(WriteDefaultGroups(c.module, folder / "Group.grp", Text)) << c.what;
    EXPECT_EQ(ReadBytes(folder / "Group.grp"), TableImage(c.tableSlots)) << c.what;
}

// Text is passed for all four modules, yet address and money must still come out with their
// built-in names. Notes put text 1053 in slot 2 and 1054 in slot 3; to-do has them the other way
// round.
INSTANTIATE_TEST_SUITE_P(
    Modules, DesktopDefaults,
    testing::Values(
        DefaultCase{"address", PIM_ADDRESS, kAddressSlots},
        DefaultCase{"money", PIM_MONEY, kMoneySlots},
        DefaultCase{"note", PIM_NOTE,
                    {{20, Slot(1, kUnfiled)}, {40, Slot(2, kCut1053)}, {60, Slot(3, kCut1054)},
                     {5100, Slot(255, kAll)}}},
        DefaultCase{"to-do: 1053 and 1054 swapped", PIM_TODO,
                    {{20, Slot(1, kUnfiled)}, {40, Slot(2, kCut1054)}, {60, Slot(3, kCut1053)},
                     {5100, Slot(255, kAll)}}}));

TEST(WriteDefaultGroups, WritesNothingForModulesWithoutCategories)
{
    TempFolder folder;
    EXPECT_FALSE(WriteDefaultGroups(PIM_SCHEDULE, folder / "Group.grp", Text));
    EXPECT_FALSE(WriteDefaultGroups(PIM_EMAIL, folder / "Group.grp", Text));
    EXPECT_FALSE(WriteDefaultGroups(0, folder / "Group.grp", Text));
    // The three calls share one path, so this single check covers them all: a refusal must not
    // leave even an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "Group.grp"));
}

TEST(WriteDefaultGroups, NotesNeedTheLanguageTexts)
{
    TempFolder folder;
    EXPECT_FALSE(WriteDefaultGroups(PIM_NOTE, folder / "Group.grp", nullptr));
    EXPECT_FALSE(std::filesystem::exists(folder / "Group.grp"));
    // The address table has built-in names and needs none.
    EXPECT_TRUE(WriteDefaultGroups(PIM_ADDRESS, folder / "Group.grp", nullptr));
}

// The sync defaults carry English names and take no text function, unlike the address table from
// WriteDefaultGroups. Filling the table and saving it are two separate steps here.
TEST(SyncDefaultGroups, AddressTableByteForByte)
{
    TempFolder folder;
    PIMGroupTable table;
    ASSERT_TRUE(MakeSyncDefaultGroups(PIM_ADDRESS, table));
    ASSERT_TRUE(WriteGroupTable(folder / "Group.grp", table));
    EXPECT_EQ(ReadBytes(folder / "Group.grp"),
              TableImage({{20, Slot(1, kUnfiled)},
                          {40, Slot(2, {'F', 'a', 'm', 'i', 'l', 'y'})},
                          {60, Slot(3, {'F', 'r', 'i', 'e', 'n', 'd', 's'})},
                          {80, Slot(4, {'O', 'f', 'f', 'i', 'c', 'e'})},
                          {5100, Slot(255, kAll)}}));
}

TEST(SyncDefaultGroups, NamesPerModule)
{
    PIMGroupTable table;
    ASSERT_TRUE(MakeSyncDefaultGroups(PIM_NOTE, table));
    EXPECT_EQ(GroupSlotName(table, 2), "Business");
    EXPECT_EQ(GroupSlotName(table, 3), "Personal");
    // The table still holds the note names, so refilling it has to replace them. Slots 2 and 3
    // trade names between the two modules.
    ASSERT_TRUE(MakeSyncDefaultGroups(PIM_TODO, table));
    EXPECT_EQ(GroupSlotName(table, 2), "Personal");
    EXPECT_EQ(GroupSlotName(table, 3), "Business");
    ASSERT_TRUE(MakeSyncDefaultGroups(PIM_MONEY, table));
    EXPECT_EQ(GroupSlotName(table, 6), "Beijing");
    EXPECT_EQ(table.slot[6].wID, 6);
    EXPECT_EQ(GroupSlotName(table, 255), "All");
    EXPECT_FALSE(MakeSyncDefaultGroups(PIM_SCHEDULE, table));

    // The money defaults used slots 2 to 6 of this same table. After this call every slot between
    // 1 and 255 must have id 0, so old entries have to be cleared and not just the two starting
    // ones set.
    MakeSyncStartingGroups(table);
    EXPECT_EQ(GroupSlotName(table, 1), "Unfiled");
    EXPECT_EQ(GroupSlotName(table, 255), "All");
    for (unsigned i = 2; i < 255; ++i)
        EXPECT_EQ(table.slot[i].wID, 0) << i;
}

TEST(ReadGroupTable, RoundTripsEveryByte)
{
    TempFolder folder;
    std::vector<uint8_t> image = TableImage(kMoneySlots);
    image[20 * 7] = 7;  // a slot whose name fills all 18 bytes, no NUL
    // Slot 7 starts at 140, so the name takes bytes 142 to 159 and ends right before slot 8 at
    // 160.
    std::memset(image.data() + 20 * 7 + 2, 'n', 18);
    WriteBytes(folder / "Group.grp", image);

    PIMGroupTable table;
    EXPECT_EQ(ReadGroupTable(folder / "Group.grp", table), SettingsRead::Whole);
    // With no NUL in the slot, the name has to end at the field's 18 bytes and not run on into
    // slot 8.
    EXPECT_EQ(GroupSlotName(table, 7), std::string(18, 'n'));
    ASSERT_TRUE(WriteGroupTable(folder / "copy.grp", table));
    // The eighteenth name byte must survive the trip. Reading and writing therefore carry the slot
    // as it is, whereas SetGroupSlot would cut such a name to 17 bytes.
    EXPECT_EQ(ReadBytes(folder / "copy.grp"), image);
}

TEST(ReadGroupTable, ShortFileIsReadAsFarAsItGoes)
{
    TempFolder folder;
    std::vector<uint8_t> image = TableImage(kAddressSlots);
    image.resize(45);  // slot 0, slot 1 and the id and three name bytes of slot 2
    WriteBytes(folder / "Group.grp", image);

    PIMGroupTable table;
    EXPECT_EQ(ReadGroupTable(folder / "Group.grp", table), SettingsRead::Short);
    EXPECT_EQ(table.slot[1].wID, 1);
    EXPECT_EQ(GroupSlotName(table, 1), "\xce\xb4\xb6\xa8\xd2\xe5");
    EXPECT_EQ(table.slot[2].wID, 2);
    // The file ends inside the second character, and its lone lead byte 0xC8 stays in the name.
    // Cutting at character borders belongs to storing a name, not to reading a table.
    EXPECT_EQ(GroupSlotName(table, 2), "\xbc\xd2\xc8");
    for (unsigned i = 3; i < 256; ++i)
        EXPECT_EQ(table.slot[i].wID, 0) << i;
}

TEST(ReadGroupTable, MissingFileGivesEmptyTable)
{
    TempFolder folder;
    PIMGroupTable table;
    // A leftover entry shows that the read clears the table even when there is no file to fill it
    // from.
    table.slot[5].wID = 5;
    EXPECT_EQ(ReadGroupTable(folder / "Group.grp", table), SettingsRead::Missing);
    EXPECT_EQ(table.slot[5].wID, 0);
}

struct FindCase {
    const char *what;
    std::string name;
    // 0 means no match. Slot 0 is itself empty in this table, but the empty name must still give
    // 5, so the search starts at slot 1.
    uint16_t slot;
};

void PrintTo(const FindCase &c, std::ostream *os)
{
    *os << c.what;
}

class FindByName : public testing::TestWithParam<FindCase> {};

TEST_P(FindByName, InDefaultAddressTable)
{
    PIMGroupTable table;
    ASSERT_TRUE(MakeDefaultGroups(PIM_ADDRESS, nullptr, table));
    EXPECT_EQ(FindGroupByName(table, GetParam().name), GetParam().slot) << GetParam().what;
}

// The default address table uses slots 1 to 4 and 255, which makes slot 5 the first with an empty
// name. The two bytes BC D2 begin the name in slot 2 but do not equal it, so a search by full name
// gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindByName,
    testing::Values(FindCase{"all", "\xc8\xab\xb2\xbf", 255},
                    FindCase{"family", "\xbc\xd2\xc8\xcb", 2},
                    FindCase{"name no slot holds", "nobody", 0},
                    FindCase{"prefix of a name is not the name", "\xbc\xd2", 0},
                    FindCase{"empty name finds the first free slot from 1", "", 5}));

struct PrefixCase {
    const char *what;
    std::string text;
    // Upper limit on the bytes compared, much as in strncmp: what follows is ignored, and two
    // texts that end together before it match.
    size_t n;
    uint16_t slot;
};

void PrintTo(const PrefixCase &c, std::ostream *os)
{
    *os << c.what;
}

class FindByPrefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(FindByPrefix, InDefaultAddressTable)
{
    PIMGroupTable table;
    ASSERT_TRUE(MakeDefaultGroups(PIM_ADDRESS, nullptr, table));
    EXPECT_EQ(FindGroupByPrefix(table, GetParam().text, GetParam().n), GetParam().slot)
        << GetParam().what;
}

// With a limit of 50, the four-byte name of slot 4 matches itself, but an added "x" differs from
// the name's end and gives 0. A limit of 0 must find nothing, although comparing no bytes would
// otherwise match the first slot tried.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindByPrefix,
    testing::Values(PrefixCase{"whole name", "\xc5\xf3\xd3\xd1", 4, 3},
                    PrefixCase{"first character only", "\xc5\xf3", 2, 3},
                    PrefixCase{"text longer than compared", "\xbc\xd2\xc8\xcb" "xyz", 4, 2},
                    PrefixCase{"comparison stops at the name's end", "\xb9\xab\xcb\xbe", 50, 4},
                    PrefixCase{"text longer than the name", "\xb9\xab\xcb\xbe" "x", 50, 0},
                    PrefixCase{"no name begins so", "zz", 2, 0},
                    PrefixCase{"nothing compared", "\xc5\xf3", 0, 0}));

TEST(SetGroupSlot, StoresSeventeenBytesAndCutsTheEighteenth)
{
    PIMGroupTable table{};
    SetGroupSlot(table, 9, "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(GroupSlotName(table, 9), "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(table.slot[9].wID, 9);
    // Eighteen letters would fill the field and leave no room for the NUL, so the "R" is dropped.
    SetGroupSlot(table, 9, "ABCDEFGHIJKLMNOPQR");
    EXPECT_EQ(GroupSlotName(table, 9), "ABCDEFGHIJKLMNOPQ");
    // 256 is one past the last slot. The setter has to ignore it and the getter has to answer with
    // an empty name, neither reaching beyond the array.
    SetGroupSlot(table, 256, "ignored");
    EXPECT_EQ(GroupSlotName(table, 256), "");
}

using Entries = std::vector<std::pair<std::string, uint16_t>>;

// Reduces entries to name and id in their given order, so one comparison checks content and order
// together.
Entries Pairs(const std::vector<CategoryEntry> &entries)
{
    Entries pairs;
    for (const CategoryEntry &entry : entries)
        pairs.emplace_back(entry.name, entry.id);
    return pairs;
}

// Common hanzi are arranged by pinyin in this code page, so sorting by bytes gives pinyin order.
// Slots 255 and 1 stand outside the sort, first and last: by bytes, slot 1 (0xCE) would come
// before slot 5 (0xD0), and slot 255 (0xC8) would land in the middle.
TEST(CategoryEntries, MoneyDefaultsInPinyinOrder)
{
    PIMGroupTable table;
    ASSERT_TRUE(MakeDefaultGroups(PIM_MONEY, nullptr, table));
    EXPECT_EQ(Pairs(CategoryEntries(table, PIM_MONEY, nullptr, true)),
              (Entries{{"\xc8\xab\xb2\xbf", 255},         // 全部
                       {"\xb0\xcd\xc0\xe8", 3},           // 巴黎
                       {"\xb1\xb1\xbe\xa9", 6},           // 北京
                       {"\xc5\xa6\xd4\xbc", 2},           // 纽约
                       {"\xcc\xa8\xb1\xb1", 4},           // 台北
                       {"\xd0\xc2\xbc\xd3\xc6\xc2", 5},   // 新加坡
                       {"\xce\xb4\xb6\xa8\xd2\xe5", 1}}));  // 未定义
}

TEST(CategoryEntries, NotesTakeTheTextsForTheFirstAndLastEntries)
{
    PIMGroupTable table{};
    SetGroupSlot(table, 1, "Misc");  // a table written from the handheld
    // Equal names must both be listed, with the lower slot first.
    SetGroupSlot(table, 2, "Same");
    SetGroupSlot(table, 3, "Same");
    SetGroupSlot(table, 4, "apple");
    SetGroupSlot(table, 5, "Banana");
    table.slot[6].wID = 1;  // a slot claiming the default's id is not listed
    std::memcpy(table.slot[6].szName, "six", 4);
    SetGroupSlot(table, 255, "Everything");
    // "Misc" and "Everything" give way to texts 1052 and 1055, so the table's own names for slots
    // 1 and 255 do not appear. "apple" precedes "Banana" only because case is folded; by plain
    // bytes 'B' (0x42) would come before 'a' (0x61).
    const Entries box = {{"All", 255},  {"apple", 4}, {"Banana", 5},
                         {"Same", 2},   {"Same", 3},  {"Unfiled", 1}};
    EXPECT_EQ(Pairs(CategoryEntries(table, PIM_NOTE, Text, true)), box);
    // Passing false leaves out the entry for 255, so the expected list is the same one without its
    // first element.
    EXPECT_EQ(Pairs(CategoryEntries(table, PIM_TODO, Text, false)), Entries(box.begin() + 1, box.end()));
}

TEST(CategoryEntries, AddressListsNamedSlotsUnderTheTablesOwnNames)
{
    PIMGroupTable table;
    ASSERT_TRUE(MakeDefaultGroups(PIM_ADDRESS, nullptr, table));
    // Written straight into the field because SetGroupSlot would also set the id, and the slot
    // would no longer be free.
    std::memcpy(table.slot[9].szName, "Zoo", 4);  // named but free: listed for addresses only
    table.slot[3].szName[0] = '\0';               // used but unnamed: not listed
    const Entries address = Pairs(CategoryEntries(table, PIM_ADDRESS, nullptr, false));
    // Slot 9 is listed with id 9 although its stored id is 0, so the entry's id follows the slot's
    // position. "Zoo" comes first because ASCII bytes are lower than hanzi lead bytes.
    EXPECT_EQ(address, (Entries{{"Zoo", 9},
                                {"\xb9\xab\xcb\xbe", 4},   // 公司
                                {"\xbc\xd2\xc8\xcb", 2},   // 家人
                                {"\xce\xb4\xb6\xa8\xd2\xe5", 1}}));
    // The same table listed for money goes by the stored id instead of the name: slot 9 drops out,
    // and slot 3 appears with an empty name, which sorts before all others.
    const Entries money = Pairs(CategoryEntries(table, PIM_MONEY, nullptr, false));
    EXPECT_EQ(money, (Entries{{"", 3}, {"\xb9\xab\xcb\xbe", 4}, {"\xbc\xd2\xc8\xcb", 2},
                              {"\xce\xb4\xb6\xa8\xd2\xe5", 1}}));
    EXPECT_TRUE(CategoryEntries(table, PIM_SCHEDULE, nullptr, true).empty());
}

struct OrderCase {
    std::string a;
    std::string b;
    int sign;
};

void PrintTo(const OrderCase &c, std::ostream *os)
{
    *os << '"' << c.a << "\" vs \"" << c.b << '"';
}

class CategoryOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(CategoryOrder, ComparesBytesWithAsciiCaseFolded)
{
    const OrderCase &c = GetParam();
    // Only the sign is compared, since the size of the result carries no meaning here. Swapping
    // the arguments must flip the sign; a sort that relies on this comparison needs both
    // directions to agree.
    const int forward = CompareCategoryNames(c.a, c.b);
    EXPECT_EQ((forward > 0) - (forward < 0), c.sign);
    const int backward = CompareCategoryNames(c.b, c.a);
    EXPECT_EQ((backward > 0) - (backward < 0), -c.sign);
}

// Bytes have to be compared as unsigned: as a signed char 0xB0 is -80 and would put hanzi before
// "zebra". When one name is the beginning of the other, as with "ab" and "abc", the shorter comes
// first.
INSTANTIATE_TEST_SUITE_P(
    Cases, CategoryOrder,
    testing::Values(OrderCase{"apple", "Banana", -1},
                    OrderCase{"ABC", "abc", 0},
                    OrderCase{"ab", "abc", -1},
                    OrderCase{"zebra", "\xb0\xa1", -1},  // ASCII before hanzi
                    // The trail bytes 'A' (0x41) and 'a' (0x61) are not letters: not folded.
                    OrderCase{"\x81\x41", "\x81\x61", -1},
                    OrderCase{"\xb0\xcd", "\xb1\xb1", -1}));

}  // namespace
