// The download from the TidewellOutlook window: files picked in the
// program's download list, then sent as a YMODEM batch to lrzsz's rb behind
// socat, or to the handheld simulator.
#include "outlook/syncprogram/MainForm.h"

#include "outlook/syncprogram/tests/OutlookSyncTestSupport.h"
#include "sync/DownloadList.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"
#include "testsupport/HandheldSim.h"
#include "testsupport/LrzszPeer.h"
#include "testsupport/ThreadNames.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>

namespace {

using namespace std::chrono_literals;

// COMPort is 1 (COM2) when nothing is stored.
const int kPort = 1;

// Each test gets a shown window and a record of its status texts. The base class comes first in
// construction, so the application exists before the form is made.
class OutlookDownloadTest : public OutlookSyncTest {
protected:
    OutlookDownloadTest()
    {
        form = std::make_unique<TForm1>();
        form->show();
        // Every status text is gathered, so a test can look for one that a later text has already
        // replaced.
        QObject::connect(form->StatusBar1, &QStatusBar::messageChanged,
                         [this](const QString &text) { statuses << text; });
    }

    // The form must go before statuses, which is declared after it and would otherwise be
    // destroyed first, leaving the lambda above to append to a dead list.
    ~OutlookDownloadTest() override { form.reset(); }

    QString File(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        WriteBytes(files / name, bytes);
        return QString::fromStdString((files / name).string());
    }

    // The menu's item, the files added in the list and Start pressed.
    void Download(const QStringList &paths, const char *speed)
    {
        bool shown = false;
        DialogDriver driver;
        // Registered before the menu item is triggered, because the list dialog is handled while
        // trigger is still running.
        driver.When<TForm2>([&](TForm2 *list) {
            shown = true;
            list->ComboBox1->setCurrentText(speed);
            // The answer has to be in place before the click on AddBtn, which opens the file
            // dialog that takes it.
            script.AnswerPaths(paths);
            Click(list, "AddBtn");
            Click(list, "Button1");
        });
        form->DownloadAP1->trigger();
        // Without this check a dialog that never appeared would skip the steps above unnoticed.
        EXPECT_TRUE(shown);
    }

    static bool WaitFor(const std::function<bool()> &condition, int ms = 20000)
    {
        // Events are processed during the wait, so the form goes on working. False means that the
        // time ran out.
        return QTest::qWaitFor(condition, ms);
    }

    QString Status() const { return form->StatusBar1->currentMessage(); }

    // Checks the window's idle state after a transfer, however it ended: finished, cancelled or
    // never opened.
    void ExpectWindowBack()
    {
        EXPECT_EQ(form->Button1->text(), "打开");
        EXPECT_TRUE(form->Button1->isEnabled());
        EXPECT_TRUE(form->ComboBox2->isEnabled());
        EXPECT_FALSE(form->Button2->isEnabled());
        EXPECT_TRUE(form->Button7->isEnabled());
        EXPECT_TRUE(form->DownloadAP1->isEnabled());
        EXPECT_TRUE(form->Exit1->isEnabled());
        // The panels are given up to five seconds to change back, while the buttons must be right
        // at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->Panel1->isVisible() && !form->Panel4->isVisible(); }, 5000));
    }

    // Holds the files to send, apart from the folder in which the receiver writes its own.
    TempFolder files;
    std::unique_ptr<TForm1> form;
    QStringList statuses;
};

TEST_F(OutlookDownloadTest, TwoFilesReachRbByteIdentical)
{
    const std::vector<uint8_t> f1 = RandomBytes(3000, 1), notes = RandomBytes(1000, 2);
    const QString first = File("f1.bin", f1), second = File("notes.bin", notes);
    TempFolder peerFolder;
    LrzszPeer peer(peerFolder.path(), "rb -b");
    PointPort(kPort, peer.device());

    Download({first, second}, "57600");
    EXPECT_FALSE(form->HighSpeed());
    EXPECT_EQ(form->Button1->text(), "取消");
    EXPECT_FALSE(form->DownloadAP1->isEnabled());
    EXPECT_FALSE(form->Button7->isEnabled());
    EXPECT_EQ(form->LinkState(), TForm1::YMODEM_WAIT_FIRST_CRC);

    // Searches the whole record and not the current text, since another status may follow this
    // one.
    ASSERT_TRUE(WaitFor([&] { return statuses.contains("YModem 结束"); })) << peer.Log();
    EXPECT_EQ(peer.WaitForExit(), 0) << peer.Log();
    EXPECT_EQ(ReadBytes(peer.out() / "f1.bin"), f1);
    EXPECT_EQ(ReadBytes(peer.out() / "notes.bin"), notes);
    // Waits until no thread of that name is left.
    EXPECT_TRUE(WaitForThreadsNamed("xmodem worker", 0)) << "the port is closed";
    EXPECT_TRUE(statuses.contains("就绪..."));
    EXPECT_TRUE(statuses.contains("YModem 进行中..."));
    EXPECT_EQ(form->LinkState(), 0);
    ExpectWindowBack();
    EXPECT_TRUE(Boxes().empty());
    const QStringList trace = form->Memo1->toPlainText().split('\n');
    // The trace opens with the two paths in the order they were added, and the success line must
    // appear once for each file.
    EXPECT_EQ(trace.mid(0, 2), (QStringList{first, second}));
    EXPECT_EQ(trace.count("Download successful!!"), 2);
    // One bar covers the whole batch, 3000 + 1000 bytes, and must have reached its end.
    EXPECT_EQ(form->ProgressBar1->value(), form->ProgressBar1->maximum());
    EXPECT_EQ(form->ProgressBar1->maximum(), 4) << "4000 bytes in all";
}

// The test plays the receiver by hand, so it can stop the transfer in the middle of a file and
// look at the window there.
TEST_F(OutlookDownloadTest, TheProgressPanelNamesTheFileAndTheHandheldsCanCancels)
{
    HandheldSim handheld(folders, kPort);
    Download({File("app.zlk", RandomBytes(5000, 6))}, "115200");
    EXPECT_TRUE(form->HighSpeed());
    handheld.Xmodem().Send('C');
    // In YMODEM block 0 carries the file's name. The ACK and the second 'C' that follow ask for
    // the file's data.
    ASSERT_EQ(handheld.Xmodem().ReadFrame(true).number, 0);
    handheld.Xmodem().Send(XmodemReceiver::ACK);
    handheld.Xmodem().Send('C');
    // STX opens a 1024-byte block. It is left unanswered, so the sender is held here and the
    // progress panel can be checked.
    ASSERT_EQ(handheld.Xmodem().ReadFrame(true).kind, XmodemReceiver::STX);
    ASSERT_TRUE(WaitFor([&] { return form->Panel4->isVisible(); }));
    EXPECT_EQ(form->Label3->text(), "传送 app.zlk");
    EXPECT_EQ(form->Label4->text(), "总传输进度");
    EXPECT_EQ(Status(), "YModem 进行中...");
    EXPECT_FALSE(form->Panel1->isVisible());

    // Sent in place of the ACK the sender is waiting for; a single CAN must be enough to end the
    // transfer.
    handheld.Xmodem().Send(XmodemReceiver::CAN);
    ASSERT_TRUE(WaitFor([&] { return Status() == "传输已取消"; }));
    EXPECT_TRUE(handheld.ExpectHangUp());
    ExpectWindowBack();
    EXPECT_TRUE(Boxes().empty()) << "no box for a cancel";
}

TEST_F(OutlookDownloadTest, PortThatCannotOpenIsReported)
{
    // Nothing exists at this path inside the test's own folder, so opening the port has to fail.
    PointPort(kPort, (files.path() / "no-such-device").string());
    Download({File("app.zlk", RandomBytes(100, 7))}, "57600");
    // Checked without a wait: the box must have been shown by the time Download returns.
    ASSERT_EQ(Boxes(), std::vector<QString>{"无法打开串口"});
    // The last entry is taken because the file dialog was recorded ahead of the box.
    EXPECT_EQ(script.Shown().back().caption, "错误");
    EXPECT_TRUE(WaitForThreadsNamed("xmodem worker", 0));
    ExpectWindowBack();
}

// The program's own list: Chinese words, names in 8.3 form only, the speed
// taken as soon as a file is added.
TEST_F(OutlookDownloadTest, TheListIsTheOutlookPrograms)
{
    const QString good = File("app.zlk", RandomBytes(10, 8));
    // Ten letters before the dot are too many for 8.3, and the next name fails by its extension of
    // four.
    const QString longName = File("longername.zlk", RandomBytes(10, 9));
    const QString longExtension = File("app.zlkx", RandomBytes(10, 10));
    bool shown = false;
    DialogDriver driver;
    driver.When<TForm2>([&](TForm2 *list) {
        shown = true;
        EXPECT_EQ(list->windowTitle(), "选择要下载的文件");
        EXPECT_EQ(list->AddBtn->text(), "添加");
        EXPECT_EQ(list->Button1->text(), "开始");
        EXPECT_EQ(list->Button2->text(), "取消");
        list->ComboBox1->setCurrentText("115200");
        // The good name stands between the two bad ones, so the test also shows that a refused
        // file does not stop those after it.
        script.AnswerPaths({longName, good, longExtension});
        Click(list, "AddBtn");
        EXPECT_EQ(list->Files(), QStringList{good});
        // The speed is checked before the list is closed, and the list is then cancelled, so Start
        // plays no part in setting it.
        EXPECT_TRUE(form->HighSpeed()) << "set as the file was added";
        Click(list, "Button2");
    });
    form->DownloadAP1->trigger();
    EXPECT_TRUE(shown);
    // One box for each refused name, in the order of the answer.
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_TRUE(Boxes()[0].endsWith("longername.zlk"));
    EXPECT_TRUE(Boxes()[1].endsWith("app.zlkx"));
    // Entry 0 is the file dialog, so the first warning is entry 1 here although it is Boxes()[0].
    EXPECT_EQ(script.Shown()[0].kind, DialogKind::OpenFiles);
    EXPECT_EQ(script.Shown()[1].caption, "警告");
}

} // namespace
