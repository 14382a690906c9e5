// The pieces the module frames share, on their own: the byte guard of an
// edit, the report list's presses, rows and conversions, and the category
// box.
#include "Pim/Frame/ByteGuard.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Frame/SlotComboBox.h"
#include "testsupport/DialogDriver.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class FramePiecesTest : public ::testing::Test {
protected:
    // Qt widgets cannot be built without an application object, and this constructor runs before
    // the test body creates its first one.
    FramePiecesTest() { EnsureApplication(); }
};

TEST_F(FramePiecesTest, ALineEditIsHeldToItsBytesAndRefusesWhatCodePage936CannotHold)
{
    QLineEdit edit;
    Cp936ByteGuard guard(&edit, 5);
    // The literal is split before the last b because a hex escape takes every hex digit that
    // follows, and b is one. The count is in code page 936 bytes, where 啊 takes two: 1 + 2 + 1 = 4
    // of the 5 allowed, although UTF-8 needs five.
    edit.insert(QString::fromUtf8("a\xE5\x95\x8A" "b"));  // a啊b: 4 bytes
    edit.insert(QString::fromUtf8("\xE5\x95\x8A"));       // one more would make 6: cut
    EXPECT_EQ(edit.text(), QString::fromUtf8("a\xE5\x95\x8A" "b"));
    EXPECT_EQ(guard.Bytes(), "a\xb0\xa1" "b");
    // Away from the end, the cursor shows whether a refused insert leaves it alone; a character
    // put in and taken out again could leave it moved.
    edit.setCursorPosition(0);
    edit.insert(QString::fromUtf8("\xE0\xB8\x81"));  // Thai: no code page 936 form
    EXPECT_EQ(edit.text(), QString::fromUtf8("a\xE5\x95\x8A" "b"));
    EXPECT_EQ(edit.cursorPosition(), 0);
}

TEST_F(FramePiecesTest, AStoredTextCountsUntilItIsChanged)
{
    QPlainTextEdit memo;
    Cp936ByteGuard guard(&memo, 4095);
    // Neither the lone carriage return nor the byte FF would survive a trip through the widget's
    // text. Bytes() therefore gives back what was loaded until the user edits; after that it is
    // made from the text, and the carriage return is gone.
    guard.Load("a\rb\xff");
    EXPECT_FALSE(guard.Changed());
    EXPECT_EQ(guard.Bytes(), "a\rb\xff");
    QTest::keyClicks(&memo, "c");
    EXPECT_TRUE(guard.Changed());
    EXPECT_EQ(guard.Bytes().find('\r'), std::string::npos);
}

TEST_F(FramePiecesTest, ThePressesOfTheReportList)
{
    TReportList list;
    const int32_t widths[] = {100, 100};
    list.SetColumns({"A", "B"}, widths);
    // The list hands out its row storage here, the loop fills it cell by cell with EndRow closing
    // each row, and TakeRows gives it back by move.
    ReportRowData rows = list.ClearRows();
    for (const char *text : {"one", "two"}) {
        rows.AddCell(text);
        rows.AddCell("x");
        rows.EndRow(0);
    }
    list.TakeRows(std::move(rows));
    list.resize(300, 300);
    list.show();
    QSignalSpy pressed(&list, &TReportList::MouseDown);
    QSignalSpy doubled(&list, &TReportList::DoubleClicked);

    // mouseClick on the viewport needs viewport coordinates, which is what visualRect returns.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(1, 0)).center());
    EXPECT_EQ(list.SelectedRow(), 1);
    EXPECT_EQ(pressed.count(), 1);
    // A point 30 pixels under the last row, in the empty part of the list. A press there clears
    // the selection to -1 and is still reported, so the second press brings the count to 2.
    const QPoint below(10, list.visualRect(list.model()->index(1, 0)).bottom() + 30);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(list.SelectedRow(), -1);
    EXPECT_EQ(pressed.count(), 2);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(doubled.count(), 1);

    list.SelectRow(0);
    // The selected row and the current index are separate: marking the last row moves the current
    // index to 1 and leaves row 0 selected.
    list.MarkLastRow();
    EXPECT_EQ(list.SelectedRow(), 0);
    EXPECT_EQ(list.currentIndex().row(), 1);
}

TEST_F(FramePiecesTest, TheReportRowsKeepCellsAsStoredAndShowThemAsText)
{
    ReportRowData rows(3);
    rows.AddCell("\xc4\xe3\xba\xc3");  // two characters of code page 936
    rows.AddCell("");
    rows.AddCell("a\xff");
    rows.EndRow(7);
    rows.AddCell("only");  // a row cut short: its other cells are empty
    rows.EndRow(-1);
    ASSERT_EQ(rows.Rows(), 2);
    EXPECT_EQ(rows.Cell(0, 0), "\xc4\xe3\xba\xc3");
    EXPECT_EQ(rows.Cell(0, 2), "a\xff");
    EXPECT_EQ(rows.Cell(1, 0), "only");
    EXPECT_EQ(rows.Cell(1, 2), "");

    ReportRows model;
    model.SetCaptions({"A", "B", "C"});
    model.Take(std::move(rows));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.Key(0), 7);
    EXPECT_EQ(model.Key(1), -1);
    EXPECT_EQ(model.index(0, 0).data().toString(), QString::fromUtf8("\xe4\xbd\xa0\xe5\xa5\xbd"));
    // FF is no valid code page 936 character, so the text shows U+FFFD in its place while the
    // stored cell keeps the byte.
    EXPECT_EQ(model.index(0, 2).data().toString(), QString::fromUtf8("a\xef\xbf\xbd"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "B");
    // Only the two data() calls above count as conversions; reading keys, captions or the row
    // count turns no cell into text.
    EXPECT_EQ(model.Converted().cells, 2);
    // Rows of other columns than the captions' are refused whole.
    ReportRowData other(2);
    // Two columns against the three captions set above. The refusal also drops the two rows the
    // model held before, so it ends up empty and not with the old rows.
    other.AddCell("x");
    other.EndRow(1);
    model.Take(std::move(other));
    EXPECT_EQ(model.rowCount(), 0);
}

// Rows fill block after block and a row that outgrows its block's room
// moves whole to the next; a cell longer than a block gets one of its own.
// A refill writes over the storage of the rows before, however long either.
TEST_F(FramePiecesTest, EveryCellReadsBackWhateverBlockItFellInto)
{
    // Length and letter follow from fill, row and column, so the expected cell can be rebuilt
    // without storing it. With fill 0, row 5, column 2 gives 5 + 14 = 19 letters h, and column 3
    // of that row gives the long cell of 300000 letters i. Where row + fill is a multiple of 50,
    // column 0 is empty.
    auto cell = [](int fill, int row, int column) {
        const std::size_t length =
            (row + fill) % 997 == 5 && column == 3 ? 300000 : std::size_t((row + fill) % 50 + column * 7);
        return std::string(length, char('a' + (row + column + fill) % 26));
    };
    ReportRows model;
    model.SetCaptions({"1", "2", "3", "4", "5"});
    // The second fill is shorter than the first and the third longer than both, and each fill
    // shifts lengths and letters, so bytes left from an earlier one would not match.
    for (const auto &[fill, count] : {std::pair{0, 20000}, std::pair{1, 3000}, std::pair{2, 25000}}) {
        ReportRowData rows = model.Clear();
        ASSERT_EQ(rows.Rows(), 0);
        for (int row = 0; row < count; ++row) {
            for (int column = 0; column < 5; ++column)
                rows.AddCell(cell(fill, row, column));
            rows.EndRow(row);
        }
        model.Take(std::move(rows));
        ASSERT_EQ(model.rowCount(), count);
        // Mismatches are summed and checked once per fill; an expectation per cell could print up
        // to 125000 failures.
        int wrong = 0;
        for (int row = 0; row < count; ++row)
            for (int column = 0; column < 5; ++column)
                wrong += model.Bytes(row, column) != cell(fill, row, column) || model.Key(row) != row;
        EXPECT_EQ(wrong, 0) << "fill " << fill;
    }
}

// A list of 65,535 rows turns into text only the cells of the rows on the
// screen, wherever it is scrolled to.
TEST_F(FramePiecesTest, AScreenfulOfALongListConvertsOnlyTheRowsShown)
{
    TReportList list;
    const int32_t widths[] = {80, 80, 80, 80, 80, 80, 80};
    list.SetColumns({"1", "2", "3", "4", "5", "6", "7"}, widths);
    ReportRowData rows = list.ClearRows();
    for (long row = 0; row < 65535; ++row) {
        for (int column = 0; column < 7; ++column)
            rows.AddCell("\xc4\xe3" + std::to_string(row));
        rows.EndRow(row);
    }
    list.TakeRows(std::move(rows));
    list.resize(640, 400);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QCoreApplication::processEvents();

    for (const int target : {0, 30000, 65534}) {
        list.scrollTo(list.model()->index(target, 0), QAbstractItemView::PositionAtCenter);
        QCoreApplication::processEvents();
        // The count is reset only after the scroll and its events are done, and repaint() paints
        // at once, so what is counted belongs to this one painting.
        list.Rows().ResetConverted();
        list.viewport()->repaint();
        const int top = list.indexAt(QPoint(1, 1)).row();
        const int last = list.indexAt(QPoint(1, list.viewport()->height() - 1)).row();
        // indexAt gives row -1 when the lowest pixel lies under the last row, as can happen at
        // target 65534; the last row is then the bottom one.
        const int bottom = last < 0 ? 65534 : last;
        ASSERT_GE(top, 0) << target;
        const ReportRows::Conversions &converted = list.Rows().Converted();
        EXPECT_GE(converted.firstRow, top) << target;
        EXPECT_LE(converted.lastRow, bottom) << target;
        EXPECT_GT(converted.cells, 0) << target;
        // At most one conversion per visible cell: with rows 100 to 119 on the screen the bound is
        // 20 * 7 = 140.
        EXPECT_LE(converted.cells, long(bottom - top + 1) * 7) << target;
    }
}

TEST_F(FramePiecesTest, TheCategoryBoxFindsEntriesByIdWhateverTheirNames)
{
    TSlotComboBox box;
    // Two entries share a name, so a search by name would stop at id 2; asking for id 3 has to
    // land on index 2.
    box.SetEntries({{"All", 255}, {"Same", 2}, {"Same", 3}, {"\xce\xb4\xb6\xa8\xd2\xe5", 1}});
    EXPECT_FALSE(box.SelectedId().has_value());
    EXPECT_TRUE(box.SelectId(3));
    EXPECT_EQ(box.currentIndex(), 2);
    EXPECT_EQ(box.itemText(3), QString::fromUtf8("\xE6\x9C\xAA\xE5\xAE\x9A\xE4\xB9\x89"));  // 未定义
    EXPECT_EQ(box.Entries()[3].name, "\xce\xb4\xb6\xa8\xd2\xe5");
    // An unknown id does not keep the earlier choice: it clears the selection, and SelectedId() is
    // empty again.
    EXPECT_FALSE(box.SelectId(9));
    EXPECT_FALSE(box.SelectedId().has_value());
}

} // namespace
