// What the Outlook sync library's tests share.
//
// MirelleTest is a GoogleTest fixture with its own folders (TestFolders), a
// store made by the outlookstore tool for the user "Wei" in
// <temporary>/store and named in the test's registry, MIRELLE_WAIT_SCALE 0,
// and libMirelle.so loaded by SuiteLibrary as `mirelle`. After each test,
// python3-icalendar reads every .ics file of the store, and python3-dateutil
// expands the rule of every series in its Calendar folder as the object
// model does.
//
// HostProcess plays the Outlook host: a child (mirelle_testhost) that holds
// a store's host.lock until it is ended.
#ifndef OUTLOOK_LIBRARY_TESTS_SUPPORT_MIRELLETEST_H
#define OUTLOOK_LIBRARY_TESTS_SUPPORT_MIRELLETEST_H

#include "outlook/library/Mirelle.h"
#include "platform/suitelibrary.h"
#include "testsupport/TestFolders.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Outlook {
class AppointmentItem;
}

using Bytes = std::vector<uint8_t>;
using SyncInfoBytes = std::array<uint8_t, 62>;

// libMirelle.so and its nine exports.
struct MirelleLibrary {
    MirelleLibrary();

    SuiteLibrary library{"Mirelle"};
    MySyncStartFunction SyncStart;
    MySyncEndFunction SyncEnd;
    MySyncSetToPCFunction SetToPC;
    MySyncGetFromPCFunction GetFromPC;
    MySyncGetOKFunction GetOK;
    MySendAllFunction SendAll;
    MyGetOutlookFunction GetOutlook;
    MyReleaseOutlookFunction ReleaseOutlook;
    MyCheckScheduleExceptionFunction CheckScheduleException;
};

// A SyncInfo whose every byte but the name is a pattern of its own, with
// the name (code page 936) NUL-padded in its 20 bytes.
SyncInfoBytes MakeSyncInfo(const std::string &name);

// A handheld note record: the three lengths, the id, the text with its NUL
// and pad, the category.
Bytes NoteRecord(uint32_t id, const std::string &text, uint16_t group);

// A DeletedTable of one section of deleted ids.
Bytes DeletedIDs(uint16_t table, const std::vector<uint32_t> &ids);

struct MapRowSeen {
    uint32_t id;
    std::string entryId;
    std::optional<uint16_t> group;  // none when unwritten
    bool operator==(const MapRowSeen &) const = default;
};
struct ChangeRowSeen {
    uint32_t id;
    uint16_t kind;
    bool operator==(const ChangeRowSeen &) const = default;
};
void PrintTo(const MapRowSeen &row, std::ostream *out);
void PrintTo(const ChangeRowSeen &row, std::ostream *out);

// The rows of a table folder's id map and change table, in PDAID order;
// nothing when the table cannot be opened.
std::optional<std::vector<MapRowSeen>> MapRows(const std::filesystem::path &tableFolder);
std::optional<std::vector<ChangeRowSeen>> ChangeRows(const std::filesystem::path &tableFolder);

// Appends a change row to a table folder's ModifyTable.dm as the
// change-tracking side does between runs, and then deletes the change
// table's index files. False when the table cannot be written.
bool AddChangeRow(const std::filesystem::path &tableFolder, uint32_t id, uint16_t kind);

class HostProcess {
public:
    // Starts a host on store; ignoreTerm makes it ignore SIGTERM.
    explicit HostProcess(const std::filesystem::path &store, bool ignoreTerm = false);
    ~HostProcess();
    HostProcess(const HostProcess &) = delete;
    HostProcess &operator=(const HostProcess &) = delete;

    pid_t pid() const { return m_pid; }
    // Whether it holds the lock and waits (it said so on its output).
    bool Ready() const { return m_ready; }
    // Whether it has ended, waiting up to timeout for that; the signal
    // that ended it comes out.
    bool Ended(std::chrono::milliseconds timeout, int *signal = nullptr);

private:
    pid_t m_pid = -1;
    int m_pidfd = -1;
    bool m_ready = false;
    bool m_reaped = false;
    int m_status = 0;
};

class MirelleTest : public ::testing::Test {
protected:
    MirelleTest();
    ~MirelleTest() override;
    void TearDown() override;

    // The sync folder as the library finds it (no install folder named).
    std::filesystem::path SyncFolder() const;
    std::filesystem::path TableFolder(const std::string &name) const { return SyncFolder() / name; }
    // The store's Calendar folder.
    std::filesystem::path CalendarFolder() const;

    // MySyncStart with a SyncInfo naming user; the SyncInfo as it came back.
    int32_t Start(const std::string &user, SyncInfoBytes *info = nullptr);
    void End() { mirelle->SyncEnd(nullptr); }

    // Items of the store, through the object model.
    std::string NewNote(const std::string &body) const;
    std::string NoteBody(const std::string &entryId) const;
    std::vector<std::string> NoteEntryIDs() const;
    void DeleteItem(const std::string &entryId) const;
    // A new appointment "Meet" from start to end (OLE dates), not saved yet.
    std::shared_ptr<Outlook::AppointmentItem> NewAppointment(double start, double end) const;
    // The appointment of an EntryID; nullptr when there is none.
    std::shared_ptr<Outlook::AppointmentItem> Appointment(const std::string &entryId) const;
    std::vector<std::string> CalendarEntryIDs() const;
    // Copies tests/calendar/<name>.ics into the Calendar folder, as another
    // program would write it; its EntryID is the name.
    std::string PlantCalendarFixture(const std::string &name) const;
    // khal's occurrences over a span ("2002-01-01", "365d"): the starts of
    // every appointment of the Calendar folder, by UID.
    std::map<std::string, std::set<std::string>> KhalStarts(const std::string &from, const std::string &span);

    // The EntryIDs of the items of a store folder ("tasks") whose files
    // have that extension (".ics"), in name order.
    std::vector<std::string> ItemFiles(const std::string &folder, const std::string &extension) const;

    // A run in which the handheld gave one new record of a table (a full
    // start on an otherwise empty table); the EntryID its one map row then
    // names, "" when there is not one row.
    std::string MappedItem(uint16_t table, const std::string &tableFolder, const Bytes &record);

    // The next block of a kind (nothing when the export gives 0).
    std::optional<Bytes> GetFromPC(uint16_t table, uint32_t kind);
    uint8_t SetToPC(uint16_t table, uint32_t kind, const Bytes &block);

    TestFolders folders;
    std::filesystem::path store = folders / "store";
    std::optional<MirelleLibrary> mirelle;
};

// Every file under a folder, with its bytes.
std::map<std::filesystem::path, std::string> FilesUnder(const std::filesystem::path &folder);

// A folder nothing can be written into, for root as well: while the object
// lives, the folder waits beside its place (its name + ".away") and a file
// stands in its place.
class FileInPlaceOf {
public:
    explicit FileInPlaceOf(std::filesystem::path folder);
    ~FileInPlaceOf();
    FileInPlaceOf(const FileInPlaceOf &) = delete;
    FileInPlaceOf &operator=(const FileInPlaceOf &) = delete;

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_away;
};

// The outlookstore tool, run in the test's folder.
int RunOutlookStore(const std::vector<std::string> &arguments, const std::filesystem::path &folder);

#endif
