// Numbered index files of a module's list.
#include "Pim/Frame/NumberedIndexes.h"

#include "Pim/Data/PIMFiles.h"

#include <system_error>

namespace fs = std::filesystem;

// The entries follow the order of keys and are numbered from 1, so two key lists give Ndx1.Ndx at
// index 0 and Ndx2.Ndx at index 1. The schema is kept as a span, so the caller's field array must
// outlive the table.
NumberedIndexTable MakeNumberedIndexTable(const fs::path &folder, const std::string &tableName,
                                          std::span<const DMField> schema,
                                          std::initializer_list<std::vector<WORD>> keys)
{
    NumberedIndexTable table{folder / tableName, schema, {}};
    int n = 1;
    for (const std::vector<WORD> &fields : keys)
        table.indexes.push_back({folder / NumberedIndexName(n++), fields});
    return table;
}

bool ReSetNumberedIndexes(const NumberedIndexTable &table)
{
    std::error_code error;
    fs::create_directory(table.table.parent_path(), error);
    // Past this point every path reaches DMTerminate, so a failed start is the one exit that skips
    // it.
    if (DMInitial() != DMERR_SUCCESS)
        return false;
    bool built = fs::exists(table.table, error) ||
                 DMDBCreate(table.table.c_str(), table.schema.data(), WORD(table.schema.size())) >= 0;
    // After a failure the rest are skipped: when the second of three fails, the first stays built
    // and the third is not tried.
    for (const DMSessionIndex &index : table.indexes)
        built = built && BuildIndexAfresh(table.table, index);
    DMTerminate();
    return built;
}

bool DeleteNumberedIndexes(const NumberedIndexTable &table)
{
    bool allGone = true;
    // The call stands left of the &&, so a file that cannot be deleted does not keep the later
    // ones from being tried.
    for (const DMSessionIndex &index : table.indexes)
        allGone = DeleteIndexFile(index.file) && allGone;
    return allGone;
}

namespace {

DMOpenResult OpenOnce(DMSession &session, const NumberedIndexTable &table, WORD master)
{
    // Without key fields the session loads the files as they are and keeps them.
    std::vector<DMSessionIndex> files;
    for (const DMSessionIndex &index : table.indexes)
        files.push_back({index.file, {}});
    DMOpenResult result = session.Open(table.table, files);
    // Opened is reported only with the master index set, so a session that fails here is closed
    // again before the second try.
    if (result == DMOpenResult::Opened && DMSetMasterNDX(session.Handle(), master) < 0) {
        session.Close();
        result = DMOpenResult::OpenFailed;
    }
    return result;
}

} // namespace

DMOpenResult OpenWithNumberedIndexes(DMSession &session, const NumberedIndexTable &table, WORD master)
{
    DMOpenResult result = OpenOnce(session, table, master);
    if (result == DMOpenResult::Opened)
        return result;
    // When the rebuild fails, the caller gets the result of the first open.
    if (!ReSetNumberedIndexes(table))
        return result;
    return OpenOnce(session, table, master);
}
