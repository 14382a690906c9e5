// The contacts table's record functions on their own, on contacts of a
// store: a contact to a record and back, where the phone slots go, texts cut
// to their fields, and the comparison of a record with a contact.
#include "outlook/library/StoreTurn.h"
#include "outlook/library/TableModule.h"
#include "outlook/library/tests/support/AddressRecords.h"
#include "outlook/library/tests/support/MirelleTest.h"
#include "outlook/model/Application.h"
#include "outlook/model/ContactItem.h"
#include "outlook/model/NameSpace.h"

#include <utility>

namespace fs = std::filesystem;
using Outlook::ContactItem;
using P = Outlook::ContactProperty;

namespace {

using Properties = std::vector<std::pair<P, std::string>>;

// ExpectPhones checks these nine properties and two tests fill a contact from them, so a phone
// property missing here would go unchecked.
constexpr P kPhones[] = {
    P::BusinessTelephoneNumber, P::Business2TelephoneNumber, P::BusinessFaxNumber,
    P::MobileTelephoneNumber,   P::PagerNumber,              P::OtherTelephoneNumber,
    P::HomeTelephoneNumber,     P::Home2TelephoneNumber,     P::HomeFaxNumber,
};

const std::string kGbk = "\xD6\xD0";  // one two-byte character

// Calls the module's build, read, write and same directly, inside one store turn. Most tests build
// a record from a contact, split it into values, change some, write the joined record back and
// look at the contact fetched again by its EntryID.
class ContactRecordsTest : public ::testing::Test {
protected:
    // The store is set up before the application is created, and the turn comes last. The turn is
    // an optional because member initialisers run before this body, when there is no store yet.
    ContactRecordsTest()
    {
        RunOutlookStore({"init", (folders / "store").string(), "Wei"}, folders.path());
        app = Outlook::Application::Create();
        turn.emplace(module, folders / "sync" / "Address");
    }

    // Ends the turn while the application and the folders still exist, since members are destroyed
    // only after this body.
    ~ContactRecordsTest() override { turn->End(); }

    // A contact with these properties, saved when told.
    std::shared_ptr<ContactItem> NewContact(const Properties &properties, bool save)
    {
        auto contact = std::dynamic_pointer_cast<ContactItem>(app->CreateItem(Outlook::olContactItem));
        for (const auto &[property, text] : properties)
            contact->Set(property, text);
        if (save)
            contact->Save();
        return contact;
    }

    // Fetches the contact anew by its EntryID, so a test sees what was stored and not just what
    // its own object holds. The cast gives null for an item that is not a contact.
    std::shared_ptr<ContactItem> Reopen(const ContactItem &contact)
    {
        return std::dynamic_pointer_cast<ContactItem>(app->GetNamespace("MAPI")->GetItemFromID(contact.EntryID()));
    }

    // The record the builder makes of a contact, as its values.
    std::vector<std::string> Built(ContactItem &contact, uint32_t id = 0x80000001)
    {
        Bytes record;
        EXPECT_EQ(module.records->build(contact, id, 0, *turn, record), BuildResult::Built);
        // A record that ImageValues cannot split by its lengths fails the test, and the empty
        // strings returned in its place keep the callers' indexing by field within bounds.
        std::optional<std::vector<std::string>> values = ImageValues(record, ADDR_FIELD_COUNT);
        EXPECT_TRUE(values) << "the lengths do not add up to the record";
        return values.value_or(std::vector<std::string>(ADDR_FIELD_COUNT));
    }

    void Write(const Bytes &record, ContactItem &contact)
    {
        // A record goes to write only after read has accepted it. The fatal assertion leaves this
        // helper, not the test that called it: after a refused record the test goes on with an
        // unwritten contact.
        ASSERT_TRUE(module.records->read(record));
        module.records->write(record, contact, false);
    }

    bool Same(const Bytes &record, ContactItem &contact) { return module.records->same(record, contact); }

    TestFolders folders;
    std::shared_ptr<Outlook::Application> app;
    const TableModule &module = *FindTableModule(6);
    std::optional<StoreTurn> turn;
};

// Whether the contact's phone numbers are those given, every other one empty.
void ExpectPhones(const ContactItem &contact, const Properties &numbers)
{
    for (P phone : kPhones) {
        std::string expected;
        for (const auto &[property, text] : numbers)
            if (property == phone)
                expected = text;
        EXPECT_EQ(contact.Get(phone), expected) << "phone property " << int(phone);
    }
}

} // namespace

// Each case goes full circle: build, compare the texts sent, edit the split values, write, fetch
// again and build once more. Only the fields and properties a case lists are compared.
TEST_F(ContactRecordsTest, AContactGoesToTheHandheldAndComesBackAsTheHandheldLeftIt)
{
    struct Case {
        const char *name;
        Properties contact;
        AddressTexts sent;                // texts the record carries
        AddressTexts edits;               // what the handheld changes before it sends the record back
        std::optional<uint16_t> category; // the handheld's category, when it gives one
        Properties after;                 // the contact afterwards
    };
    const std::string body(5000, 'x');
    // Two digits 1 fill a side's first and second number, so of the office slots 11, 12 and 13 the
    // last has nowhere to go, and the empty mobile and other numbers show it was not moved there.
    // In case E the lone second number travels in slot 1; digit 1 names the kind of number, not
    // which of the two, so 222 returns as the first.
    const Case cases[] = {
        {"no phones",
         {{P::LastName, "A"}},
         {{ADDR_PHONE1, ""}, {ADDR_PHONE2, ""}, {ADDR_PHONE3, ""}, {ADDR_PHONETYPE, "111"},
          {ADDR_HOMEPHONE1, ""}, {ADDR_HOMEPHONE2, ""}, {ADDR_HOMEPHONE3, ""}, {ADDR_HPHONETYPE, "111"}},
         {},
         std::nullopt,
         {{P::LastName, "A"}, {P::BusinessTelephoneNumber, ""}, {P::HomeTelephoneNumber, ""}}},
        {"digits 1, 1, 1 on both sides: the third is dropped",
         {{P::LastName, "B"}},
         {},
         {{ADDR_PHONE1, "11"}, {ADDR_PHONE2, "12"}, {ADDR_PHONE3, "13"}, {ADDR_PHONETYPE, "111"},
          {ADDR_HOMEPHONE1, "21"}, {ADDR_HOMEPHONE2, "22"}, {ADDR_HOMEPHONE3, "23"}, {ADDR_HPHONETYPE, "111"}},
         std::nullopt,
         {{P::BusinessTelephoneNumber, "11"}, {P::Business2TelephoneNumber, "12"}, {P::HomeTelephoneNumber, "21"},
          {P::Home2TelephoneNumber, "22"}, {P::MobileTelephoneNumber, ""}, {P::OtherTelephoneNumber, ""}}},
        {"a Body of 5000 bytes goes as 4095 and, left alone, stays whole",
         {{P::LastName, "C"}, {P::Body, body}},
         {{ADDR_NOTE, body.substr(0, 4095)}},
         {},
         std::nullopt,
         {{P::Body, body}}},
        {"a long Body edited on the handheld",
         {{P::LastName, "C2"}, {P::Body, body}},
         {{ADDR_NOTE, body.substr(0, 4095)}},
         {{ADDR_NOTE, "short"}},
         std::nullopt,
         {{P::Body, "short"}}},
        {"category 5 from the handheld",
         {{P::LastName, "D"}},
         {},
         {},
         5,
         {{P::LastName, "D"}}},
        {"only Business2 goes in slot 1 and comes back to Business",
         {{P::LastName, "E"}, {P::Business2TelephoneNumber, "222"}},
         {{ADDR_PHONE1, "222"}, {ADDR_PHONETYPE, "111"}},
         {},
         std::nullopt,
         {{P::BusinessTelephoneNumber, "222"}, {P::Business2TelephoneNumber, ""}}},
        {"WebPage shows in WEB; WEB goes back to BusinessHomePage",
         {{P::LastName, "F"}, {P::WebPage, "web.example"}, {P::BusinessHomePage, "old.example"}},
         {{ADDR_WEB, "web.example"}},
         {{ADDR_WEB, "new.example"}},
         std::nullopt,
         {{P::BusinessHomePage, "new.example"}, {P::WebPage, "web.example"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built before its first save: a card saved with Business2 alone
        // reads it back as the first number.
        std::shared_ptr<ContactItem> contact = NewContact(c.contact, false);
        std::vector<std::string> values = Built(*contact);
        for (const auto &[field, text] : c.sent)
            EXPECT_EQ(TextOf(values[field]), text) << AddrDMField[field].szFieldName;

        for (const auto &[field, text] : c.edits)
            values[field] = ValueOf(field, text);
        if (c.category)
            values[ADDR_GROUP] = {char(*c.category >> 8), char(*c.category)};
        // The contact was not saved up to here, so finding it by its EntryID afterwards shows that
        // write stores it too.
        Write(ImageOf(values), *contact);
        std::shared_ptr<ContactItem> written = Reopen(*contact);
        ASSERT_TRUE(written);
        for (const auto &[property, text] : c.after)
            EXPECT_EQ(written->Get(property), text) << "property " << int(property);

        // Whatever category the handheld gave, the contact goes back in 1.
        const std::vector<std::string> again = Built(*written);
        // The length is given because the value begins with a NUL, which would otherwise end the
        // string at once.
        EXPECT_EQ(again[ADDR_GROUP], std::string("\0\1", 2));
        EXPECT_EQ(again[ADDR_HOMEOFFICE], std::string("2\0", 2));
    }
}

// The cases show the digits: 1 is a side's main number, twice; 2 its fax, once; 3, 4 and 5 are
// mobile, pager and other, shared by both sides. Slots are taken in order, office before home, and
// a number whose place is taken is dropped.
TEST_F(ContactRecordsTest, PhoneSlotsGoWhereTheirDigitsSay)
{
    struct Case {
        const char *name;
        std::string office[3];
        std::string officeDigits;
        std::string home[3];
        std::string homeDigits;
        Properties numbers;  // every other one empty
    };
    using enum P;
    // With office digits 2, 2, 2 the empty first slot uses up the business fax, so f and f2 are
    // dropped and that fax ends empty, while hf takes the home fax. A shared number works the
    // other way: the empty office slot with digit 3 leaves the mobile free, and m from the home
    // side gets it. In 0, 6, 1 only the last digit has a place, so b alone is written.
    const Case cases[] = {
        {"3, 1, 3: the mobile is taken", {"a", "b", "c"}, "313", {}, "111",
         {{MobileTelephoneNumber, "a"}, {BusinessTelephoneNumber, "b"}}},
        {"home 2, 1, 1", {}, "111", {"f", "h", "h2"}, "211",
         {{HomeFaxNumber, "f"}, {HomeTelephoneNumber, "h"}, {Home2TelephoneNumber, "h2"}}},
        {"office slots win the shared numbers", {"m", "p", "o"}, "345", {"m2", "p2", "o2"}, "345",
         {{MobileTelephoneNumber, "m"}, {PagerNumber, "p"}, {OtherTelephoneNumber, "o"}}},
        {"one fax a side, counted also by an empty slot", {"", "f", "f2"}, "222", {"hf", "hf2", ""}, "222",
         {{HomeFaxNumber, "hf"}}},
        {"an empty shared slot takes nothing", {"", "b", ""}, "311", {"m", "", ""}, "311",
         {{BusinessTelephoneNumber, "b"}, {MobileTelephoneNumber, "m"}}},
        {"other digits are dropped", {"x", "y", "b"}, "061", {"z", "", ""}, "9",
         {{BusinessTelephoneNumber, "b"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every number set before: the writer clears what no slot gives.
        Properties all;
        for (P phone : kPhones)
            all.emplace_back(phone, "old");
        std::shared_ptr<ContactItem> contact = NewContact(all, true);
        AddressTexts texts = {{ADDR_PHONETYPE, c.officeDigits}, {ADDR_HPHONETYPE, c.homeDigits}};
        // Adding the slot number relies on the three phone fields of a side standing next to each
        // other in AddrField.
        for (size_t slot = 0; slot < 3; ++slot) {
            texts[AddrField(ADDR_PHONE1 + slot)] = c.office[slot];
            texts[AddrField(ADDR_HOMEPHONE1 + slot)] = c.home[slot];
        }
        Write(AddressRecord(0x10, texts), *contact);
        ExpectPhones(*Reopen(*contact), c.numbers);
    }
}

TEST_F(ContactRecordsTest, TextsAreCutToTheirFieldsBetweenCharacters)
{
    struct Case {
        P property;
        AddrField field;
        std::string text;
        std::string sent;
    };
    const std::string body(4094, 'x');
    // A last name of 119 letters and the two-byte character makes 121 bytes; the field takes 120,
    // and a cut there would halve the character, so 119 remain. The first name, 118 and 2, fits
    // exactly. In the postcodes 9 bytes go whole and 10 fall back to 8. COMPANY, with no such
    // character, is cut at 40.
    const Case cases[] = {
        {P::LastName, ADDR_LASTNAME, std::string(119, 'l') + kGbk, std::string(119, 'l')},
        {P::FirstName, ADDR_FIRSTNAME, std::string(118, 'f') + kGbk, std::string(118, 'f') + kGbk},
        {P::CompanyName, ADDR_COMPANY, std::string(45, 'c'), std::string(40, 'c')},
        {P::BusinessAddressPostalCode, ADDR_ZIPCODE, "12345678" + kGbk, "12345678"},
        {P::HomeAddressPostalCode, ADDR_HOMEZIPCODE, "1234567" + kGbk, "1234567" + kGbk},
        {P::Body, ADDR_NOTE, body + kGbk, body},
        {P::BusinessTelephoneNumber, ADDR_PHONE1, std::string(79, '7') + kGbk, std::string(79, '7')},
    };
    Properties properties;
    for (const Case &c : cases)
        properties.emplace_back(c.property, c.text);
    std::shared_ptr<ContactItem> contact = NewContact(properties, true);
    const std::vector<std::string> values = Built(*contact);
    for (const Case &c : cases) {
        SCOPED_TRACE(AddrDMField[c.field].szFieldName);
        // The stored length is the cut text and its NUL.
        EXPECT_EQ(values[c.field], c.sent + std::string(1, '\0'));
    }
}

// The comparison has to forgive what the builder itself does to a text and still notice a real
// edit. So each contact meets its own record first, then that record with one value changed.
TEST_F(ContactRecordsTest, ARecordIsTheSameAsAContactWhenWritingItWouldChangeNothing)
{
    const std::string body(5000, 'b');
    // The contacts cover texts longer than their fields, line ends of both sorts, more numbers
    // than slots, and two web pages for the one WEB field. The third is used again below by its
    // index, so its place counts.
    const Properties contacts[] = {
        {{P::LastName, "Li"}, {P::FirstName, "Wei"}, {P::BusinessFaxNumber, "222"}},
        {{P::LastName, "Long"}, {P::Body, body}, {P::CompanyName, std::string(60, 'c')}},
        {{P::LastName, "Lines"}, {P::Body, "one\r\ntwo"}, {P::BusinessAddressStreet, "s1\ns2"},
         {P::HomeAddressStreet, "h1\nh2"}},
        {{P::LastName, "Many"}, {P::BusinessTelephoneNumber, "1"}, {P::Business2TelephoneNumber, "2"},
         {P::BusinessFaxNumber, "3"}, {P::MobileTelephoneNumber, "4"}, {P::PagerNumber, "5"},
         {P::OtherTelephoneNumber, "6"}, {P::HomeTelephoneNumber, "7"}, {P::HomeFaxNumber, "8"}},
        {{P::LastName, "Web"}, {P::WebPage, "w.example"}, {P::BusinessHomePage, "b.example"},
         {P::Email1Address, "a@b.example"}, {P::Email2Address, "c@d.example"}},
    };
    struct Edit {
        const char *name;
        AddrField field;
        std::string text;
    };
    const Edit edits[] = {
        {"a name", ADDR_LASTNAME, "Other"},
        {"a number emptied", ADDR_PHONE1, ""},
        {"a number's digit", ADDR_PHONETYPE, "511"},
        {"the note", ADDR_NOTE, "new"},
        {"the web page", ADDR_WEB, "x.example"},
    };
    for (const Properties &properties : contacts) {
        SCOPED_TRACE(properties[0].second);
        std::shared_ptr<ContactItem> contact = Reopen(*NewContact(properties, true));
        std::vector<std::string> values = Built(*contact);
        EXPECT_TRUE(Same(ImageOf(values), *contact)) << "the record as the builder made it";
        for (const Edit &edit : edits) {
            SCOPED_TRACE(edit.name);
            // A fresh copy for each edit, so a difference comes from this value and not from those
            // changed before.
            std::vector<std::string> edited = values;
            edited[edit.field] = ValueOf(edit.field, edit.text);
            // Nothing to see where the contact has the text already, or
            // where a digit is that of an empty slot.
            if (edited[edit.field] == values[edit.field] ||
                (edit.field == ADDR_PHONETYPE && TextOf(values[ADDR_PHONE1]).empty()))
                continue;
            EXPECT_FALSE(Same(ImageOf(edited), *contact));
        }
    }

    // Line ends as the handheld types them, and the lines of a business
    // street as the writer joins them.
    std::shared_ptr<ContactItem> lines = Reopen(*NewContact(contacts[2], true));
    EXPECT_TRUE(Same(AddressRecord(0x10, {{ADDR_LASTNAME, "Lines"}, {ADDR_NOTE, "one\ntwo"},
                                          {ADDR_ADDRESS, "s1 s2"}, {ADDR_HOMEADDRESS, "h1\nh2"}}),
                     *lines));
    EXPECT_FALSE(Same(AddressRecord(0x10, {{ADDR_LASTNAME, "Lines"}, {ADDR_NOTE, "one\ntwo"},
                                           {ADDR_ADDRESS, "s1 s2"}, {ADDR_HOMEADDRESS, "h1 h2"}}),
                      *lines))
        << "the home street keeps its lines";
}

// A record holds less than a contact, so write must tell what the handheld changed from what it
// never received or got in another form. The new title gives write something to do; the values
// under after must survive it.
TEST_F(ContactRecordsTest, WhatTheHandheldSendsBackAsItGotItLeavesTheContactsValues)
{
    struct Case {
        const char *name;
        Properties contact;
        Properties after;  // the contact after the handheld changed its title alone
    };
    // Each number is its property's own enumerator value as text, so no two are alike and one that
    // moved would show.
    Properties nineNumbers;
    for (P phone : kPhones)
        nineNumbers.emplace_back(phone, std::to_string(int(phone)));
    nineNumbers.emplace_back(P::LastName, "Nine");
    const Case cases[] = {
        {"a BusinessHomePage the handheld never saw",
         {{P::LastName, "A"}, {P::BusinessHomePage, "b.example"}},
         {{P::BusinessHomePage, "b.example"}, {P::WebPage, ""}}},
        {"WEB comes back as WebPage went",
         {{P::LastName, "B"}, {P::WebPage, "w.example"}, {P::BusinessHomePage, "b.example"}},
         {{P::BusinessHomePage, "b.example"}, {P::WebPage, "w.example"}}},
        {"numbers the six slots had no room for", nineNumbers, nineNumbers},
        {"a business street of two lines",
         {{P::LastName, "C"}, {P::BusinessAddressStreet, "s1\ns2"}},
         {{P::BusinessAddressStreet, "s1\ns2"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<ContactItem> contact = Reopen(*NewContact(c.contact, true));
        std::vector<std::string> values = Built(*contact);
        values[ADDR_TITLE] = ValueOf(ADDR_TITLE, "Chief");
        Write(ImageOf(values), *contact);
        std::shared_ptr<ContactItem> written = Reopen(*contact);
        EXPECT_EQ(written->JobTitle(), "Chief");
        for (const auto &[property, text] : c.after)
            EXPECT_EQ(written->Get(property), text) << "property " << int(property);
    }

    // A phone slot changed: the slots say where every number goes.
    std::shared_ptr<ContactItem> contact = Reopen(*NewContact(nineNumbers, true));
    std::vector<std::string> values = Built(*contact);
    // One changed slot ends that protection for the phones: the six slots are then taken as the
    // full list, and the pager number, which had no slot, is cleared.
    values[ADDR_PHONE1] = ValueOf(ADDR_PHONE1, "100");
    Write(ImageOf(values), *contact);
    std::shared_ptr<ContactItem> written = Reopen(*contact);
    EXPECT_EQ(written->BusinessTelephoneNumber(), "100");
    EXPECT_EQ(written->PagerNumber(), "");
}
