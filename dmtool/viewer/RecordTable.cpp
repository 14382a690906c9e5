#include "dmtool/viewer/RecordTable.h"

#include "dmtool/viewer/CellText.h"
#include "platform/codepage.h"

#include <QFontMetrics>
#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

namespace {

// Every value is read into a zeroed buffer of this size; a longer one comes
// back absent.
const DWORD kCellBuffer = 512;
const int kColumnPadding = 14;
const int kWidestColumn = 200;

// Pixel widths of texts in one font: the sum of their characters' advances,
// without kerning, as the old list views measured them. Each character is
// measured once; shaping every cell's text would cost more than reading it.
class TextWidths {
public:
    explicit TextWidths(const QFontMetrics &metrics) : m_metrics(metrics) { m_ascii.fill(-1); }

    int Of(std::string_view utf8)
    {
        int width = 0;
        for (size_t i = 0; i < utf8.size();) {
            const unsigned char lead = static_cast<unsigned char>(utf8[i]);
            if (lead < 0x80) {
                width += Ascii(lead);
                ++i;
                continue;
            }
            // Well-formed UTF-8: the texts come from the code page decoder.
            const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            char32_t ucs = lead & (0x7F >> length);
            for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
                ucs = (ucs << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            width += Other(ucs);
            i += length;
        }
        return width;
    }

    int Of(const QString &text) { return Of(text.toStdString()); }

private:
    int Ascii(unsigned char c)
    {
        if (m_ascii[c] < 0)
            m_ascii[c] = m_metrics.horizontalAdvance(QLatin1Char(char(c)));
        return m_ascii[c];
    }

    int Other(char32_t ucs)
    {
        auto known = m_other.find(ucs);
        if (known == m_other.end())
            known = m_other.emplace(ucs, m_metrics.horizontalAdvance(QString::fromUcs4(&ucs, 1))).first;
        return known->second;
    }

    const QFontMetrics &m_metrics;
    std::array<int, 0x80> m_ascii;
    std::unordered_map<char32_t, int> m_other;
};

} // namespace

std::string_view RecordTable::Cell(int row, int column) const
{
    const size_t cell = size_t(row) * size_t(captions.size()) + size_t(column);
    const uint32_t begin = column ? cellEnd[cell - 1] : 0;
    return std::string_view(rows[size_t(row)]).substr(begin, cellEnd[cell] - begin);
}

RecordTable ReadRecordTable(DMCS *pDMCS, bool fIndexed, bool fShowNull, const QFontMetrics &metrics,
                            const std::function<void()> &rowDone)
{
    const WORD wRecords = DMGetRecordCount(pDMCS);
    const WORD wFields = DMGetFieldCount(pDMCS);
    RecordTable table;
    TextWidths widths(metrics);
    table.captions << QStringLiteral("Nth");
    table.widths.push_back(0);
    std::vector<BYTE> types(wFields);
    for (WORD i = 0; i < wFields; ++i) {
        char szName[DM_FIELD_NAME_SIZE + 1] = {};
        DMGetFieldName(pDMCS, i, szName);
        table.captions << QString::fromStdString(Cp936ToUtf8Lossy(szName));
        table.widths.push_back(widths.Of(table.captions.back()));
        DMGetFieldType(pDMCS, i, &types[i]);
    }
    // Once a column has reached its widest, no text can widen it.
    const int widestText = kWidestColumn - kColumnPadding;
    table.rows.reserve(wRecords);
    table.cellEnd.reserve(size_t(wRecords) * (wFields + 1u));
    // Each row is gathered here, then kept in a string of its own size.
    std::string row;
    auto addCell = [&table, &row](std::string_view cell) {
        row += cell;
        table.cellEnd.push_back(uint32_t(row.size()));
    };

    BYTE abCell[kCellBuffer];
    for (WORD j = 0; j < wRecords; ++j) {
        const long lNth = fIndexed ? DMSeekWithNDX(pDMCS, j, DMSEEK_SET) : DMSeek(pDMCS, j, DMSEEK_SET);
        addCell(lNth < 0 ? std::string() : std::to_string(lNth));
        for (WORD i = 0; i < wFields; ++i) {
            std::string cell;
            if (lNth >= 0) {
                std::memset(abCell, 0, sizeof abCell);
                DWORD dwLength = sizeof abCell;
                DMRead(pDMCS, i, abCell, &dwLength);
                cell = CellText(types[i], abCell, dwLength, fShowNull);
            }
            int &width = table.widths[i + 1];
            if (width < widestText)
                width = std::max(width, widths.Of(cell));
            addCell(cell);
        }
        table.rows.push_back(row);
        row.clear();
        if (rowDone)
            rowDone();
    }
    for (size_t c = 1; c < table.widths.size(); ++c)
        table.widths[c] = std::min(table.widths[c] + kColumnPadding, kWidestColumn);
    return table;
}

RecordListModel::RecordListModel(RecordTable table, QObject *parent)
    : QAbstractTableModel(parent), m_table(std::move(table))
{
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.Rows();
}

int RecordListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.Columns();
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const std::string_view cell = m_table.Cell(index.row(), index.column());
    return QString::fromUtf8(cell.data(), qsizetype(cell.size()));
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= m_table.Columns())
        return {};
    return m_table.captions[section];
}
