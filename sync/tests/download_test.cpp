// The download from the Tidewell window: files picked in the download list,
// then sent as a YMODEM batch to lrzsz's rb behind socat, or to the
// handheld simulator, which answers block by block.
#include "sync/MainForm.h"

#include "platform/dialogscript.h"
#include "platform/registry.h"
#include "sync/DownloadList.h"
#include "sync/TidewellSettings.h"
#include "sync/tests/TidewellTestSupport.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"
#include "testsupport/HandheldSim.h"
#include "testsupport/LrzszPeer.h"
#include "testsupport/ThreadNames.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>

#include <termios.h>

namespace {

using namespace std::chrono_literals;

// COMPort is 1 (COM2) when nothing is stored.
const int kPort = 1;
// Two CAN bytes, which the window puts on the line when it gives up or is cancelled.
const std::vector<uint8_t> kCancel = {0x18, 0x18};

class DownloadTest : public TidewellTest {
protected:
    DownloadTest()
    {
        form = std::make_unique<TForm1>();
        form->show();
        // Keeps the whole sequence of messages, as some are replaced or cleared before a test can
        // look at the status bar.
        QObject::connect(form->StatusBar1, &QStatusBar::messageChanged,
                         [this](const QString &text) { statuses << text; });
    }

    // The window has to go first: members are destroyed in reverse order, so statuses would
    // otherwise be gone while the window, whose messages are appended to it, still exists.
    ~DownloadTest() override { form.reset(); }

    QString File(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        WriteBytes(files / name, bytes);
        return QString::fromStdString((files / name).string());
    }

    // The menu's "Download", the files added in the list and Start pressed
    // with the speed chosen; before is run in the dialog just before Start.
    void Download(const QStringList &paths, const char *speed, const std::function<void()> &before = {})
    {
        bool shown = false;
        DialogDriver driver;
        // Registered before the menu action, because the list is handled while trigger() is still
        // running. The flag catches a list that never appeared, in which case the handler and its
        // checks would be passed over silently.
        driver.When<TForm2>([&](TForm2 *list) {
            shown = true;
            // The answer has to be waiting before the click, since AddBtn asks for the files at
            // once.
            script.AnswerPaths(paths);
            Click(list, "AddBtn");
            list->ComboBox1->setCurrentText(speed);
            if (before)
                before();
            Click(list, "Button1");
        });
        form->DownloadAP1->trigger();
        EXPECT_TRUE(shown);
    }

    static bool WaitFor(const std::function<bool()> &condition, int ms = 20000)
    {
        // Waits with the event loop running, so the window goes on handling its link; a plain
        // sleep on this thread would hold it up.
        return QTest::qWaitFor(condition, ms);
    }

    QString Status() const { return form->StatusBar1->currentMessage(); }

    // The handheld takes the header of the next file: 'C', the block with
    // its check, ACK. Its name and size.
    std::string TakeHeader(HandheldSim &handheld)
    {
        // 'C' asks the sender for blocks with a CRC instead of a checksum.
        handheld.Xmodem().Send('C');
        XmodemReceiver::Frame frame = handheld.Xmodem().ReadFrame(true);
        EXPECT_EQ(frame.kind, XmodemReceiver::SOH);
        // YMODEM numbers the header block 0; the file's data starts with block 1.
        EXPECT_EQ(frame.number, 0);
        EXPECT_TRUE(frame.checkGood) << "the header carries its CRC";
        handheld.Xmodem().Send(XmodemReceiver::ACK);
        // The whole block with its NUL bytes: name, NUL, size and what follows, so callers compare
        // a prefix of known length.
        return std::string(frame.data.begin(), frame.data.end());
    }

    // The header's ACK, then 'C' and the first block of the file.
    void TakeFirstBlock(HandheldSim &handheld)
    {
        TakeHeader(handheld);
        // The second 'C' asks for the data itself; the sender holds it back after the header's ACK
        // until this arrives.
        handheld.Xmodem().Send('C');
        XmodemReceiver::Frame frame = handheld.Xmodem().ReadFrame(true);
        // STX announces a block of 1024 bytes, SOH one of 128. A failed ASSERT leaves this helper
        // but not the test that called it.
        ASSERT_EQ(frame.kind, XmodemReceiver::STX);
        ASSERT_TRUE(frame.checkGood);
    }

    // The window as a download leaves it.
    void ExpectWindowBack()
    {
        EXPECT_FALSE(form->Downloading());
        EXPECT_EQ(form->Button1->text(), "Open Port");
        EXPECT_TRUE(form->Button1->isEnabled());
        EXPECT_TRUE(form->ComboBox1->isEnabled());
        EXPECT_FALSE(form->Button2->isEnabled());
        EXPECT_TRUE(form->Button7->isEnabled());
        EXPECT_TRUE(form->DownloadAP1->isEnabled());
        EXPECT_TRUE(form->Exit1->isEnabled());
        EXPECT_TRUE(form->Panel1->isVisible());
        EXPECT_FALSE(form->Panel4->isVisible());
    }

    // The library's XMODEM object has let go of the port and ended.
    static bool XmodemEnded()
    {
        // Both threads wind down on their own, so this waits for the count to reach 0 instead of
        // looking once.
        return WaitForThreadsNamed("xmodem worker", 0) && WaitForThreadsNamed("serial reader", 0);
    }

    // The script also records other kinds of dialog, so message boxes are picked out, in the order
    // shown.
    std::vector<QString> Boxes() const
    {
        std::vector<QString> texts;
        for (const ShownDialog &shown : script.Shown())
            if (shown.kind == DialogKind::MessageBox)
                texts.push_back(shown.text);
        return texts;
    }

    TempFolder files;
    DialogScript script;
    std::unique_ptr<TForm1> form;
    QStringList statuses;
};

TEST_F(DownloadTest, TwoFilesReachRbByteIdenticalAt57600)
{
    const std::vector<uint8_t> f1 = RandomBytes(3000, 1), notes = RandomBytes(1000, 2);
    const QString first = File("f1.bin", f1), second = File("notes.bin", notes);
    TempFolder peerFolder;
    LrzszPeer peer(peerFolder.path(), "rb -b");
    // Has to come before Start is pressed, which opens the port.
    folders.PointPort(kPort, peer.device());

    Download({first, second}, "57600");
    EXPECT_EQ(RegistryReadInt(TIDEWELL_KEY, "BaudRate"), 1);
    // 57600 is stored as 1 and is not the high speed.
    EXPECT_FALSE(form->HighSpeed());
    EXPECT_TRUE(form->Downloading());
    EXPECT_EQ(form->Button1->text(), "Cancel");
    EXPECT_FALSE(form->DownloadAP1->isEnabled());
    EXPECT_FALSE(form->Button7->isEnabled());
    EXPECT_EQ(form->LinkState(), TForm1::YMODEM_WAIT_FIRST_CRC);

    ASSERT_TRUE(WaitFor([&] { return Status() == "YModem terminate."; })) << peer.Log();
    EXPECT_EQ(peer.WaitForExit(), 0) << peer.Log();
    // Compared at full length: a receiver that ignored the size in the header would leave the last
    // block's padding in the file.
    EXPECT_EQ(ReadBytes(peer.out() / "f1.bin"), f1);
    EXPECT_EQ(ReadBytes(peer.out() / "notes.bin"), notes);
    EXPECT_TRUE(XmodemEnded()) << "the port is closed";
    EXPECT_EQ(Status(), "YModem terminate.");
    EXPECT_TRUE(statuses.contains("YModem in progress..."));
    EXPECT_EQ(form->LinkState(), 0);
    ExpectWindowBack();
    EXPECT_TRUE(Boxes().empty());

    // The paths come first, in list order. Success is noted once for each of the two files,
    // YMODEM_NULL once for the whole batch.
    const QStringList trace = form->Memo1->toPlainText().split('\n');
    EXPECT_EQ(trace.mid(0, 2), (QStringList{first, second}));
    EXPECT_EQ(trace.count("Download successful!!"), 2);
    EXPECT_EQ(trace.count("YMODEM_NULL"), 1);
    EXPECT_EQ(form->ProgressBar1->value(), form->ProgressBar1->maximum());
    EXPECT_EQ(form->ProgressBar1->maximum(), 4) << "4000 bytes in all";
}

TEST_F(DownloadTest, HandheldsCanDuringAFileCancelsTheDownload)
{
    HandheldSim handheld(folders, kPort);
    Download({File("notes.bin", RandomBytes(1000, 3))}, "57600");
    const termios line = handheld.Settings();
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B57600));
    const std::string header = TakeHeader(handheld);
    // The literal is split because "\01" would be read as one octal escape. The length is given
    // because the text holds NULs: 9 + 1 + 4 + 1 = 15.
    EXPECT_EQ(header.substr(0, 15), std::string("notes.bin\0" "1000\0", 15));
    handheld.Xmodem().Send('C');
    ASSERT_EQ(handheld.Xmodem().ReadFrame(true).kind, XmodemReceiver::STX);
    // CAN in place of the ACK for the first data block.
    handheld.Xmodem().Send(XmodemReceiver::CAN);

    ASSERT_TRUE(WaitFor([&] { return !Boxes().empty(); }));
    EXPECT_EQ(Boxes(), std::vector<QString>{"Quaylink has been canceld by user ..."});
    EXPECT_EQ(script.Shown().back().caption, "Warning");
    // The message is cleared again by the time the box has been seen, so it is looked up among the
    // recorded ones while the status bar itself is empty.
    const qsizetype cancelled = statuses.indexOf("Download has canceled.");
    ASSERT_GE(cancelled, 0);
    EXPECT_EQ(Status(), "");
    EXPECT_TRUE(handheld.ExpectHangUp());
    ExpectWindowBack();
}

TEST_F(DownloadTest, NineNaksForABlockGiveUp)
{
    HandheldSim handheld(folders, kPort);
    Download({File("app.zlk", RandomBytes(2000, 4))}, "115200");
    const termios line = handheld.Settings();
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
    TakeFirstBlock(handheld);
    // The first sending is already taken, so eight NAKs bring eight repeats of block 1; the ninth
    // brings the two CAN bytes instead of a block.
    for (int resent = 1; resent <= 8; ++resent) {
        handheld.Xmodem().Send(XmodemReceiver::NAK);
        XmodemReceiver::Frame frame = handheld.Xmodem().ReadFrame(true);
        ASSERT_EQ(frame.kind, XmodemReceiver::STX) << resent;
        EXPECT_EQ(frame.number, 1);
    }
    handheld.Xmodem().Send(XmodemReceiver::NAK);
    EXPECT_EQ(handheld.Receive(2), kCancel);

    ASSERT_TRUE(WaitFor([&] { return Status() == "Download Files Timeout.."; }));
    const qsizetype retry = statuses.indexOf("Retry Over...");
    ASSERT_GE(retry, 0);
    // Searching from the retry message on and expecting the very next place shows that nothing
    // came between the two.
    EXPECT_EQ(statuses.indexOf("Download Files Timeout..", retry), retry + 1);
    EXPECT_TRUE(handheld.ExpectHangUp());
    ExpectWindowBack();
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DownloadTest, SilenceAfterTheHeadersAckTimesOutAfterElevenSeconds)
{
    HandheldSim handheld(folders, kPort);
    Download({File("app.zlk", RandomBytes(500, 5))}, "57600");
    TakeHeader(handheld);
    const auto acknowledged = std::chrono::steady_clock::now();
    // The limit is raised to 30 s, well clear of the roughly 11 s the window takes and of the 20 s
    // upper bound checked below.
    ASSERT_TRUE(WaitFor([&] { return Status() == "Download Files Timeout.."; }, 30000));
    const auto waited = std::chrono::steady_clock::now() - acknowledged;
    // The clock is read after the ACK has gone out, so the window may have begun its wait slightly
    // earlier; 100 ms are allowed for that.
    EXPECT_GE(waited, 10900ms);
    EXPECT_LT(waited, 20000ms);
    EXPECT_TRUE(handheld.ExpectHangUp());
    ExpectWindowBack();
}

TEST_F(DownloadTest, CancelDuringAFilePutsCanOnTheLine)
{
    HandheldSim handheld(folders, kPort);
    Download({File("app.zlk", RandomBytes(5000, 6))}, "57600");
    TakeFirstBlock(handheld);
    // The block can reach the handheld before the window has shown its progress panel.
    ASSERT_TRUE(WaitFor([&] { return form->Panel4->isVisible(); }));
    EXPECT_EQ(form->Label3->text(), "Sending app.zlk");
    EXPECT_TRUE(form->Button1->isEnabled()) << "Cancel stays in reach";
    Click(form.get(), "Button1");

    // Checked before the handheld reads anything: the window is usable again as soon as the click
    // returns. The second check below shows that the message box arriving later does not disturb
    // it.
    ExpectWindowBack();
    EXPECT_EQ(handheld.Receive(2), kCancel);
    EXPECT_TRUE(handheld.ExpectHangUp());
    ASSERT_TRUE(WaitFor([&] { return !Boxes().empty(); }));
    EXPECT_EQ(Boxes(), std::vector<QString>{"Quaylink has been canceld by user ..."});
    EXPECT_EQ(Status(), "");
    ExpectWindowBack();
}

TEST_F(DownloadTest, CancelledListClosesTheOpenPortAndStartsNothing)
{
    HandheldSim handheld(folders, kPort);
    // Opens the port by hand, so the test can see that the download takes it over and closes it.
    Click(form.get(), "Button1");
    ASSERT_TRUE(form->PortOpen());
    bool shown = false;
    DialogDriver driver;
    driver.When<TForm2>([&](TForm2 *list) {
        shown = true;
        // The link is set to wait for the first 'C' while the list is still open, so cancelling
        // has to undo that too.
        EXPECT_EQ(form->LinkState(), TForm1::YMODEM_WAIT_FIRST_CRC);
        Click(list, "Button2");
    });
    form->DownloadAP1->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form->PortOpen());
    EXPECT_FALSE(form->Downloading());
    EXPECT_TRUE(handheld.ExpectHangUp());
    // Looked up once without waiting, since no worker should have been started.
    EXPECT_EQ(ThreadsNamed("xmodem worker"), 0);
    ExpectWindowBack();
}

TEST_F(DownloadTest, PortThatCannotOpenIsReportedAndLeavesNothingRunning)
{
    // A path inside the test's own empty folder, so it is certain not to exist.
    folders.PointPort(kPort, (files.path() / "no-such-device").string());
    Download({File("app.zlk", RandomBytes(100, 7))}, "57600");
    // No wait is needed: the failure is reported before Download returns.
    ASSERT_EQ(Boxes(), std::vector<QString>{"Can't open Com port"});
    EXPECT_EQ(script.Shown().back().caption, "Error");
    EXPECT_EQ(Status(), "");
    EXPECT_TRUE(XmodemEnded());
    ExpectWindowBack();
}

TEST_F(DownloadTest, FileGoneBeforeItsTurnStopsTheDownloadNamingIt)
{
    HandheldSim handheld(folders, kPort);
    const QString gone = File("gone.bin", RandomBytes(100, 8));
    // The file is deleted after the list has accepted it and before Start, so the loss shows when
    // the download comes to open it.
    Download({gone}, "57600", [&] { std::filesystem::remove(gone.toStdString()); });
    // An ASSERT, because the next line reads the first box and must not run on an empty list.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Boxes()[0].contains(gone)) << Boxes()[0].toStdString();
    EXPECT_TRUE(XmodemEnded());
    EXPECT_TRUE(handheld.ExpectHangUp());
    ExpectWindowBack();
}

} // namespace
