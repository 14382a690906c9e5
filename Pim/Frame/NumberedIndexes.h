// A module table listed through numbered index files ("Ndx1.Ndx" ...) that
// live while the module is shown: the frame builds them on entry
// (ReSetNumberedIndexes), every later use loads them as they are, with one
// of them as master index, and the frame deletes them when it leaves.
//
// Another program (the sync program) may change the table while the module
// is shown; the engine then refuses the stale index files. An open that
// fails rebuilds them and tries once more, so the list and the editors
// follow the table without a reload. No Qt; user-interface thread only.
#ifndef PIM_FRAME_NUMBEREDINDEXES_H
#define PIM_FRAME_NUMBEREDINDEXES_H

#include "Pim/Data/DMSession.h"

#include <filesystem>
#include <initializer_list>
#include <span>
#include <vector>

struct NumberedIndexTable {
    std::filesystem::path table;
    std::span<const DMField> schema;     // creates a missing table
    std::vector<DMSessionIndex> indexes; // index n (from 0) is file Ndx<n+1>.Ndx, with its key fields
};

// The table file of folder with one numbered index per entry of keys, in
// that order.
NumberedIndexTable MakeNumberedIndexTable(const std::filesystem::path &folder, const std::string &tableName,
                                          std::span<const DMField> schema,
                                          std::initializer_list<std::vector<WORD>> keys);

// The folder (one level) and the table are made when missing, then every
// index file is built afresh. False when any step fails (DMGetLastError
// tells the engine's reason).
bool ReSetNumberedIndexes(const NumberedIndexTable &table);

// Deletes the index files that exist; false when one is left.
bool DeleteNumberedIndexes(const NumberedIndexTable &table);

// Opens the table in session with all its index files as they are and the
// given master index; an open that fails runs ReSetNumberedIndexes and tries
// once more. On failure nothing stays open.
DMOpenResult OpenWithNumberedIndexes(DMSession &session, const NumberedIndexTable &table, WORD master);

#endif
