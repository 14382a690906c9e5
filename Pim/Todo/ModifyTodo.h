// TModifyTodoForm, the to-do editor: a modal dialog that adds a to-do
// (mode 1) or rewrites one (mode 2) in the to-do table of ModuleFolder,
// logging the change in the folder's change log first. Its first page holds
// the text, status, priority and due date, the second the note. OK saves and
// closes; New (beyond the right edge, reached with Tab) saves and starts the
// next to-do in new mode. The frame fills it (mode, caption, category table,
// box entries, category to preselect, record number, the enabled states of
// OK and New), shows it modally, then reads Saved and ResultRecord.
//
// A save either writes and logs the to-do or leaves table, change log and
// ID.dat as they were; it then warns and the dialog stays open as it was.
// An unchanged to-do is neither written nor logged. User-interface thread
// only.
#ifndef PIM_TODO_MODIFYTODO_H
#define PIM_TODO_MODIFYTODO_H

#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Users/PIMString.h"

#include <QDialog>
#include <cstdint>
#include <filesystem>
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
class TSlotComboBox;

class TModifyTodoForm : public QDialog {
    Q_OBJECT
public:
    enum Mode { NEW_TODO = 1, EDIT_TODO = 2 };

    explicit TModifyTodoForm(QWidget *parent = nullptr);

    void SetMode(int mode);
    int GetMode() const { return m_mode; }

    // Given by the frame before the dialog is shown.
    PIMGroupTable GroupTable{};
    std::filesystem::path ModuleFolder;
    uint16_t GroupID = GROUP_UNFILED;  // the category to preselect
    long RecordNo = -1;                // edit mode: the to-do's record number

    // Read by the frame afterwards.
    long ResultRecord = -1;  // record number of the to-do last written
    bool Saved = false;      // a to-do was written while the dialog was open
    bool LastResult = false; // the last save succeeded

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
    QLabel *GroupLabel;
    TSlotComboBox *GroupBox;
    QPushButton *OK;
    QPushButton *Cancel;
    QPushButton *New;
    QAction *AppendTodo;
    QAction *EditTodo;
    QAction *SetStartTodo;

public slots:
    void FormShow();
    void OKClick();
    void NewClick();
    void CancelClick();
    void ContentMemoChange();
    void NoteMemoChange();
    void MonthCalendarClick();
    void TrimTodoNoteMemo();
    void TrimContentMemo();
    void SetStartTodoExecute();
    void AppendTodoExecute();
    void EditTodoExecute();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The stored forms of what the dialog shows.
    struct Values {
        std::string content, note, status, priority, dueDate;
        uint16_t group;
    };
    // What the controls hold; the category is keep when none is chosen.
    Values Shown(uint16_t keep) const;
    // OK and New can save: a status is chosen and a memo holds text.
    void EnableSave();
    // Saves as the mode says; the warning of the button on failure.
    bool Save(int captionId, int textId);

    PIMSTRING Strings;
    Cp936ByteGuard *m_contentGuard;
    Cp936ByteGuard *m_noteGuard;
    int m_mode = NEW_TODO;
    bool m_loaded = true;  // edit mode: the stored to-do could be read
};

#endif
