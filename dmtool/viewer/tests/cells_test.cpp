// How a stored value reads in a cell of the record list, and how a path is
// split into folder and file name.
#include "dmtool/viewer/CellText.h"
#include "dmtool/viewer/DatabaseFiles.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

struct BytesCase {
    std::vector<BYTE> value;
    std::string text;
};

class FormatBytesFieldTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(FormatBytesFieldTest, ReadsAsTextOrAsBytes)
{
    const BytesCase &c = GetParam();
    // The length is the vector's own size, so nothing after the value is promised: "ABCD" has no
    // NUL and has to end by its length alone.
    EXPECT_EQ(FormatBytesField(c.value.data(), DWORD(c.value.size())), c.text);
}

// Zeros at the end are dropped and the rest is text. A zero with another byte after it turns the
// whole value into a hex list, letters included: 41 42 00 44 lists all four bytes.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatBytesFieldTest,
    ::testing::Values(BytesCase{{0x41, 0x42, 0x43, 0x00}, "ABC"},           // text with its NUL
                      BytesCase{{0x41, 0x42, 0x43, 0x44}, "ABCD"},          // text filling its length
                      BytesCase{{0x41, 0x42, 0x00, 0x00, 0x00}, "AB"},      // zero padding after the text
                      BytesCase{{0x01, 0x00, 0x41}, "0x01,0x00,0x41"},      // a byte after the zero
                      BytesCase{{0x41, 0x42, 0x00, 0x44}, "0x41,0x42,0x00,0x44"},
                      BytesCase{{0x01, 0xff, 0x00, 0x02}, "0x01,0xff,0x00,0x02"},
                      BytesCase{std::vector<BYTE>(256, 'x'), std::string(256, 'x')}, // the longest shown
                      BytesCase{std::vector<BYTE>(257, 'x'), ""},
                      BytesCase{std::vector<BYTE>(300, 'x'), ""},
                      // Code page 936 text stays as stored, a byte that does
                      // not decode too: the list decodes what it shows.
                      BytesCase{{0xc4, 0xe3, 0xba, 0xc3, 0x00}, "\xc4\xe3\xba\xc3"},
                      BytesCase{{0x41, 0xff, 0x00}, "A\xff"}));

TEST(CellTextTest, NumbersReadInDecimalByType)
{
    const uint16_t wMax = 0xFFFF;
    const uint32_t dwMax = 0xFFFFFFFF;
    const int32_t lMin = INT32_MIN;
    // The same all-ones bytes are read through both types of a size, so only the type code decides
    // between 65535 and -1.
    const BYTE *pw = reinterpret_cast<const BYTE *>(&wMax);
    const BYTE *pdw = reinterpret_cast<const BYTE *>(&dwMax);
    EXPECT_EQ(CellText(DM_FIELD_TYPE_USHORT, pw, 2, false), "65535");
    EXPECT_EQ(CellText(DM_FIELD_TYPE_SHORT, pw, 2, false), "-1");
    EXPECT_EQ(CellText(DM_FIELD_TYPE_ULONG, pdw, 4, false), "4294967295");
    EXPECT_EQ(CellText(DM_FIELD_TYPE_LONG, pdw, 4, false), "-1");
    // The lowest LONG has no positive counterpart in 32 bits, so a conversion that negates first
    // would fail here.
    EXPECT_EQ(CellText(DM_FIELD_TYPE_LONG, reinterpret_cast<const BYTE *>(&lMin), 4, false), "-2147483648");
}

TEST(CellTextTest, AbsentValueIsNullOnlyWithTheOption)
{
    const BYTE zero[4] = {};
    for (BYTE type : {DM_FIELD_TYPE_USHORT, DM_FIELD_TYPE_LONG, DM_FIELD_TYPE_CHAR, DM_FIELD_TYPE_BINARY}) {
        // A length of 0 is what makes a value absent. The buffer holds zeros, yet a number field
        // must not read as "0".
        EXPECT_EQ(CellText(type, zero, 0, true), "NULL") << int(type);
        EXPECT_EQ(CellText(type, zero, 0, false), "") << int(type);
    }
}

TEST(CellTextTest, UnknownTypeReadsAsNothing)
{
    const BYTE value[4] = {'a', 'b', 0, 0};
    // Code 4 lies in the gap between LONG and CHAR, and 7 follows BINARY. The value is present, so
    // the option must not turn it into "NULL" either.
    for (BYTE type : {BYTE(4), BYTE(7), BYTE(0xFF)})
        EXPECT_EQ(CellText(type, value, 4, true), "") << int(type);
}

TEST(CellTextTest, BytesFieldsUseFormatBytesField)
{
    const BYTE value[3] = {0x01, 0x00, 0x41};
    EXPECT_EQ(CellText(DM_FIELD_TYPE_BINARY, value, 3, false), "0x01,0x00,0x41");
    // Length 1 hides the two later bytes, so the same array now counts as text, although 0x01 is
    // not printable.
    EXPECT_EQ(CellText(DM_FIELD_TYPE_CHAR, value, 1, false), "\x01");
}

struct PathCase {
    QString path, folder, name;
};

TEST(SplitPathTest, SplitsAtTheLastSlash)
{
    // The folder keeps its slash, so folder and name joined give the path back; "a/b/" leaves an
    // empty name.
    const PathCase cases[] = {
        {"/home/ann/Note/Note.dm", "/home/ann/Note/", "Note.dm"},
        {"/x.DM", "/", "x.DM"},
        {"Note.dm", "", "Note.dm"},
        {"a/b/", "a/b/", ""},
    };
    for (const PathCase &c : cases) {
        // The preset "old" shows that both results are overwritten even when that part of the path
        // is empty.
        QString folder = "old", name = "old";
        SplitPath(c.path, folder, name);
        EXPECT_EQ(folder, c.folder) << c.path.toStdString();
        EXPECT_EQ(name, c.name) << c.path.toStdString();
    }
}

} // namespace
