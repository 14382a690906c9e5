/*
 * Checks the upgrade image routines against literal bytes, addresses and sizes, from single header
 * fields up to a whole image with a pool. Small helpers build a header or patch words of a sample
 * executable, and the tests compare the results with values written out or computed beside them.
 * The relocation tests compare complete files, so a change at an unexpected offset fails them too.
 * The last test joins the pieces in the order an image needs: header fields, pool header, then for
 * each executable relocation, swapping and appending.
 */
#include "sdk/upgrade/upgformat.h"

#include "platform/byteorder.h"
#include "sdk/build/builder/tests/sampleprogram.h"
#include "sdk/build/builder/zlkformat.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The sample executable: Crt0 at 0x114, its text relocation table (four
// entries, 0x08, 0x16, 0x1C and 0x4E from Crt0) at 0x178.
constexpr uint32_t kCrt0 = 0x114;
constexpr uint32_t kTableOffset = 0x178;
constexpr uint32_t kTableOffsetField = ZLKAreaOffsetField(ZLK_RELOCTEXT);
constexpr uint32_t kTableLengthField = ZLKAreaLengthField(ZLK_RELOCTEXT);
// Counted from Crt0, so the first names the word at file offset 0x114 + 0x08 = 0x11C. The tests
// pair these with kLinked by index, so both arrays must keep the same order.
constexpr uint32_t kEntries[] = {0x08, 0x16, 0x1C, 0x4E};
// The words those entries name, as linked.
constexpr uint32_t kLinked[] = {0x1000005A, 0x10000054, 0x1000004C, 0x10000054};

// The filler is 0xEE rather than zero, so a check that strayed outside the maker text and the kind
// would meet bytes matching neither. A maker text longer than 23 bytes runs on into byte 23.
std::vector<uint8_t> Header(const std::string &maker, const std::string &kind)
{
    std::vector<uint8_t> header(UPG_HEADER_SIZE, 0xEE);
    std::memcpy(header.data(), maker.data(), maker.size());
    std::memcpy(header.data() + UPG_KIND_OFFSET, kind.data(), kind.size());
    return header;
}

// Text longer than 16 bytes spills into the length field at 192; the end-of-field case below
// relies on that.
std::vector<uint8_t> Field(const std::string &text)
{
    std::vector<uint8_t> header(UPG_HEADER_SIZE, 0);
    std::memcpy(header.data() + UPG_ADDRESS_FIELD.offset, text.data(), text.size());
    return header;
}

std::string FieldText(const std::vector<uint8_t> &header, UpgHexField field)
{
    // Bounded by the field's size, so sixteen characters without a zero byte do not run on into
    // the next field.
    const char *start = reinterpret_cast<const char *>(header.data() + field.offset);
    return std::string(start, strnlen(start, field.size));
}

uint32_t WordAt(const std::vector<uint8_t> &file, uint32_t offset)
{
    return GetBE32(file.data() + offset);
}

// The file with the 32-bit words at these offsets replaced.
std::vector<uint8_t> WithWords(std::vector<uint8_t> file, const std::vector<std::pair<uint32_t, uint32_t>> &words)
{
    for (auto [offset, word] : words)
        PutBE32(file.data() + offset, word);
    return file;
}

} // namespace

TEST(KorrelFormatTest, RecognisesAnImageByItsMakerTextAndKind)
{
    for (const char *kind : {"OFW", "BFW"}) {
        std::vector<uint8_t> image = Header(UPG_MAKER_TEXT, kind);
        EXPECT_TRUE(IsUpgradeImage(image.data(), image.size())) << kind;
        // The kind occupies bytes 208 to 210, so 211 bytes are just enough and 210 lose its last
        // letter.
        EXPECT_TRUE(IsUpgradeImage(image.data(), 211)) << kind;
        EXPECT_FALSE(IsUpgradeImage(image.data(), 210)) << kind;
    }
    for (const char *kind : {"ofw", "bfw", "Ofw", "OFX", "ZLK"}) {
        std::vector<uint8_t> image = Header(UPG_MAKER_TEXT, kind);
        EXPECT_FALSE(IsUpgradeImage(image.data(), image.size())) << kind;
    }
    for (uint32_t at = 0; at < UPG_MAKER_SIZE; ++at) {
        std::vector<uint8_t> image = Header(UPG_MAKER_TEXT, "OFW");
        // Flipping bit 0x20 changes only the case of a letter, so a comparison that ignored case
        // would fail here.
        image[at] ^= 0x20;
        EXPECT_FALSE(IsUpgradeImage(image.data(), image.size())) << at;
    }
    // The byte after the maker text is not part of it.
    std::vector<uint8_t> image = Header(std::string(UPG_MAKER_TEXT) + "X", "BFW");
    EXPECT_TRUE(IsUpgradeImage(image.data(), image.size()));
}

TEST(KorrelFormatTest, ReadsHexadecimalTextFields)
{
    struct Case {
        std::string text;
        uint32_t value;
    };
    // The prefix is skipped only when a hexadecimal digit follows: in "0xg1" the 0 is read as a
    // digit and the x ends the number, giving 0. Nine digits overflow 32 bits and give the same
    // result as ffffffff. In the last case sixteen characters fill the field and end in 1; the 7
    // lands at 192, and reading it would give 0x17.
    const Case cases[] = {
        {"  0x1C020000", 0x1C020000},
        {"1c020000", 0x1C020000},
        {"1C020000zz", 0x1C020000},
        {"0X1c020400", 0x1C020400},
        {"\t 391", 0x391},
        {"ffffffff", 0xFFFFFFFF},
        {"100000000", 0xFFFFFFFF},
        {"", 0},
        {"zz", 0},
        {"0x", 0},
        {"0xg1", 0},
        {"- 12", 0},
        // The field ends at 192, where the next one begins.
        {"00000000000000017", 1},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> header = Field(c.text);
        EXPECT_EQ(ReadHexField(header.data(), UPG_ADDRESS_FIELD), c.value) << '"' << c.text << '"';
    }
}

TEST(KorrelFormatTest, WritesLowerCaseDigitsAndAZeroByteAndLeavesTheRest)
{
    std::vector<uint8_t> header = Field("0x1C020000 zzzzz");
    WriteHexField(header.data(), UPG_ADDRESS_FIELD, 0x1C020400);
    // Eight digits and the zero byte cover positions 0 to 8, and position 9 keeps the last 0 of
    // the old address. The literal is split because \00 would be read as one octal escape.
    const std::string expected("1c020400\0" "0 zzzzz", 16);
    EXPECT_EQ(std::string(header.begin() + 176, header.begin() + 192), expected);

    WriteHexField(header.data(), UPG_ADDRESS_FIELD, 0x391);
    // Only four bytes change, 391 and its zero byte, so the tail of the previous write, 0400 and
    // its zero byte, still follows.
    EXPECT_EQ(std::string(header.begin() + 176, header.begin() + 192), std::string("391\0" "0400\0" "0 zzzzz", 16));
    WriteHexField(header.data(), UPG_ADDRESS_FIELD, 0);
    EXPECT_EQ(FieldText(header, UPG_ADDRESS_FIELD), "0");
    // Nothing outside the field moves.
    EXPECT_EQ(header[175], 0);
    EXPECT_EQ(header[192], 0);
}

TEST(KorrelFormatTest, PoolFieldsAndPlacementFollowTheOsSize)
{
    struct Case {
        uint32_t osSize, desktop, application;
        const char *address, *length; // the fields at 176 and 192
        uint32_t desktopAt, applicationAt;
    };
    // In the first row the OS image is a header alone, so the pool header lies at 0x1C020000 and
    // the length is 0 + 32 + 440 + 441 = 913 = 0x391. The 1025 row has no desktop, so the
    // application takes the first executable's address, and the odd OS size makes that address
    // odd.
    const Case cases[] = {
        {1024, 440, 441, "1c020000", "391", 0x1C020020, 0x1C0201D8},
        {1025, 0, 440, "1c020001", "1d9", 0x1C020021, 0x1C020021},
        {0x2A0400, 441, 440, "1c2c0000", "2a0391", 0x1C2C0020, 0x1C2C01D9},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> header = Field("0x1C020000");
        WritePoolFields(header.data(), c.osSize, c.desktop + c.application);
        EXPECT_EQ(FieldText(header, UPG_ADDRESS_FIELD), c.address) << c.osSize;
        EXPECT_EQ(FieldText(header, UPG_LENGTH_FIELD), c.length) << c.osSize;
        EXPECT_EQ(PoolHeaderAddress(c.osSize) + POOL_HEADER_SIZE, FirstPoolExecutableAddress(c.osSize));
        EXPECT_EQ(FirstPoolExecutableAddress(c.osSize), c.desktopAt) << c.osSize;
        EXPECT_EQ(FirstPoolExecutableAddress(c.osSize) + c.desktop, c.applicationAt) << c.osSize;
        // The length field counts every byte after the header.
        EXPECT_EQ(ReadHexField(header.data(), UPG_LENGTH_FIELD) + UPG_HEADER_SIZE,
                  c.osSize + POOL_HEADER_SIZE + c.desktop + c.application);
    }
}

TEST(KorrelFormatTest, PoolHeaderIsStoredWithItsHalfwordsSwapped)
{
    const std::string name("ZLKPOOL\0" "1.0\0", 12);
    PoolHeaderBytes logical = MakePoolHeader(true);
    EXPECT_EQ(std::string(logical.begin(), logical.begin() + 12), name);
    EXPECT_EQ(GetBE16(logical.data() + 12), 0x0101);
    EXPECT_EQ(std::vector<uint8_t>(logical.begin() + 14, logical.end()), std::vector<uint8_t>(18, 0));
    EXPECT_EQ(GetBE16(MakePoolHeader(false).data() + 12), 0);

    for (bool replace : {true, false}) {
        PoolHeaderBytes stored = StoredPoolHeader(replace);
        // The name has seven letters, so its zero byte is paired with the final L and moves in
        // front of it. The flag 0x0101 has two equal bytes and looks the same swapped.
        std::vector<uint8_t> expected = {'L', 'Z', 'P', 'K', 'O', 'O', 0, 'L', '.', '1', 0, '0'};
        expected.push_back(replace ? 1 : 0);
        expected.push_back(replace ? 1 : 0);
        expected.resize(POOL_HEADER_SIZE, 0);
        EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), expected) << replace;
    }
}

TEST(KorrelFormatTest, SwapsHalfwordsAndKeepsAnOddLastByte)
{
    struct Case {
        std::string before, after;
    };
    // Lengths 0 and 1 hold no full pair and must come back unchanged.
    const Case cases[] = {{"", ""}, {"a", "a"}, {"ab", "ba"}, {"abc", "bac"}, {"abcdefg", "badcfeg"}};
    for (const Case &c : cases) {
        std::string bytes = c.before;
        SwapHalfwords(reinterpret_cast<uint8_t *>(bytes.data()), bytes.size());
        EXPECT_EQ(bytes, c.after) << c.before;
    }
}

TEST(KorrelFormatTest, RelocatesTheTextTableForTheRomAddress)
{
    const std::vector<uint8_t> linked = SampleExecutable20();
    // The second address is odd, as after a first executable of 441 bytes: 0x1C020020 + 441 =
    // 0x1C0201D9. Words are found by file offset, so only the values written differ.
    for (uint32_t rom : {0x1C020020u, 0x1C0201D9u}) {
        std::vector<uint8_t> file = linked;
        ASSERT_TRUE(RelocateExecutable(file.data(), file.size(), rom));
        // For entry 0 at the first address the new word is 0x5A + 0x114 + 0x1C020020 = 0x1C02018E.
        std::vector<std::pair<uint32_t, uint32_t>> moved;
        for (size_t i = 0; i < std::size(kEntries); ++i)
            moved.push_back({kCrt0 + kEntries[i], kLinked[i] - 0x10000000 + kCrt0 + rom});
        // The code's first reference is not in the table, and the data
        // relocation table is not applied: both stay as linked.
        EXPECT_EQ(file, WithWords(linked, moved)) << std::hex << rom;
        EXPECT_EQ(WordAt(file, kCrt0 + 2), 0x10000064u);
    }
}

TEST(KorrelFormatTest, RelocationLeavesWordsOutsideTheLinkedImageAndOldTablesEnd)
{
    const uint32_t rom = 0x1C020020;
    const auto moved = [&](size_t i) { return std::pair{kCrt0 + kEntries[i], kLinked[i] - 0x10000000 + kCrt0 + rom}; };
    std::vector<uint8_t> format10 = SampleExecutable20();
    std::memcpy(format10.data() + 4, "1.0", 3);
    // With no entries there is no last one to leave out; taking one from an unsigned count of 0
    // would wrap.
    std::vector<uint8_t> format10Empty = WithWords(format10, {{kTableLengthField, 0}});
    std::vector<uint8_t> format1x = SampleExecutable20();
    std::memcpy(format1x.data() + 4, "1.1", 3);

    struct Case {
        const char *name;
        std::vector<uint8_t> before, after;
    };
    // 0x1F has bit 0x10 set like the link base, so its row fails if the top byte is masked instead
    // of compared whole.
    const Case cases[] = {
        {"a word not starting with 0x10", WithWords(SampleExecutable20(), {{kCrt0 + 0x16, 0x20000054}}),
         WithWords(SampleExecutable20(), {moved(0), {kCrt0 + 0x16, 0x20000054}, moved(2), moved(3)})},
        {"0x1F is not the link base", WithWords(SampleExecutable20(), {{kCrt0 + 0x08, 0x1F00005A}}),
         WithWords(SampleExecutable20(), {{kCrt0 + 0x08, 0x1F00005A}, moved(1), moved(2), moved(3)})},
        {"format 1.0 leaves its last entry out", format10, WithWords(format10, {moved(0), moved(1), moved(2)})},
        {"format 1.0 with an empty table", format10Empty, format10Empty},
        {"format 1.1 applies every entry", format1x, WithWords(format1x, {moved(0), moved(1), moved(2), moved(3)})},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> file = c.before;
        ASSERT_TRUE(RelocateExecutable(file.data(), file.size(), rom)) << c.name;
        EXPECT_EQ(file, c.after) << c.name;
    }
}

TEST(KorrelFormatTest, AnExecutableThatPointsOutsideItselfIsLeftAlone)
{
    const std::vector<uint8_t> sample = SampleExecutable20();
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        RelocationFault fault;
        size_t entry = 0;
    };
    // The sample has 440 bytes and a 16-byte table, which from 0x1B0 (432) would end at 448. In 32
    // bits the length 0xFFFFFFF0 plus 0x178 would wrap to 0x168, and the entry 0xFFFFFFFE plus
    // 0x114 to 0x112, both seemingly inside the file; these rows hold the checks to 64-bit sums.
    const Case cases[] = {
        {"shorter than its header", std::vector<uint8_t>(sample.begin(), sample.begin() + 275),
         RelocationFault::NoHeader},
        {"table beyond the end", WithWords(sample, {{kTableOffsetField, 0x1B0}}), RelocationFault::TableOutside},
        {"table longer than the file", WithWords(sample, {{kTableLengthField, 0xFFFFFFF0}}),
         RelocationFault::TableOutside},
        {"entry beyond the end", WithWords(sample, {{kTableOffset + 8, 0x100}}), RelocationFault::WordOutside, 2},
        {"entry wrapping around", WithWords(sample, {{kTableOffset, 0xFFFFFFFE}}), RelocationFault::WordOutside, 0},
        {"Crt0 beyond the end", WithWords(sample, {{ZLKAreaOffsetField(ZLK_CRT0), 0xFFFFFF00}}),
         RelocationFault::WordOutside, 0},
    };
    for (const Case &c : cases) {
        // 99 is no index of the four-entry table, so an index that was never set cannot pass for 0
        // or 2.
        size_t entry = 99;
        EXPECT_EQ(CheckRelocations(c.file.data(), c.file.size(), &entry), c.fault) << c.name;
        if (c.fault == RelocationFault::WordOutside) {
            EXPECT_EQ(entry, c.entry) << c.name;
        }
        std::vector<uint8_t> file = c.file;
        EXPECT_FALSE(RelocateExecutable(file.data(), file.size(), 0x1C020020)) << c.name;
        // Where entry 2 is at fault, entries 0 and 1 are valid, so this fails if words are changed
        // while the table is still being checked.
        EXPECT_EQ(file, c.file) << c.name;
    }
    EXPECT_EQ(CheckRelocations(sample.data(), sample.size()), RelocationFault::None);
}

TEST(KorrelFormatTest, AnImageWithAPoolPlacesEachExecutableAtItsAddress)
{
    // An OS image of 1536 bytes, a desktop of odd length and one application.
    std::vector<uint8_t> image = Header(UPG_MAKER_TEXT, "OFW");
    std::memcpy(image.data() + 176, "0x1C020000\0\0\0\0\0\0" "5FF\0", 20);
    image.resize(1536, 0x4E);
    std::vector<uint8_t> desktop = SampleExecutable20();
    desktop.push_back(0xAB);
    std::vector<uint8_t> application = SampleExecutable20();

    // Taken before the pool is appended, since the pool's addresses derive from the size of the OS
    // image alone.
    const uint32_t osSize = uint32_t(image.size());
    WritePoolFields(image.data(), osSize, uint32_t(desktop.size() + application.size()));
    PoolHeaderBytes pool = StoredPoolHeader(true);
    image.insert(image.end(), pool.begin(), pool.end());
    uint32_t rom = FirstPoolExecutableAddress(osSize);
    for (std::vector<uint8_t> *executable : {&desktop, &application}) {
        // Relocation comes first because it reads the header, the table and the words as
        // big-endian in logical byte order. Swapping pairs bytes from the executable's own start,
        // so it is done before the application lands at the odd file offset 2009.
        ASSERT_TRUE(RelocateExecutable(executable->data(), executable->size(), rom));
        SwapHalfwords(executable->data(), executable->size());
        image.insert(image.end(), executable->begin(), executable->end());
        rom += uint32_t(executable->size());
    }

    ASSERT_EQ(image.size(), 1536u + 32 + 441 + 440);
    EXPECT_TRUE(IsUpgradeImage(image.data(), image.size()));
    EXPECT_EQ(ReadHexField(image.data(), UPG_ADDRESS_FIELD), 0x1C020200u);
    EXPECT_EQ(ReadHexField(image.data(), UPG_LENGTH_FIELD), image.size() - 1024);
    // The pool header sits where the address field says.
    EXPECT_EQ(std::string(image.begin() + 1536, image.begin() + 1544), std::string("LZPKOO\0L", 8));
    // Each executable's first text relocation, read back through the swap:
    // the desktop at 0x1C020220, the application at the odd address after it.
    const auto swappedWord = [&](size_t at) {
        // Logical bytes 0 1 2 3 are stored as 1 0 3 2. This holds only at an even distance from
        // the executable's first byte, as 0x114 + 0x08 is.
        return uint32_t(image[at + 1]) << 24 | uint32_t(image[at]) << 16 | uint32_t(image[at + 3]) << 8 | image[at + 2];
    };
    const size_t desktopAt = 1536 + 32;
    EXPECT_EQ(swappedWord(desktopAt + kCrt0 + 0x08), 0x5A + kCrt0 + 0x1C020220);
    EXPECT_EQ(image[desktopAt + 440], 0xAB);
    const size_t applicationAt = desktopAt + 441;
    EXPECT_EQ(image[applicationAt], 'L'); // "ZLK" swapped
    EXPECT_EQ(image[applicationAt + 1], 'Z');
    // The same linked word as in the desktop, 441 higher: 0x1C020547 against 0x1C02038E.
    EXPECT_EQ(swappedWord(applicationAt + kCrt0 + 0x08), 0x5A + kCrt0 + 0x1C020220 + 441);
}
