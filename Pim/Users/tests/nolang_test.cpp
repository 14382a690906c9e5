// Without a language module beside the program every text is empty and the
// forms still work.
#include "Pim/Users/AboutPIM.h"
#include "Pim/Users/ModifyUsers.h"
#include "Pim/Users/tests/UsersTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using NoModuleTest = DataFolderTest;

TEST_F(NoModuleTest, TextsAreEmpty)
{
    // No module answers here, so both the byte form and the QString form must come back empty
    // rather than fail.
    PIMSTRING strings;
    EXPECT_EQ(strings.GetText(STR_OK), "");
    EXPECT_EQ(strings.Text(STR_USERS), "");
}

TEST_F(NoModuleTest, AboutBoxShowsWithEmptyTexts)
{
    QCoreApplication::setApplicationVersion("1.61");
    TAboutForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), "");
    // The version line is built from a format text that the module supplies, so without a module
    // the label stays empty although a version is set.
    EXPECT_EQ(form.findChild<QLabel *>("Version")->text(), "");
}

TEST_F(NoModuleTest, UsersCanStillBeAddedAndChosen)
{
    char name[USER_NAME_SIZE] = {};
    char folder[USER_PATH_SIZE] = {};
    DialogDriver driver;
    // The click on New opens the name dialog from within this handler. The second handler below
    // fills it in and accepts it, and only then does the click on OK choose the new user.
    driver.When<TUsers>([](TUsers *dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton *>("NewButton"), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton *>("OKButton"), Qt::LeftButton);
    });
    driver.When<TModifyUser>([](TModifyUser *dialog) {
        QTest::keyClicks(dialog->findChild<QLineEdit *>("UserEdit"), "ann");
        QTest::mouseClick(dialog->findChild<QPushButton *>("OK"), Qt::LeftButton);
    });
    EXPECT_TRUE(SelectUser(name, folder));
    EXPECT_STREQ(name, "ann");
    EXPECT_TRUE(fs::is_directory(data / "ann"));
}

} // namespace
