// One short use of a DM table, as every program of the suite makes it: the
// engine use starts, the table is opened (created from its schema when that
// is asked and the file is missing), with index files built afresh for this
// use or loaded as they are; the end of the use closes the table, deletes the
// index files built for it and ends the engine use, on every path: a failed
// open undoes what it did before it returns, and a session that is still open
// is closed by its destructor.
//
// Results: Open and Close return an enum that says which step failed; the
// engine's code of that step is kept for messages (FailedCode). The session
// owns its handle; the handle is valid from a successful Open to Close.
// Callers may run several sessions at once (at most eight open tables, the
// engine's limit). One thread only: the engine is not thread-safe.
#ifndef PIM_DATA_DMSESSION_H
#define PIM_DATA_DMSESSION_H

#include "dm/dm.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// An index file a table is opened with. With key fields (one to three, the
// first one the search key) it is temporary: a left-over file of that name
// is deleted, the index is built afresh before the open and deleted at the
// end of the use. Without key fields the file is loaded as it is and kept
// (lists that build their indexes once and only load them afterwards).
struct DMSessionIndex {
    std::filesystem::path file;
    std::vector<WORD> keyFields;
};

enum class DMOpenResult {
    Opened,
    CreateFailed,  // the table was missing and could not be created
    IndexFailed,   // a temporary index could not be deleted or built
    OpenFailed,    // the engine refused the open (missing, damaged or locked table, stale index)
};

enum class DMCloseResult {
    Closed,
    CloseFailed,      // the engine could not write the table or an index back
    IndexNotDeleted,  // a temporary index file is still there
};

class DMSession {
public:
    DMSession() = default;
    ~DMSession();
    DMSession(DMSession &&other) noexcept;
    DMSession &operator=(DMSession &&other) noexcept;
    DMSession(const DMSession &) = delete;
    DMSession &operator=(const DMSession &) = delete;

    // Opens table with indexes in the order given (the first is the master
    // index), closing first what the session held. schema, when not empty,
    // creates a missing table. On failure nothing stays open and no
    // temporary index file is left.
    DMOpenResult Open(const std::filesystem::path &table, const std::vector<DMSessionIndex> &indexes = {},
                      std::span<const DMField> schema = {});

    // Ends the use; nothing to do when nothing is open. The temporary index
    // files are deleted and the engine use ended whatever the close gave.
    DMCloseResult Close();

    bool IsOpen() const { return m_handle != nullptr; }
    DMCS *Handle() const { return m_handle; }
    // The engine's code of the step that failed last in Open or Close.
    long FailedCode() const { return m_failedCode; }

private:
    DMOpenResult Fail(DMOpenResult result, long code);
    bool DeleteTemporaryIndexes();

    DMCS *m_handle = nullptr;
    bool m_engineInUse = false;
    std::vector<std::filesystem::path> m_temporaryIndexes;
    long m_failedCode = DMERR_SUCCESS;
};

// Deletes an index file when there is one (the engine's builds never
// overwrite). True when no file of that name is left.
bool DeleteIndexFile(const std::filesystem::path &file);

// Builds the index on index.keyFields (one to three) of table into
// index.file, replacing a file left there. False when the old file cannot be
// deleted or the engine refuses the build (DMGetLastError says why); a
// failed build leaves no file.
bool BuildIndexAfresh(const std::filesystem::path &table, const DMSessionIndex &index);

// The text of a code page 936 field of the current record, read with a
// buffer of the field's length: it ends at its NUL, or after the bytes read
// when the field was filled without one. Nothing when the read fails.
std::optional<std::string> ReadCp936Field(DMCS *table, WORD field);
// The same text read into buffer, which a pass over many records keeps from
// one call to the next so that it allocates once: a view into buffer, valid
// until buffer changes.
std::optional<std::string_view> ReadCp936FieldInto(DMCS *table, WORD field, std::string &buffer);

// Writes text (up to its first NUL) into a text field with its NUL, cut on
// a character boundary to the field's length less one. False when the
// engine refuses the write.
bool WriteCp936Field(DMCS *table, WORD field, std::string_view text);

#endif
