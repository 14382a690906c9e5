// The report list of the module frames: rows of columns with a clickable
// header, one whole row selected at a time, read-only, shown through its
// model of compact rows (ReportRows.h): a list of 65,535 records holds
// their stored bytes and converts only the rows on screen. Rows come in the
// order the frame fills them (a DM index gives it), so the list never sorts.
// The selection stays visible when the list loses the focus.
//
// MouseDown follows every mouse press, after the list has updated its
// selection; a press on no row clears the selection first. DoubleClicked
// follows a double click, on a row or on no row. ColumnClicked follows a
// click on a column's header.
#ifndef PIM_FRAME_REPORTLIST_H
#define PIM_FRAME_REPORTLIST_H

#include "Pim/Frame/ReportRows.h"

#include <QTreeView>
#include <cstdint>
#include <span>
#include <vector>

class TReportList : public QTreeView {
    Q_OBJECT
public:
    explicit TReportList(QWidget *parent = nullptr);

    // Removes the rows and columns and makes one column per caption, with
    // the width of the same place in widths.
    void SetColumns(const QStringList &captions, std::span<const int32_t> widths);
    // The columns' widths, in column order.
    std::vector<int32_t> ColumnWidths() const;

    // The rows shown, and how many there are.
    const ReportRows &Rows() const { return *m_rows; }
    int RowCount() const { return m_rows->rowCount(); }
    // A fill: the rows are dropped first (ClearRows, which gives back their
    // storage, empty, for the new rows), then the new ones put in their
    // place at once (TakeRows); the selection goes with the rows.
    ReportRowData ClearRows();
    void TakeRows(ReportRowData &&rows);

    // The row of the selected item, -1 when none is selected.
    int SelectedRow() const;
    // Selects row (clears the selection for -1) and makes it current.
    void SelectRow(int row);
    // Puts the focus mark on row without selecting it, and scrolls to the end.
    void MarkLastRow();

signals:
    void MouseDown();
    void DoubleClicked();
    void ColumnClicked(int column);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    ReportRows *m_rows;
};

#endif
