/*
 * Builds the Detail window and runs its two exports. The caller sets the path with SetPathname and
 * fills the rows with ListFields before showing the window; closing it empties the list again, so
 * one window serves database after database. The exports don't use the rows on screen: they open
 * DMPathname again and work from what the file holds then. Field data goes through FieldInfo
 * values, so the engine's handle is closed before a further window opens.
 */
#include "dmtool/viewer/DetailForm.h"

#include "dmtool/viewer/DatabaseFiles.h"
#include "dmtool/viewer/ErrorBox.h"
#include "dmtool/viewer/GridLines.h"
#include "dmtool/viewer/ShowMemoForm.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// showMemoForm is only borrowed: the caller must keep it alive as long as this window, because the
// C Structure export shows its text there.
TDetailForm::TDetailForm(TShowMemoForm *showMemoForm, QWidget *parent)
    : QDialog(parent), m_showMemoForm(showMemoForm)
{
    setWindowTitle(QStringLiteral("Detail"));
    ListView = new QTreeWidget(this);
    ListView->setObjectName("ListView");
    ListView->setHeaderLabels({QStringLiteral("Field"), QStringLiteral("Name"), QStringLiteral("Type"),
                               QStringLiteral("Length")});
    ListView->setRootIsDecorated(false);
    ListView->setUniformRowHeights(true);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setFrameShape(QFrame::NoFrame);
    ListView->setItemDelegate(new GridLineDelegate(ListView));
    ListView->header()->setSectionsClickable(false);
    ListView->header()->setSectionsMovable(false);
    // The first three widths make 390 of the window's 470, which leaves 80 for the last column,
    // less a scroll bar when there is one.
    ListView->setColumnWidth(0, 40);
    ListView->setColumnWidth(1, 150);
    ListView->setColumnWidth(2, 200);
    // The last column takes what the window leaves, no more: no sideways
    // scrolling at the window's own width.
    ListView->setColumnWidth(3, 50);

    Panel2 = new QFrame(this);
    Panel2->setObjectName("Panel2");
    GroupBox1 = new QGroupBox(QStringLiteral("Export"), Panel2);
    GroupBox1->setObjectName("GroupBox1");
    ExportCStructureBtn = new QPushButton(QStringLiteral("C Structure"), GroupBox1);
    ExportCStructureBtn->setObjectName("ExportCStructureBtn");
    ExportDMIBtn = new QPushButton(QStringLiteral("DMI"), GroupBox1);
    ExportDMIBtn->setObjectName("ExportDMIBtn");
    GroupBox2 = new QGroupBox(QStringLiteral("Function"), Panel2);
    GroupBox2->setObjectName("GroupBox2");
    // Right to left puts the group's caption at its right end, mirroring the Export group.
    GroupBox2->setLayoutDirection(Qt::RightToLeft);
    CloseBtn = new QPushButton(QStringLiteral("Close"), GroupBox2);
    CloseBtn->setObjectName("CloseBtn");
    connect(ExportCStructureBtn, &QPushButton::clicked, this, &TDetailForm::ExportCStructureBtnClick);
    connect(ExportDMIBtn, &QPushButton::clicked, this, &TDetailForm::ExportDMIBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &TDetailForm::CloseBtnClick);
    // Tied to finished rather than to the Close button, so that leaving by Escape or the title bar
    // empties the list too.
    connect(this, &QDialog::finished, this, &TDetailForm::FormClose);

    auto *exports = new QHBoxLayout(GroupBox1);
    exports->addWidget(ExportCStructureBtn);
    exports->addWidget(ExportDMIBtn);
    auto *functions = new QHBoxLayout(GroupBox2);
    functions->addWidget(CloseBtn);
    auto *panel = new QHBoxLayout(Panel2);
    panel->addWidget(GroupBox1);
    panel->addStretch();
    panel->addWidget(GroupBox2);
    auto *form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addWidget(ListView, 1);
    form->addWidget(Panel2);
    resize(470, 400);
}

void TDetailForm::SetPathname(const QString &path)
{
    DMPathname = path;
}

// Appends to the rows already there; the list is empty at this point because FormClose cleared it
// when the window last closed.
void TDetailForm::ListFields(const std::vector<FieldInfo> &fields)
{
    QList<QTreeWidgetItem *> rows;
    // The number shown is the field's zero-based index, the same one the engine's field calls
    // take.
    for (size_t i = 0; i < fields.size(); ++i)
        rows << new QTreeWidgetItem(QStringList{QString::number(i),
                                                QString::fromStdString(Cp936ToUtf8Lossy(fields[i].name)),
                                                QString::fromLatin1(FieldTypeName(fields[i].type)),
                                                QString::number(fields[i].length)});
    ListView->addTopLevelItems(rows);
}

void TDetailForm::ExportCStructureBtnClick()
{
    DMCS *pDMCS = OpenDatabase(DMPathname);
    if (!pDMCS) {
        ShowError(this, QStringLiteral("Error when open ") + DMPathname);
        return;
    }
    // The fields are copied out, so the database can be closed before the text window holds up
    // this method.
    const std::vector<FieldInfo> fields = ReadFieldTable(pDMCS);
    DMDBClose(pDMCS);
    m_showMemoForm->Memo->setPlainText(CStructureLines(fields).join(QLatin1Char('\n')));
    m_showMemoForm->exec();
}

void TDetailForm::ExportDMIBtnClick()
{
    const QString target = AskSaveFileName(this, QStringLiteral("Save As"),
                                           QStringLiteral("DMI Files(*.dmi *.DMI);;All Files(*)"));
    // Asked before the database is opened: a cancelled dialog leaves nothing to close.
    if (target.isEmpty())
        return;
    DMCS *pDMCS = OpenDatabase(DMPathname);
    if (!pDMCS) {
        ShowError(this, QStringLiteral("Error when open ") + DMPathname);
        return;
    }
    // Only the count is needed from the engine; WriteDMIFile reads the bytes from the file itself.
    const WORD wFields = DMGetFieldCount(pDMCS);
    DMDBClose(pDMCS);
    // A failed read names the database, a failed create or write names the target; success is
    // silent.
    switch (WriteDMIFile(DMPathname, wFields, target)) {
    case DMIExport::Written:
        break;
    case DMIExport::ReadFailed:
        ShowError(this, QStringLiteral("Error when read ") + DMPathname);
        break;
    case DMIExport::CreateFailed:
        ShowError(this, QStringLiteral("Error when open ") + target);
        break;
    case DMIExport::WriteFailed:
        ShowError(this, QStringLiteral("Error when write ") + target);
        break;
    }
}

void TDetailForm::CloseBtnClick()
{
    // Ends in the finished signal, and so in FormClose.
    close();
}

void TDetailForm::FormClose()
{
    // Hidden while it is emptied, then shown again so that the list is visible the next time the
    // window opens.
    ListView->hide();
    ListView->clear();
    ListView->show();
}
