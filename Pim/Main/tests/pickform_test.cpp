// The module picker: its texts in both modes, the mask it gives, and that
// only OK with a module ticked ends it with one.
#include "Pim/Main/Pickd.h"

#include "Pim/Main/tests/LorvaneFixture.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FormControls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QTest>

namespace {

class PickFormTest : public LorvaneFixture {
protected:
    static QString U(const char *text) { return QString::fromUtf8(text); }

    // Runs the picker modally; act runs on it once it is shown.
    int Run(TPickForm &picker, std::function<void(TPickForm *)> act)
    {
        // The driver has to know the act before exec starts, because exec blocks in its own event
        // loop until the dialog ends. The act runs inside that loop, and what exec returns is the
        // dialog's result code.
        DialogDriver driver;
        driver.When<TPickForm>(std::move(act));
        return picker.exec();
    }
};

TEST_F(PickFormTest, BackupModeNamesTheUserAndTheFolderAndOffersTheModulesInBitOrder)
{
    TPickForm picker;
    picker.UserName = "a%sb";  // a name may hold the format's own mark
    picker.BackupPath = QStringLiteral("/media/T/a%sb.bak");
    // The user name and the path are set after construction, so the texts that depend on them can
    // be ready no earlier than show.
    picker.show();
    EXPECT_EQ(picker.windowTitle(), U("请选择要备份的应用程序"));
    EXPECT_EQ(picker.GroupBox1->title(), U("请选择要备份的应用程序"));
    // Name and path both hold %s, and both come out untouched. If filled-in text were searched
    // again, the path would land inside the name instead of at its own place.
    EXPECT_EQ(picker.Label1->text(), U("a%sb 使用者的所有资料将备份至目录 /media/T/a%sb.bak"));
    EXPECT_EQ(picker.GroupBox2->title(), U("确认"));
    EXPECT_EQ(picker.Button1->text(), U("确定"));
    EXPECT_EQ(picker.Button2->text(), U("取消"));
    const char *captions[] = {"通讯录", "电子邮件", "开销", "记事", "行程安排", "待办事项"};
    // CheckBox1 to CheckBox6 stand for bits 0 to 5, so the order of the captions fixes the meaning
    // of the mask.
    for (int i = 0; i < 6; ++i) {
        QCheckBox *box = Control<QCheckBox>(&picker, ("CheckBox" + std::to_string(i + 1)).c_str());
        EXPECT_EQ(box->text(), U(captions[i]));
        EXPECT_FALSE(box->isChecked());
    }
}

TEST_F(PickFormTest, RestoreModeAsksToConfirmTheReplacement)
{
    TPickForm picker;
    picker.RestoreMode = true;
    picker.UserName = "\xd5\xc5\xc8\xfd";  // code page 936
    picker.BackupPath = QStringLiteral("/media/T/u.bak");
    picker.show();
    // The name's four bytes are two double-byte characters. The label shows them as 张三, so they
    // are converted from the code page and not taken as UTF-8.
    EXPECT_EQ(picker.windowTitle(), U("请选择要恢复的应用程序"));
    EXPECT_EQ(picker.Label1->text(),
              U("张三 使用者的所有资料将被自 /media/T/u.bak 恢复的资料所取代，请确认是否要执行该恢复功能？"));
}

TEST_F(PickFormTest, OkGivesTheTickedModulesAsBits)
{
    TPickForm picker;
    const int result = Run(picker, [](TPickForm *shown) {
        shown->CheckBox1->setChecked(true);
        shown->CheckBox4->setChecked(true);
        shown->CheckBox6->setChecked(true);
        Click(shown, "Button1");
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // Boxes 1, 4 and 6 give bits 0, 3 and 5: 1 + 8 + 32 = 41.
    EXPECT_EQ(picker.ModuleMask, 0b101001u);
}

TEST_F(PickFormTest, OkWithNothingTickedAsksForOneAndStaysOpen)
{
    TPickForm picker;
    bool stayed = false;
    const int result = Run(picker, [&stayed](TPickForm *shown) {
        Click(shown, "Button1");
        // Visibility is noted between the two clicks, since after exec the dialog is hidden
        // however it ended.
        stayed = shown->isVisible();
        shown->CheckBox2->setChecked(true);
        Click(shown, "Button1");
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(picker.ModuleMask, 0b10u);
    // One message in all: the first OK asks for a module, and the second, with box 2 ticked, adds
    // none.
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, U("请选择至少一个应用程序"));
    EXPECT_EQ(script.Shown()[0].caption, U("确认"));
    EXPECT_EQ(script.Shown()[0].icon, MessageIcon::Information);
}

TEST_F(PickFormTest, CancelEscapeAndClosingAllGiveNoModules)
{
    const std::function<void(TPickForm *)> ends[] = {
        [](TPickForm *shown) { Click(shown, "Button2"); },
        [](TPickForm *shown) { QTest::keyClick(shown, Qt::Key_Escape); },
        [](TPickForm *shown) { shown->close(); },
    };
    for (const auto &end : ends) {
        // A new picker each round keeps a mask from an earlier round out of the result. Box 3 is
        // ticked before each ending, so a mask of 0 shows that ticks count only through OK.
        TPickForm picker;
        const int result = Run(picker, [&end](TPickForm *shown) {
            shown->CheckBox3->setChecked(true);
            end(shown);
        });
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(picker.ModuleMask, 0u);
    }
}

TEST(FillFormatTest, FillsEachMarkOnceInOrder)
{
    // Searching the filled text again would give "ab and %s" here. Marks beyond the last value
    // stay as they are, as the third line shows.
    EXPECT_EQ(FillFormat("%s and %s", {"a%s", "b"}), "a%s and b");
    EXPECT_EQ(FillFormat("%s %s %s !!", {"x", "y", "z"}), "x y z !!");
    EXPECT_EQ(FillFormat("%s then %s", {"only"}), "only then %s");
}

} // namespace
