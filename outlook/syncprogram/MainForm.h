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
#include "sync/ComRx.h"
#include "sync/DownloadBatch.h"
#include "sync/LinkStateMachine.h"

#include <QMainWindow>
#include <QSystemTrayIcon>

#include <cstdint>
#include <memory>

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

// The application's title: the desktop starts beside a program of this
// title, and a second start raises its window.
inline constexpr char SYNC_PROGRAM_TITLE[] = "Sync Program";

// Where Outlook's installation is recorded; the program refuses to run
// without it.
inline constexpr char OUTLOOK_INSTALLED_KEY[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\outlook.exe";

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // The link state while the download list is up and a download starts.
    static constexpr int YMODEM_WAIT_FIRST_CRC = 100;

    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    QStatusBar *StatusBar1;
    QPlainTextEdit *Memo1;
    QAction *Clear1;
    QFrame *Panel1;
    QGroupBox *GroupBox1;
    QComboBox *ComboBox2;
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
    QMenu *File1;
    QAction *DownloadAP1;
    QAction *Exit1;
    QAction *About1;
    QSystemTrayIcon *TrayIcon1;
    QMenu *PopupMenu2;
    QAction *Exit2;
    QTimer *ConnectTimer;
    QTimer *BmpTimer;
    QTimer *SpeedTimer;
    QTimer *TaskTimer;
    QTimer *YModemTmr;
    QTimer *PauseTimer;

    // Set when FormCreate refused to run (no Outlook, or the date past the
    // program's limit): the program ends as soon as its event loop runs.
    bool Terminated = false;

    // Every chunk the handheld sent, in arrival order, for the link.
    void RxChar(const uint8_t *data, int length);

    // Bytes out on the open port; the count written, 0 when no port is open.
    int32_t SendToPort(const void *data, int32_t length);
    void Trace(const QString &line);
    void SetStatus(const QString &text);
    // An entry of Quaylink.log in the data folder, the table named in this
    // program's words; the status bar shows "传输 <table>...".
    void WriteLog(int table, const QString &message);

    bool PortOpen() const { return m_portStatus != 0; }
    bool HighSpeed() const { return m_highSpeed != 0; }
    // The download's state while its list is up or its batch runs, else the link's.
    int LinkState() const { return m_linkState != 0 ? m_linkState : int(m_link->State()); }
    const LinkStateMachine &Link() const { return *m_link; }
    const MirelleLinkData &Mirelle() const { return m_mirelle; }

    // The link's deferred actions: the sync panel in or out, the speed
    // switch (SpeedTimer), the port closed after a run (TaskTimer).
    void RunLinkAction(DeferredAction action);
    // The port closed at once, as the link's time-out closes it.
    void DropPort();
    // The menu and port controls as the end of a download or a run leaves them.
    void RestoreDownloadControls();
    void SetAnimation(bool on);

    // Prepares the next file of the download, or the end of the batch.
    bool NextDownloadFile();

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
    void BmpTimerTimer();
    void SpeedTimerTimer();
    void TaskTimerTimer();
    void YModemTmrTimer();
    void PauseTimerTimer();
    void TrayIcon1Click(QSystemTrayIcon::ActivationReason reason);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Checks what the program needs to run; false (the user told) when it may not.
    bool MayRun();
    void OpenPort();
    // Binds the Outlook sync library; without it the program ends.
    bool BindMirelle();
    void ClosePort();
    // The library's port closed; no chunk from before reaches the next opening.
    void TerminatePort();
    void UpdatePortControls();
    void ShowSyncingPanel(bool show);
    // The download's parts.
    bool BindSerrin();
    void OnXmodemMsg(int code);
    void ArmNextHeader();
    void StopDownload();

    std::unique_ptr<WindowPresence> m_presence;
    RxHandover m_handover;
    const SerrinBinding *m_serrin = nullptr;
    uint16_t m_portStatus = 0;
    uint16_t m_highSpeed = 0;
    // The download: its state (YMODEM_WAIT_FIRST_CRC from the list on, 0
    // once the batch has ended), whether its panel is up, its files.
    int m_linkState = 0;
    bool m_downloading = false;
    DownloadBatch m_batch;
    MirelleLinkData m_mirelle;
    std::unique_ptr<LinkHost> m_linkHost;
    std::unique_ptr<LinkStateMachine> m_link;
    int m_bmpCount = 0;
    bool m_closed = false;
    bool m_centred = false;
};

#endif
