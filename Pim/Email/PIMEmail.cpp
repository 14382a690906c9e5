// The e-mail frame.
#include "Pim/Email/PIMEmail.h"

#include "Pim/Data/ColumnWidths.h"
#include "Pim/Data/DMSession.h"
#include "Pim/Data/LineEnds.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Frame/PanelSplitter.h"
#include "Pim/Frame/ReportList.h"
#include "platform/assertion.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <string>

namespace {

// The captions of the list's columns and the headings of the message pane.
constexpr int kColumnTextIds[EMAIL_COLUMNS] = {STR_EMAIL_FROM, STR_EMAIL_TO, STR_EMAIL_CC, STR_EMAIL_SUBJECT,
                                               STR_EMAIL_TIME};

// A failed read gives 0, which lies outside the categories 1 to 5, so the pane then shows no
// category name.
uint8_t ReadEmailGroup(DMCS *table)
{
    uint8_t group = 0;
    DWORD length = sizeof group;
    return DMRead(table, EMAIL_GROUP, &group, &length) >= 0 ? group : 0;
}

// A field without a value becomes an empty text, so its heading in the pane still appears.
std::string ReadText(DMCS *table, WORD field)
{
    return ReadCp936Field(table, field).value_or("");
}

// A record of the shown category, counted from 0 in the master index's order.
long SeekCategoryRow(DMCS *table, uint8_t category, long row)
{
    return DMSeekWithKey(table, row, DMSEEK_SET, &category, sizeof category);
}

} // namespace

// Builds the widgets and wires the actions but sets no captions and reads no files;
// SetEmailExecute does that once the module folder is in use.
TEmail::TEmail(QWidget *parent) : TModuleFrame(PIM_EMAIL, parent)
{
    EmailPanel = new QWidget(this);
    EmailPanel->setObjectName("EmailPanel");
    EmailStaticText = new QLabel(EmailPanel);
    EmailStaticText->setObjectName("EmailStaticText");
    EmailGroupLabel = new QLabel(EmailPanel);
    EmailGroupLabel->setObjectName("EmailGroupLabel");
    EmailGroupBox = new QComboBox(EmailPanel);
    EmailGroupBox->setObjectName("EmailGroupBox");
    EmailGroupLabel->setBuddy(EmailGroupBox);
    auto *top = new QHBoxLayout(EmailPanel);
    top->setContentsMargins(4, 2, 4, 2);
    top->addWidget(EmailStaticText);
    top->addStretch();
    top->addWidget(EmailGroupLabel);
    top->addWidget(EmailGroupBox);

    EmailView = new TReportList(this);
    EmailView->setObjectName("EmailView");
    ShowEmailPanel = new QWidget(this);
    ShowEmailPanel->setObjectName("ShowEmailPanel");
    ShowEmailNum = new QLabel(ShowEmailPanel);
    ShowEmailNum->setObjectName("ShowEmailNum");
    ShowEmailNum->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    EmailShowMemo = new QPlainTextEdit(ShowEmailPanel);
    EmailShowMemo->setObjectName("EmailShowMemo");
    EmailShowMemo->setReadOnly(true);
    EmailShowMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *pane = new QVBoxLayout(ShowEmailPanel);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->addWidget(ShowEmailNum);
    pane->addWidget(EmailShowMemo);
    EmailSplitter = new TPanelSplitter(EmailView, ShowEmailPanel, this);
    EmailSplitter->setObjectName("EmailSplitter");

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(EmailPanel);
    layout->addWidget(EmailSplitter, 1);

    SetGroupBox = NewFrameAction(this, "SetGroupBox");
    ShowEmail = NewFrameAction(this, "ShowEmail");
    ChangeGroup = NewFrameAction(this, "ChangeGroup");
    DoEditGroup = NewFrameAction(this, "DoEditGroup");
    DoEditGroup->setEnabled(false);
    ReSetIndex = NewFrameAction(this, "ReSetIndex");
    DelIndex = NewFrameAction(this, "DelIndex");
    // The steps run as actions, so the methods below start one another with trigger() instead of
    // calling the slots directly.
    connect(SetGroupBox, &QAction::triggered, this, &TEmail::SetGroupBoxExecute);
    connect(ShowEmail, &QAction::triggered, this, &TEmail::ShowEmailExecute);
    connect(ChangeGroup, &QAction::triggered, this, &TEmail::ChangeGroupExecute);
    connect(ReSetIndex, &QAction::triggered, this, &TEmail::ReSetIndexExecute);
    connect(DelIndex, &QAction::triggered, this, &TEmail::DelIndexExecute);

    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so
    // EmailStartExecute has to trigger ChangeGroup itself.
    connect(EmailGroupBox, &QComboBox::activated, this, &TEmail::ChangeGroupExecute);
    connect(EmailView, &TReportList::ColumnClicked, this, &TEmail::EmailViewColumnClick);
    connect(EmailView, &TReportList::MouseDown, this, &TEmail::EmailViewMouseDown);
}

// Prepares the frame before EmailStartExecute fills it: captions and widths first, then the index
// files, then the state reset that makes the next ChangeGroup a real change.
void TEmail::SetEmailExecute()
{
    EmailStaticText->setText(Strings.Text(STR_MODULE_EMAIL));
    EmailGroupLabel->setText(Strings.Text(STR_CATEGORY));

    const std::vector<int32_t> widths = ReadColumnWidths(ModuleFolder / SIZE_FILE_NAME, PIM_EMAIL);
    QStringList captions;
    for (int id : kColumnTextIds)
        captions << Strings.Text(id);
    EmailView->setUpdatesEnabled(false);
    EmailView->SetColumns(captions, widths);
    // The widths hold one entry for each column and then the pane's, so index 5 is the pane width.
    EmailSplitter->SetPanelWidth(widths[EMAIL_COLUMNS]);
    EmailView->setUpdatesEnabled(true);
    EmailView->setFocus();

    const std::pair<QAction *, int> captionsOfActions[] = {{New, STR_NEW}, {Delete, STR_DELETE}, {Edit, STR_EDIT}};
    for (const auto &[action, id] : captionsOfActions) {
        action->setText(Strings.Text(id));
        action->setToolTip(Strings.Text(id));
    }

    ReSetIndex->trigger();
    GroupKey = 0;
    // ChangeGroupExecute skips a fill when the box's text equals this one. Without the clearing,
    // entering the module again on the same category would list nothing new.
    EmailGroupText.clear();
    EmailSortIndex = 0;
}

void TEmail::ReSetIndexExecute()
{
    ZELKOR_CHECK_AS(ReSetNumberedIndexes(EmailTable(ModuleFolder)), "CHKAssert >= 0");
}

void TEmail::DelIndexExecute()
{
    DeleteNumberedIndexes(EmailTable(ModuleFolder));
}

// The order matters: the box needs its entries before index 0 can be chosen, and ChangeGroup reads
// the chosen entry.
void TEmail::EmailStartExecute()
{
    SetGroupBox->trigger();
    EmailGroupBox->setCurrentIndex(0);
    ChangeGroup->trigger();
}

// Clearing first keeps a second entry into the module from doubling the list. The category texts
// must have consecutive numbers from STR_EMAIL_INBOX on.
void TEmail::SetGroupBoxExecute()
{
    EmailGroupBox->clear();
    for (int category = 0; category < EMAIL_CATEGORIES; ++category)
        EmailGroupBox->addItem(Strings.Text(STR_EMAIL_INBOX + category));
}

// Choosing the category already shown returns early and keeps the rows, the pane and the sort.
void TEmail::ChangeGroupExecute()
{
    const QString text = EmailGroupBox->currentText();
    if (text == EmailGroupText)
        return;
    EmailGroupText = text;
    const int index = EmailGroupBox->currentIndex();
    // The index is -1 while the box has no current entry, and no category corresponds to that.
    if (!ZELKOR_CHECK_AS(index >= 0, "GroupKey > 0"))
        return;
    // Box entries count from 0 and GROUP values from 1: entry 1 is category 2.
    GroupKey = uint8_t(index + 1);
    ShowEmail->trigger();
}

// Refills the list for GroupKey in the order of EmailSortIndex. Both must be set before it is
// triggered.
void TEmail::ShowEmailExecute()
{
    // Row numbers refer to the old order, so the pane is emptied, and -1 lets a press on the same
    // row number read again.
    CurrentEmailRow = -1;
    ShowEmailNum->clear();
    EmailShowMemo->clear();

    // The old rows go before the new ones are read, written over their storage.
    ReportRowData rows = EmailView->ClearRows();
    DMSession session;
    // A table that cannot be opened even with fresh index files lists nothing.
    if (OpenWithNumberedIndexes(session, EmailTable(ModuleFolder), WORD(EmailSortIndex)) == DMOpenResult::Opened) {
        DMCS *mail = session.Handle();
        // The key is the group byte alone, the first part of each index key, so the count takes in
        // the whole category whatever the sort column.
        const long count = DMSearchCount(mail, &GroupKey, sizeof GroupKey);
        // A negative count is raised to 0 before the cast, which would otherwise turn it into a
        // huge size.
        rows.Reserve(size_t(std::max(0L, count)));
        std::string buffer;  // one for every cell of the pass
        for (long row = 0; row < count; ++row) {
            const long record = SeekCategoryRow(mail, GroupKey, row);
            if (record >= 0) {
                for (EmailField field : kEmailColumnFields) {
                    // The view may point into buffer, which the next field overwrites, so the cell
                    // is added before the next read.
                    const std::string_view text = ReadCp936FieldInto(mail, field, buffer).value_or("");
                    rows.AddCell(field == EMAIL_TIME ? text : FirstLine(text));
                }
            }
            // The row is ended even when its record was not found. List row n thus stays position
            // n in the category, which EmailViewMouseDown relies on when it seeks by row number.
            rows.EndRow(record);
        }
        session.Close();
    }
    EmailView->TakeRows(std::move(rows));
    EmailView->setFocus();
}

// A click on the current sort column does nothing; there is no descending order.
void TEmail::EmailViewColumnClick(int column)
{
    if (column < 0 || column >= EMAIL_COLUMNS || column == EmailSortIndex)
        return;
    EmailSortIndex = column;
    ShowEmail->trigger();
}

// Reads the pressed message afresh from the table, since the list holds only first lines and no
// body.
void TEmail::EmailViewMouseDown()
{
    const int row = EmailView->SelectedRow();
    if (row < 0 || row == CurrentEmailRow)
        return;
    CurrentEmailRow = row;

    DMSession session;
    if (OpenWithNumberedIndexes(session, EmailTable(ModuleFolder), WORD(EmailSortIndex)) != DMOpenResult::Opened)
        return;
    DMCS *mail = session.Handle();
    const long count = DMSearchCount(mail, &GroupKey, sizeof GroupKey);
    // The seek uses the same key and master index as the fill, so row 2 is the category's third
    // record. It also makes that record the current one, which the field reads below depend on.
    if (count <= 0 || SeekCategoryRow(mail, GroupKey, row) < 0)
        return;

    // The pane shows each part under its heading; the memo takes the
    // stored LF line breaks as they are.
    QString text;
    for (int column = 0; column < EMAIL_COLUMNS; ++column)
        text += Strings.Text(kColumnTextIds[column]) + " :\n" + Shown(ReadText(mail, kEmailColumnFields[column])) +
                "\n";
    text += Strings.Text(STR_EMAIL_MESSAGE) + " :\n" + Shown(ReadText(mail, EMAIL_BODY)) + "\n";
    const uint8_t group = ReadEmailGroup(mail);
    // Group 2 gives the text after STR_EMAIL_INBOX; a value outside 1 to 5 leaves the name empty.
    const QString category =
        group >= 1 && group <= EMAIL_CATEGORIES ? Strings.Text(STR_EMAIL_INBOX + group - 1) : QString();

    EmailShowMemo->setPlainText(text);
    // Row 2 of 10 reads "3/10", a tab and the category name.
    ShowEmailNum->setText(QStringLiteral("%1/%2\t%3").arg(QString::number(row + 1), QString::number(count), category));
}

// Saves the column widths followed by the pane width, the order in which SetEmailExecute takes
// them apart.
void TEmail::EmailEndExecute()
{
    std::vector<int32_t> widths = EmailView->ColumnWidths();
    widths.push_back(EmailSplitter->PanelWidth());
    WriteColumnWidths(ModuleFolder / SIZE_FILE_NAME, widths);
}
