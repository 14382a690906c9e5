/*
 * Acts on a list frame from two sides: as a person, by mouse clicks and box picks, and as another
 * program, by reading and appending change log rows through the table engine. Clicks go to the
 * viewports, whose coordinates the item and section positions use. Failed checks are reported to
 * the running test, not returned to the caller.
 */
#include "Pim/Main/tests/ListFrameDriver.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"

#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

void PressRow(TReportList *view, int row)
{
    QPoint at;
    if (row >= 0) {
        at = view->visualItemRect(view->topLevelItem(row)).center();
    } else {
        const int rows = view->topLevelItemCount();
        // Aims 20 pixels under the last row, so a bottom edge at 39 gives a press at 59; an empty
        // list is pressed at (10, 10).
        at = QPoint(10, rows ? view->visualItemRect(view->topLevelItem(rows - 1)).bottom() + 20 : 10);
    }
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}

void ClickHeader(TReportList *view, int column)
{
    QHeaderView *header = view->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

void PickEntry(QComboBox *box, int index)
{
    // setCurrentIndex does not emit activated, which Qt keeps for a person's choice, so the signal
    // is sent by hand after the index changes.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

std::vector<ModifyEntry> ReadLogRows(const std::filesystem::path &moduleFolder)
{
    std::vector<ModifyEntry> rows;
    DMSession session;
    if (session.Open(moduleFolder / MODIFY_DM_NAME) != DMOpenResult::Opened)
        return rows;
    for (long i = 0; i < DMGetRecordCount(session.Handle()); ++i) {
        ModifyEntry entry{};
        DMSeek(session.Handle(), i, DMSEEK_SET);
        EXPECT_GE(ReadModifyEntry(session.Handle(), entry), 0);
        rows.push_back(entry);
    }
    return rows;
}

// A failed ASSERT leaves only this function: rows already written stay, and the calling test goes
// on.
void AppendLogRows(const std::filesystem::path &moduleFolder, const std::vector<ModifyEntry> &rows)
{
    std::filesystem::create_directories(moduleFolder);
    DMSession session;
    ASSERT_EQ(session.Open(moduleFolder / MODIFY_DM_NAME, {}, ModifyTableField), DMOpenResult::Opened);
    for (const ModifyEntry &row : rows) {
        ASSERT_GE(DMAppend(session.Handle()), 0);
        ASSERT_GE(DMWrite(session.Handle(), 0, &row.ModifyType, 4), 0);
        ASSERT_GE(DMWrite(session.Handle(), 1, &row.UID, 4), 0);
        ASSERT_GE(DMFlush(session.Handle()), 0);
    }
}
