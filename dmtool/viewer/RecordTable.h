// The rows of the record list: every record of an open database read in one
// pass, in storage order or in the master index's order, as the cells of
// its fields, with the width each column needs gathered on the way. A table
// may hold 65,535 records of 64 fields, so the rows are the desktop lists'
// compact rows (Pim/Frame/ReportRows.h): each cell kept as stored (code
// page 936) and turned into text only when the list shows it.
#ifndef DMTOOL_VIEWER_RECORDTABLE_H
#define DMTOOL_VIEWER_RECORDTABLE_H

#include "Pim/Frame/ReportRows.h"
#include "dm/dm.h"

#include <QStringList>
#include <functional>
#include <vector>

class QFontMetrics;

struct RecordTable {
    QStringList captions;     // "Nth", then the field names
    std::vector<int> widths;  // pixels, per column; the Nth column's is unused
    ReportRowData rows;       // keyed by record number (-1: not reached)
};

// Reads every record of the open database: row j is the record at position
// j of the master index when fIndexed is set, else record j; its first cell
// is that record number. A record that cannot be reached gives a row of
// empty cells. A field column is as wide as its widest text or caption in
// metrics' font (the sum of the characters' advances) plus 14 pixels, at
// most 200. rowDone runs after each row.
RecordTable ReadRecordTable(DMCS *pDMCS, bool fIndexed, bool fShowNull, const QFontMetrics &metrics,
                            const std::function<void()> &rowDone = {});

// A read-only model of table's rows, owned by parent.
ReportRows *NewRecordListModel(RecordTable &&table, QObject *parent);

#endif
