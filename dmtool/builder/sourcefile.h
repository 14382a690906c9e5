// Loading a text file on the field page: the field table proposed from its
// header, its type line, or an existing database of the same name.
#ifndef DMTOOL_BUILDER_SOURCEFILE_H
#define DMTOOL_BUILDER_SOURCEFILE_H

#include "dmtool/builder/stepview.h"
#include "dmtool/builder/textfile.h"
#include "dmtool/builder/wizardapp.h"

#include <string>

// Most columns a database takes; more in a file are left out (after text 119).
inline constexpr int MaxColumns = DM_MAX_FIELD;
// Length proposed for every column of the header.
inline constexpr WORD ProposedLength = 64;

// Opens path, counts its columns, makes app's field table and proposes it.
// False when the file cannot be opened or no memory is left; shows nothing
// then. Uses app.Delimiter; leaves app.SourcePath to the caller.
bool LoadSourceFile(WizardApp &app, const std::string &path, StepView &view);

// Proposes the field table of the file, which stands at its start: names
// from the header (CHAR, length 64), then, when the database dmPath exists
// and the user asks for it (text 115), that database's fields, else the
// file's type line if it has one.
void InitFieldTable(TextReader &file, WizardApp &app, const std::string &dmPath, StepView &view);

#endif
