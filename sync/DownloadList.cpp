#include "sync/DownloadList.h"

#include "platform/dialogs.h"
#include "sync/TidewellSettings.h"
#include "sync/YmodemHeader.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <system_error>

namespace {

// The speeds in the order BaudRate counts them.
const char *const kSpeeds[] = {"115200", "57600"};
static_assert(BAUD_RATE_115200 == 0 && BAUD_RATE_57600 == 1);

const QString kWarning = QStringLiteral("Warning");

template <class Widget>
Widget *Named(Widget *widget, const char *name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

TForm2::TForm2(uint16_t &speedFlag, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_speedFlag(speedFlag)
{
    setObjectName("Form2");
    setWindowTitle(QStringLiteral("Choose file to download"));
    Label1 = Named(new QLabel(QStringLiteral("Download List"), this), "Label1");
    ListBox1 = Named(new QListWidget(this), "ListBox1");
    AddBtn = Named(new QPushButton(QStringLiteral("Add"), this), "AddBtn");
    Button1 = Named(new QPushButton(QStringLiteral("Start"), this), "Button1");
    Button1->setToolTip(QStringLiteral("Press this button to start"));
    Button1->setEnabled(false);
    Button2 = Named(new QPushButton(QStringLiteral("Cancel"), this), "Button2");
    Label2 = Named(new QLabel(QStringLiteral("Speed"), this), "Label2");
    ComboBox1 = Named(new QComboBox(this), "ComboBox1");
    for (const char *speed : kSpeeds)
        ComboBox1->addItem(speed);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(ListBox1, 1, 0, 4, 1);
    grid->addWidget(AddBtn, 1, 1);
    grid->addWidget(Button1, 2, 1);
    grid->addWidget(Button2, 3, 1);
    grid->setRowStretch(4, 1);
    grid->addWidget(Label2, 5, 0, Qt::AlignRight);
    grid->addWidget(ComboBox1, 5, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    ListBox1->setMinimumSize(320, 160);

    connect(AddBtn, &QPushButton::clicked, this, &TForm2::AddBtnClick);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Every way out (Start, Cancel, Escape, the close button) stores the speed.
    connect(this, &QDialog::finished, this, &TForm2::FormClose);
}

QStringList TForm2::Files() const
{
    QStringList files;
    for (int i = 0; i < ListBox1->count(); ++i)
        files << ListBox1->item(i)->text();
    return files;
}

void TForm2::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TForm2::FormShow()
{
    ComboBox1->setCurrentIndex(BAUD_RATE_115200);
    ComboBox1->setCurrentIndex(ReadBaudRateSetting());
}

QString TForm2::Refusal(const QString &path) const
{
    const QString name = QFileInfo(path).fileName();
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path.toStdString(), error);
    if (error)
        return QStringLiteral("File can't be read: ") + name;
    if (size == 0)
        return QStringLiteral("File size can't be zero");
    if (name.contains(' '))
        return QStringLiteral("Space in file name is not allowed");
    YmodemHeader header;
    HeaderFit fit = BuildYmodemHeader(name.toStdString(), size, header);
    return QString::fromStdString(HeaderRefusal(fit, name.toStdString()));
}

void TForm2::AddBtnClick()
{
    const QStringList chosen = AskOpenFileNames(this, QStringLiteral("Open"), {}, QDir::homePath());
    for (const QString &path : chosen) {
        const QString refusal = Refusal(path);
        if (!refusal.isEmpty()) {
            ShowMessageBox(this, refusal, kWarning, MessageButtons::Ok, MessageIcon::Warning);
            continue;
        }
        if (ListBox1->findItems(path, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
            ListBox1->addItem(path);
    }
    Button1->setEnabled(ListBox1->count() > 0);
}

void TForm2::Button1Click()
{
    if (ListBox1->count() == 0) {
        ShowMessageBox(this, QStringLiteral("Please choose files to send."), kWarning, MessageButtons::Ok,
                       MessageIcon::Warning);
        return;
    }
    m_speedFlag = ComboBox1->currentIndex() == BAUD_RATE_115200 ? 1 : 0;
    accept();
}

void TForm2::FormClose()
{
    WriteBaudRateSetting(ComboBox1->currentIndex());
}
