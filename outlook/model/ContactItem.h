// A contact (Class 40): a vCard in the Contacts folder. Its 29 text
// properties, named as Outlook names them, map onto the card's lines as
// STORE.md lays out. Which line holds which property is settled when the
// item is read, so a line the mapping has no room for stays untouched.
// Setting a property to an empty text removes its line (N stays).
#ifndef OUTLOOK_MODEL_CONTACTITEM_H
#define OUTLOOK_MODEL_CONTACTITEM_H

#include "outlook/model/Item.h"

#include <array>
#include <cstddef>

namespace Outlook {

// Presents a vCard as a flat set of text properties. The constructor assigns lines of the card to
// roles, and from then on reads and writes go through that table of line indexes instead of
// searching the card again. The named accessors and the index-based GetAt and SetAt all end in the
// same Get and Set, so conversion, escaping and line handling happen in one place. Edits change
// the card in memory, and BeforeSave then completes the lines a card must have.
class VCardDocument;

// The values index the kFields table in the .cpp and are also the positions used by Properties,
// GetAt and SetAt, so both lists must keep the same order. A static_assert compares only their
// lengths: swapping two entries in one list would compile and exchange two properties. LastName is
// 0, Body is 28, Count is 29.
enum class ContactProperty {
    LastName,
    FirstName,
    CompanyName,
    JobTitle,
    Email1Address,
    Email2Address,
    WebPage,
    BusinessHomePage,
    PersonalHomePage,
    BusinessTelephoneNumber,
    Business2TelephoneNumber,
    BusinessFaxNumber,
    MobileTelephoneNumber,
    PagerNumber,
    OtherTelephoneNumber,
    HomeTelephoneNumber,
    Home2TelephoneNumber,
    HomeFaxNumber,
    BusinessAddressStreet,
    BusinessAddressCity,
    BusinessAddressState,
    BusinessAddressPostalCode,
    BusinessAddressCountry,
    HomeAddressStreet,
    HomeAddressCity,
    HomeAddressState,
    HomeAddressPostalCode,
    HomeAddressCountry,
    Body,
    Count
};

// Line indexes held here stay usable because Set marks an emptied line as removed instead of
// erasing it, which would shift the lines after it.
class ContactItem : public Item {
public:
    // Lines are taken in file order, each by the first free role it may fill. Of three TEL lines
    // typed WORK, the first becomes Business, the second Business2, and the third gets no role. An
    // X-OL-WEBPAGE line is claimed before this pass, so an earlier untyped URL cannot take WebPage
    // from it.
    ContactItem(std::shared_ptr<StoreSession> session, std::unique_ptr<ItemDocument> document, int folderNumber,
                std::string entryId);

    // Any property; Body with CR LF between lines.
    std::string Get(ContactProperty property) const;
    // For a structured line only one component is replaced and the rest are kept. With no work
    // address yet, setting the city to Bonn pads to seven components and adds ";;;Bonn;;;". The
    // line is removed only once all its components are empty.
    void Set(ContactProperty property, const std::string &text);

    std::string LastName() const { return Get(ContactProperty::LastName); }
    void SetLastName(const std::string &text) { Set(ContactProperty::LastName, text); }
    std::string FirstName() const { return Get(ContactProperty::FirstName); }
    void SetFirstName(const std::string &text) { Set(ContactProperty::FirstName, text); }
    std::string CompanyName() const { return Get(ContactProperty::CompanyName); }
    void SetCompanyName(const std::string &text) { Set(ContactProperty::CompanyName, text); }
    std::string JobTitle() const { return Get(ContactProperty::JobTitle); }
    void SetJobTitle(const std::string &text) { Set(ContactProperty::JobTitle, text); }
    // An EMAIL line typed WORK can only be this one and one typed HOME only Email2Address; an
    // untyped line takes whichever is free, this one first.
    std::string Email1Address() const { return Get(ContactProperty::Email1Address); }
    void SetEmail1Address(const std::string &text) { Set(ContactProperty::Email1Address, text); }
    std::string Email2Address() const { return Get(ContactProperty::Email2Address); }
    void SetEmail2Address(const std::string &text) { Set(ContactProperty::Email2Address, text); }
    std::string WebPage() const { return Get(ContactProperty::WebPage); }
    void SetWebPage(const std::string &text) { Set(ContactProperty::WebPage, text); }
    std::string BusinessHomePage() const { return Get(ContactProperty::BusinessHomePage); }
    void SetBusinessHomePage(const std::string &text) { Set(ContactProperty::BusinessHomePage, text); }
    std::string PersonalHomePage() const { return Get(ContactProperty::PersonalHomePage); }
    void SetPersonalHomePage(const std::string &text) { Set(ContactProperty::PersonalHomePage, text); }
    // When this number is set while only Business2 has a line, it takes over that line and the
    // second number moves to a new one, because reading back assigns the two by file order. The
    // home pair works alike.
    std::string BusinessTelephoneNumber() const { return Get(ContactProperty::BusinessTelephoneNumber); }
    void SetBusinessTelephoneNumber(const std::string &text) { Set(ContactProperty::BusinessTelephoneNumber, text); }
    std::string Business2TelephoneNumber() const { return Get(ContactProperty::Business2TelephoneNumber); }
    void SetBusiness2TelephoneNumber(const std::string &text) { Set(ContactProperty::Business2TelephoneNumber, text); }
    std::string BusinessFaxNumber() const { return Get(ContactProperty::BusinessFaxNumber); }
    void SetBusinessFaxNumber(const std::string &text) { Set(ContactProperty::BusinessFaxNumber, text); }
    std::string MobileTelephoneNumber() const { return Get(ContactProperty::MobileTelephoneNumber); }
    void SetMobileTelephoneNumber(const std::string &text) { Set(ContactProperty::MobileTelephoneNumber, text); }
    std::string PagerNumber() const { return Get(ContactProperty::PagerNumber); }
    void SetPagerNumber(const std::string &text) { Set(ContactProperty::PagerNumber, text); }
    // Also receives a TEL line whose types include none of FAX, CELL, PAGER, WORK or HOME.
    std::string OtherTelephoneNumber() const { return Get(ContactProperty::OtherTelephoneNumber); }
    void SetOtherTelephoneNumber(const std::string &text) { Set(ContactProperty::OtherTelephoneNumber, text); }
    std::string HomeTelephoneNumber() const { return Get(ContactProperty::HomeTelephoneNumber); }
    void SetHomeTelephoneNumber(const std::string &text) { Set(ContactProperty::HomeTelephoneNumber, text); }
    std::string Home2TelephoneNumber() const { return Get(ContactProperty::Home2TelephoneNumber); }
    void SetHome2TelephoneNumber(const std::string &text) { Set(ContactProperty::Home2TelephoneNumber, text); }
    std::string HomeFaxNumber() const { return Get(ContactProperty::HomeFaxNumber); }
    void SetHomeFaxNumber(const std::string &text) { Set(ContactProperty::HomeFaxNumber, text); }
    // The five business address properties share one ADR line, whose first two components (box and
    // extended) have no property but survive edits.
    std::string BusinessAddressStreet() const { return Get(ContactProperty::BusinessAddressStreet); }
    void SetBusinessAddressStreet(const std::string &text) { Set(ContactProperty::BusinessAddressStreet, text); }
    std::string BusinessAddressCity() const { return Get(ContactProperty::BusinessAddressCity); }
    void SetBusinessAddressCity(const std::string &text) { Set(ContactProperty::BusinessAddressCity, text); }
    std::string BusinessAddressState() const { return Get(ContactProperty::BusinessAddressState); }
    void SetBusinessAddressState(const std::string &text) { Set(ContactProperty::BusinessAddressState, text); }
    std::string BusinessAddressPostalCode() const { return Get(ContactProperty::BusinessAddressPostalCode); }
    void SetBusinessAddressPostalCode(const std::string &text) { Set(ContactProperty::BusinessAddressPostalCode, text); }
    std::string BusinessAddressCountry() const { return Get(ContactProperty::BusinessAddressCountry); }
    void SetBusinessAddressCountry(const std::string &text) { Set(ContactProperty::BusinessAddressCountry, text); }
    std::string HomeAddressStreet() const { return Get(ContactProperty::HomeAddressStreet); }
    void SetHomeAddressStreet(const std::string &text) { Set(ContactProperty::HomeAddressStreet, text); }
    std::string HomeAddressCity() const { return Get(ContactProperty::HomeAddressCity); }
    void SetHomeAddressCity(const std::string &text) { Set(ContactProperty::HomeAddressCity, text); }
    std::string HomeAddressState() const { return Get(ContactProperty::HomeAddressState); }
    void SetHomeAddressState(const std::string &text) { Set(ContactProperty::HomeAddressState, text); }
    std::string HomeAddressPostalCode() const { return Get(ContactProperty::HomeAddressPostalCode); }
    void SetHomeAddressPostalCode(const std::string &text) { Set(ContactProperty::HomeAddressPostalCode, text); }
    std::string HomeAddressCountry() const { return Get(ContactProperty::HomeAddressCountry); }
    void SetHomeAddressCountry(const std::string &text) { Set(ContactProperty::HomeAddressCountry, text); }
    std::string Body() const { return Get(ContactProperty::Body); }
    void SetBody(const std::string &text) { Set(ContactProperty::Body, text); }

    // The list is built once and kept in a static, so the returned span stays valid after the item
    // is gone.
    std::span<const PropertyInfo> Properties() const override;

protected:
    // The index is cast straight to ContactProperty without a range check, so it must be below
    // Count.
    PropertyValue GetAt(size_t index) const override;
    // The value must hold a std::string, as no other type is converted.
    void SetAt(size_t index, const PropertyValue &value) override;
    // Adds an empty N line if there is none. An existing FN is left alone unless a name or the
    // company was set, so a display name chosen elsewhere survives an edit of, say, a telephone
    // number.
    void BeforeSave() override;

private:
    // The property's text as the file holds it (UTF-8, unescaped).
    std::string FileValue(ContactProperty property) const;
    // A static_cast of the base's document, so the item must have been constructed with a
    // VCardDocument.
    VCardDocument &Card();
    const VCardDocument &Card() const;

    // The card's line of each role (a place a property lives: the N line,
    // the Business telephone's line ...), or npos.
    std::array<size_t, 20> m_lines;
    // Set when Set changes the N or ORG line, since FN can derive from either; cleared once
    // BeforeSave has rewritten FN.
    bool m_nameChanged = false;
};

} // namespace Outlook

#endif
