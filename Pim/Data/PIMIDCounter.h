// ID.dat, the counter of record ids made on the PC for one module: six bytes,
// little-endian: the last id issued (u32), then a word (u16) that no reader
// uses. Ids made on the PC have bit 31 set; the handheld's have it clear.
#ifndef PIM_DATA_PIMIDCOUNTER_H
#define PIM_DATA_PIMIDCOUNTER_H

#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/SettingsFile.h"
#include "dm/dm.h"

#include <cstdint>
#include <filesystem>
#include <optional>

inline constexpr size_t ID_FILE_SIZE = 6;
inline constexpr uint32_t FIRST_PC_UNIQUEID = 0x80000001;
// A counter made afresh: no PC id issued yet, and the word it is given.
inline constexpr uint32_t FRESH_PC_COUNTER = 0x80000000;
inline constexpr uint16_t FRESH_COUNTER_WORD = 0x0101;

struct PIMIDCounter {
    uint32_t dwLastID;
    uint16_t wWord;
};

// Whole: the file holds the id (at least 4 bytes; wWord is 0 when the file
// stops before it). Short: it exists but holds fewer than 4 bytes, nothing
// usable. Missing, Failed: as they say; counter is then zero.
SettingsRead ReadIDCounter(const std::filesystem::path &path, PIMIDCounter &counter);

bool WriteIDCounter(const std::filesystem::path &path, const PIMIDCounter &counter);

// The id after lastID. Always has bit 31 set and is never 0: a last id
// without bit 31 (a damaged counter), 0x80000000 (the sync program's fresh
// counter) and 0xFFFFFFFF (all used) all lead to 0x80000001.
uint32_t NextPCUniqueID(uint32_t lastID);

// The id for a new record made on the PC. Reads the counter without writing
// it; when the file is missing or holds no id, creates it holding 0x80000001
// and returns that. When the file is there but cannot be read it is left
// alone and 0x80000001 is returned.
uint32_t ReadNextUniqueID(const std::filesystem::path &path);

// Why a checked read gave no id.
enum class NextIDResult {
    Issued,      // id is the next free one
    Unreadable,  // ID.dat is there but cannot be read, or is missing and cannot be made
    Damaged,     // ID.dat holds fewer than 4 bytes, or a last id without bit 31
    UsedUp,      // the last id issued is 0xFFFFFFFF: no id is left
};

struct NextUniqueID {
    NextIDResult result;
    uint32_t id;  // 0 unless Issued
};

// The id after lastID, checked: never one issued already.
NextUniqueID CheckNextPCUniqueID(uint32_t lastID);

// The checked form of ReadNextUniqueID, for callers that must refuse a new
// record rather than reuse an id. Issues the same id where that one gives a
// real one (a missing file is created holding 0x80000001, as there); every
// other file is left as it is and reported.
NextUniqueID ReadNextUniqueIDChecked(const std::filesystem::path &path);

// The counter a note or to-do editor writes back after a new record: the id
// issued, and the word ID.dat held (257 when there was no usable file).
struct TableUniqueID {
    NextIDResult result;  // Issued, UsedUp, or Unreadable when the table's ids could not be read
    PIMIDCounter counter; // zero unless Issued
};

// The id for a new record of an open table whose master index orders its
// records by the id in idField: one above the last id ID.dat holds and one
// above every id in the table, so a lost, restored or lagging counter never
// gives an id twice. A missing, short or unreadable ID.dat counts as
// 0x80000000, and so does a damaged one below it, so the id always has bit
// 31 set. Reads only; UsedUp when 0xFFFFFFFF is taken.
TableUniqueID NextIDAboveTable(const std::filesystem::path &idFile, DMCS *table, WORD idField);

// Stores id as the last one issued, with the word 0. False when nothing
// could be written.
bool WriteLastUniqueID(const std::filesystem::path &path, uint32_t id);

// The id after the one ID.dat holds, stored there at once with the word as
// read (0 from a file without it): a missing or short file, and a last id
// without bit 31, lead to 0x80000001. Nothing when ID.dat cannot be read or
// written, or its last id is 0xFFFFFFFF.
std::optional<uint32_t> AdvanceIDCounter(const std::filesystem::path &path);

// How the editor of a module issues the id of a new record. Each module
// has always done it its own way, and ID.dat's bytes show it.
enum class NewIDRule {
    // Notes and to-dos: one above ID.dat and above every id in the table
    // (NextIDAboveTable); ID.dat takes the id as soon as the change log has.
    AboveTable,
    // Addresses: ID.dat's id plus one, checked (ReadNextUniqueIDChecked);
    // ID.dat takes the id, with the word 0, once the record is stored.
    AfterStore,
    // Schedule: ID.dat moves on before the table is even opened
    // (AdvanceIDCounter), so an appointment refused later still uses its id.
    Advanced,
};

struct ModuleIDRule {
    PIMModule module;
    NewIDRule rule;
};

// The modules whose editors add records, with their rules.
inline constexpr ModuleIDRule kModuleIDRules[] = {
    {PIM_NOTE, NewIDRule::AboveTable},
    {PIM_SCHEDULE, NewIDRule::Advanced},
    {PIM_TODO, NewIDRule::AboveTable},
    {PIM_ADDRESS, NewIDRule::AfterStore},
};

// The rule of module; nothing for a module whose records come only from
// the handheld (expenses, e-mail).
std::optional<NewIDRule> NewIDRuleOf(PIMModule module);

#endif
