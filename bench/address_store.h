// One store of the address book, the same work for every store measured:
// each call is one whole use of the store, from opening its files in the
// store's folder to closing them. A failure throws std::runtime_error.
#ifndef BENCH_ADDRESS_STORE_H
#define BENCH_ADDRESS_STORE_H

#include "bench/address_book.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class AddressStore {
public:
    virtual ~AddressStore() = default;

    // Creates the store and adds every record of the book, one by one.
    virtual void Append(const AddressBook &book) = 0;
    // Reads every field of every record in storage order; the record count.
    virtual size_t ReadAll() = 0;
    // Builds the index of one field (FieldName or FieldId).
    virtual void BuildIndex(AddressField field) = 0;
    // Reads every field of every record in name order; the record count.
    virtual size_t WalkByName() = 0;
    // Looks each name up through the name index; the number found.
    virtual size_t Search(const std::vector<std::string> &names) = 0;
    // Gives record i (in storage order) company i.
    virtual void RewriteCompanies(const std::vector<std::string> &companies) = 0;
    // Finds each name through the name index and deletes its record, both
    // indexes kept up to date.
    virtual void Delete(const std::vector<std::string> &names) = 0;
    // Gives the space of deleted records back.
    virtual void Pack() = 0;
};

// The engine; writesApart: every database it opens writes with one pwritev
// after the other (ZELKOR_DM_NO_IO_URING), else as the engine chooses.
std::unique_ptr<AddressStore> MakeDMStore(const std::filesystem::path &folder, bool writesApart = false);
// SQLite; autocommit: each change is committed when its statement returns,
// as the engine keeps every change in the files when its call returns; else
// the changes of one call are committed together.
std::unique_ptr<AddressStore> MakeSQLiteStore(const std::filesystem::path &folder, bool autocommit = false);

#endif
