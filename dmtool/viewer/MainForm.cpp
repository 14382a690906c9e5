/*
 * Ties the window's controls to one central step, LoadDatabase, which rebuilds the record list
 * from DMPathname, NDXPathname and ShowNull. Open and drop go through ChooseDatabase, which drops
 * the old index, so a new database is first loaded in storage order; that load also fills the
 * index box. Picking or typing an index sets NDXPathname and loads again. The engine's handle
 * lives only within a single method, as records and fields are copied out before it is closed.
 */
#include "dmtool/viewer/MainForm.h"

#include "dmtool/viewer/AboutForm.h"
#include "dmtool/viewer/DatabaseFiles.h"
#include "dmtool/viewer/DetailForm.h"
#include "dmtool/viewer/DragDrop.h"
#include "dmtool/viewer/ErrorBox.h"
#include "dmtool/viewer/FieldTable.h"
#include "dmtool/viewer/GridLines.h"
#include "dmtool/viewer/LoadingForm.h"
#include "dmtool/viewer/OptionForm.h"
#include "dmtool/viewer/RecordTable.h"
#include "dmtool/viewer/ShowMemoForm.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Starting height of the lower panel; at a window height of 480 the record list's panel is given
// 417.
const int kPanel2Height = 63;

QPushButton *Button(const char *name, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillet"));
    FileDropTarget = new TFileDropTarget(this);
    FileDropTarget->setObjectName("FileDropTarget");
    setCentralWidget(FileDropTarget);

    Splitter1 = new QSplitter(Qt::Vertical, FileDropTarget);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setChildrenCollapsible(false);
    Panel1 = new QFrame(Splitter1);
    Panel1->setObjectName("Panel1");
    new QVBoxLayout(Panel1);
    Panel1->layout()->setContentsMargins(0, 0, 0, 0);
    Panel2 = new QFrame(Splitter1);
    Panel2->setObjectName("Panel2");
    Panel2->setFrameShape(QFrame::StyledPanel);
    // Extra window height goes to the record list; the lower panel keeps its size.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);

    Label1 = new QLabel(QStringLiteral("Index files:"), Panel2);
    Label1->setObjectName("Label1");
    NDXCB = new QComboBox(Panel2);
    NDXCB->setObjectName("NDXCB");
    // Must come before the lineEdit() calls, as a box that isn't editable has no line edit.
    NDXCB->setEditable(true);
    // Typed text is never added to the list, which holds only names that IsIndexOfDatabase
    // accepted.
    NDXCB->setInsertPolicy(QComboBox::NoInsert);
    NDXCB->setMinimumContentsLength(16);
    // A file dropped anywhere on the window is a database to show, never
    // text for the box.
    NDXCB->lineEdit()->setAcceptDrops(false);
    Label1->setBuddy(NDXCB);
    // The panel's caption, in the fixed-pitch font, between the index box
    // and the buttons.
    auto *caption = new QLabel(QStringLiteral(": - )"), Panel2);
    caption->setAlignment(Qt::AlignCenter);
    caption->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    OpenBtn = Button("OpenBtn", QStringLiteral("Open"), Panel2);
    ReloadBtn = Button("ReloadBtn", QStringLiteral("Reload"), Panel2);
    DetailBtn = Button("DetailBtn", QStringLiteral("Detail"), Panel2);
    AboutBtn = Button("AboutBtn", QStringLiteral("About"), Panel2);
    OptionBtn = Button("OptionBtn", QStringLiteral("Option"), Panel2);
    CloseBtn = Button("CloseBtn", QStringLiteral("Close"), Panel2);

    auto *bottom = new QHBoxLayout(Panel2);
    bottom->addWidget(Label1);
    bottom->addWidget(NDXCB);
    bottom->addWidget(caption, 1);
    for (QPushButton *button : {OpenBtn, ReloadBtn, DetailBtn, AboutBtn, OptionBtn, CloseBtn})
        bottom->addWidget(button);
    auto *whole = new QVBoxLayout(FileDropTarget);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(Splitter1);

    connect(FileDropTarget, &TFileDropTarget::OnDropFiles, this, &TMainForm::FileDropTargetDropFiles);
    connect(OpenBtn, &QPushButton::clicked, this, &TMainForm::OpenBtnClick);
    connect(ReloadBtn, &QPushButton::clicked, this, &TMainForm::ReloadBtnClick);
    connect(DetailBtn, &QPushButton::clicked, this, &TMainForm::DetailBtnClick);
    connect(AboutBtn, &QPushButton::clicked, this, &TMainForm::AboutBtnClick);
    connect(OptionBtn, &QPushButton::clicked, this, &TMainForm::OptionBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &TMainForm::CloseBtnClick);
    // An index is taken when picked from the list, or when typed and then
    // confirmed, never at each keystroke.
    connect(NDXCB, &QComboBox::activated, this, &TMainForm::NDXCBChange);
    connect(NDXCB->lineEdit(), &QLineEdit::editingFinished, this, &TMainForm::NDXCBEditingFinished);

    AboutForm = new TAboutForm(this);
    LoadingForm = new TLoadingForm(this);
    // Created before DetailForm, which takes the pointer in its constructor.
    ShowMemoForm = new TShowMemoForm(this);
    DetailForm = new TDetailForm(ShowMemoForm, this);
    OptionForm = new TOptionForm(this);

    // Needs Panel1 and its layout, and gives the window an empty list until a database is loaded.
    CreateRecordList();
    resize(720, 480);
    Splitter1->setSizes({height() - kPanel2Height, kPanel2Height});
}

// Takes effect at the next load; rows already listed stay as they are.
void TMainForm::SetShowNull(bool showNull)
{
    ShowNull = showNull;
}

// Replaces the whole view instead of refilling it, so column widths, selection and scroll position
// start afresh. The first call deletes a null pointer, which does nothing. Pointers to the old
// view must not be kept across this call.
void TMainForm::CreateRecordList()
{
    delete RecordList;
    RecordList = new QTreeView(Panel1);
    RecordList->setObjectName("RecordList");
    RecordList->setRootIsDecorated(false);
    RecordList->setItemsExpandable(false);
    RecordList->setUniformRowHeights(true);
    RecordList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RecordList->setSelectionBehavior(QAbstractItemView::SelectRows);
    RecordList->setSelectionMode(QAbstractItemView::SingleSelection);
    RecordList->setMouseTracking(true);
    RecordList->viewport()->setCursor(Qt::PointingHandCursor);
    // Owned by the view, so it goes when the next load deletes it.
    RecordList->setItemDelegate(new GridLineDelegate(RecordList));
    // Keeps the last column at the width that LoadDatabase sets.
    RecordList->header()->setStretchLastSection(false);
    RecordList->header()->setSectionsMovable(false);
    RecordList->setModel(NewRecordListModel({{QStringLiteral("Nth")}, {0}, ReportRowData(1)}, RecordList));
    Panel1->layout()->addWidget(RecordList);
}

// Runs on the window's own thread and returns when the list is complete. DMInitial is matched by
// DMTerminate on both ways out after it, and the handle is closed before DMTerminate.
void TMainForm::LoadDatabase()
{
    if (DMPathname.isEmpty())
        return;
    const bool indexed = !NDXPathname.isEmpty();
    DMInitial();
    DMCS *pDMCS = OpenDatabase(DMPathname, NDXPathname);
    if (!pDMCS) {
        DMTerminate();
        ShowError(this, QStringLiteral("Error when open ") + DMPathname);
        return;
    }
    const WORD wRecords = DMGetRecordCount(pDMCS);
    // Only now, with the database open, is the old list given up; a failed open returns above and
    // leaves it in place.
    CreateRecordList();
    RecordList->setEnabled(false);
    RecordList->hide();

    LoadingForm->ProgressBar->setRange(0, wRecords);
    LoadingForm->ProgressBar->setValue(0);
    LoadingForm->show();
    // Lets the box come up before the load keeps the thread busy; no input
    // is taken meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QProgressBar *progress = LoadingForm->ProgressBar;
    // Each callback moves the bar one step towards wRecords. The font comes from the new view, so
    // the widths are measured for the text it will show.
    RecordTable table = ReadRecordTable(pDMCS, indexed, ShowNull, RecordList->fontMetrics(),
                                        [progress] { progress->setValue(progress->value() + 1); });
    // Copied first, because the next line moves the table into the model.
    const std::vector<int> widths = table.widths;
    RecordList->setModel(NewRecordListModel(std::move(table), RecordList));
    // Column 0 is left at its default width.
    for (size_t column = 1; column < widths.size(); ++column)
        RecordList->setColumnWidth(int(column), widths[column]);

    DMDBClose(pDMCS);
    DMTerminate();
    setWindowTitle(DMPathname);
    RecordList->setEnabled(true);
    RecordList->show();
    // An indexed load skips this: the names were gathered when the same database was loaded in
    // storage order, since ChooseDatabase clears the index.
    if (!indexed)
        ListIndexFiles();
    LoadingForm->close();
}

void TMainForm::ListIndexFiles()
{
    // Filling the list would put its first name in the box: the box keeps
    // the text it had.
    const QString text = NDXCB->currentText();
    // None of these changes starts a load, because activated is sent only for the user's own
    // choice and text set by code doesn't count as modified.
    NDXCB->clear();
    for (const QString &name : IndexFileNames(FilePath))
        if (IsIndexOfDatabase(DMPathname, DMFileName, FilePath + name))
            NDXCB->addItem(name);
    // Deselecting also empties the text, so the saved text is put back after it.
    NDXCB->setCurrentIndex(-1);
    NDXCB->setEditText(text);
}

// Only sets the state; the caller loads. "/data/base.dm" gives the folder "/data/" and the name
// "base.dm". The index path must go, as it belongs to the previous database.
void TMainForm::ChooseDatabase(const QString &path)
{
    DMPathname = path;
    SplitPath(DMPathname, FilePath, DMFileName);
    NDXPathname.clear();
    NDXCB->clear();
    NDXCB->clearEditText();
}

void TMainForm::OpenBtnClick()
{
    const QString chosen = AskOpenFileName(this, QStringLiteral("Open"),
                                           QStringLiteral("DM files(*.dm *.DM);;All files(*)"), FilePath);
    // Cancelling loads the current database again with its index; with none chosen yet,
    // LoadDatabase returns at once.
    if (chosen.isEmpty()) {
        LoadDatabase();
        return;
    }
    if (chosen == DMPathname)
        return;
    ChooseDatabase(chosen);
    LoadDatabase();
}

void TMainForm::FileDropTargetDropFiles(QObject *, const QStringList &FileList, int, int)
{
    if (FileList.isEmpty())
        return;
    // Only the first file of a drop counts. Its ending must be all capitals or all small letters:
    // "a.dm" passes, "a.Dm" is ignored.
    const QString &name = FileList.front();
    if (name.size() < 4 || !(name.endsWith(QLatin1String(".DM")) || name.endsWith(QLatin1String(".dm"))))
        return;
    ChooseDatabase(name);
    // Relies on ChooseDatabase having just set FilePath to the dropped file's folder.
    QDir::setCurrent(FilePath);
    LoadDatabase();
}

void TMainForm::NDXCBChange()
{
    // Cleared before the load: an error box takes the focus from the line edit, which can send
    // editingFinished again, and a text still marked as modified would then be loaded a second
    // time.
    NDXCB->lineEdit()->setModified(false);
    // The box holds bare file names, so the folder is put in front.
    NDXPathname = FilePath + NDXCB->currentText();
    LoadDatabase();
}

void TMainForm::NDXCBEditingFinished()
{
    // editingFinished also comes when the focus merely leaves the box; only text the user has
    // typed since the last load should start another.
    if (NDXCB->lineEdit()->isModified())
        NDXCBChange();
}

void TMainForm::ReloadBtnClick()
{
    LoadDatabase();
}

// Reads the fields without the index, which has no bearing on them, and closes the database before
// the modal window opens.
void TMainForm::DetailBtnClick()
{
    if (DMPathname.isEmpty())
        return;
    DMCS *pDMCS = OpenDatabase(DMPathname);
    if (!pDMCS) {
        ShowError(this, QStringLiteral("Error when open ") + DMPathname);
        return;
    }
    // Set before exec, because the exports in that window open the database by this path.
    DetailForm->SetPathname(DMPathname);
    DetailForm->ListFields(ReadFieldTable(pDMCS));
    DMDBClose(pDMCS);
    DetailForm->exec();
}

void TMainForm::AboutBtnClick()
{
    AboutForm->exec();
}

void TMainForm::OptionBtnClick()
{
    OptionForm->exec();
}

void TMainForm::CloseBtnClick()
{
    close();
}
