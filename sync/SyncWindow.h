// The window both sync programs build on: the port panel (the port list,
// Open, Close, Exit), the sync animation's panel and the download's panel
// taking turns at the top, the trace (Memo1), the status bar, the menu,
// the tray icon that stands in for the minimised window; the port of the
// serial link library with its receive hand-over (sync/ComRx.h), and the
// download's batch (sync/DownloadBatch.h). Each program's TForm1 adds its
// own handlers, timers and link; the texts are the program's.
//
// Threads: the main thread only.
#ifndef SYNC_SYNCWINDOW_H
#define SYNC_SYNCWINDOW_H

#include "sync/ComRx.h"
#include "sync/DownloadBatch.h"
#include "sync/LinkStateMachine.h"

#include <QMainWindow>
#include <QSize>
#include <QString>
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

template <class Widget>
Widget *Named(Widget *widget, const char *name)
{
    widget->setObjectName(name);
    return widget;
}

// A timer of the form, stopped.
QTimer *FormTimer(QObject *parent, const char *name, int interval, bool singleShot = false);

inline constexpr int SYNC_PANEL_HEIGHT = 48;

// What a program's window is made of.
struct SyncWindowLook {
    QString title;                        // the application's: the tray icon's tip, a second start raises it
    QString caption;                      // set each time the window is shown
    QSize client;                         // below the menu
    const char *portListName;             // the port list's objectName
    QString portGroup, open, close, exit; // GroupBox1, Button1, Button2, Button7
    bool buttonsFitTheirTexts;            // else they share the row as the layout gives it
    QString syncing;                      // Label2
    QString sending, totalProgress;       // Label3, Label4 at first
    QString file, download, exitItem, about;
    bool traceShown;                      // Memo1 under the panels, or below what the window shows
};

class SyncWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit SyncWindow(const SyncWindowLook &look, QWidget *parent = nullptr);
    ~SyncWindow() override;

    QFrame *Panel1;
    QGroupBox *GroupBox1;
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
    // The link's seconds, the animation during a run, the link's pauses.
    QTimer *ConnectTimer;
    QTimer *BmpTimer;
    QTimer *PauseTimer;

    // Every chunk the handheld sent, in arrival order, for the link.
    virtual void RxChar(const uint8_t *data, int length) = 0;

    // Writes on the open port; the count written, 0 when no port is open or
    // the line failed.
    int32_t SendToPort(const void *data, int32_t length);
    // The trace in Memo1, and the status bar.
    void Trace(const QString &line);
    void SetStatus(const QString &text);

    bool PortOpen() const { return m_portStatus != 0; }
    bool HighSpeed() const { return m_highSpeed != 0; }

    // The run's animation; stopped, it shows its first picture.
    void SetAnimation(bool on);

    // Appends an entry for the table to Quaylink.log in the data folder and
    // says in the status bar which table is being synced.
    virtual void WriteLog(int table, const QString &message) = 0;
    // The menu and port controls as the end of a download, or of a sync
    // run, leaves them.
    virtual void RestoreDownloadControls() = 0;

public slots:
    void Button7Click();
    void Exit1Click();
    void Exit2Click();
    void Clear1Click();
    void TrayIcon1Click(QSystemTrayIcon::ActivationReason reason);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

    // The port list.
    QComboBox *PortList() const { return m_portList; }
    // The window counts as there for the desktop and for a second start
    // from now on; until the object goes.
    void ShowPresence();
    void DropPresence();
    // The serial link library, bound at its first use; false (the reason
    // logged) when it cannot be.
    bool BindSerrin();
    // Opens the port at the chosen index and speed; the status kept.
    void InitPort();
    // Closes the library's port: no more chunks come, none stay queued, and
    // the line is left to settle.
    void TerminatePort();
    // The sync panel's pictures, and the next frame of the animation.
    void LoadSyncPictures();
    void NextAnimationFrame();
    // Appends an entry for the table (named in the program's words) to
    // Quaylink.log in the data folder.
    void WriteQuaylinkLog(const QString &tableName, const QString &message);

    // The download's next file, or after the last the end of the batch (the
    // controls then back, the download's state 0). A file that can no
    // longer be sent stops the download and is named in a box of that
    // caption.
    DownloadBatch::Prepared PrepareNextFile(const QString &refusalCaption);
    // Arms the prepared header on the handheld's 'C'; a library whose
    // object has ended meanwhile stops the download.
    void ArmNextHeader();
    // The library's XMODEM object let go of, the controls back.
    void StopDownload();

    const SerrinBinding *m_serrin = nullptr;
    uint16_t m_portStatus = 0;
    uint16_t m_highSpeed = 0;
    // A download runs (from its start until it ends or stops).
    bool m_downloading = false;
    // The download's state: YMODEM_WAIT_FIRST_CRC from the list on, 0 once
    // the batch has ended or stopped.
    int m_linkState = 0;
    DownloadBatch m_batch;

private:
    SyncWindowLook m_look;
    QComboBox *m_portList;
    RxHandover m_handover;
    std::unique_ptr<WindowPresence> m_presence;
    int m_frame = 0;
    bool m_centred = false;
};

// The window as the link's host (sync/LinkStateMachine.h), in what both
// programs answer alike; each adds its port's close, its deferred actions,
// its version message, its words.
class SyncWindowHost : public LinkHost {
public:
    explicit SyncWindowHost(SyncWindow &window) : m_window(window) {}

    int32_t Send(const void *data, int32_t length) override;
    void Trace(const std::string &line) override;
    void ClearTrace() override;
    void SetStatus(const std::string &text) override;
    void WriteLog(unsigned table, const std::string &message) override;
    void RestoreControls() override;
    void SetConnectTimer(bool on) override;
    void SetAnimation(bool on) override;
    void Broadcast(const char *text) override;
    void WriteBaudRate(int value) override;
    void StartPauseTimer(std::chrono::milliseconds duration) override;
    int32_t Now() override;

private:
    SyncWindow &m_window;
};

#endif
