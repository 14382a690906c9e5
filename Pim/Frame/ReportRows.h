// The rows of a report list, for lists of up to 65,535 records. A row is
// held as its cells' stored bytes (code page 936, as the tables hold their
// texts), one cell after another with the end of each cell, and one key per
// row: whatever the frame needs to find the row's record again (a record
// number, an index position, a record id). The bytes lie in blocks that
// never move once filled, so a growing list never copies what it holds. A
// cell becomes text only when a view asks for it, so a list converts what
// it shows and nothing else.
//
// ReportRowData is built by a fill in one pass, without Qt; ReportRows is
// the read-only model a view shows it through. A fill empties the model
// first (Clear), which hands back the old rows' storage emptied, writes the
// new rows over it and hands them over (Take): the old rows are gone before
// the new ones are read, a refill never holds two lists, and it needs no
// memory the list did not hold already. The model keeps the rows in the order they were added: the frames
// order them by their own rules (a DM index) before they add them.
// User-interface thread only.
#ifndef PIM_FRAME_REPORTROWS_H
#define PIM_FRAME_REPORTROWS_H

#include <QAbstractTableModel>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ReportRowData {
public:
    explicit ReportRowData(int columns = 0) : m_columns(columns) {}

    // Room for rows rows (their places, cell ends and keys), so the fill of
    // a counted table makes them once.
    void Reserve(std::size_t rows);
    // The next cell of the row being built.
    void AddCell(std::string_view cp936);
    // Ends the row being built with its key; cells it lacks are empty (a
    // record that could not be read shows an empty row). A list has at
    // least one column.
    void EndRow(long key);

    // Empties the rows, keeping their storage for the rows written next.
    void Clear();
    // Frees the storage no row uses (kept from a longer list before).
    void FreeUnused();

    int Columns() const { return m_columns; }
    int Rows() const { return int(m_keys.size()); }
    std::string_view Cell(int row, int column) const;
    long Key(int row) const { return m_keys[std::size_t(row)]; }

private:
    // Moves the row being built to the next block, with room for more.
    void MoveRowOn(std::size_t more);

    // Where a row's bytes begin: its block and the place in it.
    struct RowPlace {
        uint32_t block;
        uint32_t offset;
    };

    int m_columns;
    std::vector<std::string> m_blocks;  // each filled only within the capacity it was made with
    std::size_t m_used = 0;             // the blocks holding rows, from the first
    std::vector<RowPlace> m_rowPlaces;
    std::vector<uint32_t> m_cellEnd;  // one per cell, row after row, from its row's start
    std::vector<long> m_keys;
    int m_cellsOfRow = 0;             // cells of the row being built
};

class ReportRows : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportRows(QObject *parent = nullptr);

    // One column per caption; the rows are dropped.
    void SetCaptions(const QStringList &captions);
    // Drops every row and gives their storage back, empty, for the next
    // fill to write over.
    ReportRowData Clear();
    // The rows of a fill, in place of the rows the model holds (none after
    // Clear). Their columns must be the captions'; storage they do not use
    // is freed.
    void Take(ReportRowData &&rows);

    long Key(int row) const { return m_rows.Key(row); }
    // A cell as stored.
    std::string_view Bytes(int row, int column) const { return m_rows.Cell(row, column); }

    // The cells turned into text for a view since the last reset, and the
    // first and last row they lay in (-1 before the first).
    struct Conversions {
        long cells = 0;
        int firstRow = -1;
        int lastRow = -1;
    };
    const Conversions &Converted() const { return m_converted; }
    void ResetConverted() const { m_converted = {}; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_captions;
    ReportRowData m_rows;
    mutable Conversions m_converted;
};

#endif
