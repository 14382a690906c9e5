// The hand-over to the sync program and the home page: this program lies in
// a folder of its own beside a stand-in "Tidewell" (standin/Tidewell), and
// the desktop's opener is a stand-in xdg-open put first on PATH.
#include "Pim/Main/Main.h"

#include "Pim/Main/tests/LorvaneFixture.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"

#include <QAction>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

class HandOverTest : public LorvaneFixture {
protected:
    HandOverTest() : path(std::getenv("PATH") ? std::getenv("PATH") : "") {}
    ~HandOverTest() override { setenv("PATH", path.c_str(), 1); }

    // The stand-ins write their file whole (renamed into place).
    static std::string WaitForFile(const fs::path &file)
    {
        WaitUntil([&] { return fs::exists(file); });
        return ReadFile(file);
    }

    std::string path;
};

TEST_F(HandOverTest, SyncStartsTheSyncProgramBesideTheDesktopAndMinimises)
{
    const fs::path log = folders / "tidewell.log";
    setenv("TIDEWELL_STANDIN_LOG", log.c_str(), 1);
    OpenForm(PIM_NOTE);
    Control<QAction>(form.get(), "Sync1")->trigger();
    EXPECT_TRUE(form->isMinimized());
    EXPECT_EQ(WaitForFile(log).substr(0, 11), "started in ");
    EXPECT_NE(ReadFile(log).find("with 0 arguments"), std::string::npos) << ReadFile(log);
    unsetenv("TIDEWELL_STANDIN_LOG");
}

TEST_F(HandOverTest, TheHomePageGoesToTheDesktopsOpenerWithExactlyItsAddress)
{
    const fs::path bin = folders / "bin";
    fs::create_directory(bin);
    const fs::path log = folders / "opened.log";
    WriteFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + log.string() + ".part' && mv '" +
                                    log.string() + ".part' '" + log.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    OpenForm(PIM_NOTE);
    Control<QAction>(form.get(), "ZelkorHomePage")->trigger();
    const std::string address = strings.Text(STR_HOME_PAGE_URL).toStdString();
    ASSERT_FALSE(address.empty());
    EXPECT_EQ(WaitForFile(log), "1\n" + address + "\n");
}

} // namespace
