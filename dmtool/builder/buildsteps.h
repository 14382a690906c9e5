// The wizard's working steps: the preview of a text file, the build of a DM
// database from it with the shared field table, the loading of a database
// into a list and the writing of that list as CSV or TSV text. Each runs to
// its end on the caller's thread, filling the page's list and asking and
// reporting through a StepView.
#ifndef DMTOOL_BUILDER_BUILDSTEPS_H
#define DMTOOL_BUILDER_BUILDSTEPS_H

#include "dmtool/builder/listtable.h"
#include "dmtool/builder/stepview.h"
#include "dmtool/builder/wizardapp.h"

#include <string>

// Lines of the source the preview shows at most.
inline constexpr int PreviewLines = 15;
// The result of a build or transfer that did not come to its end.
inline constexpr int StepFailed = -1;

// A fresh database of app's fields at dmPath (an existing one of that name
// is deleted first), opened; none when it cannot be made or opened.
DMCS *CreateTargetDatabase(const std::string &dmPath, const WizardApp &app);

// One column per field, then the first lines of app.SourcePath as they read.
void PreviewSource(const WizardApp &app, ListTable &list);

// Builds the database of app.SourcePath (DMPathOfSource) from its record
// lines, each kept line a row of the list as stored. Asks text 118 for a
// cell longer than its field and text 116 for a line with a format error.
// The number of records stored, or StepFailed: the source cannot be opened
// or is the database itself (or its data file), the database cannot be made,
// no line follows the header, a format error was answered No, a cut was
// answered Cancel, the database is full, a quote is never closed, or the
// engine failed. The records stored before a stop stay. A stop the source
// causes is told first, naming its line: field types and lengths the engine
// refuses (123), no record line (124), a quote never closed (125), a header
// line out of format (126), a record beyond the most a database holds (127).
int BuildDatabase(const WizardApp &app, ListTable &list, StepView &view);

// Fills the list with every record of the database, in storage order; false
// (and an empty list) when it cannot be opened or read.
bool LoadDatabaseIntoList(const std::string &dmPath, ListTable &list, StepView &view);

// The text file a transfer writes: the database's path with its extension
// replaced by ".CSV" or ".TXT".
std::string TextPathOfDatabase(const std::string &dmPath, bool csv);

// Writes the list (captions, then the rows) as CSV or TSV text beside the
// database. The number of rows written, or StepFailed after text 122 when the
// file cannot be written (an existing one stays as it was).
int TransferToText(const std::string &dmPath, bool csv, const ListTable &list, StepView &view);

#endif
