// The address book in the DM engine, used as the desktop uses it: a record is
// appended, its fields written and flushed one at a time; records are read by
// seek and read; indexes are temporaries built from the files and loaded at
// open; a name is found with DMSearchFirst on the master index.
#include "bench/address_store.h"

#include "Pim/Data/DMSession.h"
#include "dm/dm.h"

#include <cstdlib>
#include <span>
#include <stdexcept>

namespace {

// Field order follows AddressField.
const DMField kFields[AddressFieldCount] = {
    {"UNIQUEID", DM_FIELD_TYPE_ULONG, 4},
    {"NAME", DM_FIELD_TYPE_CHAR, NAME_TEXT_MAX + 1},
    {"COMPANY", DM_FIELD_TYPE_CHAR, COMPANY_TEXT_MAX + 1},
    {"EMAIL", DM_FIELD_TYPE_CHAR, EMAIL_TEXT_MAX + 1},
    {"ADDRESS", DM_FIELD_TYPE_CHAR, ADDRESS_TEXT_MAX + 1},
    {"NOTE", DM_FIELD_TYPE_CHAR, NOTE_TEXT_MAX + 1},
};

long Check(long lResult, const char *pszCall)
{
    if (lResult < 0)
        throw std::runtime_error(std::string(pszCall) + " failed with " + std::to_string(lResult));
    return lResult;
}

// The engine reads ZELKOR_DM_NO_IO_URING when it opens a database.
const char *const kWritesApart = "ZELKOR_DM_NO_IO_URING";

// One use of the table with the indexes given, ended whatever happens;
// writesApart makes its writes go one pwritev after the other.
DMSession Open(const std::filesystem::path &dm, bool writesApart, const std::vector<DMSessionIndex> &indexes = {},
               std::span<const DMField> schema = {})
{
    if (writesApart)
        setenv(kWritesApart, "1", 1);
    DMSession session;
    const DMOpenResult result = session.Open(dm, indexes, schema);
    if (writesApart)
        unsetenv(kWritesApart);
    if (result != DMOpenResult::Opened)
        throw std::runtime_error("open failed with " + std::to_string(session.FailedCode()));
    return session;
}

void Close(DMSession &session)
{
    if (session.Close() != DMCloseResult::Closed)
        throw std::runtime_error("close failed with " + std::to_string(session.FailedCode()));
}

// Text is stored with its NUL, as the desktop stores it, so that a search
// with the NUL matches only the whole text.
void WriteText(DMCS *pDMCS, WORD wField, const std::string &text)
{
    if (!WriteCp936Field(pDMCS, wField, text))
        throw std::runtime_error("DMWrite failed with " + std::to_string(DMGetLastError()));
}

// Copies every field of the current record out, as a list would.
void ReadRecord(DMCS *pDMCS)
{
    char buffer[NOTE_TEXT_MAX + 1];
    for (WORD wField = 0; wField < AddressFieldCount; ++wField) {
        DWORD dwLength = sizeof buffer;
        Check(DMRead(pDMCS, wField, buffer, &dwLength), "DMRead");
    }
}

class DMStore : public AddressStore {
public:
    DMStore(const std::filesystem::path &folder, bool writesApart)
        : m_dm(folder / "Address.dm"), m_ndx{folder / "Name.ndx", folder / "Id.ndx"}, m_writesApart(writesApart)
    {
    }

    void Append(const AddressBook &book) override
    {
        DMSession db = Open(m_dm, m_writesApart, {}, kFields);
        for (const AddressRecord &record : book.records) {
            Check(DMAppend(db.Handle()), "DMAppend");
            Check(DMWrite(db.Handle(), FieldId, &record.id, sizeof record.id), "DMWrite");
            for (WORD wField = FieldName; wField < AddressFieldCount; ++wField)
                WriteText(db.Handle(), wField, record.text[wField]);
            Check(DMFlush(db.Handle()), "DMFlush");
        }
        Close(db);
    }

    size_t ReadAll() override
    {
        DMSession db = Open(m_dm, m_writesApart);
        WORD wRecords = DMGetRecordCount(db.Handle());
        for (WORD wNth = 0; wNth < wRecords; ++wNth) {
            Check(DMSeek(db.Handle(), wNth, DMSEEK_SET), "DMSeek");
            ReadRecord(db.Handle());
        }
        Close(db);
        return wRecords;
    }

    void BuildIndex(AddressField field) override
    {
        if (!BuildIndexAfresh(m_dm, {NDXOf(field), {WORD(field)}}))
            throw std::runtime_error("DMCreateNDX failed with " + std::to_string(DMGetLastError()));
    }

    size_t WalkByName() override
    {
        DMSession db = Open(m_dm, m_writesApart, {{NDXOf(FieldName), {}}});
        WORD wRecords = DMGetRecordCount(db.Handle());
        if (wRecords > 0)
            Check(DMSeekWithNDX(db.Handle(), 0, DMSEEK_SET), "DMSeekWithNDX");
        for (WORD i = 0; i < wRecords; ++i) {
            ReadRecord(db.Handle());
            // The step past the last entry answers DMERR_END_OF_NDX.
            if (i + 1 < wRecords)
                Check(DMNextWithNDX(db.Handle()), "DMNextWithNDX");
        }
        Close(db);
        return wRecords;
    }

    size_t Search(const std::vector<std::string> &names) override
    {
        DMSession db = Open(m_dm, m_writesApart, {{NDXOf(FieldName), {}}});
        size_t found = 0;
        for (const std::string &name : names)
            found += DMSearchFirst(db.Handle(), name.c_str(), long(name.size() + 1)) >= 0;
        Close(db);
        return found;
    }

    void RewriteCompanies(const std::vector<std::string> &companies) override
    {
        DMSession db = Open(m_dm, m_writesApart);
        WORD wRecords = DMGetRecordCount(db.Handle());
        if (wRecords != companies.size())
            throw std::runtime_error("a company for every record");
        for (WORD wNth = 0; wNth < wRecords; ++wNth) {
            Check(DMSeek(db.Handle(), wNth, DMSEEK_SET), "DMSeek");
            WriteText(db.Handle(), FieldCompany, companies[wNth]);
        }
        Close(db);
    }

    void Delete(const std::vector<std::string> &names) override
    {
        DMSession db = Open(m_dm, m_writesApart, {{NDXOf(FieldName), {}}, {NDXOf(FieldId), {}}});
        for (const std::string &name : names) {
            long lNth = Check(DMSearchFirst(db.Handle(), name.c_str(), long(name.size() + 1)), "DMSearchFirst");
            Check(DMSeek(db.Handle(), lNth, DMSEEK_SET), "DMSeek");
            Check(DMDelete(db.Handle()), "DMDelete");
        }
        Close(db);
    }

    void Pack() override
    {
        DMSession db = Open(m_dm, m_writesApart);
        Check(DMPack(db.Handle()), "DMPack");
        Close(db);
    }

private:
    const std::filesystem::path &NDXOf(AddressField field) const { return m_ndx[field == FieldName ? 0 : 1]; }

    std::filesystem::path m_dm;
    std::filesystem::path m_ndx[2];
    bool m_writesApart;
};

} // namespace

std::unique_ptr<AddressStore> MakeDMStore(const std::filesystem::path &folder, bool writesApart)
{
    return std::make_unique<DMStore>(folder, writesApart);
}
