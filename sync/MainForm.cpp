// The Tidewell window.
#include "sync/MainForm.h"

#include "Pim/Users/AboutPIM.h"
#include "platform/broadcast.h"
#include "platform/datafolder.h"
#include "platform/dialogs.h"
#include "platform/windowpresence.h"
#include "sync/QuaylinkFiles.h"
#include "sync/SerrinBinding.h"
#include "sync/SyncLocks.h"
#include "sync/SyncMessages.h"
#include "sync/SyncPictures.h"
#include "sync/SyncTable.h"
#include "sync/TidewellSettings.h"

#include <QCloseEvent>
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

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      handover_([this](const uint8_t *data, int length) {
          idleSeconds_ = 0;
          if (length > 0)
              RxChar(data, length);
      })
{
    setObjectName("Form1");
    setWindowIcon(QIcon(SyncPicture(kPictureHandheld)));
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
    TrayIcon1->setToolTip(kQuaylinkTitle);
    PopupMenu2 = Named(new QMenu(this), "PopupMenu2");
    Exit2 = Named(PopupMenu2->addAction(QStringLiteral("Exit")), "Exit2");
    TrayIcon1->setContextMenu(PopupMenu2);

    ConnectTimer = Timer(this, "ConnectTimer", 1000);
    BmpTimer = Timer(this, "BmpTimer", 300);
    ShowPanelTimer = Timer(this, "ShowPanelTimer", int(kDeferral.count()));
    ShowPanelTimer->setSingleShot(true);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(Exit2, &QAction::triggered, this, &TForm1::Exit2Click);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
    connect(Clear1, &QAction::triggered, this, &TForm1::Clear1Click);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, &TForm1::TrayIcon1Click);
    connect(ConnectTimer, &QTimer::timeout, this, &TForm1::ConnectTimerTimer);
    connect(BmpTimer, &QTimer::timeout, this, &TForm1::BmpTimerTimer);
    connect(ShowPanelTimer, &QTimer::timeout, this, &TForm1::ShowPanelTimerTimer);

    setFixedSize(kClientWidth, menuBar()->sizeHint().height() + kClientHeight);
    FormCreate();
}

TForm1::~TForm1()
{
    // A window destroyed without being closed leaves no port open behind.
    if (PortOpen())
        TerminatePort();
}

void TForm1::FormCreate()
{
    ComboBox1->setCurrentIndex(ReadComPortSetting());
    presence_ = std::make_unique<WindowPresence>(kQuaylinkTitle);
    connect(presence_.get(), &WindowPresence::RaiseRequested, this, &TForm1::BringForward);
    closeYourself_ = new MessageSubscription(MsgCloseYourself, this);
    connect(closeYourself_, &MessageSubscription::Received, this, &TForm1::close);
    closeComPort_ = new MessageSubscription(MsgCloseComPort, this);
    connect(closeComPort_, &MessageSubscription::Received, this, [this] {
        if (Button2->isEnabled())
            ClosePort();
    });
}

void TForm1::showEvent(QShowEvent *event)
{
    setWindowTitle(kCaption);
    if (!centred_) {
        centred_ = true;
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QMainWindow::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!closed_)
        FormClose();
    event->accept();
}

void TForm1::FormClose()
{
    closed_ = true;
    ShowPanelTimer->stop();
    deferred_.clear();
    ConnectTimer->stop();
    BmpTimer->stop();
    BroadcastMessage(MsgSyncStopped);
    if (PortOpen())
        TerminatePort();
    WriteComPortSetting(ComboBox1->currentIndex());
    TrayIcon1->hide();
    // The window is gone for the desktop from here on.
    presence_.reset();
}

void TForm1::TerminatePort()
{
    serrin_->SerrinTerminate2();
    handover_.Discard();
    QThread::msleep(kPortSettle.count());
    portStatus_ = 0;
}

void TForm1::Button1Click()
{
    OpenPort();
}

void TForm1::OpenPort()
{
    highSpeed_ = 0;
    if (!ProbeDesktopIdle())
        return;
    if (!serrin_) {
        std::string error;
        serrin_ = SerrinBinding::Bind(error);
        if (!serrin_) {
            qWarning("Tidewell: %s", error.c_str());
            ShowMessageBox(this, QStringLiteral("Open Dll Error..."), kQuaylinkTitle);
            close();
            return;
        }
    }
    portStatus_ = serrin_->SerrinInit2(uint16_t(ComboBox1->currentIndex()), highSpeed_, ComRxProc);
    if (portStatus_ == 0) {
        ShowMessageBox(this, QStringLiteral("Can't open Com port"), QStringLiteral("Error"), MessageButtons::Ok,
                       MessageIcon::Error);
    } else {
        Button1->setEnabled(false);
        UpdatePortControls();
    }
    EnterDataFolder();
    idleSeconds_ = 0;
}

void TForm1::UpdatePortControls()
{
    ComboBox1->setEnabled(portStatus_ == 0);
    Button1->setEnabled(ComboBox1->isEnabled());
    Button2->setEnabled(portStatus_ != 0);
    SetStatus(portStatus_ != 0 ? QStringLiteral("Ready...") : QStringLiteral("Com port is closed"));
}

void TForm1::ClosePort()
{
    StoreDeferredAction(HideSyncPanel);
    if (serrin_)
        TerminatePort();
    highSpeed_ = 0;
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

void TForm1::RxChar(const uint8_t *, int length)
{
    Trace(QString::asprintf("packet Length = %d", length));
}

int32_t TForm1::SendToPort(const void *data, int32_t length)
{
    if (!PortOpen())
        return 0;
    return serrin_->ComSendData(data, length);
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
    const QString name = QString::fromLatin1(SyncTableName(table));
    std::filesystem::path folder = DataFolder();
    if (folder.empty() || !AppendQuaylinkLog(folder / QUAYLINK_LOG_NAME, name, message))
        qWarning("Tidewell: cannot append to %s", QUAYLINK_LOG_NAME);
    if (table != 0)
        SetStatus("Syncing " + name + "...");
}

void TForm1::ConnectTimerTimer()
{
    ++idleSeconds_;
}

void TForm1::BmpTimerTimer()
{
    ++bmpCount_;
    Image2->setPixmap(SyncPicture(kPictureFirstFrame + bmpCount_ % kPictureFrames));
}

void TForm1::StoreDeferredAction(DeferredAction action)
{
    deferred_.push_back({action, std::chrono::steady_clock::now() + kDeferral});
    if (!ShowPanelTimer->isActive())
        ArmShowPanelTimer();
}

void TForm1::ArmShowPanelTimer()
{
    if (deferred_.empty())
        return;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deferred_.front().due - std::chrono::steady_clock::now());
    ShowPanelTimer->start(int(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
}

void TForm1::ShowPanelTimerTimer()
{
    ShowPanelTimer->stop();
    while (!deferred_.empty() && deferred_.front().due <= std::chrono::steady_clock::now()) {
        int action = deferred_.front().action;
        deferred_.pop_front();
        RunDeferredAction(action);
        if (closed_)
            return;
    }
    ArmShowPanelTimer();
}

void TForm1::RunDeferredAction(int action)
{
    switch (action) {
    case ShowSyncPanel:
        ShowSyncingPanel(true);
        break;
    case HideSyncPanel:
        ShowSyncingPanel(false);
        break;
    case SwitchToHighSpeed:
        if (!PortOpen())
            break;
        TerminatePort();
        highSpeed_ = 1;
        portStatus_ = serrin_->SerrinInit2(uint16_t(ComboBox1->currentIndex()), highSpeed_, ComRxProc);
        // A port that did not come back shows as closed, so it can be opened again.
        if (!PortOpen())
            UpdatePortControls();
        Trace(QStringLiteral("Switch to HighSpeed..."));
        break;
    case ClosePortAfterRun:
        ClosePort();
        BroadcastMessage(MsgSyncOK);
        break;
    }
}

void TForm1::ShowSyncingPanel(bool show)
{
    if (show) {
        Image1->setPixmap(SyncPicture(kPicturePC));
        Image2->setPixmap(SyncPicture(kPictureFirstFrame));
        Image3->setPixmap(SyncPicture(kPictureHandheld));
    }
    Panel1->setVisible(!show);
    Panel3->setVisible(show);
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
