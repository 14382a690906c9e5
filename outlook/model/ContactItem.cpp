#include "outlook/model/ContactItem.h"

#include "outlook/model/StoredText.h"
#include "outlook/model/VCard.h"

#include <algorithm>
#include <vector>

namespace Outlook {

namespace {

// The places a property lives in a card: one line each.
enum Role {
    RoleName,
    RoleOrganisation,
    RoleTitle,
    RoleNote,
    RoleEmail1,
    RoleEmail2,
    RoleWebPage,
    RoleBusinessUrl,
    RoleHomeUrl,
    RoleBusiness,
    RoleBusiness2,
    RoleBusinessFax,
    RoleMobile,
    RolePager,
    RoleOther,
    RoleHome,
    RoleHome2,
    RoleHomeFax,
    RoleBusinessAddress,
    RoleHomeAddress,
    RoleCount
};

// How a line's value is written: text (escaped), structured (escaped
// components between semicolons), or as it is (numbers and X-OL-WEBPAGE,
// where a backslash or comma is the value's own). A URL line is text: khard
// reads an unescaped comma in it as the end of the address.
enum class ValueForm { Text, Structured, Verbatim };

struct RoleInfo {
    const char *newLine;   // the prefix of a line made for the role
    ValueForm form;
    size_t components;     // of a structured value
};

const RoleInfo kRoles[RoleCount] = {
    {"N", ValueForm::Structured, 5},
    {"ORG", ValueForm::Structured, 1},
    {"TITLE", ValueForm::Text, 0},
    {"NOTE", ValueForm::Text, 0},
    {"EMAIL;TYPE=WORK", ValueForm::Text, 0},
    {"EMAIL;TYPE=HOME", ValueForm::Text, 0},
    {"X-OL-WEBPAGE", ValueForm::Verbatim, 0},
    {"URL;TYPE=WORK", ValueForm::Text, 0},
    {"URL;TYPE=HOME", ValueForm::Text, 0},
    {"TEL;TYPE=WORK,VOICE", ValueForm::Verbatim, 0},
    {"TEL;TYPE=WORK,VOICE", ValueForm::Verbatim, 0},
    {"TEL;TYPE=WORK,FAX", ValueForm::Verbatim, 0},
    {"TEL;TYPE=CELL", ValueForm::Verbatim, 0},
    {"TEL;TYPE=PAGER", ValueForm::Verbatim, 0},
    {"TEL;TYPE=X-OTHER", ValueForm::Verbatim, 0},
    {"TEL;TYPE=HOME,VOICE", ValueForm::Verbatim, 0},
    {"TEL;TYPE=HOME,VOICE", ValueForm::Verbatim, 0},
    {"TEL;TYPE=HOME,FAX", ValueForm::Verbatim, 0},
    {"ADR;TYPE=WORK", ValueForm::Structured, 7},
    {"ADR;TYPE=HOME", ValueForm::Structured, 7},
};

// Each property: its role and, in a structured value, its component
// (N: family, given; ADR: box, extended, street, locality, region, code, country).
struct ContactField {
    const char *name;
    Role role;
    int component;  // -1: the whole value
};

const ContactField kFields[] = {
    {"LastName", RoleName, 0},
    {"FirstName", RoleName, 1},
    {"CompanyName", RoleOrganisation, 0},
    {"JobTitle", RoleTitle, -1},
    {"Email1Address", RoleEmail1, -1},
    {"Email2Address", RoleEmail2, -1},
    {"WebPage", RoleWebPage, -1},
    {"BusinessHomePage", RoleBusinessUrl, -1},
    {"PersonalHomePage", RoleHomeUrl, -1},
    {"BusinessTelephoneNumber", RoleBusiness, -1},
    {"Business2TelephoneNumber", RoleBusiness2, -1},
    {"BusinessFaxNumber", RoleBusinessFax, -1},
    {"MobileTelephoneNumber", RoleMobile, -1},
    {"PagerNumber", RolePager, -1},
    {"OtherTelephoneNumber", RoleOther, -1},
    {"HomeTelephoneNumber", RoleHome, -1},
    {"Home2TelephoneNumber", RoleHome2, -1},
    {"HomeFaxNumber", RoleHomeFax, -1},
    {"BusinessAddressStreet", RoleBusinessAddress, 2},
    {"BusinessAddressCity", RoleBusinessAddress, 3},
    {"BusinessAddressState", RoleBusinessAddress, 4},
    {"BusinessAddressPostalCode", RoleBusinessAddress, 5},
    {"BusinessAddressCountry", RoleBusinessAddress, 6},
    {"HomeAddressStreet", RoleHomeAddress, 2},
    {"HomeAddressCity", RoleHomeAddress, 3},
    {"HomeAddressState", RoleHomeAddress, 4},
    {"HomeAddressPostalCode", RoleHomeAddress, 5},
    {"HomeAddressCountry", RoleHomeAddress, 6},
    {"Body", RoleNote, -1},
};
static_assert(std::size(kFields) == size_t(ContactProperty::Count));

// Which roles a line may take, in the order it takes the first free one.
std::vector<Role> CandidateRoles(const VCardLine &line)
{
    const auto has = [&line](const char *type) { return line.HasType(type); };
    if (line.name == "TEL") {
        if (has("FAX"))
            return has("WORK") ? std::vector{RoleBusinessFax} : has("HOME") ? std::vector{RoleHomeFax}
                                                                           : std::vector{RoleBusinessFax, RoleHomeFax};
        if (has("CELL"))
            return {RoleMobile};
        if (has("PAGER"))
            return {RolePager};
        if (has("WORK"))
            return {RoleBusiness, RoleBusiness2};
        if (has("HOME"))
            return {RoleHome, RoleHome2};
        return {RoleOther};  // X-OTHER, VOICE alone, no type, or types that say nothing here
    }
    if (line.name == "EMAIL")
        return has("WORK") ? std::vector{RoleEmail1} : has("HOME") ? std::vector{RoleEmail2}
                                                                  : std::vector{RoleEmail1, RoleEmail2};
    if (line.name == "URL") {
        if (has("WORK") || has("HOME"))
            return {has("WORK") ? RoleBusinessUrl : RoleHomeUrl};
        return {RoleWebPage, RoleBusinessUrl, RoleHomeUrl};  // khard's web page is untyped
    }
    if (line.name == "ADR")
        return has("WORK") ? std::vector{RoleBusinessAddress} : has("HOME") ? std::vector{RoleHomeAddress}
                                                                           : std::vector{RoleBusinessAddress, RoleHomeAddress};
    if (line.name == "N")
        return {RoleName};
    if (line.name == "ORG")
        return {RoleOrganisation};
    if (line.name == "TITLE")
        return {RoleTitle};
    if (line.name == "NOTE")
        return {RoleNote};
    if (line.name == "X-OL-WEBPAGE")
        return {RoleWebPage};
    return {};
}

// The role a line of the same type takes after this one, or RoleCount.
Role SecondOf(Role role)
{
    return role == RoleBusiness ? RoleBusiness2 : role == RoleHome ? RoleHome2 : RoleCount;
}

std::string JoinComponents(const std::vector<std::string> &components)
{
    std::string value;
    for (size_t i = 0; i < components.size(); ++i)
        value += (i ? ";" : "") + components[i];
    return value;
}

// The file's form of a text for a value of that form.
std::string EncodeValue(const std::string &fileText, ValueForm form)
{
    if (form != ValueForm::Verbatim)
        return VCardEscape(fileText);
    std::string value = fileText;
    std::replace(value.begin(), value.end(), '\n', ' ');
    return value;
}

} // namespace

ContactItem::ContactItem(std::shared_ptr<StoreSession> session, std::unique_ptr<ItemDocument> document,
                         int folderNumber, std::string entryId)
    : Item(std::move(session), olContact, std::move(document), folderNumber, std::move(entryId))
{
    static_assert(std::tuple_size_v<decltype(m_lines)> == RoleCount);
    m_lines.fill(std::string::npos);
    const std::vector<VCardLine> &lines = Card().Lines();
    // The model's own WebPage line keeps it wherever it stands.
    m_lines[RoleWebPage] = Card().Find("X-OL-WEBPAGE");
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].removed || !lines[i].hasValue || i == m_lines[RoleWebPage])
            continue;
        for (Role role : CandidateRoles(lines[i])) {
            if (m_lines[role] == std::string::npos) {
                m_lines[role] = i;
                break;
            }
        }
    }
}

VCardDocument &ContactItem::Card()
{
    return static_cast<VCardDocument &>(Document());
}

const VCardDocument &ContactItem::Card() const
{
    return static_cast<const VCardDocument &>(Document());
}

std::string ContactItem::FileValue(ContactProperty property) const
{
    const ContactField &field = kFields[size_t(property)];
    const size_t line = m_lines[field.role];
    if (line == std::string::npos)
        return std::string();
    const std::string &value = Card().Lines()[line].value;
    if (field.component < 0)
        return VCardUnescape(value);
    std::vector<std::string> components = SplitVCardComponents(value);
    return size_t(field.component) < components.size() ? VCardUnescape(components[size_t(field.component)])
                                                       : std::string();
}

std::string ContactItem::Get(ContactProperty property) const
{
    const std::string fileText = FileValue(property);
    return property == ContactProperty::Body ? ModelBody(fileText) : ModelText(fileText);
}

void ContactItem::Set(ContactProperty property, const std::string &text)
{
    if (Get(property) == text)
        return;  // the card keeps its own spelling
    const ContactField &field = kFields[size_t(property)];
    const RoleInfo &role = kRoles[field.role];
    std::vector<VCardLine> &lines = Card().Lines();
    size_t &line = m_lines[field.role];
    // WebPage may live in an untyped URL line, written as URL lines are.
    const bool urlLine = line != std::string::npos && lines[line].name == "URL";
    std::string value = EncodeValue(FileText(text), urlLine ? ValueForm::Text : role.form);
    bool empty = value.empty();
    if (field.component >= 0) {
        std::vector<std::string> components =
            line == std::string::npos ? std::vector<std::string>() : SplitVCardComponents(lines[line].value);
        components.resize(std::max({components.size(), role.components, size_t(field.component) + 1}));
        components[size_t(field.component)] = value;
        empty = field.role != RoleName &&
                std::all_of(components.begin(), components.end(), [](const std::string &c) { return c.empty(); });
        value = JoinComponents(components);
    }
    if (field.role == RoleName || field.role == RoleOrganisation)
        m_nameChanged = true;
    if (empty) {
        if (line != std::string::npos)
            lines[line].removed = true;
        line = std::string::npos;
    } else if (line != std::string::npos) {
        lines[line].value = value;
    } else if (const Role second = SecondOf(field.role); second != RoleCount && m_lines[second] != std::string::npos) {
        // Lines of one type are read in file order: the first number takes
        // the second's earlier line, the second moves to a new one.
        line = m_lines[second];
        std::string moved = std::move(lines[line].value);
        lines[line].value = value;
        m_lines[second] = Card().AddLine(kRoles[second].newLine, std::move(moved));
    } else {
        line = Card().AddLine(role.newLine, value);
    }
}

std::span<const PropertyInfo> ContactItem::Properties() const
{
    static const std::vector<PropertyInfo> infos = [] {
        std::vector<PropertyInfo> list;
        for (const ContactField &field : kFields)
            list.push_back({field.name, PropertyType::Text});
        return list;
    }();
    return infos;
}

PropertyValue ContactItem::GetAt(size_t index) const
{
    return Get(ContactProperty(index));
}

void ContactItem::SetAt(size_t index, const PropertyValue &value)
{
    Set(ContactProperty(index), std::get<std::string>(value));
}

// A card needs N and FN: FN follows the names when they change (given name,
// then family name; the company when both are empty).
void ContactItem::BeforeSave()
{
    VCardDocument &card = Card();
    if (m_lines[RoleName] == std::string::npos)
        m_lines[RoleName] = card.AddLine("N", ";;;;");
    size_t fn = card.Find("FN");
    if (fn != std::string::npos && !m_nameChanged)
        return;
    std::string formatted = FileValue(ContactProperty::FirstName);
    const std::string last = FileValue(ContactProperty::LastName);
    if (!formatted.empty() && !last.empty())
        formatted += ' ';
    formatted += last;
    if (formatted.empty())
        formatted = FileValue(ContactProperty::CompanyName);
    if (fn == std::string::npos)
        card.AddLine("FN", VCardEscape(formatted));
    else
        card.Lines()[fn].value = VCardEscape(formatted);
    m_nameChanged = false;
}

} // namespace Outlook
