// The module frames' report list.
#include "Pim/Frame/ReportList.h"

#include <QHeaderView>
#include <QMouseEvent>

TReportList::TReportList(QWidget *parent) : QTreeWidget(parent)
{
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
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);
    connect(header(), &QHeaderView::sectionClicked, this, &TReportList::ColumnClicked);
}

void TReportList::SetColumns(const QStringList &captions, std::span<const int32_t> widths)
{
    clear();
    setColumnCount(int(captions.size()));
    setHeaderLabels(captions);
    for (int column = 0; column < int(captions.size()) && size_t(column) < widths.size(); ++column)
        header()->resizeSection(column, widths[column]);
}

std::vector<int32_t> TReportList::ColumnWidths() const
{
    std::vector<int32_t> widths;
    for (int column = 0; column < columnCount(); ++column)
        widths.push_back(header()->sectionSize(column));
    return widths;
}

int TReportList::SelectedRow() const
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
}

void TReportList::SelectRow(int row)
{
    QTreeWidgetItem *item = topLevelItem(row);
    if (!item) {
        clearSelection();
        return;
    }
    setCurrentItem(item);
    item->setSelected(true);
}

void TReportList::MarkLastRow()
{
    const int rows = topLevelItemCount();
    if (rows == 0)
        return;
    selectionModel()->setCurrentIndex(indexFromItem(topLevelItem(rows - 1)), QItemSelectionModel::NoUpdate);
    scrollToBottom();
}

void TReportList::mousePressEvent(QMouseEvent *event)
{
    QTreeWidget::mousePressEvent(event);
    if (!itemAt(event->position().toPoint()))
        clearSelection();
    emit MouseDown();
}

void TReportList::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    emit DoubleClicked();
}
