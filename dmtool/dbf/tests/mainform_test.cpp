// The Ferrox window driven as a person would: buttons clicked, the open
// dialog and every message box answered by a script, the files read after.
#include "dmtool/dbf/MainForm.h"
#include "dm/tests/support/dmfields.h"
#include "dmtool/dbf/tests/FerroxTestSupport.h"
#include "platform/dialogscript.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"
#include "testsupport/TempFolder.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString Path(const std::string &path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

class MainFormTest : public ::testing::Test {
protected:
    // EnsureApplication comes first because Qt aborts when a widget is created without an
    // application object. The form is shown here so that the visibility checks in the About and
    // Close tests start from a visible window.
    MainFormTest()
    {
        EnsureApplication();
        form = std::make_unique<TMainForm>();
        form->show();
    }

    // The leading :: reaches the two-argument helper; without it the name would resolve to this
    // one-argument member and the call would not compile.
    void Click(const char *button) { ::Click(form.get(), button); }
    QLineEdit *Edit(const char *name) { return Control<QLineEdit>(form.get(), name); }
    QProgressBar *Bar() { return Control<QProgressBar>(form.get(), "RecordProgressBar"); }

    // The people database of three records, named in the window's edits.
    void NameFiles()
    {
        const std::vector<DMField> fields = {MakeField("UNIQUEID", DM_FIELD_TYPE_ULONG, 4),
                                             MakeField("NAME", DM_FIELD_TYPE_CHAR, 20)};
        // The third record has an absent NAME rather than an empty one, so a transfer of this
        // database also covers the conversion of a missing value.
        ASSERT_TRUE(
            MakeDatabase(dm, fields, {{Number(1), Text("Ann")}, {Number(2), Text("Bo")}, {Number(3), Absent()}}));
        Edit("DMEdit")->setText(Path(dm));
        Edit("DBFEdit")->setText(Path(dbf));
    }

    // Expects the three records of NameFiles in order. The 4-byte UNIQUEID must arrive as a column
    // 12 wide with its numbers read back as strings, so record 2 gives ["2", "Bo"]; the absent
    // name of record 3 must read as "".
    void ExpectConverted()
    {
        EXPECT_EQ(ReadWithDbfread(dbf), DbfreadHead(3, {{"UNIQUEID", 12}, {"NAME", 20}}) +
                                            "[\"1\", \"Ann\"]\n[\"2\", \"Bo\"]\n[\"3\", \"\"]\n");
    }

    static void ExpectShown(const ShownDialog &shown, const QString &text, const QString &caption,
                            MessageButtons buttons, MessageIcon icon)
    {
        EXPECT_EQ(shown.kind, DialogKind::MessageBox);
        EXPECT_EQ(shown.text, text);
        EXPECT_EQ(shown.caption, caption);
        EXPECT_EQ(shown.buttons, buttons);
        EXPECT_EQ(shown.icon, icon);
    }

    // The order of these members matters: dm and dbf are initialised from folder, so it has to
    // stand before them. Destruction runs in reverse, so the form is gone before the folder that
    // holds its files.
    TempFolder folder;
    std::string dm = folder.file("People.dm");
    std::string dbf = folder.file("People.dbf");
    std::unique_ptr<TMainForm> form;
};

TEST_F(MainFormTest, WindowShowsItsControls)
{
    EXPECT_EQ(form->windowTitle(), "Ferrox");
    EXPECT_EQ(Control<QLabel>(form.get(), "Label1")->text(), "DM file:");
    EXPECT_EQ(Control<QLabel>(form.get(), "Label2")->text(), "DBF file:");
    const std::pair<const char *, const char *> buttons[] = {{"DMOpenBtn", "open"}, {"DBFOpenBtn", "open"},
                                                             {"TransferBtn", "Transfer"}, {"AboutBtn", "About"},
                                                             {"CloseBtn", "Close"}};
    // Both open buttons carry the same text, so the lookup goes by object name, and that name is
    // added to a failure message to tell them apart.
    for (const auto &[name, text] : buttons)
        EXPECT_EQ(Control<QPushButton>(form.get(), name)->text(), text) << name;
    EXPECT_TRUE(Edit("DMEdit")->text().isEmpty());
    EXPECT_TRUE(Edit("DBFEdit")->text().isEmpty());
    EXPECT_EQ(Bar()->minimum(), 0);
    EXPECT_EQ(Bar()->maximum(), 100);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(MainFormTest, OpeningADatabaseProposesTheTableName)
{
    DialogScript script;
    script.AnswerPath("/data/d.x/Note.DM");
    Click("DMOpenBtn");
    EXPECT_EQ(Edit("DMEdit")->text(), "/data/d.x/Note.DM");
    EXPECT_EQ(Edit("DBFEdit")->text(), "/data/d.x/Note.DBF");
    script.AnswerPath("/data/d.x/note");
    Click("DMOpenBtn");
    EXPECT_EQ(Edit("DBFEdit")->text(), "/data/d.x/note.dbf");
    // Cancelled: both names stay.
    script.AnswerPath("");
    Click("DMOpenBtn");
    EXPECT_EQ(Edit("DMEdit")->text(), "/data/d.x/note");
    EXPECT_EQ(Edit("DBFEdit")->text(), "/data/d.x/note.dbf");
    // The cancelled dialog is recorded like the two answered ones, which makes three.
    ASSERT_EQ(script.Shown().size(), 3u);
    EXPECT_EQ(script.Shown()[0].kind, DialogKind::OpenFile);
    EXPECT_EQ(script.Shown()[0].filter, "DM files (*.dm *.DM);;All files (*)");
}

// Nothing is proposed in this direction: picking a table leaves the DM name alone. An empty path
// stands for a cancelled dialog and keeps the DBF name chosen before.
TEST_F(MainFormTest, OpeningATableNamesIt)
{
    Edit("DMEdit")->setText("/data/Note.dm");
    DialogScript script;
    script.AnswerPath("/data/Other.DBF");
    Click("DBFOpenBtn");
    EXPECT_EQ(Edit("DMEdit")->text(), "/data/Note.dm");
    EXPECT_EQ(Edit("DBFEdit")->text(), "/data/Other.DBF");
    script.AnswerPath("");
    Click("DBFOpenBtn");
    EXPECT_EQ(Edit("DBFEdit")->text(), "/data/Other.DBF");
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[0].kind, DialogKind::OpenFile);
    EXPECT_EQ(script.Shown()[0].filter, "DBF files (*.dbf *.DBF);;All files (*)");
}

TEST_F(MainFormTest, TransferConvertsFollowsOnTheBarAndTellsOK)
{
    NameFiles();
    std::vector<int> positions;
    // Connected before the click because the steps are over once Click returns; afterwards only
    // the final value could be read from the bar.
    QObject::connect(Bar(), &QProgressBar::valueChanged, [&positions](int value) { positions.push_back(value); });
    DialogScript script;
    Click("TransferBtn");
    ASSERT_EQ(script.Shown().size(), 1u);
    ExpectShown(script.Shown()[0], "Transfer OK", "Transfer OK", MessageButtons::Ok, MessageIcon::None);
    EXPECT_EQ(Bar()->maximum(), 3);
    EXPECT_EQ(Bar()->value(), 0);
    // The maximum is now the record count, 3, but the bar signals 1 and 2 and then goes back to 0,
    // so a value of 3 is never reported. valueChanged fires only on a real change, so setting the
    // same value twice would add no entry.
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 0}));
    ExpectConverted();
}

TEST_F(MainFormTest, ExistingTableIsReplacedOnYes)
{
    NameFiles();
    WriteFile(dbf, "old table");
    DialogScript script;
    // Only the Yes/No question is given an answer; the closing "Transfer OK" box needs none, as in
    // the test above.
    script.Answer(MessageAnswer::Yes);
    Click("TransferBtn");
    ASSERT_EQ(script.Shown().size(), 2u);
    ExpectShown(script.Shown()[0], "Existed! replace?", "File existed", MessageButtons::YesNo, MessageIcon::None);
    EXPECT_EQ(script.Shown()[1].text, "Transfer OK");
    ExpectConverted();
}

TEST_F(MainFormTest, ExistingTableStaysOnNoAndNothingMoreIsShown)
{
    NameFiles();
    WriteFile(dbf, "old table");
    DialogScript script;
    script.Answer(MessageAnswer::No);
    Click("TransferBtn");
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, "Existed! replace?");
    // The old bytes must survive unchanged, which shows that the question comes before the target
    // is touched.
    EXPECT_EQ(ReadFile(dbf), "old table");
}

TEST_F(MainFormTest, TargetThatCannotBeDeletedIsTold)
{
    NameFiles();
    // A folder that is not empty stands at the target path: it exists, so the question is asked,
    // yet it cannot be removed as a file. This makes the deletion fail without relying on
    // permissions or on a lock.
    std::filesystem::create_directories(std::filesystem::path(dbf) / "inside");
    DialogScript script;
    script.Answer(MessageAnswer::Yes);
    Click("TransferBtn");
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[0].text, "Existed! replace?");
    ExpectShown(script.Shown()[1], "File could still open!!!", "Error", MessageButtons::Ok, MessageIcon::Warning);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(dbf) / "inside"));
}

TEST_F(MainFormTest, FailuresShowTheirCodeWithoutAQuestion)
{
    NameFiles();
    // The rows are an empty DM name (-1), a DM file that does not exist (-3) and a good DM file
    // whose target folder is missing (-7). No target exists in these rows, so a replace question
    // would be an extra box and break the size check below.
    struct Failure {
        QString dm, dbf;
        int code;
    } failures[] = {
        {"", Path(dbf), -1},
        {Path(folder.file("Missing.dm")), Path(dbf), -3},
        {Path(dm), Path(folder.file("missing/People.dbf")), -7},
    };
    for (const Failure &f : failures) {
        Edit("DMEdit")->setText(f.dm);
        Edit("DBFEdit")->setText(f.dbf);
        // A new script for each row starts with an empty record, so Shown()[0] belongs to this
        // click alone.
        DialogScript script;
        Click("TransferBtn");
        ASSERT_EQ(script.Shown().size(), 1u) << f.code;
        ExpectShown(script.Shown()[0], QString("Tranfer error\n Error Code = %1").arg(f.code), "Transfer Error",
                    MessageButtons::Ok, MessageIcon::Warning);
    }
    // The first two rows name this path as their target, so a failed transfer must not leave a
    // table behind.
    EXPECT_FALSE(std::filesystem::exists(dbf));
}

TEST_F(MainFormTest, AboutDoesNothing)
{
    // With valid files named, a transfer started by mistake would create the table, so its absence
    // below proves something.
    NameFiles();
    DialogScript script;
    Click("AboutBtn");
    EXPECT_TRUE(script.Shown().empty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(std::filesystem::exists(dbf));
}

TEST_F(MainFormTest, CloseClosesTheWindow)
{
    // The fixture has already shown the form, so it can only be hidden as a result of this click.
    Click("CloseBtn");
    EXPECT_FALSE(form->isVisible());
}

} // namespace
