// The notes frame inside the desktop's window, for the notes tests: user
// bob's Note folder, notes put into Note.dm as another program would, what
// the table and the change log hold afterwards, and the person's presses.
#ifndef PIM_NOTE_TESTS_NOTEFIXTURE_H
#define PIM_NOTE_TESTS_NOTEFIXTURE_H

#include "Pim/Data/ModifyLog.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Frame/SlotComboBox.h"
#include "Pim/Main/tests/LorvaneFixture.h"
#include "Pim/Note/ModifyNote.h"
#include "Pim/Note/PIMNote.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct StoredNote {
    uint32_t id;
    std::string text;  // CONTENT up to its NUL
    uint16_t group;
    uint32_t contentLength = 0;  // bytes CONTENT holds, its NUL included (read back only)
};

class NoteFixture : public LorvaneFixture {
protected:
    NoteFixture();

    // bob's Note folder (not made here).
    std::filesystem::path NoteFolder() const;
    std::filesystem::path NoteFile(const std::string &name) const { return NoteFolder() / name; }

    // Adds notes to Note.dm (made when missing), as the sync program would.
    void StoreNotes(const std::vector<StoredNote> &notes);
    // The notes of Note.dm in storage order.
    std::vector<StoredNote> Notes() const;
    // Rows of Modify.dm in storage order; none when there is no file.
    std::vector<ModifyEntry> LogRows() const;
    void StoreLogRows(const std::vector<ModifyEntry> &rows);

    // The window on the notes module, and its frame.
    TNote &OpenNotes();
    TNote *frame = nullptr;

    // What the list shows: one "caption|category" per row.
    std::vector<std::string> Rows() const;
    std::vector<std::string> BoxEntries() const;
    // A mouse press on a row (-1: below the last row).
    void Press(int row);
    // A person's pick of the category box's entry at index.
    void Pick(int index);
    // Runs action and answers the note editor it opens with act.
    void WithEditor(QAction *action, std::function<void(TModifyNoteForm *)> act);
};

#endif
