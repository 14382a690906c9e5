// The main window of the Outlook sync program: the port chosen, opened and
// closed; the sync animation during a run; the download of files to the
// handheld; the trace of the link (Memo1, below the visible part of the
// window). Its texts are its own, built in (OutlookSyncTexts.h).
//
// The window owns the link state machine (sync/LinkStateMachine.h, the
// Outlook variant) and is its host; the machine's data layer is the Outlook
// sync library (MirelleLinkData.h), bound after every port opening and
// released when its start fails, and when the window closes. Its timers:
// ConnectTimer (the link's seconds), BmpTimer (the animation), SpeedTimer
// (the switch to 115200 baud one second after a high-speed link request),
// TaskTimer (the port closed 10 ms after the end of a run), YModemTmr (the
// download panel in or out), PauseTimer (the link's own pauses).
//
// Threads: everything here runs on the main thread; the serial library's
// reader thread only queues what it receives (sync/ComRx.h), the
// download's codes come through sync/DownloadBatch.h, and the library's
// calls run on their own worker while the window's events go on.
#ifndef OUTLOOK_SYNCPROGRAM_MAINFORM_H
#define OUTLOOK_SYNCPROGRAM_MAINFORM_H

#include "outlook/syncprogram/MirelleLinkData.h"
#include "sync/LinkStateMachine.h"
#include "sync/SyncWindow.h"

#include <cstdint>
#include <memory>

class QComboBox;
class QTimer;

// The application's title: the desktop starts beside a program of this
// title, and a second start raises its window.
inline constexpr char SYNC_PROGRAM_TITLE[] = "Sync Program";

// Where Outlook's installation is recorded; the program refuses to run
// without it.
inline constexpr char OUTLOOK_INSTALLED_KEY[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\outlook.exe";

class TForm1 : public SyncWindow {
    Q_OBJECT
public:
    // The link state while the download list is up and a download starts.
    static constexpr int YMODEM_WAIT_FIRST_CRC = 100;

    explicit TForm1(QWidget *parent = nullptr);

    QComboBox *ComboBox2;
    QTimer *SpeedTimer;
    QTimer *TaskTimer;
    QTimer *YModemTmr;

    // Set when FormCreate refused to run (no Outlook, or the date past the
    // program's limit): the program ends as soon as its event loop runs.
    bool Terminated = false;

    void RxChar(const uint8_t *data, int length) override;

    // The table named in this program's words; the status bar shows
    // "传输 <table>...".
    void WriteLog(int table, const QString &message) override;

    // The download's state while its list is up or its batch runs, else the link's.
    int LinkState() const { return m_linkState != 0 ? m_linkState : int(m_link->State()); }
    const LinkStateMachine &Link() const { return *m_link; }
    const MirelleLinkData &Mirelle() const { return m_mirelle; }

    // The link's deferred actions: the sync panel in or out, the speed
    // switch (SpeedTimer), the port closed after a run (TaskTimer).
    void RunLinkAction(DeferredAction action);
    // The port closed at once, as the link's time-out closes it.
    void DropPort();
    void RestoreDownloadControls() override;

    // Prepares the next file of the download, or the end of the batch.
    bool NextDownloadFile();

public slots:
    void FormCreate();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void About1Click();
    void DownloadAP1Click();
    void ConnectTimerTimer();
    void BmpTimerTimer();
    void SpeedTimerTimer();
    void TaskTimerTimer();
    void YModemTmrTimer();
    void PauseTimerTimer();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Checks what the program needs to run; false (the user told) when it may not.
    bool MayRun();
    void OpenPort();
    // Binds the Outlook sync library; without it the program ends.
    bool BindMirelle();
    void ClosePort();
    void UpdatePortControls();
    void ShowSyncingPanel(bool show);
    // The download's parts.
    void OnXmodemMsg(int code);

    MirelleLinkData m_mirelle;
    std::unique_ptr<LinkHost> m_linkHost;
    std::unique_ptr<LinkStateMachine> m_link;
    bool m_closed = false;
};

#endif
