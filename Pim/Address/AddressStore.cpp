// The addresses' changes.
#include "Pim/Address/AddressStore.h"

#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"
#include "platform/assertion.h"

namespace {

// Writes the GROUP and the texts of textOrder where address differs from
// stored; everything when all is set (a new record, an empty text as one
// NUL).
bool WriteAddressFields(DMCS *table, const AddressRecord &stored, const AddressRecord &address,
                        std::span<const AddrField> textOrder, bool all)
{
    // A new record is compared with an empty AddressRecord, so without all a GROUP of 0 would look
    // unchanged and never be written.
    if ((all || address.GROUP != stored.GROUP) && DMWrite(table, ADDR_GROUP, &address.GROUP, sizeof address.GROUP) < 0)
        return false;
    for (AddrField field : textOrder) {
        if (!all && address.text[field] == stored.text[field])
            continue;
        // The first failed write ends the loop, so fields earlier in textOrder may already be
        // written when false comes back. The callers hand that false on to the logged-record
        // helper.
        if (!WriteCp936Field(table, field, address.text[field]))
            return false;
    }
    return true;
}

bool AddressDiffers(const AddressRecord &stored, const AddressRecord &address, std::span<const AddrField> textOrder)
{
    if (address.GROUP != stored.GROUP)
        return true;
    for (AddrField field : textOrder)
        if (address.text[field] != stored.text[field])
            return true;
    return false;
}

} // namespace

long AppendAddressRecord(const std::filesystem::path &moduleFolder, const AddressRecord &address,
                         std::span<const AddrField> textOrder)
{
    // The two lambdas are the address-specific halves of AppendLoggedRecord: open prepares the
    // table, fields fills the new record.
    const PIMModuleFiles *files = FindPIMModule(PIM_ADDRESS);
    // A left-over list index would be stale once the record is stored.
    auto open = [&](DMSession &session) {
        // The deletion comes first and stops the open when it fails, so no record is added beside
        // an old index.
        return DeleteIndexFile(moduleFolder / files->pszIndex) &&
               session.Open(moduleFolder / files->pszDatabase, {}, AddrDMField) == DMOpenResult::Opened;
    };
    auto fields = [&](DMCS *table) {
        // HomeOffice holds text, the digit '1' (byte 0x31) and its NUL, while ShowNthNo holds the
        // plain byte value 1 followed by 0. The two arrays are not interchangeable.
        static constexpr char kHomeOffice[] = {'1', 0};
        static constexpr char kShowNthNo[] = {1, 0};
        static constexpr char kPhoneType[] = {0, 0, 0};
        return WriteAddressFields(table, {}, address, textOrder, true) &&
               DMWrite(table, ADDR_HOMEOFFICE, kHomeOffice, sizeof kHomeOffice) >= 0 &&
               DMWrite(table, ADDR_SHOWNTHNO, kShowNthNo, sizeof kShowNthNo) >= 0 &&
               DMWrite(table, ADDR_SHOWNTHNOH, kShowNthNo, sizeof kShowNthNo) >= 0 &&
               DMWrite(table, ADDR_PHONETYPE, kPhoneType, sizeof kPhoneType) >= 0 &&
               DMWrite(table, ADDR_HPHONETYPE, kPhoneType, sizeof kPhoneType) >= 0;
    };
    DMSession session;
    const long record = AppendLoggedRecord(session, open, moduleFolder, PIM_ADDRESS, ADDR_UNIQUEID, fields);
    if (record >= 0)
        ZELKOR_CHECK_AS(session.Close() == DMCloseResult::Closed, "0");
    return record;
}

LoggedChange RewriteAddressRecord(const std::filesystem::path &moduleFolder, long record,
                                  const AddressRecord &stored, const AddressRecord &address,
                                  std::span<const AddrField> textOrder)
{
    // Only GROUP and the fields of textOrder are compared. UNIQUEID is left out because the
    // editor's values carry 0 there.
    if (!AddressDiffers(stored, address, textOrder))
        return LoggedChange::Written;
    DMSession session;
    // No index is opened here, and record goes to DMSeek as an absolute position.
    if (session.Open(moduleFolder / FindPIMModule(PIM_ADDRESS)->pszDatabase) != DMOpenResult::Opened ||
        DMSeek(session.Handle(), record, DMSEEK_SET) < 0)
        return LoggedChange::Failed;
    const LoggedChange change = RewriteLoggedRecord(session.Handle(), moduleFolder, ADDR_UNIQUEID, [&](DMCS *table) {
        return WriteAddressFields(table, stored, address, textOrder, false);
    });
    // The session is closed and checked whatever the change came to, and the caller still gets
    // change itself.
    ZELKOR_CHECK_AS(session.Close() == DMCloseResult::Closed, "0");
    return change;
}

LoggedDelete DeleteAddressRecord(DMCS *table, const std::filesystem::path &moduleFolder)
{
    const LoggedDelete deleted = DeleteLoggedRecord(table, moduleFolder, ADDR_UNIQUEID);
    // The pack runs only after a real deletion; a refused log is returned as it is. When Failed
    // comes from the pack, the record has already been deleted.
    if (deleted == LoggedDelete::Deleted && DMPack(table) < 0)
        return LoggedDelete::Failed;
    return deleted;
}
