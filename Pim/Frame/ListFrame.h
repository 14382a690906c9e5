// What the list frames of the notes and the to-dos share. Their shape: a top bar
// with the module title and, on the right, the category label and box; the
// report list on the left; a splitter; the preview panel on the right with
// its number line above a read-only memo. Controls are named after the
// module ("Note": NotePanel, NoteStaticText, NoteGroupLabel, NoteGroupBox,
// NoteView, NoteSplitter, ShowNotePanel, ShowNoteNum, NoteShowMemo).
//
// TListFrame is such a frame over a module table listed through numbered
// index files (Pim/Frame/NumberedIndexes.h) with a category field: it holds
// the category box, the list order, the selection and the record to select
// after a save, and runs the record commands through a TRecordEditor, with
// a PIMModifyLock around each editor and each delete (a refusal ends the
// command) and every change logged first (Pim/Frame/LoggedRecord.h). The
// module's frame names the columns, fills a row and the preview, and sets
// the order for a category or a column click. User-interface thread only.
#ifndef PIM_FRAME_LISTFRAME_H
#define PIM_FRAME_LISTFRAME_H

#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Frame/ModuleFrame.h"
#include "Pim/Frame/NumberedIndexes.h"
#include "Pim/Users/PIMString.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPlainTextEdit;
class ReportRowData;
class TPanelSplitter;
class TRecordEditor;
class TReportList;
class TSlotComboBox;

struct ListFrameWidgets {
    QWidget *panel;
    QLabel *title;
    QLabel *groupLabel;
    TSlotComboBox *groupBox;
    TReportList *view;
    TPanelSplitter *splitter;
    QWidget *showPanel;
    QLabel *showNum;
    QPlainTextEdit *showMemo;
};

// Builds and lays out the controls of frame, named after name.
ListFrameWidgets BuildListFrame(QWidget *frame, const QString &name);

// New, Delete and Edit of the frame get their captions and hints.
void CaptionRecordActions(TModuleFrame &frame, PIMSTRING &strings);

// The row selected in view; with none, a message box of text and caption
// with the error icon says so and the result is -1.
int SelectedRowOrSay(TReportList *view, const QString &text, const QString &caption);

class TListFrame : public TModuleFrame {
    Q_OBJECT
public:
    // Besides the set-up, start and end actions, New, Edit and Delete.
    QAction *SetGroupBox;
    QAction *ChangeGroup;
    QAction *ReSetIndex;
    QAction *DelIndex;
    QAction *DoEditGroup;

    // The master index the list shows now.
    int ListOrder() const { return m_listOrder; }

    // The module's language texts.
    struct ListTexts {
        int title, noneSelected, cannotEditCaption, cannotDeleteCaption, deleteCaption, deleteQuestion, newCaption,
            editCaption;
    };
    // The fields of its table that hold the record id and the category id.
    struct ListFields {
        WORD id, group;
    };

public slots:
    void NewExecute() override;
    void EditExecute() override;
    void DeleteExecute() override;
    void SetGroupBoxExecute();
    void ChangeGroupExecute();
    void ReSetIndexExecute();
    void DelIndexExecute();
    void DoEditGroupExecute() {}

protected:
    // name names the controls ("Note") and the list's fill action ("ShowNote").
    TListFrame(PIMModule module, const QString &name, const ListTexts &texts, ListFields fields, QWidget *parent);

    // The table with its index files, in their fixed order.
    virtual NumberedIndexTable Table() const = 0;
    // Opens the table for a command with the master index; a table that
    // cannot be opened is reported as the module's assertion.
    virtual bool OpenForCommand(DMSession &session, WORD master) = 0;
    // The list order after a choice of category (255: all).
    virtual int OrderFor(uint16_t category) const = 0;
    virtual std::unique_ptr<TRecordEditor> MakeEditor() = 0;

    // The set-up action: captions, the columns with the widths of Size.dat,
    // the index files; category, order and selection start afresh.
    void SetUpList(const QStringList &columnCaptions);
    // The start action: the category box filled, all categories chosen.
    void StartList();
    // The end action: index files deleted, the widths kept in Size.dat.
    void EndList();
    // Fills the list with one row per record the category shows in the list
    // order; cells adds the row's cells, as stored, from the current record.
    // The record to select is selected; Edit and Delete follow whether rows
    // came.
    void FillList(const std::function<void(DMCS *table, ReportRowData &row)> &cells);
    // The preview's first step: opens session on the table as the list shows
    // it and makes the record of the pressed row current. False (nothing to
    // show) when no row is selected or the table cannot give it; rows is the
    // count of the list.
    bool OpenPressedRow(DMSession &session, long &rows);
    // A double click: Edit on a row, else New.
    void ViewDblClick();
    // The shown name of a category id.
    QString GroupName(uint16_t id) const;

    PIMSTRING Strings;
    ListFrameWidgets m_widgets;
    QAction *m_showList;
    PIMGroupTable m_groupTable{};
    uint16_t m_categoryId = 0;  // 255: all categories; 0 until the first choice
    int m_listOrder = 0;
    int m_selectedPosition = -1;
    long m_recordToSelect = 0;

private:
    // Fills, shows and frees an editor; refills the list after a save.
    void RunEditor(TRecordEditor &dialog);
    void EnableRecordActions(bool rows);
    // The selected row for Edit or Delete; with none, says so in a box of
    // that caption and gives -1.
    int TakeSelectedRow(int captionId);

    ListTexts m_texts;
    ListFields m_fields;
};

#endif
