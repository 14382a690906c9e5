// PIMSTRING with the real language module beside the program, and the About
// box that shows its texts.
#include "Pim/Users/AboutPIM.h"
#include "Pim/Users/tests/UsersTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using StringsTest = DataFolderTest;

TEST_F(StringsTest, TextsComeFromTheModuleByNumber)
{
    PIMSTRING strings;
    EXPECT_EQ(strings.GetText(STR_OK), "OK");
    EXPECT_EQ(strings.Text(STR_USERS), "Users");
    EXPECT_EQ(strings.GetText(999), "");
    // The same object answers in Chinese after this, so the locale is looked up at the call and
    // not when the object is made. GetText gives the stored bytes, two for each character here,
    // and Text gives the same text as a QString.
    setenv("LC_ALL", "zh_CN.GBK", 1);
    EXPECT_EQ(strings.GetText(STR_OK), "\xC8\xB7\xB6\xA8") << "stored as code page 936";
    EXPECT_EQ(strings.Text(STR_OK), QString::fromUtf8("确定"));
}

TEST_F(StringsTest, EachOwnerHoldsItsOwnReferenceToTheModule)
{
    auto first = std::make_unique<PIMSTRING>();
    PIMSTRING second;
    EXPECT_EQ(first->GetText(STR_CANCEL), "Cancel");
    // Dropping one owner must leave the module usable for the other, which was made while the
    // first still held it.
    first.reset();
    EXPECT_EQ(second.GetText(STR_CANCEL), "Cancel");
}

class AboutTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        QCoreApplication::setApplicationVersion("1.61");
    }
};

TEST_F(AboutTest, ShowsItsTextsWithTheProgramsVersion)
{
    PIMSTRING strings;
    DialogDriver driver;
    // Runs while ShowAbout has the box open; the click on OK at its end lets ShowAbout return.
    driver.When<TAboutForm>([&strings](TAboutForm *form) {
        EXPECT_EQ(form->windowTitle(), strings.Text(STR_ABOUT_CAPTION));
        EXPECT_EQ(form->findChild<QLabel *>("ProductName")->text(), strings.Text(STR_PRODUCT_NAME));
        EXPECT_EQ(form->findChild<QLabel *>("Version")->text(), "Version 1.61");
        EXPECT_EQ(form->findChild<QLabel *>("Copyright")->text(), strings.Text(STR_RIGHTS_NOTICE));
        EXPECT_EQ(form->findChild<QLabel *>("URL")->text(), "https://www.zelkor.example/");
        QPushButton *ok = form->findChild<QPushButton *>("OKButton");
        EXPECT_EQ(ok->text(), "OK");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ShowAbout();
}

// The desktop's opener is played by a script on PATH that writes what it
// was given into a pipe the test waits on.
TEST_F(AboutTest, ClickOnTheAddressOpensItWithTheDesktopOpener)
{
    const fs::path bin = top / "bin";
    const fs::path pipe = top / "opened";
    fs::create_directory(bin);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    WriteFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + pipe.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The script's folder goes in front, so that the name xdg-open finds it before an installed
    // one.
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    // O_NONBLOCK lets the read end open before there is a writer. A blocking open would wait here
    // for a script that only the click below starts.
    int fd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);

    TAboutForm form;
    form.show();
    QTest::mouseClick(form.findChild<QLabel *>("URL"), Qt::LeftButton);
    std::string opened;
    pollfd ready{fd, POLLIN, 0};
    // Each wait lasts at most ten seconds. Once the script has written and closed its end, read
    // returns 0 and the loop ends; if nothing comes, poll returns 0 and the empty string fails the
    // comparison.
    while (poll(&ready, 1, 10000) == 1) {
        char chunk[256];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        opened.append(chunk, size_t(n));
    }
    close(fd);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(opened, "https://www.zelkor.example/");
}

} // namespace
