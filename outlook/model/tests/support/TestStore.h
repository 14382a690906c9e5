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
// that does not pass.
#ifndef OUTLOOK_MODEL_TESTS_SUPPORT_TESTSTORE_H
#define OUTLOOK_MODEL_TESTS_SUPPORT_TESTSTORE_H

#include "outlook/model/Application.h"
#include "outlook/model/NameSpace.h"
#include "testsupport/RunProgram.h"
#include "testsupport/TestFolders.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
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
