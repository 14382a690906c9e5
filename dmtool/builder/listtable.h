// The list of a page (preview, build, loaded database) as a table model:
// columns with a caption and an alignment, rows of cells. Captions and cells
// are bytes as the file or database holds them; the model shows them through
// the code page 936 decoder, so every byte reaches the screen.
//
// The working steps change the table between BeginFill and EndFill (a
// ListFill guard), which views see as one reset: a table of 65,535 rows is
// filled without a view following each row.
#ifndef DMTOOL_BUILDER_LISTTABLE_H
#define DMTOOL_BUILDER_LISTTABLE_H

#include <QAbstractTableModel>
#include <string>
#include <string_view>
#include <vector>

class ListTable : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void BeginFill();
    void EndFill();

    // Rows and columns.
    void Clear();
    void ClearRows();
    void AddColumn(std::string_view caption, bool centred);
    // Room for that many rows of the present columns, made at once.
    void ReserveRows(int rows);
    // A new last row whose first cell is "0"; its index.
    int AddRow();
    void SetCell(int row, int column, std::string_view text);
    void RemoveRow(int row);

    int RowCount() const { return m_rowCount; }
    int ColumnCount() const { return int(m_columns.size()); }
    const std::string &Caption(int column) const { return m_columns[size_t(column)].caption; }
    bool Centred(int column) const { return m_columns[size_t(column)].centred; }
    std::string_view Cell(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Column {
        std::string caption;
        bool centred;
    };
    // Where a cell's bytes lie in m_text.
    struct CellText {
        size_t offset;
        size_t length;
    };
    std::vector<Column> m_columns;
    // The cells row by row, their bytes one after another in m_text: a
    // table of 65,535 rows takes no allocation per cell.
    std::vector<CellText> m_cells;
    std::string m_text;
    int m_rowCount = 0;
    int m_filling = 0;
};

// Fills a table for the length of a scope.
class ListFill {
public:
    explicit ListFill(ListTable &table) : m_table(table) { m_table.BeginFill(); }
    ~ListFill() { m_table.EndFill(); }
    ListFill(const ListFill &) = delete;
    ListFill &operator=(const ListFill &) = delete;

private:
    ListTable &m_table;
};

#endif
