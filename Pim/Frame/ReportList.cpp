// The module frames' report list.
#include "Pim/Frame/ReportList.h"

#include <QHeaderView>
#include <QMouseEvent>

// Shows rows held by a ReportRows model, so a fill replaces them through model resets and not item
// by item. The columns are set first; each fill then takes the emptied storage from ClearRows,
// writes the rows into it and passes it to TakeRows, with as many columns as there are captions.
// The mouse handlers let the base class act before they emit, so a slot that calls SelectedRow
// sees the new selection.
TReportList::TReportList(QWidget *parent) : QTreeView(parent), m_rows(new ReportRows(this))
{
    setModel(m_rows);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    QPalette colours = palette();
    // The inactive colour group is drawn when the window is not active; giving it the active
    // highlight colours keeps the selected row looking the same.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);
    connect(header(), &QHeaderView::sectionClicked, this, &TReportList::ColumnClicked);
}

void TReportList::SetColumns(const QStringList &captions, std::span<const int32_t> widths)
{
    m_rows->SetCaptions(captions);
    // The shorter of the two lists ends the loop: four captions with three widths leave the last
    // column at the header's default size.
    for (int column = 0; column < int(captions.size()) && size_t(column) < widths.size(); ++column)
        header()->resizeSection(column, widths[column]);
}

std::vector<int32_t> TReportList::ColumnWidths() const
{
    std::vector<int32_t> widths;
    for (int column = 0; column < m_rows->columnCount(); ++column)
        widths.push_back(header()->sectionSize(column));
    return widths;
}

ReportRowData TReportList::ClearRows()
{
    return m_rows->Clear();
}

void TReportList::TakeRows(ReportRowData &&rows)
{
    m_rows->Take(std::move(rows));
}

int TReportList::SelectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TReportList::SelectRow(int row)
{
    const QModelIndex index = m_rows->index(row, 0);
    // The model gives an invalid index for -1 and also for a row past the end, so both clear the
    // selection.
    if (!index.isValid()) {
        clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TReportList::MarkLastRow()
{
    const int rows = RowCount();
    if (rows == 0)
        return;
    // NoUpdate moves the current index alone, so SelectedRow gives the same answer as before.
    selectionModel()->setCurrentIndex(m_rows->index(rows - 1, 0), QItemSelectionModel::NoUpdate);
    scrollToBottom();
}

void TReportList::mousePressEvent(QMouseEvent *event)
{
    QTreeView::mousePressEvent(event);
    // A press below the last row lands here with an invalid index.
    if (!indexAt(event->position().toPoint()).isValid())
        clearSelection();
    emit MouseDown();
}

void TReportList::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeView::mouseDoubleClickEvent(event);
    emit DoubleClicked();
}
