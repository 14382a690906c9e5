// The one exception the object model throws: what failed, in a sentence.
// Every member of every class may throw it (a missing store, an item gone
// from its folder, a value out of range, a file that cannot be written);
// nothing else leaves the model except std::bad_alloc. An item whose file
// is there but cannot be read is an UnreadableItem, so a caller can tell it
// from an item that is gone.
#ifndef OUTLOOK_MODEL_ERROR_H
#define OUTLOOK_MODEL_ERROR_H

#include <stdexcept>
#include <string>

namespace Outlook {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string &what) : std::runtime_error(what) {}
};

class UnreadableItem : public Error {
public:
    UnreadableItem(const std::string &what, int folder) : Error(what), m_folder(folder) {}
    // The default folder (DefaultFolder) whose file it is.
    int Folder() const { return m_folder; }

private:
    int m_folder;
};

// The store's files refused what a member had to write, move or remove (an
// item that could not be saved or deleted, no EntryID to be had): an Error
// too, for a caller that must tell the store's own failure from a value or
// an item it refused.
class StoreFailure : public Error {
public:
    using Error::Error;
};

} // namespace Outlook

#endif
