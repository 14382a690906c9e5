/*
 * Makes the input of the conversion tests and computes what must come out of them. Databases are
 * written through the DM engine and can then be damaged by a patch of the field table. The
 * expected table is put together here from the format alone, with no call into the writer, so a
 * mistake in the writer cannot hide in both sides of a comparison. The dbfread script gives a
 * second opinion on the same file, and its first two lines are predicted from the field list. A
 * count of open descriptors lets a test compare before and after.
 */
#include "dmtool/dbf/tests/FerroxTestSupport.h"

#include "platform/byteorder.h"
#include "testsupport/FileBytes.h"
#include "testsupport/RunProgram.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

bool MakeDatabase(const std::string &dmFile, const std::vector<DMField> &fields,
                  const std::vector<std::vector<DMValue>> &records)
{
    EXPECT_EQ(DMDBCreate(dmFile.c_str(), fields.data(), WORD(fields.size())), 0) << dmFile;
    DMCS *db = DMDBOpen(dmFile.c_str());
    EXPECT_NE(db, nullptr) << dmFile;
    if (!db)
        return false;
    bool stored = true;
    // Once a call fails, stored stays false and short-circuits the calls after it, so the error
    // number printed below belongs to the call that failed.
    for (const std::vector<DMValue> &record : records) {
        stored = stored && DMAppend(db) >= 0;
        for (size_t k = 0; k < record.size() && stored; ++k) {
            const DMValue &value = record[k];
            if (value.kind == DMValue::BYTES) {
                stored = DMWrite(db, WORD(k), value.bytes.data(), DWORD(value.bytes.size())) >= 0;
            } else if (value.kind == DMValue::NUMBER) {
                // Host order, in the width of the field's type.
                bool narrow = fields[k].bFieldType <= DM_FIELD_TYPE_SHORT;
                // Both widths keep the low bits: Number(-5) becomes 0xFFFB in 16 bits and
                // 0xFFFFFFFB in 32.
                uint16_t n16 = uint16_t(value.number);
                uint32_t n32 = uint32_t(value.number);
                stored = narrow ? DMWrite(db, WORD(k), &n16, 2) >= 0 : DMWrite(db, WORD(k), &n32, 4) >= 0;
            }
        }
        stored = stored && DMFlush(db) >= 0;
    }
    EXPECT_TRUE(stored) << "error " << DMGetLastError();
    EXPECT_EQ(DMDBClose(db), 0);
    return stored;
}

void PatchDMField(const std::string &dmFile, int field, uint8_t type, uint16_t maxLength)
{
    std::vector<uint8_t> bytes = ReadBytes(dmFile);
    // The entries follow the database header without a gap; within one, the type is byte 29 and
    // the maximum length bytes 30 and 31, high byte first.
    size_t entry = SIZE_DMDATABASEHEADER + size_t(SIZE_DMFIELDHEADER) * size_t(field);
    ASSERT_GE(bytes.size(), entry + SIZE_DMFIELDHEADER);
    bytes[entry + 29] = type;
    PutBE16(&bytes[entry + 30], maxLength);
    WriteBytes(dmFile, bytes);
}

std::vector<uint8_t> ExpectedTable(const std::vector<std::pair<std::string, int>> &fields,
                                   const std::vector<std::string> &records)
{
    size_t headerLength = 32 + 32 * fields.size() + 1;
    size_t recordLength = 1;
    for (const auto &field : fields)
        recordLength += size_t(field.second);
    // Zero-filled, so the reserved bytes, the decimal counts and the rest of a short name need no
    // further step.
    std::vector<uint8_t> bytes(headerLength, 0);
    bytes[0] = 0x03;
    bytes[1] = 100;
    bytes[2] = 3;
    bytes[3] = 11;
    PutLE32(&bytes[4], uint32_t(records.size()));
    PutLE16(&bytes[8], uint16_t(headerLength));
    PutLE16(&bytes[10], uint16_t(recordLength));
    for (size_t k = 0; k < fields.size(); ++k) {
        uint8_t *descriptor = &bytes[32 + 32 * k];
        // Stops at 10 bytes, so byte 10 of the descriptor stays zero behind the longest name.
        std::memcpy(descriptor, fields[k].first.data(), std::min<size_t>(fields[k].first.size(), 10));
        descriptor[11] = 'C';
        descriptor[16] = uint8_t(fields[k].second);
    }
    bytes[headerLength - 1] = 0x0D;
    for (const std::string &record : records) {
        EXPECT_EQ(record.size() + 1, recordLength) << "a record of the expected table";
        bytes.push_back(' ');
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    bytes.push_back(0x1A);
    return bytes;
}

std::string ReadWithDbfread(const std::filesystem::path &table)
{
    // Debian's own interpreter, where the packaged module lies, whatever
    // comes first on PATH.
    ProgramRun run = RunPeer({"/usr/bin/python3", FERROX_DBFREAD_SCRIPT, table.string()}, table.parent_path());
    if (run.exitCode != 0)
        return "exit " + std::to_string(run.exitCode) + ": " + run.output;
    return run.output;
}

std::string DbfreadHead(long records, const std::vector<std::pair<std::string, int>> &fields)
{
    long recordLength = 1;
    std::string list;
    for (const auto &[name, width] : fields) {
        recordLength += width;
        list += (list.empty() ? "[\"" : ", [\"") + name + "\", \"C\", " + std::to_string(width) + ", 0]";
    }
    return "[3, 100, 3, 11, " + std::to_string(records) + ", " + std::to_string(32 + 32 * fields.size() + 1) +
           ", " + std::to_string(recordLength) + "]\n[" + list + "]\n";
}

int OpenDescriptors()
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The listing's own descriptor is counted too, in every call alike, so differences hold. A
        // link that cannot be read gives an empty path and counts as one.
        count += std::filesystem::read_symlink(entry.path(), error).string() != "anon_inode:[io_uring]";
    }
    return count;
}
