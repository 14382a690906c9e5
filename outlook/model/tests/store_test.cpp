// The store: opening it, EntryIDs, the five folders, Items walks, Delete
// and Copy, damaged files, two processes at once, the fault seam.
#include "outlook/model/Application.h"

#include "outlook/model/ContactItem.h"
#include "outlook/model/Error.h"
#include "outlook/model/Item.h"
#include "outlook/model/Items.h"
#include "outlook/model/MAPIFolder.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/NoteItem.h"
#include "outlook/model/Recipient.h"
#include "outlook/model/Store.h"
#include "outlook/model/tests/support/TestStore.h"
#include "platform/registry.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace Outlook;

namespace {

// An item's EntryID is its file name without the extension, not the UID inside. Planted as
// same.ics, the task below is found as "same" although its UID is t1.
const char kEvent[] = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:e1\r\nDTSTAMP:20020101T000000Z\r\n"
                      "DTSTART:20020514T100000\r\nDTEND:20020514T110000\r\nSUMMARY:Meet\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
const char kTodo[] = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VTODO\r\nUID:t1\r\nDTSTAMP:20020101T000000Z\r\n"
                     "SUMMARY:Do\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
const char kJournal[] = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VJOURNAL\r\nUID:j1\r\n"
                        "DTSTAMP:20020101T000000Z\r\nDESCRIPTION:hi\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n";
const char kCard[] = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Li;Wei;;;\r\nFN:Wei Li\r\nEND:VCARD\r\n";
// Two spellings of a group: version 3.0 marks it with an X- property, version 4.0 with KIND, here
// in capitals. Both must come out as a distribution list, so neither the property name nor the
// case of the value may be taken for granted.
const char kGroupCard[] = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Team\r\nN:Team;;;;\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                          "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:1\r\nEND:VCARD\r\n";
const char kGroupCard4[] = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Team\r\nKIND:GROUP\r\nEND:VCARD\r\n";
const char kMail[] = "From: li@example.com\r\nSubject: hi\r\n\r\nbody\r\n";

class StoreModelTest : public StoreTest {
protected:
    std::shared_ptr<NameSpace> Mapi() { return app->GetNamespace("MAPI"); }
    std::shared_ptr<Item> Find(const std::string &entryId) { return Mapi()->GetItemFromID(entryId); }

    // The EntryIDs an Items walk of the folder gives, in order.
    std::vector<std::string> Walk(int folderNumber)
    {
        // Files that cannot be read as items are missing from the result, so it can be shorter
        // than the folder's listing. The position of the walk lives in the Items object, so one
        // object serves the whole loop.
        std::vector<std::string> ids;
        auto items = Mapi()->GetDefaultFolder(folderNumber)->Items();
        for (auto item = items->GetFirst(); item; item = items->GetNext())
            ids.push_back(item->EntryID());
        return ids;
    }
};

bool IsHexEntryId(const std::string &entryId)
{
    // 32 is 16 digits of store id followed by 16 digits of counter, capitals only. The length test
    // is needed as well, since an empty string has no wrong character either.
    return entryId.size() == 32 && entryId.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

} // namespace

// One thing is broken at a time, and the one before it is put right first, so each throw has a
// single cause: no registry key, a path without a store, no profile, a malformed StoreID.
TEST_F(StoreModelTest, CreateOpensTheStoreTheRegistryNames)
{
    EXPECT_EQ(app->StorePath(), store.path());
    EXPECT_EQ(Mapi()->CurrentUser()->Name(), "Wei");

    ASSERT_TRUE(RegistryRemoveKey(OUTLOOK_APP_PATHS_KEY));
    EXPECT_THROW(Application::Create(), Error);
    ASSERT_TRUE(RegistryWriteString(OUTLOOK_APP_PATHS_KEY, OUTLOOK_APP_PATHS_VALUE, (store.folders() / "none").string()));
    EXPECT_THROW(Application::Create(), Error);
    ASSERT_TRUE(RegistryWriteString(OUTLOOK_APP_PATHS_KEY, OUTLOOK_APP_PATHS_VALUE, store.path().string()));
    // Read before the file goes, because the last step puts these same bytes back to show that the
    // store opens again.
    const std::string profile = FileContents(store.path() / "profile.ini");
    std::filesystem::remove(store.path() / "profile.ini");
    EXPECT_THROW(Application::Create(), Error);
    // The "../" climbs from the Notes folder to the store's root, where profile.ini lies.
    store.Plant(olFolderNotes, "../profile.ini", "[Store]\nUserName=Wei\nStoreID=xyz\n");
    EXPECT_THROW(Application::Create(), Error);
    store.Plant(olFolderNotes, "../profile.ini", profile);
    EXPECT_NO_THROW(Application::Create());
}

TEST_F(StoreModelTest, CreateStoreRefusesAFolderThatHoldsOne)
{
    EXPECT_THROW(CreateStore(store.path(), "Other"), Error);
    // The folder s2 holds no store, so here and on the next call the name alone is the reason to
    // refuse. The profile keeps the name as a UserName= line, which a line break would cut in two.
    EXPECT_THROW(CreateStore(store.folders() / "s2", ""), Error);
    EXPECT_THROW(CreateStore(store.folders() / "s2", "a\nb"), Error);
    EXPECT_EQ(Mapi()->CurrentUser()->Name(), "Wei");
}

TEST_F(StoreModelTest, TheUsersNameIsCodePage936)
{
    // The name goes in as UTF-8, three bytes a character, and comes out as code page 936, two
    // bytes a character: E6 9D 8E becomes C0 EE and E4 BC 9F becomes CE B0.
    TestStore chinese("\xE6\x9D\x8E\xE4\xBC\x9F");  // 李伟
    EXPECT_EQ(chinese.Open()->GetNamespace("MAPI")->CurrentUser()->Name(), "\xC0\xEE\xCE\xB0");
}

TEST_F(StoreModelTest, AnEntryIdIsEmptyUntilTheFirstSaveAndFixedAfter)
{
    auto note = app->CreateItem(olNoteItem);
    EXPECT_EQ(note->EntryID(), "");
    note->Save();
    const std::string entryId = note->EntryID();
    ASSERT_TRUE(IsHexEntryId(entryId)) << entryId;
    const std::string storeId = Mapi()->GetDefaultFolder(olFolderNotes)->StoreID();
    EXPECT_EQ(entryId.substr(0, 16), storeId);
    // The second half is a counter in hexadecimal digits that starts at 1 in a new store.
    EXPECT_EQ(entryId.substr(16), "0000000000000001");
    EXPECT_TRUE(std::filesystem::exists(store.Folder(olFolderNotes) / (entryId + ".ics")));
    // Saving again must write to the same file and use up no number; the contact saved next still
    // gets 2.
    note->Save();
    EXPECT_EQ(note->EntryID(), entryId);
    // A contact goes to another folder and another file type, yet its number follows the note's:
    // the counter belongs to the store, not to the folder.
    auto contact = app->CreateItem(olContactItem);
    contact->Save();
    EXPECT_EQ(contact->EntryID(), storeId + "0000000000000002");
    EXPECT_TRUE(std::filesystem::exists(store.Folder(olFolderContacts) / (contact->EntryID() + ".vcf")));
    // The same store id is the only one GetItemFromID takes.
    EXPECT_EQ(Mapi()->GetItemFromID(entryId, storeId)->EntryID(), entryId);
    // The EntryID is good and its file exists; the foreign store id by itself must make the call
    // fail.
    EXPECT_THROW(Mapi()->GetItemFromID(entryId, "0123456789ABCDEF"), Error);
}

// GetItemFromID is given no folder, so an id must be unique over the whole store. The planted
// names sit in other folders than the new note, and one has another extension; 1 and 2 are still
// taken, and the note gets 3.
TEST_F(StoreModelTest, ANewEntryIdPassesOverNamesFilesAlreadyHave)
{
    const std::string storeId = Mapi()->GetDefaultFolder(olFolderNotes)->StoreID();
    store.Plant(olFolderDeletedItems, storeId + "0000000000000001.eml", kMail);
    store.Plant(olFolderTasks, storeId + "0000000000000002.ics", kTodo);
    auto note = app->CreateItem(olNoteItem);
    note->Save();
    EXPECT_EQ(note->EntryID(), storeId + "0000000000000003");
}

TEST_F(StoreModelTest, CreateItemMakesTheKindsTheStoreHolds)
{
    const std::pair<int, long> kinds[] = {{olContactItem, olContact}, {olTaskItem, olTask}, {olNoteItem, olNote}};
    for (auto [type, itemClass] : kinds)
        EXPECT_EQ(app->CreateItem(type)->Class(), itemClass) << type;
    // Mail can be read from a file but not created. The cast gives the list a single element type,
    // which the braces need to form a list of int.
    for (int type : {int(olMailItem), 4, 6, 7, -1})
        EXPECT_THROW(app->CreateItem(type), Error) << type;
    EXPECT_THROW(app->GetNamespace("MAPI2"), Error);
}

TEST_F(StoreModelTest, TheFiveDefaultFolders)
{
    const std::pair<int, const char *> folders[] = {{olFolderDeletedItems, "Deleted Items"},
                                                    {olFolderCalendar, "Calendar"},
                                                    {olFolderContacts, "Contacts"},
                                                    {olFolderNotes, "Notes"},
                                                    {olFolderTasks, "Tasks"}};
    for (auto [number, name] : folders)
        EXPECT_EQ(Mapi()->GetDefaultFolder(number)->Name(), name);
    // An unsupported number is an error, not a null folder, so callers may use the result without
    // testing it.
    for (int number : {0, 4, 5, 6, 11, 14, 16})
        EXPECT_THROW(Mapi()->GetDefaultFolder(number), Error) << number;
}

// Neither the extension nor the folder settles the class: c1 and g1 are both .vcf files in
// Contacts, and d2 is a task though it lies in Deleted Items among mail and a group.
TEST_F(StoreModelTest, GetItemFromIdLooksInAllFiveFoldersAndTheClassIsTheContents)
{
    store.Plant(olFolderContacts, "c1.vcf", kCard);
    store.Plant(olFolderContacts, "g1.vcf", kGroupCard);
    store.Plant(olFolderContacts, "g2.vcf", kGroupCard4);
    store.Plant(olFolderCalendar, "e1.ics", kEvent);
    store.Plant(olFolderNotes, "j1.ics", kJournal);
    store.Plant(olFolderTasks, "t1.ics", kTodo);
    store.Plant(olFolderDeletedItems, "m1.eml", kMail);
    store.Plant(olFolderDeletedItems, "d1.vcf", kGroupCard);
    store.Plant(olFolderDeletedItems, "d2.ics", kTodo);
    const std::pair<const char *, long> items[] = {
        {"c1", olContact}, {"g1", olDistributionList}, {"g2", olDistributionList}, {"e1", olAppointment},
        {"j1", olNote},    {"t1", olTask},             {"m1", olMail},             {"d1", olDistributionList},
        {"d2", olTask}};
    for (auto [entryId, itemClass] : items) {
        std::shared_ptr<Item> item = Find(entryId);
        EXPECT_EQ(item->Class(), itemClass) << entryId;
        EXPECT_EQ(item->EntryID(), entryId);
    }
    // The C++ type follows the contents too. Code that casts to ContactItem must expect null for a
    // group, even one found in Contacts.
    EXPECT_TRUE(std::dynamic_pointer_cast<ContactItem>(Find("c1")));
    EXPECT_FALSE(std::dynamic_pointer_cast<ContactItem>(Find("g1")));
    // The file has a From and a Subject header, but a mail item shows none of its contents as
    // properties.
    EXPECT_TRUE(Find("m1")->Properties().empty());
}

TEST_F(StoreModelTest, AnEntryIdNeverLeavesItsFolder)
{
    // This file and the hidden one really exist, so "../x" and ".hidden" must be refused for their
    // form and not merely because nothing is found.
    store.Plant(olFolderContacts, "../x.vcf", kCard);
    store.Plant(olFolderContacts, ".hidden.vcf", kCard);
    store.Plant(olFolderContacts, "ok.vcf", kCard);
    // The explicit length 3 keeps the zero byte in the string; without it the entry would shrink
    // to "ok", which is a valid id. "ok.vcf" is refused because an id does not include the
    // extension.
    const std::string refused[] = {"", "../x", "..", ".", ".hidden", "a/b", "/ok", std::string("ok\0", 3),
                                   "contacts/ok", std::string(300, 'a'), "ok.vcf"};
    for (const std::string &entryId : refused)
        EXPECT_THROW(Find(entryId), Error) << entryId;
    EXPECT_EQ(Find("ok")->EntryID(), "ok");
    // The walk keeps to the same rule as the lookup: the hidden file is not listed, though its
    // extension fits the folder.
    EXPECT_EQ(Walk(olFolderContacts), std::vector<std::string>{"ok"});
}

TEST_F(StoreModelTest, DeleteMovesToDeletedItemsUnderTheSameEntryIdAndThereRemoves)
{
    auto task = app->CreateItem(olTaskItem);
    task->Save();
    const std::string entryId = task->EntryID();
    // Delete ends this object: it still tells its EntryID, but Save and Delete on it throw from
    // now on. To go on working with the item it must be fetched again by id.
    task->Delete();
    EXPECT_EQ(task->EntryID(), entryId);
    EXPECT_FALSE(std::filesystem::exists(store.Folder(olFolderTasks) / (entryId + ".ics")));
    EXPECT_TRUE(std::filesystem::exists(store.Folder(olFolderDeletedItems) / (entryId + ".ics")));
    EXPECT_THROW(task->Save(), Error);
    EXPECT_THROW(task->Delete(), Error);

    std::shared_ptr<Item> deleted = Find(entryId);
    EXPECT_EQ(deleted->Class(), olTask);
    EXPECT_EQ(deleted->EntryID(), entryId);
    EXPECT_EQ(Walk(olFolderDeletedItems), std::vector<std::string>{entryId});
    // The second Delete acts on an item already in Deleted Items, so the file is removed for good
    // and the id leads nowhere.
    deleted->Delete();
    EXPECT_THROW(Find(entryId), Error);
    EXPECT_TRUE(Walk(olFolderDeletedItems).empty());

    // An unsaved item only ends.
    auto unsaved = app->CreateItem(olNoteItem);
    // There is no file to move, so nothing may appear in a folder; the object still counts as
    // ended and can't be saved afterwards.
    unsaved->Delete();
    EXPECT_THROW(unsaved->Save(), Error);
    EXPECT_TRUE(Walk(olFolderNotes).empty());
}

TEST_F(StoreModelTest, DeleteNeverReplacesAnotherFileInDeletedItems)
{
    store.Plant(olFolderTasks, "same.ics", kTodo);
    const std::filesystem::path other = store.Plant(olFolderDeletedItems, "same.ics", kJournal);
    // The id exists in two folders. The journal in Deleted Items would come back as a note, so the
    // task class shows that Tasks is searched before Deleted Items.
    auto task = Find("same");
    EXPECT_EQ(task->Class(), olTask);
    EXPECT_THROW(task->Delete(), Error);
    // After the refusal both files must be as they were: the one in the way keeps its bytes and
    // the task stays in its folder.
    EXPECT_EQ(FileContents(other), kJournal);
    EXPECT_TRUE(std::filesystem::exists(store.Folder(olFolderTasks) / "same.ics"));
    // Gone meanwhile: an error, nothing moved.
    auto gone = Find("same");
    std::filesystem::remove(store.Folder(olFolderTasks) / "same.ics");
    EXPECT_THROW(gone->Delete(), Error);
}

TEST_F(StoreModelTest, CopyIsAnUnsavedDuplicateWithItsOwnIdentity)
{
    auto contact = Create<ContactItem>(olContactItem);
    contact->SetLastName("Li");
    contact->SetMobileTelephoneNumber("4");
    contact->Save();
    // Copy returns the base type, so the cast also checks that the duplicate is of the contact's
    // own kind.
    auto copy = std::dynamic_pointer_cast<ContactItem>(contact->Copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->EntryID(), "");
    EXPECT_EQ(copy->LastName(), "Li");
    EXPECT_EQ(copy->MobileTelephoneNumber(), "4");
    // Copy writes nothing to disk; the second file appears with the copy's own Save.
    EXPECT_EQ(Walk(olFolderContacts).size(), 1u);
    copy->SetLastName("Wu");
    copy->Save();
    EXPECT_NE(copy->EntryID(), contact->EntryID());
    const std::string copied = FileContents(store.Folder(olFolderContacts) / (copy->EntryID() + ".vcf"));
    // The UID in the file has to be the copy's new EntryID. If the original's were carried along,
    // two files would claim to be the same contact.
    EXPECT_NE(copied.find("UID:" + copy->EntryID()), std::string::npos);
    EXPECT_EQ(copied.find("UID:" + contact->EntryID()), std::string::npos);
    EXPECT_EQ(Open<ContactItem>(contact->EntryID())->LastName(), "Li");

    store.Plant(olFolderTasks, "t1.ics", kTodo);
    // This original came from elsewhere with a UID unlike its EntryID, so the copy must drop t1
    // and not merely replace an id the store gave out.
    auto taskCopy = Find("t1")->Copy();
    taskCopy->Save();
    EXPECT_EQ(FileContents(store.Folder(olFolderTasks) / (taskCopy->EntryID() + ".ics")).find("UID:t1"),
              std::string::npos);
}

TEST_F(StoreModelTest, ACopyOfAnEventTakesItsChangedOccurrencesUnderItsOwnUid)
{
    // The changed occurrence stands before the event with the RRULE, so code that takes the first
    // VEVENT for the whole event would go wrong here. The shared UID is what ties the two
    // together.
    store.Plant(olFolderCalendar, "e1.ics",
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:e1\r\n"
                "RECURRENCE-ID:20020521T100000\r\nDTSTART:20020521T120000\r\nDTEND:20020521T130000\r\n"
                "SUMMARY:Moved\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:e1\r\nDTSTAMP:20020101T000000Z\r\n"
                "DTSTART:20020514T100000\r\nDTEND:20020514T110000\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Meet\r\n"
                "END:VEVENT\r\nEND:VCALENDAR\r\n");
    auto event = Find("e1");
    EXPECT_EQ(event->Class(), olAppointment);
    auto copy = event->Copy();
    copy->Save();
    const std::string written = FileContents(store.Folder(olFolderCalendar) / (copy->EntryID() + ".ics"));
    EXPECT_EQ(written.find("UID:e1"), std::string::npos) << written;
    // The new UID must occur twice, once in each VEVENT. The second search starts one character
    // after the first hit, so it can't find the same one again.
    size_t first = written.find("UID:" + copy->EntryID());
    ASSERT_NE(first, std::string::npos) << written;
    EXPECT_NE(written.find("UID:" + copy->EntryID(), first + 1), std::string::npos) << written;
    EXPECT_NE(written.find("RECURRENCE-ID:20020521T100000"), std::string::npos) << written;
    EXPECT_NE(written.find("RRULE:FREQ=WEEKLY"), std::string::npos) << written;
}

TEST_F(StoreModelTest, ItemsWalkTheFilesListedAtGetFirstInFileNameOrder)
{
    // The order is by byte value, capitals first: B, a, b, c. B.ics and b.ics are two files, which
    // takes a file system that tells case apart.
    store.Plant(olFolderNotes, "b.ics", kJournal);
    store.Plant(olFolderNotes, "a.ics", kJournal);
    store.Plant(olFolderNotes, "c.ics", kJournal);
    store.Plant(olFolderNotes, "B.ics", kJournal);
    store.Plant(olFolderNotes, "d.vcf", kCard);          // not a note folder's file
    store.Plant(olFolderNotes, "e.ics.123.0.tmp", kJournal);  // a write under way
    auto items = Mapi()->GetDefaultFolder(olFolderNotes)->Items();
    // Six files are planted, but the .vcf and the .tmp do not count.
    EXPECT_EQ(items->Count(), 4);
    EXPECT_EQ(items->GetNext()->EntryID(), "B");  // GetNext alone starts the walk
    EXPECT_EQ(items->GetFirst()->EntryID(), "B");
    // From here the folder and the listing differ: aa is new and c is gone. The walk goes on
    // through the old listing, skipping a name whose file has vanished.
    store.Plant(olFolderNotes, "aa.ics", kJournal);
    std::filesystem::remove(store.Folder(olFolderNotes) / "c.ics");
    EXPECT_EQ(items->GetNext()->EntryID(), "a");
    EXPECT_EQ(items->GetNext()->EntryID(), "b");
    EXPECT_EQ(items->GetNext(), nullptr);          // c went, aa came after the listing
    EXPECT_EQ(items->GetNext(), nullptr);
    // Count still speaks of the listing B, a, b, c, so it can be larger than the number of items
    // the walk gives. Callers should loop until null and not up to Count.
    EXPECT_EQ(items->Count(), 4);
    EXPECT_EQ(Walk(olFolderNotes), (std::vector<std::string>{"B", "a", "aa", "b"}));
}

TEST_F(StoreModelTest, ADamagedFileIsPassedOverAndNeverRewritten)
{
    // The kinds of damage differ: no END, binary bytes, a component left open, a DUE that is no
    // date, a component that is no item, an empty file. The length 10 is needed because the second
    // text begins with a zero byte and would otherwise be empty.
    const std::pair<int, std::pair<const char *, std::string>> damaged[] = {
        {olFolderContacts, {"bad1.vcf", "BEGIN:VCARD\r\nFN:no end\r\n"}},
        {olFolderContacts, {"bad2.vcf", std::string("\0\1\2garbage", 10)}},
        {olFolderTasks, {"bad3.ics", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:x\r\n"}},
        {olFolderTasks, {"bad4.ics", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:x\r\nDUE:2002xx\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"}},
        {olFolderTasks, {"bad5.ics", "BEGIN:VCALENDAR\r\nBEGIN:VFREEBUSY\r\nEND:VFREEBUSY\r\nEND:VCALENDAR\r\n"}},
        {olFolderTasks, {"bad6.ics", ""}},
    };
    std::vector<std::filesystem::path> files;
    for (const auto &[folder, file] : damaged)
        files.push_back(store.Plant(folder, file.first, file.second));
    store.Plant(olFolderContacts, "good.vcf", kCard);
    store.Plant(olFolderTasks, "good.ics", kTodo);

    // The capture covers just the two walks, so that messages from the lookups further down can't
    // upset the count of one line per file.
    testing::internal::CaptureStderr();
    const std::vector<std::string> contacts = Walk(olFolderContacts);
    const std::vector<std::string> tasks = Walk(olFolderTasks);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(contacts, std::vector<std::string>{"good"});
    EXPECT_EQ(tasks, std::vector<std::string>{"good"});
    for (const std::string name : {"bad1.vcf", "bad2.vcf", "bad3.ics", "bad4.ics", "bad5.ics", "bad6.ics"}) {
        const size_t first = errors.find(name);
        EXPECT_NE(first, std::string::npos) << name << errors;
        EXPECT_EQ(errors.find(name, first + 1), std::string::npos) << "one line each: " << errors;
    }
    for (const std::string entryId : {"bad1", "bad2", "bad3", "bad4", "bad5", "bad6"})
        EXPECT_THROW(Find(entryId), Error) << entryId;
    // The paths were collected in the order of the table, so the same index gives a file and the
    // bytes planted in it.
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(FileContents(files[i]), damaged[i].second.second) << files[i];
}

TEST_F(StoreModelTest, AFolderOrABrokenLinkNamedLikeAnItemIsPassedOver)
{
    // Both names end in .ics and would pass a test of the extension; what the name leads to has to
    // be looked at as well. The link's target does not exist.
    std::filesystem::create_directory(store.Folder(olFolderNotes) / "dir.ics");
    std::filesystem::create_symlink(store.Folder(olFolderNotes) / "missing", store.Folder(olFolderNotes) / "link.ics");
    store.Plant(olFolderNotes, "note.ics", kJournal);
    EXPECT_EQ(Walk(olFolderNotes), std::vector<std::string>{"note"});
    EXPECT_THROW(Find("dir"), Error);
    EXPECT_THROW(Find("link"), Error);
}

TEST_F(StoreModelTest, TwoProcessesMakingItemsAtOnceGetDistinctEntryIds)
{
    const int kPerProcess = 500;
    // This pipe is the starting gate. No byte is ever sent: the children wait in read until the
    // last write end is closed, which read reports as end of file.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<std::pair<pid_t, int>> children;
    for (int child = 0; child < 2; ++child) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child must give up its own copy of the write end, or its read would wait for
            // itself and never return.
            close(go[1]);
            close(out[0]);
            char start;
            (void)!read(go[0], &start, 1);  // the parent's close starts both at once
            int status = 0;
            try {
                // Opened after the fork, so each child has an Application of its own and the two
                // meet only through the files on disk.
                auto own = Application::Create();
                for (int i = 0; i < kPerProcess; ++i) {
                    auto note = own->CreateItem(olNoteItem);
                    note->SetProperty("Body", std::string("note ") + std::to_string(i));
                    note->Save();
                    const std::string line = note->EntryID() + "\n";
                    if (write(out[1], line.data(), line.size()) != ssize_t(line.size()))
                        status = 2;
                }
            } catch (const std::exception &) {
                status = 1;
            }
            // _exit leaves at once, so the child neither returns into the test runner nor flushes
            // output buffers inherited from the parent. Status 1 stands for an exception, 2 for a
            // short write.
            _exit(status);
        }
        // Closed before the next fork, so the second child does not inherit it. Otherwise the
        // parent would see no end of file on the first pipe until both children were done.
        close(out[1]);
        children.emplace_back(pid, out[0]);
    }
    close(go[0]);
    close(go[1]);
    std::set<std::string> reported;
    // The pipe is emptied before waitpid. A child writes 500 lines of 33 bytes, 16,500 in all, and
    // would block on a full pipe if the parent waited for its exit first.
    for (auto [pid, fd] : children) {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        close(fd);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            reported.insert(text.substr(start, end - start));
    }
    // The set swallows duplicates, so a size of 1000 means that no id was given out twice.
    EXPECT_EQ(reported.size(), size_t(2 * kPerProcess));
    const std::vector<std::string> walked = Walk(olFolderNotes);
    // Equal sets also show that no note was lost or overwritten: each reported id has a readable
    // file, and there is no file beyond those.
    EXPECT_EQ(std::set<std::string>(walked.begin(), walked.end()), reported);
}

TEST_F(StoreModelTest, EachFaultFailsExactlyItsCall)
{
    // Runs each call once, the folder three times; the names of those that threw.
    const auto failing = [this](const char *fault) {
        // The variable must be set before Create and is removed right after it. The later calls
        // still fail, so the application takes the fault in when it opens and keeps it.
        setenv("ZELKOR_OUTLOOK_FAULT", fault, 1);
        std::vector<std::string> failed;
        const auto attempt = [&failed](const char *call, const auto &body) {
            try {
                body();
            } catch (const Error &) {
                // Only Error counts as a fault; an exception of another type would escape and fail
                // the test.
                failed.push_back(call);
            }
        };
        std::shared_ptr<Application> opened;
        attempt("open", [&] { opened = Application::Create(); });
        unsetenv("ZELKOR_OUTLOOK_FAULT");
        if (!opened)
            return failed;
        std::shared_ptr<NameSpace> mapi;
        attempt("namespace", [&] { mapi = opened->GetNamespace("MAPI"); });
        // This goes through the application and not the namespace, so it also runs when
        // GetNamespace has failed. Its note is what the getitem call below looks up.
        attempt("createitem", [&] { opened->CreateItem(olNoteItem)->Save(); });
        if (!mapi)
            return failed;
        attempt("logon", [&] { mapi->Logon(); });
        // The number after "folder=" is how many folder reads fail: with 2 the first two throw and
        // the third works, with 240 all three throw.
        for (int i = 1; i <= 3; ++i)
            attempt(("folder" + std::to_string(i)).c_str(), [&] { mapi->GetDefaultFolder(olFolderNotes)->Items()->GetFirst(); });
        std::shared_ptr<Recipient> user;
        attempt("user", [&] { user = mapi->CurrentUser(); });
        // Without a user there is no name to ask for, so the fault "user" yields one entry and not
        // two.
        if (user)
            attempt("username", [&] { user->Name(); });
        // Walk uses the fixture's own application, which was opened without this fault. That is
        // why it still finds the note while "folder=240" is failing reads on the other one.
        attempt("getitem", [&] { mapi->GetItemFromID(Walk(olFolderNotes).front()); });
        attempt("logoff", [&] { mapi->Logoff(); });
        return failed;
    };
    using Names = std::vector<std::string>;
    // With no fault set nothing may fail, which makes the names in the lists below the work of the
    // fault alone.
    EXPECT_EQ(failing(""), Names{});
    EXPECT_EQ(failing("open"), Names{"open"});
    EXPECT_EQ(failing("namespace"), Names{"namespace"});
    EXPECT_EQ(failing("logon"), Names{"logon"});
    EXPECT_EQ(failing("folder=2"), (Names{"folder1", "folder2"}));
    EXPECT_EQ(failing("folder=240"), (Names{"folder1", "folder2", "folder3"}));
    EXPECT_EQ(failing("user"), Names{"user"});
    EXPECT_EQ(failing("username"), Names{"username"});
    // Several faults are separated by commas, and a name that is not known is ignored. The result
    // follows the order of the calls.
    EXPECT_EQ(failing("logon,username,unknown"), (Names{"logon", "username"}));
}
