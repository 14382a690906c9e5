/*
 * Checks the message box and file dialog functions in two ways: through a DialogScript, which
 * hands out queued answers and records what was asked, and through a real modal QMessageBox
 * operated from a timer. Tests that want the real box create no script. For those, WhenBoxShows
 * has to come before ShowMessageBox, because that call does not return until the box is closed.
 * The last test sends a failed assertion down the same message box path.
 */
#include "platform/assertion.h"
#include "platform/dialogs.h"
#include "platform/dialogscript.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QApplication keeps using argc and argv for as long as it lives, so they must outlast
        // SetUp and are static.
        static int argc = 1;
        static char name[] = "platform_dialogs_test";
        static char *argv[] = {name, nullptr};
        // Qt allows one application object per process, so the first test creates it and later
        // ones reuse it.
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }

    // Runs act on the message box once it is up (a bounded wait for it).
    static void WhenBoxShows(std::function<void(QMessageBox *)> act)
    {
        // The timer has no parent, so both ways out of the callback must dispose of it. It ticks
        // inside the event loop that the modal box runs, which is why it can be armed before the
        // blocking call.
        auto *poll = new QTimer;
        // The callback runs after this function has returned, and the lambda is not mutable, so
        // the count is shared through a pointer.
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [poll, tries, act] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box) {
                // Not a plain delete: this code runs inside the timer's own signal.
                poll->deleteLater();
                act(box);
            } else if (++*tries > 500) {
                poll->deleteLater();
                ADD_FAILURE() << "no message box appeared";
            }
        });
        // With a tick every 10 ms, 500 ticks without a box are accepted and the next one reports
        // the failure, after about 5 seconds.
        poll->start(10);
    }
};

} // namespace

TEST_F(DialogsTest, ScriptedMessageBoxIsRecordedAndAnswered)
{
    DialogScript script;
    script.Answer(MessageAnswer::Yes);
    // Default button 1 is No, so an answer of Yes can only have come from the script.
    EXPECT_EQ(ShowMessageBox(nullptr, "Delete the selected note?", "Delete Note", MessageButtons::YesNo,
                             MessageIcon::Question, 1),
              MessageAnswer::Yes);
    ASSERT_EQ(script.Shown().size(), 1u);
    const ShownDialog &shown = script.Shown()[0];
    EXPECT_EQ(shown.kind, DialogKind::MessageBox);
    EXPECT_EQ(shown.text, "Delete the selected note?");
    EXPECT_EQ(shown.caption, "Delete Note");
    EXPECT_EQ(shown.buttons, MessageButtons::YesNo);
    EXPECT_EQ(shown.icon, MessageIcon::Question);
    EXPECT_EQ(shown.defaultButton, 1);
    EXPECT_EQ(script.Pending(), 0u);
}

TEST_F(DialogsTest, UnansweredBoxGivesItsDefaultButton)
{
    DialogScript script;
    // The default button is an index counted from 0 in the order of the buttons: 1 of YesNo is No,
    // 2 of AbortRetryIgnore is Ignore.
    const struct {
        MessageButtons buttons;
        int defaultButton;
        MessageAnswer answer;
    } cases[] = {
        {MessageButtons::YesNo, 1, MessageAnswer::No},
        {MessageButtons::YesNo, 0, MessageAnswer::Yes},
        {MessageButtons::OkCancel, 0, MessageAnswer::Ok},
        {MessageButtons::AbortRetryIgnore, 2, MessageAnswer::Ignore},
        {MessageButtons::YesNoCancel, 7, MessageAnswer::Yes},  // out of range: the first
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", c.buttons, MessageIcon::None, c.defaultButton), c.answer);
    // The last case passed 7, yet 0 is recorded: the index is corrected before the dialog is noted
    // down.
    EXPECT_EQ(script.Shown().back().defaultButton, 0);
}

TEST_F(DialogsTest, ScriptedFolderAndFileDialogs)
{
    DialogScript script;
    // Answers are used in the order queued, so these lines must match the calls below. The empty
    // path plays a cancelled dialog; the fifth call finds the queue empty and gives the same
    // result.
    script.AnswerPath("/backups");
    script.AnswerPath("");
    script.AnswerPaths({"/a.zlk", "/b.zlk"});
    script.AnswerPath("/out.upg");
    EXPECT_EQ(BrowseForFolder(nullptr, "Choose the folder to back up to"), "/backups");
    EXPECT_EQ(AskOpenFileName(nullptr, "Open", "All Files (*)"), "");  // cancelled
    EXPECT_EQ(AskOpenFileNames(nullptr, "Add", "Executables (*.zlk)"), (QStringList{"/a.zlk", "/b.zlk"}));
    EXPECT_EQ(AskSaveFileName(nullptr, "Save As", "Upgrade images (*.upg)"), "/out.upg");
    EXPECT_EQ(BrowseForFolder(nullptr, "nothing queued"), "");

    ASSERT_EQ(script.Shown().size(), 5u);
    EXPECT_EQ(script.Shown()[0].kind, DialogKind::Folder);
    EXPECT_EQ(script.Shown()[0].caption, "Choose the folder to back up to");
    EXPECT_EQ(script.Shown()[2].kind, DialogKind::OpenFiles);
    EXPECT_EQ(script.Shown()[2].filter, "Executables (*.zlk)");
    EXPECT_EQ(script.Shown()[3].kind, DialogKind::SaveFile);
}

TEST_F(DialogsTest, AnswerOfTheWrongKindIsLeftForItsDialog)
{
    DialogScript script;
    script.AnswerPath("/folder");
    // The queued path does not fit a message box, so the box falls back on its default button 1,
    // Cancel, and the path stays for the folder dialog.
    EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MessageButtons::OkCancel, MessageIcon::Warning, 1),
              MessageAnswer::Cancel);
    EXPECT_EQ(script.Pending(), 1u);
    EXPECT_EQ(BrowseForFolder(nullptr, "t"), "/folder");
}

TEST_F(DialogsTest, RealBoxShowsPlainTextCaptionIconAndDefault)
{
    WhenBoxShows([](QMessageBox *box) {
        EXPECT_EQ(box->text(), "<b>Tom</b> & Co");
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->windowTitle(), "Delete User");
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        // The default is No, so the Yes expected below proves that the click decides.
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(ShowMessageBox(nullptr, "<b>Tom</b> & Co", "Delete User", MessageButtons::YesNo, MessageIcon::Question, 1),
              MessageAnswer::Yes);
}

TEST_F(DialogsTest, RealBoxClosedWithEscapeAnswersNoOrCancel)
{
    // Button 0, Yes, is the default here, so No shows that Escape does not simply take the
    // default.
    WhenBoxShows([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MessageButtons::YesNo, MessageIcon::Question, 0), MessageAnswer::No);
    WhenBoxShows([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MessageButtons::YesNoCancel), MessageAnswer::Cancel);
}

TEST_F(DialogsTest, AssertionsAppearInAnErrorBoxAndTheActionEnds)
{
    DialogScript script;
    QApplication::setApplicationDisplayName("Lorvane");
    UseMessageBoxForAssertions();
    int iEmailH = -1;
    bool passed = ZELKOR_CHECK(iEmailH > 0);
    // Clears the reporter straight after the one check that needs it, before an ASSERT can leave
    // the test early.
    SetAssertionReporter(nullptr);
    EXPECT_FALSE(passed);
    ASSERT_EQ(script.Shown().size(), 1u);
    // The 5 is the distance from this expression back to ZELKOR_CHECK; adding or removing a line
    // between them must change it.
    EXPECT_EQ(script.Shown()[0].text,
              QString("Assertion failed: iEmailH > 0, file dialogs_test.cpp, line %1").arg(__LINE__ - 5));
    EXPECT_EQ(script.Shown()[0].caption, "Lorvane");
    EXPECT_EQ(script.Shown()[0].icon, MessageIcon::Error);
    EXPECT_EQ(script.Shown()[0].buttons, MessageButtons::Ok);
}
