// Short uses of DM tables, and their code page 936 text fields.
#include "Pim/Data/DMSession.h"

#include "Pim/Data/GbkName.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

DMSession::~DMSession()
{
    Close();
}

// The handle and the engine-use flag are taken out of other, so its destructor finds no use to
// end; otherwise one DMInitial would be followed by two DMTerminate calls.
DMSession::DMSession(DMSession &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_engineInUse(std::exchange(other.m_engineInUse, false)),
      m_temporaryIndexes(std::move(other.m_temporaryIndexes)),
      m_failedCode(other.m_failedCode)
{
    other.m_temporaryIndexes.clear();
}

DMSession &DMSession::operator=(DMSession &&other) noexcept
{
    if (this != &other) {
        // Ends this session's own use first, or its handle and index files would be lost when the
        // members are overwritten.
        Close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_engineInUse = std::exchange(other.m_engineInUse, false);
        m_temporaryIndexes = std::move(other.m_temporaryIndexes);
        other.m_temporaryIndexes.clear();
        m_failedCode = other.m_failedCode;
    }
    return *this;
}

DMOpenResult DMSession::Open(const fs::path &table, const std::vector<DMSessionIndex> &indexes,
                             std::span<const DMField> schema)
{
    Close();
    m_failedCode = DMERR_SUCCESS;
    // Set before the first step that can fail, so that the Close in Fail ends the engine use.
    m_engineInUse = true;
    DMInitial();

    std::error_code error;
    if (!schema.empty() && !fs::exists(table, error)) {
        long created = DMDBCreate(table.c_str(), schema.data(), WORD(schema.size()));
        if (created < 0)
            return Fail(DMOpenResult::CreateFailed, created);
    }

    std::vector<const char *> files;
    for (const DMSessionIndex &index : indexes) {
        files.push_back(index.file.c_str());
        if (index.keyFields.empty())
            continue;
        // Checked before the delete, so that no old file is removed for an index that cannot be
        // built.
        if (index.keyFields.size() > DM_MAX_NDX_FIELD)
            return Fail(DMOpenResult::IndexFailed, DMERR_BAD_PARAM);
        // Comes before the file joins the temporary ones: when an old file cannot be deleted,
        // Close does not try it again.
        if (!DeleteIndexFile(index.file))
            return Fail(DMOpenResult::IndexFailed, DMGetLastError());
        // Counted before the build, so that whatever a failed build left goes too.
        m_temporaryIndexes.push_back(index.file);
        if (!BuildIndexAfresh(table, index))
            return Fail(DMOpenResult::IndexFailed, DMGetLastError());
    }

    m_handle = files.empty() ? DMDBOpen(table.c_str())
                             : DMDBOpenWithNDXs(table.c_str(), files.data(), WORD(files.size()));
    if (!m_handle)
        return Fail(DMOpenResult::OpenFailed, DMGetLastError());
    return DMOpenResult::Opened;
}

DMOpenResult DMSession::Fail(DMOpenResult result, long code)
{
    // Close may store a code of its own, so the code of the failed step is set after it. Callers
    // pass that code as a value, read before the engine calls of the cleanup can replace it.
    Close();
    m_failedCode = code;
    return result;
}

DMCloseResult DMSession::Close()
{
    if (!m_engineInUse)
        return DMCloseResult::Closed;
    DMCloseResult result = DMCloseResult::Closed;
    if (m_handle) {
        long closed = DMDBClose(std::exchange(m_handle, nullptr));
        if (closed < 0) {
            result = DMCloseResult::CloseFailed;
            m_failedCode = closed;
        }
    }
    // The delete stands first in the condition, so it runs even after a failed close; the second
    // half keeps the code of that close from being replaced by the code of a failed delete.
    if (!DeleteTemporaryIndexes() && result == DMCloseResult::Closed) {
        result = DMCloseResult::IndexNotDeleted;
        m_failedCode = DMGetLastError();
    }
    DMTerminate();
    m_engineInUse = false;
    return result;
}

bool DMSession::DeleteTemporaryIndexes()
{
    // In the loop the delete stands before allGone, so that one failure does not skip the files
    // after it.
    bool allGone = true;
    for (const fs::path &file : m_temporaryIndexes)
        allGone = DeleteIndexFile(file) && allGone;
    m_temporaryIndexes.clear();
    return allGone;
}

bool DeleteIndexFile(const fs::path &file)
{
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as a file
    // to delete.
    if (fs::symlink_status(file, error).type() == fs::file_type::not_found)
        return true;
    return DMDeleteNDX(file.c_str()) >= 0;
}

bool BuildIndexAfresh(const fs::path &table, const DMSessionIndex &index)
{
    if (!DeleteIndexFile(index.file))
        return false;
    const std::vector<WORD> &keys = index.keyFields;
    switch (keys.size()) {
    case 1:
        return DMCreateNDX(table.c_str(), index.file.c_str(), keys[0]) >= 0;
    case 2:
        return DMCreateNDX2(table.c_str(), index.file.c_str(), keys[0], keys[1]) >= 0;
    case 3:
        return DMCreateNDX3(table.c_str(), index.file.c_str(), keys[0], keys[1], keys[2]) >= 0;
    default:
        return false;
    }
}

std::optional<std::string_view> ReadCp936FieldInto(DMCS *table, WORD field, std::string &buffer)
{
    const WORD size = DMGetFieldLength(table, field);
    if (size == 0)
        return std::nullopt;
    // The buffer grows but does not shrink, so after a longer field it can exceed this one. The
    // text is therefore bounded by the length read and the field's size, not by buffer.size().
    if (buffer.size() < size)
        buffer.resize(size);
    DWORD length = size;
    if (DMRead(table, field, buffer.data(), &length) < 0)
        return std::nullopt;
    return FieldText(buffer.data(), std::min<DWORD>(length, size));
}

std::optional<std::string> ReadCp936Field(DMCS *table, WORD field)
{
    std::string buffer;
    const std::optional<std::string_view> text = ReadCp936FieldInto(table, field, buffer);
    if (!text)
        return std::nullopt;
    return std::string(*text);
}

bool WriteCp936Field(DMCS *table, WORD field, std::string_view text)
{
    const WORD size = DMGetFieldLength(table, field);
    if (size == 0)
        return false;
    text = text.substr(0, text.find('\0'));
    // One byte is kept for the NUL: a field of 121 bytes takes 120 bytes of text, or 119 when the
    // 120th would be the first half of a character.
    const std::string stored(text.substr(0, Cp936FitLength(text, size - 1u)));
    return DMWrite(table, field, stored.c_str(), DWORD(stored.size() + 1)) >= 0;
}
