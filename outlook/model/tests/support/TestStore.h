// A store of the Outlook stand-in in a test's own folders: its own
// configuration, data and run-time folders (TestFolders), a store in
// <temporary>/store for the user "Wei" (or the name given) and the test's
// registry file naming it, so that Outlook::Application::Create opens it.
// For the tests of the object model and of every program that uses it.
//
// StoreTest is a GoogleTest fixture with such a store as `store` and its
// application as `app`; after each test it reads every .ics file of the
// store with python3-icalendar (support/ics_check.py), except files the test
// planted and the model left as they were, and fails the test on a file
// that does not pass; of each such recurring appointment the model holds a
// pattern of, python3-dateutil's expansion of the rule must give the
// occurrences the model gives (support/rrule_check.py).
#ifndef OUTLOOK_MODEL_TESTS_SUPPORT_TESTSTORE_H
#define OUTLOOK_MODEL_TESTS_SUPPORT_TESTSTORE_H

#include "outlook/model/Application.h"
#include "outlook/model/AppointmentItem.h"
#include "outlook/model/NameSpace.h"
#include "testsupport/RunProgram.h"
#include "testsupport/TestFolders.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TestStore {
public:
    explicit TestStore(const std::string &userNameUtf8 = "Wei");

    const std::filesystem::path &path() const { return m_store; }
    TestFolders &folders() { return m_folders; }
    // The folder of a default folder number (Outlook::olFolderContacts ...).
    std::filesystem::path Folder(int folderNumber) const;
    // Outlook::Application::Create, on this store.
    std::shared_ptr<Outlook::Application> Open() const;
    // Writes a file into a folder of the store as another program would.
    std::filesystem::path Plant(int folderNumber, const std::string &fileName, const std::string &bytes);
    // Whether a planted file still holds the bytes it was planted with.
    bool Untouched(const std::filesystem::path &file) const;
    // The store's .ics files, but planted ones left untouched.
    std::vector<std::filesystem::path> WrittenIcsFiles() const;

private:
    TestFolders m_folders;
    std::filesystem::path m_store;
    std::map<std::filesystem::path, std::string> m_planted;
};

// /usr/bin/python3 support/ics_check.py on the files, in the store folder.
ProgramRun RunIcsCheck(const std::vector<std::filesystem::path> &files);

// Debian's khard on a Contacts folder, with its configuration (one address
// book "store" on that folder) and HOME in the folder given; run there.
ProgramRun RunKhard(const std::filesystem::path &contactsFolder, const std::filesystem::path &folder,
                    const std::vector<std::string> &arguments);

// Debian's todoman on a Tasks folder (its list "tasks"), with its
// configuration, cache and HOME in the folder given, under TZ=UTC; run there.
ProgramRun RunTodoman(const std::filesystem::path &tasksFolder, const std::filesystem::path &folder,
                      const std::vector<std::string> &arguments);

// /usr/bin/python3 support/rrule_check.py on the files, in the store folder.
ProgramRun RunRruleCheck(const std::vector<std::filesystem::path> &files);

// The original starts of a series' occurrences over the days from its
// first one to 1,096 days after, as support/rrule_check.py prints them:
// the days on which GetOccurrence finds one, each with the Start of the
// occurrence, or the OriginalDate of a changed one.
std::vector<std::string> ModelOriginalStarts(Outlook::AppointmentItem &series);

// Debian's khal (run by /usr/bin/python3) on a calendar folder (the
// store's Calendar folder), configured in a folder of the test's own (the
// store's test folder, which is also khal's HOME): dates %Y-%m-%d, times
// %H:%M, UTC as the local and the default zone.
ProgramRun RunKhal(const std::filesystem::path &calendarFolder, const std::filesystem::path &testFolder,
                   const std::vector<std::string> &args);
ProgramRun RunKhal(TestStore &store, const std::vector<std::string> &args);
// The occurrences khal lists over a span ("2002-01-01 365d"): for each UID,
// the distinct starts ("2002-01-07 09:00", an all-day one "2002-03-01").
// Fails the test when khal does.
std::map<std::string, std::set<std::string>> KhalStarts(const std::filesystem::path &calendarFolder,
                                                        const std::filesystem::path &testFolder,
                                                        const std::string &from, const std::string &span);
std::map<std::string, std::set<std::string>> KhalStarts(TestStore &store, const std::string &from,
                                                        const std::string &span);

// Of the written .ics files, those of calendarFolder whose appointment
// holds a pattern (through app): python3-dateutil's expansion of each rule
// must give the occurrences the model gives (support/rrule_check.py);
// fails the test otherwise.
void CheckRecurrences(const std::filesystem::path &calendarFolder, Outlook::Application &app,
                      const std::vector<std::filesystem::path> &files);

// The file's bytes ("" when it cannot be read).
std::string FileContents(const std::filesystem::path &file);

// The logical lines of a vCard or iCalendar text: folded lines joined, line
// ends taken off.
std::vector<std::string> UnfoldedLines(const std::string &text);

class StoreTest : public ::testing::Test {
protected:
    void TearDown() override;

    // A new item of that CreateItem type, as its class.
    template <class Kind>
    std::shared_ptr<Kind> Create(int itemType)
    {
        auto item = std::dynamic_pointer_cast<Kind>(app->CreateItem(itemType));
        EXPECT_TRUE(item) << itemType;
        return item;
    }

    // The item of that EntryID, as its class.
    template <class Kind>
    std::shared_ptr<Kind> Open(const std::string &entryId)
    {
        auto item = std::dynamic_pointer_cast<Kind>(app->GetNamespace("MAPI")->GetItemFromID(entryId));
        EXPECT_TRUE(item) << entryId;
        return item;
    }

    TestStore store;
    std::shared_ptr<Outlook::Application> app = store.Open();
};

#endif
