// The Tidewell window driven as a person and the desktop would: the port on
// a pseudo-terminal, message boxes answered by a script, broadcasts and
// held locks and ports from other processes.
#include "sync/MainForm.h"

#include "Pim/Users/AboutPIM.h"
#include "platform/broadcast.h"
#include "platform/datafolder.h"
#include "platform/dialogscript.h"
#include "platform/registry.h"
#include "platform/windowpresence.h"
#include "sync/QuaylinkFiles.h"
#include "sync/SyncMessages.h"
#include "sync/TidewellSettings.h"
#include "sync/tests/TidewellTestSupport.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"
#include "testsupport/PseudoLine.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <termios.h>

namespace {

// The port the window opens first: COMPort is 1 (COM2) when nothing is stored.
const int kDefaultPort = 1;

class MainFormTest : public TidewellTest {
protected:
    MainFormTest()
    {
        folders.PointPort(kDefaultPort, line.device());
        form = std::make_unique<TForm1>();
        form->show();
    }

    template <class T>
    T *Find(const char *name)
    {
        return Control<T>(form.get(), name);
    }

    QStringList TraceLines() const { return form->Memo1->toPlainText().split('\n', Qt::SkipEmptyParts); }
    QString Status() const { return form->StatusBar1->currentMessage(); }

    // Open Port clicked, and the port open.
    void OpenPort()
    {
        Click(form.get(), "Button1");
        ASSERT_TRUE(form->PortOpen());
    }

    static bool WaitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 10000); }

    void ExpectLineSettings(speed_t speed)
    {
        const termios seen = line.Settings();
        EXPECT_EQ(cfgetispeed(&seen), speed);
        EXPECT_EQ(cfgetospeed(&seen), speed);
        EXPECT_EQ(seen.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8)) << "8N1";
        EXPECT_EQ(seen.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
        EXPECT_EQ(seen.c_oflag & OPOST, 0u) << "raw";
    }

    // The window's port let go of the line: with the test's own hold given
    // up, nothing holds its end any more.
    bool LineHungUp()
    {
        line.CloseSlave();
        std::vector<uint8_t> arrived;
        return line.AwaitHangUp(std::chrono::seconds(10), arrived);
    }

    // The port controls as a closed port leaves them.
    void ExpectPortControlsClosed()
    {
        EXPECT_TRUE(form->ComboBox1->isEnabled());
        EXPECT_TRUE(form->Button1->isEnabled());
        EXPECT_FALSE(form->Button2->isEnabled());
    }

    PseudoLine line;
    std::unique_ptr<TForm1> form;
};

TEST_F(MainFormTest, WindowHasItsCaptionTextsAndControls)
{
    EXPECT_EQ(form->windowTitle(), "Zelkor Quaylink");
    EXPECT_EQ(form->centralWidget()->height() + form->StatusBar1->height(), 140);
    EXPECT_EQ(form->width(), 316);
    EXPECT_EQ(Find<QGroupBox>("GroupBox1")->title(), "Serial Port  ");
    const std::pair<const char *, const char *> buttons[] = {
        {"Button1", "Open Port"}, {"Button2", "Close Port"}, {"Button7", "Exit"}};
    for (const auto &[name, text] : buttons)
        EXPECT_EQ(Find<QPushButton>(name)->text(), text) << name;
    const std::pair<const char *, const char *> labels[] = {
        {"Label2", "Now Syncing"}, {"Label3", "Sending "}, {"Label4", "Progress in total"}};
    for (const auto &[name, text] : labels)
        EXPECT_EQ(Find<QLabel>(name)->text(), text) << name;
    for (const char *name : {"Image1", "Image2", "Image3"})
        Find<QLabel>(name);
    for (const char *name : {"ProgressBar1", "ProgressBar2"})
        Find<QProgressBar>(name);
    EXPECT_EQ(Find<QMenu>("File1")->title(), "File");
    const std::pair<const char *, const char *> actions[] = {
        {"DownloadAP1", "Download"}, {"Exit1", "Exit"}, {"About1", "About"}, {"Clear1", "Clear"}, {"Exit2", "Exit"}};
    for (const auto &[name, text] : actions)
        EXPECT_EQ(Find<QAction>(name)->text(), text) << name;
    EXPECT_TRUE(form->menuBar()->actions().contains(form->About1));
    EXPECT_TRUE(form->Memo1->actions().contains(form->Clear1));
    EXPECT_TRUE(form->PopupMenu2->actions().contains(form->Exit2));
    EXPECT_EQ(form->TrayIcon1->contextMenu(), form->PopupMenu2);
    EXPECT_FALSE(form->TrayIcon1->isVisible());

    QStringList ports;
    for (int i = 0; i < form->ComboBox1->count(); ++i)
        ports << form->ComboBox1->itemText(i);
    EXPECT_EQ(ports, (QStringList{"COM1", "COM2", "COM3", "COM4"}));
    EXPECT_TRUE(Find<QPlainTextEdit>("Memo1")->isReadOnly());
    Find<QStatusBar>("StatusBar1");

    // Port controls in front; the run and download panels hidden.
    EXPECT_TRUE(Find<QFrame>("Panel1")->isVisible());
    EXPECT_FALSE(Find<QFrame>("Panel3")->isVisible());
    EXPECT_FALSE(Find<QFrame>("Panel4")->isVisible());
    ExpectPortControlsClosed();

    const std::pair<const char *, int> timers[] = {{"ConnectTimer", 1000}, {"BmpTimer", 300}, {"ShowPanelTimer", 50}};
    for (const auto &[name, interval] : timers) {
        EXPECT_EQ(Find<QTimer>(name)->interval(), interval) << name;
        EXPECT_FALSE(Find<QTimer>(name)->isActive()) << name;
    }
}

TEST_F(MainFormTest, AboutShowsTheAboutBox)
{
    bool shown = false;
    DialogDriver driver;
    driver.When<TAboutForm>([&](TAboutForm *about) {
        shown = true;
        about->accept();
    });
    form->About1->trigger();
    EXPECT_TRUE(shown);
}

TEST_F(MainFormTest, ClearEmptiesTheTrace)
{
    form->Trace("one");
    form->Trace("two");
    form->Clear1->trigger();
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
}

TEST_F(MainFormTest, StoredPortIsShownAndAnythingElseReadsAsCOM2)
{
    EXPECT_EQ(form->ComboBox1->currentText(), "COM2") << "nothing stored";
    form.reset();
    const struct {
        const char *stored;
        const char *shown;
    } cases[] = {{"0", "COM1"}, {"3", "COM4"}, {"2", "COM3"}, {"9", "COM2"}, {"4", "COM2"}, {"-1", "COM2"},
                 {"two", "COM2"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(RegistryWriteString(TIDEWELL_KEY, "COMPort", c.stored));
        TForm1 window;
        EXPECT_EQ(window.ComboBox1->currentText(), c.shown);
    }
}

TEST_F(MainFormTest, PortChosenAtCloseIsTheNextWindowsPort)
{
    form->ComboBox1->setCurrentIndex(2);
    form->close();
    EXPECT_EQ(RegistryReadInt(TIDEWELL_KEY, "COMPort"), 2);
    form = std::make_unique<TForm1>();
    EXPECT_EQ(form->ComboBox1->currentText(), "COM3");
}

TEST_F(MainFormTest, OpenPortMakesTheLineRaw57600AndClosePortHangsUp)
{
    OpenPort();
    ExpectLineSettings(B57600);
    EXPECT_FALSE(form->ComboBox1->isEnabled());
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_TRUE(form->Button2->isEnabled());
    EXPECT_EQ(Status(), "Ready...");
    EXPECT_FALSE(form->HighSpeed());

    // What the window writes goes out on the line.
    const uint8_t frame[] = {0xF0, 0x01};
    EXPECT_EQ(form->SendToPort(frame, 2), 2);
    EXPECT_EQ(line.Receive(2), std::vector<uint8_t>(frame, frame + 2));

    Click(form.get(), "Button2");
    EXPECT_EQ(Status(), "Com port is closed");
    ExpectPortControlsClosed();
    EXPECT_FALSE(form->PortOpen());
    EXPECT_EQ(form->SendToPort(frame, 2), 0);
    EXPECT_TRUE(LineHungUp());
}

TEST_F(MainFormTest, SwitchToHighSpeedReopensThePortAt115200)
{
    OpenPort();
    form->StoreDeferredAction(SWITCH_TO_HIGH_SPEED);
    ASSERT_TRUE(WaitFor([&] { return TraceLines().contains("Switch to HighSpeed..."); }));
    EXPECT_TRUE(form->PortOpen());
    EXPECT_TRUE(form->HighSpeed());
    ExpectLineSettings(B115200);
    EXPECT_TRUE(form->Button2->isEnabled());

    // The reopened port still reaches the window.
    line.Send({0x11});
    EXPECT_TRUE(WaitFor([&] { return TraceLines().contains("packet Length = 1"); }));
}

// A window that keeps what reached RxChar, and where, in place of the link.
class RecordingForm : public TForm1 {
public:
    void RxChar(const uint8_t *data, int length) override
    {
        received.insert(received.end(), data, data + length);
        if (QThread::currentThread() != thread())
            offMainThread = true;
    }

    std::vector<uint8_t> received;
    bool offMainThread = false;
};

TEST_F(MainFormTest, BurstReachesRxCharWholeInOrderOnTheMainThread)
{
    form.reset();
    auto recording = std::make_unique<RecordingForm>();
    RecordingForm *window = recording.get();
    form = std::move(recording);
    form->show();
    OpenPort();

    std::vector<uint8_t> burst(3000);
    for (size_t i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<uint8_t>(i * 7 + i / 256);
    line.Send(burst);
    ASSERT_TRUE(WaitFor([&] { return window->received.size() >= burst.size(); }));
    EXPECT_EQ(window->received, burst);
    EXPECT_FALSE(window->offMainThread);
}

TEST_F(MainFormTest, ReceivedBytesResetTheIdleCount)
{
    OpenPort();
    for (int tick = 0; tick < 3; ++tick)
        form->ConnectTimerTimer();
    EXPECT_EQ(form->IdleSeconds(), 3);
    line.Send({0xF0});
    ASSERT_TRUE(WaitFor([&] { return TraceLines().contains("packet Length = 1"); }));
    EXPECT_EQ(form->IdleSeconds(), 0);
}

// Records when a widget is shown and hidden.
class VisibilityLog : public QObject {
public:
    explicit VisibilityLog(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            events.push_back({event->type(), clock.elapsed()});
        return false;
    }
    std::vector<std::pair<QEvent::Type, qint64>> events;
    QElapsedTimer clock;
};

TEST_F(MainFormTest, DeferredActionsStoredTogetherEachRunLaterInTheirOrder)
{
    VisibilityLog panel(form->Panel3);
    bool menuDisabledWhileShown = false;
    QObject::connect(form->Exit1, &QAction::changed, [&] {
        if (form->Panel3->isVisible() && !form->DownloadAP1->isEnabled() && !form->Exit1->isEnabled())
            menuDisabledWhileShown = true;
    });
    panel.clock.start();
    form->StoreDeferredAction(SHOW_SYNC_PANEL);
    form->StoreDeferredAction(HIDE_SYNC_PANEL);
    EXPECT_FALSE(form->Panel3->isVisible()) << "ran at once";

    ASSERT_TRUE(WaitFor([&] { return panel.events.size() == 2; }));
    EXPECT_EQ(panel.events[0].first, QEvent::Show);
    EXPECT_EQ(panel.events[1].first, QEvent::Hide);
    EXPECT_GE(panel.events[0].second, 50);
    EXPECT_TRUE(menuDisabledWhileShown);
    EXPECT_TRUE(form->Panel1->isVisible());
    EXPECT_TRUE(form->DownloadAP1->isEnabled());
    EXPECT_TRUE(form->Exit1->isEnabled());
    EXPECT_FALSE(form->ShowPanelTimer->isActive());
}

TEST_F(MainFormTest, SyncPanelTakesThePortPanelsPlaceWithItsPictures)
{
    form->StoreDeferredAction(SHOW_SYNC_PANEL);
    ASSERT_TRUE(WaitFor([&] { return form->Panel3->isVisible(); }));
    EXPECT_FALSE(form->Panel1->isVisible());
    EXPECT_EQ(form->Panel3->geometry(), form->Panel1->geometry());
    for (QLabel *image : {form->Image1, form->Image2, form->Image3})
        EXPECT_FALSE(image->pixmap().isNull()) << image->objectName().toStdString();

    // The animation steps through its five frames and comes back.
    const QImage first = form->Image2->pixmap().toImage();
    std::vector<QImage> frames;
    for (int tick = 0; tick < 5; ++tick) {
        form->BmpTimerTimer();
        frames.push_back(form->Image2->pixmap().toImage());
    }
    EXPECT_NE(frames[0], first);
    EXPECT_NE(frames[1], frames[0]);
    EXPECT_EQ(frames[4], first);
}

TEST_F(MainFormTest, ClosingThePortAfterARunTellsTheDesktop)
{
    MessageSubscription portClosed(MsgSyncOK);
    QSignalSpy told(&portClosed, &MessageSubscription::Received);
    OpenPort();
    form->StoreDeferredAction(CLOSE_PORT_AFTER_RUN);
    ASSERT_TRUE(told.wait(10000));
    EXPECT_FALSE(form->PortOpen());
    EXPECT_EQ(Status(), "Com port is closed");
    ExpectPortControlsClosed();
    EXPECT_TRUE(LineHungUp());
}

TEST_F(MainFormTest, BusyDesktopLeavesThePortUnopened)
{
    QProcess *desktop = Start("tidewell_peer", {"lock", "PIMinModify"});
    ASSERT_EQ(Line(desktop), "held");
    DialogScript script;
    Click(form.get(), "Button1");
    EXPECT_TRUE(script.Shown().empty());
    EXPECT_FALSE(form->PortOpen());
    ExpectPortControlsClosed();
    EXPECT_TRUE(Status().isEmpty());
    // Nobody took the line: another program still can.
    QProcess *other = Start("tidewell_peer", {"port", QString::number(kDefaultPort)});
    EXPECT_EQ(Line(other), "held");
}

TEST_F(MainFormTest, PortHeldElsewhereIsReportedAndLeavesTheControls)
{
    QProcess *other = Start("tidewell_peer", {"port", QString::number(kDefaultPort)});
    ASSERT_EQ(Line(other), "held");
    DialogScript script;
    Click(form.get(), "Button1");
    ASSERT_EQ(script.Shown().size(), 1u);
    const ShownDialog &shown = script.Shown()[0];
    EXPECT_EQ(shown.text, "Can't open Com port");
    EXPECT_EQ(shown.caption, "Error");
    EXPECT_EQ(shown.buttons, MessageButtons::Ok);
    EXPECT_EQ(shown.icon, MessageIcon::Error);
    EXPECT_FALSE(form->PortOpen());
    ExpectPortControlsClosed();
    EXPECT_TRUE(Status().isEmpty());
}

TEST_F(MainFormTest, DesktopAsksTheWindowToClose)
{
    MessageSubscription stopped(MsgSyncStopped);
    QSignalSpy told(&stopped, &MessageSubscription::Received);
    form->ComboBox1->setCurrentIndex(3);
    EXPECT_TRUE(IsWindowOpen(QUAYLINK_TITLE));

    ASSERT_EQ(Run("platform_bustool", {"send", MSG_CLOSE_YOURSELF}), 0);
    ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }));
    EXPECT_TRUE(told.wait(10000));
    EXPECT_EQ(RegistryReadInt(TIDEWELL_KEY, "COMPort"), 3);
    EXPECT_FALSE(IsWindowOpen(QUAYLINK_TITLE));
}

TEST_F(MainFormTest, CloseComPortClosesAnOpenPort)
{
    OpenPort();
    ASSERT_EQ(Run("platform_bustool", {"send", MSG_CLOSE_COM_PORT}), 0);
    ASSERT_TRUE(WaitFor([&] { return !form->PortOpen(); }));
    EXPECT_EQ(Status(), "Com port is closed");
    ExpectPortControlsClosed();
    EXPECT_TRUE(LineHungUp());
}

TEST_F(MainFormTest, CloseComPortLeavesAClosedPortAlone)
{
    form->SetStatus("untouched");
    // Broadcasts arrive in the order sent: the window has seen the first
    // when the second closes it.
    ASSERT_EQ(Run("platform_bustool", {"send", MSG_CLOSE_COM_PORT}), 0);
    ASSERT_EQ(Run("platform_bustool", {"send", MSG_CLOSE_YOURSELF}), 0);
    ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }));
    EXPECT_EQ(Status(), "untouched");
    EXPECT_FALSE(form->ShowPanelTimer->isActive());
}

TEST_F(MainFormTest, WindowIsPresentForTheDesktopUntilClosed)
{
    EXPECT_TRUE(IsWindowOpen(QUAYLINK_TITLE));
    form->close();
    EXPECT_FALSE(IsWindowOpen(QUAYLINK_TITLE));
}

TEST_F(MainFormTest, LogEntryNamesTheTableAndShowsItInTheStatusBar)
{
    const std::filesystem::path log = DataFolder() / QUAYLINK_LOG_NAME;
    form->SetStatus("Ready...");
    form->WriteLog(0, "begin to sync...");
    EXPECT_EQ(Status(), "Ready...") << "table 0 leaves the status bar";
    form->WriteLog(1, "begin to sync...");
    EXPECT_EQ(Status(), "Syncing NOTE...");
    form->WriteLog(6, "Quaylink succeed!!\n");
    EXPECT_EQ(Status(), "Syncing ADDRESS...");

    const QStringList entries = QString::fromStdString(ReadFile(log)).split(" : ");
    ASSERT_EQ(entries.size(), 4) << ReadFile(log);
    EXPECT_TRUE(entries[1].startsWith("CATEGORY begin to sync... \n"));
    EXPECT_TRUE(entries[2].startsWith("NOTE begin to sync... \n"));
    EXPECT_EQ(entries[3], "ADDRESS Quaylink succeed!!\n \n");
    // Each entry starts with today's date in the short format.
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat) + ' ';
    EXPECT_TRUE(entries[0].startsWith(today)) << entries[0].toStdString();
    EXPECT_TRUE(entries[2].section('\n', 1).startsWith(today));
}

} // namespace
