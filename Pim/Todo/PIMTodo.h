// TTodo, the to-do frame (the main window's PIMTodo, module 4): the to-dos
// of one category or of all in one of four orders (status, priority, text,
// due date) chosen by the column headers, a preview of the to-do last
// pressed, and the record commands New, Edit and Delete through the to-do
// editor (ModifyTodo.h). It follows the frame contract of
// Pim/Frame/ModuleFrame.h: SetTodo builds the nine index files of the Todo
// folder, TodoStart fills the category box and the list, TodoEnd deletes the
// index files and keeps the column widths in Size.dat. The list frame's
// shared part is TListFrame (Pim/Frame/ListFrame.h).
//
// Categories are told apart by their slot id, never by name. Every change
// is logged in the folder's change log before it is written; a change the
// log refuses is not made. User-interface thread only.
#ifndef PIM_TODO_PIMTODO_H
#define PIM_TODO_PIMTODO_H

#include "Pim/Frame/ListFrame.h"

#include <string_view>

class TTodo : public TListFrame {
    Q_OBJECT
public:
    explicit TTodo(QWidget *parent = nullptr);

    QWidget *TodoPanel;
    QLabel *TodoStaticText;
    QLabel *TodoGroupLabel;
    TSlotComboBox *TodoGroupBox;
    TReportList *TodoView;
    TPanelSplitter *TodoSplitter;
    QWidget *ShowTodoPanel;
    QLabel *ShowTodoNum;
    QPlainTextEdit *TodoShowMemo;
    QAction *ShowTodo;

public slots:
    void SetTodoExecute();
    void TodoStartExecute() { StartList(); }
    void TodoEndExecute() { EndList(); }
    void ShowTodoExecute();
    void TodoViewColumnClick(int column);
    void TodoViewDblClick() { ViewDblClick(); }
    void TodoViewMouseDown();

protected:
    void SetUpExecute() override { SetTodoExecute(); }
    void StartExecute() override { TodoStartExecute(); }
    void EndExecute() override { TodoEndExecute(); }
    NumberedIndexTable Table() const override;
    bool OpenForCommand(DMSession &session, WORD master) override;
    int OrderFor(uint16_t category) const override;
    std::unique_ptr<TRecordEditor> MakeEditor() override;

private:
    // The shown text of a stored status (empty for an unknown letter).
    QString StatusText(std::string_view stored);
};

#endif
