// Key order: every field type against itself, absent values last, ties
// broken by the further key fields, and search keys against entries.
#include "dm/dmcompare.h"
#include "dm/dmndx.h"
#include "dm/tests/support/ndxfixture.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

using Value = std::optional<Bytes>; // nullopt: an absent (empty) value

// Entries point at values in big-endian order, whatever the host's order: BE16(0x8000) gives the
// bytes 80 00. Search keys come from U16 and U32 instead, in host order.
Bytes BE16(uint16_t v) { return {BYTE(v >> 8), BYTE(v)}; }
Bytes BE32(uint32_t v) { return {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)}; }
Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }
// A stored text with its terminating NUL, as the desktop writes them.
Bytes TextZ(const std::string &s)
{
    Bytes b = Text(s);
    b.push_back(0);
    return b;
}

// Reduces a comparison to -1, 0 or 1, so the tests depend on its sign and not on its size.
int Sign(int v) { return (v > 0) - (v < 0); }

// Key buffers and entries of one index, built the way an index holds them.
class Index {
public:
    // Takes one type per key field, the deciding field first. The flags for the comparison are
    // made from this list, so values given to Entry must follow the same order.
    explicit Index(std::vector<BYTE> types) : m_types(std::move(types)) {}

    // Appends the values to one data block per key field and returns an entry with each value's
    // length and offset. The buffer has the size of an OT3 whatever the number of key fields, and
    // starts zeroed. There may be at most DM_MAX_NDX_FIELD values.
    std::array<BYTE, sizeof(OT3)> Entry(const std::vector<Value> &values)
    {
        std::array<BYTE, sizeof(OT3)> e{};
        for (size_t k = 0; k < values.size(); ++k) {
            if (!values[k]) {
                // An absent value adds no data; the special offset marks it, which keeps it apart
                // from a present value at a real offset.
                dm_SetEntryKey(e.data(), int(k), 0, DM_ABSENT_OFFSET);
                continue;
            }
            // The offset is the block's length before the insert, so this line must come first.
            // With "ab" and its NUL stored first, the next value gets offset 3.
            dm_SetEntryKey(e.data(), int(k), WORD(values[k]->size()), DWORD(m_data[k].size()));
            m_data[k].insert(m_data[k].end(), values[k]->begin(), values[k]->end());
        }
        return e;
    }

    // The context points into this object's data blocks. Call it after the last Entry, since a
    // further insert may move a block, and keep the Index alive while the context is in use. The
    // search length matters to key searches; comparisons of two entries leave it 0.
    DMCompareContext Context(int32_t lSearchLength = 0) const
    {
        DMCompareContext c{};
        c.dwFlags = dm_KeyFlags(m_types.data(), WORD(m_types.size()));
        for (int k = 0; k < DM_MAX_NDX_FIELD; ++k)
            c.pbFieldData[k] = m_data[k].data();
        c.lSearchLength = lSearchLength;
        return c;
    }

private:
    std::vector<BYTE> m_types;
    Bytes m_data[DM_MAX_NDX_FIELD];
};

struct OrderCase {
    const char *name;
    BYTE type;
    std::vector<Value> ascending; // strictly ascending, absent last
};

class KeyOrder : public ::testing::TestWithParam<OrderCase> {};

// Every pair of the list compares as their places in the list do.
TEST_P(KeyOrder, ValuesCompareInListOrder)
{
    const OrderCase &c = GetParam();
    Index index({c.type});
    std::vector<std::array<BYTE, sizeof(OT3)>> entries;
    for (const Value &v : c.ascending)
        entries.push_back(index.Entry({v}));
    // Taken only now that every value is stored, so the pointers stay good through the loops.
    DMCompareContext ctx = index.Context();
    // Runs each pair in both directions and each entry against itself, so a comparison that is not
    // symmetric or not 0 on equal values fails too.
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = 0; j < entries.size(); ++j)
            EXPECT_EQ(Sign(DMCompareEntry(&ctx, entries[i].data(), entries[j].data())),
                      (i > j) - (i < j))
                << c.name << ": value " << i << " against value " << j;
}

// The same bytes sort by type: 0x8000 is 32768 and follows 0x7FFF as ushort, but is -32768 and
// comes first as short. Text goes by unsigned bytes, so 0x80 follows the letters, and a value that
// is the start of another comes before it: "ab" without a NUL, then "ab" with one, then "abc".
INSTANTIATE_TEST_SUITE_P(
    EveryType, KeyOrder,
    ::testing::Values(
        OrderCase{"ushort", DM_FIELD_TYPE_USHORT,
                  {BE16(0), BE16(1), BE16(0x7FFF), BE16(0x8000), BE16(0xFFFF), std::nullopt}},
        OrderCase{"short", DM_FIELD_TYPE_SHORT,
                  {BE16(0x8000), BE16(0xFFFF), BE16(0), BE16(1), BE16(0x7FFF), std::nullopt}},
        OrderCase{"ulong", DM_FIELD_TYPE_ULONG,
                  {BE32(0), BE32(1), BE32(0x7FFFFFFF), BE32(0x80000000), BE32(0x80000001),
                   BE32(0xFFFFFFFF), std::nullopt}},
        OrderCase{"long", DM_FIELD_TYPE_LONG,
                  {BE32(0x80000000), BE32(uint32_t(-5)), BE32(uint32_t(-1)), BE32(0), BE32(3),
                   BE32(0x7FFFFFFF), std::nullopt}},
        OrderCase{"char", DM_FIELD_TYPE_CHAR,
                  {TextZ(""), Text("A"), Text("Z"), Text("a"), Text("ab"), TextZ("ab"), TextZ("abc"),
                   TextZ("abcd"), TextZ("abd"), Text("\x80\x40"), Text("\xD5\xC5"), Text("\xFF"),
                   std::nullopt}}),
    [](const ::testing::TestParamInfo<OrderCase> &info) { return std::string(info.param.name); });

TEST(KeyOrder, AbsentValuesAreEqualToEachOther)
{
    Index index({DM_FIELD_TYPE_CHAR});
    auto a = index.Entry({std::nullopt});
    auto b = index.Entry({std::nullopt});
    DMCompareContext ctx = index.Context();
    EXPECT_EQ(DMCompareEntry(&ctx, a.data(), b.data()), 0);
}

// The two copies lie at offsets 0 and 16 of the same data block, so equality must come from the
// bytes and not from the offsets.
TEST(KeyOrder, SixteenEqualKeyBytesAreEqualKeys)
{
    Index index({DM_FIELD_TYPE_CHAR});
    auto a = index.Entry({Text("abcdefghijklmnop")});
    auto b = index.Entry({Text("abcdefghijklmnop")});
    DMCompareContext ctx = index.Context();
    EXPECT_EQ(DMCompareEntry(&ctx, a.data(), b.data()), 0);
}

struct TieCase {
    const char *name;
    std::vector<BYTE> types;
    std::vector<Value> first, second; // first sorts before second
};

class KeyTies : public ::testing::TestWithParam<TieCase> {};

TEST_P(KeyTies, FurtherKeyFieldsBreakTies)
{
    const TieCase &c = GetParam();
    Index index(c.types);
    auto a = index.Entry(c.first);
    auto b = index.Entry(c.second);
    DMCompareContext ctx = index.Context();
    // Both directions are checked, since a comparison that returned a negative number for any tie
    // would pass the first line alone.
    EXPECT_LT(DMCompareEntry(&ctx, a.data(), b.data()), 0);
    EXPECT_GT(DMCompareEntry(&ctx, b.data(), a.data()), 0);
}

// Two absent first fields tie, so 1 against 2 decides. 0x80000000 follows 1 as ulong but precedes
// it as long, so a further field must keep its own type. Where the first fields differ, -1 before
// 0, the texts "z" and "a" have no say.
INSTANTIATE_TEST_SUITE_P(
    MultiField, KeyTies,
    ::testing::Values(
        TieCase{"absent_first_then_second", {DM_FIELD_TYPE_CHAR, DM_FIELD_TYPE_USHORT},
                {std::nullopt, BE16(1)}, {std::nullopt, BE16(2)}},
        TieCase{"text_then_ulong_unsigned", {DM_FIELD_TYPE_CHAR, DM_FIELD_TYPE_ULONG},
                {TextZ("x"), BE32(1)}, {TextZ("x"), BE32(0x80000000)}},
        TieCase{"text_then_long_signed", {DM_FIELD_TYPE_CHAR, DM_FIELD_TYPE_LONG},
                {TextZ("x"), BE32(0x80000000)}, {TextZ("x"), BE32(1)}},
        TieCase{"first_field_decides", {DM_FIELD_TYPE_SHORT, DM_FIELD_TYPE_CHAR},
                {BE16(0xFFFF), TextZ("z")}, {BE16(0), TextZ("a")}},
        TieCase{"present_second_before_absent", {DM_FIELD_TYPE_USHORT, DM_FIELD_TYPE_LONG},
                {BE16(7), BE32(0x7FFFFFFF)}, {BE16(7), std::nullopt}},
        TieCase{"third_field_decides",
                {DM_FIELD_TYPE_USHORT, DM_FIELD_TYPE_CHAR, DM_FIELD_TYPE_SHORT},
                {BE16(3), TextZ("k"), BE16(0xFFFE)}, {BE16(3), TextZ("k"), BE16(0xFFFF)}}),
    [](const ::testing::TestParamInfo<TieCase> &info) { return std::string(info.param.name); });

// The absent middle field counts as a tie and does not end the comparison, which goes on to the
// third field.
TEST(KeyOrder, EqualInEveryFieldIsEqual)
{
    Index index({DM_FIELD_TYPE_USHORT, DM_FIELD_TYPE_CHAR, DM_FIELD_TYPE_ULONG});
    auto a = index.Entry({BE16(3), std::nullopt, BE32(9)});
    auto b = index.Entry({BE16(3), std::nullopt, BE32(9)});
    DMCompareContext ctx = index.Context();
    EXPECT_EQ(DMCompareEntry(&ctx, a.data(), b.data()), 0);
}

struct SearchCase {
    const char *name;
    BYTE type;
    Bytes key;       // as a caller passes it: numbers in host order
    int32_t length;  // search length for text
    Value stored;    // the entry's stored value
    int expected;    // sign of key against entry
};

class SearchKey : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchKey, ComparesWithFirstKeyField)
{
    const SearchCase &c = GetParam();
    // The index has a second key field that the search key knows nothing about. The cases
    // expecting 0 show that only the first field is compared.
    Index index({c.type, DM_FIELD_TYPE_USHORT});
    auto e = index.Entry({c.stored, BE16(1)});
    DMCompareContext ctx = index.Context(c.length);
    EXPECT_EQ(Sign(DMCompareKey(&ctx, c.key.data(), e.data())), c.expected);
}

// Text is compared over the search length. "Smi" with length 3 matches "Smith", while "Smith" with
// its NUL, length 6, meets 's' of "Smithson" with a 0 and sorts before it. A stored value shorter
// than the key, "Smi" against "Smith", leaves the key after it. Length 16 keeps "qrst" of the long
// key out.
INSTANTIATE_TEST_SUITE_P(
    EveryType, SearchKey,
    ::testing::Values(
        SearchCase{"ushort_equal", DM_FIELD_TYPE_USHORT, U16(5), 2, BE16(5), 0},
        SearchCase{"ushort_high_after", DM_FIELD_TYPE_USHORT, U16(0xFFFF), 2, BE16(1), 1},
        SearchCase{"short_minus_one_before_zero", DM_FIELD_TYPE_SHORT, U16(0xFFFF), 2, BE16(0), -1},
        SearchCase{"ulong_bit31_after", DM_FIELD_TYPE_ULONG, U32(0x80000001), 4, BE32(0x7FFFFFFF), 1},
        SearchCase{"ulong_equal", DM_FIELD_TYPE_ULONG, U32(0x80000001), 4, BE32(0x80000001), 0},
        SearchCase{"long_minus_five_before_three", DM_FIELD_TYPE_LONG, U32(uint32_t(-5)), 4, BE32(3), -1},
        SearchCase{"number_before_absent", DM_FIELD_TYPE_LONG, U32(0x7FFFFFFF), 4, std::nullopt, -1},
        SearchCase{"text_with_nul_matches_equal", DM_FIELD_TYPE_CHAR, TextZ("Smith"), 6, TextZ("Smith"), 0},
        SearchCase{"text_with_nul_before_longer", DM_FIELD_TYPE_CHAR, TextZ("Smith"), 6, TextZ("Smithson"), -1},
        SearchCase{"prefix_matches_longer", DM_FIELD_TYPE_CHAR, Text("Smi"), 3, TextZ("Smith"), 0},
        SearchCase{"shorter_value_sorts_before_key", DM_FIELD_TYPE_CHAR, Text("Smith"), 5, Text("Smi"), 1},
        SearchCase{"differing_byte_decides", DM_FIELD_TYPE_CHAR, Text("Smith"), 5, Text("Sm"), 1},
        SearchCase{"sixteen_bytes_of_long_key", DM_FIELD_TYPE_CHAR, Text("abcdefghijklmnopqrst"), 16,
                   Text("abcdefghijklmnop"), 0},
        SearchCase{"text_before_absent", DM_FIELD_TYPE_CHAR, Text("\xFF"), 1, std::nullopt, -1}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

TEST(KeyTypes, FlagsPackOneCodePerKeyField)
{
    const BYTE textThenUlong[] = {DM_FIELD_TYPE_CHAR, DM_FIELD_TYPE_ULONG};
    // The first key field takes the lowest four bits and the next field the four above: 1 for text
    // and C for ulong give 0xC1. In the three-field case A, 2 and 4 give 0x42A.
    EXPECT_EQ(dm_KeyFlags(textThenUlong, 2), 0xC1u);
    const BYTE three[] = {DM_FIELD_TYPE_USHORT, DM_FIELD_TYPE_SHORT, DM_FIELD_TYPE_LONG};
    EXPECT_EQ(dm_KeyFlags(three, 3), 0x42Au);
}

// Width 0 has two meanings here: type 5 is a key type without a fixed width, while the refused
// types have no width at all. Only dm_IsKeyType tells them apart.
TEST(KeyTypes, OnlyNumbersAndTextCanBeKeys)
{
    struct {
        BYTE type;
        bool key;
        WORD width;
    } const cases[] = {{0, true, 2}, {1, true, 2}, {2, true, 4}, {3, true, 4}, {4, false, 0},
                       {5, true, 0}, {6, false, 0}, {7, false, 0}, {255, false, 0}};
    for (const auto &c : cases) {
        // The cast makes a failure print the type as a number, since a BYTE would be streamed as a
        // character.
        EXPECT_EQ(dm_IsKeyType(c.type), c.key) << int(c.type);
        EXPECT_EQ(dm_KeyWidth(c.type), c.width) << int(c.type);
    }
}

} // namespace
