// Contacts: the vCard mapping, texts in code page 936, and khard as the
// other program on the same folder.
#include "outlook/model/ContactItem.h"

#include "outlook/model/Application.h"
#include "outlook/model/Error.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/Store.h"
#include "outlook/model/tests/support/TestStore.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

using namespace Outlook;

namespace {

// Checks that a contact's properties and the lines of its vCard file agree in both directions.
// Cards come in three ways: through the setters, as planted text, and from khard, whose habits
// differ from the model's own. After a Save the tests read the unfolded file for the exact lines
// and reopen the contact by EntryID for the values. Lines that no property covers are checked too,
// because a rewrite must carry them along. Khard runs on the very folder of the test store, so it
// sees what the model saved.
class ContactTest : public StoreTest {
protected:
    std::shared_ptr<ContactItem> NewContact() { return Create<ContactItem>(olContactItem); }
    std::shared_ptr<ContactItem> Reopen(const std::string &entryId) { return Open<ContactItem>(entryId); }

    std::filesystem::path FileOf(const std::string &entryId) const
    {
        return store.Folder(olFolderContacts) / (entryId + ".vcf");
    }

    // vCard breaks long lines and continues them after a space. They are joined again here, so
    // that a test can compare a long line whole.
    std::vector<std::string> Lines(const std::string &entryId) const
    {
        return UnfoldedLines(FileContents(FileOf(entryId)));
    }

    bool HasLine(const std::string &entryId, const std::string &line) const
    {
        std::vector<std::string> lines = Lines(entryId);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Runs Debian's khard on the store's Contacts folder, configured in
    // the test's own folder.
    ProgramRun Khard(const std::vector<std::string> &args)
    {
        return RunKhard(store.Folder(olFolderContacts), store.folders().path(), args);
    }

    // A contact made by khard from its YAML form; its EntryID.
    std::string KhardNew(const std::string &yaml)
    {
        const std::filesystem::path input = store.folders() / "contact.yaml";
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before khard reads it.
        std::ofstream(input) << yaml;
        // Khard chooses the file name itself. The new contact is found as the id that is in the
        // second listing and not in this one.
        std::vector<std::string> before = EntryIds();
        ProgramRun run = Khard({"new", "-a", "store", "-i", input.string()});
        // EXPECT and not ASSERT, because ASSERT leaves with a bare return and this method returns
        // a value. On failure the result may be empty, so callers check it.
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> after = EntryIds();
        for (const std::string &entryId : after)
            if (std::find(before.begin(), before.end(), entryId) == before.end())
                return entryId;
        ADD_FAILURE() << "khard made no file";
        return std::string();
    }

    std::vector<std::string> EntryIds() const
    {
        std::vector<std::string> ids;
        // Directory order is unspecified, so callers search the ids and do not rely on positions.
        // Files whose names are not item names are passed over.
        for (const auto &entry : std::filesystem::directory_iterator(store.Folder(olFolderContacts)))
            if (std::string id; IsItemFileName(olFolderContacts, entry.path().filename().string(), &id))
                ids.push_back(id);
        return ids;
    }
};

} // namespace

TEST_F(ContactTest, WritesEachPropertyOnTheLineTheMappingGivesIt)
{
    struct Case {
        ContactProperty property;
        const char *value;
    };
    // The telephone texts all differ, so two swapped numbers show up. Other values carry a comma,
    // a semicolon or a line break to try the escaping.
    const Case values[] = {
        {ContactProperty::LastName, "Li"},
        {ContactProperty::FirstName, "Wei"},
        {ContactProperty::CompanyName, "Acme, Inc."},
        {ContactProperty::JobTitle, "Boss"},
        {ContactProperty::Email1Address, "w@acme.example"},
        {ContactProperty::Email2Address, "h@home.example"},
        {ContactProperty::WebPage, "http://web.example/a;b"},
        {ContactProperty::BusinessHomePage, "http://work.example"},
        {ContactProperty::PersonalHomePage, "http://home.example"},
        {ContactProperty::BusinessTelephoneNumber, "1"},
        {ContactProperty::Business2TelephoneNumber, "2"},
        {ContactProperty::BusinessFaxNumber, "3"},
        {ContactProperty::MobileTelephoneNumber, "4"},
        {ContactProperty::PagerNumber, "5"},
        {ContactProperty::OtherTelephoneNumber, "6,7"},
        {ContactProperty::HomeTelephoneNumber, "7"},
        {ContactProperty::Home2TelephoneNumber, "8"},
        {ContactProperty::HomeFaxNumber, "9"},
        {ContactProperty::BusinessAddressStreet, "1 Main St"},
        {ContactProperty::BusinessAddressCity, "Springfield"},
        {ContactProperty::BusinessAddressState, "IL"},
        {ContactProperty::BusinessAddressPostalCode, "62701"},
        {ContactProperty::BusinessAddressCountry, "USA"},
        {ContactProperty::HomeAddressStreet, "2 Side St"},
        {ContactProperty::HomeAddressCity, "Shelbyville"},
        {ContactProperty::HomeAddressState, "IN"},
        {ContactProperty::HomeAddressPostalCode, "46176"},
        {ContactProperty::HomeAddressCountry, "USA"},
        {ContactProperty::Body, "line 1\r\nline 2"},
    };
    // A property added to the enumeration without a row here fails at once instead of going
    // untested.
    ASSERT_EQ(std::size(values), size_t(ContactProperty::Count));
    auto contact = NewContact();
    for (const Case &c : values)
        contact->Set(c.property, c.value);
    contact->Save();
    const std::string id = contact->EntryID();
    // Escaping depends on the line: the comma in ORG gets a backslash, while the one in TEL and
    // the semicolon in X-OL-WEBPAGE do not. N has the last name first, FN the first name. The two
    // work numbers share one TYPE, so just their order tells them apart.
    for (const std::string &line : std::vector<std::string>{"N:Li;Wei;;;", "FN:Wei Li", "ORG:Acme\\, Inc.", "TITLE:Boss", "EMAIL;TYPE=WORK:w@acme.example",
                             "EMAIL;TYPE=HOME:h@home.example", "X-OL-WEBPAGE:http://web.example/a;b",
                             "URL;TYPE=WORK:http://work.example", "URL;TYPE=HOME:http://home.example",
                             "TEL;TYPE=WORK,VOICE:1", "TEL;TYPE=WORK,VOICE:2", "TEL;TYPE=WORK,FAX:3", "TEL;TYPE=CELL:4",
                             "TEL;TYPE=PAGER:5", "TEL;TYPE=X-OTHER:6,7", "TEL;TYPE=HOME,VOICE:7", "TEL;TYPE=HOME,VOICE:8",
                             "TEL;TYPE=HOME,FAX:9", "ADR;TYPE=WORK:;;1 Main St;Springfield;IL;62701;USA",
                             "ADR;TYPE=HOME:;;2 Side St;Shelbyville;IN;46176;USA", "NOTE:line 1\\nline 2",
                             "VERSION:3.0", "UID:" + id})
        EXPECT_TRUE(HasLine(id, line)) << line;
    auto again = Reopen(id);
    for (const Case &c : values)
        EXPECT_EQ(again->Get(c.property), c.value) << int(c.property);
    // The named getters must reach the same values as Get with the enumeration.
    EXPECT_EQ(again->LastName(), "Li");
    EXPECT_EQ(again->PagerNumber(), "5");
}

TEST_F(ContactTest, NumbersOthersWroteTakeTheFirstFreePropertyOfTheirType)
{
    const std::string id = KhardNew("First name : Wei\nLast name : Li\nPhone :\n"
                                    "    work, fax : 111\n"
                                    "    fax : 222\n"
                                    "    cell : 333\n"
                                    "    Custom : 444\n"
                                    "    work : [555, 556, 557]\n"
                                    "    home, voice : 666\n"
                                    "    home : 667\n"
                                    "    pager : 777\n");
    // A second card whose fax says neither work nor home, with no other fax beside it, to see
    // which property such a number takes first.
    const std::string loneFax = KhardNew("Last name : Wu\nPhone :\n    fax : 888\n    voice : 999\n");
    ASSERT_FALSE(id.empty());
    ASSERT_FALSE(loneFax.empty());
    // khard wrote lower-case types, a list, and the custom label in an item group.
    EXPECT_TRUE(HasLine(id, "TEL;TYPE=work,fax:111")) << FileContents(FileOf(id));
    std::vector<std::string> lines = Lines(id);
    // A custom label is stored as a group, a prefix before "TEL" joined to a label line. The
    // reader has to look past that prefix to find the number.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &l) { return l.find(".TEL;") != std::string::npos; }));

    auto contact = Reopen(id);
    EXPECT_EQ(contact->BusinessFaxNumber(), "111");
    // A fax without a place takes the business property if it is free. Here 111 already holds it,
    // so 222 goes on to the home fax; in the other card 888 gets the business one.
    EXPECT_EQ(contact->HomeFaxNumber(), "222");
    EXPECT_EQ(contact->MobileTelephoneNumber(), "333");
    // A label the mapping has no property for ends as the other number, as does the plain voice
    // number 999 below.
    EXPECT_EQ(contact->OtherTelephoneNumber(), "444");
    EXPECT_EQ(contact->BusinessTelephoneNumber(), "555");
    // Of the three work numbers 555 and 556 fill the two properties in file order, and 557 is left
    // over.
    EXPECT_EQ(contact->Business2TelephoneNumber(), "556");
    EXPECT_EQ(contact->HomeTelephoneNumber(), "666");
    EXPECT_EQ(contact->Home2TelephoneNumber(), "667");
    EXPECT_EQ(contact->PagerNumber(), "777");
    auto wu = Reopen(loneFax);
    EXPECT_EQ(wu->BusinessFaxNumber(), "888");
    EXPECT_EQ(wu->HomeFaxNumber(), "");
    EXPECT_EQ(wu->OtherTelephoneNumber(), "999");

    // The third work number has no free property: it stays as it was
    // through a rewrite, and khard still lists every number.
    contact->SetJobTitle("Boss");
    contact->Save();
    ProgramRun phones = Khard({"phone", "--parsable"});
    ASSERT_EQ(phones.exitCode, 0) << phones.output;
    // 557 is in this list although no property returns it: saving must not drop a number just
    // because the model cannot show it.
    for (const char *number : {"111", "222", "333", "444", "555", "556", "557", "666", "667", "777"})
        EXPECT_NE(phones.output.find(std::string(number) + "\tWei Li\t"), std::string::npos) << number << phones.output;
    EXPECT_EQ(Reopen(id)->JobTitle(), "Boss");
}

TEST_F(ContactTest, LinesTheMappingDoesNotKnowSurviveARewrite)
{
    // Longer than the 75 octets at which vCard recommends folding, so the rewrite has to keep a
    // long value whole.
    const std::string photo(300, 'A');
    store.Plant(olFolderContacts, "khard1.vcf",
                "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:khard1\r\nFN:Dr. Wei Li\r\nN:Li;Wei;Ming;Dr.;\r\n"
                "ORG:Acme;Sales\r\nBDAY:1970-01-02\r\nX-JABBER:wei@chat.example\r\n"
                "item1.EMAIL;type=INTERNET:w@acme.example\r\nitem1.X-ABLabel:Office\r\n"
                "ADR;TYPE=WORK:PO 7;Floor 2;1 Main St;Springfield;IL;62701;USA\r\n"
                "PHOTO;ENCODING=b;TYPE=JPEG:" + photo + "\r\nEND:VCARD\r\n");
    auto contact = Reopen("khard1");
    EXPECT_EQ(contact->Email1Address(), "w@acme.example");
    // The property shows the first part of ORG. The department after the semicolon stays in the
    // file.
    EXPECT_EQ(contact->CompanyName(), "Acme");
    contact->SetBusinessTelephoneNumber("555");
    // Changes one of the seven parts of ADR. The post box and the floor have no property and must
    // still be there after Save.
    contact->SetBusinessAddressCity("Capital City");
    contact->SetCompanyName("Acme");   // unchanged: the line keeps its own form
    contact->Save();
    // FN keeps its "Dr." here because no name was set. Just the city and the new telephone line
    // differ from the planted card.
    for (const std::string &line : std::vector<std::string>{"UID:khard1", "FN:Dr. Wei Li", "N:Li;Wei;Ming;Dr.;", "ORG:Acme;Sales", "BDAY:1970-01-02",
          "X-JABBER:wei@chat.example", "item1.EMAIL;type=INTERNET:w@acme.example", "item1.X-ABLabel:Office",
          "ADR;TYPE=WORK:PO 7;Floor 2;1 Main St;Capital City;IL;62701;USA", "PHOTO;ENCODING=b;TYPE=JPEG:" + photo,
          "TEL;TYPE=WORK,VOICE:555"})
        EXPECT_TRUE(HasLine("khard1", line)) << line << "\n" << FileContents(FileOf("khard1"));
    // A new name brings FN along.
    contact->SetFirstName("Ming");
    contact->Save();
    // Rebuilt from first and last name, so the former "Dr. Wei Li" is gone, title included.
    EXPECT_TRUE(HasLine("khard1", "FN:Ming Li"));
    // Just the second part of N is replaced. The other Ming is the middle name from the planted
    // card, and the prefix stays too.
    EXPECT_TRUE(HasLine("khard1", "N:Li;Ming;Ming;Dr.;"));
}

TEST_F(ContactTest, AnEmptyTextTakesItsLineAway)
{
    auto contact = NewContact();
    contact->SetLastName("Li");
    contact->SetMobileTelephoneNumber("4");
    contact->SetHomeAddressCity("Shelbyville");
    contact->Save();
    // Cleared after a first Save, so there are lines in the file to take away. The home address
    // had just its city, which leaves the whole ADR empty.
    contact->SetMobileTelephoneNumber("");
    contact->SetHomeAddressCity("");
    contact->SetLastName("");
    contact->SetCompanyName("Acme");
    contact->Save();
    const std::vector<std::string> lines = Lines(contact->EntryID());
    // An emptied number or address must not remain as a line without a value, which other programs
    // could show as a blank entry.
    for (const std::string &line : lines) {
        EXPECT_EQ(line.find("TEL"), std::string::npos) << line;
        EXPECT_EQ(line.find("ADR"), std::string::npos) << line;
    }
    EXPECT_TRUE(HasLine(contact->EntryID(), "N:;;;;"));        // a card keeps its N
    EXPECT_TRUE(HasLine(contact->EntryID(), "FN:Acme"));       // named after the company then
    EXPECT_EQ(Reopen(contact->EntryID())->MobileTelephoneNumber(), "");
}

TEST_F(ContactTest, TheFirstOfTwoNumbersOfATypeStaysFirstInTheFile)
{
    auto contact = NewContact();
    // Set in the wrong order on purpose. Both work numbers are written with the same TYPE, so a
    // reader tells first from second by position alone; appended in the order of the calls, 2
    // would come back as the first number.
    contact->SetBusiness2TelephoneNumber("2");
    contact->SetHomeTelephoneNumber("7");
    contact->SetHome2TelephoneNumber("8");
    contact->SetBusinessTelephoneNumber("1");
    contact->Save();
    auto again = Reopen(contact->EntryID());
    EXPECT_EQ(again->BusinessTelephoneNumber(), "1");
    EXPECT_EQ(again->Business2TelephoneNumber(), "2");
    EXPECT_EQ(again->HomeTelephoneNumber(), "7");
    EXPECT_EQ(again->Home2TelephoneNumber(), "8");
}

TEST_F(ContactTest, TextsAreCodePage936BytesStoredAsUtf8)
{
    auto contact = NewContact();
    contact->SetLastName("\xD6\xD0");                 // 中
    // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
    // one.
    contact->SetFirstName("a\xFF" "b");               // not code page 936
    contact->Save();
    // The two bytes of the last name become the three UTF-8 bytes of U+4E2D, and the byte that
    // fits nothing becomes U+FFFD.
    EXPECT_TRUE(HasLine(contact->EntryID(), "N:\xE4\xB8\xAD;a\xEF\xBF\xBD" "b;;;"));
    auto again = Reopen(contact->EntryID());
    EXPECT_EQ(again->LastName(), "\xD6\xD0");
    EXPECT_EQ(again->FirstName(), "a?b");             // U+FFFD has no code page 936 form

    // Planted with bare line feeds and with neither UID nor FN, and still read; the EntryID comes
    // from the file name. The four bytes between x and y are one character outside code page 936,
    // so they read as a single question mark.
    store.Plant(olFolderContacts, "emoji.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:x\xF0\x9F\x98\x80y;;;;\nNOTE:\xE4\xB8\xAD\nEND:VCARD\n");
    auto planted = Reopen("emoji");
    EXPECT_EQ(planted->LastName(), "x?y");
    EXPECT_EQ(planted->Body(), "\xD6\xD0");
    // Set back as read, the name keeps the character it stands for.
    planted->SetLastName("x?y");
    planted->SetBody("\xD6\xD0\r\n");
    planted->Save();
    // The text set equals the text read, so the line is left as it was. Written out anew, the
    // character would have turned into a real question mark.
    EXPECT_TRUE(HasLine("emoji", "N:x\xF0\x9F\x98\x80y;;;;"));
    // The body did change, by a line break, so NOTE is rewritten in the same Save that leaves N
    // alone.
    EXPECT_TRUE(HasLine("emoji", "NOTE:\xE4\xB8\xAD\\n"));
}

TEST_F(ContactTest, PropertiesByNameAreTheContactsOwn)
{
    auto contact = NewContact();
    EXPECT_EQ(contact->Properties().size(), size_t(ContactProperty::Count));
    contact->SetProperty("HomeFaxNumber", std::string("9"));
    EXPECT_EQ(contact->HomeFaxNumber(), "9");
    // PropertyValue compares type and value together, so a number 9 would not pass for the text.
    EXPECT_EQ(contact->GetProperty("HomeFaxNumber"), PropertyValue(std::string("9")));
    // Telephone numbers are texts, and a long is refused rather than converted.
    EXPECT_THROW(contact->SetProperty("HomeFaxNumber", 9L), Error);
    // The name is valid for appointments, but each kind of item answers just for its own
    // properties.
    EXPECT_THROW(contact->GetProperty("Subject"), Error);
}

TEST_F(ContactTest, AnUntypedWebPageIsTheWebPageAndTypedOnesKeepTheirPlaces)
{
    struct Case {
        const char *lines;
        const char *webPage, *business, *personal;
    };
    // The first untyped URL is the web page, and further ones fill the business and then the
    // personal page. A typed URL keeps its place even when it comes first. X-OL-WEBPAGE claims the
    // web page for itself, so an untyped URL beside it moves on to the business page. In the last
    // row the backslash before the comma is removed on reading.
    const Case cases[] = {
        {"URL:http://a.example\r\n", "http://a.example", "", ""},
        {"URL:http://a.example\r\nURL:http://b.example\r\nURL:http://c.example\r\n", "http://a.example",
         "http://b.example", "http://c.example"},
        {"URL;TYPE=work:http://w.example\r\nURL:http://a.example\r\n", "http://a.example", "http://w.example", ""},
        {"URL;TYPE=HOME:http://h.example\r\n", "", "", "http://h.example"},
        {"URL:http://a.example\r\nX-OL-WEBPAGE:http://x.example\r\n", "http://x.example", "http://a.example", ""},
        {"item1.URL:http://a.example/a\\,b\r\nitem1.X-ABLabel:blog\r\n", "http://a.example/a,b", "", ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A file of its own for each row, with the name doing duty as UID and EntryID.
        const std::string name = "web" + std::to_string(n++);
        store.Plant(olFolderContacts, name + ".vcf",
                    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + name + "\r\nFN:Li\r\nN:Li;;;;\r\n" + c.lines +
                        "END:VCARD\r\n");
        auto contact = Reopen(name);
        EXPECT_EQ(contact->WebPage(), c.webPage) << c.lines;
        EXPECT_EQ(contact->BusinessHomePage(), c.business) << c.lines;
        EXPECT_EQ(contact->PersonalHomePage(), c.personal) << c.lines;
    }
}

TEST_F(ContactTest, KhardsWebPageIsTheWebPageAndKhardReadsWhatTheModelWrites)
{
    const std::string id = KhardNew("First name : Wei\nLast name : Li\nWebpage : http://wei.example/a,b;c\n");
    ASSERT_FALSE(id.empty());
    auto contact = Reopen(id);
    EXPECT_EQ(contact->WebPage(), "http://wei.example/a,b;c");
    EXPECT_EQ(contact->BusinessHomePage(), "");
    // An unrelated change forces a rewrite of khard's card, so khard next reads lines that the
    // model saved.
    contact->SetJobTitle("Boss");
    contact->Save();
    // Searched by UID, which works because the EntryID and the card's UID are the same text.
    ProgramRun shown = Khard({"show", "--format", "yaml", "uid:" + id});
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    // A single page stands on the same line as its key.
    EXPECT_NE(shown.output.find("\nWebpage: http://wei.example/a,b;c\n"), std::string::npos) << shown.output;

    // URL lines are written as khard reads them: a comma is no list.
    contact->SetWebPage("http://wei.example/?q=1,2;x");
    contact->SetBusinessHomePage("http://work.example/a,b\\c");
    contact->Save();
    shown = Khard({"show", "--format", "yaml", "uid:" + id});
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    // With two pages the key stands alone and a list follows, one page to an entry. An address
    // split at its comma, or one with an added backslash, would not match its entry below.
    EXPECT_NE(shown.output.find("\nWebpage:\n"), std::string::npos) << shown.output;
    for (const char *page : {"http://wei.example/?q=1,2;x", "http://work.example/a,b\\c"})
        EXPECT_NE(shown.output.find(std::string("\n  - ") + page + "\n"), std::string::npos) << page << shown.output;
    auto again = Reopen(id);
    EXPECT_EQ(again->WebPage(), "http://wei.example/?q=1,2;x");
    // The literal holds one backslash, which must come back single and not doubled or dropped.
    EXPECT_EQ(again->BusinessHomePage(), "http://work.example/a,b\\c");
}
