// The folders of one benchmark run, under a temporary folder removed at the
// end: for each store and size, the store in each state an operation starts
// from (made on first use, then kept), and a scratch folder for operations
// that change their files.
#ifndef BENCH_STORE_WORKSPACE_H
#define BENCH_STORE_WORKSPACE_H

#include "bench/address_store.h"

#include <cstddef>
#include <filesystem>
#include <memory>

// The engine as it chooses to write, the engine writing one pwritev after
// the other, SQLite with a transaction per batch, SQLite in autocommit. The
// two of each kind share their files.
enum class StoreKind { DM, DMWritesApart, SQLite, SQLiteAutocommit };

enum class StartState {
    Empty,    // no store yet
    Appended, // every record of the book, no index
    Indexed,  // and the name and id indexes
    Deleted,  // and a tenth of the records deleted
};

std::unique_ptr<AddressStore> MakeStore(StoreKind kind, const std::filesystem::path &folder);

class StoreWorkspace {
public:
    StoreWorkspace();
    ~StoreWorkspace();
    StoreWorkspace(const StoreWorkspace &) = delete;
    StoreWorkspace &operator=(const StoreWorkspace &) = delete;

    // The kept folder of the store in that state; only for work that
    // changes no file.
    std::filesystem::path Start(StoreKind kind, size_t records, StartState state);
    // The scratch folder, set to a copy of that state.
    std::filesystem::path FreshCopy(StoreKind kind, size_t records, StartState state);

private:
    std::filesystem::path Folder(StoreKind kind, size_t records, const char *name) const;

    std::filesystem::path m_root;
};

#endif
