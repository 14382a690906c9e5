// The Ferrox window.
#include "dmtool/dbf/MainForm.h"

#include "dmtool/dbf/DMToDBF.h"
#include "platform/dialogs.h"

#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <sys/stat.h>

namespace {

// Collects two paths, runs the conversion on the GUI thread and reports its result. Picking a
// database also fills in a proposed table name; both paths stay editable and are read only when a
// transfer starts. Progress comes back through a callback that is stored globally, so it is set
// and cleared around each run. An existing target is discovered by the failed creation, and only
// then is the user asked about replacing it.
const QString kOpenCaption = QStringLiteral("Open");
// Both letter cases: names made on the old platform are often upper case.
const QString kDMFilter = QStringLiteral("DM files (*.dm *.DM);;All files (*)");
const QString kDBFFilter = QStringLiteral("DBF files (*.dbf *.DBF);;All files (*)");

// The form is the parent and so deletes the button; the object name makes it reachable through
// findChild or a style sheet.
QPushButton *Button(QWidget *form, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, form);
    button->setObjectName(name);
    return button;
}

QLabel *Label(QWidget *form, const char *name, const QString &text)
{
    auto *label = new QLabel(text, form);
    label->setObjectName(name);
    return label;
}

QLineEdit *Edit(QWidget *form, const char *name)
{
    auto *edit = new QLineEdit(form);
    edit->setObjectName(name);
    edit->setMinimumWidth(400);
    return edit;
}

// Anything at the path, a dangling link too, makes the exclusive creation fail.
bool PathTaken(const QByteArray &path)
{
    struct stat st;
    // A failed lstat counts as free, so a creation that failed for another reason, such as a
    // missing folder, ends in the error box and not in the replace question.
    return lstat(path.constData(), &st) == 0;
}

} // namespace

// With CustomizeWindowHint only the hints listed here apply, which leaves out a maximize button.
TMainForm::TMainForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName("MainForm");
    setWindowTitle(QStringLiteral("Ferrox"));
    Label1 = Label(this, "Label1", QStringLiteral("DM file:"));
    DMEdit = Edit(this, "DMEdit");
    DMOpenBtn = Button(this, "DMOpenBtn", QStringLiteral("open"));
    Label2 = Label(this, "Label2", QStringLiteral("DBF file:"));
    DBFEdit = Edit(this, "DBFEdit");
    DBFOpenBtn = Button(this, "DBFOpenBtn", QStringLiteral("open"));
    Label1->setBuddy(DMEdit);
    Label2->setBuddy(DBFEdit);
    RecordProgressBar = new QProgressBar(this);
    RecordProgressBar->setObjectName("RecordProgressBar");
    // A provisional range; the first progress call sets the maximum to the record count.
    RecordProgressBar->setRange(0, 100);
    RecordProgressBar->setValue(0);
    TransferBtn = Button(this, "TransferBtn", QStringLiteral("Transfer"));
    AboutBtn = Button(this, "AboutBtn", QStringLiteral("About"));
    CloseBtn = Button(this, "CloseBtn", QStringLiteral("Close"));

    connect(DMOpenBtn, &QPushButton::clicked, this, &TMainForm::DMOpenBtnClick);
    connect(DBFOpenBtn, &QPushButton::clicked, this, &TMainForm::DBFOpenBtnClick);
    connect(TransferBtn, &QPushButton::clicked, this, &TMainForm::TransferBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &TMainForm::CloseBtnClick);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(DMEdit, 0, 1);
    grid->addWidget(DMOpenBtn, 0, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(DBFEdit, 1, 1);
    grid->addWidget(DBFOpenBtn, 1, 2);
    grid->addWidget(RecordProgressBar, 2, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(TransferBtn);
    buttons->addWidget(AboutBtn);
    buttons->addWidget(CloseBtn);
    grid->addLayout(buttons, 3, 0, 1, 3);

    // The size must be settled before centring, because rect() is used below while the window is
    // still hidden.
    adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TMainForm::DMOpenBtnClick()
{
    QString path = AskOpenFileName(this, kOpenCaption, kDMFilter);
    if (path.isEmpty())
        return;
    DMEdit->setText(path);
    // The proposal works on the encoded bytes: "/data/STOCK.DM" gives "/data/STOCK.DBF",
    // "/data/stock.dm" gives "/data/stock.dbf". It replaces whatever the table edit held.
    std::string proposed = helper_GetDBFNameWithPath(QFile::encodeName(path).toStdString());
    DBFEdit->setText(QFile::decodeName(QByteArray::fromStdString(proposed)));
}

void TMainForm::DBFOpenBtnClick()
{
    QString path = AskOpenFileName(this, kOpenCaption, kDBFFilter);
    if (!path.isEmpty())
        DBFEdit->setText(path);
}

int TMainForm::Convert(const QByteArray &dmFile, const QByteArray &dbfFile)
{
    SetTransferCallback([this](long current, long total) { TransferProgress(current, total); });
    // The counts are not used here, but a null pointer would make the conversion return
    // CONVERT_BAD_NAME.
    uint16_t counts[2] = {};
    int result = ConvertDMToDBF(dmFile.constData(), dbfFile.constData(), counts);
    // The stored callback must not outlive the form.
    SetTransferCallback({});
    return result;
}

void TMainForm::TransferBtnClick()
{
    // Both names are taken once, so a retry after the question uses the same paths.
    const QByteArray dmFile = QFile::encodeName(DMEdit->text());
    const QByteArray dbfFile = QFile::encodeName(DBFEdit->text());
    int result = Convert(dmFile, dbfFile);
    // This code comes only after the database was opened and its fields were read, so an
    // unreadable source never leads to deleting an existing table.
    if (result == CONVERT_NOT_CREATED && PathTaken(dbfFile)) {
        if (ShowMessageBox(this, QStringLiteral("Existed! replace?"), QStringLiteral("File existed"),
                           MessageButtons::YesNo) != MessageAnswer::Yes)
            return;
        if (DeleteTargetFile(dbfFile.constData()) == CONVERT_NOT_DELETED) {
            ShowMessageBox(this, QStringLiteral("File could still open!!!"), QStringLiteral("Error"),
                           MessageButtons::Ok, MessageIcon::Warning);
            return;
        }
        // A second failure is not asked about again; its code goes to the error box.
        result = Convert(dmFile, dbfFile);
    }
    if (result == CONVERT_OK) {
        ShowMessageBox(this, QStringLiteral("Transfer OK"), QStringLiteral("Transfer OK"));
        RecordProgressBar->setValue(0);
    } else {
        ShowMessageBox(this, QStringLiteral("Tranfer error\n Error Code = %1").arg(result),
                       QStringLiteral("Transfer Error"), MessageButtons::Ok, MessageIcon::Warning);
    }
}

void TMainForm::TransferProgress(long current, long total)
{
    // The maximum goes first because QProgressBar ignores a value outside its range. With 250
    // records the calls run from 0 to 249, so the bar stops one short of full.
    RecordProgressBar->setMaximum(int(total));
    RecordProgressBar->setValue(int(current));
}

void TMainForm::CloseBtnClick()
{
    close();
}
