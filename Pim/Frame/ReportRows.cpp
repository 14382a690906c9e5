// The report lists' rows.
#include "Pim/Frame/ReportRows.h"

#include "platform/codepage.h"

#include <algorithm>

namespace {

// The bytes of a block: a few thousand rows of a module's list. A row
// longer than that gets a block of its own size.
constexpr std::size_t kBlockBytes = 256 * 1024;

} // namespace

void ReportRowData::Reserve(std::size_t rows)
{
    m_rowPlaces.reserve(rows);
    m_keys.reserve(rows);
    m_cellEnd.reserve(rows * std::size_t(m_columns));
}

void ReportRowData::AddCell(std::string_view cp936)
{
    if (m_cellsOfRow == m_columns)
        return;
    // A row is written into the last block in use, from where it began.
    if (m_cellsOfRow == 0)
        m_rowPlaces.push_back(m_used == 0 ? RowPlace{0, 0}
                                          : RowPlace{uint32_t(m_used - 1), uint32_t(m_blocks[m_used - 1].size())});
    if (m_used == 0 || m_blocks[m_used - 1].capacity() - m_blocks[m_used - 1].size() < cp936.size())
        MoveRowOn(cp936.size());
    const RowPlace place = m_rowPlaces.back();
    std::string &block = m_blocks[place.block];
    block.append(cp936);
    m_cellEnd.push_back(uint32_t(block.size() - place.offset));
    ++m_cellsOfRow;
}

void ReportRowData::MoveRowOn(std::size_t more)
{
    // A block never grows past the room it was made with, so the rows in it
    // stay where they are: the row moves on to the next block, empty (a new
    // one, or one a former fill left), with what it holds so far.
    if (m_used == m_blocks.size())
        m_blocks.emplace_back();
    RowPlace &place = m_rowPlaces.back();
    std::string &next = m_blocks[m_used];
    if (m_used > 0) {
        std::string &full = m_blocks[m_used - 1];
        next.reserve(std::max(kBlockBytes, full.size() - place.offset + more));
        next.append(full, place.offset);
        full.resize(place.offset);
    } else {
        next.reserve(std::max(kBlockBytes, more));
    }
    place = {uint32_t(m_used), 0};
    ++m_used;
}

void ReportRowData::Clear()
{
    m_rowPlaces.clear();
    m_cellEnd.clear();
    m_keys.clear();
    for (std::string &block : m_blocks)
        block.clear();
    m_used = 0;
    m_cellsOfRow = 0;
}

void ReportRowData::FreeUnused()
{
    m_blocks.resize(m_used);
}

void ReportRowData::EndRow(long key)
{
    while (m_cellsOfRow < m_columns)
        AddCell({});
    m_keys.push_back(key);
    m_cellsOfRow = 0;
}

std::string_view ReportRowData::Cell(int row, int column) const
{
    const RowPlace place = m_rowPlaces[std::size_t(row)];
    const std::size_t cell = std::size_t(row) * std::size_t(m_columns) + std::size_t(column);
    const uint32_t begin = column ? m_cellEnd[cell - 1] : 0;
    return std::string_view(m_blocks[place.block]).substr(place.offset + begin, m_cellEnd[cell] - begin);
}

ReportRows::ReportRows(QObject *parent) : QAbstractTableModel(parent) {}

void ReportRows::SetCaptions(const QStringList &captions)
{
    beginResetModel();
    m_captions = captions;
    m_rows = ReportRowData(int(captions.size()));
    endResetModel();
}

ReportRowData ReportRows::Clear()
{
    beginResetModel();
    ReportRowData rows = std::move(m_rows);
    m_rows = ReportRowData(int(m_captions.size()));
    endResetModel();
    rows.Clear();
    return rows;
}

void ReportRows::Take(ReportRowData &&rows)
{
    beginResetModel();
    m_rows = rows.Columns() == m_captions.size() ? std::move(rows) : ReportRowData(int(m_captions.size()));
    m_rows.FreeUnused();
    rows = ReportRowData(rows.Columns());
    endResetModel();
}

int ReportRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.Rows();
}

int ReportRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_captions.size());
}

QVariant ReportRows::data(const QModelIndex &index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid() || index.row() >= m_rows.Rows() ||
        index.column() >= m_rows.Columns())
        return {};
    const int row = index.row();
    ++m_converted.cells;
    m_converted.firstRow = m_converted.firstRow < 0 ? row : std::min(m_converted.firstRow, row);
    m_converted.lastRow = std::max(m_converted.lastRow, row);
    return QString::fromStdString(Cp936ToUtf8Lossy(m_rows.Cell(row, index.column())));
}

QVariant ReportRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= m_captions.size())
        return {};
    return m_captions[section];
}
