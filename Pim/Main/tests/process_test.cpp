// The program Lorvane started as a person starts it, offscreen, with its own
// data, lock and bus (each test runs under a session bus of its own): one
// instance at a time, none beside the sync program, a plain end without a
// display, and the sync program's messages arriving over the bus.
#include "Pim/Data/PIMFiles.h"
#include "Pim/Main/PIMSettings.h"
#include "Pim/Frame/SyncMessages.h"
#include "Pim/Main/tests/LorvaneFixture.h"
#include "Pim/Users/UserList.h"
#include "platform/broadcast.h"
#include "platform/suitelibrary.h"
#include "platform/windowpresence.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TestFolders.h"

#include <QProcess>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Gives each test a data folder with one listed user, bob, and a Pim.dat that names him with the
// schedule as module. The programs run as real child processes, so the tests judge them by exit
// code, output, files and presence on the desktop.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        // The programs started here find their data through it too.
        setenv("ZELKOR_HOME", data.c_str(), 1);
        fs::create_directories(data);
        // The list is opened without a path, so the environment variable has to be set first. It
        // is closed again before a test starts a program on the same data.
        UserList list;
        ASSERT_TRUE(list.Open());
        ASSERT_TRUE(list.Append("bob", "bob"));
        list.Close();
        ASSERT_TRUE(WritePIMSettings(data / PIM_DAT_NAME, {"bob", "bob", 400, 600, PIM_SCHEDULE}));
        // These bytes are the yardstick for the tests that expect a program to end, or to keep
        // running, without rewriting Pim.dat.
        pimDat = ReadBytes(data / PIM_DAT_NAME);
    }

    void TearDown() override
    {
        // The kill gives a program no chance to close normally, so nothing is written on the way
        // out. Waiting afterwards makes sure it is gone before the folders it works in are.
        for (const std::unique_ptr<QProcess> &process : processes) {
            process->kill();
            process->waitForFinished(10000);
        }
    }

    static bool HaveBus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

    // Starts a program of the build beside this one, offscreen, on this
    // test's folders; without a bus (and so without a display to start
    // one from) when withBus is false.
    QProcess *Start(const char *program, const QStringList &arguments = {}, bool withBus = true,
                    const std::function<void(QProcessEnvironment &)> &change = {})
    {
        // The environment is copied at the time of the call, so it carries the ZELKOR_HOME that
        // SetUp has put in place.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        if (!withBus) {
            environment.remove("DBUS_SESSION_BUS_ADDRESS");
            environment.remove("DISPLAY");
        }
        // The change comes last so that it can undo the settings above; the test without a display
        // removes the offscreen platform this way.
        if (change)
            change(environment);
        // The fixture owns the process and the caller only borrows it. The pointer stays good when
        // more programs are started, as the vector moves the owners and not the processes.
        auto &process = processes.emplace_back(std::make_unique<QProcess>());
        process->setProcessEnvironment(environment);
        process->start(QString::fromStdString((ExecutableFolder() / program).string()), arguments);
        // An ASSERT cannot be used in a function that returns a value, so a failed start is
        // recorded here and the caller goes on with the process.
        EXPECT_TRUE(process->waitForStarted(10000)) << program;
        return process.get();
    }

    QProcess *StartLorvane(bool withBus = true) { return Start("Lorvane", {}, withBus); }

    static bool EndsWithZero(QProcess *process)
    {
        // A crash or a timeout counts as a failure just as a nonzero code does. Ask once per
        // process: Qt's wait returns false for a process already known to have finished.
        return process->waitForFinished(20000) && process->exitStatus() == QProcess::NormalExit &&
               process->exitCode() == 0;
    }

    // The order of these members matters: data is built from folders, and destruction runs
    // backwards, so the processes go before the folders they use.
    TestFolders folders;
    fs::path data = folders.path() / "home";
    std::vector<uint8_t> pimDat;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(ProgramTest, WithoutADisplayItSaysSoInOneLineAndEnds)
{
    const std::function<void(QProcessEnvironment &)> displays[] = {
        [](QProcessEnvironment &environment) { environment.remove("DISPLAY"); },
        [](QProcessEnvironment &environment) { environment.insert("DISPLAY", ":97"); },  // nobody there
    };
    for (const auto &display : displays) {
        QProcess *program = Start("Lorvane", {}, true, [&](QProcessEnvironment &environment) {
            // With the offscreen platform left in place the program would start without a display,
            // and a Wayland session could serve it in place of the missing X display.
            for (const char *name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
                environment.remove(name);
            display(environment);
        });
        ASSERT_TRUE(program->waitForFinished(20000));
        // Qt by itself aborts the program when no platform can be loaded. A normal exit with code
        // 1 and a single line on stderr shows that the program noticed in time and ended by
        // itself.
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 1);
        const QString said = QString::fromLocal8Bit(program->readAllStandardError());
        EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
        EXPECT_TRUE(said.startsWith("Lorvane: ") && said.contains("display")) << said.toStdString();
        EXPECT_TRUE(program->readAllStandardOutput().isEmpty());
    }
    EXPECT_EQ(ReadBytes(data / PIM_DAT_NAME), pimDat);
    // The stored module is the schedule, and entering it would have made this folder.
    EXPECT_FALSE(fs::exists(data / "bob" / "Schedule"));
}

TEST_F(ProgramTest, ASecondStartEndsAtOnceAndTheFirstWindowAnswersTheCallForward)
{
    if (!HaveBus())
        GTEST_SKIP() << "needs a session bus";
    QProcess *first = StartLorvane();
    // The second start waits for the first window; otherwise the two would race and either could
    // be the one that stays.
    ASSERT_TRUE(WaitUntil([] { return IsWindowOpen("Lorvane"); }));
    QProcess *second = StartLorvane();
    EXPECT_TRUE(EndsWithZero(second));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(RaiseWindow("Lorvane"));
    EXPECT_EQ(ReadBytes(data / PIM_DAT_NAME), pimDat);
}

TEST_F(ProgramTest, WithoutABusASecondStartStillEnds)
{
    QProcess *first = StartLorvane(false);
    // With no bus for either program, the rule of one instance has to hold by some other means
    // than a name on the bus.
    ASSERT_TRUE(WaitUntil([] { return IsWindowOpen("Lorvane"); }));
    QProcess *second = StartLorvane(false);
    EXPECT_TRUE(EndsWithZero(second));
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramTest, BesideTheSyncProgramItEndsAtOnceAndTouchesNothing)
{
    // A small tool takes the sync program's place by announcing its window name. Its "ready" line
    // is awaited so that Lorvane cannot look before the name is there.
    QProcess *sync = Start("platform_bustool", {"present", "Quaylink"});
    ASSERT_TRUE(sync->waitForReadyRead(10000));
    ASSERT_TRUE(QString::fromUtf8(sync->readLine()).startsWith("ready"));
    QProcess *desktop = StartLorvane();
    EXPECT_TRUE(EndsWithZero(desktop));
    EXPECT_EQ(ReadBytes(data / PIM_DAT_NAME), pimDat);
    EXPECT_FALSE(fs::exists(data / "bob"));
}

TEST_F(ProgramTest, ItsOkFromTheSyncProgramReloadsTheModule)
{
    if (!HaveBus())
        GTEST_SKIP() << "needs a session bus";
    const fs::path schedule = data / "bob" / "Schedule";
    StartLorvane();
    // The window alone is not enough: the folder must exist before it is removed, or its first
    // making during the start could pass for the reload.
    ASSERT_TRUE(WaitUntil([&] { return IsWindowOpen("Lorvane") && fs::exists(schedule); }));
    // Entering the schedule makes its folder: a reload makes it again.
    fs::remove(schedule);
    ASSERT_TRUE(BroadcastMessage(MsgSyncOK));
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(schedule); }));
}

} // namespace
