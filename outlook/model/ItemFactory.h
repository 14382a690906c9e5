// The kinds of item: which class a file's content is, which C++ class
// holds it, where a new one goes. One table in ItemFactory.cpp.
#ifndef OUTLOOK_MODEL_ITEMFACTORY_H
#define OUTLOOK_MODEL_ITEMFACTORY_H

#include <memory>
#include <string>

namespace Outlook {

class Item;
class ItemDocument;
class StoreSession;

struct LoadedItem {
    std::shared_ptr<Item> item;   // null on failure
    bool gone = false;            // the file was not there (any more)
    std::string error;            // why it could not be read
};

// Reads folder/fileName of the store.
LoadedItem LoadItem(const std::shared_ptr<StoreSession> &session, int folderNumber, const std::string &fileName);

// An item of that class over the document (Copy, and the kinds' makers).
std::shared_ptr<Item> MakeItem(const std::shared_ptr<StoreSession> &session, long itemClass,
                               std::unique_ptr<ItemDocument> document, int folderNumber, std::string entryId);

// A new, unsaved item of a CreateItem type; throws Outlook::Error for a
// type the store does not make.
std::shared_ptr<Item> NewItem(const std::shared_ptr<StoreSession> &session, int itemType);

} // namespace Outlook

#endif
