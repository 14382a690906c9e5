// The notes table and its three index files.
#include "Pim/Note/NoteTable.h"

#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"
#include "platform/assertion.h"

NumberedIndexTable NoteTable(const std::filesystem::path &moduleFolder)
{
    // The place in this list is the index number, so it must keep the order of NoteOrder: with the
    // first two swapped, NOTE_BY_CONTENT (0) would walk the notes by category.
    return MakeNumberedIndexTable(moduleFolder, FindPIMModule(PIM_NOTE)->pszDatabase, NoteDMField,
                                  {{NOTE_CONTENT, NOTE_GROUPID}, {NOTE_GROUPID, NOTE_CONTENT}, {NOTE_UNIQUEID}});
}

bool OpenNoteTable(DMSession &session, const std::filesystem::path &moduleFolder, WORD master)
{
    return ZELKOR_CHECK_AS(OpenWithNumberedIndexes(session, NoteTable(moduleFolder), master) == DMOpenResult::Opened,
                           "iNoteH > 0");
}
