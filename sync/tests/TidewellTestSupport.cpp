/*
 * Gives a test a private session bus and the application object, and runs programs from the build
 * folder, either beside the test or to their end. Those started beside it stay in m_processes
 * until the destructor ends them.
 */
#include "sync/tests/TidewellTestSupport.h"

#include "platform/suitelibrary.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/PrivateBus.h"
#include "testsupport/RunProgram.h"

TidewellTest::TidewellTest()
{
    EXPECT_TRUE(UsePrivateSessionBus());
    EnsureApplication();
}

TidewellTest::~TidewellTest()
{
    for (auto &process : m_processes) {
        // Closing the input lets a program that reads to end of file leave by itself; the second
        // wait collects a killed one before its QProcess goes.
        process->closeWriteChannel();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

QProcess *TidewellTest::Start(const char *program, const QStringList &arguments)
{
    m_processes.push_back(std::make_unique<QProcess>());
    QProcess *process = m_processes.back().get();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QString::fromStdString((ExecutableFolder() / program).string()), arguments);
    EXPECT_TRUE(process->waitForStarted(10000)) << program;
    return process;
}

QString TidewellTest::Line(QProcess *process)
{
    // The 10 s count for one wait, so output without a newline starts them again.
    while (!process->canReadLine())
        if (!process->waitForReadyRead(10000))
            return "(nothing)";
    return QString::fromUtf8(process->readLine()).trimmed();
}

int TidewellTest::Run(const char *program, const QStringList &arguments)
{
    std::vector<std::string> argv = {(ExecutableFolder() / program).string()};
    for (const QString &argument : arguments)
        argv.push_back(argument.toStdString());
    return RunProgram(argv, folders.path()).exitCode;
}
