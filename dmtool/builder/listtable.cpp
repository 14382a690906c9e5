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
    m_rows.clear();
    m_columns.clear();
}

void ListTable::ClearRows() { m_rows.clear(); }

void ListTable::AddColumn(std::string_view caption, bool centred)
{
    m_columns.push_back({std::string(caption), centred});
}

int ListTable::AddRow()
{
    m_rows.emplace_back(m_columns.size());
    if (!m_columns.empty())
        m_rows.back()[0] = "0";
    return int(m_rows.size()) - 1;
}

void ListTable::SetCell(int row, int column, std::string_view text)
{
    std::vector<std::string> &cells = m_rows[size_t(row)];
    if (size_t(column) < cells.size())
        cells[size_t(column)].assign(text);
}

void ListTable::RemoveRow(int row) { m_rows.erase(m_rows.begin() + row); }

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
