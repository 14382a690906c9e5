// TEmail, the e-mail frame (the main window's PIMEmail, module 5): the mail
// the sync program stored in Email.dm, by one of five fixed categories,
// sorted by any column, and the whole of one message in a pane beside the
// list after a mouse press on its row. Nothing is changed: New, Edit and
// Delete stay disabled, so the main window's record commands do nothing.
//
// It follows the frame contract of Pim/Frame/ModuleFrame.h: SetEmail makes a
// missing (empty) Email.dm and builds the five index files, which every
// fill and every press then only loads; they stay in the folder after
// EmailEnd, which keeps the widths in Size.dat. Every text is a language
// text by number. User-interface thread only.
#ifndef PIM_EMAIL_PIMEMAIL_H
#define PIM_EMAIL_PIMEMAIL_H

#include "Pim/Email/EmailTable.h"
#include "Pim/Frame/ModuleFrame.h"
#include "Pim/Users/PIMString.h"

#include <cstdint>

class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class TPanelSplitter;
class TReportList;

class TEmail : public TModuleFrame {
    Q_OBJECT
public:
    explicit TEmail(QWidget *parent = nullptr);

    QWidget *EmailPanel;
    QLabel *EmailStaticText;
    QLabel *EmailGroupLabel;
    QComboBox *EmailGroupBox;
    TReportList *EmailView;
    TPanelSplitter *EmailSplitter;
    QWidget *ShowEmailPanel;
    QLabel *ShowEmailNum;
    QPlainTextEdit *EmailShowMemo;

    // Besides SetEmail, EmailStart, EmailEnd, New, Edit and Delete (the
    // base's; the last three stay disabled).
    QAction *SetGroupBox;
    QAction *ShowEmail;
    QAction *ChangeGroup;
    QAction *DoEditGroup;
    QAction *ReSetIndex;
    QAction *DelIndex;

    // The shown category, 1 to 5 (0 before the first choice); the
    // category box's text at the last fill; the sort column, which is the
    // master index; the row the pane shows (-1: none).
    uint8_t GroupKey = 0;
    QString EmailGroupText;
    int EmailSortIndex = 0;
    int CurrentEmailRow = -1;

public slots:
    void SetEmailExecute();
    void EmailStartExecute();
    void EmailEndExecute();
    void SetGroupBoxExecute();
    void ChangeGroupExecute();
    void ShowEmailExecute();
    void ReSetIndexExecute();
    void DelIndexExecute();
    void EmailViewColumnClick(int column);
    void EmailViewMouseDown();

protected:
    void SetUpExecute() override { SetEmailExecute(); }
    void StartExecute() override { EmailStartExecute(); }
    void EndExecute() override { EmailEndExecute(); }

private:
    PIMSTRING Strings;
};

#endif
