// The download of the TidewellOutlook window (sync/DownloadBatch.h): the
// download list, then the batch; YModemTmr puts the progress panel in the
// port panel's place when the first transfer begins, and back at the end.
#include "outlook/syncprogram/MainForm.h"

#include "outlook/syncprogram/OutlookSyncTexts.h"
#include "platform/dialogs.h"
#include "sync/DownloadList.h"
#include "sync/SerrinBinding.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

// Runs from the list of files to the first armed header; the rest of the download is driven by the
// codes that reach OnXmodemMsg. Each early return leaves before any header is armed.
void TForm1::DownloadAP1Click()
{
    // BindSerrin comes first: m_serrin is used only once the binding has succeeded.
    if (!BindSerrin() || !m_serrin->CanDownload()) {
        ShowMessageBox(this, QStringLiteral("找不到重要的DLL档！"), SYNC_PROGRAM_TITLE, MessageButtons::Ok,
                       MessageIcon::Question);
        return;
    }
    // The link gives up the port here, because SerrinInit below opens the port chosen in ComboBox2
    // for itself.
    if (PortOpen()) {
        TerminatePort();
        Button1->setEnabled(true);
        Button2->setEnabled(false);
    }
    // Any value but 0 makes LinkState() report the download in place of the link; Button1Click
    // sets it back to 0.
    m_linkState = YMODEM_WAIT_FIRST_CRC;

    TForm2 dialog(m_highSpeed, this, DownloadListVariant::Outlook);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_batch.SetFiles(dialog.Files());
    DownloadAP1->setEnabled(false);
    Exit1->setEnabled(false);
    // From here the button reads as a cancel; Button1Click takes that path while m_downloading is
    // set.
    Button1->setText(OutlookSyncTexts(TEXT_CANCEL));
    Button1->setEnabled(true);
    ProgressBar1->setRange(0, DownloadProgressMaximum(m_batch.TotalSize()));
    ProgressBar1->setValue(0);
    SetStatus(OutlookSyncTexts(TEXT_DOWNLOAD_READY));
    for (const QString &path : m_batch.Files())
        Trace(path);
    ComboBox2->setEnabled(false);

    if (!m_serrin->SerrinInit(uint16_t(ComboBox2->currentIndex()), m_highSpeed == 1 ? 1 : 0)) {
        ShowMessageBox(this, QStringLiteral("无法打开串口"), QStringLiteral("错误"));
        // Undoes the disabling and the button text above, since no transfer will come to do it.
        RestoreDownloadControls();
        m_serrin->SerrinTerminate();
        return;
    }
    // Set before the first file is prepared: Button1Click, FormClose and the chaining after each
    // finished file all go by it.
    m_downloading = true;
    if (!NextDownloadFile())
        return;
    ArmNextHeader();
    Button2->setEnabled(false);
    Button7->setEnabled(false);
}

// False only for a refused file. The end of the batch counts as success, so callers arm a header
// for it as well. With two files, DownloadAP1Click prepares the first, the first
// XMODEM_MSG_FILE_DONE the second, and the next one meets the end.
bool TForm1::NextDownloadFile()
{
    const DownloadBatch::Prepared prepared = PrepareNextFile(QStringLiteral("错误"));
    if (prepared == DownloadBatch::Prepared::EndOfBatch)
        YModemTmr->start();
    return prepared != DownloadBatch::Prepared::Refused;
}

void TForm1::OnXmodemMsg(int code)
{
    switch (code) {
    case XMODEM_MSG_BEGIN:
        Button1->setEnabled(false);
        // ProgressBar2 starts again with each transfer, while ProgressBar1 runs on over the whole
        // batch; XMODEM_MSG_DATA steps both.
        ProgressBar2->setValue(0);
        m_downloading = true;
        YModemTmr->start();
        break;
    case XMODEM_MSG_FAIL:
        SetStatus(QStringLiteral("XMODEM_MSG_FAIL"));
        m_batch.ReleaseFile();
        break;
    case XMODEM_MSG_CANCEL:
    case XMODEM_MSG_REMOTE_CANCEL:
        StopDownload();
        SetStatus(OutlookSyncTexts(TEXT_DOWNLOAD_CANCELLED));
        m_batch.ReleaseFile();
        break;
    case XMODEM_MSG_DATA:
        StepDownloadProgress(ProgressBar1);
        StepDownloadProgress(ProgressBar2);
        break;
    case XMODEM_MSG_TIMEOUT:
        StopDownload();
        m_batch.ReleaseFile();
        SetStatus(OutlookSyncTexts(TEXT_DOWNLOAD_TIME_OUT));
        break;
    case XMODEM_MSG_RETRYOVER:
        StopDownload();
        SetStatus(QStringLiteral("Retry Over..."));
        m_batch.ReleaseFile();
        SetStatus(OutlookSyncTexts(TEXT_DOWNLOAD_TIME_OUT));
        break;
    case XMODEM_MSG_USER_CANCEL:
        SetStatus(OutlookSyncTexts(TEXT_DOWNLOAD_CANCELLED));
        m_batch.ReleaseFile();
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

void TForm1::RestoreDownloadControls()
{
    DownloadAP1->setEnabled(true);
    Exit1->setEnabled(true);
    Button1->setEnabled(true);
    // With this cleared, the next click of Button1 opens the port again instead of cancelling.
    m_downloading = false;
    ProgressBar1->hide();
    ComboBox2->setEnabled(true);
    Button1->setText(OutlookSyncTexts(TEXT_OPEN));
    Button2->setEnabled(false);
    Button7->setEnabled(true);
    Panel1->show();
    Panel4->hide();
}

// Serves both directions: the panel follows m_downloading as it is when the timer fires, not when
// it was started. A download that ends within the delay therefore brings back the port panel.
void TForm1::YModemTmrTimer()
{
    YModemTmr->stop();
    Panel1->setVisible(!m_downloading);
    Panel4->setVisible(m_downloading);
    ProgressBar1->setVisible(m_downloading);
    if (m_downloading) {
        Label3->setText(QStringLiteral("传送 ") + m_batch.FileName());
        Label4->setText(OutlookSyncTexts(TEXT_TOTAL_PROGRESS));
        SetStatus(OutlookSyncTexts(TEXT_YMODEM_RUNNING));
    } else {
        SetStatus(OutlookSyncTexts(TEXT_YMODEM_ENDED));
    }
}
