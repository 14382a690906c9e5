/*
 * Reads and writes a module's last-issued id and works out the next one, by routes that differ in
 * when the file moves on. ReadNextUniqueID and its checked form write only to create a starting
 * counter, so the caller stores the id later; AdvanceIDCounter stores it before returning;
 * NextIDAboveTable leaves all writing to its caller. The plain form starts again from the first id
 * where the checked one reports a reason.
 */
#include "Pim/Data/PIMIDCounter.h"

#include "platform/byteorder.h"

#include <algorithm>

#include <vector>

SettingsRead ReadIDCounter(const std::filesystem::path &path, PIMIDCounter &counter)
{
    counter = PIMIDCounter{};
    std::vector<uint8_t> bytes;
    SettingsRead result = ReadSettingsFile(path, ID_FILE_SIZE, bytes);
    // Short is let through because a file of 4 or 5 bytes still holds a whole id and is then
    // reported as Whole.
    if (result != SettingsRead::Whole && result != SettingsRead::Short)
        return result;
    // Backup and restore writes the id alone, as 4 bytes.
    if (bytes.size() < 4)
        return SettingsRead::Short;
    counter.dwLastID = GetLE32(bytes.data());
    if (bytes.size() >= ID_FILE_SIZE)
        counter.wWord = GetLE16(bytes.data() + 4);
    return SettingsRead::Whole;
}

bool WriteIDCounter(const std::filesystem::path &path, const PIMIDCounter &counter)
{
    uint8_t bytes[ID_FILE_SIZE];
    PutLE32(bytes, counter.dwLastID);
    PutLE16(bytes + 4, counter.wWord);
    return ReplaceSettingsFile(path, bytes, sizeof bytes);
}

uint32_t NextPCUniqueID(uint32_t lastID)
{
    if (lastID < 0x80000000u || lastID == 0xFFFFFFFFu)
        return FIRST_PC_UNIQUEID;
    return lastID + 1;
}

uint32_t ReadNextUniqueID(const std::filesystem::path &path)
{
    PIMIDCounter counter;
    switch (ReadIDCounter(path, counter)) {
    case SettingsRead::Whole:
        return NextPCUniqueID(counter.dwLastID);
    case SettingsRead::Failed:
        return FIRST_PC_UNIQUEID;
    case SettingsRead::Missing:
    case SettingsRead::Short:
        break;
    }
    WriteIDCounter(path, PIMIDCounter{FIRST_PC_UNIQUEID, 0});
    return FIRST_PC_UNIQUEID;
}

NextUniqueID CheckNextPCUniqueID(uint32_t lastID)
{
    if (lastID < 0x80000000u)
        return {NextIDResult::Damaged, 0};
    if (lastID == 0xFFFFFFFFu)
        return {NextIDResult::UsedUp, 0};
    // Cannot wrap, as 0xFFFFFFFF was turned away above; 0x80000000 gives 0x80000001.
    return {NextIDResult::Issued, lastID + 1};
}

NextUniqueID ReadNextUniqueIDChecked(const std::filesystem::path &path)
{
    PIMIDCounter counter;
    switch (ReadIDCounter(path, counter)) {
    case SettingsRead::Whole:
        return CheckNextPCUniqueID(counter.dwLastID);
    case SettingsRead::Short:
        return {NextIDResult::Damaged, 0};
    case SettingsRead::Failed:
        return {NextIDResult::Unreadable, 0};
    case SettingsRead::Missing:
        break;
    }
    if (!WriteIDCounter(path, PIMIDCounter{FIRST_PC_UNIQUEID, 0}))
        return {NextIDResult::Unreadable, 0};
    // The new file already counts this id as issued, so another call gives 0x80000002 even if
    // nothing was stored in between.
    return {NextIDResult::Issued, FIRST_PC_UNIQUEID};
}

bool WriteLastUniqueID(const std::filesystem::path &path, uint32_t id)
{
    return WriteIDCounter(path, PIMIDCounter{id, 0});
}

std::optional<uint32_t> AdvanceIDCounter(const std::filesystem::path &path)
{
    PIMIDCounter counter;
    switch (ReadIDCounter(path, counter)) {
    case SettingsRead::Whole:
        // Caught here because NextPCUniqueID would go back to 0x80000001, an id already given out.
        if (counter.dwLastID == 0xFFFFFFFFu)
            return std::nullopt;
        break;
    case SettingsRead::Missing:
    case SettingsRead::Short:
        counter = PIMIDCounter{};
        break;
    case SettingsRead::Failed:
        return std::nullopt;
    }
    counter.dwLastID = NextPCUniqueID(counter.dwLastID);
    // The id is handed out only once it is stored; after a failed write the caller gets none.
    if (!WriteIDCounter(path, counter))
        return std::nullopt;
    return counter.dwLastID;
}

std::optional<NewIDRule> NewIDRuleOf(PIMModule module)
{
    for (const ModuleIDRule &entry : kModuleIDRules)
        if (entry.module == module)
            return entry.rule;
    return std::nullopt;
}

TableUniqueID NextIDAboveTable(const std::filesystem::path &idFile, DMCS *table, WORD idField)
{
    PIMIDCounter stored;
    if (ReadIDCounter(idFile, stored) != SettingsRead::Whole)
        stored = {FRESH_PC_COUNTER, FRESH_COUNTER_WORD};
    // The floor keeps bit 31 set even when the table holds only handheld ids.
    uint32_t last = std::max(stored.dwLastID, FRESH_PC_COUNTER);

    if (DMGetRecordCount(table) > 0) {
        uint32_t highest = 0;
        DWORD length = sizeof highest;
        // The last record in master index order has the highest id, so one read is enough; this
        // fails if another index is master.
        if (DMSeekWithNDX(table, 0, DMSEEK_END) < 0 || DMRead(table, idField, &highest, &length) < 0 ||
            length != sizeof highest)
            return {NextIDResult::Unreadable, {}};
        last = std::max(last, highest);
    }
    if (last == 0xFFFFFFFFu)
        return {NextIDResult::UsedUp, {}};
    // With 0x80000005 in the file and 0x80000009 in the table, the new id is 0x8000000A.
    return {NextIDResult::Issued, {last + 1, stored.wWord}};
}
