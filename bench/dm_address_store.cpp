// The address book in the DM engine, used as the desktop uses it: a record is
// appended, its fields written and flushed one at a time; records are read by
// seek and read; indexes are temporaries built from the files and loaded at
// open; a name is found with DMSearchFirst on the master index.
#include "bench/address_store.h"

#include "dm/dm.h"

#include <stdexcept>

namespace {

// Field order follows AddressField.
const DMField kFields[AddressFieldCount] = {
    {"UNIQUEID", DM_FIELD_TYPE_ULONG, 4},
    {"NAME", DM_FIELD_TYPE_CHAR, kNameMax + 1},
    {"COMPANY", DM_FIELD_TYPE_CHAR, kCompanyMax + 1},
    {"EMAIL", DM_FIELD_TYPE_CHAR, kEmailMax + 1},
    {"ADDRESS", DM_FIELD_TYPE_CHAR, kAddressMax + 1},
    {"NOTE", DM_FIELD_TYPE_CHAR, kNoteMax + 1},
};

long Check(long lResult, const char *pszCall)
{
    if (lResult < 0)
        throw std::runtime_error(std::string(pszCall) + " failed with " + std::to_string(lResult));
    return lResult;
}

// Text is stored with its NUL, as the desktop stores it, so that a search
// with the NUL matches only the whole text.
long WriteText(DMCS *pDMCS, WORD wField, const std::string &text)
{
    return DMWrite(pDMCS, wField, text.c_str(), DWORD(text.size() + 1));
}

// An open database, closed whatever happens.
class Database {
public:
    explicit Database(DMCS *pDMCS) : m_pDMCS(pDMCS)
    {
        if (!m_pDMCS)
            throw std::runtime_error("open failed with " + std::to_string(DMGetLastError()));
    }
    ~Database()
    {
        if (m_pDMCS)
            DMDBClose(m_pDMCS);
    }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    DMCS *get() const { return m_pDMCS; }
    void Close()
    {
        DMCS *pDMCS = m_pDMCS;
        m_pDMCS = nullptr;
        Check(DMDBClose(pDMCS), "DMDBClose");
    }

private:
    DMCS *m_pDMCS;
};

// Copies every field of the current record out, as a list would.
void ReadRecord(DMCS *pDMCS)
{
    char buffer[kNoteMax + 1];
    for (WORD wField = 0; wField < AddressFieldCount; ++wField) {
        DWORD dwLength = sizeof buffer;
        Check(DMRead(pDMCS, wField, buffer, &dwLength), "DMRead");
    }
}

class DMStore : public AddressStore {
public:
    explicit DMStore(const std::filesystem::path &folder)
        : m_dm((folder / "Address.dm").string()),
          m_ndx{(folder / "Name.ndx").string(), (folder / "Id.ndx").string()}
    {
        DMInitial();
    }
    ~DMStore() override { DMTerminate(); }

    void Append(const AddressBook &book) override
    {
        Check(DMDBCreate(m_dm.c_str(), kFields, AddressFieldCount), "DMDBCreate");
        Database db(DMDBOpen(m_dm.c_str()));
        for (const AddressRecord &record : book.records) {
            Check(DMAppend(db.get()), "DMAppend");
            Check(DMWrite(db.get(), FieldId, &record.id, sizeof record.id), "DMWrite");
            for (WORD wField = FieldName; wField < AddressFieldCount; ++wField)
                Check(WriteText(db.get(), wField, record.text[wField]), "DMWrite");
            Check(DMFlush(db.get()), "DMFlush");
        }
        db.Close();
    }

    size_t ReadAll() override
    {
        Database db(DMDBOpen(m_dm.c_str()));
        WORD wRecords = DMGetRecordCount(db.get());
        for (WORD wNth = 0; wNth < wRecords; ++wNth) {
            Check(DMSeek(db.get(), wNth, DMSEEK_SET), "DMSeek");
            ReadRecord(db.get());
        }
        db.Close();
        return wRecords;
    }

    void BuildIndex(AddressField field) override
    {
        Check(DMCreateNDX(m_dm.c_str(), NDXOf(field), WORD(field)), "DMCreateNDX");
    }

    size_t WalkByName() override
    {
        Database db(DMDBOpenWithNDX(m_dm.c_str(), NDXOf(FieldName)));
        WORD wRecords = DMGetRecordCount(db.get());
        if (wRecords > 0)
            Check(DMSeekWithNDX(db.get(), 0, DMSEEK_SET), "DMSeekWithNDX");
        for (WORD i = 0; i < wRecords; ++i) {
            ReadRecord(db.get());
            // The step past the last entry answers DMERR_END_OF_NDX.
            if (i + 1 < wRecords)
                Check(DMNextWithNDX(db.get()), "DMNextWithNDX");
        }
        db.Close();
        return wRecords;
    }

    size_t Search(const std::vector<std::string> &names) override
    {
        Database db(DMDBOpenWithNDX(m_dm.c_str(), NDXOf(FieldName)));
        size_t found = 0;
        for (const std::string &name : names)
            found += DMSearchFirst(db.get(), name.c_str(), long(name.size() + 1)) >= 0;
        db.Close();
        return found;
    }

    void RewriteCompanies(const std::vector<std::string> &companies) override
    {
        Database db(DMDBOpen(m_dm.c_str()));
        WORD wRecords = DMGetRecordCount(db.get());
        if (wRecords != companies.size())
            throw std::runtime_error("a company for every record");
        for (WORD wNth = 0; wNth < wRecords; ++wNth) {
            Check(DMSeek(db.get(), wNth, DMSEEK_SET), "DMSeek");
            Check(WriteText(db.get(), FieldCompany, companies[wNth]), "DMWrite");
        }
        db.Close();
    }

    void Delete(const std::vector<std::string> &names) override
    {
        const char *apszNDX[] = {NDXOf(FieldName), NDXOf(FieldId)};
        Database db(DMDBOpenWithNDXs(m_dm.c_str(), apszNDX, 2));
        for (const std::string &name : names) {
            long lNth = Check(DMSearchFirst(db.get(), name.c_str(), long(name.size() + 1)), "DMSearchFirst");
            Check(DMSeek(db.get(), lNth, DMSEEK_SET), "DMSeek");
            Check(DMDelete(db.get()), "DMDelete");
        }
        db.Close();
    }

    void Pack() override
    {
        Database db(DMDBOpen(m_dm.c_str()));
        Check(DMPack(db.get()), "DMPack");
        db.Close();
    }

private:
    const char *NDXOf(AddressField field) const { return m_ndx[field == FieldName ? 0 : 1].c_str(); }

    std::string m_dm;
    std::string m_ndx[2];
};

} // namespace

std::unique_ptr<AddressStore> MakeDMStore(const std::filesystem::path &folder)
{
    return std::make_unique<DMStore>(folder);
}
