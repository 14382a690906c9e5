// Randomised test of the record layer against an in-memory model: appends,
// one-field writes in both byte orders, whole-image writes, abandoned
// pending records, deletes and packs on several schemas, with and without an index
// loaded (which changes how a delete renumbers), each step compared with the
// model and the files checked for every format invariant.
// DM_MODEL_SEED=<n> in the environment repeats one run.
#include "dm/dm.h"
#include "dm/tests/support/dmcheck.h"
#include "dm/tests/support/dmfields.h"
#include "platform/byteorder.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Record = std::vector<Bytes>; // each field's value in stored form

bool IsNumber(BYTE type) { return type <= DM_FIELD_TYPE_LONG; }

// Data pointers are never NULL, even for an empty value.
const uint8_t *Data(const Bytes &bytes)
{
    static const uint8_t none = 0;
    return bytes.empty() ? &none : bytes.data();
}

class ModelRun {
public:
    // With an index path, the database is opened with an index on field 0.
    ModelRun(const std::string &path, std::vector<DMField> fields, uint32_t seed, const std::string &ndxPath = "")
        : m_path(path), m_ndxPath(ndxPath), m_fields(std::move(fields)), m_random(seed)
    {
        EXPECT_EQ(DMDBCreate(path.c_str(), m_fields.data(), WORD(m_fields.size())), 0);
        if (!ndxPath.empty()) {
            EXPECT_EQ(DMCreateNDX(path.c_str(), ndxPath.c_str(), 0), 0);
        }
        for (DMField &f : m_fields)
            if (IsNumber(f.bFieldType))
                f.wFieldLength = f.bFieldType <= DM_FIELD_TYPE_SHORT ? 2 : 4;
        Open();
    }

    ~ModelRun()
    {
        if (m_db)
            DMDBClose(m_db);
    }

    // One random step; false once something differs from the model.
    bool Step(int step)
    {
        int dice = Pick(0, 99);
        size_t count = m_records.size();
        if (count == 0 || dice < (count > 60 ? 15 : 30))
            Append();
        else if (dice < 60)
            WriteOneField(Pick(0, int(count) - 1));
        else if (dice < 75)
            WriteImage(Pick(0, int(count) - 1));
        else if (dice < (count > 60 ? 95 : 85))
            Delete(Pick(0, int(count) - 1));
        else if (dice < 97)
            Abandon();
        else
            Pack();
        if (::testing::Test::HasFailure())
            return false;
        if (step % 250 == 249)
            Reopen();
        if (step % 100 == 99)
            VerifyAll();
        if (!m_headerStale && step % 3 == 0)
            CheckFiles();
        return !::testing::Test::HasFailure();
    }

    void Finish()
    {
        Reopen();
        VerifyAll();
        CheckFiles();
    }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    WORD Width(size_t i) const { return m_fields[i].bFieldType <= DM_FIELD_TYPE_SHORT ? 2 : 4; }

    // A new stored value for field i: empty now and then, numbers of their
    // width, texts of any length up to the maximum (odd ones included).
    Bytes RandomValue(size_t i)
    {
        const DMField &f = m_fields[i];
        if (Pick(0, 7) == 0)
            return {};
        size_t length = IsNumber(f.bFieldType) ? Width(i) : size_t(Pick(1, f.wFieldLength));
        Bytes value(length);
        for (uint8_t &b : value)
            b = uint8_t(Pick(0, 255));
        return value;
    }

    Record RandomRecord()
    {
        Record record(m_fields.size());
        for (size_t i = 0; i < m_fields.size(); ++i)
            record[i] = RandomValue(i);
        return record;
    }

    static Bytes StoredImage(const Record &record)
    {
        Bytes image(2 * record.size());
        for (size_t i = 0; i < record.size(); ++i)
            PutBE16(&image[2 * i], WORD(record[i].size()));
        for (const Bytes &value : record) {
            image.insert(image.end(), value.begin(), value.end());
            if (value.size() & 1)
                image.push_back(0);
        }
        return image;
    }

    // The host image of a record, with a random pad byte (no reader looks at it).
    Bytes HostImage(const Record &record)
    {
        Bytes image(2 * record.size());
        for (size_t i = 0; i < record.size(); ++i) {
            WORD length = WORD(record[i].size());
            memcpy(&image[2 * i], &length, 2);
        }
        for (size_t i = 0; i < record.size(); ++i) {
            Bytes value = HostValue(i, record[i]);
            image.insert(image.end(), value.begin(), value.end());
            if (value.size() & 1)
                image.push_back(uint8_t(Pick(0, 255)));
        }
        return image;
    }

    Bytes HostValue(size_t i, const Bytes &stored) const
    {
        Bytes host = stored;
        if (IsNumber(m_fields[i].bFieldType) && stored.size() == 2) {
            uint16_t v = GetBE16(stored.data());
            memcpy(host.data(), &v, 2);
        } else if (IsNumber(m_fields[i].bFieldType) && stored.size() == 4) {
            uint32_t v = GetBE32(stored.data());
            memcpy(host.data(), &v, 4);
        }
        return host;
    }

    // Writes one field of the current record (holding old) in a byte order
    // the dice pick. True when the write changed the record: a host write
    // always does unless it repeats a non-empty value, a stored-form write
    // only when the value differs. *pfHost tells which form was used.
    bool WriteField(long expected, size_t i, const Bytes &old, const Bytes &value, bool *pfHost = nullptr)
    {
        bool host = Pick(0, 1);
        long result;
        if (host) {
            Bytes hostValue = HostValue(i, value);
            result = DMWrite(m_db, WORD(i), Data(hostValue), DWORD(hostValue.size()));
        } else {
            WORD lengthBE;
            PutBE16(&lengthBE, WORD(value.size()));
            result = _DMWrite_68k(m_db, WORD(i), Data(value), lengthBE);
        }
        EXPECT_EQ(result, expected) << "field " << i;
        if (pfHost)
            *pfHost = host;
        return value != old || (host && value.empty());
    }

    void WriteWholeImage(long expected, const Record &record)
    {
        long result;
        switch (Pick(0, 2)) {
        case 0: {
            Bytes image = HostImage(record);
            result = DMWrite(m_db, DM_NO_FIELD, image.data(), DWORD(image.size()));
            break;
        }
        case 1: {
            Bytes image = StoredImage(record);
            result = _DMWrite_68k_Image(m_db, image.data(), DWORD(image.size()));
            break;
        }
        default: {
            Bytes image = StoredImage(record);
            result = _DMWrite_68k(m_db, DM_NO_FIELD, image.data(), 0);
            break;
        }
        }
        EXPECT_EQ(result, expected);
    }

    void Append()
    {
        long n = DMAppend(m_db);
        ASSERT_EQ(n, long(m_records.size()));
        Record record(m_fields.size());
        if (Pick(0, 3) == 0) {
            record = RandomRecord();
            WriteWholeImage(n, record);
        } else {
            int writes = Pick(0, int(m_fields.size()) + 2);
            bool dirty = false;
            for (int k = 0; k < writes; ++k) {
                size_t i = size_t(Pick(0, int(m_fields.size()) - 1));
                Bytes value = RandomValue(i);
                dirty = WriteField(n, i, record[i], value) || dirty;
                record[i] = value;
            }
            if (!dirty) {
                // Nothing was written: the flush stores nothing.
                EXPECT_EQ(DMFlush(m_db), long(m_records.size()));
                return;
            }
        }
        ASSERT_EQ(DMFlush(m_db), long(m_records.size() + 1));
        m_records.push_back(record);
        m_headerStale = false;
        Verify(n);
    }

    void Abandon()
    {
        long n = DMAppend(m_db);
        ASSERT_EQ(n, long(m_records.size()));
        size_t i = size_t(Pick(0, int(m_fields.size()) - 1));
        WriteField(n, i, Bytes(), RandomValue(i));
        if (Pick(0, 1))
            EXPECT_EQ(DMSeek(m_db, 0, DMSEEK_SET), m_records.empty() ? DMERR_NO_RECORD : 0);
        else
            EXPECT_EQ(DMAppend(m_db), n);
        EXPECT_EQ(DMFlush(m_db), long(m_records.size()));
    }

    void WriteOneField(int r)
    {
        ASSERT_EQ(DMSeek(m_db, r, DMSEEK_SET), r);
        int writes = Pick(1, 3);
        for (int k = 0; k < writes; ++k) {
            size_t i = size_t(Pick(0, int(m_fields.size()) - 1));
            Bytes value = RandomValue(i);
            Bytes &old = m_records[size_t(r)][i];
            bool host;
            // A host write that changes the record rewrites the header; the
            // stored-form write leaves it to the close.
            if (WriteField(r, i, old, value, &host))
                m_headerStale = !host;
            old = value;
        }
        Verify(r);
    }

    void WriteImage(int r)
    {
        ASSERT_EQ(DMSeek(m_db, r, DMSEEK_SET), r);
        Record record = RandomRecord();
        WriteWholeImage(r, record);
        m_records[size_t(r)] = record;
        m_headerStale = true; // unknown which form was used: wait for a rewrite
        Verify(r);
    }

    void Delete(int r)
    {
        ASSERT_EQ(DMSeek(m_db, r, DMSEEK_SET), r);
        ASSERT_EQ(DMDelete(m_db), 0);
        // With an index loaded the last record takes the deleted number;
        // without one the records behind move down.
        if (!m_ndxPath.empty()) {
            m_records[size_t(r)] = m_records.back();
            m_records.pop_back();
        } else {
            m_records.erase(m_records.begin() + r);
        }
        m_headerStale = false;
        EXPECT_EQ(DMGetRecordCount(m_db), m_records.size());
        if (size_t(r) < m_records.size())
            Verify(r);
    }

    // Packing keeps every record and its number, and the header true.
    void Pack()
    {
        EXPECT_GE(DMPack(m_db), 0);
        EXPECT_GE(DMGetWasteBytes(m_db), 0);
        m_headerStale = false;
    }

    void Open()
    {
        m_db = m_ndxPath.empty() ? DMDBOpen(m_path.c_str()) : DMDBOpenWithNDX(m_path.c_str(), m_ndxPath.c_str());
        ASSERT_NE(m_db, nullptr) << DMGetLastError();
    }

    void Reopen()
    {
        ASSERT_EQ(DMDBClose(m_db), 0);
        m_headerStale = false;
        Open();
    }

    // Record r through both image reads and through every one-field read.
    void Verify(long r)
    {
        ASSERT_EQ(DMSeek(m_db, r, DMSEEK_SET), r);
        const Record &record = m_records[size_t(r)];
        Bytes expected = StoredImage(record);
        Bytes image(expected.size() + 8, 0xCD);
        DWORD length = DWORD(image.size());
        ASSERT_EQ(_DMRead_68k(m_db, DM_NO_FIELD, image.data(), &length), r);
        EXPECT_EQ(length, expected.size() - 2 * record.size());
        EXPECT_EQ(Bytes(image.begin(), image.begin() + long(expected.size())), expected) << "record " << r;
        EXPECT_EQ(DMGetRecordSize(m_db), long(expected.size() - 2 * record.size()));
        for (size_t i = 0; i < record.size(); ++i) {
            Bytes value(m_fields[i].wFieldLength + 1u);
            length = DWORD(value.size());
            ASSERT_EQ(DMRead(m_db, WORD(i), value.data(), &length), r);
            value.resize(length);
            EXPECT_EQ(value, HostValue(i, record[i])) << "record " << r << " field " << i;
        }
    }

    void VerifyAll()
    {
        ASSERT_EQ(DMGetRecordCount(m_db), m_records.size());
        for (size_t r = 0; r < m_records.size() && !::testing::Test::HasFailure(); ++r)
            Verify(long(r));
    }

    void CheckFiles()
    {
        std::vector<std::string> violations = CheckDMDatabase(m_path);
        EXPECT_TRUE(violations.empty()) << JoinViolations(violations);
    }

    std::string m_path;
    std::string m_ndxPath;
    std::vector<DMField> m_fields;
    std::mt19937 m_random;
    DMCS *m_db = nullptr;
    std::vector<Record> m_records;
    bool m_headerStale = false; // the header on disk waits for the next rewrite
};

uint32_t Seed()
{
    const char *text = std::getenv("DM_MODEL_SEED");
    return text ? uint32_t(std::strtoul(text, nullptr, 10)) : std::random_device()();
}

struct Schema {
    const char *name;
    std::vector<DMField> fields;
};

class RecordModelTest : public ::testing::TestWithParam<Schema> {};

void RunModel(const std::vector<DMField> &fields, int steps, bool withIndex)
{
    ASSERT_EQ(DMInitial(), 0);
    uint32_t seed = Seed();
    SCOPED_TRACE("DM_MODEL_SEED=" + std::to_string(seed));
    TempFolder dir;
    {
        ModelRun run(dir.file("model.dm"), fields, seed, withIndex ? dir.file("model.ndx") : "");
        for (int step = 0; step < steps; ++step)
            if (!run.Step(step)) {
                ADD_FAILURE() << "first difference at step " << step;
                break;
            }
        if (!::testing::Test::HasFailure())
            run.Finish();
    }
    DMTerminate();
}

TEST_P(RecordModelTest, MatchesTheModelStepByStep) { RunModel(GetParam().fields, 7000, false); }

TEST_P(RecordModelTest, MatchesTheModelWithAnIndexLoaded) { RunModel(GetParam().fields, 2000, true); }

INSTANTIATE_TEST_SUITE_P(
    Schemas, RecordModelTest,
    ::testing::Values(
        Schema{"EveryType",
               {MakeField("u", DM_FIELD_TYPE_USHORT, 2), MakeField("s", DM_FIELD_TYPE_SHORT, 2),
                MakeField("ul", DM_FIELD_TYPE_ULONG, 4), MakeField("l", DM_FIELD_TYPE_LONG, 4),
                MakeField("odd", DM_FIELD_TYPE_CHAR, 7), MakeField("bin", DM_FIELD_TYPE_BINARY, 33),
                MakeField("one", DM_FIELD_TYPE_CHAR, 1)}},
        Schema{"OneText", {MakeField("text", DM_FIELD_TYPE_CHAR, 301)}},
        Schema{"ManySmall",
               {MakeField("a", DM_FIELD_TYPE_CHAR, 3), MakeField("b", DM_FIELD_TYPE_USHORT, 2),
                MakeField("c", DM_FIELD_TYPE_CHAR, 5), MakeField("d", DM_FIELD_TYPE_LONG, 4),
                MakeField("e", DM_FIELD_TYPE_BINARY, 9), MakeField("f", DM_FIELD_TYPE_CHAR, 64),
                MakeField("g", DM_FIELD_TYPE_SHORT, 2), MakeField("h", DM_FIELD_TYPE_CHAR, 2),
                MakeField("i", DM_FIELD_TYPE_ULONG, 4), MakeField("j", DM_FIELD_TYPE_BINARY, 120)}}),
    [](const ::testing::TestParamInfo<Schema> &info) { return std::string(info.param.name); });

} // namespace
