// Reading and writing the wizard's delimited text.
#include "dmtool/builder/textformat.h"

#include <cstring>
#include <filesystem>

namespace {

// States of ReadTextField within one field. QuoteSeen exists because a double quote inside a
// quoted field is ambiguous until the next byte: another quote makes it data, anything else makes
// it the closing one. After a blank that choice is settled, and TrailingBlanks no longer accepts a
// quote.
enum class FieldState { FieldStart, InField, QuoteSeen, TrailingBlanks };

} // namespace

// Runs one byte at a time through the states and consumes the byte that ends the field, so the
// next call starts at the next field. With a comma as delimiter, the bytes "a""b" , give the text
// a"b and TextFieldEnd.
int ReadTextField(TextReader &file, std::string &text, char delimiter)
{
    text.clear();
    FieldState state = FieldState::FieldStart;
    bool quoted = false;
    for (;;) {
        int byte = file.Get();
        // A last line without a line feed ends here with TextFileEnd, and text may still hold its
        // last field. Only an end between the quotes is reported as TextOpenQuote.
        if (byte == TextReader::End)
            return quoted && state == FieldState::InField ? TextOpenQuote : TextFileEnd;
        switch (state) {
        case FieldState::FieldStart:
            if (byte == '"') {
                quoted = true;
                state = FieldState::InField;
            } else if (byte == '\n') {
                return TextLineEnd;
            } else if (byte == delimiter) {
                // Two delimiters in a row come here with text still empty, which gives an empty
                // field.
                return TextFieldEnd;
            } else if (byte != ' ') {
                // Leading blanks were dropped in this state; once a plain field has begun, blanks
                // are kept, trailing ones included.
                text.push_back(char(byte));
                state = FieldState::InField;
            }
            break;
        case FieldState::InField:
            if (quoted) {
                if (byte == '"')
                    state = FieldState::QuoteSeen;
                else
                    text.push_back(char(byte));
            } else if (byte == delimiter) {
                return TextFieldEnd;
            } else if (byte == '\n') {
                return TextLineEnd;
            } else {
                text.push_back(char(byte));
            }
            break;
        case FieldState::QuoteSeen:
            if (byte == '"') {
                text.push_back('"');
                state = FieldState::InField;
                break;
            }
            if (byte == ' ') {
                state = FieldState::TrailingBlanks;
                break;
            }
            [[fallthrough]];
        case FieldState::TrailingBlanks:
            if (byte == delimiter)
                return TextFieldEnd;
            if (byte == '\n')
                return TextLineEnd;
            if (byte != ' ')
                return TextFormatError;
            break;
        }
    }
}

int SkipRestOfLine(TextReader &file, char delimiter)
{
    std::string ignored;
    int result;
    // A format error does not stop the skipping: its offending byte is already consumed, so the
    // next call goes on behind it as if a new field began.
    do
        result = ReadTextField(file, ignored, delimiter);
    while (result == TextFieldEnd || result == TextFormatError);
    return result;
}

int CountTextFields(TextReader &file, char delimiter)
{
    int64_t kept = file.Position();
    file.Seek(0);
    std::string text;
    int count = 0;
    int result;
    do {
        result = ReadTextField(file, text, delimiter);
        // Counted before the result is tested, so the field that ends the line is included:
        // "a,b,c" gives 3, and an empty file gives 1.
        ++count;
    } while (result == TextFieldEnd);
    file.Seek(kept);
    return count;
}

uint32_t ReadDecimal(std::string_view text)
{
    size_t at = 0;
    // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
    // return.
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    uint32_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value * 10u + uint32_t(text[at] - '0');
    // Subtracting from 0 in unsigned arithmetic wraps instead of overflowing: "-1" gives
    // 4294967295, just as "4294967297" wraps to 1 in the loop above.
    return negative ? 0u - value : value;
}

void ParseTypeSpec(std::string_view entry, DMField &field)
{
    size_t bar = entry.find('|');
    if (bar == std::string_view::npos)
        return;
    // The number has to begin the entry: a leading "~" is no digit and would make ReadDecimal give
    // 0. Only the low 8 bits are kept, so 261 becomes type 5.
    field.bFieldType = BYTE(ReadDecimal(entry.substr(0, bar)));
    if (field.bFieldType > 4)
        field.wFieldLength = WORD(ReadDecimal(entry.substr(bar + 1)));
}

bool SkipHeaderLines(TextReader &file, char delimiter, HeaderLines *lines)
{
    HeaderLines kept;
    // Results go to the caller's struct or, when none was given, to a local one, so the code below
    // needs no null checks.
    HeaderLines &at = lines ? *lines : kept;
    at = HeaderLines();
    auto stop = [&at](int line, int result) {
        at.stopLine = line;
        at.stopResult = result;
        return false;
    };
    file.Seek(0);
    std::string text;
    int result;
    do
        result = ReadTextField(file, text, delimiter);
    while (result == TextFieldEnd);
    if (result != TextLineEnd)
        return stop(1, result);
    int64_t firstRecord = file.Position();
    result = ReadTextField(file, text, delimiter);
    if (result == TextFormatError || result == TextOpenQuote)
        return stop(2, result);
    // Judged on the decoded field, so a quoted "~" or one behind blanks marks a type line as well.
    const bool typeLine = !text.empty() && text[0] == '~';
    if (typeLine)
        at.fieldsLine = 2;
    if (result == TextFileEnd)
        return stop(2, result);
    if (!typeLine) {
        file.Seek(firstRecord);
        return true;
    }
    while (result == TextFieldEnd)
        result = ReadTextField(file, text, delimiter);
    if (result != TextLineEnd)
        return stop(2, result);
    return true;
}

int LineAt(TextReader &file, int64_t position)
{
    const int64_t kept = file.Position();
    file.Seek(0);
    int line = 1;
    while (file.Position() < position) {
        int byte = file.Get();
        if (byte == TextReader::End)
            break;
        line += byte == '\n';
    }
    file.Seek(kept);
    return line;
}

std::string QuoteTextCell(std::string_view text, char delimiter)
{
    std::string quoted;
    AppendTextCell(quoted, text, delimiter);
    return quoted;
}

void AppendTextCell(std::string &out, std::string_view text, char delimiter)
{
    // The array has no terminating zero, so its size is passed explicitly to the string_view.
    const char special[] = {delimiter, '\n', '"'};
    if (text.find_first_of(std::string_view(special, sizeof special)) == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    // The cell a"b goes out as "a""b", which ReadTextField turns back into a"b.
    for (char byte : text) {
        if (byte == '"')
            out.push_back('"');
        out.push_back(byte);
    }
    out.push_back('"');
}

std::string DMPathOfSource(const std::string &sourcePath)
{
    std::filesystem::path source(sourcePath);
    // stem drops only the last extension: "d/a.b.csv" gives "d/a.b.DM".
    return (source.parent_path() / source.stem()).string() + ".DM";
}

std::string DataPathOfDatabase(const std::string &dmPath)
{
    // The engine's own rule: an upper-case D after the last dot gives DAT.
    std::string data = dmPath.substr(0, dmPath.size() - 2);
    // The second character from the end decides, so "x.DM" gives "x.DAT" and "x.dm" gives "x.dat".
    // For a path shorter than two characters the count above wraps to a huge value, substr keeps
    // the whole path, and "dat" is appended.
    return data + (dmPath.size() >= 2 && dmPath[dmPath.size() - 2] == 'D' ? "DAT" : "dat");
}
