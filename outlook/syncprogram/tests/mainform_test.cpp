// The TidewellOutlook window driven as a person and the desktop would: its
// controls and texts, the port on a pseudo-terminal, message boxes
// answered by a script, the desktop's request to close.
#include "outlook/syncprogram/MainForm.h"

#include "outlook/syncprogram/PIMAbout.h"
#include "outlook/syncprogram/tests/OutlookSyncTestSupport.h"
#include "platform/broadcast.h"
#include "platform/registry.h"
#include "sync/SyncMessages.h"
#include "sync/TidewellSettings.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FormControls.h"
#include "testsupport/PseudoLine.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <termios.h>

namespace {

// COMPort is 1 (COM2) when nothing is stored.
const int kDefaultPort = 1;

// Each test starts with a window already shown and its COM2 entry pointed at a fresh
// pseudo-terminal, so a port can be opened without hardware. Members are destroyed in reverse
// order of declaration, so form goes before line: the window is gone before the terminal it may
// still hold open.
class OutlookFormTest : public OutlookSyncTest {
protected:
    OutlookFormTest()
    {
        PointPort(kDefaultPort, line.device());
        form = std::make_unique<TForm1>();
        form->show();
    }

    template <class T>
    T *Find(const char *name)
    {
        return Control<T>(form.get(), name);
    }

    QString Status() const { return form->StatusBar1->currentMessage(); }

    PseudoLine line;
    std::unique_ptr<TForm1> form;
};

TEST_F(OutlookFormTest, WindowHasItsCaptionTextsAndControls)
{
    EXPECT_EQ(form->windowTitle(), "Zelkor同步传输");
    EXPECT_EQ(form->width(), 322);
    // The menu bar's height depends on the desktop's style and font, so it is taken off first:
    // with a bar of 22 pixels the window would be 159 high and still pass.
    EXPECT_EQ(form->height() - form->menuBar()->height(), 137);
    EXPECT_FALSE(form->Terminated);
    EXPECT_EQ(Find<QGroupBox>("GroupBox1")->title(), "选择串口");
    const std::pair<const char *, const char *> buttons[] = {{"Button1", "打开"}, {"Button2", "关闭"}, {"Button7", "退出"}};
    for (const auto &[name, text] : buttons)
        EXPECT_EQ(Find<QPushButton>(name)->text(), text) << name;
    EXPECT_FALSE(form->Button2->isEnabled());
    EXPECT_EQ(Find<QLabel>("Label2")->text(), "传输中…");
    // Only the lookup by name and type matters for these labels; what they show is not compared.
    for (const char *name : {"Image1", "Image2", "Image3", "Label3", "Label4"})
        Find<QLabel>(name);
    for (const char *name : {"ProgressBar1", "ProgressBar2"})
        EXPECT_EQ(Find<QProgressBar>(name)->maximum(), 100) << name;
    // A child of a hidden window also reports itself as not visible. The fixture has shown the
    // window, so false here means that the panel itself is hidden.
    EXPECT_FALSE(form->Panel3->isVisible());
    EXPECT_FALSE(form->Panel4->isVisible());
    EXPECT_EQ(Find<QMenu>("File1")->title(), "文件");
    const std::pair<const char *, const char *> actions[] = {
        {"DownloadAP1", "下载程序或文件"}, {"Exit1", "退出"}, {"About1", "关于"}, {"Clear1", "Clear"}, {"Exit2", "Exit"}};
    for (const auto &[name, text] : actions)
        EXPECT_EQ(Find<QAction>(name)->text(), text) << name;

    // The selected index is what COMPort stores, counted from zero, while the texts count from
    // one: index 1 reads COM2.
    const auto *combo = Find<QComboBox>("ComboBox2");
    ASSERT_EQ(combo->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(combo->itemText(i), QString("COM%1").arg(i + 1));
    EXPECT_EQ(combo->currentIndex(), kDefaultPort);

    // The trace is there, below what the window shows.
    auto *memo = Find<QPlainTextEdit>("Memo1");
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_GE(memo->geometry().top(), form->centralWidget()->height());

    // Intervals are in milliseconds. The first two timers repeat until stopped, the others fire
    // once per start, and none may run before a port is opened.
    const struct {
        const char *name;
        int interval;
        bool singleShot;
    } timers[] = {{"ConnectTimer", 1000, false}, {"BmpTimer", 300, false}, {"SpeedTimer", 1000, true},
                  {"TaskTimer", 10, true},       {"YModemTmr", 5, true}};
    for (const auto &t : timers) {
        const auto *timer = Find<QTimer>(t.name);
        EXPECT_EQ(timer->interval(), t.interval) << t.name;
        EXPECT_EQ(timer->isSingleShot(), t.singleShot) << t.name;
        EXPECT_FALSE(timer->isActive()) << t.name;
    }
}

TEST_F(OutlookFormTest, StoredPortIsPreselectedAndTheChoiceStoredAtClose)
{
    // The fixture's window has to go first, since the stored port is picked up while a window is
    // being built. A stored 3 selects COM4; choosing index 2 (COM3) then has to leave 2 in the
    // registry as soon as close() returns.
    form.reset();
    ASSERT_TRUE(RegistryWriteInt(TIDEWELL_KEY, "COMPort", 3));
    form = std::make_unique<TForm1>();
    EXPECT_EQ(form->ComboBox2->currentText(), "COM4");
    form->ComboBox2->setCurrentIndex(2);
    form->close();
    EXPECT_EQ(RegistryReadInt(TIDEWELL_KEY, "COMPort"), 2);
}

TEST_F(OutlookFormTest, AboutBoxHasItsOwnTexts)
{
    // The handler must be in place before the action is triggered, because the box is expected to
    // be answered within trigger(). Without this flag, a box that never appeared would skip every
    // check in the handler and the test would still pass.
    bool shown = false;
    DialogDriver driver;
    driver.When<TPIMAbout>([&](TPIMAbout *about) {
        shown = true;
        EXPECT_EQ(about->windowTitle(), "关于 Zelkor同步传输");
        EXPECT_EQ(about->ProductName->text(), "Zelkor同步传输");
        EXPECT_EQ(about->Version->text(), " 1.61");
        EXPECT_FALSE(about->Copyright->text().isEmpty());
        EXPECT_TRUE(about->URL->text().contains("https://"));
        EXPECT_EQ(about->OKButton->text(), "确定");
        Click(about, "OKButton");
    });
    form->About1->trigger();
    EXPECT_TRUE(shown);
}

TEST_F(OutlookFormTest, OpenAndClosePort)
{
    Click(form.get(), "Button1");
    ASSERT_TRUE(form->PortOpen());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(form->Mirelle().Bound()) << "the Outlook sync library is bound once the port is open";
    const termios seen = line.Settings();
    EXPECT_EQ(cfgetospeed(&seen), static_cast<speed_t>(B57600));
    EXPECT_EQ(Status(), "就绪...");
    EXPECT_FALSE(form->ComboBox2->isEnabled());
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_TRUE(form->Button2->isEnabled());

    Click(form.get(), "Button2");
    EXPECT_FALSE(form->PortOpen());
    EXPECT_EQ(Status(), "串口已关闭");
    EXPECT_TRUE(form->ComboBox2->isEnabled());
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_FALSE(form->Button2->isEnabled());
    // The master side of a pseudo-terminal sees a hang-up only when no descriptor on the slave
    // side is left open. The test gives up its own first, so the hang-up shows that the window has
    // closed the port too. The empty buffer shows that opening and closing sent nothing.
    line.CloseSlave();
    std::vector<uint8_t> arrived;
    EXPECT_TRUE(line.AwaitHangUp(std::chrono::seconds(10), arrived));
    EXPECT_TRUE(arrived.empty());
}

TEST_F(OutlookFormTest, PortThatCannotOpenIsReported)
{
    // The port is redirected after the window was built, so this relies on the device name being
    // looked up when Button1 is clicked.
    PointPort(kDefaultPort, (folders.path() / "no-such-device").string());
    Click(form.get(), "Button1");
    EXPECT_FALSE(form->PortOpen());
    // This has to be an ASSERT: the lines below index the first box shown, which exists only if
    // the list matched.
    ASSERT_EQ(Boxes(), std::vector<QString>{"无法打开串口"});
    EXPECT_EQ(script.Shown()[0].caption, "错误");
    EXPECT_EQ(script.Shown()[0].icon, MessageIcon::Error);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Mirelle().Bound());
    EXPECT_TRUE(form->Button1->isEnabled());
}

TEST_F(OutlookFormTest, TheDesktopsRequestClosesTheWindow)
{
    // The request arrives through the event loop, so the window is still open when the broadcast
    // returns, and the wait has to keep events running.
    ASSERT_TRUE(BroadcastMessage(MSG_CLOSE_YOURSELF));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 10000));
    EXPECT_EQ(RegistryReadInt(TIDEWELL_KEY, "COMPort"), kDefaultPort);
}

} // namespace
