// The main window of the cable sync program: the port chosen, opened and
// closed; the protocol trace; the "Now Syncing" panel during a run; the menu
// and, where the desktop has a tray, the tray icon.
//
// Threads: everything here runs on the main thread. The serial library's
// reader thread only queues what it receives (sync/ComRx.h); the window
// takes each chunk out in arrival order, sets the idle count to 0 and hands
// a non-empty chunk to RxChar. So RxChar, the timers and the deferred
// actions never run at the same time and share the run state without a lock.
//
// The download (Download.cpp): the "Download" menu item picks files in the
// download list (sync/DownloadList.h) and sends them as a YMODEM batch over
// the library's XMODEM object, one header block and file on each of the
// handheld's 'C'. The library's XmodemMsgProc calls come on its threads and
// only post their code; the window takes the codes out in arrival order.
//
// The window owns the link state machine (sync/LinkStateMachine.h) and is
// its host: RxChar hands it each received chunk, ConnectTimerTimer each
// one-second tick (IdleSeconds counts the ticks since the last chunk),
// PauseTimerTimer the end of each of its pauses; it reaches back through
// StoreDeferredAction (work to run 50 ms later, outside the current
// handler), SendToPort (bytes out on the open port), Trace, SetStatus,
// WriteLog, ClosePort, the timers and the message boxes. The machine's data
// layer is a run of sync/SyncRun.h per sync run (sync/FunctionLinkData.h),
// which asks the users dialog which user a handheld belongs to.
#ifndef SYNC_MAINFORM_H
#define SYNC_MAINFORM_H

#include "sync/ComRx.h"
#include "sync/FunctionLinkData.h"
#include "sync/LinkStateMachine.h"
#include "sync/UsersDialogChooser.h"
#include "sync/YmodemHeader.h"

#include <QMainWindow>
#include <QStringList>
#include <QSystemTrayIcon>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class SerrinBinding;
class WindowPresence;

// The application title the desktop looks for: it does not start while a
// window of this title exists, and a second start raises it.
inline constexpr char QUAYLINK_TITLE[] = "Quaylink";

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // The link state while the download list is up and a download starts.
    static constexpr int YMODEM_WAIT_FIRST_CRC = 100;

    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    QFrame *Panel1;
    QGroupBox *GroupBox1;
    QComboBox *ComboBox1;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button7;
    QFrame *Panel3;
    QLabel *Label2;
    QLabel *Image1;
    QLabel *Image2;
    QLabel *Image3;
    QFrame *Panel4;
    QLabel *Label3;
    QProgressBar *ProgressBar2;
    QLabel *Label4;
    QProgressBar *ProgressBar1;
    QPlainTextEdit *Memo1;
    QAction *Clear1;
    QStatusBar *StatusBar1;
    QMenu *File1;
    QAction *DownloadAP1;
    QAction *Exit1;
    QAction *About1;
    QSystemTrayIcon *TrayIcon1;
    QMenu *PopupMenu2;
    QAction *Exit2;
    QTimer *ConnectTimer;
    QTimer *BmpTimer;
    QTimer *ShowPanelTimer;
    // One-shot: the end of the link's pause.
    QTimer *PauseTimer;

    // Every chunk the handheld sent, in arrival order, for the link.
    virtual void RxChar(const uint8_t *data, int length);

    // Runs the action on the main thread 50 ms from now. Actions stored
    // close together each run, in the order stored.
    void StoreDeferredAction(DeferredAction action);

    // Writes on the open port; the count written, 0 when no port is open or
    // the line failed.
    int32_t SendToPort(const void *data, int32_t length);

    // The trace in Memo1, and the status bar.
    void Trace(const QString &line);
    void SetStatus(const QString &text);

    // Appends an entry for the table to Quaylink.log in the data folder;
    // for any table but 0 the status bar shows "Syncing <TABLE>...".
    void WriteLog(int table, const QString &message);

    // Closes the port (waiting 500 ms for the line to settle) and hides the
    // "Now Syncing" panel 50 ms later.
    void ClosePort();

    // The menu and port controls as the end of a download, or of a sync
    // run, leaves them.
    void RestoreDownloadControls();

    // The download's CallBackFun: any thread; posts the code to the window.
    static void XmodemMsgProc(int32_t msg, const uint8_t *data, int32_t length);

    // Prepares the next file of the list, or the end of the batch after the
    // last one. False when the file could no longer be sent: the download
    // has then been stopped and the user told.
    bool NextDownloadFile();
    bool prepareHeader(const QString &path);

    bool PortOpen() const { return m_portStatus != 0; }
    bool Downloading() const { return m_downloading; }
    // The download's state while its list is up or its batch runs, else the
    // sync link's.
    int LinkState() const { return m_linkState != 0 ? m_linkState : int(m_link->State()); }
    bool HighSpeed() const { return m_highSpeed != 0; }
    int IdleSeconds() const { return m_link->IdleSeconds(); }
    const LinkStateMachine &Link() const { return *m_link; }

public slots:
    void FormCreate();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void Button7Click();
    void Exit1Click();
    void Exit2Click();
    void About1Click();
    void DownloadAP1Click();
    void Clear1Click();
    void ConnectTimerTimer();
    void PauseTimerTimer();
    void BmpTimerTimer();
    void ShowPanelTimerTimer();
    void TrayIcon1Click(QSystemTrayIcon::ActivationReason reason);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void OpenPort();
    // After each attempt to open the port: waiting for the handheld's first byte.
    void AwaitLink();
    void ShowCantOpenPort();
    // Closes the library's port: no more chunks come, none stay queued, and
    // the line is left to settle.
    void TerminatePort();
    void UpdatePortControls();
    void RunDeferredAction(int action);
    void ArmShowPanelTimer();
    void ShowSyncingPanel(bool show);
    void BringForward();
    // The download's parts.
    void AttachXmodemCodes();
    void DetachXmodemCodes();
    void OnXmodemMsg(int32_t code);
    void ArmNextHeader();
    void StopDownload();
    void CancelDownload();
    void ShowDownloadPanel(bool show);
    void ReleaseFileBuffer();
    void StepProgress(QProgressBar *bar);

    struct Deferred {
        int action;
        std::chrono::steady_clock::time_point due;
    };

    std::unique_ptr<WindowPresence> m_presence;
    RxHandover m_handover;
    const SerrinBinding *m_serrin = nullptr;
    uint16_t m_portStatus = 0;
    uint16_t m_highSpeed = 0;
    // The download: its state (YMODEM_WAIT_FIRST_CRC from the list on, 0
    // once the batch has ended or stopped), then its files.
    int m_linkState = 0;
    bool m_downloading = false;
    QStringList m_downloadList;
    uint16_t m_fileCount = 0;
    uint16_t m_nextIndex = 0;
    std::vector<uint8_t> m_fileBytes;
    YmodemHeader m_block0{};
    std::unique_ptr<LinkHost> m_linkHost;
    UsersDialogChooser m_userChooser;
    FunctionLinkData m_linkData{m_userChooser};
    std::unique_ptr<LinkStateMachine> m_link;
    int m_bmpCount = 0;
    std::deque<Deferred> m_deferred;
    bool m_closed = false;
    bool m_centred = false;
};

#endif
