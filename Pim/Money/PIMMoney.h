// TMoney, the expense frame (the main window's PIMMoney, module 3): the
// expenses the sync program stored in Money.dm, all of them by date or
// filtered by category and by expense type, re-sorted by any column, with
// the row count and the remark of the row last pressed. Nothing is
// changed: New, Edit and Delete stay disabled. What the frame writes is its
// own: the default type lists and category table when they are missing
// (never over an existing one), and the widths in Size.dat.
//
// It follows the frame contract of Pim/Frame/ModuleFrame.h (SetMoney,
// MoneyStart, MoneyEnd). Each fill and each remark lookup builds the
// temporary index Money.Ndx and deletes it. Categories and expense types
// are told apart by id, never by name. Its texts are fixed Chinese texts.
// User-interface thread only.
#ifndef PIM_MONEY_PIMMONEY_H
#define PIM_MONEY_PIMMONEY_H

#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Frame/ModuleFrame.h"
#include "Pim/Money/MoneyList.h"

#include <cstdint>
#include <vector>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class TPanelSplitter;
class TReportList;
class TSlotComboBox;

class TMoney : public TModuleFrame {
    Q_OBJECT
public:
    explicit TMoney(QWidget *parent = nullptr);

    QWidget *MoneyPanel;
    QWidget *MoneyTopPanel;
    QLabel *MoneyStaticText;
    QWidget *MoneyGroupPanel;
    QLabel *MoneyGroupLabel;
    TSlotComboBox *MoneyGroupBox;
    TReportList *MoneyView;
    TPanelSplitter *MoneySplitter;
    QWidget *ShowMoneyPanel;
    QPlainTextEdit *MoneyShowMemo;
    QScrollArea *PageScroller1;
    QWidget *MoneySumPanel;
    QPushButton *Button3;
    QLabel *Label7;
    TSlotComboBox *ComboBox1;
    QLabel *Label4;

    // Besides SetMoney, MoneyStart, MoneyEnd, New, Edit and Delete (the
    // base's; the last three stay disabled).
    QAction *ShowMoney;
    QAction *UpdateAll;
    QAction *UpdateCombo1;
    QAction *SetGroupBox;
    QAction *DoEditGroup;

public slots:
    void SetMoneyExecute();
    void MoneyStartExecute();
    void MoneyEndExecute();
    void ShowMoneyExecute();
    void UpdateAllExecute();
    void UpdateCombo1Execute();
    void MoneyGroupBoxChange();
    void ComboBox1Change();
    void MoneyViewColumnClick(int column);
    void MoneyViewMouseDown();

protected:
    void SetUpExecute() override { SetMoneyExecute(); }
    void StartExecute() override { MoneyStartExecute(); }
    void EndExecute() override { MoneyEndExecute(); }

private:
    void FillGroupBox();
    // Lists the rows of listing under both filters of the boxes.
    void FillMoneyList(const MoneyListing &listing);

    PIMGroupTable m_groupTable{};
};

#endif
