/*
 * Checks the format unit against bytes laid out independently of it: header, areas and resource
 * list are compared with SampleExecutable20, the smaller pieces with literal byte lists and texts.
 * The layout, limit and walk tests go to the edges, such as a file of exactly UINT32_MAX bytes or
 * an entry that begins past the end, where 32-bit sums would wrap. The tests share no state, and
 * only Listing and the failed write test touch files.
 */
#include "sdk/build/builder/zlkformat.h"

#include "platform/byteorder.h"
#include "sdk/build/builder/tests/sampleprogram.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> Bytes(const std::string &text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The listing of one array, as the format unit writes it into a file.
std::string Listing(const char *name, const uint8_t *bytes, uint32_t length)
{
    TempFolder folder;
    // Binary mode keeps each carriage return and line feed as written. The file is closed before
    // ReadFile so that stdio hands over what it still holds.
    FILE *file = std::fopen(folder.file("a.ary").c_str(), "wb");
    EXPECT_TRUE(ZLKWriteArray(file, name, bytes, length));
    std::fclose(file);
    return ReadFile(folder / "a.ary");
}

} // namespace

TEST(ZlkFormatTest, Crt0EndsWithTheZeroByteAfterTheFirstMarker)
{
    struct Case {
        const char *name;
        std::string code;
        uint32_t crt0Size;
    };
    // The explicit length 12 keeps the zero byte in the string; without it the constructor would
    // stop there and give 11 characters.
    const std::string marker("End of crt0\0", 12);
    // Each size is the marker's position plus 12, capped by the code's size: 0x40 + 12 = 0x4C, 1 +
    // 12 = 13, and 4 + 12 = 16 cut to 15. Without a whole marker all the code counts, as with the
    // cut one: 2 + 10 = 12.
    const Case cases[] = {
        {"marker at 0x40", std::string(0x40, 'x') + marker + "main", 0x4C},
        {"marker first", marker + "main", 12},
        {"no marker", std::string(0x54, 'x'), 0x54},
        {"marker cut at the end", "xx" + marker.substr(0, 10), 12},
        {"second marker ignored", "x" + marker + marker, 13},
        {"empty code", "", 0},
        // With no byte after it the zero byte is not there to take: Crt0
        // stays inside the code and Text is empty.
        {"marker ends the code", "xxxx" + marker.substr(0, 11), 15},
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> code = Bytes(c.code);
        EXPECT_EQ(ZLKCrt0Size(code.data(), uint32_t(code.size())), c.crt0Size) << c.name;
    }
}

TEST(ZlkFormatTest, LayoutPlacesTheAreasBackToBack)
{
    // The sample: 0x54 code with Crt0 0x4C, 6 data, 10 bss, 4 + 2 table
    // entries, an empty format "2.0" resource list.
    ZLKHeader header;
    ZLKSizes sizes{0x54, 0x4C, 6, 10, 4, 2, 40};
    ASSERT_TRUE(ZLKComputeLayout(sizes, header));
    // The header takes 0x114 bytes, then each area starts where the one before ends. Text is 0x54
    // - 0x4C = 8 bytes, Data holds 6 + 10 = 0x10, and the tables take 4 bytes an entry: 0x10 and
    // 8.
    const ZLKArea expected[] = {{0x114, 0x4C}, {0x160, 0x08}, {0x168, 0x10},
                                {0x178, 0x10}, {0x188, 0x08}, {0x190, 0x28}};
    for (int area = 0; area < ZLK_AREA_COUNT; ++area)
        EXPECT_EQ(header.areas[area], expected[area]) << area;
    EXPECT_EQ(header.fileLength, 440u);

    // No marker: Text is empty and starts where Data does; no text entries.
    sizes = {0x54, 0x54, 6, 10, 0, 0, 40};
    ASSERT_TRUE(ZLKComputeLayout(sizes, header));
    // Crt0 takes all 0x54 bytes, so Text begins at 0x114 + 0x54 = 0x168, which is also the offset
    // of Data.
    EXPECT_EQ(header.areas[ZLK_TEXT], (ZLKArea{0x168, 0}));
    EXPECT_EQ(header.areas[ZLK_RELOCTEXT].length, 0u);
    EXPECT_EQ(header.areas[ZLK_RELOCDATA].offset, header.areas[ZLK_RELOCTEXT].offset);
}

TEST(ZlkFormatTest, LayoutRefusesAFileLongerThanFourGigabytes)
{
    ZLKHeader header;
    // The 7 is a mark: a refused layout must leave the header as it was, which the last check of
    // this test confirms.
    header.fileLength = 7;
    // With no code, data or table entries, this much bss makes a file of exactly UINT32_MAX bytes,
    // the longest accepted. One byte more is refused.
    const uint32_t room = UINT32_MAX - ZLK_HEADER_SIZE - 40;
    EXPECT_TRUE(ZLKComputeLayout({0, 0, 0, room, 0, 0, 40}, header));
    EXPECT_EQ(header.fileLength, UINT32_MAX);
    header.fileLength = 7;
    EXPECT_FALSE(ZLKComputeLayout({0, 0, 0, room + 1, 0, 0, 40}, header));
    // In 32 bits this sum would wrap round to 524627 and pass for a small file.
    EXPECT_FALSE(ZLKComputeLayout({0x10, 0, 0x10, UINT32_MAX, 0xFFFF, 0xFFFF, 40}, header));
    EXPECT_EQ(header.fileLength, 7u);
}

TEST(ZlkFormatTest, AProgramFitsWhileItsCodeDataAndBssStayBelowTheRomLimit)
{
    // This is 0xFE0000, written out here so that the unit's own constant is checked too. The limit
    // itself is already too much: a sum of limit - 1 fits, a sum of limit does not.
    const uint32_t limit = 16 * 1048576 - 131072;
    const struct {
        uint32_t code, data, bss;
        bool fits;
    } cases[] = {
        {0x54, 6, 10, true},
        {0x54, 6, limit - 0x54 - 6 - 1, true},
        {0x54, 6, limit - 0x54 - 6, false},
        {0x54, 6, 0x0800000A, false}, // one bit of the sample's bss size flipped
        {0x54, 6, 0x7FFFFFF0, false},
        {0, 0, UINT32_MAX, false},
        {UINT32_MAX, UINT32_MAX, UINT32_MAX, false},
        {limit, 0, 0, false},
    };
    for (const auto &c : cases) {
        // Only the three sizes that ZLKProgramFits adds up are set.
        ZLKSizes sizes;
        sizes.codeSize = c.code;
        sizes.dataSize = c.data;
        sizes.bssSize = c.bss;
        EXPECT_EQ(ZLKProgramFits(sizes), c.fits) << std::hex << c.code << " " << c.data << " " << c.bss;
    }
}

TEST(ZlkFormatTest, TextRelocationsDropTheFirstEntryAndTheLinkBase)
{
    // The first entry is dropped whatever its value, so a list of one gives the same empty result
    // as no list.
    EXPECT_TRUE(ZLKTextRelocations({}).empty());
    EXPECT_TRUE(ZLKTextRelocations({0x10000002}).empty());
    EXPECT_EQ(ZLKTextRelocations({0x10000002, 0x10000008, 0x10000016, 0x1000001C, 0x1000004E}),
              (std::vector<uint32_t>{0x08, 0x16, 0x1C, 0x4E}));
    // The table writer changes no value: a full address such as 0x10000054, the form the data
    // table holds, comes out whole.
    EXPECT_EQ(ZLKTableBytes({0x4E, 0x10000054}),
              (std::vector<uint8_t>{0, 0, 0, 0x4E, 0x10, 0, 0, 0x54}));
}

TEST(ZlkFormatTest, HeaderEncodesEveryFieldWhereTheSampleHasIt)
{
    ZLKHeader header;
    header.magic = "ZLK";
    header.format = "2.0";
    header.fileName = "SAMPLE.zlk";
    header.appName = "Sample";
    header.version = "1.0";
    header.date = "2024/05/17";
    header.comment = "Sample program";
    header.cpu = "3";
    header.group = "Tools";
    header.language = "ENGLISH";
    header.screenWidth = header.screenHeight = 160;
    ASSERT_TRUE(ZLKComputeLayout({0x54, 0x4C, 6, 10, 4, 2, 40}, header));

    uint8_t bytes[ZLK_HEADER_SIZE];
    ZLKEncodeHeader(header, bytes);
    // The sample puts every field at a fixed offset by hand. An offset wrong in both encoder and
    // decoder would survive a round trip, but not this comparison, nor the decoding of the sample
    // below.
    const std::vector<uint8_t> sample = SampleExecutable20();
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + ZLK_HEADER_SIZE),
              std::vector<uint8_t>(sample.begin(), sample.begin() + ZLK_HEADER_SIZE));

    ZLKHeader decoded;
    ASSERT_TRUE(ZLKDecodeHeader(sample.data(), sample.size(), decoded));
    EXPECT_EQ(decoded.fileName, "SAMPLE.zlk");
    EXPECT_EQ(decoded.group, "Tools");
    EXPECT_EQ(decoded.format, "2.0");
    EXPECT_EQ(decoded.fileLength, 440u);
    EXPECT_EQ(decoded.screenHeight, 160);
    for (int area = 0; area < ZLK_AREA_COUNT; ++area)
        EXPECT_EQ(decoded.areas[area], header.areas[area]) << area;
    EXPECT_TRUE(ZLKAreasInside(decoded, sample.size()));
    // The resource list ends at 0x190 + 40 = 440, exactly the file's end, so a file one byte
    // shorter no longer holds it.
    EXPECT_FALSE(ZLKAreasInside(decoded, sample.size() - 1));
}

TEST(ZlkFormatTest, TextsStayInsideTheirFields)
{
    ZLKHeader header;
    header.cpu = "23";                     // field of 2 bytes
    header.group = std::string(30, 'G');   // field of 18 bytes
    header.language = "SIMPLIFIED CHINESE";
    uint8_t bytes[ZLK_HEADER_SIZE];
    ZLKEncodeHeader(header, bytes);
    // The last byte of the field stays zero, so of two characters only the first is kept; in the
    // same way 30 letters in the 18-byte group field become 17.
    EXPECT_EQ(bytes[ZLK_CPU.offset], '2');
    EXPECT_EQ(bytes[ZLK_CPU.offset + 1], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes + ZLK_GROUP.offset)), std::string(17, 'G'));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes + ZLK_LANGUAGE.offset)), "SIMPLIFIED CHINESE");

    // A field filled to its last byte by another writer reads to its end.
    std::memset(bytes + ZLK_FILENAME.offset, 'F', ZLK_FILENAME.size);
    ZLKHeader decoded;
    ASSERT_TRUE(ZLKDecodeHeader(bytes, ZLK_HEADER_SIZE, decoded));
    // All 13 bytes are text, with no zero byte inside the field to end it.
    EXPECT_EQ(decoded.fileName, std::string(13, 'F'));
    EXPECT_EQ(decoded.appName, "");
    EXPECT_FALSE(ZLKDecodeHeader(bytes, ZLK_HEADER_SIZE - 1, decoded));
}

TEST(ZlkFormatTest, ResourceWalkStopsAtTheEndEntryAndAtTheFileEnd)
{
    std::vector<uint8_t> sample = SampleExecutable20();
    // One list serves all the calls below, as each walk clears it first.
    std::vector<ZLKResourceEntry> entries;
    ASSERT_TRUE(ZLKReadResources(sample.data(), sample.size(), 0x190, entries));
    ASSERT_EQ(entries.size(), 4u);
    const uint16_t types[] = {2, 1, 4, 3};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].type, types[i]);
        EXPECT_EQ(entries[i].dataLength, 0u);
        // The entries carry no data, so they follow each other in steps of 8 bytes, and each data
        // offset is that of the next entry: 0x198 for the first.
        EXPECT_EQ(entries[i].dataOffset, 0x190 + 8 * i + 8);
    }

    // An entry whose data would run past the end of the file.
    PutBE32(&sample[0x190 + 8 + 4], 0x1000);
    EXPECT_FALSE(ZLKReadResources(sample.data(), sample.size(), 0x190, entries));
    // The entry read before the bad one stays in the list, although the walk failed.
    EXPECT_EQ(entries.size(), 1u);
    // A list cut before its end entry, and a list that starts outside.
    std::vector<uint8_t> cut = SampleExecutable20();
    // The end entry is the last 8 bytes. Without it the walk reads four entries and then finds no
    // room for another.
    cut.resize(cut.size() - 8);
    EXPECT_FALSE(ZLKReadResources(cut.data(), cut.size(), 0x190, entries));
    // In 32 bits UINT32_MAX + 8 would wrap to 7 and seem to lie inside the file.
    EXPECT_FALSE(ZLKReadResources(cut.data(), cut.size(), UINT32_MAX, entries));
}

TEST(ZlkFormatTest, ResourceEntriesOfTheTwoFormats)
{
    EXPECT_STREQ(ZLKFormat20().versionText, "2.0");
    EXPECT_EQ(std::vector<ZLKResourceType>(ZLKFormat20().resourceOrder,
                                           ZLKFormat20().resourceOrder + ZLKFormat20().resourceCount),
              (std::vector<ZLKResourceType>{ZLK_RES_SMALLICON, ZLK_RES_LARGEICON, ZLK_RES_SMALLCICON,
                                            ZLK_RES_LARGECICON}));
    // Four types and the end entry take 5 * 8 = 40 bytes; the two types of format "1.1" take 3 * 8
    // = 24.
    EXPECT_EQ(ZLKEmptyResLength(ZLKFormat20()), 40u);
    EXPECT_STREQ(ZLKFormat11().versionText, "1.1");
    EXPECT_EQ(ZLKEmptyResLength(ZLKFormat11()), 24u);

    uint8_t entry[ZLK_RESOURCE_ENTRY_SIZE];
    // 264 is 0x108, so the length's last two bytes are 1 and 8.
    ZLKEncodeResourceEntry(ZLK_RES_LARGEICON, 264, entry);
    EXPECT_EQ(std::vector<uint8_t>(entry, entry + 8), (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 1, 8}));
}

TEST(ZlkFormatTest, MonoIconSizes)
{
    // A size is 8 bytes of header plus, for each row, two bytes for every 8 pixels begun: 8 + 16 *
    // 4 = 72, 8 + 32 * 8 = 264, 8 + 10 * 6 = 68 and 8 + 1 * 2 = 10.
    EXPECT_EQ(ZLKMonoIconSize(16, 16), 72u);
    EXPECT_EQ(ZLKMonoIconSize(32, 32), 264u);
    EXPECT_EQ(ZLKMonoIconSize(20, 10), 68u);
    EXPECT_EQ(ZLKMonoIconSize(1, 1), 10u);
    uint8_t header[ZLK_MONOICON_HEADER_SIZE];
    ZLKEncodeMonoIconHeader(20, 10, header);
    EXPECT_EQ(std::vector<uint8_t>(header, header + 8), (std::vector<uint8_t>{'b', 'm', 4, 0, 0, 20, 0, 10}));
}

TEST(ZlkFormatTest, ArrayListingTexts)
{
    const uint8_t five[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(Listing("code", five, 5), "char code [0x5] = {\r\n"
                                        "0x01,0x02,0x03,0x04, 0x05\r\n"
                                        "};\r\n"
                                        "\r\n");
    // With no bytes an empty line remains, because the closing text starts with its own line end.
    EXPECT_EQ(Listing("bss", nullptr, 0), "char bss [0x0] = {\r\n"
                                          "\r\n"
                                          "};\r\n"
                                          "\r\n");

    uint8_t sixteen[16];
    for (int i = 0; i < 16; ++i)
        sixteen[i] = uint8_t(0xF0 + i);
    // The last byte has no comma but still gets the space that ends its group of four, hence five
    // spaces before the count. The row's line end and the closing text's then make a blank line.
    EXPECT_EQ(Listing("data", sixteen, 16),
              "char data [0x10] = {\r\n"
              "0xf0,0xf1,0xf2,0xf3, 0xf4,0xf5,0xf6,0xf7, 0xf8,0xf9,0xfa,0xfb, 0xfc,0xfd,0xfe,0xff     /*10*/\r\n"
              "\r\n"
              "};\r\n"
              "\r\n");

    // Zeros of bss; the count comment goes on in hexadecimal past 16.
    const std::string line = "0x00,0x00,0x00,0x00, 0x00,0x00,0x00,0x00, 0x00,0x00,0x00,0x00, 0x00,0x00,0x00,0x00, ";
    // 0x21 is 33 bytes: two full rows of 16 and one byte over.
    EXPECT_EQ(Listing("bss", nullptr, 0x21), "char bss [0x21] = {\r\n" + line + "    /*10*/\r\n" + line +
                                                 "    /*20*/\r\n0x00\r\n};\r\n\r\n");
}

TEST(ZlkFormatTest, ArrayListingReportsAFailedWrite)
{
    TempFolder folder;
    WriteFile(folder / "a.ary", "");
    // A stream opened for reading refuses every fwrite. The listing runs to over 500000
    // characters, far more than the 64 KB buffer, so the first failure comes in the middle and
    // must still be reported at the end.
    FILE *readOnly = std::fopen(folder.file("a.ary").c_str(), "rb");
    const std::vector<uint8_t> code(100000, 0x4E);
    EXPECT_FALSE(ZLKWriteArray(readOnly, "code", code.data(), uint32_t(code.size())));
    std::fclose(readOnly);
}
