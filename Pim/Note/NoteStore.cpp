// The note editor's records.
#include "Pim/Note/NoteStore.h"

#include "Pim/Note/NoteTable.h"
#include "platform/assertion.h"

namespace {

// Notes are read, added and rewritten here, each call opening the table by id in a session of its
// own. Reading and rewriting go to a record by number through OpenAt, while adding hands OpenById
// to AppendLoggedRecord. Both kinds of change pass WriteNoteFields to a logging helper.
bool OpenById(DMSession &session, const std::filesystem::path &moduleFolder)
{
    return OpenNoteTable(session, moduleFolder, NOTE_BY_ID);
}

// The seek runs only on an opened table; a failed seek is reported through the check and gives
// false.
bool OpenAt(DMSession &session, const std::filesystem::path &moduleFolder, long record)
{
    return OpenById(session, moduleFolder) &&
           ZELKOR_CHECK_AS(DMSeek(session.Handle(), record, DMSEEK_SET) >= 0, "CHKAssert >= 0");
}

// Stops at the first failure: if the text can't be written, the category isn't tried.
bool WriteNoteFields(DMCS *table, const NoteRecord &note)
{
    return WriteCp936Field(table, NOTE_CONTENT, note.text) &&
           DMWrite(table, NOTE_GROUPID, &note.group, sizeof note.group) >= 0;
}

} // namespace

// Gives a whole note or none: failing to open, seek or read either field gives nullopt.
std::optional<NoteRecord> ReadNoteRecord(const std::filesystem::path &moduleFolder, long record)
{
    DMSession session;
    if (!OpenAt(session, moduleFolder, record))
        return std::nullopt;
    NoteRecord note;
    const std::optional<std::string> text = ReadCp936Field(session.Handle(), NOTE_CONTENT);
    DWORD length = sizeof note.group;
    if (!text || DMRead(session.Handle(), NOTE_GROUPID, &note.group, &length) < 0)
        return std::nullopt;
    note.text = *text;
    return note;
}

// The length is tested before the table is opened, so a text that is too long touches no file.
// Exactly NOTE_TEXT_MAX bytes are accepted.
long AppendNoteRecord(const std::filesystem::path &moduleFolder, const NoteRecord &note)
{
    if (note.text.size() > NOTE_TEXT_MAX)
        return -1;
    DMSession session;
    const long record = AppendLoggedRecord(
        session, [&moduleFolder](DMSession &opened) { return OpenById(opened, moduleFolder); }, moduleFolder,
        PIM_NOTE, NOTE_UNIQUEID, [&note](DMCS *notes) { return WriteNoteFields(notes, note); });
    // A failed close is reported, but the record number is still returned.
    if (record >= 0)
        ZELKOR_CHECK_AS(session.Close() == DMCloseResult::Closed, "CHKAssert >= 0");
    return record;
}

bool RewriteNoteRecord(const std::filesystem::path &moduleFolder, long record, const NoteRecord &stored,
                       const NoteRecord &note)
{
    // An unchanged note succeeds without opening the table or logging a change. This comes before
    // the length test, so it holds for a text of any length.
    if (note.group == stored.group && note.text == stored.text)
        return true;
    if (note.text.size() > NOTE_TEXT_MAX)
        return false;
    DMSession session;
    if (!OpenAt(session, moduleFolder, record))
        return false;
    // Any outcome other than Written counts as failure. It is fixed before the close, whose
    // failure is reported without changing the result.
    const bool written = RewriteLoggedRecord(session.Handle(), moduleFolder, NOTE_UNIQUEID, [&note](DMCS *notes) {
                             return WriteNoteFields(notes, note);
                         }) == LoggedChange::Written;
    ZELKOR_CHECK_AS(session.Close() == DMCloseResult::Closed, "CHKAssert >= 0");
    return written;
}
