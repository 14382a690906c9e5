/*
 * Checks list files made of fixed-size slots by writing default lists into a temporary folder and
 * then comparing raw bytes or reading them back. Slot builds an expected record and SlotAt cuts
 * the actual one out of the file, so a check names a record by its index. Type and title slots
 * take 20 bytes and currency slots 32, and both open with a 16-bit number, low byte first. The
 * reading tests cover a file longer than wanted, a truncated one, a missing one and a full round
 * trip.
 */
#include "Pim/Data/TypeLists.h"

#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// The bytes of one slot of a file, zero-padded to its size.
std::vector<uint8_t> Slot(size_t size, const std::vector<uint8_t> &start)
{
    // The start bytes must fit in size, because std::copy does not check the room in the slot.
    std::vector<uint8_t> slot(size, 0);
    std::copy(start.begin(), start.end(), slot.begin());
    return slot;
}

// Index 14 with size 20 yields bytes 280 to 299. The range is not checked here, so the layout
// tests assert the file size before they cut slots.
std::vector<uint8_t> SlotAt(const std::vector<uint8_t> &file, size_t index, size_t size)
{
    return std::vector<uint8_t>(file.begin() + index * size, file.begin() + (index + 1) * size);
}

TEST(DesktopTypeLists, WrittenWithTheirLayouts)
{
    TempFolder folder;
    ASSERT_TRUE(WriteTypeList(folder / "Cus.typ", DesktopDefaultCusTypes()));
    ASSERT_TRUE(WriteTypeList(folder / "Pay.typ", DesktopDefaultPayTypes()));
    ASSERT_TRUE(WriteCurrencyList(folder / "Currency.typ", DesktopDefaultCurrencies()));

    std::vector<uint8_t> cus = ReadBytes(folder / "Cus.typ");
    // 40 slots of 20 bytes. ASSERT stops the test on a wrong size, before SlotAt could run past
    // the end.
    ASSERT_EQ(cus.size(), 800u);
    // Slot 0 is written blank; the entries start at slot 1, so a slot's number equals its index.
    EXPECT_EQ(SlotAt(cus, 0, 20), Slot(20, {}));
    EXPECT_EQ(SlotAt(cus, 1, 20), Slot(20, {0x01, 0x00, 0xBB, 0xFA, 0xC6, 0xB1}));  // 机票
    EXPECT_EQ(SlotAt(cus, 14, 20),
              Slot(20, {0x0E, 0x00, 0xD4, 0xD3, 0xCF, 0xEE, 0xD6, 0xA7, 0xB3, 0xF6}));  // 杂项支出
    EXPECT_EQ(SlotAt(cus, 39, 20), Slot(20, {0x27, 0x00, 0xC6, 0xE4, 0xCB, 0xFC, '4'}));  // 其它4

    std::vector<uint8_t> pay = ReadBytes(folder / "Pay.typ");
    // 14 slots of 20 bytes, the last of them slot 13.
    ASSERT_EQ(pay.size(), 280u);
    EXPECT_EQ(SlotAt(pay, 1, 20), Slot(20, {0x01, 0x00, 'A', 'E', ' ', 0xBF, 0xA8}));  // AE 卡
    EXPECT_EQ(SlotAt(pay, 13, 20), Slot(20, {0x0D, 0x00, 0xCE, 0xB4, 0xB6, 0xA8}));     // 未定

    std::vector<uint8_t> currency = ReadBytes(folder / "Currency.typ");
    // 38 slots of 32 bytes.
    ASSERT_EQ(currency.size(), 1216u);
    EXPECT_EQ(SlotAt(currency, 0, 32), Slot(32, {}));
    // A currency slot holds its number at offset 0, the name from 2, the symbol from 20 and the
    // decimal text from 24. Here 0x20 is 32, the slot's own index.
    std::vector<uint8_t> taiwan = Slot(32, {0x20, 0x00, 0xCC, 0xA8, 0xCD, 0xE5});  // 台湾
    std::copy_n("NT$", 3, taiwan.begin() + 20);
    std::copy_n("1.0000", 6, taiwan.begin() + 24);
    EXPECT_EQ(SlotAt(currency, 32, 32), taiwan);
    std::vector<uint8_t> britain = Slot(32, {0x06, 0x00, 0xD3, 0xA2, 0xB9, 0xFA});  // 英国
    britain[20] = 0xA1;  // ￡
    britain[21] = 0xEA;
    std::copy_n("46.872", 6, britain.begin() + 24);
    EXPECT_EQ(SlotAt(currency, 6, 32), britain);
    EXPECT_EQ(SlotAt(currency, 37, 32), Slot(32, {0x25, 0x00, 'N', 'o', 'n', 'e'}));
}

TEST(SyncTypeLists, WrittenWithTheirLayouts)
{
    TempFolder folder;
    ASSERT_TRUE(WriteTypeList(folder / "Cus.typ", SyncDefaultCusTypes()));
    ASSERT_TRUE(WriteTypeList(folder / "Pay.typ", SyncDefaultPayTypes()));
    ASSERT_TRUE(WriteCurrencyList(folder / "Currency.typ", SyncDefaultCurrencies()));

    std::vector<uint8_t> cus = ReadBytes(folder / "Cus.typ");
    // 41 slots, one more than the desktop list writes; the extra one is slot 40, checked below.
    ASSERT_EQ(cus.size(), 820u);
    EXPECT_EQ(SlotAt(cus, 6, 20),
              Slot(20, {0x06, 0x00, 'C', 'o', 'm', 'm', 'u', 'n', 'i', 'c', 'a', 't', 'i', 'o', 'n'}));
    EXPECT_EQ(SlotAt(cus, 40, 20), Slot(20, {0x28, 0x00, '-', 'T', 'y', 'p', 'e', '-'}));

    std::vector<uint8_t> pay = ReadBytes(folder / "Pay.typ");
    ASSERT_EQ(pay.size(), 280u);
    EXPECT_EQ(SlotAt(pay, 13, 20), Slot(20, {0x0D, 0x00, 'U', 'n', 't', 'i', 't', 'l', 'e', 'd'}));

    std::vector<uint8_t> currency = ReadBytes(folder / "Currency.typ");
    ASSERT_EQ(currency.size(), 1216u);
    std::vector<uint8_t> britain = Slot(32, {0x06, 0x00, 'B', 'r', 'i', 't', 'a', 'i', 'n'});
    // The symbol is a single byte here, where the desktop list's slot 6 has two; the bytes after
    // it stay zero.
    britain[20] = 0x9C;
    std::copy_n("1.4183", 6, britain.begin() + 24);
    EXPECT_EQ(SlotAt(currency, 6, 32), britain);
    std::vector<uint8_t> japan = Slot(32, {0x12, 0x00, 'J', 'a', 'p', 'a', 'n'});
    japan[20] = 0x4A;
    japan[21] = 0x9D;
    std::copy_n("0.0084", 6, japan.begin() + 24);
    EXPECT_EQ(SlotAt(currency, 18, 32), japan);
    std::vector<uint8_t> country4 = Slot(32, {0x24, 0x00, 'C', 'o', 'u', 'n', 't', 'r', 'y', '4'});
    std::copy_n("1.0000", 6, country4.begin() + 24);
    EXPECT_EQ(SlotAt(currency, 36, 32), country4);
}

TEST(CustomTitles, DefaultFileByteForByte)
{
    TempFolder folder;
    ASSERT_TRUE(WriteTypeList(folder / "Custitle.typ", DefaultCustomTitles()));
    // Five slots of 20 bytes, with slot 0 left blank by the loop.
    std::vector<uint8_t> expected(100, 0);
    for (uint8_t k = 1; k <= 4; ++k) {
        // For k = 3 the slot starts at byte 60.
        uint8_t *slot = expected.data() + 20 * k;
        slot[0] = k;
        std::copy_n("Other", 5, slot + 2);
        // The digit follows the five letters at offsets 2 to 6, giving "Other1" to "Other4".
        slot[7] = uint8_t('0' + k);
    }
    EXPECT_EQ(ReadBytes(folder / "Custitle.typ"), expected);
}

TEST(ReadTypeList, DesktopReadsFirstFortySlotsOfTheSyncFile)
{
    TempFolder folder;
    ASSERT_TRUE(WriteTypeList(folder / "Cus.typ", SyncDefaultCusTypes()));
    // The vector's size sets how many slots are wanted. The file has 41, and leaving its last one
    // unread still counts as Whole.
    std::vector<TypeListSlot> listSlots(DESKTOP_CUS_TYPE_SLOTS);
    EXPECT_EQ(ReadTypeList(folder / "Cus.typ", listSlots), SettingsRead::Whole);
    EXPECT_EQ(listSlots[39].wNumber, 39);
    EXPECT_STREQ(listSlots[39].szName, "Other4");
    EXPECT_STREQ(listSlots[1].szName, "Airfare");
}

TEST(ReadTypeList, ShortFileLeavesTheRestEmpty)
{
    TempFolder folder;
    ASSERT_TRUE(WriteTypeList(folder / "Pay.typ", DesktopDefaultPayTypes()));
    std::vector<uint8_t> bytes = ReadBytes(folder / "Pay.typ");
    bytes.resize(50);  // slots 0 and 1, and 10 bytes of slot 2
    WriteBytes(folder / "Pay.typ", bytes);

    std::vector<TypeListSlot> listSlots(PAY_TYPE_SLOTS);
    EXPECT_EQ(ReadTypeList(folder / "Pay.typ", listSlots), SettingsRead::Short);
    EXPECT_EQ(listSlots[1].wNumber, 1);
    // The 10 bytes left of slot 2 cover its number and the first 8 name bytes. The name is 4 bytes
    // long, so it survives the cut, and the reader keeps a partly read slot.
    EXPECT_EQ(listSlots[2].wNumber, 2);
    EXPECT_EQ(std::string(listSlots[2].szName), "\xcf\xd6\xbd\xf0");
    for (size_t i = 3; i < listSlots.size(); ++i) {
        EXPECT_EQ(listSlots[i].wNumber, 0) << i;
        EXPECT_EQ(listSlots[i].szName[0], '\0') << i;
    }
}

TEST(ReadTypeList, MissingFileGivesEmptySlots)
{
    TempFolder folder;
    // Filled with 7 and "x" beforehand, so the empty slots below prove that the reader clears what
    // the caller passed in.
    std::vector<TypeListSlot> listSlots(CUSTOM_TITLE_SLOTS, TypeListSlot{7, "x"});
    EXPECT_EQ(ReadTypeList(folder / "Custitle.typ", listSlots), SettingsRead::Missing);
    EXPECT_EQ(listSlots[3].wNumber, 0);
    EXPECT_EQ(listSlots[3].szName[0], '\0');
}

TEST(ReadCurrencyList, RoundTripsEveryField)
{
    TempFolder folder;
    std::vector<CurrencySlot> written = SyncDefaultCurrencies();
    ASSERT_TRUE(WriteCurrencyList(folder / "Currency.typ", written));
    std::vector<CurrencySlot> read(CURRENCY_SLOTS);
    EXPECT_EQ(ReadCurrencyList(folder / "Currency.typ", read), SettingsRead::Whole);
    // Writing the slots read to a second file and comparing the two files covers the fields at
    // once, without a check for each.
    ASSERT_TRUE(WriteCurrencyList(folder / "copy.typ", read));
    EXPECT_EQ(ReadBytes(folder / "copy.typ"), ReadBytes(folder / "Currency.typ"));
    EXPECT_EQ(std::string(read[22].szSymbol, 3), "$NZ");
    EXPECT_EQ(std::string(read[25].szName), "Singapore");
}

}  // namespace
