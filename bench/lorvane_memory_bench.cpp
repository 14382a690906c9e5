// The desktop's peak resident memory (VmHWM) while it opens a user whose
// address book holds 1,000 and 65,535 records: Lorvane started as a person
// starts it, offscreen, on a data folder, lock folder and session bus of its
// own, with Pim.dat naming the address module. The module is entered before
// the window's event loop runs, so once the window answers on the bus the
// list is full; the peak is read a moment later (the first paint done) and
// the program ended. A plain program: one line per size, and an exit code
// of 1 when the desktop could not be measured.
//
//   lorvane_memory_bench [LORVANE]   (default: the Lorvane beside it)
#include "bench/address_list_table.h"

#include "Pim/Data/PIMFiles.h"
#include "Pim/Main/PIMSettings.h"
#include "Pim/Users/UserList.h"
#include "platform/suitelibrary.h"
#include "platform/windowpresence.h"
#include "testsupport/PrivateBus.h"
#include "testsupport/TempFolder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// The "VmHWM:" line of a process's status, in KiB; -1 when it is gone.
long PeakKiB(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// A data folder with user "bob" on the address module and his address
// book of records records.
void WriteUser(const fs::path &data, long records)
{
    fs::create_directories(data);
    setenv("ZELKOR_HOME", data.c_str(), 1);
    UserList users;
    if (!users.Open() || !users.Append("bob", "bob"))
        throw std::runtime_error("Users.dm not written");
    users.Close();
    if (!WritePIMSettings(data / PIM_DAT_NAME, {"bob", "bob", 600, 800, PIM_ADDRESS}))
        throw std::runtime_error("Pim.dat not written");
    const fs::path addresses = PIMModuleFolder(data / "bob", PIM_ADDRESS);
    fs::create_directories(addresses);
    WriteAddressTable(addresses, records);
}

// Lorvane's peak, in KiB, opening that user.
long MeasureLorvane(const fs::path &lorvane, long records)
{
    TempFolder root;
    const fs::path data = root.path() / "home";
    WriteUser(data, records);
    const fs::path runtime = root.path() / "run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("ZELKOR_HOME", QString::fromStdString(data.string()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((root.path() / "config").string()));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QString::fromStdString(lorvane.string()), {});
    if (!program.waitForStarted(10000))
        throw std::runtime_error("Lorvane did not start");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!RaiseWindow(QStringLiteral("Lorvane"))) {
        if (program.state() != QProcess::Running || std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("Lorvane's window never answered");
        QThread::msleep(50);
    }
    QThread::msleep(500);
    const long peak = PeakKiB(program.processId());
    program.kill();
    program.waitForFinished(10000);
    if (peak < 0)
        throw std::runtime_error("Lorvane ended before its peak was read");
    return peak;
}

} // namespace

int main(int argc, char **argv)
{
    if (!UsePrivateSessionBus()) {
        std::fprintf(stderr, "no session bus could be started\n");
        return 1;
    }
    QCoreApplication application(argc, argv);
    const fs::path lorvane = argc > 1 ? fs::path(argv[1]) : ExecutableFolder() / "Lorvane";
    std::printf("Peak resident memory of %s opening a user's address book\n", lorvane.c_str());
    std::printf("%10s %12s\n", "records", "peak MiB");
    try {
        for (long records : {1000L, 65535L})
            std::printf("%10ld %12.1f\n", records, MeasureLorvane(lorvane, records) / 1024.0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
