// The four tables the library serves, one descriptor each.
#include "outlook/library/TableModule.h"

#include "outlook/library/ContactsModule.h"
#include "outlook/library/NotesModule.h"
#include "outlook/library/ScheduleModule.h"
#include "outlook/library/TasksModule.h"
#include "outlook/model/Item.h"
#include "outlook/model/Store.h"

namespace {

using enum IndexFileLeft;

// The contacts' rebuilt indexes: every operation builds Map.ndx, and
// ModifyTable.ndx on the field it searches by (PDAID to apply the
// handheld's changes and for the start scan, Modify to send and to clear);
// set-to-PC of kinds 1 and 2 and send-all delete both afterwards.
constexpr IndexFilesLeft kContactIndexes[TABLE_OPERATION_COUNT] = {
    /* OP_START_SCAN */ {OnPDAID, OnPDAID},
    /* OP_SEND_ALL */ {Deleted, Deleted},
    /* OP_SET_DELETED */ {Deleted, Deleted},
    /* OP_SET_EDITED */ {Deleted, Deleted},
    /* OP_SET_NEW */ {OnPDAID, OnPDAID},
    /* OP_GET_FROM_PC */ {OnPDAID, OnModify},
    /* OP_GET_OK */ {OnPDAID, OnModify},
};

// The tasks' rebuilt indexes: only the start scan leaves both, get-OK its
// ModifyTable.ndx on Modify; every other operation deletes what it built.
constexpr IndexFilesLeft kTaskIndexes[TABLE_OPERATION_COUNT] = {
    /* OP_START_SCAN */ {OnPDAID, OnPDAID},
    /* OP_SEND_ALL */ {Deleted, Deleted},
    /* OP_SET_DELETED */ {Deleted, Deleted},
    /* OP_SET_EDITED */ {Deleted, Deleted},
    /* OP_SET_NEW */ {Deleted, Deleted},
    /* OP_GET_FROM_PC */ {Deleted, Deleted},
    /* OP_GET_OK */ {Keep, OnModify},
};

const TableModule kModules[] = {
    {
        .table = 1,
        .outlookFolder = Outlook::olFolderNotes,
        .itemType = Outlook::olNoteItem,
        .itemClass = Outlook::olNote,
        .onlyItemsOfClass = false,
        .indexStyle = IndexStyle::Persistent,
        .indexFilesLeft = nullptr,
        .startScanMakesMap = true,
        .getFromPCMakesTables = true,
        .sendAllAlwaysWritesCounter = true,
        .deletionReissuesNew = true,
        .newRecordYieldsToChange = false,
        .alikeGoesBack = false,
        .conflict = ConflictWay::ReKey,
        .records = &NOTE_RECORDS,
    },
    {
        .table = 2,
        .outlookFolder = Outlook::olFolderCalendar,
        .itemType = Outlook::olAppointmentItem,
        .itemClass = Outlook::olAppointment,
        .onlyItemsOfClass = false,
        .indexStyle = IndexStyle::Persistent,
        .indexFilesLeft = nullptr,
        .startScanMakesMap = true,
        .getFromPCMakesTables = true,
        .sendAllAlwaysWritesCounter = true,
        .deletionReissuesNew = true,
        .newRecordYieldsToChange = false,
        .alikeGoesBack = false,
        .conflict = ConflictWay::ReKey,
        .records = &SCHEDULE_RECORDS,
    },
    {
        .table = 4,
        .outlookFolder = Outlook::olFolderTasks,
        .itemType = Outlook::olTaskItem,
        .itemClass = Outlook::olTask,
        .onlyItemsOfClass = false,
        .indexStyle = IndexStyle::Rebuilt,
        .indexFilesLeft = kTaskIndexes,
        .startScanMakesMap = false,
        .getFromPCMakesTables = true,
        .sendAllAlwaysWritesCounter = false,
        .deletionReissuesNew = true,
        .newRecordYieldsToChange = true,
        .alikeGoesBack = true,
        .conflict = ConflictWay::CopyTakesRecord,
        .records = &TASK_RECORDS,
    },
    {
        .table = 6,
        .outlookFolder = Outlook::olFolderContacts,
        .itemType = Outlook::olContactItem,
        .itemClass = Outlook::olContact,
        .onlyItemsOfClass = true,
        .indexStyle = IndexStyle::Rebuilt,
        .indexFilesLeft = kContactIndexes,
        .startScanMakesMap = false,
        .getFromPCMakesTables = false,
        .sendAllAlwaysWritesCounter = false,
        .deletionReissuesNew = false,
        .newRecordYieldsToChange = false,
        .alikeGoesBack = false,
        .conflict = ConflictWay::Copy,
        .records = &CONTACT_RECORDS,
    },
};

} // namespace

const TableModule *FindTableModule(uint16_t table)
{
    for (const TableModule &module : kModules)
        if (module.table == table)
            return &module;
    return nullptr;
}
