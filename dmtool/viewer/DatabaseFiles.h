// The files the viewer looks at: a database's path split into folder and
// name, the index files beside it that belong to it, and opening it with the
// engine. Nothing here writes a file.
#ifndef DMTOOL_VIEWER_DATABASEFILES_H
#define DMTOOL_VIEWER_DATABASEFILES_H

#include "dm/dm.h"

#include <QString>
#include <QStringList>

// The folder part of path up to and including its last "/", and the rest; a
// path without "/" has an empty folder.
void SplitPath(const QString &path, QString &filePath, QString &fileName);

// The names of the files in folder ending in ".ndx" in any letter case,
// sorted by name.
QStringList IndexFileNames(const QString &folder);

// Whether the index file at ndxPathname was made for the database at
// dmPathname (named dmFileName) as it is now: both headers readable with
// their magics, the index's database name field equal to dmFileName letter
// for letter, and its copy of the time stamp equal to the database's.
bool IsIndexOfDatabase(const QString &dmPathname, const QString &dmFileName, const QString &ndxPathname);

// Opens the database, with the index as master index when ndxPathname is
// not empty; none on failure (the engine's code in DMGetLastError).
DMCS *OpenDatabase(const QString &dmPathname, const QString &ndxPathname = {});

#endif
