/*
 * Gives the tests a private session bus, an application, and child processes that are cleaned up
 * when the fixture goes.
 */
#include "outlook/syncprogram/tests/OutlookSyncTestSupport.h"

#include "outlook/model/Store.h"
#include "platform/registry.h"
#include "platform/suitelibrary.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/PrivateBus.h"

OutlookSyncTest::OutlookSyncTest()
{
    // The bus is chosen before the application exists, so the application starts out with the
    // test's own.
    EXPECT_TRUE(UsePrivateSessionBus());
    EnsureApplication();
}

OutlookSyncTest::~OutlookSyncTest()
{
    for (auto &process : m_processes) {
        // Closing its input asks the program to end; after five seconds without that it is killed.
        process->closeWriteChannel();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

QProcess *OutlookSyncTest::Start(const char *program, const QStringList &arguments)
{
    // Held by pointer, so a QProcess already returned stays valid when the vector grows.
    m_processes.push_back(std::make_unique<QProcess>());
    QProcess *process = m_processes.back().get();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QString::fromStdString((ExecutableFolder() / program).string()), arguments);
    EXPECT_TRUE(process->waitForStarted(10000)) << program;
    return process;
}

void OutlookSyncTest::PointPort(int index, const std::string &device)
{
    folders.PointPort(index, device);
    ASSERT_TRUE(RegistryWriteString(Outlook::OUTLOOK_APP_PATHS_KEY, Outlook::OUTLOOK_APP_PATHS_VALUE,
                                    store.path().string()));
}

std::vector<QString> OutlookSyncTest::Boxes() const
{
    std::vector<QString> texts;
    // The script records file dialogs as well, so only message boxes are kept, in the order shown.
    for (const ShownDialog &shown : script.Shown())
        if (shown.kind == DialogKind::MessageBox)
            texts.push_back(shown.text);
    return texts;
}
