// A vCard file (3.0 as written; 2.1, 3.0 and 4.0 as read) kept line by
// line, so that every line the model does not change is written back as
// it was read (unfolded, then folded again at 75 octets, CR LF). Lines
// before BEGIN:VCARD and after its END:VCARD (further cards) stay as they
// are. Names and TYPE values compare in any case.
#ifndef OUTLOOK_MODEL_VCARD_H
#define OUTLOOK_MODEL_VCARD_H

#include "outlook/model/ItemDocument.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Outlook {

struct VCardLine {
    std::string prefix;               // "[group.]NAME[;params]" as read; the whole
                                      // line when it has no ':' (kept as it is)
    std::string value;                // after the first ':' outside quotes, still escaped
    std::string name;                 // upper case, without the group
    std::vector<std::string> types;   // TYPE values and bare parameters, upper case
    bool hasValue = true;             // false for a line without ':'
    bool removed = false;

    bool HasType(std::string_view type) const;
};

class VCardDocument : public ItemDocument {
public:
    // Nothing, with error set, when the text holds no BEGIN:VCARD ... END:VCARD.
    static std::unique_ptr<VCardDocument> Parse(std::string_view text, std::string &error);
    // An empty card: VERSION:3.0, N and FN empty.
    static std::unique_ptr<VCardDocument> NewCard();

    const char *Extension() const override { return ".vcf"; }
    std::unique_ptr<ItemDocument> Clone() const override { return std::make_unique<VCardDocument>(*this); }
    void ForgetIdentity() override;
    void PrepareForSave(const std::string &uid) override;
    std::string Serialize() const override;

    // The card's lines; an index stays valid for the document's life (a
    // removed line is only marked).
    std::vector<VCardLine> &Lines() { return m_lines; }
    const std::vector<VCardLine> &Lines() const { return m_lines; }
    // Appends a line at the card's end; returns its index.
    size_t AddLine(std::string prefix, std::string value);
    // The index of the first line of that name still present, or npos.
    size_t Find(std::string_view name) const;

private:
    std::vector<std::string> m_before;
    std::string m_begin = "BEGIN:VCARD", m_end = "END:VCARD";
    std::vector<VCardLine> m_lines;   // between BEGIN and END
    std::vector<std::string> m_after;
};

// Makes a line from its prefix and value (fills name and types).
VCardLine MakeVCardLine(std::string prefix, std::string value);

// Text values: "\n" or "\N" is a line feed, a backslash before any other
// character stands for that character.
std::string VCardUnescape(std::string_view value);
// Backslash, comma, semicolon and line feed escaped.
std::string VCardEscape(std::string_view text);
// The components of a structured value (N, ADR, ORG), split at every
// semicolon without a backslash before it; still escaped.
std::vector<std::string> SplitVCardComponents(std::string_view value);

} // namespace Outlook

#endif
