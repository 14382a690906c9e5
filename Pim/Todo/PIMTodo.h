// TTodo, the to-do frame (the main window's PIMTodo, module 4): the to-dos
// of one category or of all in one of four orders (status, priority, text,
// due date) chosen by the column headers, a preview of the to-do last
// pressed, and the record commands New, Edit and Delete through the to-do
// editor (ModifyTodo.h). It follows the frame contract of
// Pim/Main/ModuleFrame.h: SetTodo builds the nine index files of the Todo
// folder, TodoStart fills the category box and the list, TodoEnd deletes the
// index files and keeps the column widths in Size.dat.
//
// Categories are told apart by their slot id, never by name. Every change
// is logged in the folder's change log before it is written; a change the
// log refuses is not made. User-interface thread only.
#ifndef PIM_TODO_PIMTODO_H
#define PIM_TODO_PIMTODO_H

#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Main/ListFrame.h"
#include "Pim/Users/PIMString.h"

#include <cstdint>
#include <string_view>

class QAction;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class TModifyTodoForm;
class TReportList;
class TSlotComboBox;

class TTodo : public TModuleFrame {
    Q_OBJECT
public:
    explicit TTodo(QWidget *parent = nullptr);

    QWidget *TodoPanel;
    QLabel *TodoStaticText;
    QLabel *TodoGroupLabel;
    TSlotComboBox *TodoGroupBox;
    TReportList *TodoView;
    QSplitter *TodoSplitter;
    QWidget *ShowTodoPanel;
    QLabel *ShowTodoNum;
    QPlainTextEdit *TodoShowMemo;

    // Besides SetTodo, TodoStart, TodoEnd, New, Edit and Delete (the base's).
    QAction *SetGroupBox;
    QAction *ShowTodo;
    QAction *ChangeGroup;
    QAction *ReSetIndex;
    QAction *DelIndex;
    QAction *DoEditGroup;

    // The master index the list shows now (0 to 8, never 6).
    int ListOrder() const { return m_listOrder; }

public slots:
    void SetTodoExecute();
    void TodoStartExecute();
    void TodoEndExecute();
    void NewExecute() override;
    void EditExecute() override;
    void DeleteExecute() override;
    void SetGroupBoxExecute();
    void ShowTodoExecute();
    void ChangeGroupExecute();
    void ReSetIndexExecute();
    void DelIndexExecute();
    void DoEditGroupExecute() {}
    void TodoViewColumnClick(int column);
    void TodoViewDblClick();
    void TodoViewMouseDown();

protected:
    void SetUpExecute() override { SetTodoExecute(); }
    void StartExecute() override { TodoStartExecute(); }
    void EndExecute() override { TodoEndExecute(); }

private:
    // Fills, shows and frees an editor; refills the list after a save.
    void RunEditor(TModifyTodoForm &dialog);
    void EnableRecordActions(bool rows);
    // The selected row for Edit or Delete; with none, says so in a box of
    // that caption and gives -1.
    int TakeSelectedRow(int captionId);
    // The shown text of a stored status (empty for an unknown letter).
    QString StatusText(std::string_view stored);

    PIMSTRING Strings;
    ListFrameWidgets m_widgets;
    PIMGroupTable m_groupTable{};
    uint16_t m_categoryId = 0;  // 255: all categories; 0 until the first choice
    int m_listOrder = 0;
    int m_selectedPosition = -1;
    long m_recordToSelect = 0;
    int m_panelWidth = 185;
};

#endif
