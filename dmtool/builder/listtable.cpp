// The page lists' table.
#include "dmtool/builder/listtable.h"

#include "platform/codepage.h"

void ListTable::BeginFill()
{
    if (m_filling++ == 0)
        beginResetModel();
}

void ListTable::EndFill()
{
    if (--m_filling == 0)
        endResetModel();
}

void ListTable::Clear()
{
    ClearRows();
    m_columns.clear();
}

void ListTable::ClearRows()
{
    m_cells.clear();
    m_text.clear();
    m_rowCount = 0;
}

void ListTable::AddColumn(std::string_view caption, bool centred)
{
    m_columns.push_back({std::string(caption), centred});
}

void ListTable::ReserveRows(int rows) { m_cells.reserve(size_t(rows) * m_columns.size()); }

int ListTable::AddRow()
{
    const int row = m_rowCount++;
    // Every cell starts empty at the row's start; the first holds "0".
    m_cells.resize(m_cells.size() + m_columns.size(), CellText{m_text.size(), 0});
    if (!m_columns.empty())
        SetCell(row, 0, "0");
    return row;
}

void ListTable::SetCell(int row, int column, std::string_view text)
{
    if (size_t(column) >= m_columns.size())
        return;
    // Bytes of a cell set before, or of a removed row, stay behind unused
    // until the rows are cleared: a few bytes per dropped line.
    m_cells[size_t(row) * m_columns.size() + size_t(column)] = {m_text.size(), text.size()};
    m_text.append(text);
}

std::string_view ListTable::Cell(int row, int column) const
{
    const CellText &cell = m_cells[size_t(row) * m_columns.size() + size_t(column)];
    return std::string_view(m_text).substr(cell.offset, cell.length);
}

void ListTable::RemoveRow(int row)
{
    --m_rowCount;
    auto first = m_cells.begin() + std::ptrdiff_t(size_t(row) * m_columns.size());
    m_cells.erase(first, first + std::ptrdiff_t(m_columns.size()));
}

int ListTable::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : RowCount(); }

int ListTable::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount(); }

QVariant ListTable::data(const QModelIndex &index, int role) const
{
    // A view may ask while a fill is under way: rows it knew may be gone.
    if (!index.isValid() || index.row() >= RowCount() || index.column() >= ColumnCount())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(Cp936ToUtf8Lossy(Cell(index.row(), index.column())));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (Centred(index.column()) ? Qt::AlignHCenter : Qt::AlignLeft));
    return {};
}

QVariant ListTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(Cp936ToUtf8Lossy(Caption(section)));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (Centred(section) ? Qt::AlignHCenter : Qt::AlignLeft));
    return {};
}
