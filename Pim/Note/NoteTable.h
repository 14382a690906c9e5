// The notes table of a Note folder, as the frame and the editor open it:
// "Note.dm" with its three index files, "Ndx1.Ndx" (CONTENT, then GROUPID),
// "Ndx2.Ndx" (GROUPID, then CONTENT) and "Ndx3.Ndx" (UNIQUEID), always in
// that order, so each is the master index of its number from 0.
#ifndef PIM_NOTE_NOTETABLE_H
#define PIM_NOTE_NOTETABLE_H

#include "Pim/Frame/NumberedIndexes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

// Fields of NoteDMField.
enum NoteField : WORD { NOTE_UNIQUEID = 0, NOTE_CONTENT = 1, NOTE_GROUPID = 2 };

// Master indexes.
enum NoteOrder : WORD { NOTE_BY_CONTENT = 0, NOTE_BY_GROUP = 1, NOTE_BY_ID = 2 };

// Bytes of text a note holds, its NUL not counted.
inline constexpr std::size_t NOTE_TEXT_MAX = 4095;

NumberedIndexTable NoteTable(const std::filesystem::path &moduleFolder);

// Opens the notes table of moduleFolder in session with the given master
// index (OpenWithNumberedIndexes); a table that cannot be opened is
// reported as the assertion "iNoteH > 0".
bool OpenNoteTable(DMSession &session, const std::filesystem::path &moduleFolder, WORD master);

#endif
