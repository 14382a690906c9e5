/*
 * Keeps one table and its change log open across many calls and changes both through the engine's
 * current-record calls. OpenLog and OpenRecords must succeed first: the other methods work on the
 * handles they open, and OpenRecords also creates the FreshIDs that Rekey draws from. Searches
 * return a record number or a negative code, changes return Done or Failed. End packs when due,
 * then closes both files.
 */
#include "sync/TableTurn.h"

#include "Pim/Data/PIMSchema.h"
#include "platform/byteorder.h"

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A counter made here starts with this word after the id.
constexpr uint16_t kNewCounterWord = 0x0101;
// Bit 31 marks the ids made on the PC. A counter that cannot be trusted
// restarts from the highest such id of the table, or from this value alone
// when there is none.
constexpr uint32_t kPCIDBit = 0x80000000;

// The image as the engine stores it: the pad byte after an odd value is 0.
std::vector<uint8_t> StoredForm(const uint8_t *image, size_t length, WORD fields)
{
    std::vector<uint8_t> stored(image, image + length);
    size_t at = 2 * size_t(fields);
    for (WORD f = 0; f < fields; ++f) {
        const WORD value = GetBE16(image + 2 * f);
        // Example with two fields of lengths 3 and 2: the values start at 4, so the first fills 4
        // to 6 and its pad byte at 7 is cleared. The second then starts at 8 and, being even, has
        // no pad.
        if (value & 1)
            stored[at + value] = 0;
        at += (value + 1u) & ~1u;
    }
    return stored;
}

TurnFailure FailureOf(DMOpenResult result, TurnFailure whenNotIndex)
{
    return result == DMOpenResult::IndexFailed ? TurnFailure::Index : whenNotIndex;
}

} // namespace

long FindFirst(DMCS *table, const void *key, long keyLength)
{
    return DMSeekWithKey(table, 0, DMSEEK_SET, key, keyLength);
}

// --- FreshIDs ---

bool FreshIDs::CanIssue(uint64_t count)
{
    // The 64-bit count makes the sum 64 bits wide, so it cannot wrap: with a last id of 0xFFFFFFFE
    // one more id fits, two do not. A count of 0 succeeds without reading any file.
    return count == 0 || (Load() && m_counter.dwLastID + count <= 0xFFFFFFFFu);
}

uint32_t FreshIDs::Issue()
{
    if (!CanIssue(1))
        return 0;
    PIMIDCounter next{m_counter.dwLastID + 1, m_counter.wWord};
    // The file is written before m_counter moves on. If the write fails, no id has been handed out
    // and the next call tries the same number again.
    if (!WriteIDCounter(m_file, next))
        return 0;
    m_counter = next;
    return next.dwLastID;
}

bool FreshIDs::Load()
{
    if (m_loaded)
        return true;
    PIMIDCounter stored;
    const SettingsRead read = ReadIDCounter(m_file, stored);
    // The word of a readable counter is kept even when its id is rejected below; only the id is
    // then rebuilt from the table.
    m_counter.wWord = read == SettingsRead::Whole ? stored.wWord : kNewCounterWord;
    if (read == SettingsRead::Whole && CheckNextPCUniqueID(stored.dwLastID).result != NextIDResult::Damaged) {
        m_counter.dwLastID = stored.dwLastID;
    } else if (!HighestPCID(m_counter.dwLastID)) {
        // m_loaded stays false here, so the next call tries the whole load again.
        return false;
    }
    m_loaded = true;
    return true;
}

bool FreshIDs::HighestPCID(uint32_t &highest) const
{
    // Starting from the bare bit makes the first id 0x80000001 in a table without PC-made ids. The
    // scan moves the table's current record, and one unreadable record fails it, since a higher id
    // could be hidden there.
    highest = kPCIDBit;
    const WORD count = DMGetRecordCount(m_records);
    for (WORD r = 0; r < count; ++r) {
        uint32_t id = 0;
        DWORD length = sizeof id;
        if (DMSeek(m_records, r, DMSEEK_SET) < 0 || DMRead(m_records, 0, &id, &length) < 0)
            return false;
        if (length == sizeof id && (id & kPCIDBit))
            highest = std::max(highest, id);
    }
    return true;
}

// --- TableTurn ---

CallResult TableTurn::OpenLog()
{
    if (m_log.IsOpen())
        return CallResult::Done;
    const DMOpenResult opened = OpenModifyLogWithKinds(m_log, m_folder);
    if (opened == DMOpenResult::Opened)
        return CallResult::Done;
    m_failure = FailureOf(opened, TurnFailure::Log);
    return CallResult::Failed;
}

CallResult TableTurn::OpenRecords()
{
    if (m_records.IsOpen())
        return CallResult::Done;
    std::vector<DMSessionIndex> indexes = {{m_folder / m_files->pszIndex, {0}}};
    if (HasCategories()) {
        // The id index stays first in the list, which makes it the master; the category index only
        // follows it.
        indexes.push_back({m_folder / GROUP_NDX_NAME, {WORD(m_files->nGroupField)}});
    } else if (!DeleteIndexFile(m_folder / GROUP_NDX_NAME)) {
        m_failure = TurnFailure::Index;
        return CallResult::Failed;
    }
    const DMOpenResult opened =
        m_records.Open(m_folder / m_files->pszDatabase, indexes, {m_files->pSchema, m_files->wFieldCount});
    if (opened != DMOpenResult::Opened) {
        m_failure = FailureOf(opened, TurnFailure::Table);
        return CallResult::Failed;
    }
    // FreshIDs holds the raw table handle, so it is created only once the table is open, and End
    // drops it before closing the table.
    m_ids.emplace(m_records.Handle(), m_folder / ID_FILE_NAME);
    return CallResult::Done;
}

CallResult TableTurn::End()
{
    // Packing only gives space back: the acknowledged rows are gone either way.
    if (m_packDue && m_log.IsOpen())
        DMPack(m_log.Handle());
    m_packDue = false;
    m_ids.reset();
    // Both closes run before either result is looked at, so a failure on the table does not leave
    // the log open.
    const DMCloseResult records = m_records.Close();
    const DMCloseResult log = m_log.Close();
    return records == DMCloseResult::Closed && log == DMCloseResult::Closed ? CallResult::Done : CallResult::Failed;
}

long TableTurn::FindRow(uint32_t uid, uint32_t &type) const
{
    // Searches by UID, which works only while the UID index is the log's master; RowOfKind puts it
    // back for this reason.
    const long row = FindFirst(Log(), &uid, sizeof uid);
    if (!Found(row))
        return row;
    DWORD length = sizeof type;
    type = 0;
    const long read = DMRead(Log(), MODIFY_TYPE_FIELD, &type, &length);
    return read < 0 ? read : row;
}

long TableTurn::RowOfKind(uint32_t kind, long nth, uint32_t &uid) const
{
    // The kind index is master only for this search. It is switched back on a failed search or
    // read too, and a failure to switch back replaces the row found, because later UID searches
    // would run on the wrong index.
    if (DMSetMasterNDX(Log(), MODIFY_KIND_INDEX) < 0)
        return DMGetLastError();
    long row = DMSeekWithKey(Log(), nth, DMSEEK_SET, &kind, sizeof kind);
    if (Found(row)) {
        DWORD length = sizeof uid;
        uid = 0;
        const long read = DMRead(Log(), MODIFY_UID_FIELD, &uid, &length);
        if (read < 0)
            row = read;
    }
    const long master = DMSetMasterNDX(Log(), 0);
    return master < 0 ? master : row;
}

CallResult TableTurn::RemoveRow(long row)
{
    // DMDelete acts on the current record, so a failed seek must stop here or another row would
    // go.
    return DMSeek(Log(), row, DMSEEK_SET) >= 0 && DMDelete(Log()) >= 0 ? CallResult::Done : CallResult::Failed;
}

CallResult TableTurn::Rekey(long record, long row)
{
    // The id is used up from here on, even if a later write fails. When record is not a found one,
    // only the log row is rewritten.
    const uint32_t fresh = IDs().Issue();
    if (fresh == 0)
        return CallResult::Failed;
    if (Found(record) &&
        (DMSeek(Records(), record, DMSEEK_SET) < 0 || DMWrite(Records(), 0, &fresh, sizeof fresh) < 0))
        return CallResult::Failed;
    const uint32_t type = NEW_TABLE;
    if (DMSeek(Log(), row, DMSEEK_SET) < 0 || DMWrite(Log(), MODIFY_TYPE_FIELD, &type, sizeof type) < 0 ||
        DMWrite(Log(), MODIFY_UID_FIELD, &fresh, sizeof fresh) < 0)
        return CallResult::Failed;
    return CallResult::Done;
}

CallResult TableTurn::StoreImage(long record, const uint8_t *image, size_t length)
{
    DMCS *records = Records();
    if (Found(record))
        return DMSeek(records, record, DMSEEK_SET) >= 0 && _DMWrite_68k_Image(records, image, DWORD(length)) >= 0
                   ? CallResult::Done
                   : CallResult::Failed;
    if (DMAppend(records) < 0)
        return CallResult::Failed;
    if (_DMWrite_68k_Image(records, image, DWORD(length)) < 0 || DMFlush(records) < 0) {
        // The appended record is still the current one, so this removes it and nothing else. A
        // failed flush counts as a failed store as well.
        DMDelete(records);
        return CallResult::Failed;
    }
    return CallResult::Done;
}

bool TableTurn::HoldsImage(long record, const uint8_t *image, size_t length) const
{
    if (!Found(record) || DMSeek(Records(), record, DMSEEK_SET) < 0)
        return false;
    const long size = DMGetRecordSize(Records());
    // An image is one 2-byte length per field plus the padded values: with 3 fields and a record
    // size of 10, only an image of 16 bytes can match. The cheap test spares reading the record; a
    // failed read also answers false, as if the images differed.
    if (size < 0 || 2 * size_t(m_files->wFieldCount) + size_t(size) != length)
        return false;
    std::vector<uint8_t> stored(length);
    DWORD held = DWORD(length);
    return _DMRead_68k(Records(), DM_NO_FIELD, stored.data(), &held) >= 0 &&
           stored == StoredForm(image, length, m_files->wFieldCount);
}
