// The application download of the Tidewell window (sync/DownloadBatch.h):
// the download list, then the batch, the window showing its progress.
#include "sync/MainForm.h"

#include "platform/dialogs.h"
#include "sync/DownloadList.h"
#include "sync/SerrinBinding.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

// Takes the download from the button to the first armed header and then returns; OnXmodemMsg
// carries on from there, one file for each XMODEM_MSG_FILE_DONE. The port must be closed first
// because SerrinInit opens it anew for the download.
void TForm1::DownloadAP1Click()
{
    if (!BindSerrin() || !m_serrin->CanDownload()) {
        ShowMessageBox(this, QStringLiteral("Can't find Important DLL!!"), QStringLiteral("Confirm"),
                       MessageButtons::Ok, MessageIcon::Question);
        return;
    }
    if (PortOpen())
        ClosePort();
    m_linkState = YMODEM_WAIT_FIRST_CRC;

    // The dialog holds a reference to m_highSpeed and writes the user's choice into it, so
    // SerrinInit below already uses the new speed.
    TForm2 dialog(m_highSpeed, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_batch.SetFiles(dialog.Files());
    DownloadAP1->setEnabled(false);
    Exit1->setEnabled(false);
    Button1->setText(QStringLiteral("Cancel"));
    // Scaled in steps of 1000 bytes over the whole batch: 250300 bytes give 250 steps.
    ProgressBar1->setRange(0, DownloadProgressMaximum(m_batch.TotalSize()));
    ProgressBar1->setValue(0);
    SetStatus(QStringLiteral("Ready..."));
    for (const QString &path : m_batch.Files())
        Trace(path);
    ComboBox1->setEnabled(false);

    // Raised before the port is opened, since OnXmodemMsg shows the panel and chains files only
    // while it is set.
    m_downloading = true;
    if (!m_serrin->SerrinInit(uint16_t(ComboBox1->currentIndex()), m_highSpeed == 1 ? 1 : 0)) {
        ShowCantOpenPort();
        RestoreDownloadControls();
        m_serrin->SerrinTerminate();
        // Has to follow RestoreDownloadControls, which leaves "YModem terminate." as the status.
        SetStatus(QString());
        return;
    }
    if (!NextDownloadFile())
        return;
    ArmNextHeader();
    Button2->setEnabled(false);
    Button7->setEnabled(false);
}

// Returns false only for a refused file. The end of the batch counts as success, because the
// caller must still arm the empty header that tells the handheld no more files follow.
bool TForm1::NextDownloadFile()
{
    const DownloadBatch::Prepared prepared = PrepareNextFile(QStringLiteral("Error"));
    if (prepared == DownloadBatch::Prepared::File)
        Label3->setText(QStringLiteral("Sending ") + m_batch.FileName());
    return prepared != DownloadBatch::Prepared::Refused;
}

// Handles the codes DownloadBatch emits on its own thread. Every ending other than
// XMODEM_MSG_FILE_DONE releases the file's bytes; after a finished file NextDownloadFile replaces
// them or, at the end, empties them.
void TForm1::OnXmodemMsg(int code)
{
    switch (code) {
    case XMODEM_MSG_BEGIN:
        Trace(QStringLiteral("XMODEM_MSG_BEGIN"));
        ProgressBar2->setValue(0);
        // A begin that arrives after the download was stopped must not bring the panel back.
        if (m_downloading)
            ShowDownloadPanel(true);
        break;
    case XMODEM_MSG_FAIL:
        Trace(QStringLiteral("XMODEM_MSG_FAIL"));
        SetStatus(QStringLiteral("XMODEM_MSG_FAIL"));
        m_batch.ReleaseFile();
        break;
    case XMODEM_MSG_CANCEL:
    case XMODEM_MSG_REMOTE_CANCEL:
        Trace(QStringLiteral("XMODEM_MSG_CANCEL"));
        // The cancel is only noted here as a deferred action; the controls are not restored in
        // this case.
        StoreDeferredAction(CANCEL_DOWNLOAD);
        SetStatus(QStringLiteral("Download has canceled."));
        m_batch.ReleaseFile();
        break;
    case XMODEM_MSG_DATA:
        Trace(QStringLiteral("XMODEM_MSG_DATA"));
        Trace(QStringLiteral("XMODEM_MSG_DATA"));
        StepDownloadProgress(ProgressBar1);
        StepDownloadProgress(ProgressBar2);
        break;
    case XMODEM_MSG_TIMEOUT:
        Trace(QStringLiteral("XMODEM_MSG_TIMEOUT"));
        StopDownload();
        m_batch.ReleaseFile();
        SetStatus(QStringLiteral("Download Files Timeout.."));
        break;
    case XMODEM_MSG_RETRYOVER:
        Trace(QStringLiteral("XMODEM_MSG_RETRYOVER"));
        StopDownload();
        SetStatus(QStringLiteral("Retry Over..."));
        m_batch.ReleaseFile();
        SetStatus(QStringLiteral("Download Files Timeout.."));
        break;
    case XMODEM_MSG_USER_CANCEL:
        Trace(QStringLiteral("XMODEM_MSG_USER_CANCEL"));
        StoreDeferredAction(CANCEL_DOWNLOAD);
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

// The user's Cancel: the send is aborted with CAN, and the library's report
// of it ends the download as any cancel does.
void TForm1::CancelDownload()
{
    // Clears m_downloading before the library is terminated, so a file-done code still on its way
    // finds the download over and prepares no further file.
    RestoreDownloadControls();
    m_serrin->SerrinTerminate();
    SetStatus(QString());
    AwaitLink();
}

// Also serves when the port could not be opened, so it asks PortOpen() instead of assuming a
// state: with the port closed, Button1 and the port list are usable and Button2 is not.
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
    // Overwrites the status line, so a caller that wants another text sets it after this method.
    ShowDownloadPanel(false);
}

// Shows exactly one of Panel1 and Panel4, and sets the status line in both directions.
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
