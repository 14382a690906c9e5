/*
 * Subscribes to Outlook's folder, inspector and explorer events and turns them into SetTable
 * reports. HookOutlook stores the objects and subscriptions the handlers rely on; ReportItem
 * matches folder events against one table, while NewInspector records a starting value for
 * InspectorDeactivate to compare with. The close handlers may end in UnhookOutlook, which drops it
 * all again. The handlers capture this, so the tracker must outlive its subscriptions.
 */
#include "outlook/vudur/OutVudUr.h"

#include "outlook/model/Application.h"
#include "outlook/model/Explorers.h"
#include "outlook/model/Inspectors.h"
#include "outlook/model/Item.h"
#include "outlook/model/MAPIFolder.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/Store.h"
#include "outlook/vudur/SetTableBinding.h"

#include <cstdio>
#include <exception>
#include <variant>

namespace {

using Outlook::ItemEvent;

// What each Items event reports: an item of that class (0: of any class)
// gives SetTable(table, kind, its EntryID).
struct ItemReport {
    int folder;
    ItemEvent event;
    long itemClass;
    int32_t table;
    int32_t kind;
};

// Folder, event and class together match at most one row. Deleted Items receives every kind of
// item, so there the class picks the table: a task arriving gives (4, 1, its ID). Contacts takes
// olContact alone, and Deleted Items has no Change row, so an edit there reports nothing.
const ItemReport kItemReports[] = {
    {Outlook::olFolderNotes, ItemEvent::Add, 0, kNoteTable, kNewKind},
    {Outlook::olFolderNotes, ItemEvent::Change, 0, kNoteTable, kEditedKind},
    {Outlook::olFolderContacts, ItemEvent::Add, Outlook::olContact, kAddressTable, kNewKind},
    {Outlook::olFolderContacts, ItemEvent::Change, Outlook::olContact, kAddressTable, kEditedKind},
    {Outlook::olFolderCalendar, ItemEvent::Add, 0, kScheduleTable, kNewKind},
    {Outlook::olFolderCalendar, ItemEvent::Change, 0, kScheduleTable, kEditedKind},
    {Outlook::olFolderTasks, ItemEvent::Add, 0, kTodoTable, kNewKind},
    {Outlook::olFolderTasks, ItemEvent::Change, 0, kTodoTable, kEditedKind},
    {Outlook::olFolderDeletedItems, ItemEvent::Add, Outlook::olNote, kNoteTable, kDeletedKind},
    {Outlook::olFolderDeletedItems, ItemEvent::Add, Outlook::olContact, kAddressTable, kDeletedKind},
    {Outlook::olFolderDeletedItems, ItemEvent::Add, Outlook::olAppointment, kScheduleTable, kDeletedKind},
    {Outlook::olFolderDeletedItems, ItemEvent::Add, Outlook::olTask, kTodoTable, kDeletedKind},
};

// The folders hooked, in the order they are hooked and released.
const int kWatchedFolders[] = {Outlook::olFolderNotes, Outlook::olFolderContacts, Outlook::olFolderCalendar,
                               Outlook::olFolderTasks, Outlook::olFolderDeletedItems};

// The appointment property an open inspector is watched by.
const char kWatchedProperty[] = "ReminderMinutesBeforeStart";

// Throws when the property holds something other than a long; both callers catch that.
int32_t WatchedValue(const Outlook::Item &appointment)
{
    return int32_t(std::get<long>(appointment.GetProperty(kWatchedProperty)));
}

const char *EventName(ItemEvent event)
{
    return event == ItemEvent::Add ? "ItemAdd" : "ItemChange";
}

} // namespace

void OutVudUr::HookOutlook(const std::shared_ptr<Outlook::Application> &application)
{
    objOutlook = application;
    objNS = application->GetNamespace("MAPI");
    colExpl = application->Explorers();
    colInsp = application->Inspectors();
    colInspNewInspector =
        colInsp->OnNewInspector([this](const std::shared_ptr<Outlook::Inspector> &inspector) { NewInspector(inspector); });
    objExpl = application->ActiveExplorer();
    // Without an open explorer there is no close event to hear, and of the close handlers only
    // InspectorClose can then unhook.
    if (objExpl)
        objExplClose = objExpl->OnClose([this] { ExplorerClose(); });
    m_folders.clear();
    for (int folder : kWatchedFolders) {
        std::shared_ptr<Outlook::Items> items = objNS->GetDefaultFolder(folder)->Items();
        // The folder number is captured because the event brings only the item, and ReportItem
        // needs the folder to tell an addition from a deletion.
        items->OnItemAdd([this, folder](const std::shared_ptr<Outlook::Item> &item) { ReportItem(folder, ItemEvent::Add, item); });
        items->OnItemChange(
            [this, folder](const std::shared_ptr<Outlook::Item> &item) { ReportItem(folder, ItemEvent::Change, item); });
        m_folders.push_back({folder, std::move(items)});
    }
}

void OutVudUr::UnhookOutlook()
{
    for (WatchedFolder &folder : m_folders)
        folder.items.reset();
    m_folders.clear();
    objInspDeactivate.Reset();
    objInspClose.Reset();
    objInsp.reset();
    objExplClose.Reset();
    objExpl.reset();
    colInspNewInspector.Reset();
    colInsp.reset();
    colExpl.reset();
    objNS.reset();
    objOutlook.reset();
    objApptItem.reset();
}

void OutVudUr::ReportItem(int folder, Outlook::ItemEvent event, const std::shared_ptr<Outlook::Item> &item)
{
    // Declared outside the try so that the catch can name the item; it is still empty if EntryID
    // itself threw.
    std::string entryId;
    try {
        entryId = item->EntryID();
        for (const ItemReport &report : kItemReports)
            if (report.folder == folder && report.event == event &&
                (report.itemClass == 0 || report.itemClass == item->Class()))
                ReportToSetTable(report.table, report.kind, entryId);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ZLKOLK: the %s report of %s was dropped: %s\n", EventName(event), entryId.c_str(),
                     error.what());
    }
}

void OutVudUr::NewInspector(const std::shared_ptr<Outlook::Inspector> &inspector)
{
    // The previous inspector's events stop.
    objInsp = inspector;
    objInspDeactivate = inspector->OnDeactivate([this] { InspectorDeactivate(); });
    objInspClose = inspector->OnClose([this] { InspectorClose(); });
    // Cleared first and raised only once the entry ID is stored, so an early return or a throw in
    // between leaves the deactivations ignored.
    m_tracking = 0;
    std::shared_ptr<Outlook::Item> item = inspector->CurrentItem();
    if (!item || item->Class() != Outlook::olAppointment)
        return;
    objApptItem = item;
    try {
        m_savedValue = WatchedValue(*item);
    } catch (const std::exception &) {
        // As every step here: an error is passed over. Deactivate then
        // cannot read the value either and reports nothing.
    }
    m_savedEntryId = item->EntryID();
    m_tracking = 1;
}

void OutVudUr::InspectorDeactivate()
{
    if (m_tracking != 1)
        return;
    // The ID must still lead to a stored appointment, but the value compared is the open item's,
    // so unsaved edits count. Opened at 15 and now 30, it reports (2, 2, ID); m_savedValue stays
    // 15.
    try {
        std::shared_ptr<Outlook::Item> saved = objNS->GetItemFromID(m_savedEntryId);
        if (saved->Class() == Outlook::olAppointment && WatchedValue(*objApptItem) != m_savedValue)
            ReportToSetTable(kScheduleTable, kEditedKind, m_savedEntryId);
    } catch (const std::exception &) {
        // An appointment never saved, or gone: nothing to report.
    }
}

void OutVudUr::InspectorClose()
{
    // Outlook is closing its last window.
    if (objOutlook->Inspectors()->Count() < 2 && objOutlook->Explorers()->Count() == 0)
        UnhookOutlook();
}

void OutVudUr::ExplorerClose()
{
    if (objOutlook->Explorers()->Count() <= 1)
        UnhookOutlook();
}
