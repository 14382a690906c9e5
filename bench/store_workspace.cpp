#include "bench/store_workspace.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

const char *const kStateNames[] = {"empty", "appended", "indexed", "deleted"};

// A folder replaced by a copy of another (or by an empty one).
void CopyFolder(const fs::path &from, const fs::path &to)
{
    fs::remove_all(to);
    if (from.empty())
        fs::create_directories(to);
    else
        fs::copy(from, to, fs::copy_options::recursive);
}

bool IsDM(StoreKind kind) { return kind == StoreKind::DM || kind == StoreKind::DMWritesApart; }

} // namespace

std::unique_ptr<AddressStore> MakeStore(StoreKind kind, const fs::path &folder)
{
    if (IsDM(kind))
        return MakeDMStore(folder, kind == StoreKind::DMWritesApart);
    return MakeSQLiteStore(folder, kind == StoreKind::SQLiteAutocommit);
}

StoreWorkspace::StoreWorkspace()
{
    std::string pattern = (fs::temp_directory_path() / "dm-vs-sqlite-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_root = pattern;
}

StoreWorkspace::~StoreWorkspace()
{
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

fs::path StoreWorkspace::Folder(StoreKind kind, size_t records, const char *name) const
{
    return m_root / ((IsDM(kind) ? "dm-" : "sqlite-") + std::to_string(records)) / name;
}

fs::path StoreWorkspace::Start(StoreKind kind, size_t records, StartState state)
{
    fs::path folder = Folder(kind, records, kStateNames[int(state)]);
    if (fs::exists(folder))
        return folder;
    const AddressBook &book = AddressBookOf(records);
    // Each state is the one before it with one more step; the folder gets
    // its name only when the step has succeeded.
    fs::path making = folder.string() + ".making";
    CopyFolder(state == StartState::Empty ? fs::path() : Start(kind, records, StartState(int(state) - 1)), making);
    // The states are built the same way for both stores of a kind.
    std::unique_ptr<AddressStore> store = MakeStore(IsDM(kind) ? StoreKind::DM : StoreKind::SQLite, making);
    if (state == StartState::Appended) {
        store->Append(book);
    } else if (state == StartState::Indexed) {
        store->BuildIndex(FieldName);
        store->BuildIndex(FieldId);
    } else if (state == StartState::Deleted) {
        store->Delete(book.deletedNames);
    }
    fs::rename(making, folder);
    return folder;
}

fs::path StoreWorkspace::FreshCopy(StoreKind kind, size_t records, StartState state)
{
    fs::path scratch = Folder(kind, records, "scratch");
    CopyFolder(state == StartState::Empty ? fs::path() : Start(kind, records, state), scratch);
    return scratch;
}
