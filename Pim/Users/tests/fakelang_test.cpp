// PIMSTRING beside a language module that writes texts at and beyond the
// edges of its contract.
#include "Pim/Users/AboutPIM.h"
#include "Pim/Users/tests/UsersTestSupport.h"

#include <QApplication>
#include <QLabel>

namespace {

using FakeModuleTest = DataFolderTest;

TEST_F(FakeModuleTest, TextOf249BytesComesBackWhole)
{
    PIMSTRING strings;
    EXPECT_EQ(strings.GetText(1), std::string(249, 'a'));
}

TEST_F(FakeModuleTest, BufferIsZeroedBeforeEveryCall)
{
    PIMSTRING strings;
    strings.GetText(1);
    EXPECT_EQ(strings.GetText(2), "");
}

TEST_F(FakeModuleTest, TextWithoutItsNulEndsAtTheBuffer)
{
    PIMSTRING strings;
    EXPECT_EQ(strings.GetText(3), std::string(250, 'b'));
}

TEST_F(FakeModuleTest, OnlyTheFirstDirectiveOfTheVersionFormatIsReplaced)
{
    QCoreApplication::setApplicationVersion("1.70");
    TAboutForm form;
    form.show();
    EXPECT_EQ(form.findChild<QLabel *>("Version")->text(), "1.70 %s %d %n%%");
}

} // namespace
