/*
 * Builds the sync window from a SyncWindowLook and carries its port, trace, download and tray
 * handling. BindSerrin must have succeeded before a port is opened or a download step runs,
 * because those methods use m_serrin unchecked. Data passed through m_handover comes out at
 * RxChar. SyncWindowHost passes the calls it receives on to the window, its timers and its trace,
 * converting standard strings to Qt ones on the way.
 */
#include "sync/SyncWindow.h"

#include "platform/broadcast.h"
#include "platform/datafolder.h"
#include "platform/dialogs.h"
#include "platform/windowpresence.h"
#include "sync/QuaylinkFiles.h"
#include "sync/SerrinBinding.h"
#include "sync/SyncPictures.h"
#include "sync/TidewellSettings.h"

#include <QComboBox>
#include <QDateTime>
#include <QFrame>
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

#include <chrono>

namespace {

// Lines kept in the trace: a run writes several per record.
const int kTraceLines = 5000;
// The height of the trace where it lies below what the window shows.
const int kHiddenTraceHeight = 160;
// How long a closed port is left alone before anything else happens on it.
const std::chrono::milliseconds kPortSettle{500};

QFrame *Panel(QWidget *parent, const char *name)
{
    auto *panel = Named(new QFrame(parent), name);
    panel->setFrameShape(QFrame::NoFrame);
    // The fixed height keeps the column layout from stretching a panel when others are hidden.
    panel->setFixedHeight(SYNC_PANEL_HEIGHT);
    return panel;
}

} // namespace

// The timer is returned stopped, and the caller starts it. The precise type keeps to milliseconds,
// where Qt's default coarse type may be off by about 5 percent.
QTimer *FormTimer(QObject *parent, const char *name, int interval, bool singleShot)
{
    auto *timer = Named(new QTimer(parent), name);
    timer->setInterval(interval);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(singleShot);
    return timer;
}

// The window flags leave out the maximize button, in keeping with the fixed size set at the end.
// Widgets are made before the connections that name them, and panels 3 and 4 start hidden, which
// takes them out of the column's layout until they are shown.
SyncWindow::SyncWindow(const SyncWindowLook &look, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_look(look), m_handover([this](const uint8_t *data, int length) { RxChar(data, length); })
{
    setObjectName("Form1");
    setWindowIcon(QIcon(SyncPicture(PICTURE_HANDHELD)));
    auto *client = new QWidget(this);
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel1 = Panel(client, "Panel1");
    GroupBox1 = Named(new QGroupBox(look.portGroup, Panel1), "GroupBox1");
    m_portList = Named(new QComboBox(GroupBox1), look.portListName);
    // The order matters: InitPort passes the selected index, not the text, so COM1 goes out as 0
    // and COM4 as 3.
    m_portList->addItems({"COM1", "COM2", "COM3", "COM4"});
    auto *portBox = new QHBoxLayout(GroupBox1);
    portBox->setContentsMargins(4, 0, 4, 2);
    portBox->addWidget(m_portList);
    Button1 = Named(new QPushButton(look.open, Panel1), "Button1");
    Button2 = Named(new QPushButton(look.close, Panel1), "Button2");
    // No port is open yet, so there is nothing to close.
    Button2->setEnabled(false);
    Button7 = Named(new QPushButton(look.exit, Panel1), "Button7");
    auto *portRow = new QHBoxLayout(Panel1);
    portRow->setContentsMargins(4, 2, 4, 2);
    portRow->addWidget(GroupBox1, 1);
    for (QPushButton *button : {Button1, Button2, Button7}) {
        if (look.buttonsFitTheirTexts) {
            // As wide as their texts: the port box needs the room.
            button->setMinimumWidth(0);
            button->setMaximumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
        }
        portRow->addWidget(button);
    }

    Panel3 = Panel(client, "Panel3");
    Label2 = Named(new QLabel(look.syncing, Panel3), "Label2");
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
    Panel4->setFixedHeight(SYNC_PANEL_HEIGHT + 4);
    Label3 = Named(new QLabel(look.sending, Panel4), "Label3");
    ProgressBar2 = Named(new QProgressBar(Panel4), "ProgressBar2");
    Label4 = Named(new QLabel(look.totalProgress, Panel4), "Label4");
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
    // Past the limit the oldest lines are dropped, so a long session does not grow the trace
    // without end.
    Memo1->setMaximumBlockCount(kTraceLines);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With this policy the menu shows the widget's own actions, so Clear1 takes the place of the
    // editor's standard menu.
    Memo1->setContextMenuPolicy(Qt::ActionsContextMenu);
    Clear1 = Named(new QAction(QStringLiteral("Clear"), Memo1), "Clear1");
    Memo1->addAction(Clear1);

    column->addWidget(Panel1);
    column->addWidget(Panel3);
    column->addWidget(Panel4);
    if (look.traceShown) {
        column->addWidget(Memo1, 1);
    } else {
        column->addStretch();
        // The trace stays a child of client but outside its layout, starting just below the
        // visible area. It goes on collecting lines there, so Trace needs no special case.
        Memo1->setGeometry(0, look.client.height(), look.client.width(), kHiddenTraceHeight);
    }
    setCentralWidget(client);

    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    setStatusBar(StatusBar1);

    File1 = Named(menuBar()->addMenu(look.file), "File1");
    DownloadAP1 = Named(File1->addAction(look.download), "DownloadAP1");
    Exit1 = Named(File1->addAction(look.exitItem), "Exit1");
    About1 = Named(menuBar()->addAction(look.about), "About1");

    TrayIcon1 = Named(new QSystemTrayIcon(windowIcon(), this), "TrayIcon1");
    TrayIcon1->setToolTip(look.title);
    PopupMenu2 = Named(new QMenu(this), "PopupMenu2");
    Exit2 = Named(PopupMenu2->addAction(QStringLiteral("Exit")), "Exit2");
    TrayIcon1->setContextMenu(PopupMenu2);

    ConnectTimer = FormTimer(this, "ConnectTimer", 1000);
    BmpTimer = FormTimer(this, "BmpTimer", 300);
    // The interval of 0 is only a start value; StartPauseTimer gives the real duration at each
    // start.
    PauseTimer = FormTimer(this, "PauseTimer", 0, true);

    connect(Button7, &QPushButton::clicked, this, &SyncWindow::Button7Click);
    connect(Exit1, &QAction::triggered, this, &SyncWindow::Exit1Click);
    connect(Exit2, &QAction::triggered, this, &SyncWindow::Exit2Click);
    connect(Clear1, &QAction::triggered, this, &SyncWindow::Clear1Click);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, &SyncWindow::TrayIcon1Click);

    // The menu bar's height is added on top of look.client, while the status bar takes its room
    // from within it.
    setFixedSize(look.client.width(), menuBar()->sizeHint().height() + look.client.height());
}

SyncWindow::~SyncWindow()
{
    // A window destroyed without being closed leaves no port open behind.
    if (PortOpen())
        TerminatePort();
    // A download runs on the library's XMODEM object, which has its own end call, apart from that
    // of the plain port.
    if (m_downloading)
        m_serrin->SerrinTerminate();
}

void SyncWindow::ShowPresence()
{
    m_presence = std::make_unique<WindowPresence>(m_look.title);
    // The request may find the window hidden in the tray, and raising a hidden window would show
    // nothing, so it is shown first.
    connect(m_presence.get(), &WindowPresence::RaiseRequested, this, [this] {
        TrayIcon1->hide();
        if (isMinimized() || isHidden())
            showNormal();
        raise();
        activateWindow();
    });
}

void SyncWindow::DropPresence()
{
    // Destroying the object also removes its connection to this window.
    m_presence.reset();
}

// The binding is kept after the first success, so later calls return at once. A failure is only
// logged here and reported by false; the next call tries again.
bool SyncWindow::BindSerrin()
{
    if (m_serrin)
        return true;
    std::string error;
    m_serrin = SerrinBinding::Bind(error);
    if (!m_serrin)
        qWarning("%s: %s", qPrintable(QCoreApplication::applicationName()), error.c_str());
    return m_serrin != nullptr;
}

void SyncWindow::InitPort()
{
    // The library must be bound by now. Its status stays in m_portStatus until TerminatePort sets
    // it back to 0.
    m_portStatus = m_serrin->SerrinInit2(uint16_t(m_portList->currentIndex()), m_highSpeed, ComRxProc);
}

// Discard comes after the library's end call, so it also drops data that arrived up to that moment
// and RxChar does not get it after the close. The sleep blocks the calling thread, and with it the
// window, for the full 500 ms.
void SyncWindow::TerminatePort()
{
    m_serrin->SerrinTerminate2();
    m_handover.Discard();
    QThread::msleep(kPortSettle.count());
    m_portStatus = 0;
}

int32_t SyncWindow::SendToPort(const void *data, int32_t length)
{
    // With no port open the answer is 0 and the library is not called.
    if (!PortOpen())
        return 0;
    return m_serrin->ComSendData(data, length);
}

void SyncWindow::Trace(const QString &line)
{
    Memo1->appendPlainText(line);
}

void SyncWindow::SetStatus(const QString &text)
{
    StatusBar1->showMessage(text);
}

void SyncWindow::WriteQuaylinkLog(const QString &tableName, const QString &message)
{
    const std::filesystem::path folder = DataFolder();
    // An empty folder is caught first, or the log would land in the current directory. A failed
    // write only gives a warning, so the caller carries on.
    if (folder.empty() || !AppendQuaylinkLog(folder / QUAYLINK_LOG_NAME, tableName, message))
        qWarning("%s: cannot append to %s", qPrintable(QCoreApplication::applicationName()), QUAYLINK_LOG_NAME);
}

void SyncWindow::LoadSyncPictures()
{
    Image1->setPixmap(SyncPicture(PICTURE_PC));
    Image2->setPixmap(SyncPicture(PICTURE_FIRST_FRAME));
    Image3->setPixmap(SyncPicture(PICTURE_HANDHELD));
}

void SyncWindow::SetAnimation(bool on)
{
    if (on) {
        BmpTimer->start();
        return;
    }
    // Only the picture goes back to the first frame; m_frame keeps its count. Stopped at 7, the
    // next run's first tick makes it 8 and shows 1001 + 3 = 1004.
    BmpTimer->stop();
    Image2->setPixmap(SyncPicture(PICTURE_FIRST_FRAME));
}

void SyncWindow::NextAnimationFrame()
{
    ++m_frame;
    // The remainder keeps the number within the five frames: a count of 7 gives 1003.
    Image2->setPixmap(SyncPicture(PICTURE_FIRST_FRAME + m_frame % PICTURE_FRAMES));
}

// Asks the batch for its next file and brings the window in line with the outcome, which the
// caller also gets. The end of the batch restores the controls without ending the library's object
// here, while a refusal ends it through StopDownload.
DownloadBatch::Prepared SyncWindow::PrepareNextFile(const QString &refusalCaption)
{
    Trace(QStringLiteral("prepareHeader"));
    QString refusal;
    const DownloadBatch::Prepared prepared = m_batch.NextDownloadFile(refusal);
    switch (prepared) {
    case DownloadBatch::Prepared::EndOfBatch:
        Trace(QStringLiteral("YMODEM_NULL"));
        RestoreDownloadControls();
        m_linkState = 0;
        break;
    case DownloadBatch::Prepared::Refused:
        // The download is stopped before the message box, which waits for the user, so the
        // library's object is not left running meanwhile.
        StopDownload();
        SetStatus(QString());
        ShowMessageBox(this, refusal, refusalCaption, MessageButtons::Ok, MessageIcon::Error);
        break;
    case DownloadBatch::Prepared::File:
        ProgressBar2->setRange(0, DownloadProgressMaximum(m_batch.FileSize()));
        ProgressBar2->setValue(0);
        break;
    }
    return prepared;
}

void SyncWindow::ArmNextHeader()
{
    // Refused only when the library's object has ended meanwhile.
    if (!m_batch.ArmHeader(*m_serrin))
        StopDownload();
}

void SyncWindow::StopDownload()
{
    ProgressBar1->hide();
    // The library's object ends before the controls come back, so the user cannot start something
    // new while it is still up.
    m_serrin->SerrinTerminate();
    RestoreDownloadControls();
}

// The button and both Exit items go through close(), so they share one way out, close event
// included.
void SyncWindow::Button7Click()
{
    close();
}

void SyncWindow::Exit1Click()
{
    close();
}

void SyncWindow::Exit2Click()
{
    close();
}

void SyncWindow::Clear1Click()
{
    Memo1->clear();
}

void SyncWindow::showEvent(QShowEvent *event)
{
    setWindowTitle(m_look.caption);
    // Centred at the first show only, so a window coming back from the tray keeps the place the
    // user gave it.
    if (!m_centred) {
        m_centred = true;
        // Half the window's size is taken off the screen's centre: 300 by 200 on a centre of (960,
        // 540) moves to (811, 441).
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QMainWindow::showEvent(event);
}

void SyncWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (!isMinimized()) {
        // Also reached when the window is restored by other means than the icon, so the icon does
        // not linger beside a visible window.
        TrayIcon1->hide();
    } else if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // Hiding depends on a tray being there; without one the window stays minimized, since no
        // icon could bring it back.
        TrayIcon1->show();
        // Not from inside the state change itself.
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

void SyncWindow::TrayIcon1Click(QSystemTrayIcon::ActivationReason reason)
{
    // Other reasons are left alone, among them the right click that opens the context menu.
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
        return;
    TrayIcon1->hide();
    // The window was hidden while minimized. Showing it in that state first makes showNormal a
    // real change of state, which changeEvent then sees.
    showMinimized();
    showNormal();
    activateWindow();
}

int32_t SyncWindowHost::Send(const void *data, int32_t length)
{
    return m_window.SendToPort(data, length);
}

void SyncWindowHost::Trace(const std::string &line)
{
    m_window.Trace(QString::fromStdString(line));
}

void SyncWindowHost::ClearTrace()
{
    m_window.Memo1->clear();
}

void SyncWindowHost::SetStatus(const std::string &text)
{
    m_window.SetStatus(QString::fromStdString(text));
}

void SyncWindowHost::WriteLog(unsigned table, const std::string &message)
{
    m_window.WriteLog(int(table), QString::fromStdString(message));
}

void SyncWindowHost::RestoreControls()
{
    m_window.RestoreDownloadControls();
}

void SyncWindowHost::SetConnectTimer(bool on)
{
    // Starting a running QTimer restarts it, so a repeated call puts the next tick off by a full
    // second.
    if (on)
        m_window.ConnectTimer->start();
    else
        m_window.ConnectTimer->stop();
}

void SyncWindowHost::SetAnimation(bool on)
{
    m_window.SetAnimation(on);
}

void SyncWindowHost::Broadcast(const char *text)
{
    // Latin-1 turns each byte into one character, so plain ASCII message texts go out unchanged.
    BroadcastMessage(QString::fromLatin1(text));
}

void SyncWindowHost::WriteBaudRate(int value)
{
    // A setting that cannot be stored is only warned about, and the caller is not told.
    if (!WriteBaudRateSetting(value))
        qWarning("%s: cannot store BaudRate", qPrintable(QCoreApplication::applicationName()));
}

void SyncWindowHost::StartPauseTimer(std::chrono::milliseconds duration)
{
    // The duration replaces the timer's interval, and a call during a pause starts the wait anew.
    // Being single-shot, the timer fires once per start.
    m_window.PauseTimer->start(duration);
}

int32_t SyncWindowHost::Now()
{
    // Whole seconds only: two calls within the same second give the same number.
    return int32_t(QDateTime::currentSecsSinceEpoch());
}
