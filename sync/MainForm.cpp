// The Tidewell window.
#include "sync/MainForm.h"

#include "Pim/Users/AboutPIM.h"
#include "platform/broadcast.h"
#include "platform/datafolder.h"
#include "platform/dialogs.h"
#include "platform/namedlock.h"
#include "platform/windowpresence.h"
#include "sync/LinkProtocol.h"
#include "sync/QuaylinkFiles.h"
#include "sync/SerrinBinding.h"
#include "sync/SyncLocks.h"
#include "sync/SyncMessages.h"
#include "sync/SyncPictures.h"
#include "sync/TidewellSettings.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using namespace std::chrono_literals;

const QString kCaption = QStringLiteral("Zelkor Quaylink");
// The window's client area below the menu: port panel, trace and status bar.
const int kClientWidth = 316;
const int kClientHeight = 140;
const int kPanelHeight = 48;
// Lines kept in the trace: a run writes several per record.
const int kTraceLines = 5000;
// How long a closed port is left alone before anything else happens on it.
const auto kPortSettle = 500ms;
const auto kDeferral = 50ms;

template <class Widget>
Widget *Named(Widget *widget, const char *name)
{
    widget->setObjectName(name);
    return widget;
}

QFrame *Panel(QWidget *parent, const char *name)
{
    auto *panel = Named(new QFrame(parent), name);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setFixedHeight(kPanelHeight);
    return panel;
}

QTimer *Timer(QObject *parent, const char *name, int interval)
{
    auto *timer = Named(new QTimer(parent), name);
    timer->setInterval(interval);
    timer->setTimerType(Qt::PreciseTimer);
    return timer;
}

// The window as the link's host.
class FormLinkHost : public LinkHost {
public:
    explicit FormLinkHost(TForm1 &form) : m_form(form) {}

    int32_t Send(const void *data, int32_t length) override { return m_form.SendToPort(data, length); }
    void ClosePort() override { m_form.ClosePort(); }
    void Trace(const std::string &line) override { m_form.Trace(QString::fromStdString(line)); }
    void ClearTrace() override { m_form.Memo1->clear(); }
    void SetStatus(const std::string &text) override { m_form.SetStatus(QString::fromStdString(text)); }
    void WriteLog(unsigned table, const std::string &message) override
    {
        m_form.WriteLog(int(table), QString::fromStdString(message));
    }
    void StoreDeferredAction(DeferredAction action) override { m_form.StoreDeferredAction(action); }
    void RestoreControls() override { m_form.RestoreDownloadControls(); }
    void SetConnectTimer(bool on) override
    {
        if (on)
            m_form.ConnectTimer->start();
        else
            m_form.ConnectTimer->stop();
    }
    void SetAnimation(bool on) override
    {
        if (on) {
            m_form.BmpTimer->start();
            return;
        }
        m_form.BmpTimer->stop();
        m_form.Image2->setPixmap(SyncPicture(PICTURE_FIRST_FRAME));
    }
    void Broadcast(const char *text) override { BroadcastMessage(QString::fromLatin1(text)); }
    void ShowVersionMessage(const std::string &text) override
    {
        ShowMessageBox(&m_form, QString::fromStdString(text), QUAYLINK_TITLE, MessageButtons::Ok,
                       MessageIcon::Information);
    }
    bool DesktopIdle() override { return ProbeDesktopIdle(); }
    void WriteBaudRate(int value) override
    {
        if (!WriteBaudRateSetting(value))
            qWarning("Tidewell: cannot store BaudRate");
    }
    void TakeRunLock() override { m_runLock.TryLock(kRunLockWait); }
    void ReleaseRunLock() override { m_runLock.Release(); }
    void StartPauseTimer(std::chrono::milliseconds duration) override { m_form.PauseTimer->start(duration); }
    int32_t Now() override { return int32_t(QDateTime::currentSecsSinceEpoch()); }

private:
    static constexpr std::chrono::milliseconds kRunLockWait{500};
    TForm1 &m_form;
    NamedLock m_runLock{RUN_LOCK_NAME};
};

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_handover([this](const uint8_t *data, int length) { RxChar(data, length); }),
      m_linkHost(std::make_unique<FormLinkHost>(*this)), m_link(std::make_unique<LinkStateMachine>(*m_linkHost, m_linkData))
{
    setObjectName("Form1");
    setWindowIcon(QIcon(SyncPicture(PICTURE_HANDHELD)));
    auto *client = new QWidget(this);
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel1 = Panel(client, "Panel1");
    GroupBox1 = Named(new QGroupBox(QStringLiteral("Serial Port  "), Panel1), "GroupBox1");
    ComboBox1 = Named(new QComboBox(GroupBox1), "ComboBox1");
    ComboBox1->addItems({"COM1", "COM2", "COM3", "COM4"});
    auto *portBox = new QHBoxLayout(GroupBox1);
    portBox->setContentsMargins(4, 0, 4, 2);
    portBox->addWidget(ComboBox1);
    Button1 = Named(new QPushButton(QStringLiteral("Open Port"), Panel1), "Button1");
    Button2 = Named(new QPushButton(QStringLiteral("Close Port"), Panel1), "Button2");
    Button2->setEnabled(false);
    Button7 = Named(new QPushButton(QStringLiteral("Exit"), Panel1), "Button7");
    auto *portRow = new QHBoxLayout(Panel1);
    portRow->setContentsMargins(4, 2, 4, 2);
    portRow->addWidget(GroupBox1, 1);
    // As wide as their texts: the port box needs the room.
    for (QPushButton *button : {Button1, Button2, Button7}) {
        button->setMinimumWidth(0);
        button->setMaximumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
        portRow->addWidget(button);
    }

    Panel3 = Panel(client, "Panel3");
    Label2 = Named(new QLabel(QStringLiteral("Now Syncing"), Panel3), "Label2");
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

    Panel4 = Panel(client, "Panel4");
    // Two rows of progress: a little higher than the port panel it replaces.
    Panel4->setFixedHeight(kPanelHeight + 4);
    Label3 = Named(new QLabel(QStringLiteral("Sending "), Panel4), "Label3");
    ProgressBar2 = Named(new QProgressBar(Panel4), "ProgressBar2");
    Label4 = Named(new QLabel(QStringLiteral("Progress in total"), Panel4), "Label4");
    ProgressBar1 = Named(new QProgressBar(Panel4), "ProgressBar1");
    auto *downloadGrid = new QGridLayout(Panel4);
    downloadGrid->setContentsMargins(4, 2, 4, 2);
    downloadGrid->setVerticalSpacing(0);
    downloadGrid->addWidget(Label3, 0, 0);
    downloadGrid->addWidget(ProgressBar2, 0, 1);
    downloadGrid->addWidget(Label4, 1, 0);
    downloadGrid->addWidget(ProgressBar1, 1, 1);
    Panel4->hide();

    Memo1 = Named(new QPlainTextEdit(client), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setMaximumBlockCount(kTraceLines);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setContextMenuPolicy(Qt::ActionsContextMenu);
    Clear1 = Named(new QAction(QStringLiteral("Clear"), Memo1), "Clear1");
    Memo1->addAction(Clear1);

    column->addWidget(Panel1);
    column->addWidget(Panel3);
    column->addWidget(Panel4);
    column->addWidget(Memo1, 1);
    setCentralWidget(client);

    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    setStatusBar(StatusBar1);

    File1 = Named(menuBar()->addMenu(QStringLiteral("File")), "File1");
    DownloadAP1 = Named(File1->addAction(QStringLiteral("Download")), "DownloadAP1");
    Exit1 = Named(File1->addAction(QStringLiteral("Exit")), "Exit1");
    About1 = Named(menuBar()->addAction(QStringLiteral("About")), "About1");

    TrayIcon1 = Named(new QSystemTrayIcon(windowIcon(), this), "TrayIcon1");
    TrayIcon1->setToolTip(QUAYLINK_TITLE);
    PopupMenu2 = Named(new QMenu(this), "PopupMenu2");
    Exit2 = Named(PopupMenu2->addAction(QStringLiteral("Exit")), "Exit2");
    TrayIcon1->setContextMenu(PopupMenu2);

    ConnectTimer = Timer(this, "ConnectTimer", 1000);
    BmpTimer = Timer(this, "BmpTimer", 300);
    ShowPanelTimer = Timer(this, "ShowPanelTimer", int(kDeferral.count()));
    ShowPanelTimer->setSingleShot(true);
    PauseTimer = Timer(this, "PauseTimer", 0);
    PauseTimer->setSingleShot(true);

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
    connect(PauseTimer, &QTimer::timeout, this, &TForm1::PauseTimerTimer);
    connect(BmpTimer, &QTimer::timeout, this, &TForm1::BmpTimerTimer);
    connect(ShowPanelTimer, &QTimer::timeout, this, &TForm1::ShowPanelTimerTimer);

    setFixedSize(kClientWidth, menuBar()->sizeHint().height() + kClientHeight);
    AttachXmodemCodes();
    FormCreate();
}

TForm1::~TForm1()
{
    // A window destroyed without being closed leaves no port open behind.
    if (PortOpen())
        TerminatePort();
    if (m_downloading)
        m_serrin->SerrinTerminate();
    DetachXmodemCodes();
}

void TForm1::FormCreate()
{
    ComboBox1->setCurrentIndex(ReadComPortSetting());
    m_presence = std::make_unique<WindowPresence>(QUAYLINK_TITLE);
    connect(m_presence.get(), &WindowPresence::RaiseRequested, this, &TForm1::BringForward);
    auto *closeYourself = new MessageSubscription(MSG_CLOSE_YOURSELF, this);
    connect(closeYourself, &MessageSubscription::Received, this, &TForm1::close);
    auto *closeComPort = new MessageSubscription(MSG_CLOSE_COM_PORT, this);
    connect(closeComPort, &MessageSubscription::Received, this, [this] {
        if (Button2->isEnabled())
            ClosePort();
    });
}

void TForm1::showEvent(QShowEvent *event)
{
    setWindowTitle(kCaption);
    if (!m_centred) {
        m_centred = true;
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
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
    ShowPanelTimer->stop();
    m_deferred.clear();
    ConnectTimer->stop();
    PauseTimer->stop();
    BmpTimer->stop();
    BroadcastMessage(MsgSyncStopped);
    m_link->FormClose();
    if (PortOpen())
        TerminatePort();
    if (m_downloading) {
        m_serrin->SerrinTerminate();
        m_downloading = false;
    }
    WriteComPortSetting(ComboBox1->currentIndex());
    TrayIcon1->hide();
    // The window is gone for the desktop from here on.
    m_presence.reset();
}

void TForm1::TerminatePort()
{
    m_serrin->SerrinTerminate2();
    m_handover.Discard();
    QThread::msleep(kPortSettle.count());
    m_portStatus = 0;
}

void TForm1::Button1Click()
{
    if (m_downloading)
        CancelDownload();
    else
        OpenPort();
}

void TForm1::OpenPort()
{
    m_highSpeed = 0;
    if (!ProbeDesktopIdle())
        return;
    if (!m_serrin) {
        std::string error;
        m_serrin = SerrinBinding::Bind(error);
        if (!m_serrin) {
            qWarning("Tidewell: %s", error.c_str());
            ShowMessageBox(this, QStringLiteral("Open Dll Error..."), QUAYLINK_TITLE);
            close();
            return;
        }
    }
    m_portStatus = m_serrin->SerrinInit2(uint16_t(ComboBox1->currentIndex()), m_highSpeed, ComRxProc);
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
    ShowAbout();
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
    const std::string_view tableName = SyncTableName(unsigned(table));
    const QString name = QString::fromLatin1(tableName.data(), qsizetype(tableName.size()));
    std::filesystem::path folder = DataFolder();
    if (folder.empty() || !AppendQuaylinkLog(folder / QUAYLINK_LOG_NAME, name, message))
        qWarning("Tidewell: cannot append to %s", QUAYLINK_LOG_NAME);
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
    ++m_bmpCount;
    Image2->setPixmap(SyncPicture(PICTURE_FIRST_FRAME + m_bmpCount % PICTURE_FRAMES));
}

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
    auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deferred.front().due - std::chrono::steady_clock::now());
    ShowPanelTimer->start(int(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
}

void TForm1::ShowPanelTimerTimer()
{
    ShowPanelTimer->stop();
    while (!m_deferred.empty() && m_deferred.front().due <= std::chrono::steady_clock::now()) {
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
        if (!PortOpen())
            break;
        TerminatePort();
        m_highSpeed = 1;
        m_portStatus = m_serrin->SerrinInit2(uint16_t(ComboBox1->currentIndex()), m_highSpeed, ComRxProc);
        // A port that did not come back shows as closed, so it can be opened again.
        if (!PortOpen())
            UpdatePortControls();
        Trace(QStringLiteral("Switch to HighSpeed..."));
        break;
    case CLOSE_PORT_AFTER_RUN:
        ClosePort();
        BroadcastMessage(MsgSyncOK);
        break;
    case CANCEL_DOWNLOAD:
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
    if (show) {
        Image1->setPixmap(SyncPicture(PICTURE_PC));
        Image2->setPixmap(SyncPicture(PICTURE_FIRST_FRAME));
        Image3->setPixmap(SyncPicture(PICTURE_HANDHELD));
    }
    // A download started meanwhile keeps its own panel and menu.
    if (!m_downloading)
        Panel1->setVisible(!show);
    Panel3->setVisible(show);
    if (m_downloading)
        return;
    DownloadAP1->setEnabled(!show);
    Exit1->setEnabled(!show);
}

void TForm1::BringForward()
{
    TrayIcon1->hide();
    if (isMinimized() || isHidden())
        showNormal();
    raise();
    activateWindow();
}

void TForm1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (!isMinimized()) {
        TrayIcon1->hide();
    } else if (QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIcon1->show();
        // Not from inside the state change itself.
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

void TForm1::TrayIcon1Click(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
        return;
    TrayIcon1->hide();
    showMinimized();
    showNormal();
    activateWindow();
}
