// The Tidewell window.
#include "sync/MainForm.h"

#include "Pim/Users/AboutPIM.h"
#include "platform/broadcast.h"
#include "platform/datafolder.h"
#include "platform/dialogs.h"
#include "platform/namedlock.h"
#include "sync/LinkProtocol.h"
#include "sync/SerrinBinding.h"
#include "sync/SyncLocks.h"
#include "sync/SyncMessages.h"
#include "sync/SyncPictures.h"
#include "sync/TidewellSettings.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace {

using namespace std::chrono_literals;

// The constant serves twice: as the interval ShowPanelTimer is created with, and as the delay
// added to each stored action's due time.
const auto kDeferral = 50ms;

// The window as the link's host: the port, the deferred actions, the
// desktop's locks.
class FormLinkHost : public SyncWindowHost {
public:
    explicit FormLinkHost(TForm1 &form) : SyncWindowHost(form), m_form(form) {}

    void ClosePort() override { m_form.ClosePort(); }
    void StoreDeferredAction(DeferredAction action) override { m_form.StoreDeferredAction(action); }
    void ShowVersionMessage(const std::string &text) override
    {
        ShowMessageBox(&m_form, QString::fromStdString(text), QUAYLINK_TITLE, MessageButtons::Ok,
                       MessageIcon::Information);
    }
    bool DesktopIdle() override { return ProbeDesktopIdle(); }
    void TakeRunLock() override { m_runLock.TryLock(kRunLockWait); }
    void ReleaseRunLock() override { m_runLock.Release(); }

private:
    static constexpr std::chrono::milliseconds kRunLockWait{500};
    TForm1 &m_form;
    NamedLock m_runLock{RUN_LOCK_NAME};
};

SyncWindowLook TidewellLook()
{
    SyncWindowLook look;
    look.title = QUAYLINK_TITLE;
    look.caption = QStringLiteral("Zelkor Quaylink");
    look.client = QSize(316, 140);
    look.portListName = "ComboBox1";
    look.portGroup = QStringLiteral("Serial Port  ");
    look.open = QStringLiteral("Open Port");
    look.close = QStringLiteral("Close Port");
    look.exit = QStringLiteral("Exit");
    look.buttonsFitTheirTexts = true;
    look.syncing = QStringLiteral("Now Syncing");
    look.sending = QStringLiteral("Sending ");
    look.totalProgress = QStringLiteral("Progress in total");
    look.file = QStringLiteral("File");
    look.download = QStringLiteral("Download");
    look.exitItem = QStringLiteral("Exit");
    look.about = QStringLiteral("About");
    look.traceShown = true;
    return look;
}

} // namespace

// Members are built in the order the header declares them, so m_linkHost and m_linkData exist
// before m_link takes references to them, and they outlive it on destruction. Keep that order when
// adding members.
TForm1::TForm1(QWidget *parent)
    : SyncWindow(TidewellLook(), parent), ComboBox1(PortList()), m_linkHost(std::make_unique<FormLinkHost>(*this)),
      m_link(std::make_unique<LinkStateMachine>(*m_linkHost, m_linkData))
{
    ShowPanelTimer = FormTimer(this, "ShowPanelTimer", int(kDeferral.count()), true);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
    connect(DownloadAP1, &QAction::triggered, this, &TForm1::DownloadAP1Click);
    connect(ConnectTimer, &QTimer::timeout, this, &TForm1::ConnectTimerTimer);
    connect(PauseTimer, &QTimer::timeout, this, &TForm1::PauseTimerTimer);
    connect(BmpTimer, &QTimer::timeout, this, &TForm1::BmpTimerTimer);
    connect(ShowPanelTimer, &QTimer::timeout, this, &TForm1::ShowPanelTimerTimer);
    connect(&m_batch, &DownloadBatch::XmodemMsg, this, &TForm1::OnXmodemMsg);
    FormCreate();
}

void TForm1::FormCreate()
{
    ComboBox1->setCurrentIndex(ReadComPortSetting());
    ShowPresence();
    auto *closeYourself = new MessageSubscription(MSG_CLOSE_YOURSELF, this);
    // Going through close() raises a close event, so a broadcast request gets the same cleanup in
    // FormClose as the user closing the window.
    connect(closeYourself, &MessageSubscription::Received, this, &TForm1::close);
    auto *closeComPort = new MessageSubscription(MSG_CLOSE_COM_PORT, this);
    connect(closeComPort, &MessageSubscription::Received, this, [this] {
        // UpdatePortControls enables Button2 only while m_portStatus is nonzero, so the button's
        // state tells here whether there is a port to close.
        if (Button2->isEnabled())
            ClosePort();
    });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // FormClose sets m_closed, so a further close event is accepted without running the cleanup a
    // second time.
    if (!m_closed)
        FormClose();
    event->accept();
}

void TForm1::FormClose()
{
    // Set before anything else because ShowPanelTimerTimer tests it after each action and then
    // leaves its loop without arming the timer again.
    m_closed = true;
    ShowPanelTimer->stop();
    m_deferred.clear();
    ConnectTimer->stop();
    PauseTimer->stop();
    BmpTimer->stop();
    BroadcastMessage(MsgSyncStopped);
    m_link->FormClose();
    // TerminatePort is called directly here, since ClosePort would store a HIDE_SYNC_PANEL action
    // and start the timer that was just stopped.
    if (PortOpen())
        TerminatePort();
    if (m_downloading) {
        m_serrin->SerrinTerminate();
        m_downloading = false;
    }
    // What is saved is the position in the list, not the port's name; FormCreate selects the same
    // position at the next start.
    WriteComPortSetting(ComboBox1->currentIndex());
    TrayIcon1->hide();
    // The window is gone for the desktop from here on.
    DropPresence();
}

// The button has two roles: while a download runs it cancels, otherwise it opens the chosen port.
void TForm1::Button1Click()
{
    if (m_downloading)
        CancelDownload();
    else
        OpenPort();
}

// A desktop that is not idle ends the attempt silently, with the port untouched. Past the binding
// step, AwaitLink runs whether or not the port opened, so a failed attempt also leaves the link
// machine waiting afresh.
void TForm1::OpenPort()
{
    m_highSpeed = 0;
    if (!ProbeDesktopIdle())
        return;
    if (!BindSerrin()) {
        ShowMessageBox(this, QStringLiteral("Open Dll Error..."), QUAYLINK_TITLE);
        close();
        return;
    }
    InitPort();
    if (m_portStatus == 0) {
        ShowCantOpenPort();
    } else {
        Button1->setEnabled(false);
        UpdatePortControls();
    }
    AwaitLink();
}

void TForm1::AwaitLink()
{
    // Zero makes LinkState() report the sync machine's own state; a nonzero value, such as
    // YMODEM_WAIT_FIRST_CRC (100), would hide it.
    m_linkState = 0;
    EnterDataFolder();
    m_link->PortOpened();
}

void TForm1::ShowCantOpenPort()
{
    ShowMessageBox(this, QStringLiteral("Can't open Com port"), QStringLiteral("Error"), MessageButtons::Ok,
                   MessageIcon::Error);
}

void TForm1::UpdatePortControls()
{
    ComboBox1->setEnabled(m_portStatus == 0);
    Button1->setEnabled(ComboBox1->isEnabled());
    Button2->setEnabled(m_portStatus != 0);
    SetStatus(m_portStatus != 0 ? QStringLiteral("Ready...") : QStringLiteral("Com port is closed"));
}

void TForm1::ClosePort()
{
    // The hide is only queued here and runs later from ShowPanelTimerTimer, so a caller inside the
    // link machine does not see the panel change under it.
    StoreDeferredAction(HIDE_SYNC_PANEL);
    if (m_serrin)
        TerminatePort();
    m_highSpeed = 0;
    UpdatePortControls();
}

void TForm1::Button2Click()
{
    ClosePort();
}

void TForm1::About1Click()
{
    ShowAbout();
}

void TForm1::RxChar(const uint8_t *data, int length)
{
    m_link->RxChar(data, length);
}

void TForm1::WriteLog(int table, const QString &message)
{
    const std::string_view tableName = SyncTableName(unsigned(table));
    // The length is passed along because a string_view need not end in a zero byte.
    const QString name = QString::fromLatin1(tableName.data(), qsizetype(tableName.size()));
    WriteQuaylinkLog(name, message);
    if (table != 0)
        SetStatus("Syncing " + name + "...");
}

void TForm1::ConnectTimerTimer()
{
    m_link->ConnectTimerTimer();
}

void TForm1::PauseTimerTimer()
{
    m_link->PauseTimerTimer();
}

void TForm1::BmpTimerTimer()
{
    NextAnimationFrame();
}

// Each action gets the same delay from a steady clock, so the queue is already sorted by due time
// and one timer, set for the front, is enough. With actions stored at 0 and 20 ms, the timer fires
// at about 50, runs the first and is armed again for the remaining 20. A running timer is left
// alone, as it already waits for an earlier action.
void TForm1::StoreDeferredAction(DeferredAction action)
{
    m_deferred.push_back({action, std::chrono::steady_clock::now() + kDeferral});
    if (!ShowPanelTimer->isActive())
        ArmShowPanelTimer();
}

void TForm1::ArmShowPanelTimer()
{
    if (m_deferred.empty())
        return;
    // Rounding up keeps the timer from firing just before the action is due: 19.2 ms left becomes
    // 20, not 19. An overdue action gives a negative remainder, say -450, which is raised to 0 so
    // that the timer fires on the next pass of the event loop.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deferred.front().due - std::chrono::steady_clock::now());
    ShowPanelTimer->start(int(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
}

void TForm1::ShowPanelTimerTimer()
{
    ShowPanelTimer->stop();
    while (!m_deferred.empty() && m_deferred.front().due <= std::chrono::steady_clock::now()) {
        // The entry is copied and removed before it runs, because the action may store further
        // actions or close the window, which clears the queue. An action added meanwhile is run by
        // this same loop if it is due by then.
        int action = m_deferred.front().action;
        m_deferred.pop_front();
        RunDeferredAction(action);
        if (m_closed)
            return;
    }
    ArmShowPanelTimer();
}

void TForm1::RunDeferredAction(int action)
{
    switch (action) {
    case SHOW_SYNC_PANEL:
        ShowSyncingPanel(true);
        break;
    case HIDE_SYNC_PANEL:
        ShowSyncingPanel(false);
        break;
    case SWITCH_TO_HIGH_SPEED:
        // The port may have been closed during the 50 ms since the action was stored; it then
        // stays closed.
        if (!PortOpen())
            break;
        TerminatePort();
        // The speed is handed over when the port is initialised, so the port has to be shut and
        // opened again, with the flag set in between. ClosePort and OpenPort put it back to 0.
        m_highSpeed = 1;
        InitPort();
        // A port that did not come back shows as closed, so it can be opened again.
        if (!PortOpen())
            UpdatePortControls();
        Trace(QStringLiteral("Switch to HighSpeed..."));
        break;
    case CLOSE_PORT_AFTER_RUN:
        // The port is closed before the broadcast, so whoever receives MsgSyncOK finds this
        // program done with it.
        ClosePort();
        BroadcastMessage(MsgSyncOK);
        break;
    case CANCEL_DOWNLOAD:
        // The controls are restored and the library's transfer ended before the message box
        // appears, so neither waits for the user's answer.
        RestoreDownloadControls();
        if (m_serrin)
            m_serrin->SerrinTerminate();
        ShowMessageBox(this, QStringLiteral("Quaylink has been canceld by user ..."), QStringLiteral("Warning"),
                       MessageButtons::Ok, MessageIcon::Warning);
        SetStatus(QString());
        break;
    }
}

void TForm1::ShowSyncingPanel(bool show)
{
    if (show)
        LoadSyncPictures();
    // A download started meanwhile keeps its own panel and menu.
    if (!m_downloading)
        Panel1->setVisible(!show);
    Panel3->setVisible(show);
    if (m_downloading)
        return;
    // With both items disabled, neither a download nor an exit can be started from the menu while
    // the syncing panel is up; hiding the panel enables them again.
    DownloadAP1->setEnabled(!show);
    Exit1->setEnabled(!show);
}


