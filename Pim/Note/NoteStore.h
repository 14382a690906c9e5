// The notes of a Note folder as the note editor reads and writes them, one
// record at a time by its record number, each change through
// Pim/Frame/LoggedRecord.h (logged first, ID.dat by the notes' id rule).
// Each call is one short use of the table. No Qt; user-interface thread
// only.
#ifndef PIM_NOTE_NOTESTORE_H
#define PIM_NOTE_NOTESTORE_H

#include "Pim/Frame/LoggedRecord.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct NoteRecord {
    std::string text;  // code page 936, LF line ends
    uint16_t group = 0;
};

// The note of record number record; nothing when the table or the record
// cannot be read (a record that cannot be reached is reported as the
// editor's assertion).
std::optional<NoteRecord> ReadNoteRecord(const std::filesystem::path &moduleFolder, long record);

// Adds note with a fresh id: its record number, or -1 with nothing stored
// (a text over NOTE_TEXT_MAX, or a refusal of AppendLoggedRecord).
long AppendNoteRecord(const std::filesystem::path &moduleFolder, const NoteRecord &note);

// Writes note over record, which held stored, unless it holds note already
// (then nothing is written or logged): true when the record holds note
// afterwards.
bool RewriteNoteRecord(const std::filesystem::path &moduleFolder, long record, const NoteRecord &stored,
                       const NoteRecord &note);

#endif
