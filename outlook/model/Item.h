// An Outlook item: one file in a store folder, its base name the EntryID.
//
// Items come from Application::CreateItem (unsaved, EntryID empty),
// NameSpace::GetItemFromID, Items walks and event handlers, always as
// std::shared_ptr; the derived classes (ContactItem, NoteItem, TaskItem,
// AppointmentItem) add their properties, reached by std::dynamic_pointer_cast.
// An item of another class (mail 43, distribution list 69) has Class and
// EntryID only.
//
// Changes stay in memory until Save, which writes the whole file through a
// temporary file; a property whose value is set unchanged leaves the file's
// own spelling of it alone, and what the model does not know of a file is
// written back as it was read. Texts are code page 936 bytes. Every member
// may throw Outlook::Error; what the store's files refuse to Save or Delete
// is an Outlook::StoreFailure. One thread at a time per item.
#ifndef OUTLOOK_MODEL_ITEM_H
#define OUTLOOK_MODEL_ITEM_H

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace Outlook {

class ItemDocument;
class StoreSession;

// Class values.
enum ObjectClass {
    olAppointment = 26,
    olContact = 40,
    olMail = 43,
    olNote = 44,
    olTask = 48,
    olDistributionList = 69,
};

// CreateItem's types.
enum ItemType {
    olMailItem = 0,
    olAppointmentItem = 1,
    olContactItem = 2,
    olTaskItem = 3,
    olNoteItem = 5,
};

// Properties by name, for programs that take them from a command line.
enum class PropertyType { Text, Long, Date };
using PropertyValue = std::variant<std::string, long, double>;  // Text, Long, Date (an OLE date)
struct PropertyInfo {
    const char *name;
    PropertyType type;
};

class Item {
public:
    Item(std::shared_ptr<StoreSession> session, long itemClass, std::unique_ptr<ItemDocument> document,
         int folderNumber, std::string entryId);
    virtual ~Item();
    Item(const Item &) = delete;
    Item &operator=(const Item &) = delete;

    long Class() const { return m_class; }
    // Empty until the first Save; fixed after, also when Delete moves the
    // file to Deleted Items.
    const std::string &EntryID() const { return m_entryId; }
    // Writes the item's file (the first Save takes a new EntryID).
    virtual void Save();
    // Moves the file to Deleted Items under the same EntryID; in Deleted
    // Items removes it. An unsaved item only ends. After Delete the object
    // takes no Save, Delete or Copy.
    virtual void Delete();
    // An unsaved duplicate in the same folder, with the same content.
    virtual std::shared_ptr<Item> Copy() const;

    // The item's properties by name (none for an item of Class and EntryID only).
    virtual std::span<const PropertyInfo> Properties() const;
    // Throws for a name the item does not have, or a value of another type.
    PropertyValue GetProperty(std::string_view name) const;
    void SetProperty(std::string_view name, const PropertyValue &value);

protected:
    const std::shared_ptr<StoreSession> &Session() const { return m_session; }
    int FolderNumber() const { return m_folder; }
    // Throws once the item was deleted.
    void CheckNotDeleted() const;
    ItemDocument &Document() { return *m_document; }
    const ItemDocument &Document() const { return *m_document; }
    // Property access by index into Properties().
    virtual PropertyValue GetAt(size_t index) const;
    virtual void SetAt(size_t index, const PropertyValue &value);
    // Just before the file is written.
    virtual void BeforeSave() {}

private:
    size_t IndexOf(std::string_view name) const;

    std::shared_ptr<StoreSession> m_session;
    long m_class;
    std::unique_ptr<ItemDocument> m_document;
    int m_folder;
    std::string m_entryId;
    bool m_deleted = false;
};

} // namespace Outlook

#endif
