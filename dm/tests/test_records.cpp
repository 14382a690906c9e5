// Record access: seeks, one-field and whole-image reads and writes in both
// byte orders, the pending record, delete, the full database, and what the
// engine does with bad images, oversized records and damaged files.
#include "dm/dm.h"
#include "dm/dmint.h"
#include "dm/tests/support/dmcheck.h"
#include "dm/tests/support/dmfields.h"
#include "dm/tests/support/failingwrites.h"
#include "platform/byteorder.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The worked example's table: a USHORT, a CHAR of 10 and a LONG.
const DMField kFields[] = {MakeField("Count", DM_FIELD_TYPE_USHORT, 2), MakeField("Text", DM_FIELD_TYPE_CHAR, 10),
                           MakeField("Delta", DM_FIELD_TYPE_LONG, 4)};
// Three big-endian lengths (2, 3, 4) come first, then the values: 0x0005 for Count, "ab" with its
// terminator plus one pad byte to reach an even size, and 0xFFFFFFFE for Delta -2. That is 6 + 2 +
// 4 + 4 = 16 bytes.
const Bytes kStoredImage = {0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05,
                            0x61, 0x62, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFE};

// The same record as kStoredImage with lengths and numbers in the byte order of the host. Built by
// memcpy so that it holds on a host of either order.
Bytes HostImage()
{
    // The vector starts zeroed, so the pad byte at offset 11, which none of the copies below
    // reaches, compares equal to the zero pad the engine returns.
    Bytes image(16);
    WORD lengths[3] = {2, 3, 4};
    WORD count = 5;
    int32_t delta = -2;
    memcpy(image.data(), lengths, 6);
    memcpy(image.data() + 6, &count, 2);
    // Three bytes, so the terminator is part of the value. The next value starts at 12 and not 11,
    // because an odd value is padded to an even size.
    memcpy(image.data() + 8, "ab", 3);
    memcpy(image.data() + 12, &delta, 4);
    return image;
}

// Gives each test a fresh, open database with the example's three fields and checks the files
// again once the test is over. A test that closes db itself must set it to nullptr or open it
// again, since TearDown closes whatever handle it finds there.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DMInitial(), 0);
        path = dir.file("r.dm");
        ASSERT_EQ(DMDBCreate(path.c_str(), kFields, 3), 0);
        Open();
    }
    void TearDown() override
    {
        if (db) {
            EXPECT_EQ(DMDBClose(db), 0);
        }
        // The check comes after the close because a stored-form write leaves the header on disk
        // stale until then. It reads path whatever the test did, so a test that damages these
        // files has to put them back.
        std::vector<std::string> violations = CheckDMDatabase(path);
        EXPECT_TRUE(violations.empty()) << JoinViolations(violations);
        // Catches a handle a test opened besides db and forgot, or a failed open that was still
        // counted.
        EXPECT_EQ(gpDMCB->iDBOpened, 0);
    }

    void Open()
    {
        db = DMDBOpen(path.c_str());
        ASSERT_NE(db, nullptr);
    }
    // Closing writes out what the engine still holds back, the header among it, so the files can
    // be compared or parsed afterwards.
    void Reopen()
    {
        ASSERT_EQ(DMDBClose(db), 0);
        Open();
    }

    // Stores records holding the example's values with Count = first, first + 1, ...
    void AddExamples(int count, WORD first = 5)
    {
        for (int i = 0; i < count; ++i) {
            // DMAppend returns the number the pending record will get, which is the current count.
            // DMFlush then returns the new count, hence n + 1. The flush leaves no current record,
            // so callers have to seek before they read or write.
            long n = DMAppend(db);
            ASSERT_GE(n, 0);
            WORD value = WORD(first + i);
            int32_t delta = -2;
            ASSERT_EQ(DMWrite(db, 0, &value, 2), n);
            ASSERT_EQ(DMWrite(db, 1, "ab", 3), n);
            ASSERT_EQ(DMWrite(db, 2, &delta, 4), n);
            ASSERT_EQ(DMFlush(db), n + 1);
        }
    }

    // Seeks before it reads, so the given record stays current afterwards. Several tests rely on
    // this and read another field of the same record next.
    WORD Count(long record)
    {
        WORD value = 0;
        DWORD length = 2;
        EXPECT_EQ(DMSeek(db, record, DMSEEK_SET), record);
        EXPECT_EQ(DMRead(db, 0, &value, &length), record);
        return value;
    }

    Bytes Files() // both files, to see that nothing changed
    {
        Bytes all = ReadFileBytes(path);
        Bytes dat = ReadFileBytes(DatPathOf(path));
        all.insert(all.end(), dat.begin(), dat.end());
        return all;
    }

    TempFolder dir;
    std::string path;
    DMCS *db = nullptr;
};

TEST_F(RecordTest, WorkedImageExampleInBothByteOrders)
{
    AddExamples(1);
    ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    // The buffer is larger than the 16-byte image and filled with 0xEE, so that the check of byte
    // 16 shows a read running past the image.
    Bytes image(32, 0xEE);
    DWORD length = DWORD(image.size());
    ASSERT_EQ(_DMRead_68k(db, DM_NO_FIELD, image.data(), &length), 0);
    EXPECT_EQ(length, 10u); // the data size, without the length table
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 16), kStoredImage);
    EXPECT_EQ(image[16], 0xEE);
    // The read stored the data size, 10, in length, which is less than the 16 bytes an image read
    // needs. Without this reset the next read would be refused.
    length = DWORD(image.size());
    ASSERT_EQ(DMRead(db, DM_NO_FIELD, image.data(), &length), 0);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 16), HostImage());
    // The block behind its DMRBH is the stored image.
    Bytes dat = ReadFileBytes(DatPathOf(path));
    // The block is 4 header bytes followed by the 16 bytes of the image, 20 in all.
    EXPECT_EQ(Bytes(dat.begin() + 4, dat.end()), kStoredImage);
    // Padded values without the length table: 2 + 4 + 4 = 10.
    EXPECT_EQ(DMGetRecordSize(db), 10);
}

TEST_F(RecordTest, WholeImageWritesStoreTheExample)
{
    // One record is stored through each of the three whole-image calls, host order, stored form
    // with a size and stored form without one, and all three must end as the same bytes in the
    // .dat.
    Bytes host = HostImage();
    ASSERT_EQ(DMAppend(db), 0);
    ASSERT_EQ(DMWrite(db, DM_NO_FIELD, host.data(), DWORD(host.size())), 0);
    ASSERT_EQ(DMFlush(db), 1);
    EXPECT_EQ(host, HostImage()); // the caller's image is left as it was
    ASSERT_EQ(DMAppend(db), 1);
    ASSERT_EQ(_DMWrite_68k_Image(db, kStoredImage.data(), DWORD(kStoredImage.size())), 1);
    ASSERT_EQ(DMFlush(db), 2);
    ASSERT_EQ(DMAppend(db), 2);
    // No size is passed here: with DM_NO_FIELD this call takes the extent of the image from its
    // own length table.
    ASSERT_EQ(_DMWrite_68k(db, DM_NO_FIELD, kStoredImage.data(), 0), 2);
    ASSERT_EQ(DMFlush(db), 3);
    Bytes dat = ReadFileBytes(DatPathOf(path));
    // Each block is 4 header bytes and a 16-byte image, and the blocks lie one behind the other in
    // the order of the appends.
    ASSERT_EQ(dat.size(), 3 * 20u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Bytes(dat.begin() + 20 * i + 4, dat.begin() + 20 * (i + 1)), kStoredImage) << i;
    char text[10];
    DWORD length = sizeof text;
    ASSERT_EQ(DMSeek(db, 1, DMSEEK_SET), 1);
    ASSERT_EQ(DMRead(db, 1, text, &length), 1);
    EXPECT_EQ(length, 3u);
    EXPECT_STREQ(text, "ab");
    int32_t delta = 0;
    length = 4;
    ASSERT_EQ(DMRead(db, 2, &delta, &length), 1);
    EXPECT_EQ(delta, -2);
    uint8_t stored[4];
    length = 4;
    // Record 1 came in as a stored image, yet it reads as -2 through the host call above and as
    // big-endian bytes here: the byte order belongs to the call and not to the record.
    ASSERT_EQ(_DMRead_68k(db, 2, stored, &length), 1);
    EXPECT_EQ(Bytes(stored, stored + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFE}));
}

TEST_F(RecordTest, StoredImageWrittenBackChangesNothing)
{
    AddExamples(2);
    ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    // Exactly the image size, table included, is enough for the read, although the length it
    // returns counts the data only.
    Bytes image(16);
    DWORD length = 16;
    ASSERT_EQ(_DMRead_68k(db, DM_NO_FIELD, image.data(), &length), 0);
    Bytes copy = image;
    Bytes before = ReadFileBytes(DatPathOf(path));
    ASSERT_EQ(_DMWrite_68k_Image(db, image.data(), 16), 0);
    // The caller's buffer must not be converted or padded in place by the write.
    EXPECT_EQ(image, copy);
    EXPECT_EQ(ReadFileBytes(DatPathOf(path)), before);
    EXPECT_EQ(Count(0), 5);
}

TEST_F(RecordTest, SeekEdgeCases)
{
    // With no records there is no last one to count from, so even offset 0 fails.
    EXPECT_EQ(DMSeek(db, 0, DMSEEK_END), DMERR_NO_RECORD);
    AddExamples(3);
    EXPECT_EQ(DMSeek(db, 1, DMSEEK_CUR), 0); // from no record, 1 reaches record 0
    EXPECT_EQ(DMSeek(db, 1, DMSEEK_CUR), 1);
    // DMSEEK_END counts from the last record, not from behind it: with three records offset 0 is
    // record 2 and offset -2 is record 0.
    EXPECT_EQ(DMSeek(db, 0, DMSEEK_END), 2);
    EXPECT_EQ(DMSeek(db, -2, DMSEEK_END), 0);
    EXPECT_EQ(DMSeek(db, 3, DMSEEK_SET), DMERR_NO_RECORD);
    char buffer[4];
    DWORD length = sizeof buffer;
    EXPECT_EQ(DMRead(db, 0, buffer, &length), DMERR_NO_RECORD); // the failure left no record
    EXPECT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    // An unknown origin is refused with its own code but still costs the current record, as the
    // read after it shows. The seek to record 0 just before makes sure there was one to lose.
    EXPECT_EQ(DMSeek(db, 0, 3), DMERR_BAD_PARAM);
    EXPECT_EQ(DMRead(db, 0, buffer, &length), DMERR_NO_RECORD);
    EXPECT_EQ(DMSeek(db, -1, DMSEEK_SET), DMERR_NO_RECORD);
    // The extreme offsets would overflow if simply added to a position, and they must come out as
    // a missing record instead of wrapping round to an existing one.
    EXPECT_EQ(DMSeek(db, LONG_MIN, DMSEEK_CUR), DMERR_NO_RECORD);
    EXPECT_EQ(DMSeek(db, LONG_MAX, DMSEEK_END), DMERR_NO_RECORD);
    // From a pending record the count starts at the record count.
    EXPECT_EQ(DMAppend(db), 3);
    // The pending record would be number 3, so 3 - 1 = 2 is the last stored record. The seek also
    // abandons the pending one.
    EXPECT_EQ(DMSeek(db, -1, DMSEEK_CUR), 2);
}

TEST_F(RecordTest, OneFieldReadsAndTheirBufferSizes)
{
    AddExamples(1);
    ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    char text[3];
    DWORD length = 3;
    EXPECT_EQ(DMRead(db, 1, text, &length), 0);
    EXPECT_EQ(length, 3u);
    // One byte less than the three that "ab" and its terminator take. There is no partial read:
    // the call fails and sets the length to 0.
    length = 2;
    EXPECT_EQ(DMRead(db, 1, text, &length), DMERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 0u);
    length = 3;
    // Fields count from 0, so 3 is the first number behind the three fields.
    EXPECT_EQ(DMRead(db, 3, text, &length), DMERR_BAD_FIELD);
    EXPECT_EQ(DMRead(db, 1, nullptr, &length), DMERR_BAD_PARAM);
    EXPECT_EQ(DMRead(db, 1, text, nullptr), DMERR_BAD_PARAM);
    // An empty field reads as length 0.
    ASSERT_EQ(DMWrite(db, 1, "", 0), 0);
    length = 3;
    EXPECT_EQ(DMRead(db, 1, text, &length), 0);
    EXPECT_EQ(length, 0u);
}

TEST_F(RecordTest, WholeImageReadIsBoundedByTheBuffer)
{
    AddExamples(1);
    ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    Bytes buffer(16, 0x77);
    // The image needs 16 bytes, 6 of table and 10 of data. One byte less is refused before
    // anything is copied, which the untouched 0x77 filling proves.
    DWORD length = 15;
    EXPECT_EQ(DMRead(db, DM_NO_FIELD, buffer.data(), &length), DMERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer, Bytes(16, 0x77));
    length = 15;
    EXPECT_EQ(_DMRead_68k(db, DM_NO_FIELD, buffer.data(), &length), DMERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(buffer, Bytes(16, 0x77));
    // A pending record has no image yet.
    ASSERT_EQ(DMAppend(db), 1);
    WORD value = 1;
    ASSERT_EQ(DMWrite(db, 0, &value, 2), 1);
    length = 16;
    // Only the whole-image read is refused with a pending record. A one-field read of a pending
    // record works, as PendingRecordStates shows.
    EXPECT_EQ(DMRead(db, DM_NO_FIELD, buffer.data(), &length), DMERR_NO_RECORD);
    EXPECT_EQ(buffer, Bytes(16, 0x77));
}

TEST_F(RecordTest, WritingTheSameValueTouchesNoFile)
{
    AddExamples(2);
    // Gets the writes that closing still owes after the appends out of the way, so that before
    // holds the files at rest.
    Reopen();
    Bytes before = Files();
    // A date far from the one in the files: if one of the writes below counted as a change, the
    // close would stamp it and the comparison would fail.
    FixedClock clock(2040, 1, 1, 0, 0, 0);
    ASSERT_EQ(DMSeek(db, 1, DMSEEK_SET), 1);
    // Record 1 already holds this, since AddExamples counts up from 5.
    WORD value = 6;
    EXPECT_EQ(DMWrite(db, 0, &value, 2), 1);
    EXPECT_EQ(DMWrite(db, 1, "ab", 3), 1);
    uint8_t stored[4] = {0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(_DMWrite_68k(db, 2, stored, 0x0400), 1); // length 4, big-endian
    Reopen();
    EXPECT_EQ(Files(), before);
}

TEST_F(RecordTest, NumberFieldLengths)
{
    AddExamples(1);
    ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    WORD value = 0x1234;
    EXPECT_EQ(DMWrite(db, 0, &value, 1), 0); // a number takes its width
    WORD read = 0;
    DWORD length = 2;
    EXPECT_EQ(DMRead(db, 0, &read, &length), 0);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(read, 0x1234);
    // A length below the width is widened to it, but one above it is refused and not cut.
    EXPECT_EQ(DMWrite(db, 0, &value, 3), DMERR_DATA_TOO_LONG);
    EXPECT_EQ(DMWrite(db, 1, "12345678901", 11), DMERR_DATA_TOO_LONG);
    EXPECT_EQ(DMWrite(db, 3, &value, 2), DMERR_BAD_FIELD);
    EXPECT_EQ(DMWrite(db, 0, nullptr, 2), DMERR_BAD_PARAM);
    EXPECT_EQ(DMWrite(db, 0, &value, 0), 0); // empties the field
    length = 2;
    EXPECT_EQ(DMRead(db, 0, &read, &length), 0);
    EXPECT_EQ(length, 0u);
    // Count is now empty and takes no bytes, the text's 3 bytes pad to 4 and Delta takes 4.
    EXPECT_EQ(DMGetRecordSize(db), 4 + 4);
}

TEST_F(RecordTest, PendingRecordStates)
{
    AddExamples(1);
    // Appended and never written: the flush stores nothing.
    EXPECT_EQ(DMAppend(db), 1);
    // The size is that of a stored block, which a pending record does not have yet.
    EXPECT_EQ(DMGetRecordSize(db), DMERR_NO_RECORD);
    // DMFlush returns the record count whether or not it stored something, so 1 means that nothing
    // was added.
    EXPECT_EQ(DMFlush(db), 1);
    // Written, then abandoned by a seek.
    EXPECT_EQ(DMAppend(db), 1);
    WORD value = 9;
    EXPECT_EQ(DMWrite(db, 0, &value, 2), 1);
    EXPECT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    EXPECT_EQ(DMFlush(db), 1);
    // Two appends: only the second record can be stored.
    EXPECT_EQ(DMAppend(db), 1);
    EXPECT_EQ(DMWrite(db, 0, &value, 2), 1);
    // The second append returns the same number because the first pending record was dropped
    // without using it up.
    EXPECT_EQ(DMAppend(db), 1);
    value = 10;
    EXPECT_EQ(DMWrite(db, 0, &value, 2), 1);
    DWORD length = 2;
    WORD read = 0;
    EXPECT_EQ(DMRead(db, 0, &read, &length), 1); // one-field reads see the pending record
    EXPECT_EQ(read, 10);
    EXPECT_EQ(DMFlush(db), 2);
    EXPECT_EQ(Count(1), 10);
    // A delete while pending fails and the record is gone.
    EXPECT_EQ(DMAppend(db), 2);
    EXPECT_EQ(DMWrite(db, 0, &value, 2), 2);
    // Deleting does not simply cancel the pending record: it fails, but the flush after it still
    // finds nothing to store.
    EXPECT_EQ(DMDelete(db), DMERR_NO_RECORD);
    EXPECT_EQ(DMFlush(db), 2);
    // After a flush there is no current record.
    EXPECT_EQ(DMRead(db, 0, &read, &length), DMERR_NO_RECORD);
    EXPECT_EQ(DMWrite(db, 0, &value, 2), DMERR_NO_RECORD);
    EXPECT_EQ(DMDelete(db), DMERR_NO_RECORD);
}

TEST_F(RecordTest, EmptyRecordHasAnImageOfZeroLengths)
{
    ASSERT_EQ(DMAppend(db), 0);
    // Writing an empty value counts as a write, so the flush stores a record even though its
    // fields are all empty. An append without this write would store nothing.
    ASSERT_EQ(DMWrite(db, 1, "", 0), 0);
    ASSERT_EQ(DMFlush(db), 1);
    ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    EXPECT_EQ(DMGetRecordSize(db), 0);
    // Six bytes are the three length words alone. The 0x55 filling shows that the read really
    // writes the zeros, while the returned length, which leaves the table out, is 0.
    Bytes image(6, 0x55);
    DWORD length = 6;
    EXPECT_EQ(DMRead(db, DM_NO_FIELD, image.data(), &length), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(image, Bytes(6, 0));
}

TEST_F(RecordTest, DeleteRefusals)
{
    // An empty database gives DMERR_EMPTY. Once there are records but none is current, as after
    // the flush that ends AddExamples, the same call gives DMERR_NO_RECORD.
    EXPECT_EQ(DMDelete(db), DMERR_EMPTY);
    EXPECT_EQ(DMGetRecordSize(db), DMERR_EMPTY);
    AddExamples(2);
    EXPECT_EQ(DMDelete(db), DMERR_NO_RECORD);
    EXPECT_EQ(DMGetRecordCount(db), 2);
}

TEST_F(RecordTest, BadImagesAreRefusedAndChangeNothing)
{
    AddExamples(2);
    ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    Bytes before = Files();
    Bytes host = HostImage();
    // Fewer bytes held than the length table claims.
    EXPECT_EQ(DMWrite(db, DM_NO_FIELD, host.data(), 15), DMERR_DATA_TOO_LONG);
    // Four bytes do not even hold the 6-byte length table, so the size has to be checked before
    // the table is read to its end.
    EXPECT_EQ(DMWrite(db, DM_NO_FIELD, host.data(), 4), DMERR_DATA_TOO_LONG);
    EXPECT_EQ(_DMWrite_68k_Image(db, kStoredImage.data(), 12), DMERR_DATA_TOO_LONG);
    // A number field whose length is not its width.
    Bytes odd = kStoredImage;
    // Sets the length of Count to 1. A one-field write would widen that to 2, but in an image the
    // lengths also place the values behind them, so it is refused.
    odd[1] = 1;
    EXPECT_EQ(_DMWrite_68k_Image(db, odd.data(), DWORD(odd.size())), DMERR_DATA_TOO_LONG);
    EXPECT_EQ(_DMWrite_68k(db, DM_NO_FIELD, odd.data(), 0), DMERR_DATA_TOO_LONG);
    // A length above the field's maximum.
    Bytes big = kStoredImage;
    // Sets the length of Text to 11, one above its maximum.
    big[3] = 11;
    // The table now claims 6 + 2 + 12 + 4 = 24 bytes. The size given as 64 is above that, so the
    // refusal must come from the field's maximum and not from the size.
    EXPECT_EQ(_DMWrite_68k_Image(db, big.data(), 64), DMERR_DATA_TOO_LONG);
    EXPECT_EQ(DMWrite(db, DM_NO_FIELD, nullptr, 16), DMERR_BAD_PARAM);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Count(0), 5);
}

TEST_F(RecordTest, OnlyStoredFormWritesStillLeaveATrueHeader)
{
    AddExamples(3);
    Reopen();
    FixedClock clock(2033, 7, 8, 9, 10, 11);
    ASSERT_EQ(DMSeek(db, 1, DMSEEK_SET), 1);
    // The length is 1 in big-endian form. The padded text goes from 4 bytes to 2, so the block
    // keeps its 20 bytes and 2 of them become waste.
    EXPECT_EQ(_DMWrite_68k(db, 1, "a", 0x0100), 1); // shrinks: the block gets a tail
    ASSERT_EQ(DMSeek(db, 2, DMSEEK_SET), 2);
    Bytes image = kStoredImage;
    // The values now end at 6 + 2 + 2 + 4 = 14, so the 16 bytes passed below hold 2 more than the
    // table claims. That is accepted: only an image with fewer bytes than claimed is refused.
    image[3] = 1; // text of one byte
    EXPECT_EQ(_DMWrite_68k_Image(db, image.data(), DWORD(image.size())), 2);
    // Two blocks with a tail of 2 bytes each.
    EXPECT_EQ(DMGetWasteBytes(db), 4);
    EXPECT_GE(DMPack(db), 0); // only the last block's tail goes
    EXPECT_EQ(DMGetWasteBytes(db), 2);
    ASSERT_EQ(DMDBClose(db), 0);
    // Tells TearDown that the handle is already closed.
    db = nullptr;
    std::vector<std::string> violations = CheckDMDatabase(path);
    EXPECT_TRUE(violations.empty()) << JoinViolations(violations);
    DiskDatabase disk = ReadDiskDatabase(path);
    EXPECT_EQ(disk.lWasteBytes, 2);
    // Byte 16 holds the low byte of the year, 2033 & 0xFF = 241, and byte 17 the month.
    EXPECT_EQ(disk.dm[16], 2033 & 0xFF); // the change was stamped at close
    EXPECT_EQ(disk.dm[17], 7);
}

TEST_F(RecordTest, OneFieldChangeIsStampedAtClose)
{
    AddExamples(1);
    Reopen();
    FixedClock clock(2034, 2, 3, 4, 5, 6);
    ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    WORD value = 77;
    ASSERT_EQ(DMWrite(db, 0, &value, 2), 0);
    // The write only marks the database as changed. The date reaches the file when Reopen closes
    // it.
    EXPECT_TRUE(db->fDBModified);
    Reopen();
    DiskDatabase disk = ReadDiskDatabase(path);
    EXPECT_EQ(disk.dm[16], 2034 & 0xFF);
    EXPECT_EQ(disk.dm[18], 3);
    EXPECT_EQ(Count(0), 77);
}

TEST_F(RecordTest, RecordLargerThanTheLimitIsRefused)
{
    ASSERT_EQ(DMDBClose(db), 0);
    db = nullptr;
    // 64 fields of the largest length a 16-bit length word can give, enough for one record to pass
    // the limit on its size.
    std::vector<DMField> wide(64, MakeField("Blob", DM_FIELD_TYPE_BINARY, 65535));
    std::string widePath = dir.file("wide.dm");
    ASSERT_EQ(DMDBCreate(widePath.c_str(), wide.data(), 64), 0);
    DMCS *w = DMDBOpen(widePath.c_str());
    ASSERT_NE(w, nullptr);
    std::vector<uint8_t> value(65535, 0xAB);
    ASSERT_EQ(DMAppend(w), 0);
    for (WORD i = 0; i < 63; ++i)
        ASSERT_EQ(DMWrite(w, i, value.data(), 65535), 0) << i;
    // 64 odd values pad to 64 x 65536 bytes, above the limit.
    EXPECT_EQ(DMWrite(w, 63, value.data(), 65535), DMERR_DATA_TOO_LONG);
    // The refused write leaves the pending record as it was, so a shorter value for the same field
    // still goes in and the record can be stored.
    EXPECT_EQ(DMWrite(w, 63, value.data(), 64), 0);
    EXPECT_EQ(DMFlush(w), 1);
    ASSERT_EQ(DMSeek(w, 0, DMSEEK_SET), 0);
    // 63 values of 65535 bytes, each padded to 65536, and one of 64 bytes that needs no pad.
    EXPECT_EQ(DMGetRecordSize(w), 63 * 65536 + 64);
    // The same as a whole image.
    std::vector<uint8_t> image(128 + 64 * 65536);
    for (int i = 0; i < 64; ++i)
        PutBE16(&image[2 * i], 65535);
    EXPECT_EQ(_DMWrite_68k_Image(w, image.data(), DWORD(image.size())), DMERR_DATA_TOO_LONG);
    EXPECT_EQ(DMDBClose(w), 0);
    std::vector<std::string> violations = CheckDMDatabase(widePath);
    EXPECT_TRUE(violations.empty()) << JoinViolations(violations);

    // A stored record claiming that much is damage, met when it is read.
    Bytes dm = ReadFileBytes(widePath);
    Bytes dat = ReadFileBytes(DatPathOf(widePath));
    for (int i = 0; i < 64; ++i)
        PutBE16(&dat[4 + 2 * i], 65535);
    // Behind the 32-byte header and 64 field entries of 32 bytes comes the block index. Byte 8 of
    // its first entry is the block size: 4 header bytes, 128 of table and the data.
    PutBE32(&dm[32 + 64 * 32 + 8], 4 + 128 + 64 * 65536);
    // The .dat has to grow to the size the index now claims, because the open refuses a file too
    // short for its blocks and the seek would not be reached.
    dat.resize(4 + 128 + 64 * 65536);
    WriteFileBytes(widePath, dm);
    WriteFileBytes(DatPathOf(widePath), dat);
    w = DMDBOpen(widePath.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(DMSeek(w, 0, DMSEEK_SET), DMERR_BAD_FILE);
    EXPECT_EQ(DMDBClose(w), 0);
}

TEST_F(RecordTest, FullDatabaseRefusesAppendsAndWritesWithoutStoringTheCode)
{
    ASSERT_EQ(DMDBClose(db), 0);
    // 0xFFFF records of three empty fields, written straight to the files.
    const uint32_t block = 4 + 6;
    Bytes dm = ReadFileBytes(path);
    Bytes dat;
    // Byte 4 takes the record count, 0xFFFF, and byte 6 the number of the last record, 0xFFFE,
    // both big-endian.
    dm[4] = dm[5] = 0xFF;
    PutBE16(&dm[6], 0xFFFE);
    for (uint32_t r = 0; r < 0xFFFF; ++r) {
        uint8_t entry[12];
        // An index entry is 12 bytes: the neighbour before, the neighbour behind, the block's
        // offset and its size. The first and the last record name themselves where they have no
        // neighbour.
        PutBE16(entry, WORD(r == 0 ? 0 : r - 1));
        PutBE16(entry + 2, WORD(r == 0xFFFE ? r : r + 1));
        PutBE32(entry + 4, r * block);
        PutBE32(entry + 8, block);
        dm.insert(dm.end(), entry, entry + 12);
        // Four magic bytes, then three zero lengths left by the initialiser: an empty record in 10
        // bytes.
        const uint8_t empty[block] = {'Z', 'K', 'M', 'C'};
        dat.insert(dat.end(), empty, empty + block);
    }
    WriteFileBytes(path, dm);
    WriteFileBytes(DatPathOf(path), dat);
    Open();
    // 70000 does not fit in 16 bits. Cut down to them it would be 4464, a record that exists, so
    // the range check must come first.
    EXPECT_EQ(DMSeek(db, 70000, DMSEEK_SET), DMERR_NO_RECORD);
    EXPECT_EQ(DMAppend(db), DMERR_DB_FULL);
    WORD value = 1;
    EXPECT_EQ(DMWrite(db, 0, &value, 2), DMERR_DB_FULL);
    EXPECT_EQ(_DMWrite_68k(db, 0, &value, 0x0200), DMERR_DB_FULL);
    // Still the code of the failed seek: the append and the two writes returned DMERR_DB_FULL
    // without storing it as the last error.
    EXPECT_EQ(DMGetLastError(), DMERR_NO_RECORD);
    EXPECT_EQ(DMSeek(db, 0, DMSEEK_END), 0xFFFE);
    // Even a write to an existing record is refused while the database is full, and again only the
    // result says so: the last error stays 0 from the successful seek.
    EXPECT_EQ(DMWrite(db, 0, &value, 2), DMERR_DB_FULL);
    EXPECT_EQ(DMGetLastError(), 0);
    // One delete brings the count below 0xFFFF, and the next append gets the number that became
    // free at the end.
    EXPECT_EQ(DMDelete(db), 0);
    EXPECT_EQ(DMGetRecordCount(db), 0xFFFE);
    EXPECT_EQ(DMAppend(db), 0xFFFE);
}

TEST_F(RecordTest, FailedWritesReportWriteErrors)
{
    AddExamples(2);
    ASSERT_EQ(DMDBClose(db), 0);
    // Opened read-only, the database can be sought and read, and the failure comes only when a
    // call tries to write a file.
    ASSERT_EQ(DMOpenDB(path.c_str(), O_RDONLY, &db), 0);
    ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    WORD value = 1;
    EXPECT_EQ(DMWrite(db, 0, &value, 2), DMERR_WRITE);
    EXPECT_EQ(DMGetLastError(), DMERR_WRITE);
    ASSERT_EQ(DMSeek(db, 1, DMSEEK_SET), 1);
    EXPECT_EQ(DMDelete(db), DMERR_WRITE);
}

// Runs a call while every write to the .dm fails.
long WithReadOnlyDM(DMCS *db, const std::string &path, long (*call)(DMCS *db))
{
    // Taking a plain function pointer lets a test pass DMDelete itself or a lambda without
    // captures.
    return WithWritesFailing(db->fdDB, path, [&] { return call(db); });
}

// After a failed write of the record block index the engine goes on from
// what the file holds: the same calls then succeed and keep the files sound.
TEST_F(RecordTest, FailedBlockIndexWritesLeaveTheFileAsItWas)
{
    AddExamples(4);
    const Bytes before = Files();
    ASSERT_EQ(DMSeek(db, 3, DMSEEK_SET), 3); // the last block grows in place
    // The text grows from 4 padded bytes to 10, so the block needs 26 bytes instead of 20 and its
    // new size has to go into the index in the .dm, which is what fails.
    EXPECT_EQ(WithReadOnlyDM(db, path, [](DMCS *h) { return DMWrite(h, 1, "123456789", 10); }), DMERR_WRITE);
    ASSERT_EQ(DMSeek(db, 1, DMSEEK_SET), 1);
    EXPECT_EQ(WithReadOnlyDM(db, path, DMDelete), DMERR_WRITE);
    // Compared while the database is still open: the failed calls themselves must have put both
    // files back, not the close.
    EXPECT_EQ(Files(), before);

    ASSERT_EQ(DMSeek(db, 3, DMSEEK_SET), 3);
    ASSERT_EQ(DMWrite(db, 1, "123456789", 10), 3);
    ASSERT_EQ(DMSeek(db, 1, DMSEEK_SET), 1);
    ASSERT_EQ(DMDelete(db), 0);
    EXPECT_EQ(Count(0), 5);
    // No index is loaded, so the records behind the deleted one move down: the one with Count 7 is
    // now record 1 and the one with 8, which holds the long text, is record 2.
    EXPECT_EQ(Count(1), 7);
    EXPECT_EQ(Count(2), 8);
    char text[10] = {};
    DWORD length = sizeof text;
    // Count(2) just made record 2 current, so this reads the text of the record that was number 3
    // before the delete.
    ASSERT_EQ(DMRead(db, 1, text, &length), 2);
    EXPECT_STREQ(text, "123456789");
}

// An append of one record that gives only its text.
long AppendText(DMCS *db)
{
    // The results of the first two calls are not looked at: the record is stored in the flush,
    // whose result is the new count or the error.
    DMAppend(db);
    DMWrite(db, 1, "appended", 9);
    return DMFlush(db);
}

// A change whose writes are cut short, on a full disk or by a .dm that
// refuses writes, leaves both files as they were before the call, and the
// handle with them; with room again the same change succeeds.
TEST_F(RecordTest, ChangesCutShortLeaveBothFilesAsTheyWere)
{
    // How the writes are cut short: the disk is full once the .dat, or the
    // .dm (the larger file here), has grown by the room given; or the .dm
    // refuses every write.
    enum Fault { DATFull, DMFull, DMRefuses };
    // One change, the way its writes fail and the result it gives once they no longer do: the new
    // count for an append, the record number for a write, 0 for a delete. A change returns -100 if
    // its own seek fails, so that this is not taken for a write error.
    struct Case {
        const char *what;
        Fault fault;
        long room;
        long (*change)(DMCS *db);
        long succeeds; // the change's result with room
    } cases[] = {
        {"an append with room for 6 bytes of its block", DATFull, 6,
         [](DMCS *db) {
             // Delta stays empty, so the block takes 4 + 6 + 2 + 10 = 22 bytes, of which only 6
             // fit before the disk is full.
             WORD value = 99;
             DMAppend(db);
             DMWrite(db, 0, &value, 2);
             DMWrite(db, 1, "appended", 9);
             return DMFlush(db);
         },
         5},
        {"an append whose block is written and whose entry finds the disk full", DMFull, 6, AppendText, 5},
        {"an append whose entries the .dm refuses", DMRefuses, 0, AppendText, 5},
        {"the last block growing with room for 2 bytes", DATFull, 2,
         [](DMCS *db) { return DMSeek(db, 3, DMSEEK_SET) == 3 ? DMWrite(db, 1, "123456789", 10) : -100; }, 3},
        {"a middle record moving to the end with room for 4 bytes", DATFull, 4,
         [](DMCS *db) { return DMSeek(db, 1, DMSEEK_SET) == 1 ? DMWrite(db, 1, "123456789", 10) : -100; }, 1},
        {"a middle record moving, the .dm refusing its entries", DMRefuses, 0,
         [](DMCS *db) { return DMSeek(db, 1, DMSEEK_SET) == 1 ? DMWrite(db, 1, "123456789", 10) : -100; }, 1},
        {"the first record moving with room for no byte", DATFull, 0,
         [](DMCS *db) { return DMSeek(db, 0, DMSEEK_SET) == 0 ? DMWrite(db, 1, "123456789", 10) : -100; }, 0},
        {"the first record moving, its place copied over, the .dm refusing", DMRefuses, 0,
         [](DMCS *db) { return DMSeek(db, 0, DMSEEK_SET) == 0 ? DMWrite(db, 1, "123456789", 10) : -100; }, 0},
        {"the first record deleted, its place copied over, the .dm refusing", DMRefuses, 0,
         [](DMCS *db) { return DMSeek(db, 0, DMSEEK_SET) == 0 ? DMDelete(db) : -100; }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new database of four records, because the case before it ended
        // with a change that succeeded.
        ASSERT_EQ(DMDBClose(db), 0);
        ASSERT_EQ(DMDBDelete(path.c_str()), 0);
        ASSERT_EQ(DMDBCreate(path.c_str(), kFields, 3), 0);
        Open();
        AddExamples(4);
        const Bytes before = Files();
        long result;
        if (c.fault == DMRefuses) {
            result = WithWritesFailing(db->fdDB, path, [&] { return c.change(db); });
        } else {
            // The limit is the present size plus the room. For DMFull that is 176 + 6 = 182: the
            // .dat, at 80 bytes, can still take the new block, but the 12-byte index entry does
            // not fit. The object lives only in this branch, so there is room again when the
            // change is repeated.
            FileSizeLimit full(long(ReadFileBytes(c.fault == DMFull ? path : DatPathOf(path)).size()) + c.room);
            result = c.change(db);
        }
        EXPECT_EQ(result, DMERR_WRITE);
        EXPECT_EQ(Files(), before);
        // Equal files are not enough. The count and the records are also read through the same
        // handle, which would show if it had kept part of the failed change in memory.
        EXPECT_EQ(DMGetRecordCount(db), 4);
        for (long r = 0; r < 4; ++r) {
            EXPECT_EQ(Count(r), 5 + r);
            char text[10] = {};
            DWORD length = sizeof text;
            // Count(r) has made r current, so this reads the text of that record.
            EXPECT_EQ(DMRead(db, 1, text, &length), r);
            EXPECT_STREQ(text, "ab");
        }
        // Repeated on the same handle without a reopen, which works only if the failed call left
        // it in step with the files.
        EXPECT_EQ(c.change(db), c.succeeds);
        std::vector<std::string> violations = CheckDMDatabase(path);
        EXPECT_TRUE(violations.empty()) << JoinViolations(violations);
    }
}

// Damage of the block index the open refuses; damage inside the blocks,
// which the open does not read, ends the call that meets it with a code, the
// handle can still be closed and the program goes on.
TEST_F(RecordTest, DamageIsRefusedAtOpenOrEndsTheCallOnly)
{
    const bool AtOpen = true, InTheCall = false;
    // The damage edits copies of both files, with table as the offset of the block index in the
    // .dm. If the open is expected to refuse the result, act is not run; otherwise act is the call
    // that has to meet the damage.
    struct Case {
        const char *what;
        bool atOpen;
        void (*damage)(Bytes &dm, Bytes &dat, uint32_t table);
        long (*act)(DMCS *db);
    } cases[] = {
        {"neighbour beyond the count", AtOpen, [](Bytes &dm, Bytes &, uint32_t t) { PutBE16(&dm[t + 12], 9); },
         [](DMCS *db) { return DMSeek(db, 1, DMSEEK_SET); }},
        {"odd block offset", AtOpen, [](Bytes &dm, Bytes &, uint32_t t) { dm[t + 12 + 7] |= 1; },
         [](DMCS *db) { return DMSeek(db, 1, DMSEEK_SET); }},
        {"odd block size", AtOpen, [](Bytes &dm, Bytes &, uint32_t t) { dm[t + 11] |= 1; },
         [](DMCS *db) { return DMSeek(db, 0, DMSEEK_SET); }},
        {"block without its magic", InTheCall, [](Bytes &, Bytes &dat, uint32_t) { dat[20] = 'X'; },
         [](DMCS *db) { return DMSeek(db, 1, DMSEEK_SET); }},
        {"used size above the block", InTheCall, [](Bytes &, Bytes &dat, uint32_t) { dat[7] = 9; },
         [](DMCS *db) { return DMSeek(db, 0, DMSEEK_SET); }},
        {"a value longer than its field", InTheCall, [](Bytes &dm, Bytes &dat, uint32_t t) {
             // The last block grows by room for a text of 12 bytes, its field holds 10.
             const uint32_t at = GetBE32(&dm[t + 24 + 4]);
             // The block grows from 20 to 36 bytes and the .dat with it. A text of 12 needs 4 + 6
             // + 2 + 12 + 4 = 28, which fits, so the field's maximum of 10 is the only rule
             // broken.
             PutBE32(&dm[t + 24 + 8], GetBE32(&dm[t + 24 + 8]) + 16);
             dat.resize(dat.size() + 16);
             PutBE16(&dat[at + 6], 12);
         },
         [](DMCS *db) { return DMSeek(db, 2, DMSEEK_SET); }},
        {"short .dat", AtOpen, [](Bytes &, Bytes &dat, uint32_t) { dat.resize(30); },
         [](DMCS *db) { return DMSeek(db, 1, DMSEEK_SET); }},
        {"delete meets a damaged neighbour", AtOpen, [](Bytes &dm, Bytes &, uint32_t t) { PutBE16(&dm[t], 7); },
         [](DMCS *db) {
             DMSeek(db, 1, DMSEEK_SET);
             return DMDelete(db);
         }},
        {"move meets a damaged last entry", AtOpen, [](Bytes &dm, Bytes &, uint32_t t) { dm[t + 24 + 3] = 8; },
         [](DMCS *db) {
             DMSeek(db, 0, DMSEEK_SET);
             return DMWrite(db, 1, "123456789", 10);
         }},
        {"header counts less waste than there is", InTheCall, [](Bytes &dm, Bytes &dat, uint32_t t) {
             // Record 2 (the last block) keeps a 4-byte tail the header does not count.
             PutBE32(&dm[t + 24 + 8], 24);
             // The file grows by the same 4 bytes as the block, from 60 to 64, so the index agrees
             // with it and the open accepts both. The waste count in the header stays at 0.
             dat.resize(dat.size() + 4);
         },
         [](DMCS *db) {
             DMSeek(db, 2, DMSEEK_SET);
             // The longer text needs a block of 26 bytes, more than the 24 it has, so the write
             // takes up the 4-byte tail that the header, at 0, never counted.
             return DMWrite(db, 1, "123456789", 10);
         }},
    };
    AddExamples(3);
    ASSERT_EQ(DMDBClose(db), 0);
    db = nullptr;
    const Bytes soundDm = ReadFileBytes(path);
    const Bytes soundDat = ReadFileBytes(DatPathOf(path));
    // The block index follows the 32-byte header and three field entries of 32 bytes, so it starts
    // at 128.
    const uint32_t table = 32 + 3 * 32;
    for (const Case &c : cases) {
        // Fresh copies for each case, so that one damage does not add to another.
        Bytes dm = soundDm, dat = soundDat;
        c.damage(dm, dat, table);
        WriteFileBytes(path, dm);
        WriteFileBytes(DatPathOf(path), dat);
        DMCS *damaged = DMDBOpen(path.c_str());
        if (c.atOpen) {
            EXPECT_EQ(damaged, nullptr) << c.what;
            EXPECT_EQ(DMGetLastError(), DMERR_BAD_FILE) << c.what;
            // A refused open must not stay counted as an open database.
            EXPECT_EQ(gpDMCB->iDBOpened, 0) << c.what;
            continue;
        }
        ASSERT_NE(damaged, nullptr) << c.what;
        EXPECT_EQ(c.act(damaged), DMERR_BAD_FILE) << c.what;
        EXPECT_EQ(DMGetLastError(), DMERR_BAD_FILE) << c.what;
        // The close has to succeed even after the call failed on the damage, or the handle would
        // stay counted as open.
        EXPECT_EQ(DMDBClose(damaged), 0) << c.what;
    }
    // TearDown checks the files at path, so the sound ones have to be back before the test ends.
    WriteFileBytes(path, soundDm);
    WriteFileBytes(DatPathOf(path), soundDat);
}

} // namespace
