// Texts between the object model (code page 936 bytes, bodies with CR LF)
// and the store's files (UTF-8, line feeds only: a file has no place for a
// carriage return).
#ifndef OUTLOOK_MODEL_STOREDTEXT_H
#define OUTLOOK_MODEL_STOREDTEXT_H

#include <string>
#include <string_view>
#include <vector>

namespace Outlook {

// A file's text as the model gives it: a character without a code page 936
// form reads as '?'.
std::string ModelText(std::string_view fileText);

// A model text for a file: bytes that are not code page 936 become U+FFFD,
// and every CR LF, or CR alone, becomes LF (so a Body is stored with LF).
std::string FileText(std::string_view modelText);

// The lines of a file's text, without their LF or CR LF.
std::vector<std::string_view> TextLines(std::string_view text);

// A file's text as a Body: as ModelText, with CR LF between lines.
std::string ModelBody(std::string_view fileText);

} // namespace Outlook

#endif
