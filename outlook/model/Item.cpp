/*
 * Carries an item from creation to deletion over its parsed document: Save turns the document into
 * bytes and replaces the file, Delete moves or unlinks that file, and Copy clones the document
 * into a new item. An empty m_entryId marks an item without a file, and m_deleted bars all three
 * once Delete has succeeded. Access by name finds the index and checks the type here, then goes to
 * the virtual GetAt or SetAt.
 */
#include "outlook/model/Item.h"

#include "outlook/model/Error.h"
#include "outlook/model/ItemDocument.h"
#include "outlook/model/ItemFactory.h"
#include "outlook/model/Store.h"
#include "outlook/model/StoreSession.h"
#include "platform/replacefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Outlook {

namespace {

const char *TypeName(PropertyType type)
{
    switch (type) {
    case PropertyType::Text:
        return "a text";
    case PropertyType::Long:
        return "a number";
    case PropertyType::Date:
        return "a date";
    }
    return "a value";
}

// Matches the variant's alternative exactly, without conversion: a long offered for a Date
// property is refused, although a double could hold it.
bool Holds(const PropertyValue &value, PropertyType type)
{
    switch (type) {
    case PropertyType::Text:
        return std::holds_alternative<std::string>(value);
    case PropertyType::Long:
        return std::holds_alternative<long>(value);
    case PropertyType::Date:
        return std::holds_alternative<double>(value);
    }
    return false;
}

} // namespace

Item::Item(std::shared_ptr<StoreSession> session, long itemClass, std::unique_ptr<ItemDocument> document,
           int folderNumber, std::string entryId)
    : m_session(std::move(session)), m_class(itemClass), m_document(std::move(document)), m_folder(folderNumber),
      m_entryId(std::move(entryId))
{
}

Item::~Item() = default;

void Item::CheckNotDeleted() const
{
    if (m_deleted)
        throw Error("The item " + m_entryId + " has been deleted.");
}

void Item::Save()
{
    CheckNotDeleted();
    BeforeSave();
    // A local copy, because m_entryId may change only after the file is written: a first Save that
    // fails leaves the item unsaved.
    std::string entryId = m_entryId;
    if (entryId.empty()) {
        try {
            entryId = m_session->NewEntryID();
        } catch (const Error &error) {
            throw StoreFailure(error.what());
        }
    }
    // Must come before Serialize, since it may add a UID to the content; a new item's EntryID is
    // offered for that.
    m_document->PrepareForSave(entryId);
    const std::string bytes = m_document->Serialize();
    const std::filesystem::path file = m_session->FolderPath(m_folder) / (entryId + m_document->Extension());
    if (!ReplaceFileContents(file, bytes.data(), bytes.size()))
        throw StoreFailure("Cannot save " + file.string() + ": " + std::strerror(errno) + ".");
    m_entryId = entryId;
}

void Item::Delete()
{
    CheckNotDeleted();
    if (!m_entryId.empty()) {
        const std::string name = m_entryId + m_document->Extension();
        const std::filesystem::path from = m_session->FolderPath(m_folder) / name;
        bool done;
        if (m_folder == olFolderDeletedItems) {
            done = unlink(from.c_str()) == 0;
        } else {
            // Never over another file of that name in Deleted Items.
            const std::filesystem::path to = m_session->FolderPath(olFolderDeletedItems) / name;
            // The kernel checks for the target and moves the file in one step, so no file can slip
            // in between; a taken name gives EEXIST.
            done = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
        }
        if (!done && errno == ENOENT)
            throw Error("The item " + m_entryId + " no longer exists.");
        if (!done && errno == EEXIST)
            throw Error("Deleted Items already holds an item " + m_entryId + ".");
        if (!done)
            throw StoreFailure("Cannot delete " + from.string() + ": " + std::strerror(errno) + ".");
    }
    // Reached without any file work for an item never saved. A throw above skips it, so a failed
    // Delete can be tried again.
    m_deleted = true;
}

std::shared_ptr<Item> Item::Copy() const
{
    CheckNotDeleted();
    std::unique_ptr<ItemDocument> copy = m_document->Clone();
    // Otherwise the copy would share the original's UID. The empty EntryID below makes its first
    // Save take a new one.
    copy->ForgetIdentity();
    return MakeItem(m_session, m_class, std::move(copy), m_folder, std::string());
}

std::span<const PropertyInfo> Item::Properties() const
{
    return {};
}

size_t Item::IndexOf(std::string_view name) const
{
    std::span<const PropertyInfo> properties = Properties();
    for (size_t i = 0; i < properties.size(); ++i)
        if (name == properties[i].name)
            return i;
    throw Error("An item of class " + std::to_string(m_class) + " has no property " + std::string(name) + ".");
}

PropertyValue Item::GetProperty(std::string_view name) const
{
    return GetAt(IndexOf(name));
}

void Item::SetProperty(std::string_view name, const PropertyValue &value)
{
    const size_t index = IndexOf(name);
    const PropertyInfo &property = Properties()[index];
    if (!Holds(value, property.type))
        throw Error(std::string(property.name) + " takes " + TypeName(property.type) + ".");
    SetAt(index, value);
}

// With the empty Properties of this class, IndexOf throws first; this is reached only when a
// derived class lists properties without overriding the accessor.
PropertyValue Item::GetAt(size_t) const
{
    throw Error("An item of class " + std::to_string(m_class) + " has no properties.");
}

void Item::SetAt(size_t, const PropertyValue &)
{
    throw Error("An item of class " + std::to_string(m_class) + " has no properties.");
}

} // namespace Outlook
