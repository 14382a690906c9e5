// Glyphor's dialog driven offscreen as a person would: keys typed, fonts
// picked, buttons clicked; its profile read back from Glyphor.INI.
#include "sdk/convert/glyphor/GlyphorDialog.h"
#include "platform/dialogscript.h"
#include "platform/profile.h"
#include "sdk/common/ToolAbout.h"
#include "sdk/convert/glyphor/FontWidthTable.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"
#include "testsupport/TestFolders.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <memory>

namespace {

// Each test opens the dialog over a profile it may have seeded first, acts on the controls, then
// compares the output fields and the stored profile. Since dialog is declared last, it is
// destroyed first, while folders and profile still exist.
class GlyphorTest : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget. The members are constructed before
    // SetUp runs, so the dialog is a pointer filled by Open and not a plain member.
    void SetUp() override { EnsureApplication(); }

    // Call this after seeding the profile, since the stored text and font are shown at the start.
    // A test that opens twice resets dialog first: make_unique would otherwise build the new
    // dialog while the old one still exists.
    void Open()
    {
        dialog = std::make_unique<GlyphorDialog>();
        dialog->show();
    }
    QLineEdit *Text() { return Control<QLineEdit>(dialog.get(), "id1000"); }
    QString Pixels() { return Control<QLineEdit>(dialog.get(), "id1001")->text(); }
    QString Size() { return Control<QLineEdit>(dialog.get(), "id1004")->text(); }
    QComboBox *Fonts() { return Control<QComboBox>(dialog.get(), "id1002"); }
    QPushButton *Button(const char *name) { return Control<QPushButton>(dialog.get(), name); }

    TestFolders folders;
    // A second Profile under the name the dialog uses for its own, so the tests read what was
    // stored and not the dialog's own object.
    Profile profile{"Glyphor"};
    std::unique_ptr<GlyphorDialog> dialog;
};

// Nothing is seeded here, so this is the first start: font 0 and an empty text.
TEST_F(GlyphorTest, ShowsTheFiveFontsWithTheirTipsAndStartsOnTheFirst)
{
    Open();
    EXPECT_EQ(dialog->windowTitle(), "Glyphor");
    QStringList fonts;
    for (int i = 0; i < Fonts()->count(); ++i)
        fonts << Fonts()->itemText(i);
    EXPECT_EQ(fonts, QStringList({"Small", "Small Bold", "Middle", "Middle Bold", "Large"}));
    EXPECT_EQ(Fonts()->currentIndex(), 0);
    // An empty text with a font chosen is measured, giving 0; the outputs are blank when no font
    // is chosen.
    EXPECT_EQ(Pixels(), "0");
    EXPECT_EQ(Size(), "0");
    EXPECT_TRUE(Control<QLineEdit>(dialog.get(), "id1001")->isReadOnly());
    EXPECT_TRUE(Control<QLineEdit>(dialog.get(), "id1004")->isReadOnly());
    EXPECT_TRUE(Button("id1005")->isDefault());
    EXPECT_EQ(Button("id1005")->toolTip(), "Exit");
    EXPECT_EQ(Button("id1003")->toolTip(), "About Glyphor v1.1");
    EXPECT_EQ(Text()->toolTip(), "Enter the string which should be checked. (ANSI character set only)");
    EXPECT_EQ(Control<QLineEdit>(dialog.get(), "id1001")->toolTip(), "The width in pixels of the string.");
    EXPECT_EQ(Control<QLineEdit>(dialog.get(), "id1004")->toolTip(), "It will show how many bytes in the string.");
    EXPECT_EQ(Fonts()->toolTip(), "The string pixel will be calculated according to the selected font.");
}

TEST_F(GlyphorTest, OutputsFollowEveryKeystrokeAndEnterKeepsTheDialogOpen)
{
    Open();
    Text()->setFocus();
    // Running sums in Small, the font of a first start: H 6, e 5, l 2, l 2, o 5 give 6, 11, 13, 15
    // and 20.
    const char *pixels[] = {"6", "11", "13", "15", "20"};
    const QString hello = "Hello";
    for (int i = 0; i < hello.size(); ++i) {
        QTest::keyClick(Text(), hello[i].toLatin1());
        EXPECT_EQ(Pixels(), pixels[i]);
        EXPECT_EQ(Size(), QString::number(i + 1));
        // Read inside the loop, this shows that the text is stored at every key and not just when
        // the dialog closes.
        EXPECT_EQ(profile.ReadString("GY SECTION", "GY_STRING"), hello.left(i + 1).toStdString());
    }
    // Removing the o takes its 5 pixels off again, 20 to 15.
    QTest::keyClick(Text(), Qt::Key_Backspace);
    EXPECT_EQ(Pixels(), "15");
    EXPECT_EQ(Size(), "4");

    // Enter reaches the default button, Exit, which ends only from a click.
    QSignalSpy exitClicked(Button("id1005"), &QPushButton::clicked);
    QTest::keyClick(Text(), Qt::Key_Return);
    // The count proves that the key reached Exit; a dialog still visible could otherwise mean that
    // Enter went nowhere.
    EXPECT_EQ(exitClicked.count(), 1);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(GlyphorTest, ClickingExitCloses)
{
    DialogDriver driver;
    // exec() below does not return until the dialog ends, so the click has to be arranged
    // beforehand.
    driver.When<GlyphorDialog>([](GlyphorDialog *shown) {
        QTest::mouseClick(shown->findChild<QPushButton *>("id1005"), Qt::LeftButton);
    });
    GlyphorDialog modal;
    EXPECT_EQ(modal.exec(), QDialog::Accepted);
}

TEST_F(GlyphorTest, EscapeCloses)
{
    Open();
    QTest::keyClick(Text(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    // Escape hides the dialog without deleting it, so its result can still be read.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(GlyphorTest, ChangingOnlyTheFontRewritesTheFontAndKeepsTheText)
{
    ASSERT_TRUE(profile.WriteString("GY SECTION", "GY_STRING", "Hello"));
    ASSERT_TRUE(profile.WriteInt("GY SECTION", "GY_FONT", 3));
    Open();
    EXPECT_EQ(Text()->text(), "Hello");
    EXPECT_EQ(Fonts()->currentIndex(), 3);
    // Hello is 25 pixels wide in font 3, Middle Bold, and 29 in font 4, Large, which the Down key
    // selects below.
    EXPECT_EQ(Pixels(), "25");

    QTest::keyClick(Fonts(), Qt::Key_Down);
    EXPECT_EQ(Pixels(), "29");
    EXPECT_EQ(Size(), "5");
    // Comparing the whole file shows that GY_FONT was replaced and not added a second time, and
    // that the text's line survived.
    EXPECT_EQ(ReadFile(profile.FilePath()), "[GY SECTION]\nGY_STRING=Hello\nGY_FONT=4\n");

    // The next start comes back with both.
    dialog.reset();
    Open();
    EXPECT_EQ(Text()->text(), "Hello");
    EXPECT_EQ(Fonts()->currentIndex(), 4);
    EXPECT_EQ(Pixels(), "29");
}

// The valid indexes are 0 to 4, so a stored 7 selects nothing. MeasureString then has no font to
// measure in, and both outputs stay blank even though there is a text.
TEST_F(GlyphorTest, AStoredFontOutOfRangeShowsNoSelectionUntilOneIsChosen)
{
    ASSERT_TRUE(profile.WriteString("GY SECTION", "GY_STRING", "Hello"));
    ASSERT_TRUE(profile.WriteInt("GY SECTION", "GY_FONT", 7));
    Open();
    EXPECT_EQ(Fonts()->currentIndex(), -1);
    EXPECT_EQ(Pixels(), "");
    EXPECT_EQ(Size(), "");
    QTest::keyClick(Text(), Qt::Key_A);
    EXPECT_EQ(Pixels(), "");
    EXPECT_EQ(Size(), "");
    // Typing stores the text but leaves the font entry as it was; it changes when the user picks a
    // font.
    EXPECT_EQ(profile.ReadInt("GY SECTION", "GY_FONT", 0), 7);

    QTest::keyClick(Fonts(), Qt::Key_Down);
    ASSERT_EQ(Fonts()->currentIndex(), 0);
    // The text is now Hello plus the typed a: 20 + 5 = 25 pixels in Small, and 6 bytes.
    EXPECT_EQ(Pixels(), "25");
    EXPECT_EQ(Size(), "6");
    EXPECT_EQ(profile.ReadInt("GY SECTION", "GY_FONT", 7), 0);
}

TEST_F(GlyphorTest, TextIsMeasuredAsTheHandheldsCodePage)
{
    Open();
    // 中 is D6 D0 in code page 936: two bytes, each with its own width.
    Text()->insert(QString::fromUtf8("中"));
    EXPECT_EQ(Size(), "2");
    // Both bytes are above 0x7F, so this also covers the upper half of the table. The expected sum
    // is taken from the table itself.
    EXPECT_EQ(Pixels(), QString::number(FontWidthTable[0][0xD6] + FontWidthTable[0][0xD0]));
    // A character the code page cannot hold counts as '?'.
    Text()->setText(QString::fromUtf8("\U0001F600"));
    // This character takes two UTF-16 units in the QString, yet it becomes a single '?' and so one
    // byte.
    EXPECT_EQ(Size(), "1");
    EXPECT_EQ(Pixels(), QString::number(FontWidthTable[0]['?']));
    // The profile keeps the text as typed.
    EXPECT_EQ(profile.ReadString("GY SECTION", "GY_STRING"), "\U0001F600");
}

TEST_F(GlyphorTest, ATextWithANulIsKeptUpToIt)
{
    Open();
    DialogScript script;
    // Joined from parts because a C string literal passed to QString would end at the NUL. The
    // size is 5 + 1 + 5 = 11 bytes.
    Text()->setText(QString("Hello") + QChar(0) + QString("World"));
    EXPECT_EQ(Size(), "11") << "measured as it stands";
    EXPECT_EQ(profile.ReadString("GY SECTION", "GY_STRING"), "Hello");
    // Unlike a line break, the cut at a NUL brings up no message box.
    EXPECT_TRUE(script.Shown().empty());

    // The next start shows what was kept.
    dialog.reset();
    Open();
    EXPECT_EQ(Text()->text(), "Hello");
}

TEST_F(GlyphorTest, ATextWithALineBreakIsMeasuredAndTheUserToldItCannotBeKept)
{
    ASSERT_TRUE(profile.WriteString("GY SECTION", "GY_STRING", "Hello"));
    Open();
    DialogScript script;
    for (const char *lineBreak : {"\n", "\r\n", "\r"}) {
        // The trace names the case in hex, 0a, 0d0a or 0d, since the characters themselves would
        // be invisible in a log.
        SCOPED_TRACE(QByteArray(lineBreak).toHex().toStdString());
        // Boxes pile up over the three rounds, so each round counts from where the previous one
        // ended.
        const size_t before = script.Shown().size();
        Text()->setText(QString("Hel") + lineBreak + "lo");
        // Hello has 5 bytes and the break adds its own: 6 for \n, 7 for \r\n, 6 for \r.
        EXPECT_EQ(Size(), QString::number(5 + std::strlen(lineBreak)));
        // A second change while the break is still in the text: it must not bring up another box.
        Text()->insert("!");
        ASSERT_EQ(script.Shown().size(), before + 1) << "told once, not at every keystroke";
        const ShownDialog &told = script.Shown().back();
        EXPECT_EQ(told.caption, "Glyphor");
        EXPECT_EQ(told.icon, MessageIcon::Warning);
        EXPECT_TRUE(told.text.contains("line break")) << told.text.toStdString();
        EXPECT_EQ(profile.ReadString("GY SECTION", "GY_STRING"), "Hello") << "the last text that could be kept";

        // A text without one is kept again, and a new line break is told again.
        Text()->setText("Hello");
        EXPECT_EQ(profile.ReadString("GY SECTION", "GY_STRING"), "Hello");
    }
    // One box for each kind of line break; going back to Hello added none.
    EXPECT_EQ(script.Shown().size(), 3u);
}

TEST_F(GlyphorTest, AProfileThatCannotBeWrittenIsToldOnce)
{
    // The dialog is opened before the folder takes the file's place, so the failures under test
    // are those of the two inserts.
    Open();
    // A folder where the profile file should be: no write can replace it.
    std::filesystem::create_directories(profile.FilePath());
    DialogScript script;
    Text()->insert("H");
    Text()->insert("i");
    EXPECT_EQ(Pixels(), QString::number(FontWidthTable[0]['H'] + FontWidthTable[0]['i']));
    // An assertion that stops the test, because the next line reads element 0. Two failed writes
    // give one box, and the width is still shown.
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_TRUE(script.Shown()[0].text.contains(QString::fromStdString(profile.FilePath().string())))
        << script.Shown()[0].text.toStdString();
}

TEST_F(GlyphorTest, AboutShowsTheVersion)
{
    Open();
    DialogDriver driver;
    // Registered before the click on id1003, because the About box appears as a result of that
    // click; the callback closes it again.
    driver.When<ToolAbout>([](ToolAbout *about) {
        EXPECT_EQ(about->windowTitle(), "About Glyphor");
        EXPECT_TRUE(about->findChild<QLabel *>("AboutText")->text().startsWith("Glyphor Version 1.1"));
        QTest::mouseClick(about->findChild<QPushButton *>("id1"), Qt::LeftButton);
    });
    QTest::mouseClick(Button("id1003"), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
}

} // namespace
