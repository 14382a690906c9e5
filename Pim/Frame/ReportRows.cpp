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
    // A row is written into the last block, from where it began.
    if (m_cellsOfRow == 0)
        m_rowPlaces.push_back(m_blocks.empty() ? RowPlace{0, 0}
                                               : RowPlace{uint32_t(m_blocks.size() - 1), uint32_t(m_blocks.back().size())});
    RowPlace &place = m_rowPlaces.back();
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < cp936.size()) {
        // A block never grows past the room it was made with, so the rows
        // in it stay where they are: the row moves on to a new block with
        // what it holds so far.
        std::string block;
        if (!m_blocks.empty()) {
            std::string &full = m_blocks.back();
            block.reserve(std::max(kBlockBytes, full.size() - place.offset + cp936.size()));
            block.append(full, place.offset);
            full.resize(place.offset);
        } else {
            block.reserve(std::max(kBlockBytes, cp936.size()));
        }
        m_blocks.push_back(std::move(block));
        place = {uint32_t(m_blocks.size() - 1), 0};
    }
    std::string &block = m_blocks.back();
    block.append(cp936);
    m_cellEnd.push_back(uint32_t(block.size() - place.offset));
    ++m_cellsOfRow;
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

void ReportRows::Clear()
{
    beginResetModel();
    m_rows = ReportRowData(int(m_captions.size()));
    endResetModel();
}

void ReportRows::Take(ReportRowData &&rows)
{
    beginResetModel();
    m_rows = rows.Columns() == m_captions.size() ? std::move(rows) : ReportRowData(int(m_captions.size()));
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
