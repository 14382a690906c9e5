/*
 * Turns property values into one line of UTF-8 and back. PropertyText chooses the form by the type
 * the value holds, ParsePropertyText by the type the caller names, and SetPropertyFromText finds
 * that type in the item's own property table. Text is held in code page 936 on the model's side,
 * so the escapes are handled on the UTF-8 side of each conversion.
 */
#include "outlook/model/PropertyText.h"

#include "outlook/model/Error.h"
#include "outlook/model/OleDate.h"
#include "platform/codepage.h"

#include <charconv>
#include <climits>
#include <optional>
#include <cstdio>

namespace Outlook {

namespace {

const char kNone[] = "none";

// A whole decimal number within [low, high], or nothing.
std::optional<long> Number(std::string_view text, long low, long high)
{
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12a" stops early and is refused, as are a leading space or
    // '+', and a number too large for a long.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Takes the text apart at fixed positions, then lets the calendar check the result. Any part that
// fails stays empty and leads to the one error below.
double ParseDate(std::string_view text)
{
    if (text == kNone)
        return kNoDate;
    const std::string shown(text);
    // YYYY-MM-DD, then optionally HH:MM and :SS.
    const bool hasTime = text.size() == 16 || text.size() == 19;
    // Year, month and day start empty, so a text of the wrong shape is refused; the time starts at
    // zero, so a date alone means midnight.
    std::optional<long> year, month, day, hour = 0, minute = 0, second = 0;
    // The length is tested first, which keeps the indexing within the text.
    if ((text.size() == 10 || hasTime) && text[4] == '-' && text[7] == '-') {
        year = Number(text.substr(0, 4), 1, 9999);
        month = Number(text.substr(5, 2), 1, 12);
        day = Number(text.substr(8, 2), 1, 31);
        if (hasTime) {
            // Wrong separators empty the hour, which is enough to refuse the whole text.
            bool separated = text[10] == ' ' && text[13] == ':' && (text.size() == 16 || text[16] == ':');
            hour = separated ? Number(text.substr(11, 2), 0, 23) : std::nullopt;
            minute = Number(text.substr(14, 2), 0, 59);
            if (text.size() == 19)
                second = Number(text.substr(17, 2), 0, 59);
        }
    }
    // The day was only held to 1 to 31 above; this catches one such as 2023-02-30.
    if (!year || !month || !day || !hour || !minute || !second || !IsValidCivilDate(int(*year), int(*month), int(*day)))
        throw Error("\"" + shown + "\" is not a date (YYYY-MM-DD [HH:MM[:SS]] or none).");
    CivilTime time;
    time.year = int(*year);
    time.month = int(*month);
    time.day = int(*day);
    time.hour = int(*hour);
    time.minute = int(*minute);
    time.second = int(*second);
    const double date = OleDateFromCivil(time);
    CivilFromOleDate(date);  // throws for a year before 100
    return date;
}

std::string DateText(double date)
{
    // Only the exact value counts as no date: 4501-01-01 at midnight shows as "none", while a
    // later time on that day shows as a date.
    if (date == kNoDate)
        return kNone;
    const CivilTime time = CivilFromOleDate(date);
    char text[32];
    if (time.hour || time.minute || time.second)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                      time.minute, time.second);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", time.year, time.month, time.day);
    return text;
}

std::string EscapedText(const std::string &cp936)
{
    std::string text;
    // Converted before escaping, because the second byte of a code page 936 character can have the
    // value of a backslash. In UTF-8 that byte is always a real backslash.
    for (char c : Cp936ToUtf8Lossy(cp936)) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else
            text += c;
    }
    return text;
}

std::string UnescapedText(std::string_view text)
{
    std::string utf8;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            utf8 += text[i];
            continue;
        }
        // Takes the escaped character along with its backslash, so two backslashes and an n give a
        // backslash and an n, not a line feed. A backslash at the very end gives NUL here and is
        // refused.
        const char next = i + 1 < text.size() ? text[++i] : '\0';
        if (next == '\\')
            utf8 += '\\';
        else if (next == 'n')
            utf8 += '\n';
        else if (next == 'r')
            utf8 += '\r';
        else
            throw Error("\"" + std::string(text) + "\" has a backslash that is not \\\\, \\n or \\r.");
    }
    return Utf8ToCp936(utf8).bytes;
}

} // namespace

std::string PropertyText(const PropertyValue &value)
{
    if (const std::string *text = std::get_if<std::string>(&value))
        return EscapedText(*text);
    if (const long *number = std::get_if<long>(&value))
        return std::to_string(*number);
    return DateText(std::get<double>(value));
}

PropertyValue ParsePropertyText(PropertyType type, std::string_view text)
{
    switch (type) {
    case PropertyType::Text:
        return UnescapedText(text);
    case PropertyType::Long:
        // The limits are those of long itself, so only the form and an overflow can fail.
        if (std::optional<long> number = Number(text, LONG_MIN, LONG_MAX))
            return *number;
        throw Error("\"" + std::string(text) + "\" is not a whole number.");
    case PropertyType::Date:
        return ParseDate(text);
    }
    // Reached only by a value outside the enumerators above.
    throw Error("Unknown property type.");
}

void SetPropertyFromText(Item &item, std::string_view name, std::string_view text)
{
    for (const PropertyInfo &property : item.Properties())
        if (name == property.name) {
            // The text is parsed before SetProperty is called, so a bad one throws with the item
            // unchanged.
            item.SetProperty(name, ParsePropertyText(property.type, text));
            return;
        }
    throw Error("An item of class " + std::to_string(item.Class()) + " has no property " + std::string(name) + ".");
}

} // namespace Outlook
