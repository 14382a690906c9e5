// Index upkeep: a seeded random session of appends, key writes, whole-record
// writes, non-key writes and deletes against a model of the key order with
// its upper-bound tie rule; the saved files after such a session; and what
// is left alone when no key changes.
#include "dm/dmndx.h"
#include "dm/tests/support/dmcheck.h"
#include "dm/tests/support/dmfields.h"
#include "dm/tests/support/failingwrites.h"
#include "dm/tests/support/ndxfixture.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sys/stat.h>

namespace {

enum { A, B, C, D, FIELDS };

const DMField kFields[FIELDS] = {
    MakeField("A", DM_FIELD_TYPE_CHAR, 24),
    MakeField("B", DM_FIELD_TYPE_USHORT, 2),
    MakeField("C", DM_FIELD_TYPE_LONG, 4),
    MakeField("D", DM_FIELD_TYPE_CHAR, 10),
};

// The three indexes a session may load, by their key fields.
const std::vector<WORD> kIndexKeys[] = {{A}, {B, A}, {C, B, A}};

// One key field's value as the model compares it.
struct Cell {
    bool present = false;
    std::string text; // first 16 bytes of a text
    int64_t number = 0;
};

Cell CellOf(WORD wField, const Value &v)
{
    Cell c;
    if (!v || v->empty())
        return c;
    c.present = true;
    if (wField == B) {
        uint16_t u;
        std::memcpy(&u, v->data(), 2);
        c.number = u;
    } else if (wField == C) {
        int32_t l;
        std::memcpy(&l, v->data(), 4);
        c.number = l;
    } else {
        c.text.assign(v->begin(), v->begin() + std::min<size_t>(v->size(), 16));
    }
    return c;
}

// The key order, written from its rules: absent values last, text by
// unsigned bytes with a shorter prefix first, numbers by value.
int CompareCells(const Cell &a, const Cell &b)
{
    if (!a.present || !b.present)
        return int(!a.present) - int(!b.present);
    if (a.text != b.text)
        return a.text < b.text ? -1 : 1;
    return (a.number > b.number) - (a.number < b.number);
}

class Model {
public:
    explicit Model(std::vector<std::vector<WORD>> keys) : m_keys(std::move(keys)), m_order(m_keys.size()) {}

    int Compare(size_t i, const Record &x, const Record &y) const
    {
        for (WORD f : m_keys[i])
            if (int r = CompareCells(CellOf(f, x[f]), CellOf(f, y[f])))
                return r;
        return 0;
    }

    // The upper bound among the entries other than the record's own.
    void Place(size_t i, uint16_t r)
    {
        std::vector<uint16_t> &order = m_order[i];
        order.erase(std::remove(order.begin(), order.end(), r), order.end());
        auto at = std::upper_bound(order.begin(), order.end(), r, [&](uint16_t a, uint16_t b) {
            return Compare(i, records[a], records[b]) < 0;
        });
        order.insert(at, r);
    }

    void Append(const Record &record)
    {
        records.push_back(record);
        for (size_t i = 0; i < m_order.size(); ++i)
            Place(i, uint16_t(records.size() - 1));
    }

    // A write re-sorts the entry in every index keyed on a field it stored.
    void Write(uint16_t r, const Record &record, const std::vector<WORD> &stored)
    {
        records[r] = record;
        for (size_t i = 0; i < m_order.size(); ++i)
            for (WORD f : m_keys[i])
                if (std::find(stored.begin(), stored.end(), f) != stored.end()) {
                    Place(i, r);
                    break;
                }
    }

    // With an index loaded the last record takes the deleted number.
    void Delete(uint16_t r)
    {
        const uint16_t last = uint16_t(records.size() - 1);
        for (std::vector<uint16_t> &order : m_order) {
            order.erase(std::find(order.begin(), order.end(), r));
            std::replace(order.begin(), order.end(), last, r);
        }
        records[r] = records[last];
        records.pop_back();
    }

    long Position(size_t i, uint16_t r) const
    {
        const std::vector<uint16_t> &order = m_order[i];
        return long(std::find(order.begin(), order.end(), r) - order.begin());
    }

    const std::vector<uint16_t> &Order(size_t i) const { return m_order[i]; }

    std::vector<Record> records;

private:
    std::vector<std::vector<WORD>> m_keys;
    std::vector<std::vector<uint16_t>> m_order;
};

// Reproducible draws that do not depend on the library's distributions.
class Draw {
public:
    explicit Draw(uint32_t seed) : m_rng(seed) {}
    uint32_t Below(uint32_t n) { return m_rng() % n; }

    Value Text()
    {
        static const char *const kWords[] = {"a", "ab", "abc", "b", "ba", "Zulu"};
        switch (Below(8)) {
        case 0: return std::nullopt;
        case 1:
        case 2: // equal in their first 16 bytes, different after
            return Str("PPPPPPPPPPPPPPPP" + std::string(1 + Below(3), char('x' + Below(3))));
        default: return Str(kWords[Below(6)]);
        }
    }
    Value UShort() { return Below(8) == 0 ? Value() : U16(uint16_t(Below(4) * 20000)); }
    Value Long()
    {
        static const int32_t kValues[] = {-2000000000, -1, 0, 1, 2000000000};
        return Below(8) == 0 ? Value() : U32(uint32_t(kValues[Below(5)]));
    }
    Value Payload() { return Str(std::string(1 + Below(8), char('a' + Below(26)))); }

    Value Field(WORD f)
    {
        switch (f) {
        case A: return Text();
        case B: return UShort();
        case C: return Long();
        default: return Payload();
        }
    }

private:
    std::mt19937 m_rng;
};

// A host-order record image: the length words, then each value padded.
Bytes HostImage(const Record &record)
{
    Bytes image;
    for (const Value &v : record) {
        uint16_t w = v ? uint16_t(v->size()) : 0;
        image.insert(image.end(), reinterpret_cast<uint8_t *>(&w), reinterpret_cast<uint8_t *>(&w) + 2);
    }
    for (const Value &v : record)
        if (v) {
            image.insert(image.end(), v->begin(), v->end());
            if (v->size() & 1)
                image.push_back(0);
        }
    return image;
}

struct SessionCase {
    uint32_t seed;
    size_t indexes;
};

class UpkeepSession : public ::testing::TestWithParam<SessionCase> {
protected:
    void SetUp() override
    {
        const SessionCase &c = GetParam();
        ASSERT_EQ(DMDBCreate(m_db.c_str(), kFields, FIELDS), 0);
        std::vector<std::vector<WORD>> keys;
        for (size_t i = 0; i < c.indexes; ++i) {
            const std::vector<WORD> &k = kIndexKeys[i];
            m_ndx.push_back(m_dir.file(std::string("i").append(std::to_string(i)).append(".ndx")));
            long r = k.size() == 1   ? DMCreateNDX(m_db.c_str(), m_ndx[i].c_str(), k[0])
                     : k.size() == 2 ? DMCreateNDX2(m_db.c_str(), m_ndx[i].c_str(), k[0], k[1])
                                     : DMCreateNDX3(m_db.c_str(), m_ndx[i].c_str(), k[0], k[1], k[2]);
            ASSERT_EQ(r, 0);
            keys.push_back(k);
        }
        m_model = std::make_unique<Model>(keys);
    }

    DMCS *Open()
    {
        std::vector<const char *> list;
        for (const std::string &n : m_ndx)
            list.push_back(n.c_str());
        return DMDBOpenWithNDXs(m_db.c_str(), list.data(), WORD(list.size()));
    }

    // Every loaded index against the model: its order, its position on the
    // current record (or none), and the master's record-to-position answers.
    void Check(DMCS *h, long current, size_t master, int step)
    {
        const WORD wRecords = DMGetRecordCount(h);
        ASSERT_EQ(wRecords, m_model->records.size()) << "step " << step;
        for (size_t i = 0; i < m_ndx.size(); ++i) {
            DMIndex *pIndex = h->DMIndexA[i];
            std::vector<uint16_t> order;
            for (WORD p = 0; p < wRecords; ++p)
                order.push_back(dm_EntryNth(dm_NDXEntry(pIndex, p)));
            ASSERT_EQ(order, m_model->Order(i)) << "index " << i << " after step " << step;
            long expected = current < 0 ? -1 : m_model->Position(i, uint16_t(current));
            ASSERT_EQ(pIndex->lIndexRecordPointer, expected) << "index " << i << " after step " << step;
        }
        // Every record's position, every fifth step: the slot map must have
        // followed every entry moved by the changes in between.
        if (step % 5 != 4)
            return;
        for (WORD r = 0; r < wRecords; ++r)
            ASSERT_EQ(DMGetNDXPosition(h, r), m_model->Position(master, r)) << "step " << step;
    }

    // Runs a random session; returns with the database closed.
    void Run(Draw &draw, int steps, bool reopen);

    TempFolder m_dir;
    std::string m_db = m_dir.file("u.dm");
    std::vector<std::string> m_ndx;
    std::unique_ptr<Model> m_model;
};

TEST_P(UpkeepSession, IndexOrderFollowsTheModelAfterEveryChange)
{
    Draw draw(GetParam().seed);
    Run(draw, 300, true);
}

// After a session the saved index files load as they were kept, and walk
// in the key order of freshly built indexes of the same database.
TEST_P(UpkeepSession, SavedIndexesWalkLikeFreshlyBuiltOnes)
{
    Draw draw(GetParam().seed + 1000);
    Run(draw, 200, false);
    if (HasFatalFailure())
        return;

    DMCS *h = Open();
    ASSERT_NE(h, nullptr) << DMGetLastError();
    Check(h, -1, 0, -1);
    std::vector<std::vector<std::vector<Cell>>> kept;
    for (size_t i = 0; i < m_ndx.size(); ++i) {
        ASSERT_EQ(DMSetMasterNDX(h, WORD(i)), 0);
        std::vector<std::vector<Cell>> keys;
        for (long r : WalkInKeyOrder(h)) {
            std::vector<Cell> key;
            for (WORD f : kIndexKeys[i])
                key.push_back(CellOf(f, m_model->records[r][f]));
            keys.push_back(key);
        }
        ASSERT_EQ(keys.size(), m_model->records.size());
        kept.push_back(keys);
    }
    ASSERT_EQ(DMDBClose(h), 0);

    for (size_t i = 0; i < m_ndx.size(); ++i) {
        ASSERT_EQ(DMDeleteNDX(m_ndx[i].c_str()), 0);
        const std::vector<WORD> &k = kIndexKeys[i];
        long r = k.size() == 1   ? DMCreateNDX(m_db.c_str(), m_ndx[i].c_str(), k[0])
                 : k.size() == 2 ? DMCreateNDX2(m_db.c_str(), m_ndx[i].c_str(), k[0], k[1])
                                 : DMCreateNDX3(m_db.c_str(), m_ndx[i].c_str(), k[0], k[1], k[2]);
        ASSERT_EQ(r, 0);
    }
    h = Open();
    ASSERT_NE(h, nullptr);
    for (size_t i = 0; i < m_ndx.size(); ++i) {
        ASSERT_EQ(DMSetMasterNDX(h, WORD(i)), 0);
        std::vector<long> walk = WalkInKeyOrder(h);
        ASSERT_EQ(walk.size(), kept[i].size());
        for (size_t p = 0; p < walk.size(); ++p)
            for (size_t f = 0; f < kIndexKeys[i].size(); ++f) {
                const Cell fresh = CellOf(kIndexKeys[i][f], m_model->records[walk[p]][kIndexKeys[i][f]]);
                ASSERT_EQ(CompareCells(fresh, kept[i][p][f]), 0) << "index " << i << " position " << p;
            }
    }
    ASSERT_EQ(DMDBClose(h), 0);
}

void UpkeepSession::Run(Draw &draw, int steps, bool reopen)
{
    Model &model = *m_model;
    DMCS *h = Open();
    ASSERT_NE(h, nullptr) << DMGetLastError();
    size_t master = 0;
    long current = -1; // the current record, which every position follows
    for (int step = 0; step < steps; ++step) {
        const size_t count = model.records.size();
        const uint32_t what = count == 0 ? 0 : draw.Below(20);
        if (what < 7 || count < 3) { // append
            Record record(FIELDS);
            for (WORD f = 0; f < FIELDS; ++f)
                record[f] = draw.Field(f);
            record[D] = draw.Payload(); // so that the record is stored
            ASSERT_EQ(AppendRecord(h, record), long(count)) << "step " << step;
            model.Append(record);
            current = -1;
        } else if (what < 16) { // write one field, or a whole image
            const uint16_t r = uint16_t(draw.Below(uint32_t(count)));
            ASSERT_EQ(DMSeek(h, r, DMSEEK_SET), r);
            Record record = model.records[r];
            std::vector<WORD> stored;
            long lResult;
            if (what < 14) {
                const WORD f = WORD(draw.Below(FIELDS));
                record[f] = draw.Field(f);
                // Writing the value a field holds stores nothing; emptying
                // an empty field is stored all the same.
                if (!record[f] || record[f] != model.records[r][f])
                    stored.push_back(f);
                const Bytes empty(1); // a length of 0 empties the field
                const Bytes &v = record[f] ? *record[f] : empty;
                lResult = DMWrite(h, f, v.data(), record[f] ? DWORD(v.size()) : 0);
            } else {
                for (WORD f = 0; f < FIELDS; ++f) {
                    if (draw.Below(2))
                        record[f] = draw.Field(f);
                    if (record[f] != model.records[r][f])
                        stored.push_back(f);
                }
                Bytes image = HostImage(record);
                lResult = DMWrite(h, DM_NO_FIELD, image.data(), DWORD(image.size()));
            }
            ASSERT_EQ(lResult, r) << "step " << step;
            model.Write(r, record, stored);
            current = r;
        } else if (what < 19) { // delete
            const uint16_t r = uint16_t(draw.Below(uint32_t(count)));
            ASSERT_EQ(DMSeek(h, r, DMSEEK_SET), r);
            ASSERT_EQ(DMDelete(h), 0) << "step " << step;
            model.Delete(r);
            current = -1;
        } else { // another master, or a save and a fresh load
            if (reopen && draw.Below(2)) {
                ASSERT_EQ(DMDBClose(h), 0);
                h = Open();
                ASSERT_NE(h, nullptr) << DMGetLastError();
                master = 0;
                current = -1;
            } else {
                master = draw.Below(uint32_t(m_ndx.size()));
                ASSERT_EQ(DMSetMasterNDX(h, WORD(master)), 0);
            }
        }
        Check(h, current, master, step);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    ASSERT_EQ(DMDBClose(h), 0);
    EXPECT_TRUE(CheckDMDatabase(m_db).empty()) << JoinViolations(CheckDMDatabase(m_db));
}

INSTANTIATE_TEST_SUITE_P(Seeds, UpkeepSession,
                         ::testing::Values(SessionCase{1, 1}, SessionCase{2, 2}, SessionCase{3, 3},
                                           SessionCase{4, 3}, SessionCase{5, 2}, SessionCase{6, 1}),
                         [](const ::testing::TestParamInfo<SessionCase> &info) {
                             return "seed" + std::to_string(info.param.seed) + "_indexes" +
                                    std::to_string(info.param.indexes);
                         });

class Upkeep : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DMDBCreate(m_db.c_str(), kFields, FIELDS), 0);
        DMCS *h = DMDBOpen(m_db.c_str());
        ASSERT_NE(h, nullptr);
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(AppendRecord(h, {Str(std::string(1, char('a' + i % 7))), U16(uint16_t(i % 3)), U32(i),
                                       Str("p")}),
                      i);
        ASSERT_EQ(DMDBClose(h), 0);
        ASSERT_EQ(DMCreateNDX2(m_db.c_str(), m_ndx.c_str(), A, B), 0);
    }

    TempFolder m_dir;
    std::string m_db = m_dir.file("u.dm");
    std::string m_ndx = m_dir.file("u.ndx");
};

TEST_F(Upkeep, NonKeyWritesLeaveTheRecordNumbersOfTheFile)
{
    const std::vector<uint16_t> before = NDXRecordNumbers(m_ndx);
    DMCS *h = DMDBOpenWithNDX(m_db.c_str(), m_ndx.c_str());
    ASSERT_NE(h, nullptr);
    for (long r : {0L, 7L, 29L, 13L}) {
        ASSERT_EQ(DMSeek(h, r, DMSEEK_SET), r);
        Bytes payload = Str("changed");
        ASSERT_EQ(DMWrite(h, D, payload.data(), DWORD(payload.size())), r);
        uint32_t c = 999;
        ASSERT_EQ(DMWrite(h, C, &c, 4), r);
    }
    EXPECT_EQ(h->DMIndexA[0]->fModified, 0);
    ASSERT_EQ(DMDBClose(h), 0);
    EXPECT_EQ(NDXRecordNumbers(m_ndx), before);
    h = DMDBOpenWithNDX(m_db.c_str(), m_ndx.c_str());
    ASSERT_NE(h, nullptr) << "the rewritten file must load: " << DMGetLastError();
    EXPECT_EQ(DMDBClose(h), 0);
}

TEST_F(Upkeep, AnIndexNothingChangedIsNotRewritten)
{
    struct stat before, after;
    ASSERT_EQ(stat(m_ndx.c_str(), &before), 0);
    DMCS *h = DMDBOpenWithNDX(m_db.c_str(), m_ndx.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WalkInKeyOrder(h).size(), 30u);
    ASSERT_EQ(DMDBClose(h), 0);
    ASSERT_EQ(stat(m_ndx.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(Upkeep, KeyWriteMovesTheEntryAndNextContinuesFromThere)
{
    DMCS *h = DMDBOpenWithNDX(m_db.c_str(), m_ndx.c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DMSeekWithNDX(h, 0, DMSEEK_SET), 0); // "a", 0
    Bytes z = Str("zz");
    ASSERT_EQ(DMWrite(h, A, z.data(), DWORD(z.size())), 0);
    EXPECT_EQ(DMGetNDXPosition(h, 0), 29);
    EXPECT_EQ(h->pMasterIndex->lIndexRecordPointer, 29);
    EXPECT_EQ(DMNextWithNDX(h), DMERR_END_OF_NDX);
    ASSERT_EQ(DMSeekWithNDX(h, 0, DMSEEK_SET), 21); // "a", 0 again: record 21
    ASSERT_EQ(DMWrite(h, A, z.data(), 0), 21);      // emptied: after every present key
    EXPECT_EQ(DMGetNDXPosition(h, 21), 29);
    EXPECT_EQ(DMPrevWithNDX(h), 0);
    ASSERT_EQ(DMDBClose(h), 0);
}

TEST_F(Upkeep, PositionsAreRightAfterARunOfChanges)
{
    DMCS *h = DMDBOpenWithNDX(m_db.c_str(), m_ndx.c_str());
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 40; ++i) // scattered keys: most land before the end
        ASSERT_EQ(AppendRecord(h, {Str(std::string(1, char('a' + (i * 5) % 9))), U16(uint16_t(i % 2))}), 30 + i);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(DMSeek(h, 3 * i, DMSEEK_SET), 3 * i);
        ASSERT_EQ(DMDelete(h), 0);
    }
    std::vector<long> walk = WalkInKeyOrder(h);
    ASSERT_EQ(walk.size(), 64u);
    for (size_t row = 0; row < walk.size(); ++row)
        EXPECT_EQ(DMGetNDXPosition(h, walk[row]), long(row)) << "record " << walk[row];
    ASSERT_EQ(DMDBClose(h), 0);
}

TEST_F(Upkeep, DeleteRemovesTheEntryAndRenumbersTheLast)
{
    DMCS *h = DMDBOpenWithNDX(m_db.c_str(), m_ndx.c_str());
    ASSERT_NE(h, nullptr);
    const long lastPosition = DMGetNDXPosition(h, 29);
    const long deletedPosition = DMGetNDXPosition(h, 4);
    ASSERT_EQ(DMSeek(h, 4, DMSEEK_SET), 4);
    ASSERT_EQ(DMDelete(h), 0);
    EXPECT_EQ(h->pMasterIndex->lIndexRecordPointer, -1);
    EXPECT_EQ(DMGetNDXPosition(h, 4), lastPosition - (lastPosition > deletedPosition ? 1 : 0));
    EXPECT_EQ(DMGetNDXPosition(h, 29), DMERR_BAD_PARAM);
    ASSERT_EQ(DMSeek(h, 28, DMSEEK_SET), 28); // the last record: no renumbering
    ASSERT_EQ(DMDelete(h), 0);
    std::vector<long> walk = WalkInKeyOrder(h);
    std::sort(walk.begin(), walk.end());
    std::vector<long> all(28);
    for (long r = 0; r < 28; ++r)
        all[r] = r;
    EXPECT_EQ(walk, all);
    ASSERT_EQ(DMDBClose(h), 0);

    h = DMDBOpenWithNDX(m_db.c_str(), m_ndx.c_str());
    ASSERT_NE(h, nullptr) << DMGetLastError();
    EXPECT_EQ(WalkInKeyOrder(h).size(), 28u);
    ASSERT_EQ(DMDBClose(h), 0);
}

// Every record's position is its row in a walk.
void ExpectPositionsAreWalkRows(DMCS *h)
{
    const std::vector<long> walk = WalkInKeyOrder(h);
    ASSERT_EQ(walk.size(), size_t(DMGetRecordCount(h)));
    for (size_t row = 0; row < walk.size(); ++row)
        EXPECT_EQ(DMGetNDXPosition(h, walk[row]), long(row)) << "record " << walk[row];
}

// A flush whose block or record block index cannot be written leaves the
// record pending and every index without it; the next flush stores it once.
TEST_F(Upkeep, AFailedFlushLeavesTheIndexesWithoutTheRecord)
{
    for (const char *failing : {".dat", ".dm"}) {
        SCOPED_TRACE(failing);
        DMCS *h = DMDBOpenWithNDX(m_db.c_str(), m_ndx.c_str());
        ASSERT_NE(h, nullptr);
        const long n = DMGetRecordCount(h);
        ASSERT_EQ(DMAppend(h), n);
        Bytes key = Str("b");
        ASSERT_EQ(DMWrite(h, A, key.data(), DWORD(key.size())), n);
        const bool dat = std::string(failing) == ".dat";
        const std::string path = dat ? m_dir.file("u.dat") : m_db;
        EXPECT_EQ(WithWritesFailing(dat ? h->fdDAT : h->fdDB, path, [&] { return DMFlush(h); }), DMERR_WRITE);
        EXPECT_EQ(DMGetRecordCount(h), n);
        EXPECT_EQ(WalkInKeyOrder(h).size(), size_t(n));

        ASSERT_EQ(DMAppend(h), n);
        ASSERT_EQ(DMWrite(h, A, key.data(), DWORD(key.size())), n);
        ASSERT_EQ(DMFlush(h), n + 1);
        ExpectPositionsAreWalkRows(h);
        ASSERT_EQ(DMDBClose(h), 0);
        h = DMDBOpenWithNDX(m_db.c_str(), m_ndx.c_str());
        ASSERT_NE(h, nullptr) << DMGetLastError();
        ExpectPositionsAreWalkRows(h);
        ASSERT_EQ(DMDBClose(h), 0);
        EXPECT_TRUE(CheckDMDatabase(m_db).empty()) << JoinViolations(CheckDMDatabase(m_db));
    }
}

TEST_F(Upkeep, PositionsAreRightInALongRunOfEqualKeys)
{
    DMCS *h = DMDBOpenWithNDX(m_db.c_str(), m_ndx.c_str());
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 100; ++i) // one key for all: a run longer than any lookup follows
        ASSERT_EQ(AppendRecord(h, {Str("same"), U16(7)}), 30 + i);
    for (long r : {40L, 5L, 100L, 31L}) {
        ASSERT_EQ(DMSeek(h, r, DMSEEK_SET), r);
        ASSERT_EQ(DMDelete(h), 0);
    }
    ExpectPositionsAreWalkRows(h);
    ASSERT_EQ(DMDBClose(h), 0);
}

TEST_F(Upkeep, AnIndexFileOutOfKeyOrderIsNotLoaded)
{
    // The file's record numbers reversed: each record once, but not in key
    // order, as the index of another table or other fields would be.
    Bytes file = ReadFileBytes(m_ndx);
    const size_t start = 36 + 2 * 2;
    for (size_t i = start, j = file.size() - 2; i < j; i += 2, j -= 2) {
        std::swap(file[i], file[j]);
        std::swap(file[i + 1], file[j + 1]);
    }
    WriteFileBytes(m_ndx, file);
    EXPECT_EQ(DMDBOpenWithNDX(m_db.c_str(), m_ndx.c_str()), nullptr);
    EXPECT_EQ(DMGetLastError(), DMERR_NDX_STALE);
    EXPECT_EQ(ReadFileBytes(m_ndx), file);
}

// Thousands of entries, more than one chunk holds: after appends, key
// writes and deletes spread over all of them, the kept index walks as a
// fresh build of the same database does, and every position is its row.
TEST(UpkeepAtScale, KeptIndexWalksAsAFreshBuild)
{
    TempFolder dir;
    const std::string db = dir.file("s.dm"), kept = dir.file("k.ndx"), fresh = dir.file("f.ndx");
    ASSERT_EQ(DMDBCreate(db.c_str(), kFields, FIELDS), 0);
    ASSERT_EQ(DMCreateNDX(db.c_str(), kept.c_str(), C), 0);
    DMCS *h = DMDBOpenWithNDX(db.c_str(), kept.c_str());
    ASSERT_NE(h, nullptr);
    std::mt19937 rng(11);
    uint32_t serial = 0;
    auto key = [&serial] { return U32(serial++ * 2654435761u); }; // never the same twice
    for (long r = 0; r < 3500; ++r)
        ASSERT_EQ(AppendRecord(h, {Str("x"), U16(0), key(), Str("p")}), r);
    for (int step = 0; step < 3000; ++step) {
        const long count = DMGetRecordCount(h);
        const long r = long(rng() % uint32_t(count));
        switch (rng() % 3) {
        case 0:
            ASSERT_EQ(DMSeek(h, r, DMSEEK_SET), r);
            ASSERT_EQ(DMDelete(h), 0);
            break;
        case 1: {
            ASSERT_EQ(DMSeek(h, r, DMSEEK_SET), r);
            const Bytes k = key();
            ASSERT_EQ(DMWrite(h, C, k.data(), 4), r);
            break;
        }
        default:
            ASSERT_EQ(AppendRecord(h, {Str("y"), U16(1), key(), Str("q")}), count);
        }
    }
    const std::vector<long> walk = WalkInKeyOrder(h);
    ASSERT_EQ(walk.size(), size_t(DMGetRecordCount(h)));
    for (size_t row = 0; row < walk.size(); ++row)
        ASSERT_EQ(DMGetNDXPosition(h, walk[row]), long(row)) << "record " << walk[row];
    ASSERT_EQ(DMDBClose(h), 0);

    ASSERT_EQ(DMCreateNDX(db.c_str(), fresh.c_str(), C), 0);
    h = DMDBOpenWithNDX(db.c_str(), fresh.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WalkInKeyOrder(h), walk);
    ASSERT_EQ(DMDBClose(h), 0);
}

} // namespace
