#include "outlook/library/ContactsModule.h"

#include "Pim/Address/AddressTable.h"
#include "Pim/Data/GbkName.h"
#include "Pim/Data/LineEnds.h"
#include "Pim/Data/PIMSchema.h"
#include "outlook/model/ContactItem.h"
#include "platform/byteorder.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace {

using Outlook::ContactItem;
using P = Outlook::ContactProperty;

constexpr size_t kLengthTableSize = 2 * ADDR_FIELD_COUNT;
constexpr uint16_t kIDLength = AddrDMField[ADDR_UNIQUEID].wFieldLength;
constexpr uint16_t kGroupLength = AddrDMField[ADDR_GROUP].wFieldLength;
constexpr uint16_t kHomeOfficeLength = AddrDMField[ADDR_HOMEOFFICE].wFieldLength;
constexpr size_t kIDOffset = kLengthTableSize;
constexpr size_t kGroupOffset = kIDOffset + kIDLength;
constexpr size_t kHomeOfficeOffset = kGroupOffset + kGroupLength;
constexpr size_t kTextOffset = kHomeOfficeOffset + kHomeOfficeLength;
static_assert(kTextOffset == 80);

// What the PC sends in the fields it does not take from Outlook.
constexpr uint16_t kSentGroup = 1;
constexpr char kSentHomeOffice = '2';
constexpr char kSentShowNth = '1';
// The lengths of the four type fields as sent: ShowNthNo, PhoneType,
// ShowNthNoH, HPhoneType; with their pad bytes they take 12 bytes.
constexpr uint16_t kShowNthLength = 1;
constexpr uint16_t kDigitsLength = 3;
constexpr size_t kTypeBlockSize = 12;

constexpr size_t kSlots = 3;  // phone slots per side
constexpr char kVoice = '1', kFax = '2', kMobile = '3', kPager = '4', kOther = '5';

size_t Padded(size_t length)
{
    return length + (length & 1);
}

// The text fields that go to Outlook and come from it. WEB comes from
// WebPage but goes to BusinessHomePage, so a handheld edit of the address
// leaves WebPage as it was.
struct TextField {
    AddrField field;
    P written;  // what the writer sets
    P read;     // what the builder sends, and the comparison compares
};
constexpr TextField kTextFields[] = {
    {ADDR_LASTNAME, P::LastName, P::LastName},
    {ADDR_FIRSTNAME, P::FirstName, P::FirstName},
    {ADDR_COMPANY, P::CompanyName, P::CompanyName},
    {ADDR_TITLE, P::JobTitle, P::JobTitle},
    {ADDR_EMAIL, P::Email1Address, P::Email1Address},
    {ADDR_WEB, P::BusinessHomePage, P::WebPage},
    {ADDR_ADDRESS, P::BusinessAddressStreet, P::BusinessAddressStreet},
    {ADDR_CITY, P::BusinessAddressCity, P::BusinessAddressCity},
    {ADDR_STATE, P::BusinessAddressState, P::BusinessAddressState},
    {ADDR_COUNTRY, P::BusinessAddressCountry, P::BusinessAddressCountry},
    {ADDR_ZIPCODE, P::BusinessAddressPostalCode, P::BusinessAddressPostalCode},
    {ADDR_HOMEEMAIL, P::Email2Address, P::Email2Address},
    {ADDR_HOMEWEB, P::PersonalHomePage, P::PersonalHomePage},
    {ADDR_HOMEADDRESS, P::HomeAddressStreet, P::HomeAddressStreet},
    {ADDR_HOMECITY, P::HomeAddressCity, P::HomeAddressCity},
    {ADDR_HOMESTATE, P::HomeAddressState, P::HomeAddressState},
    {ADDR_HOMECOUNTRY, P::HomeAddressCountry, P::HomeAddressCountry},
    {ADDR_HOMEZIPCODE, P::HomeAddressPostalCode, P::HomeAddressPostalCode},
    {ADDR_NOTE, P::Body, P::Body},
};

// The nine phone numbers, all set by the writer.
constexpr P kPhones[] = {
    P::BusinessTelephoneNumber, P::Business2TelephoneNumber, P::BusinessFaxNumber,
    P::Home2TelephoneNumber,    P::HomeTelephoneNumber,      P::HomeFaxNumber,
    P::MobileTelephoneNumber,   P::OtherTelephoneNumber,     P::PagerNumber,
};

struct Candidate {
    P number;
    char digit;
};

// One side's slots: where they lie in the record, its own numbers, and
// the numbers the builder offers them in turn.
struct PhoneSide {
    AddrField firstSlot;
    AddrField digits;
    P voice, voice2, fax;
    Candidate candidates[6];
};
constexpr PhoneSide kSides[] = {
    {ADDR_PHONE1,
     ADDR_PHONETYPE,
     P::BusinessTelephoneNumber,
     P::Business2TelephoneNumber,
     P::BusinessFaxNumber,
     {{P::BusinessTelephoneNumber, kVoice},
      {P::Business2TelephoneNumber, kVoice},
      {P::BusinessFaxNumber, kFax},
      {P::MobileTelephoneNumber, kMobile},
      {P::PagerNumber, kPager},
      {P::OtherTelephoneNumber, kOther}}},
    {ADDR_HOMEPHONE1,
     ADDR_HPHONETYPE,
     P::HomeTelephoneNumber,
     P::Home2TelephoneNumber,
     P::HomeFaxNumber,
     {{P::HomeTelephoneNumber, kVoice},
      {P::Home2TelephoneNumber, kVoice},
      {P::MobileTelephoneNumber, kMobile},
      {P::HomeFaxNumber, kFax},
      {P::PagerNumber, kPager},
      {P::OtherTelephoneNumber, kOther}}},
};

// --- The record as it arrives ---

// A record's fields through its length table: each value up to its NUL.
struct AddressFields {
    uint32_t id;
    std::array<std::string_view, ADDR_FIELD_COUNT> text;
};

std::optional<AddressFields> ParseAddress(std::span<const uint8_t> block)
{
    if (block.size() < kLengthTableSize)
        return std::nullopt;
    AddressFields fields{};
    size_t at = kLengthTableSize;
    for (WORD field = 0; field < ADDR_FIELD_COUNT; ++field) {
        const size_t length = GetBE16(&block[2 * field]);
        if (length > AddrDMField[field].wFieldLength || Padded(length) > block.size() - at)
            return std::nullopt;
        if (field == ADDR_UNIQUEID) {
            if (length != kIDLength)
                return std::nullopt;
            fields.id = GetBE32(&block[at]);
        }
        const std::string_view value(reinterpret_cast<const char *>(&block[at]), length);
        fields.text[field] = value.substr(0, value.find('\0'));
        at += Padded(length);
    }
    if (at != block.size())
        return std::nullopt;
    return fields;
}

// A business street of several lines becomes one.
std::string JoinStreetLines(std::string text, AddrField field)
{
    if (field == ADDR_ADDRESS)
        std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

char Digit(const AddressFields &record, const PhoneSide &side, size_t slot)
{
    const std::string_view digits = record.text[side.digits];
    return slot < digits.size() ? digits[slot] : 0;
}

// What the writer does with the phone slots. Every slot whose digit gives
// it a number to fill names that number, with the slot's text (empty for
// an empty slot); a number no slot names is left empty. A later slot
// never takes a number from an earlier one: a first and a second voice
// number and one fax per side, counted by digit whether the slot's text
// is empty or not; a shared number goes to the first slot that fills it.
using PhonePlan = std::array<std::optional<std::string>, size_t(P::Count)>;

PhonePlan PlacePhones(const AddressFields &record)
{
    PhonePlan plan;
    for (const PhoneSide &side : kSides) {
        size_t voices = 0;
        bool faxed = false;
        for (size_t slot = 0; slot < kSlots; ++slot) {
            const std::string_view text = record.text[side.firstSlot + slot];
            std::optional<P> number;
            switch (Digit(record, side, slot)) {
            case kVoice:
                if (voices < 2)
                    number = voices == 0 ? side.voice : side.voice2;
                ++voices;
                break;
            case kFax:
                if (!faxed)
                    number = side.fax;
                faxed = true;
                break;
            case kMobile:
                number = P::MobileTelephoneNumber;
                break;
            case kPager:
                number = P::PagerNumber;
                break;
            case kOther:
                number = P::OtherTelephoneNumber;
                break;
            default:
                break;
            }
            if (!number)
                continue;
            std::optional<std::string> &placed = plan[size_t(*number)];
            if (!placed || placed->empty())
                placed = std::string(text);
        }
    }
    return plan;
}

// --- Outlook's texts as the handheld gets them ---

// A text cut to fit its field (the NUL kept), never inside a character.
std::string Sent(std::string text, size_t limit)
{
    text.erase(std::min(text.find('\0'), text.size()));
    text.resize(Cp936FitLength(text, limit));
    return text;
}

std::string SentField(const ContactItem &contact, P property, AddrField field)
{
    return Sent(contact.Get(property), AddressTextLimit(field));
}

// Texts as the store keeps them: a CR LF is a line feed, and the business
// street has no line feeds at all.
std::string Comparable(std::string text, AddrField field)
{
    CRLFToLF(text);
    return JoinStreetLines(std::move(text), field);
}

// --- The record functions ---

std::optional<RecordHead> ReadContact(std::span<const uint8_t> block)
{
    const std::optional<AddressFields> record = ParseAddress(block);
    if (!record)
        return std::nullopt;
    return RecordHead{record->id, std::nullopt};
}

// The first three numbers of a side's candidates, with their digits; a
// number taken is not offered to the other side. Numbers past the first
// three of both sides are not sent.
void ChooseSlots(const ContactItem &contact, const PhoneSide &side, std::array<bool, size_t(P::Count)> &taken,
                 std::array<std::string, ADDR_FIELD_COUNT> &text, char digits[kSlots])
{
    size_t slot = 0;
    for (const Candidate &candidate : side.candidates) {
        if (slot == kSlots)
            break;
        if (taken[size_t(candidate.number)])
            continue;
        const AddrField field = AddrField(side.firstSlot + slot);
        std::string number = SentField(contact, candidate.number, field);
        if (number.empty())
            continue;
        taken[size_t(candidate.number)] = true;
        text[field] = std::move(number);
        digits[slot++] = candidate.digit;
    }
    std::fill(digits + slot, digits + kSlots, kVoice);
}

// Whether the handheld sent back every phone slot and type digit as the
// builder sends them.
bool PhonesAsSent(const ContactItem &contact, const AddressFields &record)
{
    std::array<std::string, ADDR_FIELD_COUNT> text;
    std::array<bool, size_t(P::Count)> taken{};
    for (const PhoneSide &side : kSides) {
        char digits[kSlots];
        ChooseSlots(contact, side, taken, text, digits);
        if (record.text[side.digits] != std::string_view(digits, kSlots))
            return false;
        for (size_t slot = 0; slot < kSlots; ++slot)
            if (record.text[side.firstSlot + slot] != text[side.firstSlot + slot])
                return false;
    }
    return true;
}

BuildResult BuildContact(Outlook::Item &item, uint32_t id, uint16_t, StoreTurn &, std::vector<uint8_t> &record)
{
    const auto &contact = dynamic_cast<const ContactItem &>(item);
    // The texts of fields 3 to 35; OTHER1, OTHER2, HomeOTHER1, HomeOTHER2
    // stay empty and the type fields are laid out apart.
    std::array<std::string, ADDR_FIELD_COUNT> text;
    for (const TextField &field : kTextFields)
        text[field.field] = SentField(contact, field.read, field.field);
    std::array<bool, size_t(P::Count)> taken{};
    char digits[std::size(kSides)][kSlots];
    for (size_t side = 0; side < std::size(kSides); ++side)
        ChooseSlots(contact, kSides[side], taken, text, digits[side]);

    std::array<uint16_t, ADDR_FIELD_COUNT> lengths;
    size_t size = kTextOffset + kTypeBlockSize;
    for (WORD field = ADDR_LASTNAME; field < ADDR_FIELD_COUNT; ++field) {
        lengths[field] = uint16_t(text[field].size() + 1);
        if (field < ADDR_SHOWNTHNO || field == ADDR_NOTE)
            size += Padded(lengths[field]);
    }
    lengths[ADDR_UNIQUEID] = kIDLength;
    lengths[ADDR_GROUP] = kGroupLength;
    lengths[ADDR_HOMEOFFICE] = kHomeOfficeLength;
    lengths[ADDR_SHOWNTHNO] = kShowNthLength;
    lengths[ADDR_PHONETYPE] = kDigitsLength;
    lengths[ADDR_SHOWNTHNOH] = kShowNthLength;
    lengths[ADDR_HPHONETYPE] = kDigitsLength;

    record.assign(size, 0);
    for (WORD field = 0; field < ADDR_FIELD_COUNT; ++field)
        PutBE16(&record[2 * field], lengths[field]);
    PutBE32(&record[kIDOffset], id);
    PutBE16(&record[kGroupOffset], kSentGroup);
    record[kHomeOfficeOffset] = kSentHomeOffice;
    size_t at = kTextOffset;
    auto put = [&](const std::string &value) {
        std::copy(value.begin(), value.end(), record.begin() + long(at));
        at += Padded(value.size() + 1);
    };
    for (WORD field = ADDR_LASTNAME; field < ADDR_SHOWNTHNO; ++field)
        put(text[field]);
    // The type block: "1", the office digits, "1", the home digits, each
    // with a zero after it.
    record[at] = kSentShowNth;
    std::copy_n(digits[0], kSlots, &record[at + 2]);
    record[at + 6] = kSentShowNth;
    std::copy_n(digits[1], kSlots, &record[at + 8]);
    at += kTypeBlockSize;
    put(text[ADDR_NOTE]);
    return BuildResult::Built;
}

// What the handheld sends back as the PC sent it leaves the contact's own
// values: a text cut for its field stays whole, WEB (sent from WebPage)
// leaves BusinessHomePage, and phones as sent leave also the numbers the
// slots had no room for.
void WriteContact(std::span<const uint8_t> block, Outlook::Item &item, bool)
{
    auto &contact = dynamic_cast<ContactItem &>(item);
    const AddressFields record = *ParseAddress(block);
    for (const TextField &field : kTextFields)
        if (record.text[field.field] != SentField(contact, field.read, field.field))
            contact.Set(field.written, JoinStreetLines(std::string(record.text[field.field]), field.field));
    if (!PhonesAsSent(contact, record)) {
        const PhonePlan plan = PlacePhones(record);
        for (P number : kPhones)
            contact.Set(number, plan[size_t(number)].value_or(std::string()));
    }
    contact.Save();
}

// Whether writing the record would leave the contact as the handheld has
// it: each text against its property as the builder sends it, each phone
// slot against the number its digit names.
bool SameContact(std::span<const uint8_t> block, Outlook::Item &item)
{
    const auto &contact = dynamic_cast<const ContactItem &>(item);
    const AddressFields record = *ParseAddress(block);
    for (const TextField &field : kTextFields)
        if (Comparable(std::string(record.text[field.field]), field.field) !=
            Comparable(SentField(contact, field.read, field.field), field.field))
            return false;
    const PhonePlan plan = PlacePhones(record);
    for (P number : kPhones)
        if (plan[size_t(number)] && *plan[size_t(number)] != SentField(contact, number, ADDR_PHONE1))
            return false;
    return true;
}

} // namespace

const RecordFunctions CONTACT_RECORDS = {ReadContact, BuildContact, WriteContact, SameContact};
