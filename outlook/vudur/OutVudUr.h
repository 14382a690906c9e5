// The tracker of the add-in ZLKOLK. Hooked to Outlook, it hears the Items
// events of the default Notes, Contacts, Calendar, Tasks and Deleted Items
// folders and reports each item added, changed or moved to Deleted Items to
// SetTable (SetTableBinding.h), by the table in OutVudUr.cpp. It also
// watches the inspector opened last: when that shows an appointment whose
// ReminderMinutesBeforeStart differs, at a deactivation, from its value when
// the inspector opened, it reports the appointment as edited (again at each
// deactivation while the value differs), saved or not.
//
// The hooks last until UnhookOutlook, which also runs when the last
// explorer closes or the last inspector closes with no explorer open; it
// may run more than once. No exception leaves an event handler: a failing
// one drops its report with one line on standard error. The host's thread.
#ifndef OUTLOOK_VUDUR_OUTVUDUR_H
#define OUTLOOK_VUDUR_OUTVUDUR_H

#include "outlook/model/Events.h"
#include "outlook/model/Items.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Outlook {
class Application;
class Explorer;
class Explorers;
class Inspector;
class Inspectors;
class Item;
class NameSpace;
} // namespace Outlook

class OutVudUr {
public:
    // Throws Outlook::Error when the folders cannot be reached.
    void HookOutlook(const std::shared_ptr<Outlook::Application> &application);
    void UnhookOutlook();

private:
    struct WatchedFolder {
        int folder;
        std::shared_ptr<Outlook::Items> items;   // holds its events
    };

    void ReportItem(int folder, Outlook::ItemEvent event, const std::shared_ptr<Outlook::Item> &item);
    void NewInspector(const std::shared_ptr<Outlook::Inspector> &inspector);
    void InspectorDeactivate();
    void InspectorClose();
    void ExplorerClose();

    std::shared_ptr<Outlook::Application> objOutlook;
    std::shared_ptr<Outlook::NameSpace> objNS;
    std::shared_ptr<Outlook::Explorers> colExpl;
    std::shared_ptr<Outlook::Inspectors> colInsp;
    Outlook::Subscription colInspNewInspector;
    std::shared_ptr<Outlook::Explorer> objExpl;
    Outlook::Subscription objExplClose;
    std::shared_ptr<Outlook::Inspector> objInsp;
    Outlook::Subscription objInspDeactivate;
    Outlook::Subscription objInspClose;
    // Notes, Contacts, Calendar, Tasks, Deleted Items, in that order.
    std::vector<WatchedFolder> m_folders;

    std::shared_ptr<Outlook::Item> objApptItem;
    int32_t m_savedValue = 0;
    std::string m_savedEntryId;
    int m_tracking = 0;
};

#endif
