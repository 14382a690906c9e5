// The mail table of an Email folder as the e-mail frame reads it: "Email.dm"
// (which the sync program fills) with five index files, "Ndx1.Ndx" to
// "Ndx5.Ndx", each keyed on the mail category GROUP and then on the field
// of one list column, so index n is the master index of the list sorted by
// column n.
#ifndef PIM_EMAIL_EMAILTABLE_H
#define PIM_EMAIL_EMAILTABLE_H

#include "Pim/Frame/NumberedIndexes.h"

#include <cstdint>
#include <filesystem>

// Fields of EmailDMField.
enum EmailField : WORD {
    EMAIL_UNIQUEID = 0,
    EMAIL_ATTR = 1,
    EMAIL_SUBJECT = 2,
    EMAIL_FROM = 3,
    EMAIL_TO = 4,
    EMAIL_CC = 5,
    EMAIL_BODY = 6,
    EMAIL_GROUP = 7,
    EMAIL_TIME = 8,
};

// The list's columns: sender, receivers, copy receivers, subject, time.
inline constexpr int EMAIL_COLUMNS = 5;
inline constexpr EmailField kEmailColumnFields[EMAIL_COLUMNS] = {EMAIL_FROM, EMAIL_TO, EMAIL_CC, EMAIL_SUBJECT,
                                                                 EMAIL_TIME};

// The five mail categories are GROUP values 1 to 5.
inline constexpr uint8_t EMAIL_CATEGORIES = 5;

NumberedIndexTable EmailTable(const std::filesystem::path &moduleFolder);

#endif
