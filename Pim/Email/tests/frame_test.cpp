// The e-mail frame in the desktop's window: its files, the categories, the
// list and its sort columns, the message pane, the widths, and a table
// changed by another program while the module is shown.
#include "Pim/Email/PIMEmail.h"

#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Frame/PanelSplitter.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Main/tests/LorvaneFixture.h"
#include "testsupport/FileBytes.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

namespace fs = std::filesystem;

namespace {

// Filled by position: sender and group come first because the tests vary them most, and the rest
// have defaults.
struct Mail {
    std::string from;
    uint8_t group;
    std::string to = "to";
    std::string cc = "cc";
    std::string subject = "subject";
    std::string time = "2004/03/07 10:00";
    std::string body = "body";
};

// Mails stored before Open are there for the first fill. Open also sets frame, which Senders,
// PaneLines, Press and Pick use, so it has to come before them.
class EmailFrameTest : public LorvaneFixture {
protected:
    fs::path Folder() const { return data / "bob" / "Email"; }
    fs::path File(const std::string &name) const { return Folder() / name; }

    // Appends mails to Email.dm as the sync program would.
    void StoreMails(const std::vector<Mail> &mails)
    {
        // Each field is given its width in the table: 81 bytes for the sender, 21 for the time and
        // 4096 for the long texts. The ids start again at 1 with each call.
        std::vector<std::vector<FieldBytes>> records;
        uint32_t id = 1;
        for (const Mail &mail : mails)
            records.push_back({{EMAIL_UNIQUEID, NumberBytes(id++)},
                               {EMAIL_FROM, TextBytes(mail.from, 81)},
                               {EMAIL_TO, TextBytes(mail.to, 4096)},
                               {EMAIL_CC, TextBytes(mail.cc, 4096)},
                               {EMAIL_SUBJECT, TextBytes(mail.subject, 4096)},
                               {EMAIL_TIME, TextBytes(mail.time, 21)},
                               {EMAIL_BODY, TextBytes(mail.body, 4096)},
                               {EMAIL_GROUP, NumberBytes(mail.group)}});
        AppendRecords(File("Email.dm"), EmailDMField, records);
    }

    TEmail &Open()
    {
        frame = qobject_cast<TEmail *>(OpenForm(PIM_EMAIL).Frame(PIM_EMAIL));
        EXPECT_NE(frame, nullptr);
        return *frame;
    }
    // Selecting another module makes the frame run its end step, which writes the widths file.
    void Leave() { form->SelectModule(PIM_NOTE); }

    // The sender column of every row.
    std::vector<std::string> Senders() const
    {
        std::vector<std::string> senders;
        for (int i = 0; i < frame->EmailView->model()->rowCount(); ++i)
            senders.push_back(frame->EmailView->model()->index(i, 0).data().toString().toStdString());
        return senders;
    }
    QStringList PaneLines() const { return frame->EmailShowMemo->toPlainText().split('\n'); }
    void Press(int row) { PressRow(frame->EmailView, row); }
    void Pick(int category) { PickEntry(frame->EmailGroupBox, category); }

    TEmail *frame = nullptr;
};

// Starts without the folder, so whatever is found in it afterwards was made by entering the
// module.
TEST_F(EmailFrameTest, FirstEntryMakesAnEmptyTableAndTheFiveIndexesWhichStayAfterLeaving)
{
    ASSERT_FALSE(fs::exists(Folder()));
    TEmail &mail = Open();
    for (const char *name : {"Email.dm", "Email.dat", "Ndx1.Ndx", "Ndx2.Ndx", "Ndx3.Ndx", "Ndx4.Ndx", "Ndx5.Ndx"})
        EXPECT_TRUE(fs::exists(File(name))) << name;
    EXPECT_EQ(BoxTexts(mail.EmailGroupBox), (std::vector<std::string>{"Inbox", "Outbox", "Sent", "Drafts", "Deleted"}));
    EXPECT_EQ(mail.EmailGroupBox->currentIndex(), 0);
    // The first box entry is index 0, which ChangeGroup turns into category 1.
    EXPECT_EQ(mail.GroupKey, 1);
    EXPECT_EQ(mail.EmailView->model()->rowCount(), 0);
    EXPECT_EQ(mail.EmailStaticText->text(), strings.Text(STR_MODULE_EMAIL));
    EXPECT_EQ(mail.EmailGroupLabel->text(), strings.Text(STR_CATEGORY));
    // Relies on the column caption texts being numbered consecutively in column order, from
    // STR_EMAIL_FROM on.
    for (int column = 0; column < EMAIL_COLUMNS; ++column)
        EXPECT_EQ(mail.EmailView->model()->headerData(column, Qt::Horizontal).toString(), strings.Text(STR_EMAIL_FROM + column));
    // The table is empty, so there is no row to show and the count label has to stay blank.
    Press(-1);
    EXPECT_TRUE(mail.ShowEmailNum->text().isEmpty());

    Leave();
    for (const char *name : {"Ndx1.Ndx", "Ndx5.Ndx"})
        EXPECT_TRUE(fs::exists(File(name))) << name;
    // Six 32-bit values: the five column widths and then 185 for the pane.
    EXPECT_EQ(ReadBytes(File(SIZE_FILE_NAME)), LE32Bytes({80, 80, 80, 200, 80, 185}));
    EXPECT_TRUE(Assertions().empty());
}

// Checks the frame's own actions and the main window's, which must be disabled as well.
TEST_F(EmailFrameTest, NothingCanBeAddedChangedOrDeleted)
{
    StoreMails({{"a", 1}});
    TEmail &mail = Open();
    for (QAction *action : {mail.New, mail.Edit, mail.Delete, mail.DoEditGroup})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    for (QAction *action : {form->New, form->Edit, form->Delete})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_EQ(mail.New->text(), strings.Text(STR_NEW));
    EXPECT_EQ(mail.Edit->toolTip(), strings.Text(STR_EDIT));
    // Selecting a row is what could enable Delete, so the check is repeated after a press.
    PressRow(mail.EmailView, 0);
    EXPECT_FALSE(form->Delete->isEnabled());
}

// Each test starts with fourteen mails stored and the frame open on category 1, which holds two of
// them.
class EmailCategoriesTest : public EmailFrameTest {
protected:
    // Ten of category 2, appended in reverse order of their senders, two
    // of category 1, and two of no category.
    void SetUp() override
    {
        std::vector<Mail> mails;
        // Stored from m9 down to m0, so a list that begins with m0 can only come from the index
        // order.
        for (int i = 9; i >= 0; --i)
            mails.push_back({"m" + std::to_string(i), 2, "to" + std::to_string(i), "", "s" + std::to_string(i),
                             "t" + std::to_string(i), "line one\nline two"});
        mails.push_back({"i1", 1});
        mails.push_back({"i2", 1});
        // 0 and 6 lie just below and just above the valid groups.
        mails.push_back({"none", 0});
        mails.push_back({"six", 6});
        StoreMails(mails);
        Open();
    }
};

TEST_F(EmailCategoriesTest, EachCategoryListsItsOwnMailSortedBySender)
{
    EXPECT_EQ(Senders(), (std::vector<std::string>{"i1", "i2"}));
    // Pick takes the box index, so 1 means category 2.
    Pick(1);
    EXPECT_EQ(frame->GroupKey, 2);
    EXPECT_EQ(Senders(), (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"}));
    // The copy receivers are empty in these mails, hence the two bars side by side.
    EXPECT_EQ(ListRows(frame->EmailView)[2], "m2|to2||s2|t2");
    int total = 0;
    for (int category = 0; category < EMAIL_CATEGORIES; ++category) {
        Pick(category);
        total += frame->EmailView->model()->rowCount();
    }
    // Ten of category 2 and two of category 1.
    EXPECT_EQ(total, 12);  // categories 0 and 6 are in no box entry
    EXPECT_TRUE(Assertions().empty());
}

TEST_F(EmailCategoriesTest, APressShowsTheWholeMessageOnceAndASortEmptiesThePane)
{
    Pick(1);
    Press(2);
    // Row 2 counts from 0, so it is shown as the third of ten.
    EXPECT_EQ(frame->ShowEmailNum->text(), "3/10\t" + strings.Text(STR_EMAIL_OUTBOX));
    // Six headings and six texts, the body taking two lines, plus the empty line after the closing
    // line break: fourteen lines.
    const QStringList expected = {strings.Text(STR_EMAIL_FROM) + " :",    "m2",
                                  strings.Text(STR_EMAIL_TO) + " :",      "to2",
                                  strings.Text(STR_EMAIL_CC) + " :",      "",
                                  strings.Text(STR_EMAIL_SUBJECT) + " :", "s2",
                                  strings.Text(STR_EMAIL_TIME) + " :",    "t2",
                                  strings.Text(STR_EMAIL_MESSAGE) + " :", "line one",
                                  "line two",                             ""};
    EXPECT_EQ(PaneLines(), expected);

    // A second press on the row shown reads nothing again.
    frame->EmailShowMemo->setPlainText("kept");
    Press(2);
    EXPECT_EQ(frame->EmailShowMemo->toPlainText(), "kept");
    EXPECT_EQ(frame->CurrentEmailRow, 2);

    // A real click inside the header of column 3, the subject, so the header's connection to
    // EmailViewColumnClick is tested too.
    QTest::mouseClick(frame->EmailView->header()->viewport(), Qt::LeftButton, {},
                      QPoint(frame->EmailView->header()->sectionViewportPosition(3) + 5, 5));
    EXPECT_EQ(frame->EmailSortIndex, 3);
    EXPECT_TRUE(frame->EmailShowMemo->toPlainText().isEmpty());
    EXPECT_TRUE(frame->ShowEmailNum->text().isEmpty());
    EXPECT_EQ(frame->CurrentEmailRow, -1);
    // The same row number can be pressed again because the refill reset CurrentEmailRow. Sorted by
    // subject, the third row is s2, which is still m2's mail.
    Press(2);
    EXPECT_EQ(PaneLines().value(1), "m2");
}

// The pane follows mouse presses only; moving the selection by keyboard reads no message.
TEST_F(EmailCategoriesTest, ArrowKeysMoveTheSelectionAndLeaveThePane)
{
    Pick(1);
    Press(0);
    const QString shown = frame->EmailShowMemo->toPlainText();
    frame->EmailView->setFocus();
    QTest::keyClick(frame->EmailView, Qt::Key_Down);
    QTest::keyClick(frame->EmailView, Qt::Key_Down);
    // Two steps down from row 0, while the label below still counts the first mail.
    EXPECT_EQ(frame->EmailView->SelectedRow(), 2);
    EXPECT_EQ(frame->EmailShowMemo->toPlainText(), shown);
    EXPECT_TRUE(frame->ShowEmailNum->text().startsWith("1/10"));
}

// The values are chosen so that the four columns tried give four different orders, and a wrong
// index would show.
TEST_F(EmailFrameTest, ColumnsSortByTheirFieldAndTheListShowsFirstLines)
{
    StoreMails({{"b", 3, "x", "y\nsecond", "second subject", "2004/01/02"},
                {"a\nsecond line", 3, "z", "w", "first subject", "2004/01/10"},
                {"c", 3, "y", "v", "third", "2003/12/31"}});
    TEmail &mail = Open();
    Pick(2);
    EXPECT_EQ(ListRows(mail.EmailView),
              (std::vector<std::string>{"a|z|w|first subject|2004/01/10", "b|x|y|second subject|2004/01/02",
                                        "c|y|v|third|2003/12/31"}));
    // By time: 2003/12/31, 2004/01/02, 2004/01/10, which is c, b, a.
    mail.EmailViewColumnClick(4);
    EXPECT_EQ(Senders(), (std::vector<std::string>{"c", "b", "a"}));
    // By receiver: x, y, z, which is b, c, a.
    mail.EmailViewColumnClick(1);
    EXPECT_EQ(Senders(), (std::vector<std::string>{"b", "c", "a"}));
    // By copy receiver: v, w, y, which is c, a, b.
    mail.EmailViewColumnClick(2);
    EXPECT_EQ(Senders(), (std::vector<std::string>{"c", "a", "b"}));
    // Row 1 is now a. Its sender has two lines: the list cuts it to the first and the pane shows
    // both.
    Press(1);
    EXPECT_EQ(PaneLines().mid(0, 3), (QStringList{strings.Text(STR_EMAIL_FROM) + " :", "a", "second line"}));
    // A re-pick of the category shown changes nothing; the sort lasts.
    Pick(2);
    // A refill would have set this back to -1, so the value 1 proves that ChangeGroup returned
    // early.
    EXPECT_EQ(mail.CurrentEmailRow, 1);
    EXPECT_EQ(mail.EmailSortIndex, 2);
}

// The sender, time and body are exactly as long as their fields, which leaves no room for a
// closing zero; reading must stop at the field's length.
TEST_F(EmailFrameTest, TextsFillingTheirFieldsAreShownWhole)
{
    const std::string from(81, 'f');
    const std::string time(21, '9');
    StoreMails({{from, 1, "to", "cc", "subject", time, std::string(4096, 'b')}});
    TEmail &mail = Open();
    EXPECT_EQ(ListRows(mail.EmailView), (std::vector<std::string>{from + "|to|cc|subject|" + time}));
    Press(0);
    EXPECT_EQ(PaneLines().value(11), QString(4096, 'b'));
}

TEST_F(EmailFrameTest, WidthsOfATwentyByteSizeFileAndThePaneDefault)
{
    // The frame has not been opened yet, so the test makes the folder for the widths file itself.
    fs::create_directories(Folder());
    // Five values without one for the pane, which then gets its default of 185.
    WriteBytes(File(SIZE_FILE_NAME), LE32Bytes({81, 82, 83, 84, 85}));
    TEmail &mail = Open();
    EXPECT_EQ(mail.EmailView->ColumnWidths(), (std::vector<int32_t>{81, 82, 83, 84, 85}));
    EXPECT_EQ(mail.EmailSplitter->PanelWidth(), 185);
    EXPECT_EQ(mail.ShowEmailPanel->width(), 185);
    mail.EmailView->header()->resizeSection(3, 150);
    Leave();
    // The resized column 3 is saved, and the file has grown to six values with the pane's.
    EXPECT_EQ(ReadBytes(File(SIZE_FILE_NAME)), LE32Bytes({81, 82, 83, 150, 85, 185}));
}

TEST_F(EmailFrameTest, MailAddedByAnotherProgramAppearsAtTheNextCategoryPick)
{
    StoreMails({{"old", 1}});
    TEmail &mail = Open();
    EXPECT_EQ(Senders(), std::vector<std::string>{"old"});
    StoreMails({{"new", 1}});
    // Picking the shown category again would do nothing, so the test goes to another one and back
    // to force a refill. ReSetIndex is not triggered in between, so the fill itself must find the
    // added record.
    Pick(1);
    Pick(0);
    // "new" was stored last but sorts before "old".
    EXPECT_EQ(Senders(), (std::vector<std::string>{"new", "old"}));
    Press(0);
    EXPECT_EQ(mail.ShowEmailNum->text(), "1/2\t" + strings.Text(STR_EMAIL_INBOX));
    EXPECT_TRUE(Assertions().empty());
}

TEST_F(EmailFrameTest, ATableThatCannotBeOpenedListsNothingWithoutAnAssertion)
{
    StoreMails({{"a", 1}});
    TEmail &mail = Open();
    EXPECT_EQ(mail.EmailView->model()->rowCount(), 1);
    // Replaces the table after a good first fill, so the failure happens in a later refill and the
    // old row has to disappear.
    WriteFile(File("Email.dm"), "not a table");
    Pick(1);
    Pick(0);
    EXPECT_EQ(mail.EmailView->model()->rowCount(), 0);
    Press(-1);
    EXPECT_TRUE(mail.EmailShowMemo->toPlainText().isEmpty());
    // A table that cannot be opened is an expected case and must not be reported as an assertion.
    EXPECT_TRUE(Assertions().empty());
}

} // namespace
