// The wizard's pages driven offscreen: their texts, the Yes/No pages, the
// file check, and the navigation loop walked through the dialog driver.
#include "sdk/upgrade/brevik/UpgradeWizardApp.h"

#include "clib/xmodem/xmodemmsg.h"
#include "platform/dialogscript.h"
#include "sdk/upgrade/brevik/DownloadPage.h"
#include "sdk/upgrade/brevik/SelectFilePage.h"
#include "sdk/upgrade/brevik/WizardPages.h"
#include "sdk/upgrade/brevik/tests/wizardfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Serves both as the page's window title and as the caption of the message boxes it opens.
const char kSelectCaption[] = "BrevikLite - Select a file";
const char kCannotOpen[] = "Can not open the ZELKOR OS file, Please check your file name.";
const char kRejected[] = "You select a un-Zelkor file format, please select again.";

// Reads the text through Qt's property system, so labels, buttons and line edits can all be
// checked by one helper without knowing their class.
QString Text(QWidget *page, const char *name)
{
    return Control<QWidget>(page, name)->property("text").toString();
}

// One row of the page table. make takes both the state and the engine so that a single signature
// fits every page, though only the download page uses the engine.
struct PageCase {
    const char *name;
    std::function<std::unique_ptr<WizardPage>(WizardState &, CXmodem &)> make;
    const char *caption;
    std::vector<std::pair<const char *, QString>> texts;
};

class PageTexts : public WizardTest {
protected:
    WizardState state;
    // Declared after the state, and so destroyed before it, in the same order as in
    // UpgradeWizardApp.
    CXmodem engine{BREVIK_XMODEM_PROFILE};
};

// Builds the seven pages in turn from one shared state that still has its starting values, and
// compares titles and texts by control name. The pages are never shown or clicked, so no answer
// changes between rows.
TEST_F(PageTexts, EachPageShowsItsCaptionControlsAndTexts)
{
    const PageCase cases[] = {
        {"welcome", [](WizardState &, CXmodem &) { return std::make_unique<WelcomePage>(); },
         "BrevikLite - Welcome",
         {{"id1043", "Next"},
          {"id1044", "Quit"},
          {"id1045", "Welcome to use Zelkor BrevikLite v2.0\r\nBrevikLite is a tool to update Zelkor OS.\r\n"
                     "It supports Microsoft Windows 98, ME, 2000, XP.\r\nCopyright (C) 2001 Zelkor Data System "
                     "Inc.\r\nAll rights reserved.\r\n"}}},
        {"backup", [](WizardState &s, CXmodem &) { return std::make_unique<BackupPage>(s); },
         "BrevikLite - Data Backup",
         {{"id1046", "Back"},
          {"id1001", "Next"},
          {"id1000", "Quit"},
          {"id1038", "For saving data completely issue, please backup all data of your PDA by Zelkor Quaylink to "
                     "PC before executing BrevikLite. To update Zelkor new OS and applications will delete all "
                     "data in your PDA."},
          {"id1047", "Do you backup all data in your PDA?"},
          {"id1026", "Yes"},
          {"id1027", "No"}}},
        {"select file", [](WizardState &s, CXmodem &) { return std::make_unique<SelectFilePage>(s); },
         kSelectCaption,
         {{"id1004", "Back"},
          {"id1003", "Next"},
          {"id1002", "Quit"},
          {"id1047", "Please select the file you want to update:"},
          {"id1035", ""},
          {"id1006", "..."}}},
        {"COM port", [](WizardState &s, CXmodem &) { return std::make_unique<ComPortPage>(s); },
         "BrevikLite - Setup COM port",
         {{"id1019", "Back"},
          {"id1018", "Next"},
          {"id1017", "Quit"},
          {"id1039", "Please make sure COM1-COM4 of your PC to be available."},
          {"id1047", "Your COM port is ?"},
          {"id1028", "COM1"},
          {"id1029", "COM2"},
          {"id1049", "COM3"},
          {"id1050", "COM4"}}},
        {"PDA setup", [](WizardState &s, CXmodem &) { return std::make_unique<PdaSetupPage>(s); },
         "BrevikLite - Setup for PDA",
         {{"id1022", "Back"},
          {"id1021", "Next"},
          {"id1020", "Quit"},
          {"id1040", "Please make sure your PDA cable to PC's COM port connection is OK and PDA's power adapter "
                     "connection to your PDA is OK."},
          {"id1047", "Do you finish the setup ?"},
          {"id1030", "Yes"},
          {"id1031", "No"}}},
        {"reset", [](WizardState &s, CXmodem &) { return std::make_unique<ResetPage>(s); }, "BrevikLite - RESET",
         {{"id1025", "Back"},
          {"id1024", "Start"},
          {"id1023", "Quit"},
          {"id1005", "Press the \"Power\" button and \"Reset\" key on your PDA simultaneously (please refer to "
                     "the user's manual for the detail locations).Release \"Reset\" key first, then release the "
                     "\"Power\" button after 3 seconds.\u3002Press \"Right\" key (if your PDA does not have "
                     "\"Right\" Key then press \"Down\" key) and follow the instructions from your PDA, the PDA "
                     "will enter into Boot Reset mode."},
          {"id1047", "Is your PDA in Boot Mode ?"},
          {"id1015", "Yes"},
          {"id1032", "No"}}},
        {"download", [](WizardState &s, CXmodem &e) { return std::make_unique<DownloadPage>(s, e); },
         "BrevikLite - Start loading",
         {{"id1052", "Back"},
          {"id1051", "Retry"},
          {"id1034", "Quit"},
          {"id1048", "Loading"},
          {"id1047", "Status\uff1a"}}},
    };
    for (const PageCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<WizardPage> page = c.make(state, engine);
        EXPECT_EQ(page->windowTitle(), c.caption);
        for (const auto &[name, text] : c.texts)
            EXPECT_EQ(Text(page.get(), name), text) << name;
        // Looks through the whole page rather than the ids listed in the table. A default or
        // auto-default button could be pressed by Enter, which must end the page with 0 instead.
        for (QPushButton *button : page->findChildren<QPushButton *>()) {
            EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
            EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
        }
    }
}

// Takes the three Yes/No pages through No, Yes, No and Yes again, checking after each step that
// the stored answer and the Next button agree, then rebuilds the page to see that the answer
// outlives it.
TEST_F(PageTexts, YesNoPagesEnableNextOnlyWhileYesIsChecked)
{
    const struct {
        const char *name;
        std::function<std::unique_ptr<WizardPage>()> make;
        // A pointer to member lets the one loop read each page's own flag out of the shared state.
        bool WizardState::*answer;
        const char *yes, *no, *next;
    } cases[] = {
        {"backup", [&] { return std::make_unique<BackupPage>(state); }, &WizardState::backupDone, "id1026", "id1027",
         "id1001"},
        {"PDA setup", [&] { return std::make_unique<PdaSetupPage>(state); }, &WizardState::pdaSetupDone, "id1030",
         "id1031", "id1021"},
        {"reset", [&] { return std::make_unique<ResetPage>(state); }, &WizardState::inBootMode, "id1015", "id1032",
         "id1024"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<WizardPage> page = c.make();
        page->show();
        // The three flags start false and each row touches only its own, so a page's first showing
        // has No checked and Next disabled.
        EXPECT_TRUE(Checked(page.get(), c.no));
        EXPECT_FALSE(Enabled(page.get(), c.next));
        ClickRadio(page.get(), c.yes);
        EXPECT_TRUE(state.*c.answer);
        EXPECT_TRUE(Enabled(page.get(), c.next));
        ClickRadio(page.get(), c.no);
        EXPECT_FALSE(state.*c.answer);
        EXPECT_FALSE(Enabled(page.get(), c.next));
        // Leaves Yes behind on purpose: the rebuilt page then has an answer that differs from the
        // starting one, which a page ignoring the state would not show.
        ClickRadio(page.get(), c.yes);

        // Made anew, the page shows the answer given.
        page = c.make();
        page->show();
        EXPECT_TRUE(Checked(page.get(), c.yes));
        EXPECT_TRUE(Enabled(page.get(), c.next));
    }
}

TEST_F(PageTexts, ComPortPageChecksTheStoredPortAndStoresTheClickedOne)
{
    const struct {
        int stored;
        const char *checked;
    } cases[] = {{1, "id1028"}, {2, "id1029"}, {3, "id1049"}, {4, "id1050"}, {0, "id1028"}, {7, "id1028"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        state.comPort = c.stored;
        ComPortPage page(state);
        page.show();
        EXPECT_TRUE(Checked(&page, c.checked));
        // Unlike the Yes/No pages, this one always has a radio checked, so Next needs no click
        // first.
        EXPECT_TRUE(Enabled(&page, "id1018"));
    }
    // Starts from the 7 left by the last row, so the stores below can come only from the clicks.
    // The fourth radio has index 3 and stores 4; the second has index 1 and stores 2.
    ComPortPage page(state);
    page.show();
    ClickRadio(&page, "id1050");
    EXPECT_EQ(state.comPort, 4);
    ClickRadio(&page, "id1029");
    EXPECT_EQ(state.comPort, 2);
}

class SelectFile : public WizardTest {
protected:
    // Types path into a fresh page and presses Next; what the page did.
    struct Outcome {
        // The id the page ended with, or 0 if it is still open, since a dialog's result is 0 until
        // it is ended.
        int result;
        std::vector<ShownDialog> shown;
    };
    Outcome PressNext(const QString &path)
    {
        // A new page fills its edit from the stored path, so a path left by an earlier call would
        // mix with the one typed here.
        state.imagePath.clear();
        SelectFilePage page(state);
        page.show();
        QTest::keyClicks(Control<QLineEdit>(&page, "id1035"), path);
        // Has to exist before the click, because a refusal opens its message box from within the
        // click.
        DialogScript script;
        Click(&page, "id1003");
        return {page.result(), script.Shown()};
    }

    WizardState state;
};

// Writes one image per row and presses Next on it. The rows change one thing at a time from an
// accepted 4096-byte image: the kind, its letter case, one character of the maker text, or the
// size.
TEST_F(SelectFile, AcceptsAnImageOnlyByItsMakerTextAndKind)
{
    std::string oneByteOff = UPG_MAKER_TEXT;
    // Changes a single character and keeps the length, so the refusal shows that the text is
    // compared at least this far.
    oneByteOff[11] = 'd';
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        bool accepted;
    } cases[] = {
        {"bfw.upg", ImageBytes(4096, "BFW"), true},
        {"ofw.upg", ImageBytes(4096, "OFW"), true},
        {"smallest.upg", ImageBytes(UPG_SMALLEST_IMAGE, "BFW"), true},
        {"lower.upg", ImageBytes(4096, "ofw"), false},
        {"other.upg", ImageBytes(4096, "XFW"), false},
        {"maker.upg", ImageBytes(4096, "BFW", oneByteOff.c_str()), false},
        {"short.upg", ImageBytes(4096, "BFW"), false},
        {"empty.upg", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        // Cut from a whole BFW image to one byte under the limit, so only the size differs from
        // bfw.upg. Together with smallest.upg it pins the limit from both sides.
        if (std::string(c.name) == "short.upg")
            bytes.resize(UPG_SMALLEST_IMAGE - 1);
        Outcome outcome = PressNext(Image(c.name, bytes));
        // The path follows the edit as it is typed, so it is stored whether or not the image is
        // then accepted.
        EXPECT_EQ(state.imagePath, Path(c.name));
        if (c.accepted) {
            // This is the page's next id in PAGE_BUTTONS, the value on which Run moves to page 4.
            EXPECT_EQ(outcome.result, 1003);
            EXPECT_TRUE(outcome.shown.empty());
        } else {
            EXPECT_EQ(outcome.result, 0);
            ASSERT_EQ(outcome.shown.size(), 1u);
            // The empty file gets this message too: it can be opened, so it fails as a wrong
            // format and not as a missing file.
            EXPECT_EQ(outcome.shown[0].text, kRejected);
            EXPECT_EQ(outcome.shown[0].caption, kSelectCaption);
            EXPECT_EQ(outcome.shown[0].buttons, MessageButtons::Ok);
        }
    }
}

// Path only names the file and nothing creates it, so the check fails at opening and gives the
// other message.
TEST_F(SelectFile, MissingFileCannotBeOpened)
{
    Outcome outcome = PressNext(Path("missing.upg"));
    EXPECT_EQ(outcome.result, 0);
    ASSERT_EQ(outcome.shown.size(), 1u);
    EXPECT_EQ(outcome.shown[0].text, kCannotOpen);
    EXPECT_EQ(outcome.shown[0].caption, kSelectCaption);
}

// Next is enabled only while the path is not empty, however the path got there: at first, after a
// browse that chose nothing, after one that chose a file, and after the edit is cleared.
TEST_F(SelectFile, BrowseTakesTheChosenFileAndNextFollowsTheEdit)
{
    SelectFilePage page(state);
    page.show();
    EXPECT_FALSE(Enabled(&page, "id1003"));
    {
        // The block ends this script before the second one is made, so each browse has its own
        // answer.
        DialogScript script;
        script.AnswerPath("");
        Click(&page, "id1006");
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].kind, DialogKind::OpenFile);
        EXPECT_EQ(script.Shown()[0].filter, "UPG Files (*.upg)");
    }
    EXPECT_EQ(Control<QLineEdit>(&page, "id1035")->text(), "");
    EXPECT_FALSE(Enabled(&page, "id1003"));
    {
        DialogScript script;
        // No such file is made here: browsing only takes the path, and the file is not looked at
        // until Next.
        script.AnswerPath("/images/new os.upg");
        Click(&page, "id1006");
    }
    EXPECT_EQ(Control<QLineEdit>(&page, "id1035")->text(), "/images/new os.upg");
    EXPECT_EQ(state.imagePath, "/images/new os.upg");
    EXPECT_TRUE(Enabled(&page, "id1003"));
    Control<QLineEdit>(&page, "id1035")->clear();
    EXPECT_EQ(state.imagePath, "");
    EXPECT_FALSE(Enabled(&page, "id1003"));
}

// Hands the codes straight to the page, so no port or transfer is needed. Code 12 is the success
// code set in BREVIK_XMODEM_PROFILE; 13 and -1 stand for codes the page does not know.
TEST_F(PageTexts, DownloadPageShowsEachEventCode)
{
    const struct {
        int code;
        const char *status;
    } cases[] = {
        {XMODEM_MSG_BEGIN, "Initiating ..."},
        {XMODEM_MSG_FAIL, "Failure (Unknow Reason)"},
        {XMODEM_MSG_CANCEL, "Failure (System resource not enough)"},
        {XMODEM_MSG_BLOCK_TIMEOUT, "Lost packet, Resend it."},
        {XMODEM_MSG_BAD_BLOCK, "Check packet error, Resend it."},
        {XMODEM_MSG_REMOTE_CANCEL, "Failure (PDA reject receiving)"},
        {XMODEM_MSG_TIMEOUT, "Failure (Timeout, please check the connection.)"},
        {XMODEM_MSG_RETRYOVER, "Failure (Resend over times)"},
        {XMODEM_MSG_USER_CANCEL, "Failure (User canceled)"},
        {XMODEM_MSG_BLOCK_STORED, "Receive packets"},
        {12, "Successful. (Download program OK)"},
        {13, "Invalid XMODEM Message"},
        {-1, "Invalid XMODEM Message"},
    };
    // One page takes all the codes in turn, so each status must replace the one before it.
    DownloadPage page(state, engine);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        page.ShowTransferEvent(c.code);
        EXPECT_EQ(Text(&page, "id1037"), c.status);
    }
    // Read once after the whole table: the two unknown codes that follow 12 leave the 100 %
    // standing.
    EXPECT_EQ(Text(&page, "id1036"), "100 %");
}

// Calls StartDownload directly on an empty file. The failed start must leave the page as a
// finished transfer would: buttons enabled for Retry or Back, the bar at 0 and the file buffer
// empty.
TEST_F(PageTexts, DownloadThatCannotStartEndsAtOnce)
{
    // Emptied after the check: the engine takes no empty send.
    state.imagePath = Image("emptied.upg", {});
    DownloadPage page(state, engine);
    page.StartDownload();
    EXPECT_EQ(Text(&page, "id1037"), "Failure (Unknow Reason)");
    for (const char *button : {"id1052", "id1051", "id1034"})
        EXPECT_TRUE(Enabled(&page, button)) << button;
    EXPECT_EQ(Control<QProgressBar>(&page, "id1033")->value(), 0);
    EXPECT_TRUE(state.fileBuffer.empty());
}

// The whole loop, walked by the driver. Each step acts on the page it
// expects; a page out of order fails the test.
class Navigation : public WizardTest {
protected:
    template <class Page>
    void Then(std::function<void(Page *)> act)
    {
        // The step runs later, inside Run, when Then has long returned, so act is captured by
        // copy.
        driver.When<Page>([act](Page *page) { act(page); });
    }
    template <class Page>
    void ThenClick(const char *button)
    {
        // Only the pointer is kept until the step runs, so button must be a string literal or
        // something else that lives as long.
        Then<Page>([button](Page *page) { Click(page, button); });
    }

    DialogDriver driver;
    UpgradeWizardApp wizard;
};

// Queues a walk over pages 1, 2, 1, 2, 2, 3, 4, 4, 4, 3, 4, 5, 6, 7 and 6, then lets Run take it.
// A repeated number is a page ended with 0; a smaller one is Back.
TEST_F(Navigation, BackEscapeAndEnterMoveAsTheTableSays)
{
    // A valid image is needed, as the file page checks it on each of the two times Next is pressed
    // there.
    QString image = Image("os.upg", ImageBytes(4096));
    ThenClick<WelcomePage>("id1043");
    ThenClick<BackupPage>("id1046");                 // Back: the welcome page
    ThenClick<WelcomePage>("id1043");
    Then<BackupPage>([](BackupPage *page) {
        // The answer is stored by this click and not by Next, so it is still there after Enter has
        // ended the page.
        ClickRadio(page, "id1026");
        QTest::keyClick(page, Qt::Key_Return);      // Enter: the same page again
    });
    Then<BackupPage>([](BackupPage *page) {
        EXPECT_TRUE(Checked(page, "id1026"));
        Click(page, "id1001");
    });
    Then<SelectFilePage>([image](SelectFilePage *page) {
        QTest::keyClicks(Control<QLineEdit>(page, "id1035"), image);
        Click(page, "id1003");
    });
    Then<ComPortPage>([](ComPortPage *page) {
        // Nothing has been chosen yet, so this is the state's starting port, 1.
        EXPECT_TRUE(Checked(page, "id1028"));
        ClickRadio(page, "id1049");
        QTest::keyClick(page, Qt::Key_Escape);     // Escape: the same page again
    });
    Then<ComPortPage>([](ComPortPage *page) {
        EXPECT_TRUE(Checked(page, "id1049"));
        page->close();                              // the close: again
    });
    Then<ComPortPage>([](ComPortPage *page) {
        EXPECT_TRUE(Checked(page, "id1049"));
        Click(page, "id1019");                      // Back: the file page
    });
    Then<SelectFilePage>([image](SelectFilePage *page) {
        // The new page is filled from the stored path, so Next works without typing it again.
        EXPECT_EQ(Control<QLineEdit>(page, "id1035")->text(), image);
        Click(page, "id1003");
    });
    // Moves on without touching the radios; COM3, chosen two showings earlier, must still be the
    // port at the end.
    ThenClick<ComPortPage>("id1018");
    Then<PdaSetupPage>([](PdaSetupPage *page) {
        ClickRadio(page, "id1030");
        Click(page, "id1021");
    });
    Then<ResetPage>([this](ResetPage *page) {
        ClickRadio(page, "id1015");
        // Gone before the download reads it.
        fs::remove(folders / "os.upg");
        Click(page, "id1024");
    });
    // The steps above are only queued so far, so the script is in place before the download page
    // reports its failure.
    DialogScript script;
    Then<DownloadPage>([](DownloadPage *page) {
        // The start runs once the page is up.
        EXPECT_TRUE(QTest::qWaitFor([page] { return Text(page, "id1037") != ""; }));
        EXPECT_EQ(Text(page, "id1037"), "Can not open Zelkor OS file");
        for (const char *button : {"id1052", "id1051", "id1034"})
            EXPECT_TRUE(Enabled(page, button)) << button;
        // Back is usable because the failed start left no transfer running, and it leads to page
        // 6.
        Click(page, "id1052");
    });
    Then<ResetPage>([](ResetPage *page) {
        // The boot mode answer was kept, so Start is enabled at once on the rebuilt page.
        EXPECT_TRUE(Checked(page, "id1015"));
        EXPECT_TRUE(Enabled(page, "id1024"));
        Click(page, "id1023");
    });
    // The whole queue is played here: Run returns only after the last step presses Quit, so the
    // checks below see the final state.
    EXPECT_EQ(wizard.Run(), 0);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, "Failure (Can not open Zelkor OS file)");
    EXPECT_EQ(script.Shown()[0].caption, "BrevikLite - Start loading");
    EXPECT_EQ(wizard.State().comPort, 3);
    EXPECT_TRUE(wizard.State().fileBuffer.empty());
}

// Quits from the first page shown, where id 1044 makes Run return 0 with no further page; the walk
// above quits from page 6.
TEST_F(Navigation, QuitOnAnyPageEndsTheWizard)
{
    ThenClick<WelcomePage>("id1044");
    EXPECT_EQ(wizard.Run(), 0);
}

} // namespace
