// The texts of handheld records and of Outlook items, each way: the
// handheld ends lines with LF and keeps a text up to its NUL in a field of
// fixed size; Outlook ends lines with CR LF. Both sides hold code page 936.
// No state; any thread.
#ifndef OUTLOOK_LIBRARY_RECORDTEXT_H
#define OUTLOOK_LIBRARY_RECORDTEXT_H

#include <cstddef>
#include <string>
#include <string_view>

// Outlook's text as a handheld field takes it: CR LF made LF, cut at a NUL
// and to at most maxBytes, never inside a character.
std::string HandheldText(std::string text, size_t maxBytes);

// A handheld text (up to its NUL) as Outlook keeps it: LF made CR LF.
std::string OutlookText(std::string_view text);

#endif
