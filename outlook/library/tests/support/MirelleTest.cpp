/*
 * Drives the exports of libMirelle.so against a store made for each test, and reads back what they
 * leave on disk. MirelleTest makes the store, loads the library and wraps a sync in small calls;
 * the record builders supply the blocks for SetToPC, while MapRows and ChangeRows open the table
 * files directly through DMSession. Items are made and looked up through the Outlook model rather
 * than through the library under test. TearDown closes the sync before it checks the calendar
 * files. HostProcess runs a separate host program, for tests that need to see a process end.
 */
#include "outlook/library/tests/support/MirelleTest.h"

#include "Pim/Data/DMSession.h"
#include "outlook/model/Application.h"
#include "outlook/model/AppointmentItem.h"
#include "outlook/model/Error.h"
#include "outlook/model/Item.h"
#include "outlook/model/Items.h"
#include "outlook/model/MAPIFolder.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/NoteItem.h"
#include "outlook/model/Store.h"
#include "outlook/model/tests/support/TestStore.h"
#include "platform/byteorder.h"
#include "testsupport/FileBytes.h"
#include "testsupport/RunProgram.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <ostream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

// POSIX leaves this declaration to the program. HostProcess passes it on, so the host also sees
// the MIRELLE_WAIT_SCALE that a MirelleTest has set.
extern char **environ;

namespace fs = std::filesystem;

namespace {

template <class Function>
Function Bound(SuiteLibrary &library, const char *name)
{
    // A missing export throws here with its name, so no test gets as far as calling a null
    // pointer.
    Function function = library.Export<Function>(name);
    if (!function)
        throw std::runtime_error(std::string("libMirelle.so lacks ") + name + ": " + library.Error());
    return function;
}

// Waits up to timeout for fd to be readable.
bool Readable(int fd, std::chrono::milliseconds timeout)
{
    pollfd wait{fd, POLLIN, 0};
    int ready;
    // A signal handler can interrupt poll; the wait then starts again with the full timeout. A
    // closed pipe counts as ready as well, and the read after it finds no bytes.
    do
        ready = poll(&wait, 1, int(timeout.count()));
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace

MirelleLibrary::MirelleLibrary()
{
    if (!library.Loaded())
        throw std::runtime_error("cannot load libMirelle.so: " + library.Error());
    SyncStart = Bound<MySyncStartFunction>(library, "MySyncStart");
    SyncEnd = Bound<MySyncEndFunction>(library, "MySyncEnd");
    SetToPC = Bound<MySyncSetToPCFunction>(library, "MySyncSetToPC");
    GetFromPC = Bound<MySyncGetFromPCFunction>(library, "MySyncGetFromPC");
    GetOK = Bound<MySyncGetOKFunction>(library, "MySyncGetOK");
    SendAll = Bound<MySendAllFunction>(library, "MySendAll");
    GetOutlook = Bound<MyGetOutlookFunction>(library, "MyGetOutlook");
    ReleaseOutlook = Bound<MyReleaseOutlookFunction>(library, "MyReleaseOutlook");
    CheckScheduleException = Bound<MyCheckScheduleExceptionFunction>(library, "MyCheckScheduleException");
}

SyncInfoBytes MakeSyncInfo(const std::string &name)
{
    SyncInfoBytes info;
    for (size_t i = 0; i < info.size(); ++i)
        info[i] = uint8_t(0xA0 + i);
    // The name has bytes 10 to 29, padded with zeros. A longer name is cut at 20 characters, and
    // one of exactly 20 has no NUL after it; the bytes around it keep their pattern.
    std::fill(info.begin() + 10, info.begin() + 30, 0);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 20), info.begin() + 10);
    return info;
}

Bytes NoteRecord(uint32_t id, const std::string &text, uint16_t group)
{
    // Three big-endian lengths, then the id at 6, the text at 10 and the group in the last two
    // bytes. The text counts its NUL and is padded to even: "note" has length 5, takes 6 bytes and
    // makes a record of 18, with the group at 16.
    const size_t length = text.size() + 1;
    Bytes record(10 + length + (length & 1) + 2, 0);
    PutBE16(&record[0], 4);
    PutBE16(&record[2], uint16_t(length));
    PutBE16(&record[4], 2);
    PutBE32(&record[6], id);
    std::copy(text.begin(), text.end(), record.begin() + 10);
    PutBE16(&record[record.size() - 2], group);
    return record;
}

Bytes DeletedIDs(uint16_t table, const std::vector<uint32_t> &ids)
{
    // The ids start at byte 24, four bytes each, high byte first. Two ids make a block of 32
    // bytes: 32 stands at offset 8, their size 8 at offset 18 and their count 2 at offset 22.
    Bytes block(24 + 4 * ids.size(), 0);
    PutBE16(&block[0], table);
    PutBE16(&block[2], 1);
    PutBE32(&block[4], 24);
    PutBE32(&block[8], uint32_t(block.size()));
    PutBE16(&block[12], 1);
    PutBE32(&block[14], 24);
    PutBE32(&block[18], uint32_t(4 * ids.size()));
    PutBE16(&block[22], uint16_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i)
        PutBE32(&block[24 + 4 * i], ids[i]);
    return block;
}

// GoogleTest finds this overload by the argument's type and uses it when a comparison of rows
// fails, so ids show in hexadecimal.
void PrintTo(const MapRowSeen &row, std::ostream *out)
{
    *out << std::hex << "(0x" << row.id << ", " << row.entryId << ", ";
    if (row.group)
        *out << std::dec << *row.group << ")";
    else
        *out << "no Group)";
}

void PrintTo(const ChangeRowSeen &row, std::ostream *out)
{
    *out << std::hex << "(0x" << row.id << ", " << std::dec << row.kind << ")";
}

std::optional<std::vector<MapRowSeen>> MapRows(const fs::path &tableFolder)
{
    DMSession table;
    // Nothing is returned for a table that does not open, which a test can tell from an open table
    // without rows.
    if (table.Open(tableFolder / "MapID.dm") != DMOpenResult::Opened)
        return std::nullopt;
    std::vector<MapRowSeen> rows;
    for (WORD r = 0; r < DMGetRecordCount(table.Handle()); ++r) {
        MapRowSeen row{0, {}, std::nullopt};
        DWORD length = 4;
        uint16_t group = 0;
        if (DMSeek(table.Handle(), r, DMSEEK_SET) < 0 || DMRead(table.Handle(), 0, &row.id, &length) < 0)
            return std::nullopt;
        // An EntryID that cannot be read shows as "?" and the row stays, whereas an unreadable id
        // gives up the whole result.
        row.entryId = ReadCp936Field(table.Handle(), 1).value_or("?");
        // length goes in as the room and comes back as the size read; the group is set only when
        // both its bytes came.
        length = 2;
        if (DMRead(table.Handle(), 2, &group, &length) >= 0 && length == 2)
            row.group = group;
        rows.push_back(row);
    }
    // Sorted by id, so tests can compare rows whatever their order in the table.
    std::sort(rows.begin(), rows.end(), [](const MapRowSeen &a, const MapRowSeen &b) { return a.id < b.id; });
    return rows;
}

std::optional<std::vector<ChangeRowSeen>> ChangeRows(const fs::path &tableFolder)
{
    DMSession table;
    if (table.Open(tableFolder / "ModifyTable.dm") != DMOpenResult::Opened)
        return std::nullopt;
    std::vector<ChangeRowSeen> rows;
    for (WORD r = 0; r < DMGetRecordCount(table.Handle()); ++r) {
        ChangeRowSeen row{0, 0};
        DWORD idLength = 4, kindLength = 2;
        if (DMSeek(table.Handle(), r, DMSEEK_SET) < 0 || DMRead(table.Handle(), 0, &row.id, &idLength) < 0 ||
            DMRead(table.Handle(), 1, &row.kind, &kindLength) < 0)
            return std::nullopt;
        rows.push_back(row);
    }
    // Rows that share an id may come out in either order, as std::sort keeps no order among
    // equals.
    std::sort(rows.begin(), rows.end(), [](const ChangeRowSeen &a, const ChangeRowSeen &b) { return a.id < b.id; });
    return rows;
}

bool AddChangeRow(const fs::path &tableFolder, uint32_t id, uint16_t kind)
{
    // The row is appended with only the table file opened, and the close is part of success: false
    // comes back if any step fails.
    DMSession table;
    if (table.Open(tableFolder / "ModifyTable.dm") != DMOpenResult::Opened || DMAppend(table.Handle()) < 0 ||
        DMWrite(table.Handle(), 0, &id, sizeof id) < 0 || DMWrite(table.Handle(), 1, &kind, sizeof kind) < 0 ||
        DMFlush(table.Handle()) < 0 || table.Close() != DMCloseResult::Closed)
        return false;
    // Index files on disk were built before this row, so they are removed. One that does not exist
    // is no error.
    std::error_code error;
    for (const char *index : {"PDAID.ndx", "Modify.ndx", "ModifyTable.ndx"})
        fs::remove(tableFolder / index, error);
    return true;
}

std::map<fs::path, std::string> FilesUnder(const fs::path &folder)
{
    std::map<fs::path, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path()] = ReadFile(entry.path());
    return files;
}

// The second initializer reads m_folder, so m_folder must be declared before m_away; the parameter
// has been moved from by then.
FileInPlaceOf::FileInPlaceOf(fs::path folder) : m_folder(std::move(folder)), m_away(m_folder.string() + ".away")
{
    fs::rename(m_folder, m_away);
    WriteFile(m_folder, "not a folder");
}

FileInPlaceOf::~FileInPlaceOf()
{
    std::error_code error;
    // The file has to go first, since a folder cannot be renamed onto a file. The error codes keep
    // the destructor from throwing.
    fs::remove(m_folder, error);
    fs::rename(m_away, m_folder, error);
}

// --- HostProcess ---

HostProcess::HostProcess(const fs::path &store, bool ignoreTerm)
{
    int output[2];
    // Both ends close on exec; the copy made by dup2 as the host's standard output does not, so
    // that is the one end the host keeps.
    if (pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for the host");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::vector<std::string> argv = {MIRELLE_TESTHOST_PATH, store.string()};
    if (ignoreTerm)
        argv.push_back("--ignore-term");
    // The pointers refer into the strings of argv, which must not change from here until the
    // spawn.
    std::vector<char *> pointers;
    for (std::string &arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, MIRELLE_TESTHOST_PATH, &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy closed, only the host's side holds the write end. If the host dies before it
    // speaks, the wait below ends at once instead of after 30 seconds.
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        throw std::runtime_error("cannot start the host");
    }
    // A pidfd becomes readable when the process ends, which lets Ended wait with a timeout,
    // something waitpid has no argument for.
    m_pidfd = int(syscall(SYS_pidfd_open, m_pid, 0));
    char said[6] = {};
    // Five bytes are read into six, so the last stays the NUL. A host that says anything else, or
    // nothing in time, leaves m_ready false; the constructor does not throw for it.
    m_ready = Readable(output[0], std::chrono::seconds(30)) && read(output[0], said, 5) == 5 &&
              std::string(said) == "ready";
    close(output[0]);
}

HostProcess::~HostProcess()
{
    // Once reaped, the pid may belong to another process, so it must not be signalled again.
    // SIGKILL cannot be ignored, so the waitpid after it comes to an end.
    if (!m_reaped) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_pidfd >= 0)
        close(m_pidfd);
}

bool HostProcess::Ended(std::chrono::milliseconds timeout, int *signal)
{
    // The status is kept after the first success, so later calls answer from it without waiting.
    // False means the end was not seen within the timeout.
    if (!m_reaped) {
        if (m_pidfd < 0 || !Readable(m_pidfd, timeout))
            return false;
        m_reaped = waitpid(m_pid, &m_status, 0) == m_pid;
        if (!m_reaped)
            return false;
    }
    // An ordinary exit reports signal 0, whatever its exit code.
    if (signal)
        *signal = WIFSIGNALED(m_status) ? WTERMSIG(m_status) : 0;
    return true;
}

// --- MirelleTest ---

int RunOutlookStore(const std::vector<std::string> &arguments, const fs::path &folder)
{
    std::vector<std::string> argv = {OUTLOOKSTORE_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProgramRun run = RunProgram(argv, folder);
    // ADD_FAILURE marks the test as failed but lets it run on; callers that cannot continue must
    // look at the exit code.
    if (run.exitCode != 0)
        ADD_FAILURE() << "outlookstore failed: " << run.output;
    return run.exitCode;
}

MirelleTest::MirelleTest()
{
    // The variable and the store come before the library is loaded, so both are in place whenever
    // its code first looks for them.
    setenv("MIRELLE_WAIT_SCALE", "0", 1);
    RunOutlookStore({"init", store.string(), "Wei"}, folders.path());
    mirelle.emplace();
}

MirelleTest::~MirelleTest()
{
    // The environment belongs to the whole process, so the setting would otherwise reach the tests
    // that run after this one.
    unsetenv("MIRELLE_WAIT_SCALE");
}

void MirelleTest::TearDown()
{
    // A failed ASSERT leaves the test body early, perhaps with a sync still open, so it is ended
    // here before the files are looked at.
    if (mirelle)
        mirelle->SyncEnd(nullptr);
    std::vector<fs::path> written;
    std::error_code error;
    // The error code ends the walk where a folder cannot be read, instead of throwing out of
    // TearDown.
    for (fs::recursive_directory_iterator entry(store, error), end; !error && entry != end; entry.increment(error))
        if (entry->is_regular_file() && entry->path().extension() == ".ics")
            written.push_back(entry->path());
    if (!written.empty()) {
        const ProgramRun check = RunIcsCheck(written);
        EXPECT_EQ(check.exitCode, 0) << check.output;
        // Recurrences are compared only for files that passed the first check.
        if (check.exitCode == 0)
            CheckRecurrences(CalendarFolder(), *Outlook::Application::Create(), written);
    }
}

fs::path MirelleTest::CalendarFolder() const
{
    return store / Outlook::FindStoreFolder(Outlook::olFolderCalendar)->directory;
}

fs::path MirelleTest::SyncFolder() const
{
    return folders.DataFolder() / "QuaylinkWithOutlook";
}

int32_t MirelleTest::Start(const std::string &user, SyncInfoBytes *info)
{
    // The library gets a copy of the sync info. The caller's info receives the bytes as they stand
    // after the call, also when the start did not succeed.
    SyncInfoBytes bytes = MakeSyncInfo(user);
    const int32_t started = mirelle->SyncStart(bytes.data(), "outlook");
    if (info)
        *info = bytes;
    return started;
}

std::string MirelleTest::NewNote(const std::string &body) const
{
    std::shared_ptr<Outlook::Item> item = Outlook::Application::Create()->CreateItem(Outlook::olNoteItem);
    std::dynamic_pointer_cast<Outlook::NoteItem>(item)->SetBody(body);
    item->Save();
    return item->EntryID();
}

std::string MirelleTest::NoteBody(const std::string &entryId) const
{
    auto note = std::dynamic_pointer_cast<Outlook::NoteItem>(
        Outlook::Application::Create()->GetNamespace("MAPI")->GetItemFromID(entryId));
    // The cast gives null for an item of another type. An error thrown by the lookup itself passes
    // through, unlike in Appointment.
    return note ? note->Body() : "(not a note)";
}

std::vector<std::string> MirelleTest::NoteEntryIDs() const
{
    std::vector<std::string> entryIds;
    std::shared_ptr<Outlook::Items> items =
        Outlook::Application::Create()->GetNamespace("MAPI")->GetDefaultFolder(Outlook::olFolderNotes)->Items();
    // The ids keep the order of the collection; they are not sorted as in ItemFiles.
    for (std::shared_ptr<Outlook::Item> item = items->GetFirst(); item; item = items->GetNext())
        entryIds.push_back(item->EntryID());
    return entryIds;
}

void MirelleTest::DeleteItem(const std::string &entryId) const
{
    Outlook::Application::Create()->GetNamespace("MAPI")->GetItemFromID(entryId)->Delete();
}

std::shared_ptr<Outlook::AppointmentItem> MirelleTest::NewAppointment(double start, double end) const
{
    auto appointment = std::dynamic_pointer_cast<Outlook::AppointmentItem>(
        Outlook::Application::Create()->CreateItem(Outlook::olAppointmentItem));
    // The appointment is handed back unsaved, so the caller can set more on it and must call Save
    // itself.
    appointment->SetSubject("Meet");
    appointment->SetStart(start);
    appointment->SetEnd(end);
    return appointment;
}

std::shared_ptr<Outlook::AppointmentItem> MirelleTest::Appointment(const std::string &entryId) const
{
    try {
        return std::dynamic_pointer_cast<Outlook::AppointmentItem>(
            Outlook::Application::Create()->GetNamespace("MAPI")->GetItemFromID(entryId));
    } catch (const Outlook::Error &) {
        // An id the model reports an error for gives null, as does an item that is no appointment,
        // so tests can check that one is gone.
        return nullptr;
    }
}

std::vector<std::string> MirelleTest::CalendarEntryIDs() const
{
    std::vector<std::string> entryIds;
    std::shared_ptr<Outlook::Items> items =
        Outlook::Application::Create()->GetNamespace("MAPI")->GetDefaultFolder(Outlook::olFolderCalendar)->Items();
    for (std::shared_ptr<Outlook::Item> item = items->GetFirst(); item; item = items->GetNext())
        entryIds.push_back(item->EntryID());
    return entryIds;
}

std::string MirelleTest::PlantCalendarFixture(const std::string &name) const
{
    // copy_file throws when the target exists, so a fixture can be planted once per store. The
    // file's stem, returned here, serves as the EntryID.
    fs::copy_file(fs::path(MIRELLE_TESTS_DIR) / "calendar" / (name + ".ics"), CalendarFolder() / (name + ".ics"));
    return name;
}

std::map<std::string, std::set<std::string>> MirelleTest::KhalStarts(const std::string &from, const std::string &span)
{
    // The qualifier is needed: the member hides the free function of the same name.
    return ::KhalStarts(CalendarFolder(), folders.path(), from, span);
}

std::vector<std::string> MirelleTest::ItemFiles(const std::string &folder, const std::string &extension) const
{
    std::vector<std::string> entryIds;
    for (const auto &entry : fs::directory_iterator(store / folder))
        if (entry.path().extension() == extension)
            entryIds.push_back(entry.path().stem().string());
    // A directory is listed in no fixed order; sorting makes the result comparable.
    std::sort(entryIds.begin(), entryIds.end());
    return entryIds;
}

// Runs one whole sync that sends the record, and reads the map only after End. The EntryID comes
// back only if the map has exactly one row, so the table's folder must not hold other items that
// get mapped; otherwise the string is empty.
std::string MirelleTest::MappedItem(uint16_t table, const std::string &tableFolder, const Bytes &record)
{
    EXPECT_EQ(Start("bob"), 1);
    EXPECT_EQ(SetToPC(table, 3, record), 1);
    End();
    const std::vector<MapRowSeen> rows = MapRows(TableFolder(tableFolder)).value_or(std::vector<MapRowSeen>{});
    return rows.size() == 1 ? rows[0].entryId : std::string();
}

std::optional<Bytes> MirelleTest::GetFromPC(uint16_t table, uint32_t kind)
{
    uint32_t length = 0;
    const uint8_t *block = nullptr;
    // Both a result other than 1 and a null block count as nothing. A block of length 0 is still a
    // value, an empty one.
    if (mirelle->GetFromPC(&length, &block, table, kind) != 1 || !block)
        return std::nullopt;
    // Copied at once, so the result does not depend on how long the library keeps its block.
    return Bytes(block, block + length);
}

uint8_t MirelleTest::SetToPC(uint16_t table, uint32_t kind, const Bytes &block)
{
    return mirelle->SetToPC(uint32_t(block.size()), block.data(), table, kind);
}
