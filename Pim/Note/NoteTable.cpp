// The notes table and its three index files.
#include "Pim/Note/NoteTable.h"

#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Data/PIMSchema.h"
#include "platform/assertion.h"

NumberedIndexTable NoteTable(const std::filesystem::path &moduleFolder)
{
    return MakeNumberedIndexTable(moduleFolder, FindPIMModule(PIM_NOTE)->pszDatabase, NoteDMField,
                                  {{NOTE_CONTENT, NOTE_GROUPID}, {NOTE_GROUPID, NOTE_CONTENT}, {NOTE_UNIQUEID}});
}

bool OpenNoteTable(DMSession &session, const std::filesystem::path &moduleFolder, WORD master)
{
    return ZELKOR_CHECK_AS(OpenWithNumberedIndexes(session, NoteTable(moduleFolder), master) == DMOpenResult::Opened,
                           "iNoteH > 0");
}

// Keys are the category id as a 2-byte number in host order.
long SeekNoteRow(DMCS *table, uint16_t category, long row)
{
    if (category == GROUP_ALL)
        return DMSeekWithNDX(table, row, DMSEEK_SET);
    return DMSeekWithKey(table, row, DMSEEK_SET, &category, sizeof category);
}

long CountNoteRows(DMCS *table, uint16_t category)
{
    if (category == GROUP_ALL)
        return DMGetRecordCount(table);
    return DMSearchCount(table, &category, sizeof category);
}

uint16_t ReadNoteGroup(DMCS *table)
{
    uint16_t group = 0;
    DWORD length = sizeof group;
    if (DMRead(table, NOTE_GROUPID, &group, &length) < 0)
        return 0;
    return group;
}
