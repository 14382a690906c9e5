// The mail table and its five index files.
#include "Pim/Email/EmailTable.h"

#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"

// Pairs EMAIL_GROUP with each list column's field in column order, so a column number also picks
// its index: column 3 selects the fourth pair, group and then subject.
NumberedIndexTable EmailTable(const std::filesystem::path &moduleFolder)
{
    return MakeNumberedIndexTable(moduleFolder, FindPIMModule(PIM_EMAIL)->pszDatabase, EmailDMField,
                                  {{EMAIL_GROUP, kEmailColumnFields[0]},
                                   {EMAIL_GROUP, kEmailColumnFields[1]},
                                   {EMAIL_GROUP, kEmailColumnFields[2]},
                                   {EMAIL_GROUP, kEmailColumnFields[3]},
                                   {EMAIL_GROUP, kEmailColumnFields[4]}});
}
