#include "outlook/model/tests/support/TestStore.h"

#include "outlook/model/Application.h"
#include "outlook/model/Error.h"
#include "outlook/model/Exceptions.h"
#include "outlook/model/OleDate.h"
#include "outlook/model/RecurrencePattern.h"
#include "outlook/model/Store.h"
#include "platform/registry.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

// m_store is built from m_folders, so m_folders has to stay declared before it in the class. The
// store and the registry value must both be in place when the constructor ends, because StoreTest
// opens its application right after this member is made.
TestStore::TestStore(const std::string &userNameUtf8) : m_store(m_folders / "store")
{
    Outlook::CreateStore(m_store, userNameUtf8);
    if (!RegistryWriteString(Outlook::OUTLOOK_APP_PATHS_KEY, Outlook::OUTLOOK_APP_PATHS_VALUE, m_store.string()))
        throw std::runtime_error("cannot write the test's registry file");
}

std::filesystem::path TestStore::Folder(int folderNumber) const
{
    // The number must be that of a folder the store has: the result of the lookup is dereferenced
    // at once.
    return m_store / Outlook::FindStoreFolder(folderNumber)->directory;
}

std::shared_ptr<Outlook::Application> TestStore::Open() const
{
    return Outlook::Application::Create();
}

std::filesystem::path TestStore::Plant(int folderNumber, const std::string &fileName, const std::string &bytes)
{
    const std::filesystem::path file = Folder(folderNumber) / fileName;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushing before the test brings out a failed write here, as well as a failed open, rather
    // than in the destructor, where it would go unnoticed.
    if (!out.flush())
        throw std::runtime_error("cannot plant " + file.string());
    // Planting the same file again replaces the remembered bytes, so Untouched compares with the
    // latest planting.
    m_planted[file] = bytes;
    return file;
}

bool TestStore::Untouched(const std::filesystem::path &file) const
{
    // A file that was never planted counts as touched, which is how the model's own files get into
    // WrittenIcsFiles. The lookup is by path, so the file must be named as Folder and Plant build
    // it.
    auto planted = m_planted.find(file);
    return planted != m_planted.end() && FileContents(file) == planted->second;
}

std::vector<std::filesystem::path> TestStore::WrittenIcsFiles() const
{
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(m_store))
        if (entry.is_regular_file() && entry.path().extension() == ".ics" && !Untouched(entry.path()))
            files.push_back(entry.path());
    return files;
}

namespace {

ProgramRun RunSupportScript(const char *script, const std::vector<std::filesystem::path> &files)
{
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(OUTLOOK_MODEL_TESTS_DIR) + "/support/" + script};
    for (const std::filesystem::path &file : files)
        argv.push_back(file.string());
    return RunPeer(argv, std::filesystem::temp_directory_path());
}

// The text has to agree to the character with what rrule_check.py prints, as CheckRecurrences
// compares strings. For 37390.375 it is "2002-05-14 09:00:00", or "2002-05-14" when allDay is set.
std::string ClockText(double date, bool allDay)
{
    const Outlook::CivilTime time = Outlook::CivilFromOleDate(date);
    char text[32];
    if (allDay)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", time.year, time.month, time.day);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                      time.minute, time.second);
    return text;
}

} // namespace

ProgramRun RunIcsCheck(const std::vector<std::filesystem::path> &files)
{
    return RunSupportScript("ics_check.py", files);
}

ProgramRun RunRruleCheck(const std::vector<std::filesystem::path> &files)
{
    return RunSupportScript("rrule_check.py", files);
}

ProgramRun RunKhard(const std::filesystem::path &contactsFolder, const std::filesystem::path &folder,
                    const std::vector<std::string> &arguments)
{
    const std::filesystem::path config = folder / "khard.conf";
    std::ofstream out(config);
    // With /bin/false as the editor, a command that would open one fails at once instead of
    // waiting for input.
    out << "[addressbooks]\n[[store]]\npath = " << contactsFolder.string() << "\n"
        << "[general]\ndefault_action = list\neditor = /bin/false\nmerge_editor = /bin/false\n"
        << "[contact table]\ndisplay = first_name\ngroup_by_addressbook = no\nreverse = no\n"
        << "show_nicknames = no\nshow_uids = yes\nsort = last_name\nlocalize_dates = yes\n"
        << "[vcard]\npreferred_version = 3.0\nsearch_in_source_files = no\nskip_unparsable = no\n";
    // Closed here so that the whole configuration is on disk before khard starts.
    out.close();
    std::vector<std::string> argv = {"/usr/bin/khard", "-c", config.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunPeer(argv, folder, {"HOME=" + folder.string()});
}

ProgramRun RunTodoman(const std::filesystem::path &tasksFolder, const std::filesystem::path &folder,
                      const std::vector<std::string> &arguments)
{
    const std::filesystem::path config = folder / "todoman.py";
    std::ofstream(config) << "path = \"" << tasksFolder.string() << "\"\n"
                          << "cache_path = \"" << (folder / "todoman.cache").string() << "\"\n"
                          << "date_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\n"
                          << "default_list = \"tasks\"\ndefault_due = 0\n";
    std::vector<std::string> argv = {"/usr/bin/todoman", "--config", config.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunPeer(argv, folder, {"TZ=UTC", "HOME=" + folder.string()});
}

ProgramRun RunKhal(const std::filesystem::path &calendarFolder, const std::filesystem::path &testFolder,
                   const std::vector<std::string> &args)
{
    const std::filesystem::path config = testFolder / "khal.conf";
    // As in RunTodoman, the stream closes at the end of the statement. The formats set here are
    // also those in which KhalStarts passes its dates and gets the starts back.
    std::ofstream(config) << "[calendars]\n[[store]]\npath = " << calendarFolder.string()
                          << "\ntype = calendar\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                          << "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                          << "longdatetimeformat = %Y-%m-%d %H:%M\nlocal_timezone = UTC\ndefault_timezone = UTC\n"
                          << "[sqlite]\npath = " << (testFolder / "khal.db").string() << "\n";
    std::vector<std::string> argv = {"/usr/bin/python3", "/usr/bin/khal", "-c", config.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunPeer(argv, testFolder, {"TZ=UTC", "HOME=" + testFolder.string()});
}

ProgramRun RunKhal(TestStore &store, const std::vector<std::string> &args)
{
    return RunKhal(store.Folder(Outlook::olFolderCalendar), store.folders().path(), args);
}

std::map<std::string, std::set<std::string>> KhalStarts(TestStore &store, const std::string &from,
                                                        const std::string &span)
{
    return KhalStarts(store.Folder(Outlook::olFolderCalendar), store.folders().path(), from, span);
}

std::map<std::string, std::set<std::string>> KhalStarts(const std::filesystem::path &calendarFolder,
                                                        const std::filesystem::path &testFolder,
                                                        const std::string &from, const std::string &span)
{
    ProgramRun listed =
        RunKhal(calendarFolder, testFolder, {"list", "--day-format", "", "--format", "{uid} {start}", from, span});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot stand in a
    // function that gives one. Whatever khal printed is still parsed after a failure.
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    std::map<std::string, std::set<std::string>> starts;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
        // Only the first space divides UID from start: "t 2002-01-07 09:00" gives the key "t" and
        // the start "2002-01-07 09:00". Lines without a space are passed over, and the set keeps
        // one copy of a start listed more than once.
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            starts[line.substr(0, space)].insert(line.substr(space + 1));
    }
    return starts;
}

std::vector<std::string> ModelOriginalStarts(Outlook::AppointmentItem &series)
{
    const std::shared_ptr<Outlook::RecurrencePattern> pattern = series.GetRecurrencePattern();
    const bool allDay = series.AllDayEvent();
    // A changed occurrence may have a new Start, but the rule in the file still yields the old
    // one. An occurrence moved from 37390.375 to 37391.5 is kept as 37390 -> 37390.375, so the old
    // time goes into the list. The key is rounded down to match the loop below, which goes by
    // whole days.
    std::map<double, double> changed;  // day -> original start
    const std::shared_ptr<Outlook::Exceptions> exceptions = pattern->Exceptions();
    for (long k = 1; k <= exceptions->Count(); ++k)
        if (!exceptions->Item(k)->Deleted())
            changed[std::floor(exceptions->Item(k)->OriginalDate())] = exceptions->Item(k)->OriginalDate();
    std::vector<std::string> starts;
    const double first = pattern->PatternStartDate();
    // Both ends count, so 1,097 days are tried. The script must cover the same span, or the two
    // lists would differ at their end.
    for (double day = first; day <= first + 1096; ++day) {
        std::shared_ptr<Outlook::AppointmentItem> occurrence;
        try {
            // An Error is the ordinary answer for a day without an occurrence, so it skips the day
            // and does not fail the test.
            occurrence = pattern->GetOccurrence(day);
        } catch (const Outlook::Error &) {
            continue;
        }
        auto original = changed.find(day);
        starts.push_back(ClockText(original != changed.end() ? original->second : occurrence->Start(), allDay));
    }
    return starts;
}

std::string FileContents(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> UnfoldedLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Exactly one blank is taken off a folded line: "SUMMARY:Me", then " et", gives
        // "SUMMARY:Meet", and a second blank would stay as part of the value. A first line that
        // begins with a blank has nothing to join and is kept whole.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
            lines.back() += line.substr(1);
        else
            lines.push_back(line);
        // A last line without a line end is still taken, and a line end at the very end of the
        // text adds no empty line.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

void StoreTest::TearDown()
{
    const std::vector<std::filesystem::path> files = store.WrittenIcsFiles();
    if (files.empty())
        return;
    ProgramRun check = RunIcsCheck(files);
    EXPECT_EQ(check.exitCode, 0) << "python3-icalendar on the store's .ics files:\n" << check.output;
    // One file that fails the first check holds back the comparison for all of them, so a
    // malformed file is not reported a second time as a wrong recurrence.
    if (check.exitCode == 0)
        CheckRecurrences(store.Folder(Outlook::olFolderCalendar), *app, files);
}

void CheckRecurrences(const std::filesystem::path &calendarFolder, Outlook::Application &app,
                      const std::vector<std::filesystem::path> &files)
{
    std::vector<std::filesystem::path> series;
    std::map<std::string, std::vector<std::string>> model;
    for (const std::filesystem::path &file : files) {
        // Files directly in the calendar folder only; tasks are .ics files too and have no place
        // here.
        if (file.parent_path() != calendarFolder)
            continue;
        // The file's name without .ics is the item's EntryID.
        auto appointment = std::dynamic_pointer_cast<Outlook::AppointmentItem>(
            app.GetNamespace("MAPI")->GetItemFromID(file.stem().string()));
        // A recurring appointment with a negative RecurrenceType has no pattern in the model to
        // compare with.
        if (!appointment || !appointment->IsRecurring() ||
            appointment->GetRecurrencePattern()->RecurrenceType() < 0)
            continue;
        series.push_back(file);
        model[file.string()] = ModelOriginalStarts(*appointment);
    }
    if (series.empty())
        return;
    ProgramRun expanded = RunRruleCheck(series);
    ASSERT_EQ(expanded.exitCode, 0) << "python3-dateutil on the store's rules:\n" << expanded.output;
    std::map<std::string, std::vector<std::string>> dateutil;
    // The pointer stays good while further files are added, since std::map does not move its
    // elements.
    std::vector<std::string> *current = nullptr;
    std::istringstream lines(expanded.output);
    for (std::string line; std::getline(lines, line);) {
        // The script prints "FILE <path>" and then one start a line; substr(5) drops "FILE ".
        // Lines before the first such heading belong to no file and are ignored.
        if (line.rfind("FILE ", 0) == 0)
            current = &dateutil[line.substr(5)];
        else if (current)
            current->push_back(line);
    }
    // A file the script left out gets an empty list from operator[], so it fails here unless the
    // model has no occurrences either.
    for (const auto &[file, starts] : model)
        EXPECT_EQ(starts, dateutil[file]) << "python3-dateutil and the model on the occurrences of " << file;
}
