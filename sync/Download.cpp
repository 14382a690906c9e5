// The application download of the Tidewell window: the download list, then
// a YMODEM batch over the serial library's XMODEM object. Each file goes out
// on the handheld's 'C' as the header block the window built and the file's
// bytes; XMODEM_MSG_FILE_DONE arms the next header, and after the last file
// the empty header ends the batch (the library then closes its port).
#include "sync/MainForm.h"

#include "platform/dialogs.h"
#include "platform/handover.h"
#include "platform/readfile.h"
#include "sync/DownloadList.h"
#include "sync/SerrinBinding.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QComboBox>

#include <filesystem>
#include <system_error>

namespace {

// The codes of XmodemMsgProc on their way to the window.
Handover<int32_t> g_xmodemCodes;

// A name in NextDownloadFile's list that stands for the end of the batch.
const QString kEndOfBatch = QStringLiteral("0");

// Progress bars count kilobytes; anything smaller is one step.
int ProgressMaximum(uint64_t bytes)
{
    return bytes >= 1000 ? int(bytes / 1000) : 1;
}

} // namespace

void TForm1::AttachXmodemCodes()
{
    g_xmodemCodes.Attach(this, [this](int32_t &code) { OnXmodemMsg(code); });
}

void TForm1::DetachXmodemCodes()
{
    g_xmodemCodes.Detach(this);
}

void TForm1::XmodemMsgProc(int32_t msg, const uint8_t *, int32_t)
{
    g_xmodemCodes.Post(msg);
}

void TForm1::DownloadAP1Click()
{
    m_downloadList.clear();
    if (!m_serrin) {
        std::string error;
        m_serrin = SerrinBinding::Bind(error);
        if (!m_serrin)
            qWarning("Tidewell: %s", error.c_str());
    }
    if (!m_serrin || !m_serrin->CanDownload()) {
        ShowMessageBox(this, QStringLiteral("Can't find Important DLL!!"), QStringLiteral("Confirm"),
                       MessageButtons::Ok, MessageIcon::Question);
        return;
    }
    if (PortOpen())
        ClosePort();
    m_linkState = YMODEM_WAIT_FIRST_CRC;

    TForm2 dialog(m_highSpeed, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_downloadList = dialog.Files();
    uint64_t total = 0;
    for (const QString &path : m_downloadList) {
        std::error_code error;
        uintmax_t size = std::filesystem::file_size(path.toStdString(), error);
        if (!error)
            total += size;
    }
    DownloadAP1->setEnabled(false);
    Exit1->setEnabled(false);
    Button1->setText(QStringLiteral("Cancel"));
    ProgressBar1->setRange(0, ProgressMaximum(total));
    ProgressBar1->setValue(0);
    m_nextIndex = 0;
    SetStatus(QStringLiteral("Ready..."));
    m_fileCount = uint16_t(m_downloadList.size());
    for (const QString &path : m_downloadList)
        Trace(path);
    ComboBox1->setEnabled(false);

    m_downloading = true;
    if (!m_serrin->SerrinInit(uint16_t(ComboBox1->currentIndex()), m_highSpeed == 1 ? 1 : 0)) {
        ShowCantOpenPort();
        RestoreDownloadControls();
        m_serrin->SerrinTerminate();
        SetStatus(QString());
        return;
    }
    if (!NextDownloadFile())
        return;
    ArmNextHeader();
    Button2->setEnabled(false);
    Button7->setEnabled(false);
}

bool TForm1::NextDownloadFile()
{
    return prepareHeader(m_nextIndex == m_fileCount ? kEndOfBatch : m_downloadList[m_nextIndex]);
}

bool TForm1::prepareHeader(const QString &path)
{
    Trace(QStringLiteral("prepareHeader"));
    if (path == kEndOfBatch) {
        Trace(QStringLiteral("YMODEM_NULL"));
        RestoreDownloadControls();
        ReleaseFileBuffer();
        m_linkState = 0;
        m_block0 = EndOfBatchHeader();
        return true;
    }
    // The size announced is that of the bytes read now, whatever the list
    // saw when the file was added.
    const QString name = QFileInfo(path).fileName();
    std::vector<uint8_t> bytes;
    QString refusal;
    if (ReadWholeFile(path.toStdString(), bytes) != FileStart::Read || bytes.empty())
        refusal = QStringLiteral("Can't read ") + path;
    else
        refusal = QString::fromStdString(HeaderRefusal(BuildYmodemHeader(name.toStdString(), bytes.size(), m_block0),
                                                       name.toStdString()));
    if (!refusal.isEmpty()) {
        StopDownload();
        SetStatus(QString());
        ShowMessageBox(this, refusal, QStringLiteral("Error"), MessageButtons::Ok, MessageIcon::Error);
        return false;
    }
    ++m_nextIndex;
    m_fileBytes = std::move(bytes);
    Label3->setText(QStringLiteral("Sending ") + name);
    ProgressBar2->setRange(0, ProgressMaximum(m_fileBytes.size()));
    ProgressBar2->setValue(0);
    return true;
}

void TForm1::ArmNextHeader()
{
    // Refused only when the library's object has ended meanwhile.
    if (!m_serrin->MonitorChar('C', m_block0.data(), m_fileBytes.data(), int32_t(m_fileBytes.size()),
                               XmodemMsgProc))
        StopDownload();
}

void TForm1::OnXmodemMsg(int32_t code)
{
    switch (code) {
    case XMODEM_MSG_BEGIN:
        Trace(QStringLiteral("XMODEM_MSG_BEGIN"));
        ProgressBar2->setValue(0);
        if (m_downloading)
            ShowDownloadPanel(true);
        break;
    case XMODEM_MSG_FAIL:
        Trace(QStringLiteral("XMODEM_MSG_FAIL"));
        SetStatus(QStringLiteral("XMODEM_MSG_FAIL"));
        ReleaseFileBuffer();
        break;
    case XMODEM_MSG_CANCEL:
    case XMODEM_MSG_REMOTE_CANCEL:
        Trace(QStringLiteral("XMODEM_MSG_CANCEL"));
        StoreDeferredAction(CANCEL_DOWNLOAD);
        SetStatus(QStringLiteral("Download has canceled."));
        ReleaseFileBuffer();
        break;
    case XMODEM_MSG_DATA:
        Trace(QStringLiteral("XMODEM_MSG_DATA"));
        Trace(QStringLiteral("XMODEM_MSG_DATA"));
        StepProgress(ProgressBar1);
        StepProgress(ProgressBar2);
        break;
    case XMODEM_MSG_TIMEOUT:
        Trace(QStringLiteral("XMODEM_MSG_TIMEOUT"));
        StopDownload();
        ReleaseFileBuffer();
        SetStatus(QStringLiteral("Download Files Timeout.."));
        break;
    case XMODEM_MSG_RETRYOVER:
        Trace(QStringLiteral("XMODEM_MSG_RETRYOVER"));
        StopDownload();
        SetStatus(QStringLiteral("Retry Over..."));
        ReleaseFileBuffer();
        SetStatus(QStringLiteral("Download Files Timeout.."));
        break;
    case XMODEM_MSG_USER_CANCEL:
        Trace(QStringLiteral("XMODEM_MSG_USER_CANCEL"));
        StoreDeferredAction(CANCEL_DOWNLOAD);
        ReleaseFileBuffer();
        break;
    case XMODEM_MSG_FILE_DONE:
        // A download stopped meanwhile chains nothing.
        if (!m_downloading || !NextDownloadFile())
            break;
        Trace(QStringLiteral("Download successful!!"));
        ArmNextHeader();
        break;
    default:
        break;
    }
}

void TForm1::StepProgress(QProgressBar *bar)
{
    if (bar->value() < bar->maximum())
        bar->setValue(bar->value() + 1);
}

// Time-out or too many retries.
void TForm1::StopDownload()
{
    ProgressBar1->hide();
    m_serrin->SerrinTerminate();
    RestoreDownloadControls();
}

// The user's Cancel: the send is aborted with CAN, and the library's report
// of it ends the download as any cancel does.
void TForm1::CancelDownload()
{
    RestoreDownloadControls();
    m_serrin->SerrinTerminate();
    SetStatus(QString());
    AwaitLink();
}

void TForm1::RestoreDownloadControls()
{
    DownloadAP1->setEnabled(true);
    Exit1->setEnabled(true);
    m_downloading = false;
    ProgressBar1->hide();
    ComboBox1->setEnabled(!PortOpen());
    Button1->setEnabled(!PortOpen());
    Button1->setText(QStringLiteral("Open Port"));
    Button2->setEnabled(PortOpen());
    Button7->setEnabled(true);
    ShowDownloadPanel(false);
}

void TForm1::ShowDownloadPanel(bool show)
{
    Panel1->setVisible(!show);
    Panel4->setVisible(show);
    ProgressBar1->setVisible(show);
    if (show) {
        Label4->setText(QStringLiteral("Progress in total"));
        SetStatus(QStringLiteral("YModem in progress..."));
    } else {
        SetStatus(QStringLiteral("YModem terminate."));
    }
}

void TForm1::ReleaseFileBuffer()
{
    std::vector<uint8_t>().swap(m_fileBytes);
}
