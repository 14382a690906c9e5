/*
 * Reads a vCard into lines, lets the model change them, and writes them back. Parse joins folded
 * lines, sets aside what lies outside the first card, and splits each card line at its first colon
 * outside quotes. Values stay escaped in the lines; callers use the escape, unescape and component
 * functions at the end. Removal only marks a line, and Serialize leaves marked lines out.
 * PrepareForSave belongs before Serialize, since it supplies a missing UID.
 */
#include "outlook/model/VCard.h"

#include "outlook/model/StoredText.h"

#include <algorithm>
#include <cctype>

namespace Outlook {

namespace {

const size_t kFoldOctets = 75;

std::string Upper(std::string_view text)
{
    std::string upper(text);
    for (char &c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Only the line is put in upper case, so word must be given that way. Trailing blanks are ignored.
bool SameWord(std::string_view line, std::string_view word)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return Upper(line) == word;
}

// Splits at every separator outside double quotes.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The rest is added even when empty, so the result has at least one part and callers may take
    // front().
    parts.push_back(text.substr(start));
    return parts;
}

std::string_view Unquoted(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

// Logical lines: physical lines without their ends, folded ones joined.
std::vector<std::string> Unfold(std::string_view text)
{
    std::vector<std::string> lines;
    for (std::string_view line : TextLines(text)) {
        // Only the one blank that marks the fold is dropped; further blanks belong to the value. A
        // blank at the start of the very first line has nothing to join and is kept.
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !lines.empty())
            lines.back().append(line.substr(1));
        else
            lines.emplace_back(line);
    }
    return lines;
}

// Writes a logical line folded at 75 octets, never inside a UTF-8 sequence.
void AppendFolded(std::string &out, std::string_view line)
{
    size_t limit = kFoldOctets;
    while (line.size() > limit) {
        size_t cut = limit;
        // line[cut] would start the next piece, so the cut moves back while that octet continues a
        // character. With a three-octet character at indexes 73 to 75, the cut goes from 75 to 73.
        // Stopping at 1 keeps the loop advancing on malformed text.
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line.substr(0, cut));
        out.append("\r\n ");
        line.remove_prefix(cut);
        // The space that opens a continuation line counts towards its 75 octets.
        limit = kFoldOctets - 1;
    }
    out.append(line);
    out.append("\r\n");
}

} // namespace

bool VCardLine::HasType(std::string_view type) const
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

VCardLine MakeVCardLine(std::string prefix, std::string value)
{
    VCardLine line;
    std::vector<std::string_view> parts = SplitOutsideQuotes(prefix, ';');
    std::string_view name = parts.front();
    // "home.TEL" gives the name TEL; the group stays in prefix and so is written back.
    size_t dot = name.rfind('.');
    line.name = Upper(dot == std::string_view::npos ? name : name.substr(dot + 1));
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string_view parameter = parts[i];
        size_t equals = parameter.find('=');
        if (equals == std::string_view::npos) {
            line.types.push_back(Upper(parameter));  // 2.1: TEL;WORK;FAX
        } else if (Upper(parameter.substr(0, equals)) == "TYPE") {
            // Split twice because a quoted value may itself hold a list: TYPE="work,voice",cell
            // first gives two parts, then WORK, VOICE and CELL.
            for (std::string_view type : SplitOutsideQuotes(parameter.substr(equals + 1), ','))
                for (std::string_view part : SplitOutsideQuotes(Unquoted(type), ','))
                    line.types.push_back(Upper(part));
        }
    }
    line.prefix = std::move(prefix);
    line.value = std::move(value);
    return line;
}

std::unique_ptr<VCardDocument> VCardDocument::Parse(std::string_view text, std::string &error)
{
    auto document = std::make_unique<VCardDocument>();
    std::vector<std::string> lines = Unfold(text);
    size_t i = 0;
    // Running out of lines here, or before END:VCARD below, makes the whole parse fail.
    while (i < lines.size() && !SameWord(lines[i], "BEGIN:VCARD"))
        document->m_before.push_back(lines[i++]);
    if (i == lines.size()) {
        error = "no BEGIN:VCARD";
        return nullptr;
    }
    document->m_begin = lines[i++];
    for (; i < lines.size() && !SameWord(lines[i], "END:VCARD"); ++i) {
        const std::string &line = lines[i];
        if (line.empty())
            continue;
        bool quoted = false;
        // Quotes matter because a parameter may contain a colon: X;P="a:b":c splits before c.
        size_t colon = std::string::npos;
        for (size_t k = 0; k < line.size() && colon == std::string::npos; ++k) {
            if (line[k] == '"')
                quoted = !quoted;
            else if (line[k] == ':' && !quoted)
                colon = k;
        }
        if (colon == std::string::npos) {
            VCardLine kept;
            kept.prefix = line;
            // Such a line has no name, so Find passes over it, but it is still written back.
            kept.hasValue = false;
            document->m_lines.push_back(std::move(kept));
        } else {
            document->m_lines.push_back(MakeVCardLine(line.substr(0, colon), line.substr(colon + 1)));
        }
    }
    if (i == lines.size()) {
        error = "no END:VCARD";
        return nullptr;
    }
    document->m_end = lines[i++];
    // A second card in the same file is kept here as plain lines, out of reach of Find.
    for (; i < lines.size(); ++i)
        document->m_after.push_back(lines[i]);
    // The file's last line end leaves an empty line behind.
    if (!document->m_after.empty() && document->m_after.back().empty())
        document->m_after.pop_back();
    return document;
}

std::unique_ptr<VCardDocument> VCardDocument::NewCard()
{
    auto document = std::make_unique<VCardDocument>();
    document->AddLine("VERSION", "3.0");
    // Four semicolons make five empty components.
    document->AddLine("N", ";;;;");
    document->AddLine("FN", "");
    return document;
}

// Growing the vector can move its lines, so hold on to indexes across this call, not to references
// or pointers.
size_t VCardDocument::AddLine(std::string prefix, std::string value)
{
    m_lines.push_back(MakeVCardLine(std::move(prefix), std::move(value)));
    return m_lines.size() - 1;
}

// The comparison is exact and stored names are upper case, so name must be too.
size_t VCardDocument::Find(std::string_view name) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (!m_lines[i].removed && m_lines[i].hasValue && m_lines[i].name == name)
            return i;
    return std::string::npos;
}

void VCardDocument::ForgetIdentity()
{
    // Marks every UID line, so that the next PrepareForSave finds none and adds the new one.
    for (VCardLine &line : m_lines)
        if (line.name == "UID")
            line.removed = true;
}

void VCardDocument::PrepareForSave(const std::string &uid)
{
    if (Find("UID") == std::string::npos)
        AddLine("UID", VCardEscape(uid));
}

std::string VCardDocument::Serialize() const
{
    std::string out;
    for (const std::string &line : m_before)
        AppendFolded(out, line);
    AppendFolded(out, m_begin);
    // Supplied in the output only, right after BEGIN; the document's own lines do not change.
    if (Find("VERSION") == std::string::npos)
        AppendFolded(out, "VERSION:3.0");
    for (const VCardLine &line : m_lines)
        if (!line.removed)
            AppendFolded(out, line.hasValue ? line.prefix + ":" + line.value : line.prefix);
    AppendFolded(out, m_end);
    for (const std::string &line : m_after)
        AppendFolded(out, line);
    return out;
}

std::string VCardUnescape(std::string_view value)
{
    std::string text;
    text.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        char next = value[++i];
        text += next == 'n' || next == 'N' ? '\n' : next;
    }
    return text;
}

std::string VCardEscape(std::string_view text)
{
    std::string value;
    value.reserve(text.size());
    for (char c : text) {
        if (c == '\n') {
            value += "\\n";
            continue;
        }
        if (c == '\\' || c == ',' || c == ';')
            value += '\\';
        value += c;
    }
    return value;
}

std::vector<std::string> SplitVCardComponents(std::string_view value)
{
    // Starts with one component, so an empty value gives one empty component, not none.
    std::vector<std::string> components(1);
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            // Copies the backslash with its character, so an escaped semicolon does not split:
            // "a\;b;c" gives "a\;b" and "c". Unescape only after splitting.
            components.back() += value.substr(i, 2);
            ++i;
        } else if (value[i] == ';') {
            components.emplace_back();
        } else {
            components.back() += value[i];
        }
    }
    return components;
}

} // namespace Outlook
