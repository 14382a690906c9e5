// Interface texts by number from the language module libLangora.so, bound at
// run time from the program's own folder. Every form that shows such texts
// owns one PIMSTRING; each holds its own reference to the module, so the
// module stays loaded while any of them exists. Without the module or its
// GetString export every text is empty.
#ifndef PIM_USERS_PIMSTRING_H
#define PIM_USERS_PIMSTRING_H

#include "Pim/Users/PIMStringIds.h"
#include "lang/Langora.h"
#include "platform/suitelibrary.h"

#include <QString>
#include <string>

class PIMSTRING {
public:
    PIMSTRING();
    PIMSTRING(const PIMSTRING &) = delete;
    PIMSTRING &operator=(const PIMSTRING &) = delete;

    // The text of id as the module writes it (code page 936), fetched afresh.
    std::string GetText(int id);
    // The same text for a window.
    QString Text(int id);

private:
    SuiteLibrary Module;
    GetStringFunction GetStringAddress;
    char Buffer[LANGORA_BUFFER_SIZE];
};

#endif
