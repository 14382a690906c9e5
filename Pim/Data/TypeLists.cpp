/*
 * Converts the type and currency lists between slot arrays in memory and their packed file form,
 * and builds the default lists. Reads meet in ReadSlotsOver, which fetches the raw bytes and hands
 * each slot held to a decoder; the plain readers zero the caller's slots first, while the Over
 * readers leave them, so that defaults stay where the file ends. Writers pack the slots into one
 * buffer at fixed offsets and replace the whole file with it. The default tables have no entry for
 * slot 0, so the builders move each entry up by one.
 */
#include "Pim/Data/TypeLists.h"

#include "Pim/Data/GbkName.h"
#include "platform/byteorder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// One row of a default currency table. The rate stays decimal text from here to the file, so its
// digits are never rounded.
struct DefaultCurrency {
    const char *pszName;
    const char *pszSymbol;
    const char *pszRate;
};

// The desktop names its defaults in code page 936. Each list starts at slot 1.
const char *const kDesktopCusTypes[] = {
    "\xbb\xfa\xc6\xb1",  // 1 机票
    "\xd4\xe7\xb2\xcd",  // 2 早餐
    "\xb9\xab\xb3\xb5",  // 3 公车
    "\xd7\xe2\xb3\xb5",  // 4 租车
    "\xd2\xc2\xb7\xfe",  // 5 衣服
    "\xcd\xa8\xd1\xb6\xb7\xd1",  // 6 通讯费
    "\xcd\xed\xb2\xcd",  // 7 晚餐
    "\xd2\xfb\xc1\xcf",  // 8 饮料
    "\xd3\xe9\xc0\xd6",  // 9 娱乐
    "\xb4\xab\xd5\xe6",  // 10 传真
    "\xbc\xd3\xd3\xcd",  // 11 加油
    "\xc0\xf1\xce\xef",  // 12 礼物
    "\xb7\xb9\xb5\xea",  // 13 饭店
    "\xd4\xd3\xcf\xee\xd6\xa7\xb3\xf6",  // 14 杂项支出
    "\xb1\xa3\xcf\xd5\xb7\xd1",  // 15 保险费
    "\xcf\xb4\xd2\xc2",  // 16 洗衣
    "\xbb\xfa\xb3\xa1\xb0\xcd\xca\xbf",  // 17 机场巴士
    "\xbc\xc4\xcb\xde",  // 18 寄宿
    "\xce\xe7\xb2\xcd",  // 19 午餐
    "\xd4\xd3\xd6\xbe",  // 20 杂志
    "\xd4\xcb\xb7\xd1",  // 21 运费
    "\xd2\xbd\xd2\xa9\xb7\xd1",  // 22 医药费
    "\xb1\xa8\xd6\xbd",  // 23 报纸
    "\xcd\xa3\xb3\xb5",  // 24 停车
    "\xb5\xe7\xbb\xb0",  // 25 电话
    "\xd3\xca\xd7\xca",  // 26 邮资
    "\xb5\xe7\xb7\xd1",  // 27 电费
    "\xb5\xe3\xd0\xc4",  // 28 点心
    "\xce\xc4\xbe\xdf",  // 29 文具
    "\xb5\xd8\xcc\xfa",  // 30 地铁
    "\xc8\xd5\xd3\xc3\xc6\xb7",  // 31 日用品
    "\xb3\xf6\xd7\xe2",  // 32 出租
    "\xd0\xa1\xb7\xd1",  // 33 小费
    "\xb9\xfd\xc2\xb7\xb7\xd1",  // 34 过路费
    "\xbb\xf0\xb3\xb5",  // 35 火车
    "\xc6\xe4\xcb\xfc" "1",  // 36 其它1
    "\xc6\xe4\xcb\xfc" "2",  // 37 其它2
    "\xc6\xe4\xcb\xfc" "3",  // 38 其它3
    "\xc6\xe4\xcb\xfc" "4",  // 39 其它4
};

// Thirteen names for slots 1 to 13 of PAY_TYPE_SLOTS. A literal such as "\xfc" "1" is split
// because a hex escape takes in every hex digit after it, so "\xfc1" would be read as one escape
// that is too large for a char.
const char *const kDesktopPayTypes[] = {
    "AE \xbf\xa8",  // 1 AE 卡
    "\xcf\xd6\xbd\xf0",  // 2 现金
    "\xd6\xa7\xc6\xb1",  // 3 支票
    "\xd0\xc5\xd3\xc3\xbf\xa8",  // 4 信用卡
    "Master \xbf\xa8",  // 5 Master 卡
    "VISA \xbf\xa8",  // 6 VISA 卡
    "JCB \xbf\xa8",  // 7 JCB 卡
    "\xb9\xf3\xb1\xf6\xbf\xa8",  // 8 贵宾卡
    "\xc6\xe4\xcb\xfc" "1",  // 9 其它1
    "\xc6\xe4\xcb\xfc" "2",  // 10 其它2
    "\xc6\xe4\xcb\xfc" "3",  // 11 其它3
    "\xc6\xe4\xcb\xfc" "4",  // 12 其它4
    "\xce\xb4\xb6\xa8",  // 13 未定
};

// The row's place gives the currency its number, so a row put in the middle would renumber all
// that follow. The 37 rows fill slots 1 to 37 of CURRENCY_SLOTS; one more would be dropped by
// MakeCurrencyList without a message.
const DefaultCurrency kDesktopCurrencies[] = {
    {"\xc3\xc0\xb9\xfa", "US$", "32.670"},  // 1 美国
    {"\xb0\xc4\xb4\xf3\xc0\xfb\xd1\xc7", "AU$", "16.125"},  // 2 澳大利亚
    {"\xb0\xc2\xb5\xd8\xc0\xfb", "S", "2.1088"},  // 3 奥地利
    {"\xb1\xc8\xc0\xfb\xca\xb1", "BF", "0.7194"},  // 4 比利时
    {"\xb0\xcd\xce\xf7", "R$", "15.374"},  // 5 巴西
    {"\xd3\xa2\xb9\xfa", "\xa1\xea", "46.872"},  // 6 英国
    {"\xbc\xd3\xc4\xc3\xb4\xf3", "CA$", "20.848"},  // 7 加拿大
    {"\xd6\xd0\xb9\xfa", "RMB", "3.9466"},  // 8 中国
    {"\xb5\xa4\xc2\xf3", "DKK", "3.8869"},  // 9 丹麦
    {"\xc5\xb7\xd6\xde", "EUR", "29.014"},  // 10 欧洲
    {"\xb7\xd2\xc0\xbc", "MK", "4.8804"},  // 11 芬兰
    {"\xb7\xa8\xb9\xfa", "FRF", "4.4238"},  // 12 法国
    {"\xb5\xc2\xb9\xfa", "DM", "0.4329"},  // 13 德国
    {"\xcf\xe3\xb8\xdb", "HK$", "4.1884"},  // 14 香港
    {"\xb1\xf9\xb5\xba", "ISK", "0.7003"},  // 15 冰岛
    {"\xb0\xae\xb6\xfb\xc0\xbc", "IR", "36.832"},  // 16 爱尔兰
    {"\xd2\xe2\xb4\xf3\xc0\xfb", "L.", "0.0149"},  // 17 意大利
    {"\xc8\xd5\xb1\xbe", "\xa3\xa4", "0.2664"},  // 18 日本
    {"\xc2\xed\xc0\xb4\xce\xf7\xd1\xc7", "RM", "8.5973"},  // 19 马来西亚
    {"\xc4\xab\xce\xf7\xb8\xe7", "MXP", "3.4242"},  // 20 墨西哥
    {"\xba\xc9\xc0\xbc", "F", "13.168"},  // 21 荷兰
    {"\xd0\xc2\xce\xf7\xc0\xbc", "NZ$", "13.372"},  // 22 新西兰
    {"\xc5\xb2\xcd\xfe", "NOK", "3.583"},  // 23 挪威
    {"\xc6\xcf\xcc\xd1\xd1\xc0", "ESC", "0.1447"},  // 24 葡萄牙
    {"\xd0\xc2\xbc\xd3\xc6\xc2", "$", "18.17"},  // 25 新加坡
    {"\xc4\xcf\xb7\xc7", "R", "4.0786"},  // 26 南非
    {"\xba\xab\xb9\xfa", "W", "0.0251"},  // 27 韩国
    {"\xce\xf7\xb0\xe0\xd1\xc0", "Pts", "0.1744"},  // 28 西班牙
    {"\xcb\xb9\xc0\xef\xc0\xbc\xbf\xa8", "SLR", "0.3779"},  // 29 斯里兰卡
    {"\xc8\xf0\xb5\xe4", "SEK", "3.1592"},  // 30 瑞典
    {"\xc8\xf0\xca\xbf", "CHF", "18.939"},  // 31 瑞士
    {"\xcc\xa8\xcd\xe5", "NT$", "1.0000"},  // 32 台湾
    {"\xb9\xfa\xbc\xd2" "1", "", "1.0000"},  // 33 国家1
    {"\xb9\xfa\xbc\xd2" "2", "", "1.0000"},  // 34 国家2
    {"\xb9\xfa\xbc\xd2" "3", "", "1.0000"},  // 35 国家3
    {"\xb9\xfa\xbc\xd2" "4", "", "1.0000"},  // 36 国家4
    {"None", "", ""},  // 37 None
};

// Forty names, one more than kDesktopCusTypes: "-Type-" lands in slot 40, which only a list of
// CUS_TYPE_SLOTS (41) slots has. The desktop's 40 slots end at number 39.
const char *const kSyncCusTypes[] = {
    "Airfare",
    "Breakfast",
    "Bus",
    "Car Rental",
    "Clothes",
    "Communication",
    "Dinner",
    "Drink",
    "Entertainment",
    "Fax",
    "Gas",
    "Gifts",
    "Hotel",
    "Incidentals",
    "Insurance",
    "Laundry",
    "Limousine",
    "Lodging",
    "Lunch",
    "Magazines",
    "Mileage",
    "Medical",
    "Newspaper",
    "Parking",
    "Phone",
    "Postage",
    "Power Bill",
    "Snack",
    "Stationery",
    "Subway",
    "Supplies",
    "Taxi",
    "Tips",
    "Tolls",
    "Train",
    "Other1",
    "Other2",
    "Other3",
    "Other4",
    "-Type-",
};

// Kept in the order of kDesktopPayTypes, so that a number stands for the same way of payment in
// both lists, for example 2 for cash.
const char *const kSyncPayTypes[] = {
    "AE Card",
    "Cash",
    "Check",
    "Credit Card",
    "Master Card",
    "VISA Card",
    "JCB Card",
    "VIP Card",
    "Other1",
    "Other2",
    "Other3",
    "Other4",
    "Untitled",
};

// Countries come in the order of kDesktopCurrencies, but rates do not carry over: the United
// States is at 1.0000 here, Taiwan there.
const DefaultCurrency kSyncCurrencies[] = {
    {"United States", "US$", "1.0000"},
    {"Australia", "AU$", "0.5064"},
    {"Austria", "S", "0.0648"},
    {"Belgium", "BF", "0.0220"},
    {"Brazil", "R$", "0.0470"},
    {"Britain", "\x9c", "1.4183"},  // code page 437 pound sign
    {"Canada", "$CN", "0.6503"},
    {"China", "RMB", "0.1208"},
    {"Denmark", "DKK", "0.1189"},
    {"Europe", "EUR", "0.8466"},
    {"Finland", "MK", "0.1494"},
    {"France", "FRF", "0.1291"},
    {"Germany", "DM", "0.4329"},
    {"Hong Kong", "HK$", "0.1282"},
    {"Iceland", "ISK", "0.0214"},
    {"Ireland", "IR", "1.1274"},
    {"Italy", "L.", "0.004"},
    {"Japan", "J\x9d", "0.0084"},  // code page 437 yen sign, after a J
    {"Malaysia", "RM", "0.2631"},
    {"Mexico", "MXP", "0.289"},
    {"Netherlands", "F", "0.3842"},
    {"New Zealand", "$NZ", "0.4093"},
    {"Norway", "NOK", "0.1096"},
    {"Portugal", "ESC", "0.0044"},
    {"Singapore", "$", "0.5535"},
    {"South Africa", "R", "0.1248"},
    {"South Korea", "W", "0.0008"},
    {"Spain", "Pts", "0.0053"},
    {"Sri Lanka", "SLR", "0.0115"},
    {"Sweden", "SEK", "0.0967"},
    {"Switzerland", "CHF", "0.5797"},
    {"Taiwan", "NT$", "0.0294"},
    {"Country1", "", "1.0000"},
    {"Country2", "", "1.0000"},
    {"Country3", "", "1.0000"},
    {"Country4", "", "1.0000"},
    {"None", "", ""},
};

const char *const kCustomTitles[] = {"Other1", "Other2", "Other3", "Other4"};

// Symbols and rates are bytes, not names: copied as they are, NUL-padded.
void CopyPadded(char *field, size_t fieldSize, std::string_view text)
{
    // Clearing first gives the padding: "US$" in a 4-byte symbol field becomes three characters
    // and one NUL. A text as long as the field or longer is cut to it and leaves no NUL, so the
    // field can't be taken for a C string.
    std::memset(field, 0, fieldSize);
    std::memcpy(field, text.data(), std::min(text.size(), fieldSize));
}

// Puts names[i] in slot i + 1 and numbers it so. The second loop condition keeps the index inside
// the list: with 14 slots the last i is 12, which fills slot 13, and further names are ignored.
// Slots without a name stay zero, number included.
std::vector<TypeListSlot> MakeTypeList(size_t slotCount, std::span<const char *const> names)
{
    std::vector<TypeListSlot> listSlots(slotCount, TypeListSlot{});
    for (size_t i = 0; i < names.size() && i + 1 < slotCount; ++i) {
        listSlots[i + 1].wNumber = uint16_t(i + 1);
        StoreCp936Name(listSlots[i + 1].szName, TYPE_NAME_SIZE, names[i]);
    }
    return listSlots;
}

// Same shift by one as in MakeTypeList, but the slot count is fixed, since both programs' lists
// have CURRENCY_SLOTS slots.
std::vector<CurrencySlot> MakeCurrencyList(std::span<const DefaultCurrency> currencies)
{
    std::vector<CurrencySlot> listSlots(CURRENCY_SLOTS, CurrencySlot{});
    for (size_t i = 0; i < currencies.size() && i + 1 < CURRENCY_SLOTS; ++i) {
        CurrencySlot &slot = listSlots[i + 1];
        slot.wNumber = uint16_t(i + 1);
        StoreCp936Name(slot.szName, CURRENCY_NAME_SIZE, currencies[i].pszName);
        // Copied raw because kSyncCurrencies has single bytes of code page 437 here, such as 0x9c,
        // which code page 936 would take for the first half of a character.
        CopyPadded(slot.szSymbol, CURRENCY_SYMBOL_SIZE, currencies[i].pszSymbol);
        CopyPadded(slot.szRate, CURRENCY_RATE_SIZE, currencies[i].pszRate);
    }
    return listSlots;
}

// Needs TYPE_SLOT_SIZE readable bytes at p. The name is taken over byte for byte, so one that
// fills all 18 bytes in the file has no NUL in the slot either.
void DecodeTypeSlot(const uint8_t *p, TypeListSlot &slot)
{
    slot.wNumber = GetLE16(p);
    std::memcpy(slot.szName, p + 2, TYPE_NAME_SIZE);
}

// Needs CURRENCY_SLOT_SIZE readable bytes at p. The offsets follow from the field sizes: 2 + 18 =
// 20 for the symbol, 20 + 4 = 24 for the rate, 24 + 8 = 32 for the end. WriteCurrencyList uses the
// same ones and must change together with this.
void DecodeCurrencySlot(const uint8_t *p, CurrencySlot &slot)
{
    slot.wNumber = GetLE16(p);
    std::memcpy(slot.szName, p + 2, CURRENCY_NAME_SIZE);
    std::memcpy(slot.szSymbol, p + 20, CURRENCY_SYMBOL_SIZE);
    std::memcpy(slot.szRate, p + 24, CURRENCY_RATE_SIZE);
}

// Decodes the slots the file holds into slots (a slot cut off by the end of
// the file as far as it goes, zero beyond); the other slots stay as given.
template <class Slot>
SettingsRead ReadSlotsOver(const std::filesystem::path &path, std::span<Slot> listSlots, size_t slotSize,
                           void (*decode)(const uint8_t *, Slot &))
{
    std::vector<uint8_t> raw;
    // The length asked for follows the caller's span, not the file: 40 slots of 20 bytes ask for
    // 800, so a file of 820 still counts as Whole and its last slot is left out.
    const SettingsRead result = ReadSettingsFile(path, listSlots.size() * slotSize, raw);
    // Nothing has been decoded yet, so the caller's slots are as they were passed in.
    if (result == SettingsRead::Missing || result == SettingsRead::Failed)
        return result;
    // Rounds up so that a cut slot counts: 50 bytes of 20-byte slots give (50 + 19) / 20 = 3, the
    // third with 10 bytes of its own. An empty file gives 19 / 20 = 0, and no slot is touched.
    const size_t held = std::min((raw.size() + slotSize - 1) / slotSize, listSlots.size());
    // Pads before decoding, because the decoders read a full slot and would run past the end on a
    // cut one. The cut slot thus ends in zeros, not in the rest of the default it replaces.
    raw.resize(listSlots.size() * slotSize, 0);
    for (size_t i = 0; i < held; ++i)
        decode(raw.data() + i * slotSize, listSlots[i]);
    // Still Short for a cut file, even if every slot was filled in part or from defaults.
    return result;
}

}  // namespace

SettingsRead ReadTypeList(const std::filesystem::path &path, std::span<TypeListSlot> listSlots)
{
    // Clearing comes before the read, so a missing or unreadable file leaves empty slots rather
    // than what the caller had in them.
    std::fill(listSlots.begin(), listSlots.end(), TypeListSlot{});
    return ReadSlotsOver(path, listSlots, TYPE_SLOT_SIZE, DecodeTypeSlot);
}

SettingsRead ReadCurrencyList(const std::filesystem::path &path, std::span<CurrencySlot> listSlots)
{
    std::fill(listSlots.begin(), listSlots.end(), CurrencySlot{});
    return ReadSlotsOver(path, listSlots, CURRENCY_SLOT_SIZE, DecodeCurrencySlot);
}

SettingsRead ReadTypeListOver(const std::filesystem::path &path, std::span<TypeListSlot> listSlots)
{
    // No clearing here: the caller must have filled the slots, usually from one of the default
    // lists, or whatever they hold remains.
    return ReadSlotsOver(path, listSlots, TYPE_SLOT_SIZE, DecodeTypeSlot);
}

SettingsRead ReadCurrencyListOver(const std::filesystem::path &path, std::span<CurrencySlot> listSlots)
{
    return ReadSlotsOver(path, listSlots, CURRENCY_SLOT_SIZE, DecodeCurrencySlot);
}

bool WriteTypeList(const std::filesystem::path &path, std::span<const TypeListSlot> listSlots)
{
    // The span alone sets the file's length: 40 slots make 800 bytes and 41 make 820. Slots that a
    // longer old file had beyond them are gone after the replacement.
    std::vector<uint8_t> raw(listSlots.size() * TYPE_SLOT_SIZE);
    for (size_t i = 0; i < listSlots.size(); ++i) {
        uint8_t *p = raw.data() + i * TYPE_SLOT_SIZE;
        // The number is written as the slot holds it and isn't derived from i, so the caller keeps
        // the two in step.
        PutLE16(p, listSlots[i].wNumber);
        std::memcpy(p + 2, listSlots[i].szName, TYPE_NAME_SIZE);
    }
    return ReplaceSettingsFile(path, raw.data(), raw.size());
}

bool WriteCurrencyList(const std::filesystem::path &path, std::span<const CurrencySlot> listSlots)
{
    std::vector<uint8_t> raw(listSlots.size() * CURRENCY_SLOT_SIZE);
    for (size_t i = 0; i < listSlots.size(); ++i) {
        // Each field is copied to its own offset instead of the struct as a whole, so the file
        // depends neither on padding nor on the machine's byte order.
        uint8_t *p = raw.data() + i * CURRENCY_SLOT_SIZE;
        PutLE16(p, listSlots[i].wNumber);
        std::memcpy(p + 2, listSlots[i].szName, CURRENCY_NAME_SIZE);
        std::memcpy(p + 20, listSlots[i].szSymbol, CURRENCY_SYMBOL_SIZE);
        std::memcpy(p + 24, listSlots[i].szRate, CURRENCY_RATE_SIZE);
    }
    return ReplaceSettingsFile(path, raw.data(), raw.size());
}

std::vector<TypeListSlot> DesktopDefaultCusTypes()
{
    return MakeTypeList(DESKTOP_CUS_TYPE_SLOTS, kDesktopCusTypes);
}

std::vector<TypeListSlot> DesktopDefaultPayTypes()
{
    return MakeTypeList(PAY_TYPE_SLOTS, kDesktopPayTypes);
}

std::vector<CurrencySlot> DesktopDefaultCurrencies()
{
    return MakeCurrencyList(kDesktopCurrencies);
}

// Takes CUS_TYPE_SLOTS, not the desktop's count: with 40 slots the fortieth name would be dropped.
std::vector<TypeListSlot> SyncDefaultCusTypes()
{
    return MakeTypeList(CUS_TYPE_SLOTS, kSyncCusTypes);
}

std::vector<TypeListSlot> SyncDefaultPayTypes()
{
    return MakeTypeList(PAY_TYPE_SLOTS, kSyncPayTypes);
}

std::vector<CurrencySlot> SyncDefaultCurrencies()
{
    return MakeCurrencyList(kSyncCurrencies);
}

std::vector<TypeListSlot> DefaultCustomTitles()
{
    return MakeTypeList(CUSTOM_TITLE_SLOTS, kCustomTitles);
}
