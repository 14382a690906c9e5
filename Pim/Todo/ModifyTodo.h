// TModifyTodoForm, the to-do editor (a TRecordEditor): it adds a to-do
// (mode 1) or rewrites one (mode 2) in the to-do table of ModuleFolder
// through the to-dos' store (TodoStore.h), which logs the change in the
// folder's change log first. Its first page holds
// the text, status, priority and due date, the second the note. OK saves and
// closes; New (beyond the right edge, reached with Tab) saves and starts the
// next to-do in new mode.
//
// A save either writes and logs the to-do or leaves table, change log and
// ID.dat as they were; it then warns and the dialog stays open as it was.
// An unchanged to-do is neither written nor logged. User-interface thread
// only.
#ifndef PIM_TODO_MODIFYTODO_H
#define PIM_TODO_MODIFYTODO_H

#include "Pim/Frame/RecordEditor.h"
#include "Pim/Todo/TodoStore.h"

#include <cstdint>
#include <string>

class Cp936ByteGuard;
class QAbstractButton;
class QAction;
class QButtonGroup;
class QCalendarWidget;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

class TModifyTodoForm : public TRecordEditor {
    Q_OBJECT
public:
    enum Mode { NEW_TODO = NEW_RECORD, EDIT_TODO = EDIT_RECORD };

    explicit TModifyTodoForm(QWidget *parent = nullptr);

    // OK and New together.
    void EnableSaving(bool enabled) override;

    QTabWidget *TodoPageControl;
    QWidget *GeneralTodo;
    QWidget *NoteTodo;
    QLabel *PriorityLabel;
    QToolButton *P1, *P2, *P3, *P4, *P5;
    QButtonGroup *PriorityGroup;
    QLabel *ContentLabel;
    QPlainTextEdit *ContentMemo;
    QLabel *StatusLabel;
    QComboBox *StatusBox;
    QLabel *DuedateLabel;
    QRadioButton *NoneRadioButton;
    QRadioButton *DateRadioButton;
    QCalendarWidget *MonthCalendar;
    QLabel *NoteLabel;
    QPlainTextEdit *NoteMemo;
    QPushButton *New;
    QAction *AppendTodo;
    QAction *EditTodo;
    QAction *SetStartTodo;

public slots:
    void FormShow() override;
    void OKClick() override;
    void NewClick();
    void ContentMemoChange();
    void NoteMemoChange();
    void MonthCalendarClick();
    void TrimTodoNoteMemo();
    void TrimContentMemo();
    void SetStartTodoExecute();
    void AppendTodoExecute();
    void EditTodoExecute();

private:
    // What the controls hold, in the stored forms; the category is keep
    // when none is chosen.
    TodoRecord Shown(uint16_t keep) const;
    // OK and New can save when a status is chosen and a memo holds text.
    void UpdateSaving();
    // Saves as the mode says; the warning of the button on failure.
    bool Save(int captionId, int textId);

    Cp936ByteGuard *m_contentGuard;
    Cp936ByteGuard *m_noteGuard;
    bool m_loaded = true;  // edit mode: the stored to-do could be read
    TodoRecord m_stored;   // edit mode: the to-do as stored
};

#endif
