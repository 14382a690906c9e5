/*
 * Tests broadcasts and window presence between real processes. The fixture starts platform_bustool
 * from the test's own folder, and the tests follow it by the lines it prints: they wait for its
 * "ready" line before acting on it, then compare what it says with what this process sees. Tests
 * that need a session bus are skipped without one; others take the bus away from the helper to
 * check what still works. Titles and texts carry the process id, so runs sharing a bus do not
 * meet.
 */
#include "platform/broadcast.h"
#include "platform/suitelibrary.h"
#include "platform/windowpresence.h"
#include "testsupport/TestFolders.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <unistd.h>

namespace {

class BusTest : public UserFoldersTest {
protected:
    void SetUp() override
    {
        UserFoldersTest::SetUp();
        // QCoreApplication keeps references to argc and argv, so they must live as long as it
        // does. One application serves all tests of the program and is not deleted between them.
        static int argc = 1;
        static char name[] = "platform_bus_test";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    void TearDown() override
    {
        // A test that stopped at a failed assertion may leave its helper running, still holding a
        // title; the kill ends it.
        for (QProcess *process : processes) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
    }

    // Tells only that an address is set, not that a bus answers there.
    static bool HaveBus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

    // Texts and titles of this test only: tests share one session bus.
    static QString Unique(const QString &text) { return text + QStringLiteral(" #%1").arg(getpid()); }

    // Starts the helper program; without a bus when withBus is false.
    QProcess *Start(const QStringList &arguments, bool withBus = true)
    {
        auto *process = new QProcess;
        processes.push_back(process);
        if (!withBus) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove("DBUS_SESSION_BUS_ADDRESS");
            // libdbus can also find a bus through the X display, so removing the address alone
            // would not be enough.
            environment.remove("DISPLAY");
            process->setProcessEnvironment(environment);
        }
        process->start(QString::fromStdString((ExecutableFolder() / "platform_bustool").string()), arguments);
        return process;
    }

    // The next line the helper prints, waiting at most 10 s for it.
    static QString Line(QProcess *process)
    {
        while (!process->canReadLine())
            if (!process->waitForReadyRead(10000))
                return "(nothing)";
        return QString::fromUtf8(process->readLine()).trimmed();
    }

    std::vector<QProcess *> processes;
};

} // namespace

TEST_F(BusTest, BroadcastReachesEveryReceiverOfItsExactText)
{
    if (!HaveBus())
        GTEST_SKIP() << "needs a session bus";
    const QString text = Unique("Hay Man, it's OK");
    const QString other = Unique("Hey Man, sync is stop.");
    QProcess *listener = Start({"listen", text, other});
    ASSERT_EQ(Line(listener), "ready");

    EXPECT_TRUE(BroadcastMessage(text + "!"));  // another text entirely
    // Sends "Hey Man, s", the start of the other text. Were a prefix enough, the helper would
    // print "other" and the comparison below would fail.
    EXPECT_TRUE(BroadcastMessage(other.left(10)));
    EXPECT_TRUE(BroadcastMessage(text));
    ASSERT_TRUE(listener->waitForFinished(10000));
    QStringList lines = QString::fromUtf8(listener->readAll()).split('\n', Qt::SkipEmptyParts);
    // The order in which the two subscriptions are served is not part of the test.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"first", "second"}));
}

TEST_F(BusTest, SenderReceivesItsOwnBroadcast)
{
    if (!HaveBus())
        GTEST_SKIP() << "needs a session bus";
    const QString text = Unique("Hey Man, we are now syncing");
    MessageSubscription subscription(text);
    ASSERT_TRUE(subscription.Listening());
    QSignalSpy received(&subscription, &MessageSubscription::Received);
    ASSERT_TRUE(BroadcastMessage(text));
    // wait counts only signals emitted while it runs, so the broadcast has to arrive through the
    // event loop, after BroadcastMessage has returned.
    EXPECT_TRUE(received.wait(10000));
    EXPECT_EQ(received.count(), 1);
}

TEST_F(BusTest, WithoutABusSendingReachesNoOneAndNothingFails)
{
    QProcess *sender = Start({"send", Unique("Hey Man, close yourself")}, false);
    EXPECT_EQ(Line(sender), "not sent");
    ASSERT_TRUE(sender->waitForFinished(10000));
    EXPECT_EQ(sender->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sender->exitCode(), 0);

    QProcess *listener = Start({"listen", "CloseComPort", "x"}, false);
    EXPECT_EQ(Line(listener), "not listening");
}

TEST_F(BusTest, PresenceIsSeenWithoutABus)
{
    const QString title = Unique("Quaylink");
    EXPECT_FALSE(IsWindowOpen(title));
    QProcess *window = Start({"present", title}, false);
    // The helper says this when it holds the title but cannot answer raise requests.
    ASSERT_EQ(Line(window), "ready without bus");
    EXPECT_TRUE(IsWindowOpen(title));
    EXPECT_FALSE(IsWindowOpen(Unique("Sync Program")));

    // The title has one holder at a time, and the helper is still it.
    WindowPresence second(title);
    EXPECT_FALSE(second.Held());

    // A killed process runs no destructors, so the title must come free through the end of the
    // process alone.
    window->kill();
    ASSERT_TRUE(window->waitForFinished(10000));
    EXPECT_FALSE(IsWindowOpen(title));
}

TEST_F(BusTest, SecondInstanceRaisesTheFirst)
{
    if (!HaveBus())
        GTEST_SKIP() << "needs a session bus";
    const QString title = Unique("Lorvane");
    QProcess *first = Start({"present", title});
    ASSERT_EQ(Line(first), "ready");
    EXPECT_TRUE(IsWindowOpen(title));

    QProcess *second = Start({"raise", title});
    EXPECT_EQ(Line(second), "raised");
    // The first instance prints this and quits, which frees the title checked below.
    EXPECT_EQ(Line(first), "raised");
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_FALSE(IsWindowOpen(title));
    EXPECT_FALSE(RaiseWindow(title));  // gone with its program
}

TEST_F(BusTest, PresenceEndsWithItsObject)
{
    const QString title = Unique("Sync Program");
    {
        WindowPresence presence(title);
        ASSERT_TRUE(presence.Held());
        // Holding a title works without a bus; answering needs one.
        EXPECT_EQ(presence.Answering(), HaveBus());
        EXPECT_TRUE(IsWindowOpen(title));
    }
    EXPECT_FALSE(IsWindowOpen(title));
    EXPECT_FALSE(RaiseWindow(title));
}

// A window that closes and opens again in one program (the path of the
// first is gone with its object, so the second can take it).
TEST_F(BusTest, ADroppedPresenceLeavesItsTitleFreeForTheNext)
{
    if (!HaveBus())
        GTEST_SKIP() << "needs a session bus";
    const QString title = Unique("Quaylink");
    {
        WindowPresence first(title);
        ASSERT_TRUE(first.Answering());
    }
    WindowPresence second(title);
    EXPECT_TRUE(second.Held());
    EXPECT_TRUE(second.Answering());
    QSignalSpy raised(&second, &WindowPresence::RaiseRequested);
    QProcess *other = Start({"raise", title});
    // This comes before reading the helper's line: the request is served by this process's event
    // loop, which wait runs and Line does not.
    EXPECT_TRUE(raised.wait(10000));
    EXPECT_EQ(Line(other), "raised");
}

TEST_F(BusTest, RaisingAWindowThatIsNotThereFails)
{
    EXPECT_FALSE(RaiseWindow(Unique("No such window")));
}

TEST(WindowBusNameTest, TitlesBecomeValidBusNames)
{
    // The "T" keeps a title such as "2001" from starting a name part with a digit. A space becomes
    // _20, and the underscore itself becomes _5F, so "a b" and "a_20b" get different names. Text
    // beyond ASCII is escaped byte by byte from its UTF-8 form.
    const struct {
        QString title;
        QString name;
    } cases[] = {
        {"Lorvane", "org.zelkor.Window.TLorvane"},
        {"Quaylink", "org.zelkor.Window.TQuaylink"},
        {"Sync Program", "org.zelkor.Window.TSync_20Program"},
        {"a_b.c/d", "org.zelkor.Window.Ta_5Fb_2Ec_2Fd"},
        {"2001", "org.zelkor.Window.T2001"},
        {QString::fromUtf8("\xE5\x90\x8C"), "org.zelkor.Window.T_E5_90_8C"},
    };
    // At least two parts joined by dots, none empty and none starting with a digit.
    const QRegularExpression valid("^[A-Za-z_-][A-Za-z0-9_-]*(\\.[A-Za-z_-][A-Za-z0-9_-]*)+$");
    for (const auto &c : cases) {
        EXPECT_EQ(WindowBusName(c.title), c.name);
        EXPECT_TRUE(valid.match(WindowBusName(c.title)).hasMatch()) << c.name.toStdString();
    }
}
