// The interface texts of the desktop and the cable sync program, by string
// id, in English and in Simplified Chinese, kept here as UTF-8.
#ifndef LANG_TEXTS_H
#define LANG_TEXTS_H

#include <span>

struct LanguageText {
    int id;
    const char *english;
    const char *chinese;
};

// Every text, in id order.
std::span<const LanguageText> LanguageTexts();

// The text of id, or nullptr for an id that has none.
const LanguageText *FindLanguageText(int id);

#endif
