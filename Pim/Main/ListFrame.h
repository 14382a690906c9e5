// The shape the list frames of the notes and the to-dos share: a top bar
// with the module title and, on the right, the category label and box; the
// report list on the left; a splitter; the preview panel on the right with
// its number line above a read-only memo. Controls are named after the
// module ("Note": NotePanel, NoteStaticText, NoteGroupLabel, NoteGroupBox,
// NoteView, NoteSplitter, ShowNotePanel, ShowNoteNum, NoteShowMemo).
// User-interface thread only.
#ifndef PIM_MAIN_LISTFRAME_H
#define PIM_MAIN_LISTFRAME_H

#include "Pim/Main/ModuleFrame.h"
#include "Pim/Users/PIMString.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <string_view>

class QAction;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class TReportList;
class TSlotComboBox;

struct ListFrameWidgets {
    QWidget *panel;
    QLabel *title;
    QLabel *groupLabel;
    TSlotComboBox *groupBox;
    TReportList *view;
    QSplitter *splitter;
    QWidget *showPanel;
    QLabel *showNum;
    QPlainTextEdit *showMemo;
};

// Builds and lays out the controls of frame, named after name.
ListFrameWidgets BuildListFrame(QWidget *frame, const QString &name);

// An action of the frame, named.
QAction *NewFrameAction(QObject *owner, const char *name);

// Rebuilds the list's columns in one update: the captions with the widths
// (one per caption), the preview panel panelWidth wide; the list then takes
// the focus.
void SetListColumns(const ListFrameWidgets &widgets, const QStringList &captions, std::span<const int32_t> widths,
                    int panelWidth);

// The column widths of the list, then panelWidth, as Size.dat keeps them.
std::vector<int32_t> ListWidths(const ListFrameWidgets &widgets, int panelWidth);

// New, Delete and Edit of the frame get their captions and hints.
void CaptionRecordActions(TModuleFrame &frame, PIMSTRING &strings);

// The row selected in view; with none, a message box of text and caption
// with the error icon says so and the result is -1.
int SelectedRowOrSay(TReportList *view, const QString &text, const QString &caption);

// A stored code page 936 text as a window shows it.
QString ShownCp936(std::string_view cp936);

#endif
