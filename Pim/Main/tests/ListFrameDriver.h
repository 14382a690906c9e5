// What the list frames' tests do as a person or as the sync program would:
// presses on a report list's rows and headers, picks in a category box, and
// the rows of a module folder's change log.
#ifndef PIM_MAIN_TESTS_LISTFRAMEDRIVER_H
#define PIM_MAIN_TESTS_LISTFRAMEDRIVER_H

#include "Pim/Data/ModifyLog.h"
#include "Pim/Main/ReportList.h"
#include "testsupport/DialogDriver.h"

#include <QAction>
#include <QComboBox>
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <vector>

// A mouse press on a row (-1: below the last row).
void PressRow(TReportList *view, int row);
// A click on a column's header.
void ClickHeader(TReportList *view, int column);
// A person's pick of the box's entry at index.
void PickEntry(QComboBox *box, int index);

// Runs action and answers the Dialog it opens with act; a dialog act
// leaves open is cancelled. A test failure when no such dialog opens.
template <class Dialog>
void AnswerEditor(QAction *action, const std::function<void(Dialog *)> &act)
{
    DialogDriver driver;
    bool shown = false;
    driver.When<Dialog>([&](Dialog *dialog) {
        shown = true;
        act(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    action->trigger();
    EXPECT_TRUE(shown) << "no editor";
}

// Rows of the folder's Modify.dm in storage order; none when there is no file.
std::vector<ModifyEntry> ReadLogRows(const std::filesystem::path &moduleFolder);
// Appends rows to the folder's Modify.dm (made when missing).
void AppendLogRows(const std::filesystem::path &moduleFolder, const std::vector<ModifyEntry> &rows);

#endif
