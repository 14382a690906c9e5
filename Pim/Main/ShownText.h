// A stored code page 936 text as the frames' windows show it, whatever it
// holds: a byte that does not decode shows as U+FFFD.
#ifndef PIM_MAIN_SHOWNTEXT_H
#define PIM_MAIN_SHOWNTEXT_H

#include "platform/codepage.h"

#include <QString>
#include <string_view>

inline QString Shown(std::string_view cp936)
{
    return QString::fromStdString(Cp936ToUtf8Lossy(cp936));
}

#endif
