// Property values as one line of UTF-8 text, for programs that show and
// take them on a command line or standard input:
//   text    UTF-8, a backslash written \\, a line feed \n, a carriage return \r
//   number  decimal
//   date    YYYY-MM-DD, with " HH:MM:SS" when the time is not midnight
//           ("HH:MM" is taken too); "none" for kNoDate
// No state; any thread.
#ifndef OUTLOOK_MODEL_PROPERTYTEXT_H
#define OUTLOOK_MODEL_PROPERTYTEXT_H

#include "outlook/model/Item.h"

#include <string>
#include <string_view>

namespace Outlook {

std::string PropertyText(const PropertyValue &value);

// Throws Outlook::Error when the text is not a value of that type. A
// character without a code page 936 form becomes '?'.
PropertyValue ParsePropertyText(PropertyType type, std::string_view text);

// Sets the item's property of that name from its text; throws Outlook::Error
// for a name the item does not have or a text that is no value of its type.
void SetPropertyFromText(Item &item, std::string_view name, std::string_view text);

} // namespace Outlook

#endif
