/*
 * Builds and runs the dialog that collects the files of a download and its speed. Each chosen path
 * goes through Refusal before it enters ListBox1, and that list box is the only store of the
 * choice: Files() reads it back. The speed is loaded from the setting on show, written to the
 * owner's flag on Start and saved to the setting on every close.
 */
#include "sync/DownloadList.h"

#include "platform/dialogs.h"
#include "sync/SyncWindow.h"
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
// Combo box indexes are compared with these constants and saved as the setting, so the build stops
// if their values move. The order of kSpeeds itself has to be kept by hand.
static_assert(BAUD_RATE_115200 == 0 && BAUD_RATE_57600 == 1);

// The dialog's words, by DownloadListVariant.
const struct DialogTexts {
    const char *caption, *list, *add, *start, *startHint, *cancel, *speed, *open;
    const char *warning, *unreadable, *empty, *blank, *notShort, *noFiles;
} kTexts[] = {
    {"Choose file to download", "Download List", "Add", "Start", "Press this button to start", "Cancel", "Speed",
     "Open", "Warning", "File can't be read: ", "File size can't be zero", "Space in file name is not allowed",
     "", "Please choose files to send."},
    {"选择要下载的文件", "下载列表", "添加", "开始", "按此按钮开始", "取消", "速度", "打开", "警告",
     "无法读取文件：", "文件大小不能为零", "文件名中不允许有空格", "文件名超过8.3格式：",
     "请选择要传送的文件。"},
};

const DialogTexts &Texts(DownloadListVariant variant)
{
    // The variant is the row number, so the rows of kTexts must stay in the order of the enum:
    // Desktop 0, Outlook 1.
    return kTexts[size_t(variant)];
}

QString Text(const char *text)
{
    return QString::fromUtf8(text);
}

const int kShortNameLength = 12;
const int kShortExtensionLength = 3;

} // namespace

// Only the last dot counts: "ab.cd.txt" fits, "report.html" has 11 characters but fails on its
// 4-letter extension. A name without a dot is held to the total length alone.
bool ShortNameFits(const QString &name)
{
    const qsizetype dot = name.lastIndexOf('.');
    return name.size() <= kShortNameLength && (dot < 0 || name.size() - dot - 1 <= kShortExtensionLength);
}

// The owner's flag is only ever written, never read: the speed shown at first comes from the
// setting, in FormShow.
TForm2::TForm2(uint16_t &speedFlag, QWidget *parent, DownloadListVariant variant)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_speedFlag(speedFlag), m_variant(variant)
{
    const DialogTexts &texts = Texts(variant);
    setObjectName("Form2");
    setWindowTitle(Text(texts.caption));
    Label1 = Named(new QLabel(Text(texts.list), this), "Label1");
    ListBox1 = Named(new QListWidget(this), "ListBox1");
    AddBtn = Named(new QPushButton(Text(texts.add), this), "AddBtn");
    Button1 = Named(new QPushButton(Text(texts.start), this), "Button1");
    Button1->setToolTip(Text(texts.startHint));
    // Stays off until AddBtnClick has listed a file.
    Button1->setEnabled(false);
    Button2 = Named(new QPushButton(Text(texts.cancel), this), "Button2");
    Label2 = Named(new QLabel(Text(texts.speed), this), "Label2");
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
    // The item text is the full path itself, so anything that shortens or decorates it for display
    // would break the download.
    for (int i = 0; i < ListBox1->count(); ++i)
        files << ListBox1->item(i)->text();
    return files;
}

void TForm2::showEvent(QShowEvent *event)
{
    // Runs before the base class shows the window, so the stored speed is already selected when it
    // appears.
    FormShow();
    QDialog::showEvent(event);
}

void TForm2::FormShow()
{
    ComboBox1->setCurrentIndex(BAUD_RATE_115200);
    ComboBox1->setCurrentIndex(ReadBaudRateSetting());
}

// The first reason found wins: an empty file called "a b.txt" is refused for its size, not for the
// blank.
QString TForm2::Refusal(const QString &path) const
{
    const DialogTexts &texts = Texts(m_variant);
    const QString name = QFileInfo(path).fileName();
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path.toStdString(), error);
    if (error)
        return Text(texts.unreadable) + name;
    if (size == 0)
        return Text(texts.empty);
    if (name.contains(' '))
        return Text(texts.blank);
    if (m_variant == DownloadListVariant::Outlook && !ShortNameFits(name))
        return Text(texts.notShort) + name;
    YmodemHeader header;
    // The header is built only to learn whether name and size fit, then thrown away; DownloadBatch
    // builds the one that is sent from the bytes it reads at that time.
    HeaderFit fit = BuildYmodemHeader(name.toStdString(), size, header);
    return QString::fromStdString(HeaderRefusal(fit, name.toStdString()));
}

void TForm2::AddBtnClick()
{
    const DialogTexts &texts = Texts(m_variant);
    const QStringList chosen = AskOpenFileNames(this, Text(texts.open), {}, QDir::homePath());
    for (const QString &path : chosen) {
        const QString refusal = Refusal(path);
        if (!refusal.isEmpty()) {
            ShowMessageBox(this, refusal, Text(texts.warning), MessageButtons::Ok, MessageIcon::Warning);
            // One refused file does not end the round; the rest of the selection is still tried.
            continue;
        }
        // Compares the path text exactly, so paths that differ only in case count as two files.
        if (ListBox1->findItems(path, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
            ListBox1->addItem(path);
        // Also runs for a file that was already listed, but not for a refused one. In this variant
        // the flag therefore keeps its new value even if the dialog is then cancelled.
        if (m_variant == DownloadListVariant::Outlook)
            SetSpeedFlag();
    }
    // Goes by the whole list, so a round with nothing but refusals leaves earlier files ready to
    // start.
    Button1->setEnabled(ListBox1->count() > 0);
}

void TForm2::Button1Click()
{
    if (ListBox1->count() == 0) {
        const DialogTexts &texts = Texts(m_variant);
        ShowMessageBox(this, Text(texts.noFiles), Text(texts.warning), MessageButtons::Ok, MessageIcon::Warning);
        return;
    }
    // Must come before accept(), after which the owner's exec() returns and the flag is used.
    SetSpeedFlag();
    accept();
}

void TForm2::SetSpeedFlag()
{
    // The flag runs opposite to the index: 115200 is index 0 but flag 1, and any other index, also
    // -1 for no selection, gives 0.
    m_speedFlag = ComboBox1->currentIndex() == BAUD_RATE_115200 ? 1 : 0;
}

void TForm2::FormClose()
{
    WriteBaudRateSetting(ComboBox1->currentIndex());
}
