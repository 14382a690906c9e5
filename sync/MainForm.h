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
// download list (sync/DownloadList.h) and sends them as a YMODEM batch
// (sync/DownloadBatch.h), one header block and file on each of the
// handheld's 'C'; the window takes the library's codes in arrival order.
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

#include "sync/FunctionLinkData.h"
#include "sync/LinkStateMachine.h"
#include "sync/SyncWindow.h"
#include "sync/UsersDialogChooser.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>

class QComboBox;
class QTimer;

// The application title the desktop looks for: it does not start while a
// window of this title exists, and a second start raises it.
inline constexpr char QUAYLINK_TITLE[] = "Quaylink";

class TForm1 : public SyncWindow {
    Q_OBJECT
public:
    // The link state while the download list is up and a download starts.
    static constexpr int YMODEM_WAIT_FIRST_CRC = 100;

    explicit TForm1(QWidget *parent = nullptr);

    QComboBox *ComboBox1;
    QTimer *ShowPanelTimer;

    void RxChar(const uint8_t *data, int length) override;

    // Runs the action on the main thread 50 ms from now. Actions stored
    // close together each run, in the order stored.
    void StoreDeferredAction(DeferredAction action);

    // For any table but 0 the status bar shows "Syncing <TABLE>...".
    void WriteLog(int table, const QString &message) override;

    // Closes the port (waiting 500 ms for the line to settle) and hides the
    // "Now Syncing" panel 50 ms later.
    void ClosePort();

    void RestoreDownloadControls() override;

    // Prepares the next file of the list, or the end of the batch after the
    // last one. False when the file could no longer be sent: the download
    // has then been stopped and the user told.
    bool NextDownloadFile();

    bool Downloading() const { return m_downloading; }
    // The download's state while its list is up or its batch runs, else the
    // sync link's.
    int LinkState() const { return m_linkState != 0 ? m_linkState : int(m_link->State()); }
    int IdleSeconds() const { return m_link->IdleSeconds(); }
    const LinkStateMachine &Link() const { return *m_link; }

public slots:
    void FormCreate();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void About1Click();
    void DownloadAP1Click();
    void ConnectTimerTimer();
    void PauseTimerTimer();
    void BmpTimerTimer();
    void ShowPanelTimerTimer();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void OpenPort();
    // After each attempt to open the port: waiting for the handheld's first byte.
    void AwaitLink();
    void ShowCantOpenPort();
    void UpdatePortControls();
    void RunDeferredAction(int action);
    void ArmShowPanelTimer();
    void ShowSyncingPanel(bool show);
    // The download's parts.
    void OnXmodemMsg(int code);
    void CancelDownload();
    void ShowDownloadPanel(bool show);

    struct Deferred {
        int action;
        std::chrono::steady_clock::time_point due;
    };

    std::unique_ptr<LinkHost> m_linkHost;
    UsersDialogChooser m_userChooser;
    FunctionLinkData m_linkData{m_userChooser};
    std::unique_ptr<LinkStateMachine> m_link;
    std::deque<Deferred> m_deferred;
    bool m_closed = false;
};

#endif
