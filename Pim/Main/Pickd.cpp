// The module picker of backup and restore.
#include "Pim/Main/Pickd.h"

#include "Pim/Main/Backup.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const char kRestoreTitle[] = "请选择要恢复的应用程序";
const char kBackupTitle[] = "请选择要备份的应用程序";
// Both explanations take the user first and the place second, so one list of values in FormShow
// serves either.
const char kRestoreExplanation[] = "%s 使用者的所有资料将被自 %s 恢复的资料所取代，请确认是否要执行该恢复功能？";
const char kBackupExplanation[] = "%s 使用者的所有资料将备份至目录 %s";
const char kConfirm[] = "确认";
const char kOK[] = "确定";
const char kCancel[] = "取消";
const char kNoneChosen[] = "请选择至少一个应用程序";

} // namespace

// Searching resumes after the mark in format, so inserted text is never scanned. With "%s to %s"
// and the values "A%s" and "D", the marks are found at 0 and 6 and the result is "A%s to D".
QString FillFormat(const QString &format, std::initializer_list<QString> values)
{
    const QString mark = QStringLiteral("%s");
    QString filled;
    auto value = values.begin();
    qsizetype from = 0;
    for (qsizetype at = format.indexOf(mark); at >= 0 && value != values.end(); at = format.indexOf(mark, from)) {
        filled += format.mid(from, at - from) + *value++;
        from = at + mark.size();
    }
    return filled + format.mid(from);
}

// Builds the controls without their texts: those depend on RestoreMode, UserName and BackupPath,
// which the caller sets after construction, so FormShow fills them in.
TPickForm::TPickForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("PickForm");
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");
    // Left column the first three modules, right column the last three.
    auto *grid = new QGridLayout(GroupBox1);
    // BACKUP_MODULE_COUNT must be 6, the size of m_boxes. Bit 4, for example, becomes CheckBox5 in
    // row 1 of column 1.
    for (int bit = 0; bit < BACKUP_MODULE_COUNT; ++bit) {
        auto *box = new QCheckBox(GroupBox1);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(bit + 1));
        grid->addWidget(box, bit % 3, bit / 3);
        m_boxes[bit] = box;
    }
    CheckBox1 = m_boxes[0];
    CheckBox2 = m_boxes[1];
    CheckBox3 = m_boxes[2];
    CheckBox4 = m_boxes[3];
    CheckBox5 = m_boxes[4];
    CheckBox6 = m_boxes[5];

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName("GroupBox2");
    Label1 = new QLabel(GroupBox2);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    // Plain text keeps a user name or path that looks like markup from being rendered as such.
    Label1->setTextFormat(Qt::PlainText);
    (new QVBoxLayout(GroupBox2))->addWidget(Label1);

    auto *separator = new QFrame(this);
    separator->setObjectName("Panel1");
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    Button1 = new QPushButton(this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton(this);
    Button2->setObjectName("Button2");
    connect(Button1, &QPushButton::clicked, this, &TPickForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TPickForm::Button2Click);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *form = new QVBoxLayout(this);
    form->addWidget(GroupBox1);
    form->addWidget(GroupBox2);
    form->addWidget(separator);
    form->addLayout(buttons);
    setMinimumWidth(360);
}

// Spontaneous show events come from the window system, as when a minimised window is restored;
// running FormShow for those would clear the ticks already made.
void TPickForm::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TPickForm::FormShow()
{
    const QString title = QString::fromUtf8(RestoreMode ? kRestoreTitle : kBackupTitle);
    setWindowTitle(title);
    GroupBox1->setTitle(title);
    // UserName is code page 936 and is converted for display, while BackupPath is already a
    // QString.
    Label1->setText(FillFormat(QString::fromUtf8(RestoreMode ? kRestoreExplanation : kBackupExplanation),
                               {QString::fromStdString(Cp936ToUtf8Lossy(UserName)), BackupPath}));
    GroupBox2->setTitle(QString::fromUtf8(kConfirm));
    Button1->setText(QString::fromUtf8(kOK));
    Button2->setText(QString::fromUtf8(kCancel));
    for (int bit = 0; bit < BACKUP_MODULE_COUNT; ++bit) {
        m_boxes[bit]->setText(QString::fromUtf8(BackupModuleOfBit(bit).pickCaption));
        m_boxes[bit]->setChecked(false);
    }
}

void TPickForm::Button1Click()
{
    // Starts from 0 so that no bit of an earlier attempt remains. Ticking CheckBox1 and CheckBox3
    // gives 1 | 4 = 5.
    ModuleMask = 0;
    for (int bit = 0; bit < BACKUP_MODULE_COUNT; ++bit)
        if (m_boxes[bit]->isChecked())
            ModuleMask |= 1u << bit;
    // The picker is accepted only with a nonzero mask, so a caller can take 0 to mean cancelled.
    if (ModuleMask != 0) {
        accept();
        return;
    }
    ShowMessageBox(this, QString::fromUtf8(kNoneChosen), QString::fromUtf8(kConfirm), MessageButtons::Ok,
                   MessageIcon::Information);
}

void TPickForm::Button2Click()
{
    ModuleMask = 0;
    // The base version is named on purpose: a plain reject() would run the override below, which
    // calls this method again without end.
    QDialog::reject();
}

// Goes through Button2Click so that ModuleMask is cleared however the picker is cancelled.
void TPickForm::reject()
{
    Button2Click();
}
