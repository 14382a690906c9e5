// The contacts table through the exports: contacts to the handheld byte for
// byte and back, khard on the same folder at the other end, changes on both
// sides, a new record sent again, and records whose lengths lie.
#include "outlook/library/tests/support/AddressRecords.h"
#include "outlook/library/tests/support/MirelleTest.h"
#include "outlook/model/Application.h"
#include "outlook/model/ContactItem.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/tests/support/TestStore.h"
#include "platform/byteorder.h"
#include "testsupport/FileBytes.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;
using Outlook::ContactItem;
using P = Outlook::ContactProperty;

namespace {

// The first id the PC gives out, with the top bit set; the records these tests send as the
// handheld's own have the id 0x10. Numbering starts here again once the sync folder is removed.
constexpr uint32_t kFirst = 0x80000001;

using Properties = std::vector<std::pair<P, std::string>>;

// Tests stage runs: Start, then SetToPC for records from the handheld or GetFromPC and GetOK for
// records to it, then End, after which they look at the store and the sync tables. The second
// argument is the kind of change: 1 a deletion, 2 an edit, 3 a new record.
class ContactsTest : public MirelleTest {
protected:
    fs::path Address() const { return TableFolder("Address"); }

    std::string NewContact(const Properties &properties) const
    {
        auto contact = std::dynamic_pointer_cast<ContactItem>(
            Outlook::Application::Create()->CreateItem(Outlook::olContactItem));
        for (const auto &[property, text] : properties)
            contact->Set(property, text);
        contact->Save();
        return contact->EntryID();
    }

    std::shared_ptr<ContactItem> Contact(const std::string &entryId) const
    {
        return std::dynamic_pointer_cast<ContactItem>(
            Outlook::Application::Create()->GetNamespace("MAPI")->GetItemFromID(entryId));
    }

    std::vector<std::string> ContactFiles() const { return ItemFiles("contacts", ".vcf"); }

    // A run in which the handheld gave the record id, on an otherwise empty
    // table; its contact's EntryID.
    std::string MappedContact(uint32_t id, const AddressTexts &texts)
    {
        return MappedItem(6, "Address", AddressRecord(id, texts));
    }

    // khard's lines, sorted.
    std::vector<std::string> KhardLines(const std::vector<std::string> &arguments)
    {
        // Sorting makes the tests independent of the order khard prints in. A failed run is
        // reported without stopping the caller, since a fatal assertion cannot stand in a function
        // that returns a value.
        const ProgramRun run = RunKhard(store / "contacts", folders.path(), arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> lines;
        std::istringstream output(run.output);
        for (std::string line; std::getline(output, line);)
            lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

} // namespace

// A start as bob gives 1 and offers the contact already in the store as a new record. A start as
// Wei gives 0 and, as a later test shows, offers nothing while the tables do not exist.
TEST_F(ContactsTest, AContactGoesToTheHandheldByteForByte)
{
    // Four numbers for three office slots: business, fax and mobile fill them with digits 1, 2 and
    // 3, and the pager moves to the first home slot with digit 4. Hence 123 and 411 in the type
    // fields, 1 being the digit of an empty slot.
    NewContact({{P::LastName, "Li"},
                {P::FirstName, "Wei"},
                {P::BusinessTelephoneNumber, "111"},
                {P::BusinessFaxNumber, "222"},
                {P::MobileTelephoneNumber, "333"},
                {P::PagerNumber, "444"}});
    ASSERT_EQ(Start("bob"), 1);
    // The 36 lengths take 72 bytes and the fields 90. A length counts a text's NUL but not its pad
    // byte: Li has length 3 and fills 4 bytes, an empty text has length 1 and fills 2. The type
    // digits have no NUL, so the zero after 123 is pad.
    const Bytes expected = {
        // the lengths
        0x00, 0x04, 0x00, 0x02, 0x00, 0x02,              // UNIQUEID, GROUP, HomeOffice
        0x00, 0x03, 0x00, 0x04,                          // LASTNAME, FIRSTNAME
        0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01,  // COMPANY, TITLE, EMAIL, WEB
        0x00, 0x04, 0x00, 0x04, 0x00, 0x04,              // PHONE1 to PHONE3
        0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01,  // ADDRESS to ZIPCODE
        0x00, 0x01, 0x00, 0x01,                          // OTHER1, OTHER2
        0x00, 0x01, 0x00, 0x01,                          // HomeEMAIL, HomeWEB
        0x00, 0x04, 0x00, 0x01, 0x00, 0x01,              // HomePHONE1 to HomePHONE3
        0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01,  // HomeADDRESS to HomeZIPCODE
        0x00, 0x01, 0x00, 0x01,                          // HomeOTHER1, HomeOTHER2
        0x00, 0x01, 0x00, 0x03, 0x00, 0x01, 0x00, 0x03,  // ShowNthNo, PhoneType, ShowNthNoH, HPhoneType
        0x00, 0x01,                                      // Note
        // the fields
        0x80, 0x00, 0x00, 0x01, 0x00, 0x01, '2', 0x00,   // the id, GROUP 1, HomeOffice
        'L', 'i', 0x00, 0x00, 'W', 'e', 'i', 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        '1', '1', '1', 0x00, '2', '2', '2', 0x00, '3', '3', '3', 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00,
        '4', '4', '4', 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00,
        '1', 0x00, '1', '2', '3', 0x00, '1', 0x00, '4', '1', '1', 0x00,
        0x00, 0x00,
    };
    ASSERT_EQ(expected.size(), 162u);
    EXPECT_EQ(GetFromPC(6, 3), expected);
    EXPECT_EQ(mirelle->GetOK(6, 3), 1);
    EXPECT_EQ(GetFromPC(6, 3), std::nullopt);
}

TEST_F(ContactsTest, ANewRecordBecomesAContactKhardReads)
{
    ASSERT_EQ(Start("bob"), 1);
    // By the digits 313 the first slot is the mobile 111 and the second the business 222, while
    // 333 asks for the mobile again and is dropped. At home 211 gives the fax 444, then the two
    // home numbers 555 and 666. The line break in ADDRESS is written as a space.
    EXPECT_EQ(SetToPC(6, 3,
                      AddressRecord(0x10, {{ADDR_LASTNAME, "Li"},
                                           {ADDR_FIRSTNAME, "Wei"},
                                           {ADDR_PHONE1, "111"},
                                           {ADDR_PHONE2, "222"},
                                           {ADDR_PHONE3, "333"},
                                           {ADDR_PHONETYPE, "313"},
                                           {ADDR_HOMEPHONE1, "444"},
                                           {ADDR_HOMEPHONE2, "555"},
                                           {ADDR_HOMEPHONE3, "666"},
                                           {ADDR_HPHONETYPE, "211"},
                                           {ADDR_ADDRESS, "a\nb"}})),
              1);
    End();
    const std::vector<std::string> files = ContactFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(MapRows(Address()), (std::vector<MapRowSeen>{{0x10, files[0], std::nullopt}}))
        << "the contacts keep no category in the map";

    std::shared_ptr<ContactItem> contact = Contact(files[0]);
    ASSERT_TRUE(contact);
    // The empty properties are listed too, to show that the dropped 333 did not end up in another
    // one.
    const std::pair<P, std::string> numbers[] = {
        {P::MobileTelephoneNumber, "111"}, {P::BusinessTelephoneNumber, "222"}, {P::HomeFaxNumber, "444"},
        {P::HomeTelephoneNumber, "555"},   {P::Home2TelephoneNumber, "666"},    {P::Business2TelephoneNumber, ""},
        {P::BusinessFaxNumber, ""},        {P::PagerNumber, ""},                {P::OtherTelephoneNumber, ""},
    };
    for (const auto &[property, number] : numbers)
        EXPECT_EQ(contact->Get(property), number) << "phone property " << int(property);
    EXPECT_EQ(contact->BusinessAddressStreet(), "a b");

    EXPECT_EQ(KhardLines({"phone", "--parsable"}),
              (std::vector<std::string>{"111\tWei Li\tCELL", "222\tWei Li\tWORK, VOICE", "444\tWei Li\tHOME, FAX",
                                        "555\tWei Li\tHOME, VOICE", "666\tWei Li\tHOME, VOICE"}));
    const std::vector<std::string> addresses = KhardLines({"postaddress", "--parsable"});
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_NE(addresses[0].find("'street': 'a b'"), std::string::npos) << addresses[0];
    EXPECT_NE(addresses[0].find("\tWORK"), std::string::npos) << addresses[0];
}

TEST_F(ContactsTest, AContactKhardMadeGoesToTheHandheld)
{
    const fs::path yaml = folders / "contact.yaml";
    std::ofstream(yaml) << "First name : Wei\nLast name : Li\nOrganisation : Acme\nTitle : Boss\n"
                           "Phone :\n    work : 111\n    work, fax : 222\n    cell : 333\n    home : 444\n"
                           "Email :\n    work : w@acme.example\n    home : h@home.example\n"
                           "Address :\n    work :\n        Street : 1 Main St\n        City : Springfield\n"
                           "        Region : IL\n        Code : 62701\n        Country : USA\n"
                           "Note : |-\n    line one\n    line two\n";
    const ProgramRun made = RunKhard(store / "contacts", folders.path(), {"new", "-a", "store", "-i", yaml.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;

    ASSERT_EQ(Start("bob"), 1);
    const std::optional<Bytes> record = GetFromPC(6, 3);
    ASSERT_TRUE(record);
    const std::optional<std::vector<std::string>> values = ImageValues(*record, ADDR_FIELD_COUNT);
    ASSERT_TRUE(values);
    // Work, fax and cell fill the office slots as 1, 2 and 3, and the home number takes the first
    // home slot. Only a work address was given, so the home street is empty. The note's lines end
    // in CR LF in the record.
    const std::pair<AddrField, std::string> sent[] = {
        {ADDR_LASTNAME, "Li"},          {ADDR_FIRSTNAME, "Wei"},          {ADDR_COMPANY, "Acme"},
        {ADDR_TITLE, "Boss"},           {ADDR_EMAIL, "w@acme.example"},   {ADDR_HOMEEMAIL, "h@home.example"},
        {ADDR_PHONE1, "111"},           {ADDR_PHONE2, "222"},             {ADDR_PHONE3, "333"},
        {ADDR_PHONETYPE, "123"},        {ADDR_HOMEPHONE1, "444"},         {ADDR_HOMEPHONE2, ""},
        {ADDR_HPHONETYPE, "111"},       {ADDR_ADDRESS, "1 Main St"},      {ADDR_CITY, "Springfield"},
        {ADDR_STATE, "IL"},             {ADDR_ZIPCODE, "62701"},          {ADDR_COUNTRY, "USA"},
        {ADDR_HOMEADDRESS, ""},         {ADDR_NOTE, "line one\r\nline two"},
    };
    for (const auto &[field, text] : sent)
        EXPECT_EQ(TextOf((*values)[field]), text) << AddrDMField[field].szFieldName;
    // UNIQUEID is the first field, so it begins right after the length table of 36 times 2 bytes,
    // high byte first.
    EXPECT_EQ(GetBE32(&(*record)[72]), kFirst);
}

TEST_F(ContactsTest, KhardsWebPageReachesTheHandheldAndAnEditThereLosesNothing)
{
    const fs::path yaml = folders / "contact.yaml";
    // Nine numbers, three more than a record has slots for, and a web address with a comma and a
    // semicolon, which separate values in a vCard and so have to be kept apart from such use.
    std::ofstream(yaml) << "First name : Wei\nLast name : Li\nTitle : Boss\nWebpage : http://wei.example/a,b;c\n"
                           "Phone :\n    work : [555, 556]\n    work, fax : 111\n    cell : 333\n"
                           "    home : [666, 667]\n    home, fax : 222\n    pager : 777\n    Custom : 444\n";
    const ProgramRun made = RunKhard(store / "contacts", folders.path(), {"new", "-a", "store", "-i", yaml.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    auto khard = [&] {
        const ProgramRun shown = RunKhard(store / "contacts", folders.path(), {"show", "--format", "yaml", "Wei"});
        EXPECT_EQ(shown.exitCode, 0) << shown.output;
        return shown.output;
    };
    const std::vector<std::string> numbers = KhardLines({"phone", "--parsable"});
    ASSERT_EQ(numbers.size(), 9u);

    ASSERT_EQ(Start("bob"), 1);
    const std::optional<Bytes> record = GetFromPC(6, 3);
    ASSERT_TRUE(record);
    ASSERT_EQ(mirelle->GetOK(6, 3), 1);
    End();
    std::vector<std::string> values = ImageValues(*record, ADDR_FIELD_COUNT).value_or(std::vector<std::string>());
    // A record that could not be split is an empty vector by now, so the test has to stop here,
    // before values is indexed by field.
    ASSERT_EQ(values.size(), size_t(ADDR_FIELD_COUNT));
    EXPECT_EQ(TextOf(values[ADDR_WEB]), "http://wei.example/a,b;c");

    // The title changed on the handheld: the web page and the numbers the
    // handheld never had stay.
    values[ADDR_TITLE] = ValueOf(ADDR_TITLE, "Chief");
    ASSERT_EQ(Start("Wei"), 0);
    EXPECT_EQ(SetToPC(6, 2, ImageOf(values)), 1);
    End();
    std::string shown = khard();
    EXPECT_NE(shown.find("\nWebpage: http://wei.example/a,b;c\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nTitle: Chief\n"), std::string::npos) << shown;
    EXPECT_EQ(KhardLines({"phone", "--parsable"}), numbers);

    // The web page changed there: the new one is the business home page.
    values[ADDR_WEB] = ValueOf(ADDR_WEB, "http://new.example/?q=1,2;x");
    ASSERT_EQ(Start("Wei"), 0);
    EXPECT_EQ(SetToPC(6, 2, ImageOf(values)), 1);
    End();
    shown = khard();
    // With two pages khard prints a list under the key instead of one value beside it: the old
    // page, still the WebPage, and the new one, now the business home page.
    EXPECT_NE(shown.find("\nWebpage:\n"), std::string::npos) << shown;
    for (const char *page : {"http://wei.example/a,b;c", "http://new.example/?q=1,2;x"})
        EXPECT_NE(shown.find(std::string("\n  - ") + page + "\n"), std::string::npos) << page << "\n" << shown;
    EXPECT_EQ(KhardLines({"phone", "--parsable"}), numbers);
}

// Where the versions differ, the mapped contact takes the handheld's and a copy keeps Outlook's.
// Where they are alike, no copy is made and the contact keeps its own fuller texts.
TEST_F(ContactsTest, ChangesOnBothSidesKeepBothVersionsUnlessTheyAreAlike)
{
    struct Case {
        const char *name;
        AddressTexts first;    // the record as the handheld first gave it
        Properties outlook;    // the change in Outlook
        AddressTexts handheld; // the record as the handheld changed it
        bool conflict;
        Properties after;      // the mapped contact afterwards
    };
    const std::string body(5000, 'b');
    // In the first case Outlook sets 999 while the handheld adds a first name: the mapped contact
    // ends with Wei and 111, the copy with 999. In the second both sides have the name Wei, and
    // the missing PHONE2 alone makes the conflict. Further down, a Body of 5000 bytes counts as
    // equal to its first 4095 and stays whole, and LF counts as equal to CR LF.
    const Case cases[] = {
        {"changed differently",
         {{ADDR_LASTNAME, "Li"}, {ADDR_PHONE1, "111"}},
         {{P::BusinessTelephoneNumber, "999"}},
         {{ADDR_LASTNAME, "Li"}, {ADDR_FIRSTNAME, "Wei"}, {ADDR_PHONE1, "111"}},
         true,
         {{P::FirstName, "Wei"}, {P::BusinessTelephoneNumber, "111"}}},
        {"a number emptied on the handheld",
         {{ADDR_LASTNAME, "Li"}, {ADDR_PHONE1, "111"}, {ADDR_PHONE2, "112"}},
         {{P::FirstName, "Wei"}},
         {{ADDR_LASTNAME, "Li"}, {ADDR_FIRSTNAME, "Wei"}, {ADDR_PHONE1, "111"}},
         true,
         {{P::Business2TelephoneNumber, ""}}},
        {"changed alike",
         {{ADDR_LASTNAME, "Li"}},
         {{P::FirstName, "Wei"}, {P::BusinessTelephoneNumber, "111"}},
         {{ADDR_LASTNAME, "Li"}, {ADDR_FIRSTNAME, "Wei"}, {ADDR_PHONE1, "111"}},
         false,
         {{P::FirstName, "Wei"}}},
        {"alike, with a fax in slot 1",
         {{ADDR_LASTNAME, "Li"}},
         {{P::BusinessFaxNumber, "222"}},
         {{ADDR_LASTNAME, "Li"}, {ADDR_PHONE1, "222"}, {ADDR_PHONETYPE, "211"}},
         false,
         {{P::BusinessFaxNumber, "222"}}},
        {"alike, with a Body over 4095 bytes",
         {{ADDR_LASTNAME, "Li"}},
         {{P::Body, body}},
         {{ADDR_LASTNAME, "Li"}, {ADDR_NOTE, body.substr(0, 4095)}},
         false,
         {{P::Body, body}}},
        {"alike, with lines typed on the handheld",
         {{ADDR_LASTNAME, "Li"}},
         {{P::Body, "a\r\nb"}, {P::BusinessAddressStreet, "s1\ns2"}},
         {{ADDR_LASTNAME, "Li"}, {ADDR_NOTE, "a\nb"}, {ADDR_ADDRESS, "s1\ns2"}},
         false,
         {{P::Body, "a\r\nb"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without sync tables or contacts. Leftovers would add rows to the tables
        // and move the next id past kFirst, which the checks below expect for the copy.
        fs::remove_all(SyncFolder());
        for (const std::string &file : ContactFiles())
            fs::remove(store / "contacts" / (file + ".vcf"));
        const std::string entryId = MappedContact(0x10, c.first);
        ASSERT_FALSE(entryId.empty());
        std::shared_ptr<ContactItem> changed = Contact(entryId);
        for (const auto &[property, text] : c.outlook)
            changed->Set(property, text);
        changed->Save();
        // The edit above went straight to the store; this row, kind 2 for id 0x10, records it in
        // the change table, so the run meets a change on both sides.
        ASSERT_TRUE(AddChangeRow(Address(), 0x10, 2));

        ASSERT_EQ(Start("Wei"), 0);
        EXPECT_EQ(SetToPC(6, 2, AddressRecord(0x10, c.handheld)), 1);
        End();
        for (const auto &[property, text] : c.after)
            EXPECT_EQ(Contact(entryId)->Get(property), text) << "property " << int(property);
        // A run started as Wei leaves no index files behind, unlike the one started as bob in the
        // next test.
        EXPECT_FALSE(fs::exists(Address() / "Map.ndx"));
        EXPECT_FALSE(fs::exists(Address() / "ModifyTable.ndx"));
        if (!c.conflict) {
            // Both sides hold the same, so Outlook's own change row goes as well and nothing is
            // left to send.
            EXPECT_EQ(ContactFiles(), std::vector<std::string>{entryId});
            EXPECT_EQ(ChangeRows(Address()), std::vector<ChangeRowSeen>{});
            EXPECT_EQ(MapRows(Address()), (std::vector<MapRowSeen>{{0x10, entryId, std::nullopt}}));
            continue;
        }
        // A copy keeps the Outlook version and goes back as new; the
        // contact, overwritten, goes back as edited.
        const std::vector<std::string> files = ContactFiles();
        ASSERT_EQ(files.size(), 2u);
        const std::string copy = files[0] == entryId ? files[1] : files[0];
        EXPECT_EQ(ChangeRows(Address()), (std::vector<ChangeRowSeen>{{0x10, 2}, {kFirst, 3}}));
        // The copy's row carries category 1, while the row of the contact that came from the
        // handheld has none.
        EXPECT_EQ(MapRows(Address()), (std::vector<MapRowSeen>{{0x10, entryId, std::nullopt}, {kFirst, copy, 1}}));
        for (const auto &[property, text] : c.outlook)
            EXPECT_EQ(Contact(copy)->Get(property), text) << "property " << int(property);
    }
}

TEST_F(ContactsTest, ANewRecordSentAgainOverwritesItsContact)
{
    const Bytes record = AddressRecord(0x10, {{ADDR_LASTNAME, "Li"}, {ADDR_PHONE1, "111"}});
    ASSERT_EQ(Start("bob"), 1);
    EXPECT_EQ(SetToPC(6, 3, record), 1);
    // The same record twice within one run: the second finds the contact the first made and writes
    // to that, so one file and one map row remain.
    EXPECT_EQ(SetToPC(6, 3, record), 1);
    End();
    const std::vector<std::string> first = ContactFiles();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(MapRows(Address()), (std::vector<MapRowSeen>{{0x10, first[0], std::nullopt}}));
    EXPECT_TRUE(fs::exists(Address() / "Map.ndx"));
    EXPECT_TRUE(fs::exists(Address() / "ModifyTable.ndx"));

    // A run broken off: the next one has the record again, changed meanwhile.
    ASSERT_EQ(Start("Wei"), 0);
    // A new record whose id is already mapped works like an edit: the contact keeps its EntryID
    // and takes the new number, and no change row is left.
    EXPECT_EQ(SetToPC(6, 3, AddressRecord(0x10, {{ADDR_LASTNAME, "Li"}, {ADDR_PHONE1, "222"}})), 1);
    End();
    EXPECT_EQ(ContactFiles(), first);
    EXPECT_EQ(Contact(first[0])->BusinessTelephoneNumber(), "222");
    EXPECT_EQ(MapRows(Address()), (std::vector<MapRowSeen>{{0x10, first[0], std::nullopt}}));
    EXPECT_EQ(ChangeRows(Address()), std::vector<ChangeRowSeen>{});

    // Its contact gone behind the run's back: a new one takes the record.
    ASSERT_EQ(Start("Wei"), 0);
    // Removed after Start, so the map still names this contact when the record arrives. The row of
    // 0x10 then gets the new contact's EntryID; no second row is added.
    fs::remove(store / "contacts" / (first[0] + ".vcf"));
    EXPECT_EQ(SetToPC(6, 3, record), 1);
    End();
    const std::vector<std::string> second = ContactFiles();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second, first);
    EXPECT_EQ(MapRows(Address()), (std::vector<MapRowSeen>{{0x10, second[0], std::nullopt}}));
}

TEST_F(ContactsTest, ANewRecordSentAgainMeetsWhatChangedInOutlookAsAnEditedOneWould)
{
    const Bytes record = AddressRecord(0x10, {{ADDR_LASTNAME, "Li"}, {ADDR_PHONE1, "111"}});
    const std::string entryId = MappedContact(0x10, {{ADDR_LASTNAME, "Li"}, {ADDR_PHONE1, "111"}});
    ASSERT_FALSE(entryId.empty());

    // Edited in Outlook before the record came again: both versions stay.
    std::shared_ptr<ContactItem> edited = Contact(entryId);
    edited->SetBusinessTelephoneNumber("999");
    edited->Save();
    ASSERT_TRUE(AddChangeRow(Address(), 0x10, 2));
    ASSERT_EQ(Start("Wei"), 0);
    // The pending edit of 0x10 leads to a copy with 999, filed as new under kFirst, and the mapped
    // contact goes back to 111.
    EXPECT_EQ(SetToPC(6, 3, record), 1);
    End();
    ASSERT_EQ(ContactFiles().size(), 2u);
    EXPECT_EQ(Contact(entryId)->BusinessTelephoneNumber(), "111");
    EXPECT_EQ(ChangeRows(Address()), (std::vector<ChangeRowSeen>{{0x10, 2}, {kFirst, 3}}));

    // Deleted in Outlook: the handheld's version comes back there, and no
    // deletion goes to the handheld.
    DeleteItem(entryId);
    ASSERT_EQ(Start("Wei"), 0);
    EXPECT_EQ(SetToPC(6, 3, record), 1);
    EXPECT_EQ(GetFromPC(6, 1), std::nullopt);
    End();
    const std::optional<std::vector<MapRowSeen>> rows = MapRows(Address());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].id, 0x10u);
    EXPECT_NE((*rows)[0].entryId, entryId);
    EXPECT_EQ(Contact((*rows)[0].entryId)->BusinessTelephoneNumber(), "111");
    // The copy was never fetched, so its row from the run before still waits. The row of 0x10 is
    // gone: the record that came in settled both the old edit and the deletion.
    EXPECT_EQ(ChangeRows(Address()), (std::vector<ChangeRowSeen>{{kFirst, 3}}));
}

TEST_F(ContactsTest, WithoutItsTablesGetFromPCGivesNothingAndMakesNone)
{
    NewContact({{P::LastName, "Li"}});
    ASSERT_EQ(Start("Wei"), 0);
    // Li is in the store, yet without tables no kind of change is reported for it, and merely
    // asking must not create them.
    for (uint32_t kind : {1, 2, 3})
        EXPECT_EQ(GetFromPC(6, kind), std::nullopt) << kind;
    EXPECT_FALSE(fs::exists(Address() / "ModifyTable.dm"));
    EXPECT_FALSE(fs::exists(Address() / "MapID.dm"));

    // A record from the handheld makes them.
    EXPECT_EQ(SetToPC(6, 3, AddressRecord(0x10, {{ADDR_LASTNAME, "Lu"}})), 1);
    // The tables exist now, but making them does not take in contacts already in the store: Li is
    // still not offered, and the map has a row for Lu alone.
    EXPECT_EQ(GetFromPC(6, 3), std::nullopt);
    End();
    const std::optional<std::vector<MapRowSeen>> rows = MapRows(Address());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(Contact((*rows)[0].entryId)->LastName(), "Lu");
}

TEST_F(ContactsTest, RecordsWhoseLengthsLieChangeNothing)
{
    const std::string entryId = NewContact({{P::LastName, "Li"}});
    ASSERT_EQ(Start("bob"), 1);
    // After this exchange the contact is mapped under kFirst with no change pending, so the good
    // record at the end is a plain edit of it.
    ASSERT_TRUE(GetFromPC(6, 3));  // the contact on the handheld: its row goes
    ASSERT_EQ(mirelle->GetOK(6, 3), 1);
    const Bytes good = AddressRecord(kFirst, {{ADDR_LASTNAME, "Lu"}, {ADDR_NOTE, "note"}});
    const std::vector<std::string> values = *ImageValues(good, ADDR_FIELD_COUNT);
    // ImageOf works out the lengths from the values, so here the table agrees with the data and
    // the value itself does not suit its field.
    auto withValue = [&](AddrField field, std::string value) {
        std::vector<std::string> changed = values;
        changed[field] = std::move(value);
        return ImageOf(changed);
    };
    // Here the data stays and only the field's 16-bit entry, at twice its number, is overwritten,
    // so table and data disagree.
    auto withLength = [&](AddrField field, uint16_t length) {
        Bytes block = good;
        PutBE16(&block[2 * field], length);
        return block;
    };
    std::vector<std::string> fewer = values, more = values;
    fewer.pop_back();
    more.push_back(std::string("x\0", 2));
    Bytes longer = good, shorter = good;
    longer.push_back(0);
    shorter.pop_back();
    // 71 bytes are one short of the length table. The note fills 6 bytes with its NUL and pad, so
    // a length of 7 reaches one past the end. A name of 121 bytes and a note of 4096 are one over
    // what their fields hold. With 35 or 37 fields the data begins two bytes before or after the
    // place a table of 36 lengths gives it.
    const std::pair<const char *, Bytes> blocks[] = {
        {"shorter than the length table", Bytes(good.begin(), good.begin() + 71)},
        {"a table of zeros", Bytes(72, 0)},
        {"a length past the block", withLength(ADDR_LASTNAME, 0xFFFF)},
        {"the last length past the block", withLength(ADDR_NOTE, 7)},
        {"a name longer than its field", withValue(ADDR_LASTNAME, std::string(121, 'x') + '\0')},
        {"a note longer than its field", withValue(ADDR_NOTE, std::string(4096, 'x') + '\0')},
        {"four type digits", withValue(ADDR_PHONETYPE, "1111")},
        {"an id of two bytes", withValue(ADDR_UNIQUEID, std::string("\x80\x00", 2))},
        {"35 fields", ImageOf(fewer)},
        {"37 fields", ImageOf(more)},
        {"a byte more than the lengths", longer},
        {"a byte less than the lengths", shorter},
    };
    // Taken after the first exchange, so the comparison shows only what the refused records did,
    // both to the contacts and to the sync tables.
    const std::map<fs::path, std::string> before = FilesUnder(store), syncBefore = FilesUnder(SyncFolder());
    for (const auto &[name, block] : blocks) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SetToPC(6, 2, block), 0);
        EXPECT_EQ(SetToPC(6, 3, block), 0);
    }
    EXPECT_TRUE(FilesUnder(store) == before) << "the store changed";
    EXPECT_TRUE(FilesUnder(SyncFolder()) == syncBefore) << "the sync folder changed";

    EXPECT_EQ(SetToPC(6, 2, good), 1) << "a whole record still goes in";
    End();
    EXPECT_EQ(Contact(entryId)->LastName(), "Lu");
}
