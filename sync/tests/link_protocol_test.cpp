// The link protocol's codes, tables, SyncInfo, block limits and senders,
// checked on the bytes.
#include "sync/LinkProtocol.h"

#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMFiles.h"
#include "dm/dm.h"
#include "testsupport/HandheldUnits.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies the fixed array into a vector, so that EXPECT_EQ compares two SyncInfos byte by byte and
// prints them when they differ.
std::vector<uint8_t> Bytes(const SyncInfo &info)
{
    return std::vector<uint8_t>(info.bytes, info.bytes + SYNC_INFO_SIZE);
}

TEST(LinkProtocol, CommandCodesAreTheHandhelds)
{
    // The numbers are written out because they travel on the line: renumbering the enum would
    // still compile, but the bytes sent would change.
    const struct {
        SyncCommand command;
        uint8_t code;
    } codes[] = {{LINK_REQUEST, 0x00}, {LINK_REQUEST_HIGH_SPEED, 0x77}, {ACK, 1},          {EDIT_TBL_BEGIN, 2},
                 {EDIT_TBL_END, 3},    {NEW_TBL_BEGIN, 4},              {NEW_TBL_END, 5},  {DELETED_TBL_BEGIN, 6},
                 {DELETED_TBL_END, 7}, {TBL_NEXT, 8},                   {SYNC_CANCEL, 9},  {RESEND, 10},
                 {SEND_ALL, 11},       {PACK, 12},                      {AP_INIT_FAIL, 13}};
    for (const auto &c : codes)
        EXPECT_EQ(uint8_t(c.command), c.code);
}

TEST(LinkProtocol, TableOpeningCarriesTableAndCommand)
{
    // The table is the high four bits and the command the low four, so 0x4D is table 4 with
    // command 13, AP_INIT_FAIL. 0xF7 gives table 15 although no such table has a name: splitting
    // the code checks no range.
    const struct {
        uint8_t code;
        unsigned table;
        uint8_t command;
    } cases[] = {{0x66, 6, DELETED_TBL_BEGIN}, {0x17, 1, DELETED_TBL_END}, {0x0A, 0, RESEND},
                 {0x4D, 4, AP_INIT_FAIL},      {0xF7, 15, DELETED_TBL_END}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.code));
        EXPECT_EQ(OpeningTable(c.code), c.table);
        EXPECT_EQ(OpeningCommand(c.code), c.command);
        EXPECT_EQ(OpeningCode(c.table, c.command), c.code);
    }
}

TEST(LinkProtocol, TablesHaveTheirNames)
{
    // Indexed by table number, so it needs one entry for each of the SYNC_TABLE_COUNT tables, in
    // their order.
    const char *names[] = {"CATEGORY", "NOTE", "SCHEDULE", "MONEY", "TODO", "EMAIL", "ADDRESS"};
    for (unsigned t = 0; t < SYNC_TABLE_COUNT; ++t)
        EXPECT_EQ(SyncTableName(t), names[t]);
    // 7 is the first number past the named tables and 15 the largest that four bits hold; both
    // give an empty name.
    EXPECT_EQ(SyncTableName(7), "");
    EXPECT_EQ(SyncTableName(15), "");
}

TEST(SyncInfo, FieldsReadFromTheHandheldsBytes)
{
    SyncInfo info = HandheldSyncInfo(1, 1700000000, "Ann", "ZK-0042");
    EXPECT_EQ(SyncInfoVersion(info), 1);
    EXPECT_EQ(SyncInfoTime(info), 1700000000);
    EXPECT_EQ(SyncInfoName(info), "Ann");
    EXPECT_EQ(SyncInfoSerial(info), "ZK-0042");

    // Little-endian, and the time is signed.
    info.bytes[0] = 0x02;
    info.bytes[1] = 0x01;
    // The four time bytes start at offset 6. Read lowest first they make 0xFFFFFFFE, which is -2
    // as a signed number.
    memcpy(info.bytes + 6, "\xFE\xFF\xFF\xFF", 4);
    EXPECT_EQ(SyncInfoVersion(info), 0x0102);
    EXPECT_EQ(SyncInfoTime(info), -2);
}

TEST(SyncInfo, NameAndSerialStopAtTheirFieldsEnds)
{
    // Both texts fill their fields exactly, leaving no room for a NUL. The name takes bytes 10 to
    // 29 and the serial the 32 bytes after it, so a reader that looked only for a NUL would run
    // on.
    const std::string name(20, 'N'), serial(32, 'S');
    SyncInfo info = HandheldSyncInfo(1, 0, name, serial);
    EXPECT_EQ(SyncInfoName(info), name) << "no NUL: the 20 bytes, not the serial after them";
    EXPECT_EQ(SyncInfoSerial(info), serial) << "no NUL: the 32 bytes up to the end";
    EXPECT_EQ(ShownSyncInfoName(info), name);
    EXPECT_EQ(ShownSyncInfoSerial(info), serial);
}

TEST(SyncInfo, NameAndSerialAreShownAsUtf8)
{
    // Code page 936 for the name, a byte that decodes to nothing in the serial.
    SyncInfo info = HandheldSyncInfo(1, 0, "\xD5\xC5\xC8\xFD", "AB\xFF");
    // Two characters of two bytes each become two of three bytes each in UTF-8.
    EXPECT_EQ(ShownSyncInfoName(info), "\xE5\xBC\xA0\xE4\xB8\x89");
    // The lone 0xFF is shown as EF BF BD, the UTF-8 form of the replacement character U+FFFD; the
    // letters before it stay.
    EXPECT_EQ(ShownSyncInfoSerial(info), "AB\xEF\xBF\xBD");
}

TEST(SyncInfo, SettersChangeOnlyTheirField)
{
    SyncInfo info = HandheldSyncInfo(1, 1234, "A long handheld name", "ZK-0042");
    // Marks bytes 2 to 5, which belong to neither setter. The copy is taken after this, so a
    // setter that wrote there would make the final comparison fail.
    memcpy(info.bytes + 2, "\xAA\xBB\xCC\xDD", 4);
    SyncInfo expected = info;

    SetSyncInfoTime(info, 0x5A0B0C0D);
    SetSyncInfoName(info, "Bo");
    memcpy(expected.bytes + 6, "\x0D\x0C\x0B\x5A", 4);
    // The old name filled its 20 bytes, so the setter has to zero the rest of the field after
    // "Bo"; otherwise the tail of the old name would still be read.
    memset(expected.bytes + 10, 0, 20);
    memcpy(expected.bytes + 10, "Bo", 2);
    EXPECT_EQ(Bytes(info), Bytes(expected));

    // 25 characters are cut to the field's 20. The serial starts at the next byte and must come
    // through unchanged.
    SetSyncInfoName(info, std::string(25, 'x'));
    EXPECT_EQ(SyncInfoName(info), std::string(20, 'x'));
    EXPECT_EQ(SyncInfoSerial(info), "ZK-0042");
}

TEST(BlockLimits, EachTableTakesItsLargestImage)
{
    // Edited and new records share one limit per table, and a table without its own, such as 0, 7
    // or 15, gets 16514. Deletions get 1 MiB whatever the table. A largest length of 0 means that
    // the kind takes no block.
    const struct {
        uint32_t kind;
        unsigned table;
        uint32_t largest;
    } cases[] = {
        {EDITED_TABLE, 1, 4108},  {EDITED_TABLE, 2, 4424},  {EDITED_TABLE, 3, 4158},  {EDITED_TABLE, 4, 8228},
        {EDITED_TABLE, 5, 16514}, {EDITED_TABLE, 6, 6220},  {NEW_TABLE, 1, 4108},     {NEW_TABLE, 6, 6220},
        {NEW_TABLE, 0, 16514},    {EDITED_TABLE, 7, 16514}, {NEW_TABLE, 15, 16514},   {DELETED_TABLE, 1, 1u << 20},
        {DELETED_TABLE, 0, 1u << 20}, {DELETED_TABLE, 9, 1u << 20}, {0, 1, 0},        {GROUP_TABLE, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + ", table " + std::to_string(c.table));
        EXPECT_EQ(MaxBlockLength(c.kind, c.table), c.largest);
        EXPECT_FALSE(BlockLengthAllowed(c.kind, c.table, 0));
        // For a kind whose limit is 0 this asks about length 0 again, so the expected answer is
        // no.
        EXPECT_EQ(BlockLengthAllowed(c.kind, c.table, c.largest), c.largest != 0);
        EXPECT_FALSE(BlockLengthAllowed(c.kind, c.table, c.largest + 1));
        EXPECT_FALSE(BlockLengthAllowed(c.kind, c.table, 0xFFFFFFFF));
    }
}

// Every field at its longest value: texts of length - 1 characters and NUL.
std::vector<uint8_t> FullImage(const PIMModuleFiles &module, WORD longerField = 0xFFFF)
{
    // The default longerField, 0xFFFF, matches no field index. Given an index, that one text gets
    // one character too many: a text field of length 20 holds 19 characters plus NUL, and 20 when
    // it is the chosen one.
    RecordImage image;
    for (WORD f = 0; f < module.wFieldCount; ++f) {
        const DMField &field = module.pSchema[f];
        if (field.bFieldType == DM_FIELD_TYPE_CHAR)
            image.Text(std::string(field.wFieldLength - (f == longerField ? 0 : 1), 'x'));
        else if (field.wFieldLength == 4)
            image.Number32(0x01020304);
        else
            image.Number16(0x0506);
    }
    return image.bytes();
}

TEST(BlockLimits, TheLargestRecordIsTheLargestImageTheEngineStores)
{
    // The module number also serves as the sync table number in MaxBlockLength, so the two
    // numberings have to agree.
    for (int m = PIM_NOTE; m <= PIM_ADDRESS; ++m) {
        const PIMModuleFiles &module = *FindPIMModule(m);
        SCOPED_TRACE(module.pszDatabase);
        TempFolder folder;
        const std::string file = folder.file(module.pszDatabase);
        DMInitial();
        ASSERT_EQ(DMDBCreate(file.c_str(), module.pSchema, module.wFieldCount), 0);
        DMCS *db = DMDBOpen(file.c_str());
        ASSERT_NE(db, nullptr);

        std::vector<uint8_t> full = FullImage(module);
        // Ties the limit to the schema: a field made longer without raising the table's limit
        // fails here.
        EXPECT_EQ(full.size(), MaxBlockLength(EDITED_TABLE, unsigned(m)));
        ASSERT_GE(DMAppend(db), 0);
        EXPECT_GE(_DMWrite_68k_Image(db, full.data(), DWORD(full.size())), 0);
        ASSERT_GE(DMFlush(db), 1);

        // The engine gives the same image back, and takes nothing longer.
        ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
        // The 16 spare bytes let an image that came back too long show up as a difference instead
        // of being cut to fit.
        std::vector<uint8_t> stored(full.size() + 16);
        DWORD length = DWORD(stored.size());
        ASSERT_GE(_DMRead_68k(db, DM_NO_FIELD, stored.data(), &length), 0);
        // The length given back leaves out two bytes for each field, so they are added to get the
        // size of the whole image.
        stored.resize(2 * module.wFieldCount + length);
        EXPECT_EQ(stored, full);
        for (WORD f = 0; f < module.wFieldCount; ++f) {
            if (module.pSchema[f].bFieldType != DM_FIELD_TYPE_CHAR)
                continue;
            // One text at a time is made too long, so the error is shown for each text field by
            // itself.
            std::vector<uint8_t> longer = FullImage(module, f);
            EXPECT_EQ(_DMWrite_68k_Image(db, longer.data(), DWORD(longer.size())), DMERR_DATA_TOO_LONG)
                << module.pSchema[f].szFieldName;
        }
        DMDBClose(db);
        DMTerminate();
    }
}

// A send function that keeps what it was given and answers as told.
struct Line {
    std::vector<uint8_t> sent;
    int calls = 0;
    int32_t answer = -1; // -1: the length asked for

    LinkSend Send()
    {
        // The function keeps a pointer to this Line, so the Line has to outlive it. Bytes are
        // recorded even when the answer reports fewer.
        return [this](const void *data, int32_t length) {
            ++calls;
            const uint8_t *bytes = static_cast<const uint8_t *>(data);
            sent.insert(sent.end(), bytes, bytes + length);
            return answer < 0 ? length : answer;
        };
    }
};

TEST(LinkSend, UnitsGoOutAsTheirBytes)
{
    Line line;
    EXPECT_TRUE(SendCommand(line.Send(), ACK));
    EXPECT_TRUE(SendLength(line.Send(), 500));
    // The block holds F0 01, the same bytes as an ACK frame, and a zero byte; both must go out
    // unchanged, with no escaping and no early end.
    const uint8_t block[] = {0x00, 0xF0, 0x01, 0xFF, 0x0A};
    EXPECT_TRUE(SendBlock(line.Send(), block, sizeof block));
    SyncInfo info = HandheldSyncInfo(1, 7, "Ann", "ZK");
    EXPECT_TRUE(SendBlock(line.Send(), info.bytes, SYNC_INFO_SIZE));

    // F0 01 is the ACK, F4 01 00 00 is 500 (0x01F4) lowest byte first, and the block follows with
    // nothing before it.
    std::vector<uint8_t> expected = {0xF0, 0x01, 0xF4, 0x01, 0x00, 0x00, 0x00, 0xF0, 0x01, 0xFF, 0x0A};
    expected.insert(expected.end(), info.bytes, info.bytes + SYNC_INFO_SIZE);
    EXPECT_EQ(line.sent, expected);
    EXPECT_EQ(line.calls, 4) << "each unit in one send";
}

TEST(LinkSend, AFailedOrShortSendIsReported)
{
    Line closed;
    closed.answer = 0;
    EXPECT_FALSE(SendCommand(closed.Send(), PACK));
    EXPECT_FALSE(SendLength(closed.Send(), 4));
    const uint8_t block[] = {1, 2, 3};
    EXPECT_FALSE(SendBlock(closed.Send(), block, 3));

    Line shortLine;
    // One of three bytes taken is a positive answer but still a failure: only the full length
    // counts as sent.
    shortLine.answer = 1;
    EXPECT_FALSE(SendBlock(shortLine.Send(), block, 3));

    Line unused;
    EXPECT_TRUE(SendBlock(unused.Send(), block, 0)) << "an empty block has nothing to send";
    // 0x80000000 does not fit the int32_t length of a send function, so it has to be refused
    // before the call, as the count of 0 calls confirms.
    EXPECT_FALSE(SendBlock(unused.Send(), block, 0x80000000u)) << "too large for one send";
    EXPECT_EQ(unused.calls, 0);
}

} // namespace
