// The address book in SQLite with the settings a desktop store would take for
// speed: no syncing, the journal in memory, every statement prepared once and
// reused, and the changes of a batch in one transaction, or (autocommit)
// each change committed by itself.
#include "bench/address_store.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

namespace {

// Each operation opens its own connection to address.db, works through prepared statements and
// closes everything as the local objects go out of scope, so nothing is carried over between calls
// but the path and the transaction mode. An SQLite error becomes an exception; a batch left
// uncommitted by it is rolled back when the connection closes. Append has to come first because it
// creates the table, and the name index must exist before walking, searching or deleting. The
// column order here must match the AddressField values, which serve as column numbers.
const char *const kColumns = "id, name, company, email, address, note";

[[noreturn]] void Fail(sqlite3 *db, const std::string &what)
{
    throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

// Owns one prepared statement. Declare it after its Connection, so that it is finalized first:
// sqlite3_close refuses to close while statements remain.
class Statement {
public:
    Statement(sqlite3 *db, const std::string &sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_statement, nullptr) != SQLITE_OK)
            Fail(db, sql);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void BindText(int column, const std::string &text)
    {
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the string must stay
        // alive and unchanged until the statement has run.
        sqlite3_bind_text(m_statement, column, text.data(), int(text.size()), SQLITE_STATIC);
    }
    void BindInt(int column, int64_t value) { sqlite3_bind_int64(m_statement, column, value); }
    // True while a row comes.
    bool Step()
    {
        int result = sqlite3_step(m_statement);
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            Fail(m_db, "step");
        return result == SQLITE_ROW;
    }
    // Runs a statement that returns no row and makes it ready to run again.
    void Run()
    {
        Step();
        // SQLite rejects new bindings on a statement that has been stepped but not reset.
        sqlite3_reset(m_statement);
    }
    void Reset() { sqlite3_reset(m_statement); }
    sqlite3_stmt *get() const { return m_statement; }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

class Connection {
public:
    explicit Connection(const std::string &path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            Fail(m_db, "open " + path);
        // Both settings belong to the connection, not the file, so they are made again at every
        // open.
        Execute("PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY");
    }
    ~Connection() { sqlite3_close(m_db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void Execute(const std::string &sql)
    {
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail(m_db, sql);
    }
    sqlite3 *get() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

// Copies every column of the current row out, as a list would.
void ReadRow(sqlite3_stmt *statement)
{
    char buffer[NOTE_TEXT_MAX + 1];
    uint32_t id = uint32_t(sqlite3_column_int64(statement, FieldId));
    std::memcpy(buffer, &id, sizeof id);
    for (int column = FieldName; column < AddressFieldCount; ++column) {
        const unsigned char *text = sqlite3_column_text(statement, column);
        int length = sqlite3_column_bytes(statement, column);
        // Checked before the copy, since the buffer holds NOTE_TEXT_MAX + 1 bytes.
        if (size_t(length) > NOTE_TEXT_MAX)
            throw std::runtime_error("a text longer than any field");
        std::memcpy(buffer, text, size_t(length));
        // Keeps the compiler from dropping copies whose result is never used.
        benchmark::DoNotOptimize(buffer);
    }
}

size_t ReadRows(Statement &select)
{
    size_t rows = 0;
    for (; select.Step(); ++rows)
        ReadRow(select.get());
    return rows;
}

class SQLiteStore : public AddressStore {
public:
    SQLiteStore(const std::filesystem::path &folder, bool autocommit)
        : m_path((folder / "address.db").string()), m_autocommit(autocommit)
    {
    }

    void Append(const AddressBook &book) override
    {
        Connection db(m_path);
        // Fails if the table already exists, so a file takes one Append. The id is no primary key:
        // rows get a separate rowid, and equal ids are accepted.
        db.Execute("CREATE TABLE addr(id INTEGER NOT NULL, name TEXT, company TEXT, email TEXT, address TEXT, "
                   "note TEXT)");
        Begin(db);
        Statement insert(db.get(), std::string("INSERT INTO addr(") + kColumns + ") VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        for (const AddressRecord &record : book.records) {
            // Parameters count from 1 but fields from 0, so FieldId goes to ?1 and FieldName to
            // ?2.
            insert.BindInt(1 + FieldId, record.id);
            for (int field = FieldName; field < AddressFieldCount; ++field)
                insert.BindText(1 + field, record.text[field]);
            insert.Run();
        }
        Commit(db);
    }

    size_t ReadAll() override
    {
        Connection db(m_path);
        Statement select(db.get(), std::string("SELECT ") + kColumns + " FROM addr");
        return ReadRows(select);
    }

    void BuildIndex(AddressField field) override
    {
        Connection db(m_path);
        // Every field other than FieldName gets the id index.
        db.Execute(field == FieldName ? "CREATE INDEX addr_name ON addr(name)" : "CREATE INDEX addr_id ON addr(id)");
    }

    size_t WalkByName() override
    {
        Connection db(m_path);
        // INDEXED BY makes the prepare fail when addr_name is missing, rather than fall back to a
        // scan and sort.
        Statement select(db.get(), std::string("SELECT ") + kColumns + " FROM addr INDEXED BY addr_name ORDER BY name");
        return ReadRows(select);
    }

    size_t Search(const std::vector<std::string> &names) override
    {
        Connection db(m_path);
        // One read transaction, so that the file is locked and checked once
        // for the batch instead of at every statement.
        db.Execute("BEGIN");
        // The index entry already holds the rowid, so the table's own rows are not read.
        Statement select(db.get(), "SELECT rowid FROM addr INDEXED BY addr_name WHERE name = ?1");
        size_t found = 0;
        for (const std::string &name : names) {
            select.BindText(1, name);
            // Adds at most 1 per name, as only the first match is fetched: for two names, one
            // stored twice and one absent, the result is 1.
            found += select.Step();
            select.Reset();
        }
        db.Execute("COMMIT");
        return found;
    }

    void RewriteCompanies(const std::vector<std::string> &companies) override
    {
        Connection db(m_path);
        Begin(db);
        // The rows were inserted into an empty table: row i has rowid i + 1.
        Statement update(db.get(), "UPDATE addr SET company = ?1 WHERE rowid = ?2");
        for (size_t i = 0; i < companies.size(); ++i) {
            update.BindText(1, companies[i]);
            update.BindInt(2, int64_t(i + 1));
            update.Run();
            // An update that matches no row is no SQLite error, so the count is checked. One
            // company more than there are rows throws here; fewer leave the remaining rows
            // unchanged.
            if (sqlite3_changes(db.get()) != 1)
                throw std::runtime_error("a company for every record");
        }
        Commit(db);
    }

    void Delete(const std::vector<std::string> &names) override
    {
        Connection db(m_path);
        Begin(db);
        Statement erase(db.get(), "DELETE FROM addr INDEXED BY addr_name WHERE name = ?1");
        for (const std::string &name : names) {
            erase.BindText(1, name);
            erase.Run();
            // Exactly one row must go: an absent name, a name stored twice or one listed twice
            // throws. In a batch the earlier deletions are then undone; in autocommit they stay.
            if (sqlite3_changes(db.get()) != 1)
                throw std::runtime_error("no record named " + name);
        }
        Commit(db);
    }

    // VACUUM cannot run inside a transaction, hence no Begin. It may renumber the rowids, on which
    // RewriteCompanies depends.
    void Pack() override { Connection(m_path).Execute("VACUUM"); }

private:
    void Begin(Connection &db)
    {
        // With no BEGIN, SQLite commits each statement as it finishes.
        if (!m_autocommit)
            db.Execute("BEGIN");
    }
    void Commit(Connection &db)
    {
        if (!m_autocommit)
            db.Execute("COMMIT");
    }

    std::string m_path;
    bool m_autocommit;
};

} // namespace

// The folder must exist, since SQLite creates the file but not its directory. Both modes use the
// same file name and layout.
std::unique_ptr<AddressStore> MakeSQLiteStore(const std::filesystem::path &folder, bool autocommit)
{
    return std::make_unique<SQLiteStore>(folder, autocommit);
}
