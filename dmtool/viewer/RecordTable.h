// The rows of the record list: every record of an open database read in one
// pass, in storage order or in the master index's order, as the texts of its
// cells, with the width each column needs gathered on the way. A table may
// hold 65,535 records of 64 fields, so each row's texts lie in one string
// and the model hands the view only the cells it paints.
#ifndef DMTOOL_VIEWER_RECORDTABLE_H
#define DMTOOL_VIEWER_RECORDTABLE_H

#include "dm/dm.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QFontMetrics;

struct RecordTable {
    QStringList captions;        // "Nth", then the field names
    std::vector<int> widths;     // pixels, per column; the Nth column's is unused
    std::vector<std::string> rows; // UTF-8 of the row's cells, one after the other
    std::vector<uint32_t> cellEnd; // where each cell ends in its row, row after row

    int Columns() const { return int(captions.size()); }
    int Rows() const { return int(rows.size()); }
    std::string_view Cell(int row, int column) const;
};

// Reads every record of the open database: row j is the record at position
// j of the master index when fIndexed is set, else record j; its first cell
// is that record number. A record that cannot be reached gives a row of
// empty cells. A field column is as wide as its widest text or caption in
// metrics' font (the sum of the characters' advances) plus 14 pixels, at
// most 200. rowDone runs after each row.
RecordTable ReadRecordTable(DMCS *pDMCS, bool fIndexed, bool fShowNull, const QFontMetrics &metrics,
                            const std::function<void()> &rowDone = {});

// The texts of a RecordTable for a view; read-only.
class RecordListModel : public QAbstractTableModel {
public:
    explicit RecordListModel(RecordTable table, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const RecordTable &Table() const { return m_table; }

private:
    RecordTable m_table;
};

#endif
