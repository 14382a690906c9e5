/*
 * Makes items of the right C++ type from the rows of kKinds. NewItem picks a row by CreateItem
 * type and starts from a new document. LoadItem reads a file, chooses the parser by extension and
 * the class by the parsed content, then hands both to MakeItem, which picks the row by class;
 * Item::Copy ends there too. An unknown class or type throws, while a file that cannot be read or
 * parsed is reported through LoadedItem.
 */
#include "outlook/model/ItemFactory.h"

#include "outlook/model/AppointmentItem.h"
#include "outlook/model/ContactItem.h"
#include "outlook/model/Error.h"
#include "outlook/model/ICalendar.h"
#include "outlook/model/NoteItem.h"
#include "outlook/model/Store.h"
#include "outlook/model/StoreSession.h"
#include "outlook/model/TaskItem.h"
#include "outlook/model/VCard.h"
#include "platform/readfile.h"

#include <cerrno>
#include <cstring>
#include <strings.h>

namespace Outlook {

namespace {

using Maker = std::shared_ptr<Item> (*)(const std::shared_ptr<StoreSession> &, long, std::unique_ptr<ItemDocument>,
                                        int, std::string);

// The class number is dropped because Kind's constructor takes none; the parameter stays so that
// each instance fits Maker.
template <class Kind>
std::shared_ptr<Item> Make(const std::shared_ptr<StoreSession> &session, long, std::unique_ptr<ItemDocument> document,
                           int folderNumber, std::string entryId)
{
    return std::make_shared<Kind>(session, std::move(document), folderNumber, std::move(entryId));
}

// Class and EntryID only.
std::shared_ptr<Item> MakePlain(const std::shared_ptr<StoreSession> &session, long itemClass,
                                std::unique_ptr<ItemDocument> document, int folderNumber, std::string entryId)
{
    return std::make_shared<Item>(session, itemClass, std::move(document), folderNumber, std::move(entryId));
}

std::unique_ptr<ItemDocument> NewCard()
{
    return VCardDocument::NewCard();
}

std::unique_ptr<ItemDocument> NewJournal()
{
    return ICalendarDocument::New(ICAL_VJOURNAL_COMPONENT);
}

std::unique_ptr<ItemDocument> NewTodo()
{
    return ICalendarDocument::New(ICAL_VTODO_COMPONENT);
}

struct ItemKind {
    long itemClass;
    int itemType;                               // of CreateItem; -1: none made here
    int folder;                                 // where a new one goes
    Maker make;
    // Null in the rows whose itemType is -1. NewItem calls it unchecked, so a row with a real type
    // needs a function here.
    std::unique_ptr<ItemDocument> (*newDocument)();
};

// Class and CreateItem type are separate numberings: a task is class 48 but type 3. The first
// matching row wins, so a class or a real type must not appear twice.
const ItemKind kKinds[] = {
    {olContact, olContactItem, olFolderContacts, Make<ContactItem>, NewCard},
    {olDistributionList, -1, olFolderContacts, MakePlain, nullptr},
    {olNote, olNoteItem, olFolderNotes, Make<NoteItem>, NewJournal},
    {olTask, olTaskItem, olFolderTasks, Make<TaskItem>, NewTodo},
    {olAppointment, olAppointmentItem, olFolderCalendar, Make<AppointmentItem>, AppointmentItem::NewDocument},
    {olMail, -1, olFolderDeletedItems, MakePlain, nullptr},
};

// A group of contacts as vCard 4.0 and the common 3.0 extension write it.
bool IsGroupCard(const VCardDocument &card)
{
    // Either property is enough, and the value is compared without regard to case, so "Group"
    // counts as well.
    for (const char *name : {"KIND", "X-ADDRESSBOOKSERVER-KIND"}) {
        size_t line = card.Find(name);
        if (line != std::string::npos && strcasecmp(card.Lines()[line].value.c_str(), "group") == 0)
            return true;
    }
    return false;
}

// The final olNote stands for VJOURNAL, the one other main component that Parse accepts.
long ClassOfComponent(icalcomponent_kind kind)
{
    return kind == ICAL_VEVENT_COMPONENT ? olAppointment : kind == ICAL_VTODO_COMPONENT ? olTask : olNote;
}

// Case matters here. The size test comes first because the subtraction would wrap for a name
// shorter than the extension; for "a.ics" the comparison starts at 5 - 4 = 1.
bool EndsWith(const std::string &name, const char *extension)
{
    const size_t length = std::strlen(extension);
    return name.size() >= length && name.compare(name.size() - length, length, extension) == 0;
}

} // namespace

std::shared_ptr<Item> MakeItem(const std::shared_ptr<StoreSession> &session, long itemClass,
                               std::unique_ptr<ItemDocument> document, int folderNumber, std::string entryId)
{
    for (const ItemKind &kind : kKinds)
        if (kind.itemClass == itemClass)
            return kind.make(session, itemClass, std::move(document), folderNumber, std::move(entryId));
    throw Error("The store holds no items of class " + std::to_string(itemClass) + ".");
}

std::shared_ptr<Item> NewItem(const std::shared_ptr<StoreSession> &session, int itemType)
{
    // The test for itemType >= 0 keeps a caller's -1 from matching the mail or distribution list
    // row and calling a null newDocument.
    for (const ItemKind &kind : kKinds)
        if (kind.itemType == itemType && itemType >= 0)
            return kind.make(session, kind.itemClass, kind.newDocument(), kind.folder, std::string());
    throw Error("CreateItem cannot make items of type " + std::to_string(itemType) + ".");
}

LoadedItem LoadItem(const std::shared_ptr<StoreSession> &session, int folderNumber, const std::string &fileName)
{
    LoadedItem loaded;
    std::string entryId;
    // Also fills entryId, which the item made at the end takes over. A name that is no item's is
    // reported as gone, without an error text.
    if (!IsItemFileName(folderNumber, fileName, &entryId)) {
        loaded.gone = true;
        return loaded;
    }
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(session->FolderPath(folderNumber) / fileName, bytes) != FileStart::Read) {
        // A file removed before it could be read counts as gone; another failure, such as missing
        // permission, leaves only the error text to tell of it.
        loaded.gone = errno == ENOENT;
        loaded.error = std::strerror(errno);
        return loaded;
    }
    const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    std::unique_ptr<ItemDocument> document;
    long itemClass = olMail;
    if (EndsWith(fileName, ".vcf")) {
        std::unique_ptr<VCardDocument> card = VCardDocument::Parse(text, loaded.error);
        itemClass = card && IsGroupCard(*card) ? olDistributionList : olContact;
        // Moving empties card, so the class has to be settled before this. After a failed parse
        // the class is olContact, but nothing uses it.
        document = std::move(card);
    } else if (EndsWith(fileName, ".ics")) {
        std::unique_ptr<ICalendarDocument> calendar = ICalendarDocument::Parse(text, loaded.error);
        if (calendar)
            itemClass = ClassOfComponent(calendar->MainKind());
        document = std::move(calendar);
    } else {
        document = std::make_unique<RawDocument>(std::string(text), ".eml");
    }
    // A null document means that parsing failed: no item is made, and loaded.error holds what the
    // parser reported.
    if (document)
        loaded.item = MakeItem(session, itemClass, std::move(document), folderNumber, std::move(entryId));
    return loaded;
}

} // namespace Outlook
