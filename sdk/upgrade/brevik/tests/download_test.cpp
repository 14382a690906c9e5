// The download walked through the wizard's pages against a real receiver:
// Debian's lrzsz rx behind socat as the handheld, or a silent line. The
// file rx writes is the proof; the page's texts are read at every event.
#include "sdk/upgrade/brevik/DownloadPage.h"

#include "platform/dialogscript.h"
#include "sdk/upgrade/brevik/SelectFilePage.h"
#include "sdk/upgrade/brevik/UpgradeWizardApp.h"
#include "sdk/upgrade/brevik/WizardPages.h"
#include "sdk/upgrade/brevik/tests/wizardfixture.h"
#include "testsupport/LrzszPeer.h"
#include "testsupport/PseudoLine.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <map>

namespace fs = std::filesystem;

namespace {

const char kTimeout[] = "Failure (Timeout, please check the connection.)";

// What the page showed once it had taken an event.
struct Shown {
    int code;
    QString status;
    QString percentage;
    int bar;
    bool buttonsEnabled;
};

std::vector<int> Codes(const std::vector<Shown> &shown)
{
    std::vector<int> codes;
    for (const Shown &s : shown)
        codes.push_back(s.code);
    return codes;
}

class Download : public WizardTest {
protected:
    // Queues the answers of pages 1 to 6 for the image and COM port, then
    // onPage for the download page, and runs the wizard to its end.
    void Walk(const QString &image, int comPort, const std::function<void(DownloadPage *)> &onPage)
    {
        driver.When<WelcomePage>([](WelcomePage *page) { Click(page, "id1043"); });
        driver.When<BackupPage>([](BackupPage *page) {
            ClickRadio(page, "id1026");
            Click(page, "id1001");
        });
        driver.When<SelectFilePage>([image](SelectFilePage *page) {
            QTest::keyClicks(Control<QLineEdit>(page, "id1035"), image);
            Click(page, "id1003");
        });
        driver.When<ComPortPage>([comPort](ComPortPage *page) {
            const char *radios[] = {"id1028", "id1029", "id1049", "id1050"};
            ClickRadio(page, radios[comPort - 1]);
            Click(page, "id1018");
        });
        driver.When<PdaSetupPage>([](PdaSetupPage *page) {
            ClickRadio(page, "id1030");
            Click(page, "id1021");
        });
        driver.When<ResetPage>([](ResetPage *page) {
            ClickRadio(page, "id1015");
            Click(page, "id1024");
        });
        driver.When<DownloadPage>([this, onPage](DownloadPage *page) {
            QObject::connect(page, &DownloadPage::TransferEventShown, page, [this, page](int code) {
                shown.push_back({code, Control<QLabel>(page, "id1037")->text(),
                                 Control<QLabel>(page, "id1036")->text(), Control<QProgressBar>(page, "id1033")->value(),
                                 Enabled(page, "id1052") && Enabled(page, "id1051") && Enabled(page, "id1034")});
                if (onEvent)
                    onEvent(page, code);
            });
            onPage(page);
        });
        EXPECT_EQ(wizard.Run(), 0);
    }

    // Waits (running events) until the page has shown the transfer's end,
    // count of them in all.
    bool AwaitEnds(size_t count)
    {
        return QTest::qWaitFor(
            [&] {
                return std::count_if(shown.begin(), shown.end(), [](const Shown &s) { return s.code == XMODEM_MSG_END; })
                       >= long(count);
            },
            15000);
    }

    // Sends an image of bytes to rx on COM1 through the pages and quits once
    // the transfer has ended; the files rx left, by name.
    std::map<std::string, std::vector<uint8_t>> SendToReceiver(const std::vector<uint8_t> &bytes)
    {
        QString image = Image("os.upg", bytes);
        TempFolder far;
        LrzszPeer peer(far.path(), "rx -c -b -X got.upg");
        folders.PointPort(0, peer.device());
        Walk(image, 1, [this](DownloadPage *page) {
            EXPECT_TRUE(AwaitEnds(1));
            Click(page, "id1034");
        });
        EXPECT_EQ(peer.WaitForExit(), 0) << peer.Log();
        std::map<std::string, std::vector<uint8_t>> files;
        for (const std::string &name : FolderEntries(peer.out()))
            files[name] = ReadBytes(peer.out() / name);
        return files;
    }

    std::vector<Shown> shown;
    std::function<void(DownloadPage *, int)> onEvent;
    DialogDriver driver;
    UpgradeWizardApp wizard;
};

TEST_F(Download, ImageOfFourBlocksArrivesWhole)
{
    std::vector<uint8_t> bytes = ImageBytes(4096);
    std::map<std::string, std::vector<uint8_t>> files = SendToReceiver(bytes);

    EXPECT_EQ(files["got.upg"], bytes);
    ASSERT_EQ(Codes(shown), (std::vector<int>{0, 3, 3, 3, 3, 12, 10}));
    EXPECT_EQ(shown[0].status, "Initiating ...");
    EXPECT_EQ(shown[0].percentage, "0 %");
    EXPECT_FALSE(shown[0].buttonsEnabled);
    for (int block = 1; block <= 4; ++block) {
        SCOPED_TRACE(block);
        EXPECT_EQ(shown[block].status, QString("Transmit packet (%1)").arg(block));
        EXPECT_EQ(shown[block].percentage, QString("%1 %").arg(block * 25));
        EXPECT_EQ(shown[block].bar, block);
    }
    EXPECT_EQ(shown[5].status, "Successful. (Download program OK)");
    EXPECT_EQ(shown[5].percentage, "100 %");
    EXPECT_EQ(shown[6].status, "Successful. (Download program OK)");
    EXPECT_EQ(shown[6].bar, 0);
    EXPECT_TRUE(shown[6].buttonsEnabled);
    EXPECT_TRUE(wizard.State().fileBuffer.empty());
}

TEST_F(Download, LastPartialBlockArrivesPaddedAndNeverShowsAboveHundred)
{
    std::vector<uint8_t> bytes = ImageBytes(5000);
    std::vector<uint8_t> got = SendToReceiver(bytes)["got.upg"];
    ASSERT_EQ(got.size(), 5120u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + 5000, got.end(), [](uint8_t b) { return b == 0x1A; }));
    ASSERT_EQ(Codes(shown), (std::vector<int>{0, 3, 3, 3, 3, 3, 12, 10}));
    for (int block = 1; block <= 5; ++block)
        EXPECT_EQ(shown[block].percentage, QString("%1 %").arg(block * 20)) << block;
}

TEST_F(Download, EscapeEnterAndCloseLeaveARunningTransferAlone)
{
    std::vector<uint8_t> bytes = ImageBytes(4096);
    bool tried = false;
    onEvent = [&](DownloadPage *page, int code) {
        if (code != XMODEM_MSG_DATA || tried)
            return;
        tried = true;
        QTest::keyClick(page, Qt::Key_Escape);
        QTest::keyClick(page, Qt::Key_Return);
        page->close();
        EXPECT_TRUE(page->isVisible());
    };
    // A second download page would fail the driver: none may come.
    std::map<std::string, std::vector<uint8_t>> files = SendToReceiver(bytes);
    EXPECT_TRUE(tried);
    EXPECT_EQ(Codes(shown), (std::vector<int>{0, 3, 3, 3, 3, 12, 10}));
    EXPECT_EQ(files, (std::map<std::string, std::vector<uint8_t>>{{"got.upg", bytes}}));
}

TEST_F(Download, SilentLineTimesOutAndRetryReadsTheFileAgain)
{
    QString image = Image("os.upg", ImageBytes(4096));
    PseudoLine line;
    folders.PointPort(2, line.device());
    DialogScript script;
    Walk(image, 3, [&](DownloadPage *page) {
        ASSERT_TRUE(AwaitEnds(1));
        ASSERT_EQ(Codes(shown), (std::vector<int>{0, 7, 10}));
        EXPECT_EQ(shown[1].status, kTimeout);
        EXPECT_EQ(shown[2].status, kTimeout);
        EXPECT_TRUE(shown[2].buttonsEnabled);

        // Retry reads the file again: gone, it cannot be opened.
        fs::rename(folders / "os.upg", folders / "away.upg");
        Click(page, "id1051");
        EXPECT_EQ(Control<QLabel>(page, "id1037")->text(), "Can not open Zelkor OS file");
        EXPECT_TRUE(Enabled(page, "id1051"));
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].text, "Failure (Can not open Zelkor OS file)");
        EXPECT_EQ(script.Shown()[0].caption, "BrevikLite - Start loading");

        // Back in place, Retry starts a new download.
        fs::rename(folders / "away.upg", folders / "os.upg");
        Click(page, "id1051");
        EXPECT_FALSE(Enabled(page, "id1051"));
        ASSERT_TRUE(AwaitEnds(2));
        EXPECT_EQ(Codes(shown), (std::vector<int>{0, 7, 10, 0, 7, 10}));
        Click(page, "id1034");
    });
}

} // namespace
