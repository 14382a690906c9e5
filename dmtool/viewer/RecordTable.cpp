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

// Pixel widths of texts in one font, measured on their stored code page 936
// bytes: the sum of their characters' advances, without kerning, as the old
// list views measured them. Each character is decoded and measured once;
// decoding or shaping every cell's text would cost more than reading it. A
// byte that does not decode counts as the replacement character the list
// shows for it.
class TextWidths {
public:
    explicit TextWidths(const QFontMetrics &metrics) : m_metrics(metrics) { m_single.fill(-1); }

    int Of(std::string_view cp936)
    {
        int width = 0;
        for (size_t i = 0; i < cp936.size();) {
            const unsigned char lead = static_cast<unsigned char>(cp936[i]);
            if (lead >= 0x81 && lead <= 0xFE && i + 1 < cp936.size()) {
                const int pair = Pair(cp936.substr(i, 2));
                if (pair >= 0) {
                    width += pair;
                    i += 2;
                    continue;
                }
            }
            width += Single(lead);
            ++i;
        }
        return width;
    }

private:
    // The advance of what the list shows for text.
    int Shown(std::string_view cp936) const
    {
        return m_metrics.horizontalAdvance(QString::fromStdString(Cp936ToUtf8Lossy(cp936)));
    }

    // One byte alone: ASCII, the code page's single-byte euro sign, or a
    // byte that does not decode.
    int Single(unsigned char byte)
    {
        if (m_single[byte] < 0)
            m_single[byte] = Shown(std::string_view(reinterpret_cast<const char *>(&byte), 1));
        return m_single[byte];
    }

    // A two-byte character; -1 when the pair is none (its lead byte then
    // stands alone).
    int Pair(std::string_view pair)
    {
        const uint16_t code = uint16_t(static_cast<unsigned char>(pair[0]) << 8 | static_cast<unsigned char>(pair[1]));
        auto known = m_pairs.find(code);
        if (known == m_pairs.end())
            known = m_pairs.emplace(code, Cp936ToUtf8(pair) ? Shown(pair) : -1).first;
        return known->second;
    }

    const QFontMetrics &m_metrics;
    std::array<int, 0x100> m_single;
    std::unordered_map<uint16_t, int> m_pairs;
};

} // namespace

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
        table.widths.push_back(widths.Of(szName));
        DMGetFieldType(pDMCS, i, &types[i]);
    }
    // Once a column has reached its widest, no text can widen it.
    const int widestText = kWidestColumn - kColumnPadding;
    table.rows = ReportRowData(int(table.captions.size()));
    table.rows.Reserve(wRecords);

    BYTE abCell[kCellBuffer];
    for (WORD j = 0; j < wRecords; ++j) {
        const long lNth = fIndexed ? DMSeekWithNDX(pDMCS, j, DMSEEK_SET) : DMSeek(pDMCS, j, DMSEEK_SET);
        table.rows.AddCell(lNth < 0 ? std::string() : std::to_string(lNth));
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
            table.rows.AddCell(cell);
        }
        table.rows.EndRow(lNth);
        if (rowDone)
            rowDone();
    }
    for (size_t c = 1; c < table.widths.size(); ++c)
        table.widths[c] = std::min(table.widths[c] + kColumnPadding, kWidestColumn);
    return table;
}

ReportRows *NewRecordListModel(RecordTable &&table, QObject *parent)
{
    auto *model = new ReportRows(parent);
    model->SetCaptions(table.captions);
    model->Take(std::move(table.rows));
    return model;
}
