// Arlune's dialog driven offscreen: file dialogs and message boxes answered
// by a script, buttons clicked, the profile and the destination read back.
#include "sdk/convert/arlune/ArrayDialog.h"
#include "platform/dialogscript.h"
#include "platform/profile.h"
#include "sdk/common/ToolAbout.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"
#include "testsupport/ToolDialogTest.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace fs = std::filesystem;

namespace {

// Operates ArrayDialog through its controls, found by names such as "id1001", and checks the
// settings it stores under this section and the arrays it writes. A typical test calls Open, fills
// the list with PickSources, types a destination and calls Convert, which returns the message
// shown. A DialogScript has to exist before the click that opens a file dialog or message box,
// because it supplies the answer. Tests of loading write profile keys before Open; tests of saving
// read them after a click.
const char kSection[] = "ARLUNE";

// As the tests show, id1007, id1009 and id1010 choose elements of 1, 2 and 4 bytes, and id1012,
// id1016 and id1017 switch the counter, "const" and the path comment. id1 converts, id1001 and
// id1003 pick sources and destination, id2 exits.
class ArluneTest : public ToolDialogTest<ArrayDialog> {
protected:
    // Clicks near the left edge, where a radio button or check box has its
    // mark; a wide one takes no click beyond its text.
    void Click(const char *name)
    {
        // QAbstractButton is the common base of push buttons, radio buttons and check boxes, so
        // one helper serves them all.
        QAbstractButton *button = Control<QAbstractButton>(dialog.get(), name);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    bool ConvertEnabled() { return Control<QPushButton>(dialog.get(), "id1")->isEnabled(); }
    QLineEdit *Destination() { return Control<QLineEdit>(dialog.get(), "id1002"); }
    // Gives the paths in list order, so a comparison with the result checks the sorting as well.
    QStringList Sources()
    {
        QStringList paths;
        QListWidget *list = Control<QListWidget>(dialog.get(), "id1019");
        for (int i = 0; i < list->count(); ++i)
            paths << list->item(i)->text();
        return paths;
    }
    bool Checked(const char *name) { return Control<QAbstractButton>(dialog.get(), name)->isChecked(); }

    // Picks the sources through the file dialog.
    void PickSources(const QStringList &paths)
    {
        DialogScript script;
        script.AnswerPaths(paths);
        Click("id1001");
        // Guards the [0] below. A failed ASSERT returns from this helper alone, and the calling
        // test goes on.
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].kind, DialogKind::OpenFiles);
        EXPECT_EQ(script.Shown()[0].filter, "All Files (*)");
    }

    // Clicks Convert and gives the message it showed.
    QString Convert()
    {
        DialogScript script;
        Click("id1");
        // The function returns a value, which rules out ASSERT, so the check for an empty list
        // below protects the [0] instead.
        EXPECT_EQ(script.Shown().size(), 1u);
        if (script.Shown().empty())
            return {};
        EXPECT_EQ(script.Shown()[0].caption, "Arlune");
        EXPECT_EQ(script.Shown()[0].buttons, MessageButtons::Ok);
        return script.Shown()[0].text;
    }

    // Uses the dialog's profile name, so tests can prepare its settings and read back what it
    // stored.
    Profile profile{"Arlune"};
};

TEST_F(ArluneTest, StartsWithTheDefaults)
{
    Open();
    EXPECT_EQ(dialog->windowTitle(), "Arlune");
    EXPECT_TRUE(Sources().isEmpty());
    EXPECT_EQ(Destination()->text(), "");
    EXPECT_TRUE(Checked("id1007"));
    EXPECT_FALSE(Checked("id1009"));
    EXPECT_FALSE(Checked("id1010"));
    for (const char *box : {"id1012", "id1016", "id1017", "id1018"})
        EXPECT_TRUE(Checked(box)) << box;
    EXPECT_EQ(Control<QCheckBox>(dialog.get(), "id1016")->text(), "Declaration \"const\" ");
    EXPECT_TRUE(Control<QPushButton>(dialog.get(), "id1")->isDefault());
    EXPECT_FALSE(ConvertEnabled());
}

TEST_F(ArluneTest, ConvertIsEnabledOnlyWithASourceAndADestination)
{
    Open();
    QTest::keyClicks(Destination(), "out.c");
    EXPECT_FALSE(ConvertEnabled());
    // No file a.bin is created in this test: the button depends on the list having an entry, not
    // on the file existing.
    PickSources({File("a.bin")});
    EXPECT_TRUE(ConvertEnabled());
    Destination()->clear();
    EXPECT_FALSE(ConvertEnabled());

    DialogScript script;
    script.AnswerPath(File("picked.c"));
    Click("id1003");
    EXPECT_EQ(Destination()->text(), File("picked.c"));
    EXPECT_TRUE(ConvertEnabled());
    // A path chosen in the file dialog is stored at once, without a conversion.
    EXPECT_EQ(profile.ReadString(kSection, "ARLUNE_DESTFILE"), (files / "picked.c").string());
}

TEST_F(ArluneTest, ACancelledPickerKeepsTheListAndWritesItsKeysAgain)
{
    Open();
    PickSources({File("b.bin"), File("a.bin")});
    // A deliberately wrong count. If the cancelled pick below did not write the keys again, 9
    // would still be there instead of 2.
    ASSERT_TRUE(profile.WriteInt(kSection, "ARLUNE_SRCCOUNT", 9));
    PickSources({});
    EXPECT_EQ(Sources(), QStringList({File("a.bin"), File("b.bin")}));
    EXPECT_EQ(profile.ReadInt(kSection, "ARLUNE_SRCCOUNT", 0), 2);

    QTest::keyClicks(Destination(), "kept.c");
    DialogScript script;
    script.AnswerPath({});
    Click("id1003");
    EXPECT_EQ(Destination()->text(), "kept.c");
    EXPECT_EQ(profile.ReadString(kSection, "ARLUNE_DESTFILE"), "kept.c");
}

TEST_F(ArluneTest, SettingsComeBackAfterARestartAndStaleSourceKeysStay)
{
    Open();
    // Fills three source keys. c.bin sorts last whether or not case counts, so it lands in
    // ARLUNE_SRCFILE2.
    PickSources({File("c.bin"), File("a.bin"), File("B.bin")});
    // The new pick replaces the list but rewrites just keys 0 and 1. Key 2 keeps c.bin, and the
    // count of 2 is what hides it after the restart.
    PickSources({File("z.bin"), File("y.bin")});
    QTest::keyClicks(Destination(), "/out/x.c");
    Click("id1010");
    Click("id1012");
    Click("id1017");
    EXPECT_EQ(profile.ReadInt(kSection, "ARLUNE_SRCCOUNT", 0), 2);
    EXPECT_EQ(profile.ReadString(kSection, "ARLUNE_SRCFILE0"), (files / "y.bin").string());
    EXPECT_EQ(profile.ReadString(kSection, "ARLUNE_SRCFILE1"), (files / "z.bin").string());
    EXPECT_EQ(profile.ReadString(kSection, "ARLUNE_SRCFILE2"), (files / "c.bin").string());
    EXPECT_EQ(profile.ReadInt(kSection, "ARLUNE_SIZE", 0), 4);
    EXPECT_EQ(profile.ReadInt(kSection, "ARLUNE_COUNTER", 1), 0);
    // The const box was not clicked, so its key does not exist and the read returns the given
    // default, -1. A setting is stored when it changes, not together with the others.
    EXPECT_EQ(profile.ReadInt(kSection, "ARLUNE_CONST", -1), -1);
    EXPECT_EQ(profile.ReadInt(kSection, "ARLUNE_COMMENT", 1), 0);

    // Destroys the first dialog, so the second can have its state from the profile alone.
    dialog.reset();
    Open();
    EXPECT_EQ(Sources(), QStringList({File("y.bin"), File("z.bin")}));
    EXPECT_EQ(Destination()->text(), "/out/x.c");
    EXPECT_TRUE(Checked("id1010"));
    EXPECT_FALSE(Checked("id1007"));
    EXPECT_FALSE(Checked("id1012"));
    EXPECT_TRUE(Checked("id1016"));
    EXPECT_FALSE(Checked("id1017"));
    EXPECT_TRUE(Checked("id1018"));
    EXPECT_TRUE(ConvertEnabled());

    Click("id1009");
    EXPECT_EQ(profile.ReadInt(kSection, "ARLUNE_SIZE", 0), 2);
    Click("id1007");
    EXPECT_EQ(profile.ReadInt(kSection, "ARLUNE_SIZE", 0), 1);
}

TEST_F(ArluneTest, StoredValuesOutsideTheChoicesReadAsTheDefaults)
{
    // Size 3 is not among 1, 2 and 4 and reads as 1; const 5 is neither 0 nor 1 and reads as on.
    // The zeros below are valid and must be respected, which the output without offsets and path
    // comment confirms.
    ASSERT_TRUE(profile.WriteInt(kSection, "ARLUNE_SIZE", 3));
    ASSERT_TRUE(profile.WriteInt(kSection, "ARLUNE_CONST", 5));
    ASSERT_TRUE(profile.WriteInt(kSection, "ARLUNE_COUNTER", 0));
    ASSERT_TRUE(profile.WriteInt(kSection, "ARLUNE_COMMENT", 0));
    // A count beyond the stored paths reads only the paths there are.
    ASSERT_TRUE(profile.WriteInt(kSection, "ARLUNE_SRCCOUNT", 2000000000));
    ASSERT_TRUE(profile.WriteString(kSection, "ARLUNE_SRCFILE0", (files / "v.bin").string()));
    ASSERT_TRUE(profile.WriteString(kSection, "ARLUNE_DESTFILE", (files / "out.c").string()));
    WriteBytes(files / "v.bin", {1, 2, 3});
    Open();
    EXPECT_EQ(Sources(), QStringList({File("v.bin")}));
    EXPECT_TRUE(Checked("id1007"));
    EXPECT_FALSE(Checked("id1009"));
    EXPECT_FALSE(Checked("id1010"));
    EXPECT_TRUE(Checked("id1016"));
    EXPECT_EQ(Convert(), "Conversion Done !");
    EXPECT_EQ(ReadFile(files / "out.c"), "const unsigned char bvA[]={\r\n    0x01,0x02,0x03,\r\n};\r\n\r\n");
    // Nothing is written back until the user changes it.
    EXPECT_EQ(profile.ReadInt(kSection, "ARLUNE_SIZE", 0), 3);
}

TEST_F(ArluneTest, SourcesComeOutInSortedOrderAndReplaceTheOldDestination)
{
    WriteBytes(files / "beta.bin", {2});
    WriteBytes(files / "Alpha.bin", {1});
    // ConvertFile alone would append to this text, so the dialog has to clear the destination once
    // before the first source, and not again between sources, or Alpha's array would be lost.
    WriteFile(files / "out.c", "old text that must go\r\n");
    Open();
    PickSources({File("beta.bin"), File("Alpha.bin")});
    EXPECT_EQ(Sources(), QStringList({File("Alpha.bin"), File("beta.bin")}));
    QTest::keyClicks(Destination(), File("out.c"));
    Click("id1012");
    Click("id1016");
    Click("id1017");
    EXPECT_EQ(Convert(), "Conversion Done !");
    EXPECT_EQ(ReadFile(files / "out.c"), "unsigned char bAlphaA[]={\r\n    0x01,\r\n};\r\n\r\n"
                                         "unsigned char bbetaA[]={\r\n    0x02,\r\n};\r\n\r\n");
    EXPECT_TRUE(ConvertEnabled());
    EXPECT_TRUE(Control<QPushButton>(dialog.get(), "id2")->isEnabled());
}

TEST_F(ArluneTest, AFailedSourceStopsTheBatchAndKeepsTheArraysBeforeIt)
{
    WriteBytes(files / "a.bin", {1});
    Open();
    PickSources({File("a.bin"), File("b-missing.bin"), File("c.bin")});
    // c.bin can be read, so its absence from the output shows that the batch stopped at the
    // missing file rather than skipping it.
    WriteBytes(files / "c.bin", {3});
    QTest::keyClicks(Destination(), File("out.c"));
    Click("id1012");
    Click("id1017");
    EXPECT_EQ(Convert(), "Conversion Fail !");
    // The array of a.bin was complete before the failure and stays in the destination.
    EXPECT_EQ(ReadFile(files / "out.c"), "const unsigned char baA[]={\r\n    0x01,\r\n};\r\n\r\n");
}

TEST_F(ArluneTest, ASourceThatIsTheDestinationIsRefusedBeforeAnythingIsDeleted)
{
    const std::vector<uint8_t> bytes{1, 2, 3, 4};
    WriteBytes(files / "data.bin", bytes);
    // The second name has a different path but is the same file, which comparing paths as text
    // would miss.
    fs::create_hard_link(files / "data.bin", files / "link.bin");
    // Has to exist for "sub/../data.bin" to resolve to data.bin.
    fs::create_directory(files / "sub");
    Open();
    PickSources({File("data.bin")});
    for (const std::string destination : {"data.bin", "sub/../data.bin", "link.bin"}) {
        Destination()->setText(File(destination));
        EXPECT_EQ(Convert(), "The destination file is one of the source files !") << destination;
        // A batch replaces the old destination, so a refusal that came after that step would have
        // cost the source its bytes.
        EXPECT_EQ(ReadBytes(files / "data.bin"), bytes) << destination;
        EXPECT_TRUE(fs::exists(files / "link.bin"));
    }
}

TEST_F(ArluneTest, ExitAndEscapeClose)
{
    Open();
    Click("id2");
    EXPECT_FALSE(dialog->isVisible());
    // Shows the dialog again, so that Escape is tested on a visible one.
    Open();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ArluneTest, AboutShowsTheVersion)
{
    Open();
    DialogDriver driver;
    // Registered before the click, so the handler is ready when the about box appears. It closes
    // the box with accept, and the main dialog must remain open afterwards.
    driver.When<ToolAbout>([](ToolAbout *about) {
        EXPECT_EQ(about->windowTitle(), "About Arlune");
        // Compares just the beginning, so the rest of the text may change freely.
        EXPECT_TRUE(about->findChild<QLabel *>("AboutText")->text().startsWith("Arlune Version 1.2"));
        about->accept();
    });
    Click("id1006");
    EXPECT_TRUE(dialog->isVisible());
}

} // namespace
