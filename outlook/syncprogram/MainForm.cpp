// The TidewellOutlook window.
#include "outlook/syncprogram/MainForm.h"

#include "Pim/Main/DateLimit.h"
#include "outlook/syncprogram/OutlookSyncTexts.h"
#include "outlook/syncprogram/PIMAbout.h"
#include "platform/broadcast.h"
#include "platform/datafolder.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/windowpresence.h"
#include "sync/QuaylinkFiles.h"
#include "sync/SerrinBinding.h"
#include "sync/SyncMessages.h"
#include "sync/SyncPictures.h"
#include "sync/SyncWindow.h"
#include "sync/TidewellSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using namespace std::chrono_literals;

const QString kCaption = QStringLiteral("Zelkor同步传输");
const QString kErrorCaption = QStringLiteral("错误");
const QString kNoOutlook = QStringLiteral("未安装Outlook 2000");
const QString kDateLimit = QStringLiteral("日期超过2036/12/31");
const QString kCantOpenPort = QStringLiteral("无法打开串口");
const QString kLibraryMissing = QStringLiteral("找不到重要的DLL档！");
// The window's client area below the menu.
const int kClientWidth = 322;
const int kClientHeight = 137;
// The trace lies below the visible part of the window.
const int kTraceHeight = 160;
const int kTraceLines = 5000;
// How long a closed port is left alone before anything else happens on it.
const auto kPortSettle = 500ms;
const int kSpeedSwitchDelay = 1000;
const int kCloseAfterRunDelay = 10;
const int kPanelSwitchDelay = 5;

QString TableText(unsigned table)
{
    return table < SYNC_TABLE_COUNT ? OutlookSyncTexts(int(table)) : QString();
}

// The window as the link's host.
class OutlookLinkHost : public LinkHost {
public:
    explicit OutlookLinkHost(TForm1 &form) : m_form(form) {}

    int32_t Send(const void *data, int32_t length) override { return m_form.SendToPort(data, length); }
    void ClosePort() override { m_form.DropPort(); }
    void Trace(const std::string &line) override { m_form.Trace(QString::fromStdString(line)); }
    void ClearTrace() override { m_form.Memo1->clear(); }
    void SetStatus(const std::string &text) override { m_form.SetStatus(QString::fromStdString(text)); }
    void WriteLog(unsigned table, const std::string &message) override
    {
        m_form.WriteLog(int(table), QString::fromStdString(message));
    }
    void StoreDeferredAction(DeferredAction action) override { m_form.RunLinkAction(action); }
    void RestoreControls() override { m_form.RestoreDownloadControls(); }
    void SetConnectTimer(bool on) override
    {
        if (on)
            m_form.ConnectTimer->start();
        else
            m_form.ConnectTimer->stop();
    }
    void SetAnimation(bool on) override { m_form.SetAnimation(on); }
    void Broadcast(const char *text) override { BroadcastMessage(QString::fromLatin1(text)); }
    void ShowVersionMessage(const std::string &text) override
    {
        ShowMessageBox(&m_form, QString::fromStdString(text), SYNC_PROGRAM_TITLE, MessageButtons::Ok,
                       MessageIcon::Question);
    }
    void WriteBaudRate(int value) override
    {
        if (!WriteBaudRateSetting(value))
            qWarning("TidewellOutlook: cannot store BaudRate");
    }
    void StartPauseTimer(std::chrono::milliseconds duration) override { m_form.PauseTimer->start(duration); }
    int32_t Now() override { return int32_t(QDateTime::currentSecsSinceEpoch()); }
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
        case LinkStatus::StartFailed:
            break;
        }
        return " ";
    }

private:
    TForm1 &m_form;
};

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_handover([this](const uint8_t *data, int length) { RxChar(data, length); }),
      m_linkHost(std::make_unique<OutlookLinkHost>(*this)),
      m_link(std::make_unique<LinkStateMachine>(*m_linkHost, m_mirelle, LinkVariant::Outlook))
{
    setObjectName("Form1");
    setWindowIcon(QIcon(SyncPicture(PICTURE_HANDHELD)));
    auto *client = new QWidget(this);
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel1 = SyncPanel(client, "Panel1");
    GroupBox1 = Named(new QGroupBox(OutlookSyncTexts(TEXT_CHOOSE_PORT), Panel1), "GroupBox1");
    ComboBox2 = Named(new QComboBox(GroupBox1), "ComboBox2");
    auto *portBox = new QHBoxLayout(GroupBox1);
    portBox->setContentsMargins(4, 0, 4, 2);
    portBox->addWidget(ComboBox2);
    Button1 = Named(new QPushButton(OutlookSyncTexts(TEXT_OPEN), Panel1), "Button1");
    Button2 = Named(new QPushButton(OutlookSyncTexts(TEXT_CLOSE), Panel1), "Button2");
    Button7 = Named(new QPushButton(OutlookSyncTexts(TEXT_EXIT), Panel1), "Button7");
    auto *portRow = new QHBoxLayout(Panel1);
    portRow->setContentsMargins(4, 2, 4, 2);
    portRow->addWidget(GroupBox1, 1);
    for (QPushButton *button : {Button1, Button2, Button7})
        portRow->addWidget(button);

    Panel3 = SyncPanel(client, "Panel3");
    Label2 = Named(new QLabel(OutlookSyncTexts(TEXT_TRANSFERRING), Panel3), "Label2");
    Image1 = Named(new QLabel(Panel3), "Image1");
    Image2 = Named(new QLabel(Panel3), "Image2");
    Image3 = Named(new QLabel(Panel3), "Image3");
    auto *syncRow = new QHBoxLayout(Panel3);
    syncRow->setContentsMargins(4, 2, 4, 2);
    syncRow->addWidget(Label2);
    syncRow->addStretch();
    for (QLabel *image : {Image1, Image2, Image3})
        syncRow->addWidget(image);
    Panel3->hide();

    Panel4 = SyncPanel(client, "Panel4");
    // Two rows of progress: a little higher than the port panel it replaces.
    Panel4->setFixedHeight(SYNC_PANEL_HEIGHT + 4);
    Label3 = Named(new QLabel(Panel4), "Label3");
    ProgressBar2 = Named(new QProgressBar(Panel4), "ProgressBar2");
    Label4 = Named(new QLabel(Panel4), "Label4");
    ProgressBar1 = Named(new QProgressBar(Panel4), "ProgressBar1");
    for (QProgressBar *bar : {ProgressBar1, ProgressBar2})
        bar->setRange(0, 100);
    auto *downloadGrid = new QGridLayout(Panel4);
    downloadGrid->setContentsMargins(4, 2, 4, 2);
    downloadGrid->setVerticalSpacing(0);
    downloadGrid->addWidget(Label3, 0, 0);
    downloadGrid->addWidget(ProgressBar2, 0, 1);
    downloadGrid->addWidget(Label4, 1, 0);
    downloadGrid->addWidget(ProgressBar1, 1, 1);
    Panel4->hide();

    column->addWidget(Panel1);
    column->addWidget(Panel3);
    column->addWidget(Panel4);
    column->addStretch();
    setCentralWidget(client);

    Memo1 = Named(new QPlainTextEdit(client), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setMaximumBlockCount(kTraceLines);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setContextMenuPolicy(Qt::ActionsContextMenu);
    Memo1->setGeometry(0, kClientHeight, kClientWidth, kTraceHeight);
    Clear1 = Named(new QAction(QStringLiteral("Clear"), Memo1), "Clear1");
    Memo1->addAction(Clear1);

    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    setStatusBar(StatusBar1);

    File1 = Named(menuBar()->addMenu(OutlookSyncTexts(TEXT_FILE)), "File1");
    DownloadAP1 = Named(File1->addAction(OutlookSyncTexts(TEXT_DOWNLOAD)), "DownloadAP1");
    Exit1 = Named(File1->addAction(OutlookSyncTexts(TEXT_EXIT)), "Exit1");
    About1 = Named(menuBar()->addAction(OutlookSyncTexts(TEXT_ABOUT)), "About1");

    TrayIcon1 = Named(new QSystemTrayIcon(windowIcon(), this), "TrayIcon1");
    TrayIcon1->setToolTip(SYNC_PROGRAM_TITLE);
    PopupMenu2 = Named(new QMenu(this), "PopupMenu2");
    Exit2 = Named(PopupMenu2->addAction(QStringLiteral("Exit")), "Exit2");
    TrayIcon1->setContextMenu(PopupMenu2);

    ConnectTimer = FormTimer(this, "ConnectTimer", 1000);
    BmpTimer = FormTimer(this, "BmpTimer", 300);
    SpeedTimer = FormTimer(this, "SpeedTimer", kSpeedSwitchDelay, true);
    TaskTimer = FormTimer(this, "TaskTimer", kCloseAfterRunDelay, true);
    YModemTmr = FormTimer(this, "YModemTmr", kPanelSwitchDelay, true);
    PauseTimer = FormTimer(this, "PauseTimer", 0, true);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(Exit2, &QAction::triggered, this, &TForm1::Exit2Click);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
    connect(DownloadAP1, &QAction::triggered, this, &TForm1::DownloadAP1Click);
    connect(Clear1, &QAction::triggered, this, &TForm1::Clear1Click);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, &TForm1::TrayIcon1Click);
    connect(ConnectTimer, &QTimer::timeout, this, &TForm1::ConnectTimerTimer);
    connect(BmpTimer, &QTimer::timeout, this, &TForm1::BmpTimerTimer);
    connect(SpeedTimer, &QTimer::timeout, this, &TForm1::SpeedTimerTimer);
    connect(TaskTimer, &QTimer::timeout, this, &TForm1::TaskTimerTimer);
    connect(YModemTmr, &QTimer::timeout, this, &TForm1::YModemTmrTimer);
    connect(PauseTimer, &QTimer::timeout, this, &TForm1::PauseTimerTimer);
    connect(&m_batch, &DownloadBatch::XmodemMsg, this, &TForm1::OnXmodemMsg);

    setFixedSize(kClientWidth, menuBar()->sizeHint().height() + kClientHeight);
    FormCreate();
}

TForm1::~TForm1()
{
    // A window destroyed without being closed leaves no port open behind.
    if (PortOpen())
        TerminatePort();
    if (m_downloading)
        m_serrin->SerrinTerminate();
}

void TForm1::FormCreate()
{
    if (!MayRun()) {
        Terminated = true;
        // Once the event loop runs; the window's close is not run.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    ComboBox2->addItems({"COM1", "COM2", "COM3", "COM4"});
    ComboBox2->setCurrentIndex(ReadComPortSetting());
    m_presence = std::make_unique<WindowPresence>(SYNC_PROGRAM_TITLE);
    connect(m_presence.get(), &WindowPresence::RaiseRequested, this, [this] { BringWindowForward(this, TrayIcon1); });
    auto *closeYourself = new MessageSubscription(MSG_CLOSE_YOURSELF, this);
    connect(closeYourself, &MessageSubscription::Received, this, &TForm1::close);
    Button2->setEnabled(false);
    m_highSpeed = 0;
}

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

void TForm1::showEvent(QShowEvent *event)
{
    setWindowTitle(kCaption);
    if (!m_centred) {
        m_centred = true;
        CentreOnScreen(this);
    }
    QMainWindow::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!m_closed)
        FormClose();
    event->accept();
}

void TForm1::FormClose()
{
    m_closed = true;
    // Gone for the user and the desktop at once; the run's end may take a
    // while yet.
    hide();
    TrayIcon1->hide();
    m_presence.reset();
    for (QTimer *timer : {ConnectTimer, BmpTimer, SpeedTimer, TaskTimer, YModemTmr, PauseTimer})
        timer->stop();
    if (PortOpen())
        TerminatePort();
    if (m_downloading) {
        m_serrin->SerrinTerminate();
        m_downloading = false;
    }
    m_link->FormClose();
    m_mirelle.Release();
    WriteComPortSetting(ComboBox2->currentIndex());
}

void TForm1::TerminatePort()
{
    m_serrin->SerrinTerminate2();
    m_handover.Discard();
    QThread::msleep(kPortSettle.count());
    m_portStatus = 0;
}

bool TForm1::BindSerrin()
{
    if (m_serrin)
        return true;
    std::string error;
    m_serrin = SerrinBinding::Bind(error);
    if (!m_serrin)
        qWarning("TidewellOutlook: %s", error.c_str());
    return m_serrin != nullptr;
}

void TForm1::Button1Click()
{
    if (m_downloading) {
        m_serrin->SerrinTerminate();
        RestoreDownloadControls();
        SetStatus(QString());
    } else {
        m_highSpeed = 0;
        OpenPort();
        if (m_closed)
            return;
    }
    m_linkState = 0;
    m_link->PortOpened();
}

void TForm1::OpenPort()
{
    if (!BindSerrin()) {
        ShowMessageBox(this, kLibraryMissing, SYNC_PROGRAM_TITLE, MessageButtons::Ok, MessageIcon::Question);
        ShowMessageBox(this, QStringLiteral("Open Dll Error..."), SYNC_PROGRAM_TITLE);
        close();
        return;
    }
    m_portStatus = m_serrin->SerrinInit2(uint16_t(ComboBox2->currentIndex()), m_highSpeed, ComRxProc);
    if (m_portStatus == 0) {
        ShowMessageBox(this, kCantOpenPort, kErrorCaption, MessageButtons::Ok, MessageIcon::Error);
        return;
    }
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

void TForm1::DropPort()
{
    if (PortOpen()) {
        m_serrin->SerrinTerminate2();
        m_handover.Discard();
        m_portStatus = 0;
    }
    Button1->setEnabled(true);
    Button2->setEnabled(false);
    ComboBox2->setEnabled(true);
}

void TForm1::Button2Click()
{
    if (PortOpen())
        ClosePort();
}

void TForm1::Button7Click()
{
    close();
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::Exit2Click()
{
    close();
}

void TForm1::About1Click()
{
    TPIMAbout about(this);
    about.exec();
}

void TForm1::Clear1Click()
{
    Memo1->clear();
}

void TForm1::RxChar(const uint8_t *data, int length)
{
    m_link->RxChar(data, length);
}

int32_t TForm1::SendToPort(const void *data, int32_t length)
{
    if (!PortOpen())
        return 0;
    return m_serrin->ComSendData(data, length);
}

void TForm1::Trace(const QString &line)
{
    Memo1->appendPlainText(line);
}

void TForm1::SetStatus(const QString &text)
{
    StatusBar1->showMessage(text);
}

void TForm1::WriteLog(int table, const QString &message)
{
    const QString name = TableText(unsigned(table));
    const std::filesystem::path folder = DataFolder();
    if (folder.empty() || !AppendQuaylinkLog(folder / QUAYLINK_LOG_NAME, name, message))
        qWarning("TidewellOutlook: cannot append to %s", QUAYLINK_LOG_NAME);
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

void TForm1::SetAnimation(bool on)
{
    if (on) {
        BmpTimer->start();
        return;
    }
    BmpTimer->stop();
    Image2->setPixmap(SyncPicture(PICTURE_FIRST_FRAME));
}

void TForm1::BmpTimerTimer()
{
    ++m_bmpCount;
    ShowSyncingPanel(true);
    Image2->setPixmap(SyncPicture(PICTURE_FIRST_FRAME + m_bmpCount % PICTURE_FRAMES));
}

void TForm1::ShowSyncingPanel(bool show)
{
    if (show && !Panel3->isVisible()) {
        Image1->setPixmap(SyncPicture(PICTURE_PC));
        Image2->setPixmap(SyncPicture(PICTURE_FIRST_FRAME));
        Image3->setPixmap(SyncPicture(PICTURE_HANDHELD));
    }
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
    if (!PortOpen())
        return;
    TerminatePort();
    m_highSpeed = 1;
    OpenPort();
    Trace(QStringLiteral("Switch to HighSpeed..."));
}

void TForm1::TaskTimerTimer()
{
    TaskTimer->stop();
    ClosePort();
    m_link->PortClosed();
}

void TForm1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        FollowTrayOnStateChange(this, TrayIcon1);
}

void TForm1::TrayIcon1Click(QSystemTrayIcon::ActivationReason reason)
{
    RestoreFromTray(this, TrayIcon1, reason);
}
