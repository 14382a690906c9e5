// The TidewellOutlook window.
#include "outlook/syncprogram/MainForm.h"

#include "Pim/Main/DateLimit.h"
#include "outlook/syncprogram/OutlookSyncTexts.h"
#include "outlook/syncprogram/PIMAbout.h"
#include "platform/broadcast.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "sync/SerrinBinding.h"
#include "sync/SyncMessages.h"
#include "sync/TidewellSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace {

using namespace std::chrono_literals;

const QString kErrorCaption = QStringLiteral("错误");
const QString kNoOutlook = QStringLiteral("未安装Outlook 2000");
const QString kDateLimit = QStringLiteral("日期超过2036/12/31");
const QString kCantOpenPort = QStringLiteral("无法打开串口");
const QString kLibraryMissing = QStringLiteral("找不到重要的DLL档！");
const int kSpeedSwitchDelay = 1000;
const int kCloseAfterRunDelay = 10;
const int kPanelSwitchDelay = 5;

QString TableText(unsigned table)
{
    // The table's number is also the index of its text. A number out of range gives an empty name;
    // WriteLog's cast turns -1 into 4294967295, which fails the same test.
    return table < SYNC_TABLE_COUNT ? OutlookSyncTexts(int(table)) : QString();
}

// The window as the link's host: the port, the deferred actions, the
// program's words.
class OutlookLinkHost : public SyncWindowHost {
public:
    // Runs while TForm1 is still being constructed, so it only keeps the reference. The form owns
    // this host, so the reference stays good for the host's whole life.
    explicit OutlookLinkHost(TForm1 &form) : SyncWindowHost(form), m_form(form) {}

    void ClosePort() override { m_form.DropPort(); }
    // Nothing is stored: the form acts at once, and RunLinkAction starts a timer for the actions
    // that have to wait.
    void StoreDeferredAction(DeferredAction action) override { m_form.RunLinkAction(action); }
    void ShowVersionMessage(const std::string &text) override
    {
        ShowMessageBox(&m_form, QString::fromStdString(text), SYNC_PROGRAM_TITLE, MessageButtons::Ok,
                       MessageIcon::Question);
    }
    std::string TableName(unsigned table) override { return TableText(table).toStdString(); }
    std::string StatusText(LinkStatus status) override
    {
        switch (status) {
        case LinkStatus::Ready:
            return OutlookSyncTexts(TEXT_READY).toStdString();
        case LinkStatus::PacketSent:
            return OutlookSyncTexts(TEXT_DATA_SENT).toStdString();
        case LinkStatus::Complete:
            return OutlookSyncTexts(TEXT_COMPLETE).toStdString();
        case LinkStatus::VersionMismatch:
            return OutlookSyncTexts(TEXT_VERSION_ERROR).toStdString();
        case LinkStatus::Cancelled:
            return OutlookSyncTexts(TEXT_USER_CANCEL).toStdString();
        case LinkStatus::TimedOut:
            return OutlookSyncTexts(TEXT_TIME_OUT).toStdString();
        case LinkStatus::Failed:
            return OutlookSyncTexts(TEXT_FAILED).toStdString();
        // A failed start has no text of its own and falls through to the single space below.
        case LinkStatus::StartFailed:
            break;
        }
        return " ";
    }

private:
    TForm1 &m_form;
};

SyncWindowLook OutlookLook()
{
    SyncWindowLook look;
    look.title = SYNC_PROGRAM_TITLE;
    look.caption = QStringLiteral("Zelkor同步传输");
    look.client = QSize(322, 137);
    look.portListName = "ComboBox2";
    look.portGroup = OutlookSyncTexts(TEXT_CHOOSE_PORT);
    look.open = OutlookSyncTexts(TEXT_OPEN);
    look.close = OutlookSyncTexts(TEXT_CLOSE);
    look.exit = OutlookSyncTexts(TEXT_EXIT);
    look.buttonsFitTheirTexts = false;
    look.syncing = OutlookSyncTexts(TEXT_TRANSFERRING);
    look.file = OutlookSyncTexts(TEXT_FILE);
    look.download = OutlookSyncTexts(TEXT_DOWNLOAD);
    look.exitItem = OutlookSyncTexts(TEXT_EXIT);
    look.about = OutlookSyncTexts(TEXT_ABOUT);
    look.traceShown = false;
    return look;
}

} // namespace

// Members are built in the order the header declares them: m_mirelle, m_linkHost, then m_link,
// which is given the other two. They are destroyed in reverse, so the machine goes before what it
// refers to. Changing that order in the header would break both. ComboBox2 is the base window's
// port list under another name.
TForm1::TForm1(QWidget *parent)
    : SyncWindow(OutlookLook(), parent), ComboBox2(PortList()), m_linkHost(std::make_unique<OutlookLinkHost>(*this)),
      m_link(std::make_unique<LinkStateMachine>(*m_linkHost, m_mirelle, LinkVariant::Outlook))
{
    SpeedTimer = FormTimer(this, "SpeedTimer", kSpeedSwitchDelay, true);
    TaskTimer = FormTimer(this, "TaskTimer", kCloseAfterRunDelay, true);
    YModemTmr = FormTimer(this, "YModemTmr", kPanelSwitchDelay, true);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
    connect(DownloadAP1, &QAction::triggered, this, &TForm1::DownloadAP1Click);
    connect(ConnectTimer, &QTimer::timeout, this, &TForm1::ConnectTimerTimer);
    connect(BmpTimer, &QTimer::timeout, this, &TForm1::BmpTimerTimer);
    connect(SpeedTimer, &QTimer::timeout, this, &TForm1::SpeedTimerTimer);
    connect(TaskTimer, &QTimer::timeout, this, &TForm1::TaskTimerTimer);
    connect(YModemTmr, &QTimer::timeout, this, &TForm1::YModemTmrTimer);
    connect(PauseTimer, &QTimer::timeout, this, &TForm1::PauseTimerTimer);
    connect(&m_batch, &DownloadBatch::XmodemMsg, this, &TForm1::OnXmodemMsg);
    // Comes last, since it may show message boxes, and their event loop can deliver signals:
    // timers and connections must be in place by then.
    FormCreate();
}

void TForm1::FormCreate()
{
    // A refusal does not cut the set-up short: the port, the message subscription and the buttons
    // are still prepared, and the queued quit ends the program afterwards.
    if (!MayRun()) {
        Terminated = true;
        // Once the event loop runs; the window's close is not run.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    ComboBox2->setCurrentIndex(ReadComPortSetting());
    ShowPresence();
    auto *closeYourself = new MessageSubscription(MSG_CLOSE_YOURSELF, this);
    // QWidget::close leads to closeEvent, so a request from outside ends in the same FormClose as
    // the user's own closing.
    connect(closeYourself, &MessageSubscription::Received, this, &TForm1::close);
    Button2->setEnabled(false);
    m_highSpeed = 0;
}

// Both checks are made even if the first fails, so a user with both problems is told of both.
bool TForm1::MayRun()
{
    bool may = true;
    if (!RegistryKeyExists(OUTLOOK_INSTALLED_KEY)) {
        ShowMessageBox(this, kNoOutlook, kErrorCaption, MessageButtons::Ok, MessageIcon::Error);
        may = false;
    }
    if (DateLimitReached()) {
        ShowMessageBox(this, kDateLimit, kErrorCaption, MessageButtons::Ok, MessageIcon::Error);
        may = false;
    }
    return may;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Close events can come more than once; the teardown runs only for the first.
    if (!m_closed)
        FormClose();
    event->accept();
}

void TForm1::FormClose()
{
    // Set before anything else, because window events may still be handled during the teardown and
    // a second close must find it set. Button1Click also reads it to learn that OpenPort closed
    // the window.
    m_closed = true;
    // Gone for the user and the desktop at once; the run's end may take a
    // while yet.
    hide();
    TrayIcon1->hide();
    DropPresence();
    // Stopped before the port and the link are taken down, so that no timeout acts on them
    // halfway.
    for (QTimer *timer : {ConnectTimer, BmpTimer, SpeedTimer, TaskTimer, YModemTmr, PauseTimer})
        timer->stop();
    if (PortOpen())
        TerminatePort();
    // The library is ended directly, without RestoreDownloadControls, as the controls of a closing
    // window need no restoring.
    if (m_downloading) {
        m_serrin->SerrinTerminate();
        m_downloading = false;
    }
    // The machine is shut down first because m_mirelle is its data layer; only then may the
    // library be released.
    m_link->FormClose();
    m_mirelle.Release();
    // FormCreate reads this index back at the next start.
    WriteComPortSetting(ComboBox2->currentIndex());
}

// One button with two jobs: it cancels while a download runs and opens the port otherwise. Opening
// by hand starts at m_highSpeed 0, whatever an earlier run had switched to.
void TForm1::Button1Click()
{
    if (m_downloading) {
        m_serrin->SerrinTerminate();
        RestoreDownloadControls();
        SetStatus(QString());
    } else {
        m_highSpeed = 0;
        OpenPort();
        // OpenPort closes the window when a library cannot be bound; the link must not then be
        // told of an open port.
        if (m_closed)
            return;
    }
    m_linkState = 0;
    m_link->PortOpened();
}

// Binds the serial library, opens the port, then binds the Outlook library. A missing library
// closes the window, while a port that will not open only gives a message, so that another can be
// chosen.
void TForm1::OpenPort()
{
    if (!BindSerrin()) {
        ShowMessageBox(this, kLibraryMissing, SYNC_PROGRAM_TITLE, MessageButtons::Ok, MessageIcon::Question);
        ShowMessageBox(this, QStringLiteral("Open Dll Error..."), SYNC_PROGRAM_TITLE);
        close();
        return;
    }
    InitPort();
    if (m_portStatus == 0) {
        ShowMessageBox(this, kCantOpenPort, kErrorCaption, MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    // BindMirelle has already told the user and closed the window, and FormClose has ended the
    // port opened just above.
    if (!BindMirelle())
        return;
    Button1->setEnabled(false);
    UpdatePortControls();
}

bool TForm1::BindMirelle()
{
    std::string error;
    if (m_mirelle.Bind(error))
        return true;
    ShowMessageBox(this, kLibraryMissing, SYNC_PROGRAM_TITLE, MessageButtons::Ok, MessageIcon::Question);
    ShowMessageBox(this, QStringLiteral("Error Code: ") + QString::fromStdString(error), SYNC_PROGRAM_TITLE,
                   MessageButtons::Ok, MessageIcon::Question);
    close();
    return false;
}

// Everything follows from PortOpen(), so exactly one of the two buttons is enabled and the port
// list is locked while the port is open.
void TForm1::UpdatePortControls()
{
    ComboBox2->setEnabled(!PortOpen());
    Button1->setEnabled(!PortOpen());
    Button2->setEnabled(PortOpen());
    SetStatus(OutlookSyncTexts(PortOpen() ? TEXT_READY : TEXT_PORT_CLOSED));
}

void TForm1::ClosePort()
{
    Button1->setEnabled(false);
    if (PortOpen())
        TerminatePort();
    UpdatePortControls();
}

// Unlike ClosePort, this leaves the status bar alone, so a text the link has put there is not
// replaced by the one for a closed port.
void TForm1::DropPort()
{
    if (PortOpen())
        TerminatePort();
    Button1->setEnabled(true);
    Button2->setEnabled(false);
    ComboBox2->setEnabled(true);
}

void TForm1::Button2Click()
{
    if (PortOpen())
        ClosePort();
}

void TForm1::About1Click()
{
    TPIMAbout about(this);
    about.exec();
}

void TForm1::RxChar(const uint8_t *data, int length)
{
    m_link->RxChar(data, length);
}

void TForm1::WriteLog(int table, const QString &message)
{
    const QString name = TableText(unsigned(table));
    WriteQuaylinkLog(name, message);
    // The message itself goes only to the log; the status bar shows just the table's name.
    SetStatus(OutlookSyncTexts(TEXT_SYNCING) + name + "...");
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
    // Asked for on every tick, so the first tick brings the panel in if nothing else has.
    ShowSyncingPanel(true);
    NextAnimationFrame();
}

void TForm1::ShowSyncingPanel(bool show)
{
    // Tested before the panel is shown: afterwards it would count as visible and the pictures
    // would not be loaded. Repeated calls with the panel up load nothing.
    if (show && !Panel3->isVisible())
        LoadSyncPictures();
    Panel1->setVisible(!show);
    Panel3->setVisible(show);
    DownloadAP1->setEnabled(!show);
    Exit1->setEnabled(!show);
}

void TForm1::RunLinkAction(DeferredAction action)
{
    switch (action) {
    case SHOW_SYNC_PANEL:
        ShowSyncingPanel(true);
        break;
    case HIDE_SYNC_PANEL:
        ShowSyncingPanel(false);
        break;
    case SWITCH_TO_HIGH_SPEED:
        SpeedTimer->start();
        break;
    case CLOSE_PORT_AFTER_RUN:
        // Neither button may touch the port during the short wait; ClosePort sets both again when
        // TaskTimer fires.
        Button1->setEnabled(false);
        Button2->setEnabled(false);
        TaskTimer->start();
        break;
    case CANCEL_DOWNLOAD:
        // The download ends its cancels itself (OnXmodemMsg).
        break;
    }
}

void TForm1::SpeedTimerTimer()
{
    SpeedTimer->stop();
    // The port may have been closed while the timer ran; there is then nothing to switch.
    if (!PortOpen())
        return;
    TerminatePort();
    // Set between closing and opening, as OpenPort takes no speed argument. The reopening binds
    // the Outlook library again but, unlike Button1Click, does not call PortOpened.
    m_highSpeed = 1;
    OpenPort();
    Trace(QStringLiteral("Switch to HighSpeed..."));
}

void TForm1::TaskTimerTimer()
{
    TaskTimer->stop();
    ClosePort();
    // The link hears of it only once the port is closed and the controls are set.
    m_link->PortClosed();
}
